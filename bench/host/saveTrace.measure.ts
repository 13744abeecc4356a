// Where the time of opening the books and of saving one change goes, in serve mode: CPU profiles
// of the page (V8's sampling profiler) for the open to the dashboard and for one change until it
// is durably saved, printed as the functions with the most time of their own and the time spent
// under chosen functions, with the command requests' timing from the page's resource entries
// (the upload and the host's work until its first reply byte, then the reply's transfer). The
// profiles are written to the folder in TOLMEK_PROFILE_DIR (default: a new temporary folder) to be
// opened in the browser's developer tools. Names are readable with a build without minifying:
//   cd frontend && npx tsc -b && npx vite build --minify false && cd .. && cmake --build build
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts saveTrace
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost } from "../../frontend/e2e/support/host";
import { openQuietPage, type QuietPage } from "./quietChromium";
import { booksScript, DASHBOARD_SHOWN, settled, STORED, until } from "./storagePage";

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  children?: number[];
}
interface Profile {
  nodes: ProfileNode[];
  samples: number[];
  timeDeltas: number[];
}

// Functions whose time with everything they call is worth knowing on its own.
const WATCHED = [
  "readAppData", "loadAppData", "repairAppData", "normalizeAppData", "automaticCheckPass", "writeAppData",
  "deriveDocumentFigures", "deriveListFigures", "yearOverview", "workAreaScope", "persist", "runPersist",
  "encodeCall", "post", "stringify", "parse", "snapshotValues", "mirroredValues", "open", "change",
];

function summary(profile: Profile, title: string): string {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map<number, number>();
  profile.samples.forEach((id, index) => self.set(id, (self.get(id) ?? 0) + (profile.timeDeltas[index] ?? 0) / 1000));
  const name = (node: ProfileNode) => {
    const file = node.callFrame.url.split("/").pop() ?? "";
    return `${node.callFrame.functionName || "(anonymous)"} ${file ? `${file}:${node.callFrame.lineNumber + 1}` : ""}`.trim();
  };
  const ownTime = new Map<string, number>();
  for (const [id, ms] of self) {
    const key = name(byId.get(id)!);
    ownTime.set(key, (ownTime.get(key) ?? 0) + ms);
  }
  // Time under each watched function, counted once per sample however deep it recurses.
  const parent = new Map<number, number>();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const under = new Map<string, number>();
  for (const [id, ms] of self) {
    const seen = new Set<string>();
    for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) {
      const fn = byId.get(at)!.callFrame.functionName;
      if (WATCHED.includes(fn) && !seen.has(fn)) {
        seen.add(fn);
        under.set(fn, (under.get(fn) ?? 0) + ms);
      }
    }
  }
  const total = [...self.values()].reduce((sum, ms) => sum + ms, 0);
  const lines = [`== ${title}: ${Math.round(total)} ms sampled`, ...longTasks(profile, byId, parent, name), "-- own time"];
  for (const [key, ms] of [...ownTime].sort((a, b) => b[1] - a[1]).slice(0, 25)) lines.push(`${ms.toFixed(0).padStart(7)}  ${key}`);
  lines.push("-- with what they call");
  for (const [fn, ms] of [...under].sort((a, b) => b[1] - a[1])) lines.push(`${ms.toFixed(0).padStart(7)}  ${fn}`);
  return lines.join("\n");
}

/**
 * The page's long tasks: runs of samples without an idle one between them longer than 50 ms, each
 * with the functions of the bundle that took most of it (with what they call).
 */
function longTasks(profile: Profile, byId: Map<number, ProfileNode>, parent: Map<number, number>, name: (node: ProfileNode) => string): string[] {
  const lines = ["-- long tasks (over 50 ms)"];
  let start = 0;
  let length = 0;
  let inside = new Map<string, number>();
  const close = () => {
    if (length > 50) {
      const top = [...inside].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([key, ms]) => `${key} ${ms.toFixed(0)}`);
      lines.push(`${length.toFixed(0).padStart(7)} ms at ${start.toFixed(0)} ms: ${top.join("; ")}`);
    }
    length = 0;
    inside = new Map();
  };
  let at = 0;
  profile.samples.forEach((id, index) => {
    const ms = (profile.timeDeltas[index] ?? 0) / 1000;
    at += ms;
    const fn = byId.get(id)!.callFrame.functionName;
    if (fn === "(idle)" || fn === "(program)") {
      if (fn === "(idle)") close();
      return;
    }
    if (length === 0) start = at;
    length += ms;
    const seen = new Set<string>();
    for (let node: number | undefined = id; node !== undefined; node = parent.get(node)) {
      const frame = byId.get(node)!;
      if (!frame.callFrame.functionName || frame.callFrame.functionName.startsWith("(")) continue;
      const key = name(frame);
      if (seen.has(key)) continue;
      seen.add(key);
      inside.set(key, (inside.get(key) ?? 0) + ms);
    }
  });
  close();
  return lines;
}

const REQUESTS = `return performance.getEntriesByType("resource")
  .filter((entry) => entry.name.includes("/__tolmek/invoke/"))
  .map((entry) => ({
    command: entry.name.split("/").pop(),
    start: Math.round(entry.startTime),
    untilFirstByte: Math.round(entry.responseStart - entry.requestStart),
    reply: Math.round(entry.responseEnd - entry.responseStart),
    bytes: entry.encodedBodySize,
  }));`;

async function profiled<T>(page: QuietPage, work: () => Promise<T>): Promise<[T, Profile]> {
  await page.devtools("Profiler.enable");
  await page.devtools("Profiler.setSamplingInterval", { interval: 250 });
  await page.devtools("Profiler.start");
  const value = await work();
  const { profile } = (await page.devtools("Profiler.stop")) as unknown as { profile: Profile };
  return [value, profile];
}

const BUSINESSES = Number(process.env.TRACE_BUSINESSES ?? 1);

it("serve mode: where opening and saving spend their time", async () => {
  const folder = process.env.TOLMEK_PROFILE_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-profile-"));
  mkdirSync(folder, { recursive: true });
  const script = await booksScript();
  const host = await startHost();
  const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
  const run = <T>(body: string) => page.run<T>(body);
  const report: string[] = [];
  try {
    await until(run, STORED);
    await run(script);
    await settled(run, `window.__tolmekBooks.create(${BUSINESSES})`);

    const [opened, openProfile] = await profiled(page, async () => {
      await run("setTimeout(() => location.assign('/dashboard'), 0); return true;");
      await new Promise((done) => setTimeout(done, 200));
      const shown = await until<number>(run, DASHBOARD_SHOWN);
      await until(run, STORED);
      return shown;
    });
    writeFileSync(join(folder, "open.cpuprofile"), JSON.stringify(openProfile));
    report.push(`open to the dashboard: ${Math.round(opened)} ms`, summary(openProfile, "open"));
    report.push(`requests: ${JSON.stringify(await run(REQUESTS), null, 1)}`);

    await run(script);
    await run("performance.clearResourceTimings(); return true;");
    await settled(run, "window.__tolmekBooks.change(0)");
    await run("performance.clearResourceTimings(); return true;");
    const [times, changeProfile] = await profiled(page, () => settled<[number, number]>(run, "window.__tolmekBooks.change(1)"));
    writeFileSync(join(folder, "change.cpuprofile"), JSON.stringify(changeProfile));
    report.push(`one change: ${Math.round(times[0])} ms, of that the document made and written to memory ${Math.round(times[1])} ms`);
    report.push(summary(changeProfile, "one change"));
    report.push(`requests: ${JSON.stringify(await run(REQUESTS), null, 1)}`);
  } finally {
    await page.close();
    await host.stop();
    console.log(`${report.join("\n")}\nprofiles in ${folder}`);
  }
});

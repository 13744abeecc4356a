// The page start, in serve mode and in the window: how long from the parsed page to
// DOMContentLoaded (fetching and running the start bundle, the navigation timing's own figures),
// the page's long tasks in serve mode, and how long the first load of the PDF font library's own
// file takes (what the first invoice PDF after a start waits for). With PAGE_START_PROFILE=<folder>
// each serve-mode start also leaves its CPU profile there (open it in the browser's developer
// tools). Not a test; run with the product build:
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts pageStart
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startPrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, outDir, startHost } from "../../frontend/e2e/support/host";
import { closeGently, startWindowDriver } from "../../frontend/e2e/support/webdriver";
import { LONG_TASKS, openQuietPage } from "./quietChromium";

const STARTS = 6;
const PROFILES = process.env.PAGE_START_PROFILE;

const START_TIMES = `
  const [entry] = performance.getEntriesByType("navigation");
  if (!entry || entry.domContentLoadedEventStart === 0) return null;
  return { start: Math.round(entry.domContentLoadedEventStart - entry.domInteractive), tasks: window.__longTasks ?? null };
`;

type Run = <T>(body: string) => Promise<T>;
const rows: string[] = [];
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function fontLibraryFile(): string | undefined {
  return readdirSync(join(outDir, "assets")).find((file) => /^fontkit\b.*\.js$/.test(file));
}

async function starts(label: string, run: Run, profile?: (turn: number, start: () => Promise<void>) => Promise<void>) {
  const times: number[] = [];
  const longest: number[] = [];
  for (let turn = 0; turn < STARTS; turn += 1) {
    const reload = async () => {
      await run("setTimeout(() => location.reload(), 0); return true;");
      await sleep(1500);
    };
    if (profile) await profile(turn, reload);
    else await reload();
    for (let attempt = 0; attempt < 50; attempt += 1) {
      const value = await run<{ start: number; tasks: Array<[number, number]> | null } | null>(START_TIMES).catch(() => null);
      if (value) {
        times.push(value.start);
        if (value.tasks) longest.push(Math.max(0, ...value.tasks.filter(([at]) => at < 1500).map(([, ms]) => ms)));
        break;
      }
      await sleep(100);
    }
  }
  const chunk = fontLibraryFile();
  await run("setTimeout(() => location.reload(), 0); return true;");
  await sleep(1500);
  // A build of the start bundle with the font library inside serves no file of its own.
  const firstImport = chunk
    ? await run<number | string>(
        `const from = performance.now();
        try { await import(new URL("/assets/${chunk}", location.href).href); } catch { return "(not served)"; }
        return Math.round(performance.now() - from);`,
      )
    : "(no file of its own)";
  const line =
    `${label}: parsed page to DOMContentLoaded median ${median(times)} ms (${times.join(", ")})` +
    (longest.length ? `; longest task in the first 1.5 s median ${median(longest)} ms (${longest.join(", ")})` : "") +
    `; first load of the font library ${typeof firstImport === "number" ? `${firstImport} ms` : firstImport}`;
  rows.push(line);
  console.log(line);
}

afterAll(() => console.log(`\n${rows.join("\n")}\n`));

it("serve mode", async () => {
  const host = await startHost({ home: makeHome() });
  try {
    const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
    try {
      await page.devtools("Page.enable");
      await page.devtools("Page.addScriptToEvaluateOnNewDocument", { source: LONG_TASKS });
      if (PROFILES) {
        mkdirSync(PROFILES, { recursive: true });
        await page.devtools("Profiler.enable");
        await page.devtools("Profiler.setSamplingInterval", { interval: 200 });
      }
      await starts("serve mode", (body) => page.run(body), PROFILES ? async (turn, start) => {
        await page.devtools("Profiler.start");
        await start();
        const { profile } = await page.devtools("Profiler.stop");
        writeFileSync(join(PROFILES, `start-${turn}.cpuprofile`), JSON.stringify(profile));
      } : undefined);
    } finally {
      await page.close();
    }
  } finally {
    await host.stop();
  }
});

it("window", async () => {
  const display = await startPrivateDisplay();
  try {
    const driver = await startWindowDriver({ ...hostEnv(makeHome()), ...display.env });
    const window = await driver.open(hostBinary);
    try {
      await starts("window", (body) => window.run(body));
    } finally {
      await closeGently(window, hostBinary);
      await driver.stop();
    }
  } finally {
    await display.stop();
  }
});

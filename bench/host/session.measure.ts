// A long session with big books: the books opened on the dashboard, then one change every few
// seconds (books.ts makes it as the work area does), each awaited until it is durably saved and
// the page shows "saved" again; between the changes the page's memory is read. A session that
// goes wrong shows as a change that never comes back to "saved" or memory that keeps growing.
// Not a test; run with the product build (SESSION_BUSINESSES, SESSION_CHANGES, SESSION_EVERY_MS
// and SESSION_WHERE=window|serve choose the books, the session and the place; SESSION_MINUTES,
// when given, sets the number of changes to fill that many minutes):
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts session
//   cd frontend && SESSION_MINUTES=30 npx vitest run --config ../bench/host/vitest.config.ts session
import { readdirSync, readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { startPrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, startHost } from "../../frontend/e2e/support/host";
import { closeGently, runningProgram, startWindowDriver } from "../../frontend/e2e/support/webdriver";
import { openQuietPage } from "./quietChromium";
import { booksScript, openDashboard, settled, STORED, until, type Run } from "./storagePage";

const BUSINESSES = Number(process.env.SESSION_BUSINESSES ?? 3);
const EVERY_MS = Number(process.env.SESSION_EVERY_MS ?? 10_000);
const CHANGES = process.env.SESSION_MINUTES
  ? Math.max(1, Math.round((Number(process.env.SESSION_MINUTES) * 60_000) / EVERY_MS))
  : Number(process.env.SESSION_CHANGES ?? 12);
const WHERE = process.env.SESSION_WHERE ?? "window";
/** A change not saved within this long counts as never saved. */
const SAVED_WITHIN_MS = 120_000;

/** Resident memory of the window's web process (the child of the program running the page), in MB. */
function webProcessMegabytes(): number | undefined {
  const program = runningProgram(hostBinary);
  if (!program) return undefined;
  let total = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ");
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (!command.startsWith("/usr/lib/") || !command.includes("WebKitWebProcess")) continue;
      if (!descendsFrom(Number(entry), program)) continue;
      total += Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${entry}/status`, "utf8"))?.[1] ?? 0) / 1024;
    } catch {
      // Gone meanwhile.
    }
  }
  return Math.round(total);
}

/** Resident memory of the program running the window (its UI process), in MB. */
function programMegabytes(): number | undefined {
  const program = runningProgram(hostBinary);
  if (!program) return undefined;
  try {
    return Math.round(Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${program}/status`, "utf8"))?.[1] ?? 0) / 1024);
  } catch {
    return undefined;
  }
}

function descendsFrom(pid: number, ancestor: number): boolean {
  for (let current = pid; current > 1; ) {
    const parent = Number(readFileSync(`/proc/${current}/stat`, "utf8").split(") ")[1].split(" ")[1]);
    if (parent === ancestor) return true;
    current = parent;
  }
  return false;
}

const PAGE_MEMORY = `return performance.memory ? Math.round(performance.memory.usedJSHeapSize / 1e6) : null;`;

async function session(run: Run, script: string, memory: () => Promise<string>): Promise<string[]> {
  const report = [`load average at the start: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`];
  await until(run, STORED);
  await run(script);
  const made = await settled<{ bytes: number; records: number }>(run, `window.__tolmekBooks.create(${BUSINESSES})`);
  report.push(`books: ${(made.bytes / 1e6).toFixed(1)} MB, ${made.records} records`);
  const { loaded, shown, longest } = await openDashboard(run);
  report.push(
    `opened: values loaded ${Math.round(loaded ?? -1)} ms, figures shown ${Math.round(shown ?? -1)} ms, ` +
      `longest wait for the page's answer meanwhile ${longest} ms; memory ${await memory()}`,
  );
  console.log(report.at(-1));
  await until(run, STORED);
  await run(script);
  const started = Date.now();
  for (let turn = 0; turn < CHANGES; turn += 1) {
    const next = started + turn * EVERY_MS;
    if (next > Date.now()) await new Promise((done) => setTimeout(done, next - Date.now()));
    const at = Math.round((Date.now() - started) / 1000);
    let line: string;
    try {
      const [total, own] = await settled<[number, number]>(run, `window.__tolmekBooks.change(${turn})`);
      const back = Date.now();
      await until(run, STORED, SAVED_WITHIN_MS);
      line = `change ${turn} at ${at} s: durable in ${Math.round(total)} ms (the page's own share ${Math.round(own)} ms), "saved" shown ${Date.now() - back} ms later`;
    } catch (error) {
      line = `change ${turn} at ${at} s: NOT saved within ${SAVED_WITHIN_MS / 1000} s (${String(error)})`;
    }
    report.push(`${line}; memory ${await memory()}`);
    console.log(report.at(-1));
  }
  // Without input the page should settle: its memory is read a few times more.
  for (let sample = 0; sample < 4; sample += 1) {
    await new Promise((done) => setTimeout(done, 5000));
    report.push(`idle ${5 * (sample + 1)} s after the last change: memory ${await memory()}, storage ${await run<string>("return document.documentElement.dataset.storage ?? '';")}`);
    console.log(report.at(-1));
  }
  report.push(`load average at the end: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`);
  return report;
}

// The session's own length, and time to make and open the books, to save the last change and to idle.
const SESSION_LIMIT_MS = CHANGES * EVERY_MS + 4 * 120_000 + SAVED_WITHIN_MS + 60_000;

it(`a session of ${CHANGES} changes every ${EVERY_MS / 1000} s with the books of ${BUSINESSES} business(es), ${WHERE}`, async () => {
  const script = await booksScript();
  let report: string[];
  if (WHERE === "serve") {
    const host = await startHost({ home: makeHome() });
    const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
    const run: Run = (body) => page.run(body);
    try {
      report = await session(run, script, async () => `${(await run<number | null>(PAGE_MEMORY)) ?? "?"} MB script heap`);
    } finally {
      await page.close();
      await host.stop();
    }
  } else {
    const display = await startPrivateDisplay();
    const driver = await startWindowDriver({ ...hostEnv(makeHome()), ...display.env });
    const window = await driver.open(hostBinary);
    try {
      report = await session((body) => window.run(body), script, async () => `${webProcessMegabytes() ?? "?"} MB resident (web process), ${programMegabytes() ?? "?"} MB (UI process)`);
    } finally {
      await closeGently(window, hostBinary);
      await driver.stop();
      await display.stop();
    }
  }
  console.log(report.join("\n"));
}, SESSION_LIMIT_MS);

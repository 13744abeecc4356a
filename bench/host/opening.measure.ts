// Opening big books and the changes right after, in the window and in serve mode: books of one
// and of three businesses (books.ts), the time from the dashboard's address to its figures on
// screen, the longest time the page did not answer meanwhile, and how long the first change after
// opening and the later ones take until they are durably saved. In serve mode the page's own long
// tasks are listed as well (the browser's long-task entries, from the navigation on); in the
// window the driver asks the page every 20 ms, and the longest wait for its answer is the longest
// time it was frozen (within the driver's own delay). Not a test; run with the product build
// (OPENING_BUSINESSES=1,3 and OPENING_WHERE=window,serve choose what is measured; in the window,
// OPENING_PRODUCTS names builds to compare, comma-separated, each opened in turn in OPENING_ROUNDS rounds):
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts opening
import { loadavg } from "node:os";
import { startPrivateDisplay, type PrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, startHost } from "../../frontend/e2e/support/host";
import { closeGently, startWindowDriver } from "../../frontend/e2e/support/webdriver";
import { LONG_TASKS, openQuietPage } from "./quietChromium";
import { booksScript, openDashboard, settled, STORED, until, type Run } from "./storagePage";

const BUSINESSES = (process.env.OPENING_BUSINESSES ?? "1,3").split(",").map(Number);
const WHERE = (process.env.OPENING_WHERE ?? "window,serve").split(",");
const PRODUCTS = (process.env.OPENING_PRODUCTS ?? hostBinary).split(",");
const ROUNDS = Number(process.env.OPENING_ROUNDS ?? 1);
const LATER_CHANGES = 4;
// How long the first change waits after the books are shown and saved (OPENING_FIRST_CHANGE_AFTER_MS;
// by default it comes at once, while what changes reuse is still being prepared).
const FIRST_CHANGE_AFTER_MS = Number(process.env.OPENING_FIRST_CHANGE_AFTER_MS ?? 0);
// How often the same books are opened anew in one window (OPENING_RUNS), each with its changes.
const RUNS = Number(process.env.OPENING_RUNS ?? 1);
// How long the driver goes on asking the page after the figures are shown, before the first change
// (OPENING_WATCH_AFTER_MS; by default not at all): the longest wait then covers what the page does
// in the background right after opening.
const WATCH_AFTER_MS = Number(process.env.OPENING_WATCH_AFTER_MS ?? 0);


const rows: string[] = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measure(label: string, businesses: number, run: Run, script: string): Promise<void> {
  await until(run, STORED);
  await run(script);
  const made = await settled<{ bytes: number; records: number }>(run, `window.__tolmekBooks.create(${businesses})`);
  for (let turn = 0; turn < RUNS; turn += 1) await measureOpen(label, businesses, run, script, made);
}

async function measureOpen(label: string, businesses: number, run: Run, script: string, made: { bytes: number; records: number }): Promise<void> {
  await until(run, STORED);
  const load = loadavg()[0].toFixed(1);
  const { loaded, shown, longest, longestFrom } = await openDashboard(run);
  const tasks = await run<Array<[number, number]> | null>("return window.__longTasks ?? null;");
  let longestAfter = 0;
  let longestAfterFrom = 0;
  // The page's clock when it last answered: a wait began after that (a reply held up on its way
  // back, by a busy host, is answered early in the page's time and late in the driver's).
  let lastAnswered = shown ?? 0;
  for (const watchUntil = Date.now() + WATCH_AFTER_MS; Date.now() < watchUntil; ) {
    const asked = Date.now();
    const answered = await run<number>("return performance.now();");
    const waited = Date.now() - asked;
    if (waited > longestAfter) {
      longestAfter = waited;
      longestAfterFrom = Math.round(lastAnswered);
    }
    lastAnswered = answered;
    await new Promise((done) => setTimeout(done, 20));
  }
  // The steps of the open as the page marks them (the reply's parts, the parse, the preparation, the figures).
  const steps = await run<string>(
    `const paint = performance.getEntriesByType("paint")[0];
    return [paint ? "paint " + Math.round(paint.startTime) : "", ...performance.getEntriesByType("mark").map((mark) => mark.name.replace("tolmek:", "") + " " + Math.round(mark.startTime))].filter(Boolean).join(", ");`,
  );
  await until(run, STORED);
  await new Promise((done) => setTimeout(done, FIRST_CHANGE_AFTER_MS));
  await run(script);
  const [first] = await settled<[number, number]>(run, "window.__tolmekBooks.change(0)");
  const later: number[] = [];
  let longestWhileSaving = 0;
  for (let turn = 1; turn <= LATER_CHANGES; turn += 1) {
    const [durable, waited] = await settledWatching(run, `window.__tolmekBooks.change(${turn})`);
    later.push(durable);
    longestWhileSaving = Math.max(longestWhileSaving, waited);
  }
  const line =
    `${label}, ${businesses} business(es), ${made.records} records, ${(made.bytes / 1e6).toFixed(1)} MB (load ${load}): ` +
    `values loaded ${Math.round(loaded ?? -1)} ms, figures shown ${Math.round(shown ?? -1)} ms, longest wait for the page ${longest} ms (from about ${longestFrom} ms)` +
    (WATCH_AFTER_MS > 0 ? `, in the ${WATCH_AFTER_MS} ms after ${longestAfter} ms (after the page's answer at ${longestAfterFrom} ms); ` : "; ") +
    `first change ${Math.round(first)} ms, later ones ${Math.round(median(later))} ms (${later.map(Math.round).join(", ")}), ` +
    `longest wait for the page while they were saved ${longestWhileSaving} ms; ` +
    `steps: ${steps}` +
    (tasks
      ? `; long tasks until shown: longest ${Math.max(0, ...tasks.filter(([start]) => start <= (shown ?? Infinity)).map(([, ms]) => ms))} ms, ` +
        `all: ${tasks.map(([start, ms]) => `${ms}@${start}`).join(" ")}`
      : "");
  rows.push(line);
  console.log(line);
}

/**
 * A change made in the page until it is durably saved (see `settled`): its milliseconds, and the
 * longest time the page took to answer meanwhile (asked every 20 ms).
 */
async function settledWatching(run: Run, change: string): Promise<[number, number]> {
  await run(`window.__measured = undefined; setTimeout(() => ${change}.then((value) => (window.__measured = { value })), 200); return true;`);
  let longest = 0;
  for (const deadline = Date.now() + 600_000; Date.now() < deadline; ) {
    const asked = Date.now();
    const measured = await run<{ value: [number, number] } | null>("return window.__measured ?? null;");
    longest = Math.max(longest, Date.now() - asked);
    if (measured) return [measured.value[0], longest];
    await new Promise((done) => setTimeout(done, 20));
  }
  throw new Error(`not saved: ${change}`);
}

let script: string;
let display: PrivateDisplay | undefined;

beforeAll(async () => {
  script = await booksScript();
  if (WHERE.includes("window")) display = await startPrivateDisplay();
});
afterAll(async () => {
  await display?.stop();
  console.log(`\n${rows.join("\n")}\n`);
});

for (const businesses of BUSINESSES) {
  if (WHERE.includes("serve")) {
    it(`serve mode, ${businesses} business(es)`, async () => {
      const host = await startHost({ home: makeHome() });
      try {
        const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
        try {
          await page.devtools("Page.enable");
          await page.devtools("Page.addScriptToEvaluateOnNewDocument", { source: LONG_TASKS });
          await measure("serve mode", businesses, (body) => page.run(body), script);
        } finally {
          await page.close();
        }
      } finally {
        await host.stop();
      }
    });
  }
  if (WHERE.includes("window")) {
    it(`window, ${businesses} business(es)`, async () => {
      for (let round = 0; round < ROUNDS; round += 1) {
        for (const product of PRODUCTS) {
          const driver = await startWindowDriver({ ...hostEnv(makeHome()), ...display!.env });
          const window = await driver.open(product);
          try {
            await measure(PRODUCTS.length > 1 ? `window (${product})` : "window", businesses, (body) => window.run(body), script);
          } finally {
            await closeGently(window, product);
            await driver.stop();
          }
        }
      }
    }, ROUNDS * RUNS * PRODUCTS.length * 600_000);
  }
}

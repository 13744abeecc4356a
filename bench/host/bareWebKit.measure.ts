// The desktop window beside a bare WebKit page with the same books: how much longer TOLMEK's page
// takes from the start of its document until the dashboard's figures are shown (opened from the
// start page by its link, as a user opens it), and how much more memory it keeps resident, than a
// page that only fetches the same stored JSON text over loopback, parses it and shows a few sums
// of the open month. Both run in the same WebKitGTK under a private display: the product's window,
// and the system's MiniBrowser for the bare page. Memory is the resident size (smaps_rollup) of
// the program (UI process) and its web processes, the least seen over some seconds without input
// (the product prepares its save texts in the background meanwhile), then again after one change
// and its save. Not a test; run with the product build (BARE_BUSINESSES chooses the books,
// BARE_RUNS the opens of each page, BARE_SETTLE_MS the quiet time, BARE_PRODUCTS the builds to
// compare, comma-separated; BARE_FREEZE the ways the bare page freezes the records of its lists,
// comma-separated, each shown as a page of its own beside the first, to tell what freezing costs
// WebKit: "none", "records" (each record, not what is inside it), "whole" (each record with the
// objects and lists inside it, as the product freezes the records whose saved text it keeps),
// "objects" (the same without the lists), "lists" (only the lists inside the records), "noted"
// (each record frozen, what is inside it noted in a list of its own beside it: a way to tell a
// change in place there without freezing it);
// BARE_PRODUCTS=none leaves the product out):
//   cd frontend && BARE_BUSINESSES=1,3 npx vitest run --config ../bench/host/vitest.config.ts bareWebKit
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startPrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, serveStatic } from "../../frontend/e2e/support/host";
import { closeGently, runningProgram, startWindowDriver, type WindowDriver, type WindowSession } from "../../frontend/e2e/support/webdriver";
import { booksScript, DASHBOARD_SHOWN, settled, STORED, until, type Run } from "./storagePage";

const BUSINESSES = (process.env.BARE_BUSINESSES ?? "1,3").split(",").map(Number);
const RUNS = Number(process.env.BARE_RUNS ?? 2);
/** Quiet time after the figures are shown before memory is read. */
const SETTLE_MS = Number(process.env.BARE_SETTLE_MS ?? 20_000);
const PRODUCTS = (process.env.BARE_PRODUCTS ?? hostBinary).split(",").filter((product) => product !== "none");
const FREEZE_MODES = ["none", "records", "whole", "objects", "lists", "noted"] as const;
type FreezeMode = (typeof FREEZE_MODES)[number];
const FREEZES = (process.env.BARE_FREEZE ?? "none").split(",").map((mode) => (mode === "1" ? "records" : mode) as FreezeMode);
for (const mode of FREEZES) if (!FREEZE_MODES.includes(mode)) throw new Error(`BARE_FREEZE: no such way of freezing: ${mode}`);
const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const ACCOUNT_DATA_KEY_PREFIX = "ustva-vardon-local-account-data-v1:";

// The bare page: the stored books' text fetched from loopback, parsed once, and the open month's
// sums shown in tiles as the dashboard shows its own. The parsed books are kept, as a page that
// shows them keeps them.
const BARE_PAGE = (freeze: FreezeMode) => `<!doctype html><meta charset="utf-8"><title>bare</title>
<style>body{font:14px sans-serif;margin:24px}.tile{display:inline-block;border:1px solid #ccc;padding:12px;margin:6px}</style>
<div id="tiles">Lädt...</div>
<script>
const FREEZE = ${JSON.stringify(freeze)};
// Freezes what is inside \`value\` (objects, lists or both, as \`FREEZE\` says) and \`value\` itself when it is of that kind.
function freezeInside(value, top) {
  const list = Array.isArray(value);
  for (const member of list ? value : Object.values(value)) if (member !== null && typeof member === "object") freezeInside(member, false);
  if (top || FREEZE === "whole" || (FREEZE === "objects" && !list) || (FREEZE === "lists" && list)) Object.freeze(value);
}
// Notes \`value\` and what is inside it into \`into\`: itself, its number of members, its keys and values or items.
function noteInside(value, into) {
  const list = Array.isArray(value);
  const keys = list ? null : Object.keys(value);
  into.push(value, list ? value.length : keys.length);
  if (list) for (const item of value) { into.push(item); if (item !== null && typeof item === "object") noteInside(item, into); }
  else for (const key of keys) { into.push(key, value[key]); if (value[key] !== null && typeof value[key] === "object") noteInside(value[key], into); }
}
const inside = new WeakMap();
window.inside = inside;
(async () => {
  const books = await (await fetch("books.json")).json();
  window.books = books;
  if (FREEZE !== "none") {
    for (const list of Object.values(books)) {
      if (!Array.isArray(list)) continue;
      for (const item of list) {
        if (item === null || typeof item !== "object") continue;
        if (FREEZE === "records") Object.freeze(item);
        else if (FREEZE === "noted") {
          const noted = [];
          for (const member of Object.values(item)) if (member !== null && typeof member === "object") noteInside(member, noted);
          Object.freeze(item);
          if (noted.length > 0) inside.set(item, noted);
        }
        else freezeInside(item, FREEZE !== "lists");
      }
    }
  }
  const period = books.activePeriodId;
  let gross = 0, vat = 0, paid = 0, count = 0;
  for (const receipt of books.receipts) {
    if (receipt.periodId !== period) continue;
    gross += receipt.grossAmount || 0; vat += receipt.vatAmount || 0; count += 1;
  }
  for (const booking of books.bankTransactions) if (booking.periodId === period) paid += booking.amount || 0;
  const euro = (value) => value.toLocaleString("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 }) + " €";
  document.getElementById("tiles").innerHTML = [["Belege", count + " Stück"], ["Brutto", euro(gross)], ["Vorsteuer", euro(vat)], ["Bank", euro(paid)]]
    .map(([label, value]) => '<div class="tile"><div>' + label + '</div><div class="wa-kpi-value">' + value + "</div></div>").join("");
})();
</script>`;

interface Memory {
  ui: number;
  web: number;
  network: number;
}

function parentOf(pid: number): number {
  return Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]);
}

function descendsFrom(pid: number, ancestor: number): boolean {
  for (let current = pid; current > 1; current = parentOf(current)) if (parentOf(current) === ancestor) return true;
  return false;
}

/** Resident kilobytes of a process from smaps_rollup (its VmRSS where that cannot be read). */
function residentKb(pid: number): number {
  try {
    return Number(/^Rss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  }
}

/** Resident megabytes of the program started by the driver and of its WebKit child processes. */
function memoryOf(binary: string, driverPid: number | undefined): Memory {
  const program = runningProgram(binary, driverPid);
  if (program === undefined) throw new Error(`${binary} is not running`);
  const memory: Memory = { ui: residentKb(program) / 1024, web: 0, network: 0 };
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (!command.includes("WebKitWebProcess") && !command.includes("WebKitNetworkProcess")) continue;
      if (!descendsFrom(Number(entry), program)) continue;
      const megabytes = residentKb(Number(entry)) / 1024;
      if (command.includes("WebKitWebProcess")) memory.web += megabytes;
      else memory.network += megabytes;
    } catch {
      // Gone meanwhile.
    }
  }
  return memory;
}

const describe = (memory: Memory) =>
  `web ${Math.round(memory.web)} + UI ${Math.round(memory.ui)} = ${Math.round(memory.web + memory.ui)} MB (network ${Math.round(memory.network)} MB)`;

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/**
 * The memory over `ms` of quiet, read every second: the least total seen, once the page's garbage
 * was collected (a single reading depends on when the collector last ran).
 */
async function settledMemory(binary: string, driverPid: number | undefined, ms: number): Promise<Memory> {
  let least: Memory | undefined;
  for (let waited = 0; waited < ms; waited += 1000) {
    await pause(1000);
    const memory = memoryOf(binary, driverPid);
    if (!least || memory.web + memory.ui < least.web + least.ui) least = memory;
  }
  return least ?? memoryOf(binary, driverPid);
}

/**
 * Milliseconds from the start of the page's first document until it shows the figures (the
 * program's own start-up before that is WebKit's, the same for both).
 */
function figuresShown(window: WindowSession): Promise<number> {
  return until<number>((body) => window.run(body), DASHBOARD_SHOWN, 300_000);
}

interface Opened {
  shown: number;
  memory: Memory;
  changed?: Memory;
}

async function openProduct(driver: WindowDriver, product: string, script: string, change: number): Promise<Opened> {
  const window = await driver.open(product);
  try {
    // The start page opens the dashboard as a user does, by its link, once it shows it.
    await window.run(`const open = () => { const link = document.querySelector('a[href="/dashboard"]'); if (link) link.click(); else setTimeout(open, 10); };
      open(); return true;`);
    const shown = await figuresShown(window);
    const memory = await settledMemory(product, window.driverPid, SETTLE_MS);
    const run: Run = (body) => window.run(body);
    await until(run, STORED);
    await run(script);
    await settled(run, `window.__tolmekBooks.change(${change})`);
    await until(run, STORED);
    return { shown, memory, changed: await settledMemory(product, window.driverPid, SETTLE_MS) };
  } finally {
    await closeGently(window, product);
  }
}

async function openBare(driver: WindowDriver, url: string): Promise<Opened> {
  const window = await driver.open(MINI_BROWSER);
  try {
    await window.run(`setTimeout(() => location.assign(${JSON.stringify(url)}), 0); return true;`);
    await pause(200);
    const shown = await figuresShown(window);
    return { shown, memory: await settledMemory(MINI_BROWSER, window.driverPid, SETTLE_MS) };
  } finally {
    await window.close();
    await pause(1000);
  }
}

/** The books' text as the snapshot file keeps it. */
function storedBooks(home: string): string {
  const snapshot = JSON.parse(readFileSync(join(home, ".local/share/TOLMEK/desktop-storage-v1.json"), "utf8")) as { values: Record<string, string> };
  const key = Object.keys(snapshot.values).find((name) => name.startsWith(ACCOUNT_DATA_KEY_PREFIX));
  if (!key) throw new Error("no books in the snapshot file");
  return snapshot.values[key];
}

for (const businesses of BUSINESSES) {
  it(`the window beside a bare WebKit page, books of ${businesses} business(es)`, async () => {
    const report = [`load average at the start: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`];
    const script = await booksScript();
    const home = makeHome();
    const display = await startPrivateDisplay();
    const driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
    const folder = mkdtempSync(join(tmpdir(), "tolmek-bare-"));
    const server = await serveStatic(folder);
    try {
      const window = await driver.open(hostBinary);
      const run: Run = (body) => window.run(body);
      await until(run, STORED);
      await run(script);
      const made = await settled<{ bytes: number; records: number }>(run, `window.__tolmekBooks.create(${businesses})`);
      await until(run, STORED);
      await closeGently(window, hostBinary);
      report.push(`books: ${(made.bytes / 1e6).toFixed(1)} MB, ${made.records} records`);
      writeFileSync(join(folder, "books.json"), storedBooks(home));
      for (const mode of FREEZES) writeFileSync(join(folder, `bare-${mode}.html`), BARE_PAGE(mode));
      const address = server.address();
      const url = (mode: FreezeMode) => `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/bare-${mode}.html`;
      const ratios: number[] = [];
      const memoryRatios: number[] = [];
      for (let round = 0; round < RUNS; round += 1) {
        const bare = await openBare(driver, url(FREEZES[0]));
        report.push(`round ${round + 1}: bare page (frozen: ${FREEZES[0]}): figures shown in ${Math.round(bare.shown)} ms; memory ${describe(bare.memory)}`);
        for (const mode of FREEZES.slice(1)) {
          const frozen = await openBare(driver, url(mode));
          const ratio = (frozen.memory.web + frozen.memory.ui) / (bare.memory.web + bare.memory.ui);
          report.push(`  bare page (frozen: ${mode}): figures shown in ${Math.round(frozen.shown)} ms; memory ${describe(frozen.memory)} (${ratio.toFixed(2)}×)`);
        }
        for (const [index, product] of PRODUCTS.entries()) {
          const opened = await openProduct(driver, product, script, round * PRODUCTS.length + index);
          ratios.push(opened.shown / bare.shown);
          memoryRatios.push((opened.memory.web + opened.memory.ui) / (bare.memory.web + bare.memory.ui));
          report.push(
            `  ${product}: figures shown in ${Math.round(opened.shown)} ms (${ratios.at(-1)!.toFixed(2)}×)`,
            `    memory ${describe(opened.memory)} (${memoryRatios.at(-1)!.toFixed(2)}×); after one change saved: ${describe(opened.changed!)}`,
          );
        }
        console.log(report.slice(-FREEZES.length - 2 * PRODUCTS.length).join("\n"));
      }
      report.push(
        ...PRODUCTS.map((product, index) => {
          const mine = (list: number[]) => list.filter((_, at) => at % PRODUCTS.length === index);
          return `${product}, best of ${RUNS}: time ${Math.min(...mine(ratios)).toFixed(2)}×, resident memory ${Math.min(...mine(memoryRatios)).toFixed(2)}× the bare page`;
        }),
        `load average at the end: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`,
      );
    } finally {
      server.close();
      await driver.stop();
      await display.stop();
      rmSync(folder, { recursive: true, force: true });
      rmSync(home, { recursive: true, force: true });
      console.log(report.join("\n"));
    }
  });
}

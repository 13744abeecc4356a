// What the desktop host achieves on this machine, printed as a table: the time from starting the
// program to its first page on screen, the largest browser-storage value that survives a restart,
// snapshot saves of 2.5, 10 and 40 MB of random text from the page (window and serve mode) against
// writing, flushing and renaming the same bytes from here, and a 10 MB file sent through the
// bridge and read back (window and serve mode): with the product
// (save_local_vault_file into the data folder, read_local_binary_file back), and with the host's
// fake command handler from the unsanitized test build, which shows the bridge's own share. The
// serve mode runs in a Chromium that only evaluates script (quietChromium.ts), as a user's browser
// would: under Playwright the inspector's copies of the bodies cost more than the trip itself.
// These are the page's figures: they hold the page's and the browser's work too. The host's own
// share of a snapshot save, from the body as the window's web view hands it over to the reply
// handed back, is measured natively by bench/bridge_bench.cpp (window; serve mode: snapshot).
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, fsyncSync, openSync, readFileSync, renameSync, rmSync, writeSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startPrivateDisplay, type PrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, repoRoot, startHost } from "../../frontend/e2e/support/host";
import { closeGently, runningProgram, startWindowDriver, type WindowDriver } from "../../frontend/e2e/support/webdriver";
import { openQuietPage } from "./quietChromium";

const fakeHost = join(repoRoot, "build", "reltest", "host", "tolmek-fake-host");
const rows: Array<[string, string]> = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let display: PrivateDisplay;
let driver: WindowDriver;
let home: string;

beforeAll(async () => {
  display = await startPrivateDisplay();
  home = makeHome();
  driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
});
afterAll(async () => {
  await driver?.stop();
  await display?.stop();
  console.log(`\n${rows.map(([what, figure]) => `${what.padEnd(62)} ${figure}`).join("\n")}\n`);
});

// When the running program started, in milliseconds since the epoch, from /proc (10 ms steps):
// the driver's own start-up is not the program's.
function processStart(binary: string): number {
  const pid = runningProgram(binary);
  if (!pid) throw new Error(`${binary} is not running`);
  const ticks = Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[19]);
  const bootTime = Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))![1]);
  const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  return (bootTime + ticks / ticksPerSecond) * 1000;
}

it("time from start to the first page shown", async () => {
  const times: number[] = [];
  const pageTimes: number[] = [];
  for (let run = 0; run < 5; run += 1) {
    const window = await driver.open(hostBinary);
    const started = processStart(hostBinary);
    await window.waitFor("performance.getEntriesByType('paint').length > 0", 20_000);
    const [origin, paint] = await window.run<[number, number]>(
      "return [performance.timeOrigin, performance.getEntriesByType('paint')[0].startTime];",
    );
    times.push(origin + paint - started);
    pageTimes.push(paint);
    await window.close();
    await new Promise((done) => setTimeout(done, 1000));
  }
  const range = `${Math.round(Math.min(...times))}-${Math.round(Math.max(...times))}`;
  rows.push(["process start to first paint (ms, median of 5; min-max)", `${Math.round(median(times))} (${range})`]);
  rows.push(["of which the page's own load to first paint (ms, median)", `${Math.round(median(pageTimes))}`]);
});

it("largest browser-storage value kept across a restart", async () => {
  const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
  // A key of the web view's own storage: mirrored keys ("ustva-", "tolmek-") follow the local
  // store's snapshot at the next start, whatever browser storage kept.
  const key = "tolmek.rechnungsvardon.reminderTemplates.v1";
  const largest = async (unit: string) => {
    // The largest value the page accepts, found in one run and then removed again ...
    let window = await driver.open(hostBinary);
    const length = await window.run<number>(
      `localStorage.clear();
       let low = 0, high = 8 * 1024 * 1024;
       while (low < high) {
         const middle = Math.ceil((low + high) / 2);
         try { localStorage.setItem(arguments[1], arguments[0].repeat(middle)); low = middle; }
         catch { high = middle - 1; }
       }
       localStorage.clear();
       return low;`,
      unit,
      key,
    );
    await closeGently(window, hostBinary);
    await pause(1500);
    // ... then written once in a fresh run, which ends a second later ...
    window = await driver.open(hostBinary);
    await window.run(`localStorage.setItem(arguments[2], arguments[0].repeat(arguments[1]));
      await new Promise((done) => setTimeout(done, 1000));`, unit, length, key);
    await closeGently(window, hostBinary);
    await pause(1500);
    // ... and read after the restart.
    window = await driver.open(hostBinary);
    const kept = await window.run<number>(`return (localStorage.getItem(arguments[0]) || "").length;`, key);
    await closeGently(window, hostBinary);
    await pause(1500);
    return [length, kept];
  };
  const [ascii, asciiKept] = await largest("x");
  const [euro, euroKept] = await largest("€");
  rows.push([`largest value, ASCII characters, key of ${key.length} (accepted / after restart)`, `${ascii} / ${asciiKept}`]);
  rows.push([`largest value, '€' characters, key of ${key.length} (accepted / after restart)`, `${euro} / ${euroKept}`]);
});

const roundTrip = `
  const bridge = window.__TOLMEK__;
  const bytes = new Uint8Array(10 * 1024 * 1024);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7 + (i >> 12)) & 255;
  const times = [];
  for (let run = 0; run < 4; run += 1) {
    const started = performance.now();
    const stored = await bridge.invoke("save_local_vault_file", {
      id: "beleg-" + run, kind: "receipt", fileName: "gross.pdf", mimeType: "application/pdf", createdAt: "1", bytes,
    });
    const saved = performance.now();
    const back = await bridge.invoke("read_local_binary_file", { path: stored.absolute_path });
    const read = performance.now();
    if (!(back instanceof Uint8Array) || back.length !== bytes.length || back.some((value, i) => value !== bytes[i])) {
      throw new Error("bytes differ");
    }
    times.push([saved - started, read - saved]);
  }
  return times;`;

function describeTimes(times: Array<[number, number]>): string {
  const format = ([save, read]: [number, number]) => `${Math.round(save + read)} (save ${Math.round(save)}, read ${Math.round(read)})`;
  return `first ${format(times[0])}; later ${times.slice(1).map(([s, r]) => Math.round(s + r)).join(", ")}`;
}

// One save of `megabytes` of random text (which JSON must escape now and then) from the page, the
// best of three, in milliseconds: through the bridge's plain call, and as the page's storage sends
// it.
const snapshotSave = (megabytes: number) => `
  const bridge = window.__TOLMEK__;
  const alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-\\"\\\\\\n{}[]";
  const codes = new Uint8Array(${megabytes * 1e6});
  for (let i = 0; i < codes.length; i += 65536) crypto.getRandomValues(codes.subarray(i, i + 65536));
  for (let i = 0; i < codes.length; i += 1) codes[i] = alphabet.charCodeAt(codes[i] % alphabet.length);
  const text = new TextDecoder().decode(codes);
  let best = Infinity;
  for (let run = 0; run < 3; run += 1) {
    const started = performance.now();
    await bridge.invoke("save_desktop_storage_snapshot", { values: { "tolmek-bench": text } });
    best = Math.min(best, performance.now() - started);
  }
  // As the page's storage sends it: the arguments' JSON text kept from the last change, the reply
  // dropped once it says ok.
  const argsJson = JSON.stringify({ values: { "tolmek-bench": text } });
  let kept = Infinity;
  for (let run = 0; run < 3; run += 1) {
    const started = performance.now();
    await bridge.invoke("save_desktop_storage_snapshot", undefined, { argsJson, ignoreReply: true });
    kept = Math.min(kept, performance.now() - started);
  }
  return [best, kept];`;

// Writing, flushing and renaming the bytes of the snapshot file that the last save left, the best of
// three, in milliseconds.
function plainWrite(home: string): number {
  const folder = join(home, ".local/share/TOLMEK");
  const bytes = readFileSync(join(folder, "desktop-storage-v1.json"));
  let best = Infinity;
  for (let run = 0; run < 3; run += 1) {
    const started = performance.now();
    const file = openSync(join(folder, "plain.tmp"), "w", 0o600);
    writeSync(file, bytes);
    fsyncSync(file);
    closeSync(file);
    renameSync(join(folder, "plain.tmp"), join(folder, "plain.json"));
    best = Math.min(best, performance.now() - started);
  }
  return best;
}

const describeSave = (save: number, plain: number) =>
  `save ${save.toFixed(1)}, plain ${plain.toFixed(1)}, ratio ${(save / plain).toFixed(2)} (load ${loadavg()[0].toFixed(1)})`;

it("snapshot saves in the window against a plain write of the same bytes", async () => {
  const window = await driver.open(hostBinary);
  for (const megabytes of [2.5, 10, 40]) {
    const [save, kept] = await window.run<[number, number]>(snapshotSave(megabytes));
    const plain = plainWrite(home);
    rows.push([`${megabytes} MB snapshot save, window (ms)`, describeSave(save, plain)]);
    rows.push([`${megabytes} MB snapshot save, window, as the storage sends it (ms)`, describeSave(kept, plain)]);
  }
  await window.close();
  await new Promise((done) => setTimeout(done, 1000));
});

it("snapshot saves in serve mode (Chromium) against a plain write of the same bytes", async () => {
  const serveHome = makeHome();
  const host = await startHost({ home: serveHome });
  try {
    const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
    try {
      for (const megabytes of [2.5, 10, 40]) {
        const [save, kept] = await page.run<[number, number]>(snapshotSave(megabytes));
        const plain = plainWrite(serveHome);
        rows.push([`${megabytes} MB snapshot save, serve mode in Chromium (ms)`, describeSave(save, plain)]);
        rows.push([`${megabytes} MB snapshot save, serve mode, as the storage sends it (ms)`, describeSave(kept, plain)]);
      }
    } finally {
      await page.close();
    }
  } finally {
    await host.stop();
    rmSync(serveHome, { recursive: true, force: true });
  }
});

for (const [label, binary] of [["product", hostBinary], ["fake handler", fakeHost]] as const) {
  it(`10 MB round trip in the window, ${label}`, async () => {
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build build/reltest first`);
    const window = await driver.open(binary);
    rows.push([`10 MB save + read back, window, ${label} (ms)`, describeTimes(await window.run(roundTrip))]);
    await window.close();
    await new Promise((done) => setTimeout(done, 1000));
  });

  it(`10 MB round trip in serve mode (Chromium), ${label}`, async () => {
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build build/reltest first`);
    const host = await startHost({ binary });
    try {
      const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
      try {
        const times = await page.run<Array<[number, number]>>(roundTrip);
        rows.push([`10 MB save + read back, serve mode in Chromium, ${label} (ms)`, describeTimes(times)]);
      } finally {
        await page.close();
      }
    } finally {
      await host.stop();
    }
  });
}

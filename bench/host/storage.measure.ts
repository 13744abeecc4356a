// How the stored values hold up as the books grow, in the window and in serve mode: books of one
// and of three businesses over ten years with 400 bookings and receipts a month each (made in the
// page by books.ts with the front end's data functions), the time from opening the dashboard's
// address to its figures on screen, and the time one change takes until it is durably saved
// (targets for one business: open under 3 s, a change under 500 ms). Printed as a table with the
// books' size per record. Run as window.measure.ts says (the product build is enough here):
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts storage
import { startPrivateDisplay, type PrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, startHost } from "../../frontend/e2e/support/host";
import { closeGently, startWindowDriver, type WindowDriver } from "../../frontend/e2e/support/webdriver";
import { openQuietPage } from "./quietChromium";
import { booksScript, DASHBOARD_SHOWN, settled, STORE_OPENED, STORED, until, type Run } from "./storagePage";

const rows: Array<[string, string]> = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const CHANGES = 5;

/** The whole measurement in one place (window or serve mode); `run` follows the page across navigations. */
async function measure(where: string, businesses: number, run: Run, script: string): Promise<void> {
  await until(run, STORED);
  await run(script);
  const made = await settled<{ bytes: number; records: number; auditEntries: number }>(run, `window.__tolmekBooks.create(${businesses})`);
  await run("setTimeout(() => location.assign('/dashboard'), 0); return true;");
  await new Promise((done) => setTimeout(done, 200));
  const loaded = await until<number>(run, STORE_OPENED);
  const opened = await until<number>(run, DASHBOARD_SHOWN);
  await until(run, STORED);
  await run(script);
  const times: number[] = [];
  const ownShares: number[] = [];
  for (let turn = 0; turn < CHANGES; turn += 1) {
    const [total, own] = await settled<[number, number]>(run, `window.__tolmekBooks.change(${turn})`);
    times.push(total);
    ownShares.push(own);
  }
  const label = `${where}, ${businesses} business${businesses > 1 ? "es" : ""}`;
  rows.push([`${label}: books (MB, records, audit entries)`, `${(made.bytes / 1e6).toFixed(1)} MB, ${made.records}, ${made.auditEntries}`]);
  rows.push([`${label}: bytes per record (with its audit entry)`, `${Math.round(made.bytes / made.records)}`]);
  rows.push([`${label}: open to the dashboard (ms)`, `${Math.round(opened)}`]);
  rows.push([`${label}: of that, the stored values loaded (ms)`, `${Math.round(loaded)}`]);
  rows.push([`${label}: one change durably saved (ms, median of ${CHANGES})`, `${Math.round(median(times))} (${times.map(Math.round).join(", ")})`]);
  rows.push([`${label}: of that, the document made and written to memory (ms)`, `${Math.round(median(ownShares))}`]);
  console.log(rows.slice(-6).map(([what, figure]) => `${what}: ${figure}`).join("\n"));
}

let script: string;
let display: PrivateDisplay;
let driver: WindowDriver;

beforeAll(async () => {
  script = await booksScript();
  display = await startPrivateDisplay();
});
afterAll(async () => {
  await display?.stop();
  console.log(`\n${rows.map(([what, figure]) => `${what.padEnd(72)} ${figure}`).join("\n")}\n`);
});

for (const businesses of [1, 3]) {
  it(`serve mode in Chromium, ${businesses} business(es)`, async () => {
    const host = await startHost({ home: makeHome() });
    try {
      const page = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
      try {
        await measure("serve mode", businesses, (body) => page.run(body), script);
      } finally {
        await page.close();
      }
    } finally {
      await host.stop();
    }
  });

  it(`window, ${businesses} business(es)`, async () => {
    const home = makeHome();
    driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
    const window = await driver.open(hostBinary);
    try {
      await measure("window", businesses, (body) => window.run(body), script);
    } finally {
      await closeGently(window, hostBinary);
      await driver.stop();
    }
  });
}

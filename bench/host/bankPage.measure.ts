// The bank statements page with a month of 1,000 bookings and 1,000 receipts, in Chromium against
// the native host in serve mode: how long a keystroke in the search and a switch of the status
// tab or direction take from the input event until the table and the hit line are updated and
// the next frame is painted (target: within 50 ms), and "Belege zuordnen": its busy state is on
// screen before the matching starts, and how long the matching itself then takes. Each figure is
// checked: what the page showed at the measured moment (the hit line, the tab, the first rows in
// the viewport and whether drawn rows cover it) must be what it still shows once everything settled.
// The longest main-thread task of each series is printed too: work pushed past the measured frame
// would show there. Printed as a table (BENCH_DEBUG=1 adds every single time, and what was shown
// when a figure did not settle); `make test` does not run it:
//   make build && cd frontend && npx vitest run --config ../bench/host/vitest.config.ts bankPage
import type { Browser, BrowserContext, Page } from "playwright-core";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "../../frontend/e2e/support/appPages";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { startHost, type RunningHost } from "../../frontend/e2e/support/host";

const SIZE = 1000;
const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Schreinerei", "Büroservice", "Autohaus", "Steuerbüro"];
const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Becker", "Hoffmann", "Krüger", "Weiß", "Lange", "Braun"];
const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "", "OHG"];

const rows: Array<[string, string]> = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values: number[]) => Math.max(...values);

let host: RunningHost;
let browser: Browser;
let context: BrowserContext;
let page: Page;

function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

/** A month shaped like a busy real one: most bookings paid by one receipt of the same amount. */
function month(periodId: string, year: number, monthNumber: number) {
  const random = seeded(20260315);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const day = () => `${year}-${String(monthNumber).padStart(2, "0")}-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`;
  const bookings = [];
  const receipts = [];
  for (let index = 0; index < SIZE; index += 1) {
    const supplier = `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim();
    const amount = Math.round((3 + random() ** 2 * 2500) * 100) / 100;
    const incoming = random() < 0.15;
    const reference = `RE-${year}-${String(Math.floor(random() * 10000)).padStart(4, "0")}`;
    bookings.push({
      id: `bank-statement-${periodId}-1-${index + 1}-${amount.toFixed(2)}`,
      periodId,
      date: day(),
      bookingText: incoming ? `GUTSCHRIFT KUNDE ${pick(NAMES).toUpperCase()} ${reference}` : `SEPA-LASTSCHRIFT ${supplier.toUpperCase()} ${reference}`,
      partner: supplier.toUpperCase(),
      reference,
      amount: incoming ? amount : -amount,
      status: incoming ? "new" : "receipt_missing",
      importSource: "statement_pdf",
    });
    receipts.push({
      id: `receipt-${index}`,
      periodId,
      supplier: random() < 0.8 ? supplier : `${pick(TRADES)} ${pick(NAMES)}`,
      invoiceDate: day(),
      invoiceNumber: reference,
      grossAmount: random() < 0.8 ? amount : Math.round((3 + random() * 2500) * 100) / 100,
      netAmount: 0,
      vatAmount: 0,
      vatRate: 19,
      status: "new",
    });
  }
  return { bookings, receipts };
}

/** What the page shows of the table: hit line, chosen tab, the first rows in the viewport, and whether spacers reach into it. */
const VIEW_STATE = `(() => {
  const body = document.querySelector(".bk-table:not(.bk-recon-table) tbody");
  const inView = (element) => {
    const box = element.getBoundingClientRect();
    return box.bottom > 0 && box.top < window.innerHeight;
  };
  const rows = body ? [...body.querySelectorAll("tr[data-booking-id]")].filter(inView) : [];
  const gap = body
? [...body.querySelectorAll("tr.bk-spacer")].some(inView) : false;
  return JSON.stringify({
    hits: document.querySelector(".bk-hits")?.textContent ?? "",
    tab: document.querySelector('.bk-tab[aria-selected="true"]')?.textContent ?? "",
    first: rows.slice(0, 8).map((row) => row.getAttribute("data-booking-id")),
    gap,
    y: Math.round(window.scrollY),
  });
})()`;

interface Timing {
  ms: number;
  shown: string;
}

/** Runs the action in the page and gives the time until the frame after the resulting render, with what was shown then. */
async function timed(action: string): Promise<Timing> {
  return page.evaluate(
    async ([code, viewState]) => {
      const started = performance.now();
      new Function(code)();
      await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const ms = performance.now() - started;
      return { ms, shown: (0, eval)(viewState) as string };
    },
    [action, VIEW_STATE] as const,
  );
}

/** Times each action; counts those whose shown state changed after the page settled, and the longest task meanwhile. */
async function series(actions: readonly string[]): Promise<{ times: number[]; stale: number; longestTask: number }> {
  await page.evaluate(() => {
    const holder = window as unknown as { benchTasks: number[]; benchObserver?: PerformanceObserver };
    holder.benchObserver?.disconnect();
    const tasks: number[] = (holder.benchTasks = []);
    holder.benchObserver = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((entry) => entry.duration)));
    holder.benchObserver.observe({ type: "longtask" });
  });
  const times: number[] = [];
  let stale = 0;
  for (const action of actions) {
    const { ms, shown } = await timed(action);
    times.push(ms);
    await page.waitForTimeout(300);
    const settled = await page.evaluate(async (viewState) => {
      await new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
      return (0, eval)(viewState) as string;
    }, VIEW_STATE);
    if (settled !== shown || (JSON.parse(shown) as { gap: boolean }).gap) {
      stale += 1;
      if (process.env.BENCH_DEBUG) console.log(`not settled after ${action.slice(0, 160)}\n  shown   ${shown}\n  settled ${settled}`);
    }
  }
  const tasks = await page.evaluate(() => (window as unknown as { benchTasks: number[] }).benchTasks);
  if (process.env.BENCH_DEBUG) console.log(`times ${times.map((time) => time.toFixed(0)).join(" ")}; tasks ${tasks.map((task) => task.toFixed(0)).join(" ")}`);
  return { times, stale, longestTask: Math.max(0, ...tasks) };
}

const figure = (result: { times: number[]; stale: number; longestTask: number }) =>
  `${median(result.times).toFixed(1)} ms / ${worst(result.times).toFixed(1)} ms (longest task ${result.longestTask.toFixed(0)} ms, not settled: ${result.stale})`;

beforeAll(async () => {
  [host, browser] = await Promise.all([startHost(), launchChromium()]);
  context = await browser.newContext({ reducedMotion: "reduce" });
  page = await openAppPage(context, host);
  await signUpAndSetUp(page, host.baseUrl, "Großhandel Nord");
  const data = await readAccountData<{ activePeriodId: string; periods: Array<{ id: string; year: number; month: number }> }>(page);
  const period = data.periods.find((candidate) => candidate.id === data.activePeriodId)!;
  await writeAccountData(page, { ...data, ...(() => {
    const made = month(period.id, period.year, period.month);
    return { bankTransactions: made.bookings, receipts: made.receipts };
  })() });
  await page.goto(new URL("/kontoauszuege?status=all", host.baseUrl).toString());
  await page.locator(".bk-table tbody tr").first().waitFor({ timeout: 60_000 });
}, 180_000);

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
  console.log(`\n${rows.map(([what, figure]) => `${what.padEnd(64)} ${figure}`).join("\n")}\n`);
});

const typing = (text: string) => `
  const input = document.querySelector('input[aria-label="Transaktionen suchen"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setter.call(input, ${JSON.stringify(text)});
  input.dispatchEvent(new Event("input", { bubbles: true }));`;
const TYPED = ["m", "mü", "mül", "müll", "mülle", "müller", "mülle", "müll", "mül", "mü", "m", ""];
const tab = (name: string) =>
  `[...document.querySelectorAll('.bk-tab')].find((tab) => tab.textContent.startsWith(${JSON.stringify(name)})).click();`;
const click = (selector: string) => `document.querySelector(${JSON.stringify(selector)}).click();`;

it("a keystroke in the search", async () => {
  const result = await series(TYPED.map(typing));
  rows.push([`search keystroke, ${SIZE} bookings (median / worst)`, figure(result)]);
  expect(result.stale).toBe(0);
});

it("a switch of the status tab and of the direction", async () => {
  const tabs = await series(Array.from({ length: 3 }, () => ["Offen", "Gebucht", "Ignoriert", "Alle"].map(tab)).flat());
  const switches = await series(Array.from({ length: 3 }, () => [click(".bk-switch button:nth-child(2)"), click(".bk-switch button:nth-child(1)")]).flat());
  rows.push([`status tab switch, ${SIZE} bookings (median / worst)`, figure(tabs)]);
  rows.push([`direction switch, ${SIZE} bookings (median / worst)`, figure(switches)]);
  expect(tabs.stale + switches.stale).toBe(0);
});

it("a keystroke and a tab switch with the table scrolled to its middle", async () => {
  await page.evaluate(() => {
    const table = document.querySelector(".bk-table:not(.bk-recon-table)")!;
    const box = table.getBoundingClientRect();
    window.scrollTo(0, window.scrollY + box.top + box.height / 2 - window.innerHeight / 2);
  });
  await page.waitForTimeout(300);
  const typed = await series(["s", "se", "sep", "sepa", "sep", "se", "s", ""].map(typing));
  const tabs = await series(["Offen", "Alle", "Offen", "Alle"].map(tab));
  rows.push([`search keystroke, scrolled to the middle (median / worst)`, figure(typed)]);
  rows.push([`status tab switch, scrolled to the middle (median / worst)`, figure(tabs)]);
  expect(typed.stale + tabs.stale).toBe(0);
  await page.evaluate(() => window.scrollTo(0, 0));
});

it("Belege zuordnen: busy state first, then the matching", async () => {
  const result = await page.evaluate(async () => {
    const button = [...document.querySelectorAll("button")].find((candidate) => candidate.textContent === "Belege zuordnen")!;
    const started = performance.now();
    button.click();
    await new Promise<void>((done) => requestAnimationFrame(() => done()));
    const busyShown = document.body.textContent?.includes("Belege werden zugeordnet...") ?? false;
    const busyAt = performance.now() - started;
    const line = () => document.querySelector(".bk-line-good, .bk-line-warn")?.textContent ?? "";
    while (!/automatisch zugeordnet|mögliche Treffer|Keine passenden/.test(line())) await new Promise((done) => setTimeout(done, 5));
    return { busyShown, busyAt, total: performance.now() - started, line: line() };
  });
  rows.push(["Belege zuordnen: busy state painted after", `${result.busyAt.toFixed(1)} ms (shown: ${result.busyShown})`]);
  rows.push(["Belege zuordnen: click to result (incl. the 100 ms pause)", `${result.total.toFixed(0)} ms`]);
  rows.push(["Belege zuordnen: result", result.line]);
  expect(result.busyShown).toBe(true);
}, 120_000);

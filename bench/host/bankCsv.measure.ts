// Big bank CSV exports chosen on the bank statements page, in Chromium against the native host in
// serve mode: a 9.5 MB export (just under the size the page reads) and exports of 50 MB and 200 MB
// (refused). For each, from the moment the file is chosen until the import card shows its result:
// the longest main-thread task and the count of tasks over 200 ms, whether the step line showed
// progress, the result message, and the bookings before and after (unchanged for a refused file).
// The files are written to a temporary folder and handed to the file input by path. Printed, not
// asserted; `make test` does not run it:
//   make build && cd frontend && npx vitest run --config ../bench/host/vitest.config.ts bankCsv
import { createWriteStream, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { openAppPage, readAccountData, signUpAndSetUp } from "../../frontend/e2e/support/appPages";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { startHost, type RunningHost } from "../../frontend/e2e/support/host";

const MB = 1024 * 1024;
const HEADER = "Buchungstag;Valutadatum;Buchungstext;Auftraggeber / Begünstigter;Verwendungszweck;Betrag";
const TEXTS = ["SEPA-Lastschrift", "Kartenzahlung", "Überweisung", "Dauerauftrag", "Gutschrift", "Abschluss"];
const PARTIES = ["Bäckerei Müller", "Druckerei Weber GmbH", "Stadtwerke Nürnberg", "Büroservice Köhler e.K.", "Autohaus Schäfer OHG", "Steuerbüro Krüger", "Getränke Weiß", "Telefonanbieter Süd"];
const PURPOSES = ["Rechnung RE-{n} vom {d}", "Miete Büro Königstraße {m}/{y}", "Kundennummer 4711 Abschlag {m}/{y}", "Lieferung Nr. {n} Brötchen und Gebäck", "EREF+{n} MREF+M-{n} Beitrag"];

interface Outcome {
  longestTask: number;
  over200: number;
  tasks: number;
  ms: number;
  steps: string[];
  /** Each task over 200 ms with the step line shown when it began (or the result, once shown). */
  blocking: string[];
  heading: string;
  message: string;
}

let host: RunningHost;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let folder: string;
let period: { year: number; month: number };
const rows: Array<[string, string]> = [];

function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

/** Writes a semicolon export of about `megabytes` MB with bookings in the active month; gives its path and row count. */
async function writeExport(name: string, megabytes: number): Promise<{ path: string; count: number }> {
  const path = join(folder, name);
  const out = createWriteStream(path, { encoding: "utf-8" });
  const random = seeded(20261217);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const m = String(period.month).padStart(2, "0");
  const y = String(period.year);
  let size = Buffer.byteLength(HEADER + "\n");
  let count = 0;
  let chunk = [HEADER];
  const limit = megabytes * MB;
  while (size < limit) {
    const day = `${String(1 + Math.floor(random() * 28)).padStart(2, "0")}.${m}.${y}`;
    const n = String(100000 + count);
    const purpose = pick(PURPOSES).replaceAll("{n}", n).replaceAll("{d}", day).replaceAll("{m}", m).replaceAll("{y}", y);
    const cents = Math.floor(random() ** 2 * 250000) + 1;
    const incoming = random() < 0.2;
    const amount = `${incoming ? "" : "-"}${Math.floor(cents / 100).toLocaleString("de-DE")},${String(cents % 100).padStart(2, "0")}`;
    const line = `${day};${day};${pick(TEXTS)};${pick(PARTIES)};${purpose};${amount}`;
    const bytes = Buffer.byteLength(line) + 1;
    if (size + bytes > limit) break;
    chunk.push(line);
    size += bytes;
    count += 1;
    if (chunk.length >= 10000) {
      if (!out.write(chunk.join("\n") + "\n")) await new Promise((done) => out.once("drain", done));
      chunk = [];
    }
  }
  out.write(chunk.length ? chunk.join("\n") + "\n" : "");
  await new Promise<void>((done, fail) => out.end((error?: Error | null) => (error ? fail(error) : done())));
  return { path, count };
}

/** Chooses the file and watches the page until the import card shows its result. */
async function importExport(path: string): Promise<Outcome> {
  await page.evaluate(() => {
    const holder = window as unknown as { benchWatch?: { tasks: Array<{ start: number; duration: number }>; steps: string[]; stepTimes: number[]; started: number; observers: Array<{ disconnect(): void }> } };
    holder.benchWatch?.observers.forEach((observer) => observer.disconnect());
    const watch = (holder.benchWatch = { tasks: [] as Array<{ start: number; duration: number }>, steps: [] as string[], stepTimes: [] as number[], started: performance.now(), observers: [] as Array<{ disconnect(): void }> });
    const tasks = new PerformanceObserver((list) => watch.tasks.push(...list.getEntries().map((entry) => ({ start: entry.startTime, duration: entry.duration }))));
    tasks.observe({ type: "longtask" });
    const step = () => {
      const text = document.querySelector('[aria-label="Importstatus"] > .bk-sub')?.textContent ?? "";
      if (text && watch.steps[watch.steps.length - 1] !== text) {
        watch.steps.push(text);
        watch.stepTimes.push(performance.now());
      }
    };
    const changes = new MutationObserver(step);
    changes.observe(document.body, { childList: true, subtree: true, characterData: true });
    watch.observers.push(tasks, changes);
  });
  await page.locator('input[aria-label="Kontoauszug wählen"]').setInputFiles(path);
  const card = page.getByRole("region", { name: "Importstatus" });
  await page.waitForFunction(
    () => /Auswertung (fertig|nicht abgeschlossen)/.test(document.querySelector('[aria-label="Importstatus"] .bk-job strong')?.textContent ?? ""),
    undefined,
    { timeout: 580_000, polling: 100 },
  );
  const outcome = await page.evaluate(async () => {
    const ended = performance.now();
    // Long tasks are reported after they end; give the observer a frame to deliver the last one.
    await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 50)));
    const watch = (window as unknown as { benchWatch: { tasks: Array<{ start: number; duration: number }>; steps: string[]; stepTimes: number[]; started: number; observers: Array<{ disconnect(): void }> } }).benchWatch;
    watch.observers.forEach((observer) => observer.disconnect());
    const seen = watch.tasks.filter((task) => task.start + task.duration >= watch.started && task.start <= ended);
    const tasks = seen.map((task) => task.duration);
    const shownAt = (time: number) => {
      let index = -1;
      while (index + 1 < watch.stepTimes.length && watch.stepTimes[index + 1] <= time) index += 1;
      return index < 0 ? "(before the first step)" : watch.steps[index];
    };
    const blocking = seen
      .filter((task) => task.duration > 200)
      .map((task) => `${task.duration.toFixed(0)} ms at ${((task.start - watch.started) / 1000).toFixed(1)} s during "${shownAt(task.start).slice(0, 60)}"`);
    return {
      longestTask: Math.max(0, ...tasks),
      over200: tasks.filter((duration) => duration > 200).length,
      tasks: tasks.length,
      ms: ended - watch.started,
      steps: watch.steps,
      blocking,
    };
  });
  const heading = (await card.locator(".bk-job strong").first().textContent()) ?? "";
  const message = (await card.locator(".bk-job p").nth(1).textContent()) ?? "";
  await card.getByRole("button", { name: "OK" }).click();
  await card.waitFor({ state: "detached", timeout: 30_000 }).catch(() => undefined);
  return { ...outcome, heading, message };
}

const bookings = async () => ((await readAccountData<{ bankTransactions?: unknown[] }>(page)).bankTransactions ?? []).length;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "tolmek-bank-csv-"));
  [host, browser] = await Promise.all([startHost(), launchChromium()]);
  context = await browser.newContext({ reducedMotion: "reduce" });
  page = await openAppPage(context, host);
  await signUpAndSetUp(page, host.baseUrl, "Großhandel Nord");
  const data = await readAccountData<{ activePeriodId: string; periods: Array<{ id: string; year: number; month: number }> }>(page);
  period = data.periods.find((candidate) => candidate.id === data.activePeriodId)!;
  await page.goto(new URL("/kontoauszuege", host.baseUrl).toString());
  await page.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();
}, 180_000);

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
  console.log(`\n${rows.map(([what, figure]) => `${what.padEnd(44)} ${figure}`).join("\n")}\n`);
});

for (const megabytes of [9.5, 50, 200]) {
  it(`a bank export of ${megabytes} MB`, async () => {
    const { path, count } = await writeExport(`umsaetze-${megabytes}mb.csv`, megabytes);
    const size = (statSync(path).size / MB).toFixed(1);
    const before = await bookings();
    const outcome = await importExport(path);
    const after = await bookings();
    rmSync(path, { force: true });
    const label = `${size} MB, ${count.toLocaleString("de-DE")} rows`;
    const progress = outcome.steps.filter((step) => /Zeilen gelesen/.test(step));
    rows.push([`${label}: choice to result`, `${(outcome.ms / 1000).toFixed(1)} s`]);
    rows.push([`${label}: longest task`, `${outcome.longestTask.toFixed(0)} ms (${outcome.over200} over 200 ms, ${outcome.tasks} over 50 ms)`]);
    for (const task of outcome.blocking) rows.push([`${label}: task over 200 ms`, task]);
    rows.push([`${label}: progress shown`, progress.length ? `yes, ${progress.length} steps, last "${progress[progress.length - 1]}"` : "no"]);
    rows.push([`${label}: step lines`, outcome.steps.filter((step) => !/Zeilen gelesen/.test(step)).join(" | ")]);
    rows.push([`${label}: result`, `${outcome.heading}: ${outcome.message}`]);
    rows.push([`${label}: bookings before / after`, `${before} / ${after}${after === before ? " (unchanged)" : ""}`]);
  }, 600_000);
}

// One PDF, one reading: the desktop window reads a PDF's text through the host (extract_pdf_text),
// a page outside it through the renderer's page lines, and both must give the same receipt and the
// same bookings. Real sample invoices and a bank statement in columns go through both roads in the
// real window under a private X display (whose web view reserves tens of GiB of address space) and
// in serve mode in Chromium; the clean invoice of a bakery is then uploaded on both. Every PDF of the
// real receipt corpus is read where it lies and must give the same receipt by both roads.
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { ExtractionHarness, HarnessFile } from "./harness/main";
import type { PdfRoads } from "./harness/pdfRoads";
import { launchChromium } from "./support/chromium";
import { startPrivateDisplay, type PrivateDisplay } from "./support/display";
import { hostBinary, hostEnv, makeHome, startHost, type RunningHost } from "./support/host";
import { extractionHarnessScript, pdfRoadsScript } from "./support/pageScripts";
import { bakeryInvoice, columnStatement, ledgerStatement, statementBookings } from "./support/samplePdfs";
import { runningProgram, closeWindowAndWait, startWindowDriver, type WindowDriver, type WindowSession } from "./support/webdriver";

const canRun = existsSync(hostBinary) && existsSync("/usr/bin/WebKitWebDriver");
const realPdfs = join(import.meta.dirname, "fixtures", "real-pdfs");
const receiptCorpus = join(import.meta.dirname, "..", "receipts", "test-support", "real");
const realStatement = join(import.meta.dirname, "..", "statements", "test-support", "real", "postbank-kontoauszug-muster.pdf");
/** The corpus' PDFs, tuned and held-out part, as paths below its folder. */
const corpusPdfs = ["pdf", "heldout"].flatMap((folder) =>
  readdirSync(join(receiptCorpus, folder))
    .filter((entry) => entry.endsWith(".pdf"))
    .sort()
    .map((entry) => `${folder}/${entry}`),
);

interface ReadPdf {
  hostText: string;
  hostWarnings: string[];
  browserText: string;
  receipts: { host: unknown; browser: unknown };
  bookings: { host: unknown; browser: unknown };
}

/** What the page makes of one PDF by both roads. Runs in the window and in a served page alike. */
async function readBothRoads([base64, name]: readonly [string, string]): Promise<ReadPdf> {
  const roads = (window as unknown as { __tolmekPdfRoads: PdfRoads }).__tolmekPdfRoads;
  const host = await roads.hostText(base64, name);
  const browserText = await roads.browserText(base64);
  return {
    hostText: host.text,
    hostWarnings: host.warnings,
    browserText,
    receipts: { host: roads.receipt(host.text), browser: roads.receipt(browserText) },
    bookings: { host: roads.bookings(host.text), browser: roads.bookings(browserText) },
  };
}

/** The renderer's page lines of a page outside the window, parsed as a receipt. */
async function readRendererReceipt(base64: string) {
  const roads = (window as unknown as { __tolmekPdfRoads: PdfRoads }).__tolmekPdfRoads;
  return roads.receipt(await roads.browserText(base64));
}

/** The receipt-upload road of the receipts page over the files, in a month without receipts. */
async function uploadReceipts(files: HarnessFile[]) {
  const harness = (window as unknown as { extractionHarness: ExtractionHarness }).extractionHarness;
  harness.seedMonth(0);
  const run = await harness.uploadReceipts(files);
  return run.receipts.map(({ supplier, grossAmount, status, source }) => ({ supplier, grossAmount, status, source }));
}

/** Runs one of the page functions above in the window. */
function inWindow<A, R>(window: WindowSession, run: (args: A) => Promise<R>, args: A): Promise<R> {
  return window.run<R>(`return await (${run.toString()})(args[0]);`, args);
}

const toBase64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

/** A receipt's fields in one order, those without a value left out (the window's driver hands them back as null). */
function fieldsOf(receipt: unknown): string {
  const entries = Object.entries(receipt as Record<string, unknown>).filter(([, value]) => value !== null && value !== undefined);
  return JSON.stringify(Object.fromEntries(entries.sort(([a], [b]) => a.localeCompare(b))));
}

describe.runIf(canRun)("a PDF read in the desktop window and in serve mode", () => {
  let display: PrivateDisplay;
  let driver: WindowDriver;
  let window: WindowSession;
  let windowHome: string;
  let host: RunningHost;
  let browser: Browser;
  let served: Page;
  const files: Array<{ name: string; bytes: Uint8Array; generated?: boolean }> = [];
  const named = (name: string) => files.find((file) => file.name === name)!;

  beforeAll(async () => {
    for (const name of readdirSync(realPdfs).filter((entry) => entry.endsWith(".pdf")).sort()) {
      files.push({ name, bytes: new Uint8Array(readFileSync(join(realPdfs, name))) });
    }
    // A bank's own sample statement, in columns with day-and-month dates and signs standing apart.
    files.push({ name: "postbank-kontoauszug-muster.pdf", bytes: new Uint8Array(readFileSync(realStatement)) });
    files.push({ name: "baeckerei-schmidt.pdf", bytes: await bakeryInvoice(), generated: true });
    files.push({ name: "kontoauszug-soll-haben.pdf", bytes: await ledgerStatement(), generated: true });
    files.push({ name: "kontoauszug-spalten.pdf", bytes: await columnStatement(), generated: true });
    const scripts = await Promise.all([pdfRoadsScript(), extractionHarnessScript()]);

    display = await startPrivateDisplay();
    windowHome = makeHome();
    driver = await startWindowDriver({ ...hostEnv(windowHome), ...display.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" });
    window = await driver.open(hostBinary);
    await window.waitFor("document.readyState === 'complete'");
    for (const script of scripts) await window.run(script);

    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    served = await browser.newPage();
    for (const script of scripts) await served.addInitScript({ content: script });
    await served.goto(host.baseUrl);
    await served.waitForFunction(() => "__tolmekPdfRoads" in window && "__TOLMEK__" in window);
  }, 120_000);

  afterAll(async () => {
    await closeWindowAndWait(window, hostBinary);
    await driver?.stop();
    await display?.stop();
    await browser?.close();
    await host?.stop();
    if (windowHome) rmSync(windowHome, { recursive: true, force: true });
  });

  it("reads in a window whose process has reserved tens of GiB of address space", async () => {
    const pid = runningProgram(hostBinary, window.driverPid);
    expect(pid).toBeDefined();
    const reservedKiB = Number(/VmSize:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1]);
    expect(reservedKiB).toBeGreaterThan(8 * 1024 * 1024);
    const bakery = named("baeckerei-schmidt.pdf");
    const read = await inWindow(window, readBothRoads, [toBase64(bakery.bytes), bakery.name] as const);
    expect(read.hostWarnings).toEqual([]);
    expect(read.hostText).toMatch(/^--- Seite 1 ---\nBäckerei Schmidt GmbH\n/);
  });

  it("gives the same receipt and the same bookings by both roads, in the window and in serve mode", async () => {
    for (const file of files) {
      const base64 = toBase64(file.bytes);
      const windowRead = await inWindow(window, readBothRoads, [base64, file.name] as const);
      const servedRead = await served.evaluate(readBothRoads, [base64, file.name] as const);

      expect(windowRead.hostWarnings, file.name).toEqual([]);
      expect(windowRead.hostText, file.name).not.toBe("");
      // The host's text is the host's wherever the page runs; the renderer's too.
      expect(servedRead.hostText, file.name).toBe(windowRead.hostText);
      expect(servedRead.browserText, file.name).toBe(windowRead.browserText);
      expect(windowRead.receipts.host, file.name).toEqual(windowRead.receipts.browser);
      expect(windowRead.bookings.host, file.name).toEqual(windowRead.bookings.browser);
      // The generated files hold nothing the two readers could see differently: one text.
      if (file.generated) expect(windowRead.hostText, file.name).toBe(windowRead.browserText);
    }
  }, 120_000);

  it("gives the same receipt by both roads for every real PDF of the receipt corpus", async () => {
    expect(corpusPdfs.length).toBeGreaterThan(40);
    const differing: string[] = [];
    for (const path of corpusPdfs) {
      const base64 = toBase64(new Uint8Array(readFileSync(join(receiptCorpus, path))));
      const windowRead = await inWindow(window, readBothRoads, [base64, path] as const);
      const servedReceipt = await served.evaluate(readRendererReceipt, base64);
      // Date, gross, VAT, seller and number: what the window stores is what a page outside it reads.
      const [host, browser, outside] = [windowRead.receipts.host, windowRead.receipts.browser, servedReceipt].map(fieldsOf);
      if (host !== browser || host !== outside) differing.push(`${path}\n  host:    ${host}\n  window:  ${browser}\n  served:  ${outside}`);
    }
    expect(differing.join("\n")).toBe("");
  }, 240_000);

  it("reads the bank statement's five bookings, and the bakery's invoice as 119 € of Bäckerei Schmidt GmbH", async () => {
    const statement = named("kontoauszug-spalten.pdf");
    const read = await inWindow(window, readBothRoads, [toBase64(statement.bytes), statement.name] as const);
    expect((read.bookings.host as Array<{ date: string; amount: number }>).map(({ date, amount }) => ({ date, amount }))).toEqual(
      statementBookings.map(({ date, amount }) => ({ date, amount })),
    );
    const bakery = named("baeckerei-schmidt.pdf");
    const invoice = await inWindow(window, readBothRoads, [toBase64(bakery.bytes), bakery.name] as const);
    expect(invoice.receipts.host).toMatchObject({ supplier: "Bäckerei Schmidt GmbH", grossAmount: 119, netAmount: 100, vatAmount: 19 });
  });

  it("stores the uploaded invoice alike in the window and in serve mode", async () => {
    const bakery = named("baeckerei-schmidt.pdf");
    const picked: HarnessFile = { base64: toBase64(bakery.bytes), type: "application/pdf", name: bakery.name };
    const windowStored = await inWindow(window, uploadReceipts, [picked]);
    const servedStored = await served.evaluate(uploadReceipts, [picked]);
    expect(windowStored).toEqual([{ supplier: "Bäckerei Schmidt GmbH", grossAmount: 119, status: "new", source: "extracted" }]);
    expect(servedStored).toEqual(windowStored);
  });
});

// The real receipt corpus through the receipts page, as a user meets it: the native host in serve
// mode with no reading provider set, the files uploaded on the page, and the receipts the app stores
// compared with the values written by hand from each document. Prints the figures of the tuned
// part and of the held-out part (which the rules were never tuned to). Photos go through the
// bundled character recognition in the page.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { HELD_OUT_RECEIPTS, TUNED_PDFS, TUNED_RECEIPTS, type RealReceipt, type StoredReceiptFigures, sellerIsRight, vatOf } from "../receipts/test-support/realReceipts";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-corpus-shots-"));
const folder = new URL("../receipts/test-support/real/", import.meta.url);

/** The document's own file beside its text: the photo or the PDF; none for a document kept as text only. */
function documentPath(receipt: RealReceipt): string | undefined {
  return [".jpg", ".pdf"].map((ending) => receipt.file.replace(/\.txt$/, ending)).find((path) => existsSync(new URL(path, folder)));
}

function documentFile(receipt: RealReceipt): { name: string; mimeType: string; buffer: Buffer } {
  const path = documentPath(receipt) ?? "";
  const isPhoto = path.endsWith(".jpg");
  return {
    name: path.slice(path.lastIndexOf("/") + 1),
    mimeType: isPhoto ? "image/jpeg" : "application/pdf",
    buffer: readFileSync(new URL(path, folder)),
  };
}

const isPhoto = (receipt: RealReceipt) => documentPath(receipt)?.endsWith(".jpg") === true;

// Ten receipts of the tuned part for the look at the page: its first five e-invoice PDFs and five photos.
const TEN = [...TUNED_PDFS.slice(0, 5), ...TUNED_RECEIPTS.filter((receipt) => ["aldi_25042020", "apotheke", "roller", "lidl_07042020", "toom_06042020"].some((name) => receipt.file.includes(name)))];
// Every document with a file of its own: the held-out hosting invoice is kept as text only.
const TUNED = [...TUNED_PDFS, ...TUNED_RECEIPTS].filter((receipt) => documentPath(receipt) !== undefined);
const HELD_OUT = HELD_OUT_RECEIPTS.filter((receipt) => documentPath(receipt) !== undefined);

interface Outcome {
  receipt: RealReceipt;
  stored: StoredReceiptFigures | undefined;
}

const arrivedRead = (stored: StoredReceiptFigures | undefined) => stored !== undefined && stored.source === "extracted";
const valuesRight = ({ receipt, stored }: Outcome) =>
  !receipt.open && stored !== undefined && stored.invoiceDate === receipt.date && stored.grossAmount === receipt.gross && stored.vatAmount === vatOf(receipt);

function figures(name: string, outcomes: readonly Outcome[]): string {
  const read = outcomes.filter((outcome) => arrivedRead(outcome.stored));
  const right = read.filter(valuesRight).length;
  const sellers = read.filter((outcome) => sellerIsRight(outcome.stored?.supplier ?? "", outcome.receipt)).length;
  const skipped = outcomes.filter((outcome) => outcome.stored === undefined).length;
  return `Receipts page, ${name}: ${outcomes.length} uploaded (${outcomes.filter((o) => isPhoto(o.receipt)).length} photos, ${skipped} skipped as duplicates of another), ${read.length} arrive read, ${right} of them with date, gross and VAT right, ${read.length - right} with a wrong value; seller right on ${sellers} of ${read.length}`;
}

describe("the real receipt corpus through the receipts page (no provider)", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  const printed: string[] = [];

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce", viewport: { width: 1440, height: 1000 } });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Werkstatt Ost");
  }, 120_000);

  afterAll(async () => {
    for (const line of printed) console.log(line);
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  async function upload(receipts: readonly RealReceipt[]): Promise<Outcome[]> {
    await writeAccountData(page, { ...(await readAccountData(page)), receipts: [] });
    await page.goto(new URL("/belege", host.baseUrl).toString());
    await page.getByRole("heading", { name: "Belege und Rechnungen", level: 1 }).waitFor();
    await page.locator('input[aria-label="Belege hochladen"]').setInputFiles(receipts.map(documentFile));
    await page.locator(".rc-upload-running").waitFor();
    await page.locator(".rc-upload-running").waitFor({ state: "detached", timeout: 1_500_000 });
    const stored = (await readAccountData<{ receipts: StoredReceiptFigures[] }>(page)).receipts;
    return receipts.map((receipt) => ({ receipt, stored: stored.find((candidate) => candidate.fileName === documentFile(receipt).name) }));
  }

  it("shows ten real receipts on the page, each read one with its seller, none with a wrong value", async () => {
    const outcomes = await upload(TEN);
    expect(outcomes.every((outcome) => outcome.stored !== undefined)).toBe(true);
    await page.screenshot({ path: join(screenshotDir, "receipts-corpus-ten.png"), fullPage: true });
    const read = outcomes.filter((outcome) => arrivedRead(outcome.stored));
    expect(read.filter((outcome) => !valuesRight(outcome))).toEqual([]);
    const titles = await page.locator(".rc-table tbody tr td:nth-child(2) strong").allTextContents();
    for (const outcome of read) expect(titles).toContain(outcome.stored?.supplier);
    expect(titles.filter((title) => title === "Nicht ausgelesen")).toHaveLength(outcomes.length - read.length);
  }, 600_000);

  it("stores no wrong value from the tuned part and names four sellers in five right", async () => {
    const outcomes = await upload(TUNED);
    await page.screenshot({ path: join(screenshotDir, "receipts-corpus-tuned.png"), fullPage: true });
    printed.push(figures("tuned part", outcomes));
    for (const { receipt, stored } of outcomes) {
      printed.push(`  ${arrivedRead(stored) ? "read" : "open"} ${documentFile(receipt).name}: ${stored?.supplier} | ${stored?.invoiceDate} | ${stored?.grossAmount} | ${stored?.vatAmount}`);
    }
    const read = outcomes.filter((outcome) => arrivedRead(outcome.stored));
    expect(read.filter((outcome) => !valuesRight(outcome))).toEqual([]);
    expect(read.filter((outcome) => sellerIsRight(outcome.stored?.supplier ?? "", outcome.receipt)).length).toBeGreaterThanOrEqual(Math.ceil(read.length * 0.8));
  }, 1_800_000);

  it("measures the held-out part", async () => {
    const outcomes = await upload(HELD_OUT);
    await page.screenshot({ path: join(screenshotDir, "receipts-corpus-held-out.png"), fullPage: true });
    // Measured, not studied: only the figures are printed. Some samples repeat another's invoice
    // (same seller, number and total); the upload skips them as duplicates.
    printed.push(figures("held-out part", outcomes));
    expect(outcomes.some((outcome) => outcome.stored !== undefined)).toBe(true);
  }, 1_800_000);
});

// The sample corpus of real bank exports and statement texts (statements/test-support/real) taken
// through the bank page in Chromium against the native host in serve mode, with no provider: each
// file is picked as a user picks it (a statement PDF as it is, a statement text as a PDF of its
// lines), and the bookings the app stores are compared with the ones written down by hand from
// the file: date, amount with its sign, and the counterparty where the file names one. Prints the
// figures of the tuned part and of the held-out part, but the misses of the tuned part only. The
// bank page after each tuned statement PDF lands in TOLMEK_SCREENSHOT_DIR.
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PDFDocument, StandardFonts } from "pdf-lib";
import { decodeText } from "../documents/textExtraction";
import { REAL_STATEMENTS, type RealStatement } from "../statements/test-support/realStatements";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

interface StoredBooking {
  date: string;
  amount: number;
  direction: string;
  partner?: string;
  statementFileName?: string;
}

interface StoredData {
  bankTransactions: StoredBooking[];
  importBatches: unknown[];
  [field: string]: unknown;
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-corpus-shots-"));
const folder = new URL("../statements/test-support/real/", import.meta.url);

interface Score {
  files: number;
  expected: number;
  right: number;
  falseBookings: number;
  named: number;
  namedRight: number;
  wrongPartners: number;
}

const emptyScore = (): Score => ({ files: 0, expected: 0, right: 0, falseBookings: 0, named: 0, namedRight: 0, wrongPartners: 0 });
const scores = { tuned: emptyScore(), heldOut: emptyScore() };
const tunedMisses: string[] = [];

function mimeTypeOf(file: string): string {
  if (file.endsWith(".pdf")) return "application/pdf";
  return file.endsWith(".csv") ? "text/csv" : "text/plain";
}

/** A PDF of the lines, 40 a page, each page as wide as the widest line needs (a statement's laid-out text runs wide). */
async function linesPdf(pages: readonly (readonly string[])[]): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  // A form feed marks a page break of the text, no character to draw.
  const shown = pages.map((lines) => lines.map((text) => text.replace(/\f/g, "")));
  const width = Math.max(595, 100 + Math.max(...shown.flat().map((text) => font.widthOfTextAtSize(text, 11))));
  for (const lines of shown) {
    const page = pdf.addPage([width, 842]);
    lines.forEach((text, index) => page.drawText(text, { x: 50, y: 780 - index * 18, size: 11, font }));
  }
  return pdf.save();
}

/** The file as the user picks it: an export as it is, a statement text as a PDF of its lines. */
async function pickedFile(statement: RealStatement): Promise<{ name: string; mimeType: string; buffer: Buffer }> {
  const bytes = readFileSync(new URL(statement.file, folder));
  if (!statement.asPdf) return { name: statement.file, mimeType: mimeTypeOf(statement.file), buffer: bytes };
  const lines = decodeText(new Uint8Array(bytes)).split(/\r?\n/);
  const pages: string[][] = [];
  for (let start = 0; start < lines.length; start += 40) pages.push(lines.slice(start, start + 40));
  return { name: statement.file.replace(/\.txt$/, ".pdf"), mimeType: "application/pdf", buffer: Buffer.from(await linesPdf(pages)) };
}

/**
 * Each expected booking matched with a stored one of the same date and cents, each stored one used once.
 * The misses of a held-out file are counted but never written out: reading them would make it a file to tune on.
 */
function compare(statement: RealStatement, stored: readonly StoredBooking[], score: Score): void {
  const misses = statement.heldOut ? [] : tunedMisses;
  const left = [...stored];
  score.files += 1;
  score.expected += statement.bookings.length;
  for (const booking of statement.bookings) {
    const at = left.findIndex((entry) => entry.date === booking.date && Math.round(entry.amount * 100) === Math.round(booking.amount * 100));
    if (booking.partner !== undefined) score.named += 1;
    if (at < 0) {
      misses.push(`${statement.file}: ${booking.date} ${booking.amount} nicht gelesen`);
      continue;
    }
    const [entry] = left.splice(at, 1);
    // The direction is stored beside the amount; both must say the same.
    if (entry.direction !== (booking.amount >= 0 ? "incoming" : "outgoing")) {
      misses.push(`${statement.file}: ${booking.date} ${booking.amount} mit Richtung ${entry.direction}`);
      continue;
    }
    score.right += 1;
    if (entry.partner !== undefined && entry.partner !== booking.partner) {
      score.wrongPartners += 1;
      misses.push(`${statement.file}: ${booking.date} ${booking.amount} Gegenpartei ${JSON.stringify(entry.partner)}`);
    } else if (booking.partner !== undefined && entry.partner === booking.partner) score.namedRight += 1;
    else if (booking.partner !== undefined) misses.push(`${statement.file}: ${booking.date} ${booking.amount} ohne Gegenpartei (${booking.partner})`);
  }
  score.falseBookings += left.length;
  for (const entry of left) misses.push(`${statement.file}: zusätzliche Buchung ${entry.date} ${entry.amount}`);
}

const share = (part: number, whole: number) => (whole ? ((100 * part) / whole).toFixed(1) : "-");
const line = (name: string, score: Score) =>
  `${name}: ${score.files} Dateien, ${score.right} von ${score.expected} Buchungen richtig (${share(score.right, score.expected)} %), ` +
  `${score.falseBookings} falsche Buchungen, Gegenpartei ${score.namedRight} von ${score.named} (${share(score.namedRight, score.named)} %), ` +
  `${score.wrongPartners} falsche Gegenparteien`;

describe("the statement corpus through the bank page, without a provider", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Atelier Süd");
  }, 90_000);

  afterAll(async () => {
    console.log([line("Abgestimmter Teil", scores.tuned), line("Zurückgehaltener Teil", scores.heldOut), ...tunedMisses].join("\n"));
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("stores the bookings of every file as written down by hand", async () => {
    for (const statement of REAL_STATEMENTS) {
      // Every file starts from a month without bookings, so no file's bookings count as another's duplicates.
      const data = await readAccountData<StoredData>(page);
      await writeAccountData(page, { ...data, bankTransactions: [], importBatches: [] });
      await page.goto(new URL("/kontoauszuege", host.baseUrl).toString());
      await page.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();

      const file = await pickedFile(statement);
      await page.locator('input[aria-label="Kontoauszug wählen"]').setInputFiles(file);
      const card = page.getByRole("region", { name: "Importstatus" });
      await expect
        .poll(() => card.locator(".bk-job strong").first().textContent().catch(() => ""), { timeout: 60_000 })
        .toMatch(/^Auswertung (?:fertig|nicht abgeschlossen)$/);
      const stored = (await readAccountData<StoredData>(page)).bankTransactions.filter((booking) => booking.statementFileName === file.name);
      compare(statement, stored, statement.heldOut ? scores.heldOut : scores.tuned);
      if (file.mimeType === "application/pdf" && !statement.heldOut) await page.screenshot({ path: join(screenshotDir, `bank-${file.name.replace(/\.pdf$/, "")}.png`), fullPage: true });
      await card.getByRole("button", { name: "OK" }).click();
    }

    // The held-out part is only measured: a test that had to pass on it would make it a part to tune on.
    const { tuned } = scores;
    expect(tuned.right / tuned.expected).toBeGreaterThanOrEqual(0.95);
    expect(tuned.falseBookings).toBe(0);
    expect(tuned.wrongPartners).toBe(0);
    expect(tuned.namedRight / tuned.named).toBeGreaterThanOrEqual(0.9);
  }, 600_000);
});

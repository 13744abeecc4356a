// The print pack built in Chromium with the bundled renderer, from small statement and receipt
// files made here, and read back with qpdf and poppler's tools. Pictures of the cover, the turned
// statement page and the manual receipts page land in TOLMEK_SCREENSHOT_DIR (a temporary folder
// unless set).
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument, StandardFonts, degrees } from "pdf-lib";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { defaultCompanyProfile } from "../data/company";
import type { BankTransaction, Receipt } from "../data/types";
import { customer, invoice, item } from "../invoicing/test-support/documentFixtures";
import { qpdfCheck, tempFile } from "../invoicing/test-support/pdfTools";
import type { PeriodSummary } from "../rules/vat";
import { openHarnessPage, type ServedHarness } from "./harness/harness";
import type { PackFile, PackRequest } from "./packPage/main";
import { buildPackInPage, paperImage, servePackPage, withOrientation } from "./packPage/packPage";
import { launchChromium } from "./support/chromium";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-pack-shots-"));

async function textPdf(pages: readonly (readonly string[])[]): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = pdf.addPage([595, 842]);
    lines.forEach((line, index) => page.drawText(line, { x: 50, y: 780 - index * 24, size: 16, font }));
  }
  return pdf.save();
}

/**
 * A page as a scanner stores a sheet fed sideways: landscape, its lines running upwards, and
 * /Rotate 90 so that a viewer shows it upright with horizontal lines.
 */
async function sidewaysScanPdf(lines: readonly string[]): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([842, 595]);
  lines.forEach((line, index) => page.drawText(line, { x: 62 + index * 24, y: 50, size: 16, font, rotate: degrees(90) }));
  page.setRotation(degrees(90));
  return pdf.save();
}

/** The PDF with an owner password only: it opens without asking, but its content is encrypted. */
function ownerPasswordPdf(bytes: Uint8Array): Uint8Array {
  const output = tempFile(new Uint8Array(), ".pdf");
  execFileSync("qpdf", ["--encrypt", "", "geheim-owner", "256", "--", tempFile(bytes), output]);
  return new Uint8Array(readFileSync(output));
}

function pageCount(pdf: string): number {
  return Number(execFileSync("qpdf", ["--show-npages", pdf], { encoding: "utf8" }).trim());
}

function pageText(pdf: string, page: number): string {
  return execFileSync("pdftotext", ["-f", String(page), "-l", String(page), "-layout", pdf, "-"], { encoding: "utf8" });
}

interface Word {
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

function pageWords(pdf: string, page: number): Word[] {
  const html = execFileSync("pdftotext", ["-f", String(page), "-l", String(page), "-bbox", pdf, "-"], { encoding: "utf8" });
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((match) => ({
    xMin: Number(match[1]),
    yMin: Number(match[2]),
    xMax: Number(match[3]),
    yMax: Number(match[4]),
    text: match[5].replace(/&amp;/g, "&"),
  }));
}

/** The share of dark pixels of a page drawn at 30 dpi in grey, and the box they fill (in pixels). */
function inkOf(pdf: string, page: number): { share: number; width: number; height: number } {
  const pgm = execFileSync("pdftoppm", ["-f", String(page), "-l", String(page), "-r", "30", "-gray", pdf]);
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString("latin1"));
  if (!header) throw new Error("no PGM");
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = pgm.subarray(header[0].length);
  let dark = 0;
  let [left, right, top, bottom] = [width, 0, height, 0];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (pixels[y * width + x] < 160) {
        dark += 1;
        [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x), Math.min(top, y), Math.max(bottom, y)];
      }
    }
  }
  return { share: dark / (width * height), width: right - left, height: bottom - top };
}

const base64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

function file(id: string, fileName: string, mimeType: string, bytes: Uint8Array): PackFile {
  return { attachment: { id, kind: "receipt", fileName, mimeType, size: bytes.length, createdAt: "2026-03-31T08:00:00.000Z" }, base64: base64(bytes) };
}

function booking(fields: Partial<BankTransaction> & { id: string; amount: number }): BankTransaction {
  return { periodId: "2026-03", date: "2026-03-15", bookingText: "", status: "new", ...fields };
}

function receipt(fields: Partial<Receipt> & { id: string; grossAmount: number }): Receipt {
  return { periodId: "2026-03", supplier: "", invoiceDate: "2026-03-14", netAmount: 0, vatAmount: 0, vatRate: 19, status: "checked", ...fields };
}

const summary: PeriodSummary = {
  periodId: "2026-03",
  netSales7: 0,
  vatSales7: 0,
  netSales19: 1000,
  vatSales19: 190,
  vatBreakdown: [{ vatRate: 19, net: 1000, vat: 190, gross: 1190 }],
  totalOutputVat: 190,
  inputVat: 45.6,
  payable: 144.4,
  refund: 0,
  checkedReceipts: 3,
  openReceipts: 0,
};

describe("print pack in Chromium", () => {
  let served: ServedHarness;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    served = await servePackPage();
    browser = await launchChromium();
    const opened = await openHarnessPage(browser, served.origin);
    context = opened.context;
    page = opened.page;
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await served?.stop();
  });

  it("puts cover, statement pages, their documents and the manual receipts in filing order", async () => {
    const statementA = await textPdf([
      ["Kontoauszug März 2026 Blatt 1", "05.03.2026 Papier AG Bürobedarf -238,00"],
      ["Kontoauszug März 2026 Blatt 2", "12.03.2026 Kundenzahlung RE-2026-014 1.190,00"],
    ]);
    const statementB = ownerPasswordPdf(await textPdf([["VERSCHLUESSELTER AUSZUG", "20.03.2026 Tankstelle -50,00", "XXXXXXXXXXXXXXXXXXXXXXXX"]]));
    const statementC = await sidewaysScanPdf(["Gedrehter Kontoauszug Blatt", "25.03.2026 Werkzeug -20,00"]);
    const png = await paperImage(page, ["Quittung Papier AG", "RE-1 119,00 EUR"], 600, 800, "image/png");
    const landscapeJpeg = await paperImage(page, ["Foto Beleg RE-2", "Papier AG 119,00"], 800, 600, "image/jpeg", true);
    const turnedJpeg = withOrientation(landscapeJpeg, 6);
    const cashJpeg = await paperImage(page, ["Bäckerei Kasse", "12,50 EUR"], 600, 800, "image/jpeg");

    const files = [
      file("stmt-a", "a-auszug.pdf", "application/pdf", statementA),
      file("stmt-b", "b-verschluesselt.pdf", "application/pdf", statementB),
      file("stmt-c", "c-gedreht.pdf", "application/pdf", statementC),
      file("rec-png", "quittung.png", "image/png", png),
      file("rec-jpeg", "foto.jpg", "image/jpeg", turnedJpeg),
      file("rec-text", "notiz.txt", "text/plain", new TextEncoder().encode("nur Text")),
      file("rec-broken", "kaputt.pdf", "application/pdf", new TextEncoder().encode("%PDF-1.4 kein echtes PDF")),
      file("rec-cash", "kasse.jpg", "image/jpeg", cashJpeg),
    ];
    const bookings = [
      booking({ id: "b1", amount: -238, date: "2026-03-05", bookingText: "Papier AG Bürobedarf", statementAttachmentId: "stmt-a", statementFileName: "a-auszug.pdf" }),
      booking({
        id: "b2",
        amount: 1190,
        date: "2026-03-12",
        bookingText: "Kundenzahlung RE-2026-014",
        statementAttachmentId: "stmt-a",
        statementFileName: "a-auszug.pdf",
        incomeDocumentSource: "rechnungsvardon",
        linkedInvoiceId: "rv-inv-1767225600000",
      }),
      booking({ id: "b3", amount: -50, statementAttachmentId: "stmt-b", statementFileName: "b-verschluesselt.pdf", statementPage: 1 }),
      booking({ id: "b4", amount: -20, statementAttachmentId: "stmt-c", statementFileName: "c-gedreht.pdf", statementPage: 1 }),
      booking({ id: "b-no-file", amount: -9, statementAttachmentId: "missing", statementPage: 1 }),
    ];
    const receipts = [
      receipt({ id: "r1", grossAmount: 119, supplier: "Papier AG", invoiceNumber: "RE-1", bankTransactionId: "b1", attachmentId: "rec-png" }),
      receipt({ id: "r-none", grossAmount: 0.01, supplier: "Ohne Datei", bankTransactionId: "b1" }),
      receipt({ id: "r2", grossAmount: 119, supplier: "Papier AG", invoiceNumber: "RE-2", bankTransactionId: "b1", attachmentId: "rec-jpeg" }),
      receipt({ id: "r3", grossAmount: 50, supplier: "Tankstelle", invoiceNumber: "T-9", bankTransactionId: "b3", attachmentId: "rec-text" }),
      receipt({ id: "r4", grossAmount: 20, supplier: "Werkzeug", invoiceNumber: "W-4", bankTransactionId: "b4", attachmentId: "rec-broken" }),
      receipt({ id: "m2", grossAmount: 30, supplier: "Tankstelle", manualPaymentMethod: "Kreditkarte", manualBookedAt: "2026-03-20" }),
      receipt({ id: "m1", grossAmount: 12.5, supplier: "Bäckerei", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-21", attachmentId: "rec-cash" }),
    ];
    const company = {
      ...defaultCompanyProfile("Łódź Ściśle GmbH 😀"),
      ownerName: "Zoë Ångström",
      street: "Hauptstraße 1",
      postalCode: "10115",
      city: "Berlin",
      taxNumber: "27/123/45678",
    };
    const request: PackRequest = {
      bookings,
      receipts,
      invoicing: { customers: [customer], invoices: [invoice([item("Beratung", 1, 1000)])], quotes: [], documents: [], creditNotes: [], auditLog: [] },
      company,
      files,
      periodLabel: "März 2026",
      summary,
      figures: { kz86: 0, kz81: 1000, kz66: 45.6, notes: ["", "", ""] },
    };

    const outcome = await buildPackInPage(page, request);
    if (!outcome.ok) throw new Error(outcome.message);
    const bytes = new Uint8Array(Buffer.from(outcome.base64, "base64"));
    const check = qpdfCheck(bytes);
    expect(check.status, check.output).toBe(0);
    expect(check.output).toContain("No syntax or stream encoding errors found");
    const pdf = tempFile(bytes);

    // 4 statement pages, 5 documents with files, 2 manual receipts.
    expect(outcome.progress).toHaveLength(11);
    expect(outcome.progress.at(-1)).toBe("Dokument 11 von 11 eingefügt.");

    const texts = Array.from({ length: pageCount(pdf) }, (_, index) => pageText(pdf, index + 1).replace(/\s+/g, " ").trim());
    expect(texts).toHaveLength(13);
    expect(texts[0]).toContain("UStVA-Zusammenfassung");
    expect(texts[0]).toContain("Lódz Scisle GmbH - März 2026");
    expect(texts[1]).toContain("05.03.2026 Papier AG Bürobedarf");
    // Pages 3 and 4 are the two receipt images (no text layer).
    expect(texts[2]).toBe("");
    expect(texts[3]).toBe("");
    expect(texts[4]).toContain("Kundenzahlung RE-2026-014");
    expect(texts[5]).toContain("RE-2026-014");
    // The encrypted page is an image, so it has no text either.
    expect(texts[6]).toBe("");
    expect(texts[7]).toBe("TOLMEK Druckmappe 1. Ausgang 50,00 €: T-9 Dateityp wird in der PDF-Druckmappe nicht unterstützt.");
    expect(texts[8]).toContain("Gedrehter Kontoauszug Blatt");
    expect(texts[9]).toMatch(/^TOLMEK Druckmappe 1\. Ausgang 20,00 €: W-4 Originaldatei konnte nicht eingefügt werden: \S/);
    expect(texts[10]).toContain("Barzahlungen / Kreditkartenzahlungen");
    expect(texts[10]).toContain("2 Beleg(e) Gesamtbetrag: 42,50 €");
    expect(texts[10]).toContain("Barzahlung: 1 Beleg(e) - 12,50 € Kreditkarte: 1 Beleg(e) - 30,00 €");
    expect(texts[11]).toBe("");
    expect(texts[12]).toBe("TOLMEK Druckmappe 2. Kreditkarte 30,00 €: Tankstelle Keine Originaldatei für diesen manuell gebuchten Beleg gespeichert.");

    // The encrypted statement page prints its content, not a blank sheet.
    expect(inkOf(pdf, 7).share).toBeGreaterThan(0.002);
    // The photo stored sideways (800 × 600 with orientation 6) is printed upright: its frame is taller than wide.
    const photo = inkOf(pdf, 4);
    expect(photo.height).toBeGreaterThan(photo.width);
    // The turned statement page's words run horizontally.
    const turnedWord = pageWords(pdf, 9).find((word) => word.text === "Gedrehter");
    expect(turnedWord).toBeDefined();
    expect(turnedWord!.xMax - turnedWord!.xMin).toBeGreaterThan(2 * (turnedWord!.yMax - turnedWord!.yMin));

    mkdirSync(screenshotDir, { recursive: true });
    for (const [number, name] of [
      [1, "pack-cover"],
      [4, "pack-turned-photo"],
      [7, "pack-encrypted-statement"],
      [9, "pack-turned-statement"],
      [11, "pack-manual-page"],
    ] as const) {
      execFileSync("pdftoppm", ["-png", "-r", "60", "-singlefile", "-f", String(number), "-l", String(number), pdf, join(screenshotDir, name)]);
    }
  });

  it("gives a damaged JPEG receipt a notice page, so that the pack passes the validator", async () => {
    const photo = await paperImage(page, ["Bäckerei Kasse", "12,50 EUR"], 600, 800, "image/jpeg");
    const cut = photo.subarray(0, Math.floor(photo.length * 0.6));
    const request: PackRequest = {
      bookings: [],
      receipts: [
        receipt({ id: "m1", grossAmount: 12.5, supplier: "Bäckerei", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-21", attachmentId: "cut" }),
        receipt({ id: "m3", grossAmount: 4, supplier: "Café", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-23", attachmentId: "whole" }),
      ],
      invoicing: null,
      company: defaultCompanyProfile("Mein Betrieb"),
      files: [file("cut", "kasse.jpg", "image/jpeg", cut), file("whole", "cafe.jpg", "image/jpeg", photo)],
      periodLabel: "März 2026",
      summary,
      figures: { kz86: 0, kz81: 0, kz66: 0, notes: ["", "", ""] },
    };
    const outcome = await buildPackInPage(page, request);
    if (!outcome.ok) throw new Error(outcome.message);
    const bytes = new Uint8Array(Buffer.from(outcome.base64, "base64"));
    const check = qpdfCheck(bytes);
    expect(check.status, check.output).toBe(0);
    expect(check.output).toContain("No syntax or stream encoding errors found");
    const pdf = tempFile(bytes);
    const texts = Array.from({ length: pageCount(pdf) }, (_, index) => pageText(pdf, index + 1).replace(/\s+/g, " ").trim());
    expect(texts.slice(2)).toEqual([
      "TOLMEK Druckmappe 1. Barzahlung 12,50 €: Bäckerei Originaldatei konnte nicht eingefügt werden: Bilddatei ist unvollständig.",
      "",
    ]);
    // The whole photo is printed.
    expect(inkOf(pdf, 4).share).toBeGreaterThan(0.002);
  });

  it("places the cover's texts where they belong", async () => {
    const company = {
      ...defaultCompanyProfile("Mein Betrieb"),
      ownerName: "Lena Vogt",
      city: "Berlin",
      taxNumber: "27/123/45678",
    };
    const outcome = await buildPackInPage(page, {
      bookings: [],
      receipts: [],
      invoicing: null,
      company,
      files: [],
      periodLabel: "März 2026",
      summary,
      figures: { kz86: 0, kz81: 1000, kz66: 45.6, notes: ["", "", ""] },
    });
    if (!outcome.ok) throw new Error(outcome.message);
    const pdf = tempFile(new Uint8Array(Buffer.from(outcome.base64, "base64")));
    const words = pageWords(pdf, 1);
    // pdftotext gives boxes from the top; a baseline at y (from the bottom) ends the box a font's
    // descent below 841.8 − y. Helvetica's descent as poppler measures it is about 0.212 of the size.
    const at = (text: string, nth = 0) => words.filter((word) => word.text === text)[nth];
    const cases: Array<[string, number, number, number, number]> = [
      ["TOLMEK", 0, 48, 780, 14],
      ["UStVA-Zusammenfassung", 0, 48, 735, 24],
      ["Mein", 0, 48, 708, 12],
      ["Unternehmen", 0, 62, 654, 9],
      ["Mein", 1, 154, 654, 9],
      ["Inhaber", 0, 311.6, 654, 9],
      ["Lena", 0, 403.6, 654, 9],
      ["Branche", 0, 62, 630, 9],
      ["Umsatz", 0, 48, 498, 10],
      ["Umsatzsteuer", 0, 308, 498, 10],
      ["Zahllast", 0, 48, 438, 10],
      ["Kz", 0, 48, 408, 10],
      ["Kz", 1, 308, 408, 10],
      ["Kz", 2, 48, 378, 10],
      ["Danach", 0, 48, 88, 10],
      ["Dieses", 0, 48, 70, 10],
    ];
    for (const [text, nth, x, y, size] of cases) {
      const word = at(text, nth);
      expect(word, `${text} #${nth}`).toBeDefined();
      expect(Math.abs(word.xMin - x), `${text} x`).toBeLessThanOrEqual(1);
      expect(Math.abs(841.8 - word.yMax + 0.212 * size - y), `${text} y`).toBeLessThanOrEqual(1);
    }
    // Values sit 92 points right of their labels; amounts 144 points right of theirs.
    const amount = words.filter((word) => word.text === "1.000,00").sort((a, b) => a.yMin - b.yMin || a.xMin - b.xMin)[0];
    expect(Math.abs((amount?.xMin ?? 0) - (48 + 144))).toBeLessThanOrEqual(1);
  });
});

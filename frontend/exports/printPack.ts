// The print pack: one PDF with the cover page, every statement page followed by the documents of
// its bookings, and the receipts booked by hand behind a page of their own. A file that cannot be
// read or inserted never stops the pack: a notice page naming it takes its place. The data itself
// is only read.

import { PDFDocument, StandardFonts, degrees, rgb, type PDFFont, type PDFPage, type RGB } from "pdf-lib";
import { bytesToBase64 } from "../data/base64";
import { fetchStoredFile } from "../data/hostBridge";
import type { LocalAttachment } from "../data/storageService";
import { countryTaxProfile } from "../data/taxProfiles";
import type { BankTransaction, CompanyProfile, CountryCode, Receipt } from "../data/types";
import type { InvoicingData } from "../invoicing/types";
import { senderFromCompany } from "../invoicing/invoicingData";
import { writeMinimalPdf } from "../invoicing/minimalPdf";
import { isWinAnsi, reduceToFont } from "../invoicing/pdfCharacters";
import { formatMoney } from "../data/money";
import type { PeriodSummary, UstvaFigures } from "../rules/vat";
import { companyBlockRows } from "../workarea/widgets/overview";
import { vatSummaryHeading, vatSummaryRowGroups } from "./exportData";
import { jpegDamage } from "./jpegCheck";
import { jpegOrientation } from "./jpegOrientation";
import {
  assignStatementPages,
  hasStoredStatement,
  isImageAttachment,
  isPdfAttachment,
  manualReceiptTitle,
  manualReceiptsInOrder,
  manualTotalLines,
  outgoingItems,
  paymentMethodLines,
  shortenText,
  type FileMap,
  type PrintPackItem,
  type StatementReading,
} from "./printPackPlan";

const PAGE_WIDTH = 595.2;
const PAGE_HEIGHT = 841.8;
const PAGE_MARGIN = 24;

const INK = rgb(0.04, 0.1, 0.18);
const GREY = rgb(0.28, 0.33, 0.4);
const TEAL = rgb(0.06, 0.66, 0.6);
const LINE = rgb(0.85, 0.89, 0.93);
const BOX_FILL = rgb(0.96, 0.98, 0.99);

export const PACK_TITLE = "TOLMEK Druckmappe";
const UNDECODABLE_IMAGE = "Bilddatei ist beschädigt und kann nicht gelesen werden.";

/** How the pack reaches files and the renderer; the page's own are the defaults. */
export interface PrintPackServices {
  /** The bytes behind a stored file's address. */
  loadBytes(address: string): Promise<Uint8Array>;
  /** Page count and page texts of a PDF. */
  readPdf(bytes: Uint8Array): Promise<StatementReading>;
  /** One page drawn as a JPEG image at `dpi`, with the page's size in points as shown (turned). */
  renderPdfPage(bytes: Uint8Array, pageNumber: number, dpi: number): Promise<{ jpeg: Uint8Array; width: number; height: number }>;
  /** Lets the page breathe between two documents. */
  pause(): Promise<void>;
  /** Whether the browser's own decoder reads the picture (true where no decoder is at hand). */
  imageDecodes(bytes: Uint8Array, type: string): Promise<boolean>;
}

export interface PrintPackInput {
  bookings: readonly BankTransaction[];
  receipts: readonly Receipt[];
  invoicing: InvoicingData | null;
  company: CompanyProfile;
  files: FileMap;
  periodLabel: string;
  summary: PeriodSummary;
  figures: UstvaFigures;
  /**
   * With businesses of several countries in the pack: the figures of each country, one cover page
   * each, since their returns are never one sum. Without it the cover shows `summary`.
   */
  countrySummaries?: ReadonlyArray<{ country: CountryCode; summary: PeriodSummary; figures: UstvaFigures }>;
}

export interface PrintPackProgress {
  inserted: number;
  total: number;
}

export interface PrintPackOptions {
  services?: Partial<PrintPackServices>;
  onProgress?: (progress: PrintPackProgress) => void;
}

/** Encrypted pages are drawn as images at this resolution. */
const ENCRYPTED_PAGE_DPI = 150;

async function fetchBytes(address: string): Promise<Uint8Array> {
  return new Uint8Array(await (await fetchStoredFile(address)).arrayBuffer());
}

async function defaultReadPdf(bytes: Uint8Array): Promise<StatementReading> {
  const { withPdfDocument } = await import("../receipts/pdfRenderer");
  return withPdfDocument(bytes, async (document) => {
    const texts: string[] = [];
    for (let number = 1; number <= document.numPages; number += 1) {
      try {
        const page = await document.getPage(number);
        const content = await page.getTextContent();
        texts.push(content.items.map((item) => ("str" in item ? item.str : "")).join(" "));
        page.cleanup();
      } catch {
        texts.push("");
      }
    }
    return { pageCount: Math.max(1, document.numPages), texts };
  });
}

async function defaultRenderPdfPage(bytes: Uint8Array, pageNumber: number, dpi: number) {
  const { withPdfDocument } = await import("../receipts/pdfRenderer");
  return withPdfDocument(bytes, async (document) => {
    const page = await document.getPage(Math.min(Math.max(1, pageNumber), document.numPages));
    try {
      const shown = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: dpi / 72 });
      const canvas = window.document.createElement("canvas");
      canvas.width = Math.ceil(viewport.width);
      canvas.height = Math.ceil(viewport.height);
      const context = canvas.getContext("2d");
      if (!context) throw new Error("Keine Zeichenfläche für die Seite verfügbar.");
      try {
        // A page without a background of its own prints on white paper, not on black.
        context.fillStyle = "#fff";
        context.fillRect(0, 0, canvas.width, canvas.height);
        await page.render({ canvas, canvasContext: context, viewport }).promise;
        const jpeg = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/jpeg", 0.9));
        if (!jpeg) throw new Error("Seite konnte nicht als Bild gespeichert werden.");
        return { jpeg: new Uint8Array(await jpeg.arrayBuffer()), width: shown.width, height: shown.height };
      } finally {
        canvas.width = 0;
        canvas.height = 0;
      }
    } finally {
      page.cleanup();
    }
  });
}

async function defaultImageDecodes(bytes: Uint8Array, type: string): Promise<boolean> {
  if (typeof createImageBitmap !== "function") return true;
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type }));
    bitmap.close();
    return true;
  } catch {
    return false;
  }
}

const DEFAULT_SERVICES: PrintPackServices = {
  loadBytes: fetchBytes,
  readPdf: defaultReadPdf,
  renderPdfPage: defaultRenderPdfPage,
  pause: () => new Promise((done) => setTimeout(done, 0)),
  imageDecodes: defaultImageDecodes,
};

// ---------------------------------------------------------------------------------------------
// Drawing

interface Fonts {
  regular: PDFFont;
  bold: PDFFont;
}

/**
 * A text as the standard fonts can draw it: letters they lack are brought to their base letter,
 * what has none is dropped, and a no-break space (which the font has no glyph for) becomes a blank.
 */
export function drawableText(text: string): string {
  return reduceToFont(text.replace(/[\u00a0\u202f\u2007]/g, " "), (codePoint) => codePoint !== 0xa0 && codePoint !== 0xad && isWinAnsi(codePoint));
}

function write(page: PDFPage, text: string, x: number, y: number, size: number, font: PDFFont, color: RGB = INK): void {
  const drawable = drawableText(text);
  if (drawable) page.drawText(drawable, { x, y, size, font, color });
}

function newPage(pack: PDFDocument): PDFPage {
  return pack.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
}

export function addNoticePage(pack: PDFDocument, fonts: Fonts, title: string, message: string): void {
  const page = newPage(pack);
  write(page, PACK_TITLE, 48, 780, 18, fonts.bold);
  write(page, [...title].slice(0, 90).join(""), 48, 735, 12, fonts.bold);
  write(page, [...message].slice(0, 140).join(""), 48, 710, 10, fonts.regular, GREY);
}

function drawCoverPage(pack: PDFDocument, fonts: Fonts, input: PrintPackInput, countryLabel?: string): void {
  const page = newPage(pack);
  const { company, periodLabel } = input;
  write(page, PACK_TITLE, 48, 780, 14, fonts.bold, TEAL);
  write(page, countryLabel ? `${vatSummaryHeading(company)} ${countryLabel}` : vatSummaryHeading(company), 48, 735, 24, fonts.bold);
  write(page, `${shortenText(company.name || "Betrieb", 72)} - ${shortenText(periodLabel || "Zeitraum", 72)}`, 48, 708, 12, fonts.regular, GREY);

  page.drawRectangle({ x: 48, y: 545, width: 499.2, height: 135, color: BOX_FILL, borderColor: LINE, borderWidth: 1 });
  companyBlockRows(company, periodLabel).forEach(([label, value], index) => {
    const x = 62 + 249.6 * (index % 2);
    const y = 654 - 24 * Math.floor(index / 2);
    write(page, label, x, y, 9, fonts.regular, GREY);
    write(page, shortenText(value, 34), x + 92, y, 9, fonts.bold);
  });

  vatSummaryRowGroups(company, input.summary, input.figures).forEach((group, line) => {
    const y = 498 - 30 * line;
    group.forEach((row, cell) => {
      const x = cell === 0 ? 48 : 308;
      page.drawLine({ start: { x, y: y - 8 }, end: { x: x + 236, y: y - 8 }, thickness: 0.7, color: LINE });
      write(page, shortenText(row.label, 34), x, y, 10, fonts.regular, GREY);
      write(page, shortenText(formatMoney(row.amount), 20), x + 144, y, 10, fonts.bold);
    });
  });

  write(page, "Danach folgen Kontoauszüge und Belege in der gewohnten Ablagereihenfolge.", 48, 88, 10, fonts.regular, GREY);
  write(page, "Dieses Deckblatt dient als schnelle Monatsübersicht für Ablage, Prüfung und Steuerberater.", 48, 70, 10, fonts.regular, GREY);
}

function drawManualPage(pack: PDFDocument, fonts: Fonts, input: PrintPackInput, receipts: readonly Receipt[]): void {
  const page = newPage(pack);
  write(page, PACK_TITLE, 48, 780, 18, fonts.bold);
  write(page, "Barzahlungen / Kreditkartenzahlungen", 48, 725, 20, fonts.bold);
  write(page, `${input.company.name || "Betrieb"}${input.periodLabel ? ` - ${input.periodLabel}` : ""}`, 48, 695, 11, fonts.regular, GREY);
  write(page, "Ab hier folgen Belege, die ohne Kontoauszugsbezug manuell gebucht wurden.", 48, 655, 11, fonts.regular, GREY);
  write(page, "Diese Belege sind zum Beispiel Barzahlungen, Firmenkarten- oder sonstige manuelle Zahlungen.", 48, 637, 11, fonts.regular, GREY);
  const totals = manualTotalLines(receipts);
  write(page, totals.count, 48, 585, 14, fonts.bold);
  write(page, totals.total, 48, 562, 12, fonts.bold);
  paymentMethodLines(receipts).forEach((line, index) => write(page, line, 48, 525 - 22 * index, 11, fonts.regular, GREY));
}

/** Where a picture of `width` × `height` (as shown) sits on the page: scaled to fit within the margin and centred. */
function fitted(width: number, height: number): { scale: number; x: number; y: number; width: number; height: number } {
  const scale = Math.min((PAGE_WIDTH - PAGE_MARGIN) / width, (PAGE_HEIGHT - PAGE_MARGIN) / height);
  const shownWidth = width * scale;
  const shownHeight = height * scale;
  return { scale, x: (PAGE_WIDTH - shownWidth) / 2, y: (PAGE_HEIGHT - shownHeight) / 2, width: shownWidth, height: shownHeight };
}

/**
 * The corner to draw an unturned picture from, and the angle, so that turned clockwise by
 * `clockwise` degrees it fills the box at (x, y) of the shown size. `drawnWidth`/`drawnHeight`
 * are the unturned picture's size on the page.
 */
function turnedPlacement(clockwise: number, x: number, y: number, drawnWidth: number, drawnHeight: number) {
  switch (clockwise) {
    case 90:
      return { x, y: y + drawnWidth, rotate: degrees(-90) };
    case 180:
      return { x: x + drawnWidth, y: y + drawnHeight, rotate: degrees(180) };
    case 270:
      return { x: x + drawnHeight, y, rotate: degrees(90) };
    default:
      return { x, y, rotate: degrees(0) };
  }
}

function quarterTurns(angle: number): number {
  const turned = ((Math.round(angle / 90) * 90) % 360 + 360) % 360;
  return turned;
}

// ---------------------------------------------------------------------------------------------
// Inserting files

function pagesUpTo(count: number): number[] {
  return Array.from({ length: count }, (_, index) => index + 1);
}

const ENCRYPT_KEY = new TextEncoder().encode("/Encrypt");

/**
 * Whether a PDF names an encryption dictionary. The key stands in the trailer or in the
 * cross-reference stream's dictionary, both of which are never encrypted themselves.
 */
export function isEncryptedPdf(bytes: Uint8Array): boolean {
  const first = ENCRYPT_KEY[0];
  for (let at = bytes.indexOf(first); at >= 0 && at + ENCRYPT_KEY.length <= bytes.length; at = bytes.indexOf(first, at + 1)) {
    let match = true;
    for (let offset = 1; offset < ENCRYPT_KEY.length && match; offset += 1) match = bytes[at + offset] === ENCRYPT_KEY[offset];
    // "/EncryptMetadata" is a key inside the dictionary, not the dictionary's reference.
    if (match && !/[A-Za-z]/.test(String.fromCharCode(bytes[at + ENCRYPT_KEY.length] ?? 0x20))) return true;
  }
  return false;
}

class PackWriter {
  private readonly loadedPdfs = new Map<string, Promise<PDFDocument>>();
  private readonly bytesOf = new Map<string, Promise<Uint8Array>>();
  inserted = 0;
  /** The pages and documents to insert, known once the statement files are read. */
  total = 0;

  constructor(
    private readonly pack: PDFDocument,
    private readonly fonts: Fonts,
    private readonly services: PrintPackServices,
    private readonly onProgress: ((progress: PrintPackProgress) => void) | undefined,
  ) {}

  fileBytes(file: LocalAttachment): Promise<Uint8Array> {
    let bytes = this.bytesOf.get(file.id);
    if (!bytes) {
      bytes = this.services.loadBytes(file.dataUrl);
      this.bytesOf.set(file.id, bytes);
      // A failed load is tried again by the next page that needs the file.
      bytes.catch(() => this.bytesOf.delete(file.id));
    }
    return bytes;
  }

  private loadedPdf(file: LocalAttachment, bytes: Uint8Array): Promise<PDFDocument> {
    let loaded = this.loadedPdfs.get(file.id);
    if (!loaded) {
      loaded = PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
      this.loadedPdfs.set(file.id, loaded);
    }
    return loaded;
  }

  /** One document (or one page of it) in the pack; never fails. */
  async addOriginalFile(file: LocalAttachment | undefined, pageNumber: number | undefined, title: string): Promise<void> {
    if (!file) return;
    try {
      if (isPdfAttachment(file)) await this.addPdf(file, pageNumber);
      else if (isImageAttachment(file)) await this.addImage(file);
      else addNoticePage(this.pack, this.fonts, title, "Dateityp wird in der PDF-Druckmappe nicht unterstützt.");
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : "Unbekannter Fehler";
      addNoticePage(this.pack, this.fonts, title, `Originaldatei konnte nicht eingefügt werden: ${message}`);
    }
    await this.advance();
  }

  addNotice(title: string, message: string): Promise<void> {
    addNoticePage(this.pack, this.fonts, title, message);
    return this.advance();
  }

  private async advance(): Promise<void> {
    this.inserted += 1;
    this.onProgress?.({ inserted: this.inserted, total: this.total });
    await this.services.pause();
  }

  private async addPdf(file: LocalAttachment, pageNumber: number | undefined): Promise<void> {
    const bytes = await this.fileBytes(file);
    // An encrypted file's pages would be copied still encrypted and print blank (or not load at
    // all): the renderer draws them instead.
    if (isEncryptedPdf(bytes)) {
      const count = pageNumber === undefined ? (await this.services.readPdf(bytes)).pageCount : 1;
      const numbers = pageNumber === undefined ? pagesUpTo(count) : [Math.max(1, pageNumber)];
      for (const number of numbers) await this.addRenderedPage(bytes, number);
      return;
    }
    const source = await this.loadedPdf(file, bytes);
    const count = source.getPageCount();
    if (count === 0) throw new Error("Die PDF-Datei enthält keine Seiten.");
    const numbers = pageNumber === undefined ? pagesUpTo(count) : [Math.min(Math.max(1, pageNumber), count)];
    for (const number of numbers) await this.addCopiedPage(source, number);
  }

  private async addCopiedPage(source: PDFDocument, number: number): Promise<void> {
    const original = source.getPage(number - 1);
    const embedded = await this.pack.embedPage(original);
    const turn = quarterTurns(original.getRotation().angle);
    const sideways = turn === 90 || turn === 270;
    const box = fitted(sideways ? embedded.height : embedded.width, sideways ? embedded.width : embedded.height);
    const drawnWidth = embedded.width * box.scale;
    const drawnHeight = embedded.height * box.scale;
    const placement = turnedPlacement(turn, box.x, box.y, drawnWidth, drawnHeight);
    newPage(this.pack).drawPage(embedded, { x: placement.x, y: placement.y, width: drawnWidth, height: drawnHeight, rotate: placement.rotate });
  }

  private async addRenderedPage(bytes: Uint8Array, number: number): Promise<void> {
    const rendered = await this.services.renderPdfPage(bytes, number, ENCRYPTED_PAGE_DPI);
    const image = await this.pack.embedJpg(rendered.jpeg);
    const box = fitted(rendered.width, rendered.height);
    newPage(this.pack).drawImage(image, { x: box.x, y: box.y, width: box.width, height: box.height });
  }

  private async addImage(file: LocalAttachment): Promise<void> {
    const type = file.mimeType.toLowerCase();
    const name = file.fileName.toLowerCase();
    const png = type.includes("png") || name.endsWith(".png");
    const jpeg = type.includes("jpeg") || type.includes("jpg") || name.endsWith(".jpg") || name.endsWith(".jpeg");
    if (!png && !jpeg) throw new Error("Bildformat wird für PDF-Export nicht unterstützt.");
    const bytes = await this.fileBytes(file);
    // A JPEG goes into the PDF undecoded: a damaged one must be found here, or the pack carries it.
    if (!png) {
      const damage = jpegDamage(bytes);
      if (damage) throw new Error(damage);
      if (!(await this.services.imageDecodes(bytes, "image/jpeg"))) throw new Error(UNDECODABLE_IMAGE);
    }
    const image = png ? await this.pack.embedPng(bytes) : await this.pack.embedJpg(bytes);
    // A phone photo is stored as taken and turned by its orientation mark; it is printed as shown.
    const turn = jpeg && !png ? jpegOrientation(bytes) : 0;
    const sideways = turn === 90 || turn === 270;
    const box = fitted(sideways ? image.height : image.width, sideways ? image.width : image.height);
    const drawnWidth = image.width * box.scale;
    const drawnHeight = image.height * box.scale;
    const placement = turnedPlacement(turn, box.x, box.y, drawnWidth, drawnHeight);
    newPage(this.pack).drawImage(image, { x: placement.x, y: placement.y, width: drawnWidth, height: drawnHeight, rotate: placement.rotate });
  }
}

// ---------------------------------------------------------------------------------------------
// The pack

function generatedInvoiceFile(input: PrintPackInput, booking: BankTransaction): { title: string; attachment: LocalAttachment | undefined } {
  const invoice = input.invoicing?.invoices.find((candidate) => candidate.id === booking.linkedInvoiceId);
  const number = invoice?.invoiceNumber || booking.linkedInvoiceNumber || "nicht gefunden";
  if (!invoice) return { title: `Rechnung ${number}`, attachment: undefined };
  const customer = input.invoicing?.customers.find((candidate) => candidate.id === invoice.customerId);
  const bytes = writeMinimalPdf(invoice, customer, senderFromCompany(input.company), { mode: "hybrid-einvoice" });
  const stem = (invoice.invoiceNumber || invoice.id).replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "") || "rechnung";
  return {
    title: `Rechnung ${number}`,
    attachment: {
      id: `generated-invoice-${invoice.id}`,
      kind: "document",
      fileName: `rechnung-${stem}.pdf`,
      mimeType: "application/pdf",
      size: bytes.length,
      createdAt: invoice.invoiceDate,
      dataUrl: `data:application/pdf;base64,${bytesToBase64(bytes)}`,
    },
  };
}

/** The documents behind one booking of a statement page; `position` counts from 1 on the page. */
function bookingItems(input: PrintPackInput, booking: BankTransaction, position: number): PrintPackItem[] {
  if (booking.amount < 0) return outgoingItems(booking, position, input.receipts, input.files);
  if (!(booking.amount > 0)) return [];
  const incoming = `${position}. Eingang ${formatMoney(booking.amount)}: `;
  if (booking.incomeDocumentSource === "upload") {
    const name = booking.linkedInvoiceNumber || booking.incomeDocumentFileName || "Externe Rechnung";
    const attachment = booking.incomeDocumentAttachmentId ? input.files.get(booking.incomeDocumentAttachmentId) : undefined;
    return [{ key: `${booking.id}-income`, title: incoming + name, attachment }];
  }
  if (booking.incomeDocumentSource === "rechnungsvardon") {
    const generated = generatedInvoiceFile(input, booking);
    return [{ key: `${booking.id}-invoice`, title: incoming + generated.title, attachment: generated.attachment }];
  }
  return [];
}

export const NO_MANUAL_FILE = "Keine Originaldatei für diesen manuell gebuchten Beleg gespeichert.";

async function readStatementFiles(
  statementBookings: readonly BankTransaction[],
  input: PrintPackInput,
  writer: PackWriter,
  services: PrintPackServices,
): Promise<Map<string, StatementReading>> {
  const fileIds = [...new Set(statementBookings.map((booking) => booking.statementAttachmentId ?? ""))];
  const readings = new Map<string, StatementReading>();
  // Each file is read on its own, all at the same time.
  await Promise.all(
    fileIds.map(async (fileId) => {
      const file = input.files.get(fileId);
      if (!file) return;
      if (!isPdfAttachment(file)) {
        readings.set(fileId, { pageCount: 1, texts: [] });
        return;
      }
      try {
        readings.set(fileId, await services.readPdf(await writer.fileBytes(file)));
      } catch {
        const pages = statementBookings.filter((booking) => booking.statementAttachmentId === fileId).map((booking) => booking.statementPage ?? 0);
        readings.set(fileId, { pageCount: Math.max(1, ...pages), texts: [] });
      }
    }),
  );
  return readings;
}

/** The print pack as PDF bytes; a failure outside the inserted files rejects. */
export async function buildPrintPack(input: PrintPackInput, options: PrintPackOptions = {}): Promise<Uint8Array> {
  const services: PrintPackServices = { ...DEFAULT_SERVICES, ...options.services };
  const pack = await PDFDocument.create();
  const fonts = { regular: await pack.embedFont(StandardFonts.Helvetica), bold: await pack.embedFont(StandardFonts.HelveticaBold) };

  const statementBookings = input.bookings.filter((booking) => hasStoredStatement(booking, input.files));
  const manualReceipts = manualReceiptsInOrder(input.receipts);

  const writer = new PackWriter(pack, fonts, services, options.onProgress);
  const readings = await readStatementFiles(statementBookings, input, writer, services);
  const pages = assignStatementPages(statementBookings, input.files, readings);
  const plan = pages.map((entry) => ({
    entry,
    items: entry.transactions.flatMap((booking, index) => bookingItems(input, booking, index + 1)),
  }));
  writer.total = plan.reduce((sum, { items }) => sum + 1 + items.filter((item) => item.attachment).length, 0) + manualReceipts.length;

  const countries = input.countrySummaries ?? [];
  if (countries.length > 1) {
    for (const { country, summary, figures } of countries) {
      const company = { ...input.company, country };
      drawCoverPage(pack, fonts, { ...input, company, summary, figures }, countryTaxProfile(company).countryLabel);
    }
  } else {
    drawCoverPage(pack, fonts, input);
  }

  for (const { entry, items } of plan) {
    await writer.addOriginalFile(entry.attachment, entry.page, `${entry.fileName} · ${entry.pageLabel}`);
    for (const item of items) if (item.attachment) await writer.addOriginalFile(item.attachment, undefined, item.title);
  }

  if (manualReceipts.length > 0) {
    drawManualPage(pack, fonts, input, manualReceipts);
    for (const [index, receipt] of manualReceipts.entries()) {
      const title = manualReceiptTitle(receipt, index + 1);
      const file = receipt.attachmentId ? input.files.get(receipt.attachmentId) : undefined;
      if (file) await writer.addOriginalFile(file, undefined, title);
      else await writer.addNotice(title, NO_MANUAL_FILE);
    }
  }

  return pack.save({ objectsPerTick: 20 });
}

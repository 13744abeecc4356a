// The PDFs of the invoicing documents, drawn with pdf-lib on A4 pages: the quote, the
// invoice, the credit note and the two cancellations, which share one layout. Texts are drawn in
// Inter (embedded as subsets) or, when the font files are missing, in Helvetica; either way every
// text first passes the reduction to the font's characters, so no letter throws or prints a box.

import fontkit from "@pdf-lib/fontkit";
import { PDFDocument, StandardFonts, rgb, type PDFFont, type PDFImage, type PDFPage, type RGB } from "pdf-lib";
import { base64ToBytes } from "../data/base64";
import { fetchStoredFile, needsReading } from "../data/hostBridge";
import { invoiceTotals } from "../rules/invoices";
import { centsToEuros, formatEuro } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { loadDocumentFonts } from "./documentAssets";
import {
  cancellationNumberOf,
  creditNoteNumberOf,
  customerName,
  formattedDueDate,
  modeLine,
  negatedItems,
  pdfNumber,
  postcodeAndCity,
  quotePdfBankLine,
  quotePdfTaxLine,
  sampleSenderProfile,
  senderAddressLine,
  senderBankLine,
  senderContactLine,
  senderTaxLine,
  todayUtc,
  type DocumentMode,
} from "./documentTexts";
import { layoutItemTable, LINE_HEIGHT } from "./itemTable";
import { isWinAnsi, reduceToFont, wrapToFit } from "./pdfCharacters";
import type { Customer, Invoice, InvoiceItem, Quote, SenderProfile } from "./types";

/** The earlier document a cancellation refers to, as the credit-note PDF prints it. */
export interface CancellationReference {
  documentLabel: string;
  documentNumber: string;
  documentDate: string;
  reason: string;
}

export interface CreditNotePdfOptions {
  issueDate?: string;
  mode?: DocumentMode;
  cancellationReference?: CancellationReference;
}

/** A font with the test of which characters it can draw and the width of a text in it. */
export interface DocumentFont {
  font: PDFFont;
  canDraw: (codePoint: number) => boolean;
  widthOf: (text: string, size: number) => number;
}

export interface DocumentFonts {
  regular: DocumentFont;
  bold: DocumentFont;
}

const INK = rgb(0.027, 0.094, 0.184);
const TEAL = rgb(0.082, 0.608, 0.545);
const GREY = rgb(0.322, 0.388, 0.435);
const LINE = rgb(0.851, 0.886, 0.898);
const BOX_FILL = rgb(0.965, 0.98, 0.976);
const WHITE = rgb(1, 1, 1);

/** Advance width of each character the font has, in thousandths of the font size. */
type Advances = ReadonlyMap<number, number>;

// Read once per font file: the loader hands out the same bytes for every document.
const advancesByFile = new WeakMap<Uint8Array, Advances>();

function advancesOf(bytes: Uint8Array): Advances {
  let advances = advancesByFile.get(bytes);
  if (!advances) {
    const face = fontkit.create(bytes);
    const scale = 1000 / face.unitsPerEm;
    advances = new Map(face.characterSet.map((code) => [code, face.glyphForCodePoint(code).advanceWidth * scale] as const));
    advancesByFile.set(bytes, advances);
  }
  return advances;
}

// Shaping with the font's own features (contextual forms, kerning) costs about 5 ms per text and
// changes nothing on these pages: the PDF writer places glyphs by their advances alone. Off, each
// character is its glyph of the character map, and a text's width is the sum of their advances.
const NO_SHAPING = Object.fromEntries(
  ["ccmp", "locl", "rlig", "mark", "mkmk", "calt", "clig", "liga", "rclt", "curs", "kern"].map((feature) => [feature, false]),
);

async function embedFontFile(pdf: PDFDocument, bytes: Uint8Array, name: string): Promise<DocumentFont> {
  const advances = advancesOf(bytes);
  // A subset's name carries a tag of six capitals, so readers know the font is not complete.
  const tag = Array.from({ length: 6 }, () => String.fromCharCode(65 + Math.floor(Math.random() * 26))).join("");
  return {
    font: await pdf.embedFont(bytes, { subset: true, customName: `${tag}+${name}`, features: NO_SHAPING }),
    canDraw: (code) => advances.has(code),
    widthOf: (text, size) => {
      let width = 0;
      for (const character of text) width += advances.get(character.codePointAt(0) ?? 0) ?? 0;
      return (width * size) / 1000;
    },
  };
}

function standardFont(font: PDFFont): DocumentFont {
  return { font, canDraw: isWinAnsi, widthOf: (text, size) => font.widthOfTextAtSize(text, size) };
}

/** Embeds Inter as subsets when both files arrive, else the standard fonts. Nothing is reported. */
export async function embedDocumentFonts(pdf: PDFDocument): Promise<DocumentFonts> {
  const files = await loadDocumentFonts();
  if (files) {
    try {
      pdf.registerFontkit(fontkit);
      return { regular: await embedFontFile(pdf, files.regular, "Inter-Regular"), bold: await embedFontFile(pdf, files.bold, "Inter-Bold") };
    } catch {
      // A font file that fontkit cannot read counts as missing.
    }
  }
  return {
    regular: standardFont(await pdf.embedFont(StandardFonts.Helvetica)),
    bold: standardFont(await pdf.embedFont(StandardFonts.HelveticaBold)),
  };
}

/**
 * The text as it fits the width: white space collapsed and the characters reduced to the font;
 * while too wide and longer than four characters, the last four are cut and "..." appended.
 * Empty when nothing is left or it still does not fit.
 */
export function fitText(text: string, font: DocumentFont, size: number, width: number): string {
  const collapse = (value: string) => value.replace(/\s+/g, " ").trim();
  // Collapsed again after the reduction: a dropped character between blanks leaves two.
  let fitted = collapse(reduceToFont(collapse(text), font.canDraw));
  const widthOf = (value: string) => font.widthOf(value, size);
  while (fitted && widthOf(fitted) > width && fitted.length > 4) fitted = `${fitted.slice(0, -4).trimEnd()}...`;
  return fitted && widthOf(fitted) <= width ? fitted : "";
}

interface TextStyle {
  font: DocumentFont;
  size: number;
  color: RGB;
  max: number;
}

function drawLeft(page: PDFPage, text: string, x: number, y: number, style: TextStyle): void {
  const fitted = fitText(text, style.font, style.size, style.max);
  if (fitted) page.drawText(fitted, { x, y, size: style.size, font: style.font.font, color: style.color });
}

/** Draws the text so that it ends at x. */
function drawRight(page: PDFPage, text: string, x: number, y: number, style: TextStyle): void {
  const fitted = fitText(text, style.font, style.size, style.max);
  if (!fitted) return;
  const width = style.font.widthOf(fitted, style.size);
  page.drawText(fitted, { x: x - width, y, size: style.size, font: style.font.font, color: style.color });
}

function box(page: PDFPage, x: number, y: number, width: number, height: number, fill: RGB, border?: RGB): void {
  page.drawRectangle({ x, y, width, height, color: fill, ...(border ? { borderColor: border, borderWidth: 0.8 } : {}) });
}

async function loadImageAsPng(url: string): Promise<Uint8Array> {
  const image = new Image();
  // A stored logo that the page must read first (the serve mode) is drawn from a Blob address.
  const read = needsReading(url) ? URL.createObjectURL(await fetchStoredFile(url)) : null;
  image.src = read ?? url;
  try {
    await image.decode();
  } finally {
    if (read) URL.revokeObjectURL(read);
  }
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, image.naturalWidth);
  canvas.height = Math.max(1, image.naturalHeight);
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no canvas");
  context.drawImage(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("no image");
  return new Uint8Array(await blob.arrayBuffer());
}

/** The sender's logo embedded in the PDF, or undefined when there is none or it cannot be used. */
export async function embedLogo(pdf: PDFDocument, logoDataUrl: string | undefined): Promise<PDFImage | undefined> {
  const url = logoDataUrl?.trim();
  if (!url) return undefined;
  try {
    const dataUrl = /^data:image\/([^;,]*)[^,]*;base64,(.*)$/is.exec(url);
    if (dataUrl) {
      const type = dataUrl[1].toLowerCase();
      const bytes = base64ToBytes(dataUrl[2]);
      if (type === "jpeg" || type === "jpg") return await pdf.embedJpg(bytes);
      if (type === "png") return await pdf.embedPng(bytes);
    }
    return await pdf.embedPng(await loadImageAsPng(url));
  } catch {
    return undefined;
  }
}

/** Everything the shared layout draws; the kinds differ only in these values. */
interface PdfLayout {
  title: string;
  titleRight: number;
  titleSize: number;
  titleMax: number;
  numberMax: number;
  number: string;
  dateLine: string;
  secondLine: string;
  customer: Customer | null | undefined;
  sender: SenderProfile;
  items: readonly InvoiceItem[];
  noteLine: string;
  taxLine: string;
  bankLine: string;
  modeLine?: string;
}

/**
 * The text broken into lines that each fit the width: white space collapsed, the characters reduced
 * to the font, broken between words, a word wider than a line between its characters. Nothing is
 * left out; an empty text gives no line.
 */
export function wrapText(text: string, font: DocumentFont, size: number, width: number): string[] {
  return wrapToFit(text, font.canDraw, (line) => font.widthOf(line, size) <= width);
}

const DESCRIPTION_WIDTH = 180;
/** The last row stands high enough for the totals box (92 high, 8 below the table) above the note line at 170. */
const TOTALS_LIMIT = 290;

async function renderDocumentPdf(layout: PdfLayout): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const fonts = await embedDocumentFonts(pdf);
  const regular = (size: number, color: RGB, max: number): TextStyle => ({ font: fonts.regular, size, color, max });
  const bold = (size: number, color: RGB, max: number): TextStyle => ({ font: fonts.bold, size, color, max });
  const { sender, customer } = layout;
  const newPage = () => {
    const added = pdf.addPage([595, 842]);
    added.drawRectangle({ x: 0, y: 0, width: 595, height: 842, color: rgb(0.985, 0.985, 0.975) });
    return added;
  };
  const page = newPage();

  const logo = await embedLogo(pdf, sender.logoDataUrl);
  let senderTop: number;
  let rule: number;
  if (logo) {
    const scale = Math.min(1, 164 / logo.width, 42 / logo.height);
    const height = logo.height * scale;
    page.drawImage(logo, { x: 54, y: 780 - height, width: logo.width * scale, height });
    senderTop = 780 - height - 16;
    rule = 660;
  } else {
    drawLeft(page, sender.name, 54, 768, bold(24, INK, 220));
    senderTop = 747;
    rule = 690;
  }
  drawLeft(page, sender.name, 54, senderTop, bold(10, INK, 230));
  drawLeft(page, sender.ownerName ?? "", 54, senderTop - 15, regular(9, GREY, 230));
  drawLeft(page, senderAddressLine(sender), 54, senderTop - 30, regular(9, GREY, 230));
  drawLeft(page, senderContactLine(sender), 54, senderTop - 45, regular(9, GREY, 230));

  drawRight(page, layout.title, layout.titleRight, 760, bold(layout.titleSize, INK, layout.titleMax));
  drawRight(page, layout.number, layout.titleRight, 735, bold(12, TEAL, layout.numberMax));
  page.drawLine({ start: { x: 54, y: rule }, end: { x: 541, y: rule }, thickness: 1.4, color: INK });

  const boxes = rule - 136;
  box(page, 54, boxes, 230, 113, BOX_FILL, LINE);
  drawLeft(page, "EMPFÄNGER", 66, boxes + 88, bold(8, TEAL, 210));
  drawLeft(page, customerName(customer) || "Empfänger offen", 66, boxes + 64, bold(12, INK, 195));
  if (customer) {
    drawLeft(page, customer.contactName ?? "", 66, boxes + 44, regular(10, INK, 195));
    drawLeft(page, customer.street ?? "", 66, boxes + 25, regular(10, INK, 195));
    drawLeft(page, postcodeAndCity(customer), 66, boxes + 7, regular(10, INK, 195));
  }
  box(page, 324, boxes, 190, 113, BOX_FILL, LINE);
  drawLeft(page, "DOKUMENT", 337, boxes + 88, bold(8, TEAL, 160));
  drawLeft(page, layout.number, 337, boxes + 64, bold(10, INK, 150));
  drawLeft(page, layout.dateLine, 337, boxes + 44, regular(9, INK, 150));
  drawLeft(page, layout.secondLine, 337, boxes + 25, regular(9, INK, 150));
  if (customer?.vatId?.trim()) drawLeft(page, `USt-ID: ${customer.vatId.trim()}`, 337, boxes + 7, regular(9, INK, 150));

  const descriptions = layout.items.map((item) => wrapText(item.description ?? "", fonts.regular, 9, DESCRIPTION_WIDTH));
  const tablePages = layoutItemTable(layout.items, descriptions, boxes - 55, TOTALS_LIMIT);
  const separator = (target: PDFPage, y: number) =>
    target.drawLine({ start: { x: 64, y: y + 10 }, end: { x: 531, y: y + 10 }, thickness: 0.5, color: rgb(0.9, 0.92, 0.93) });
  const carryRow = (target: PDFPage, y: number, cents: number) => {
    drawRight(target, "Übertrag", 452, y, bold(9, GREY, 120));
    drawRight(target, formatEuro(centsToEuros(cents)), 525, y, bold(9, INK, 68));
  };
  let frameBottom = 0;
  tablePages.forEach((table, index) => {
    let target = page;
    if (index > 0) {
      target = newPage();
      drawLeft(target, sender.name, 54, 790, bold(10, INK, 260));
      drawRight(target, `${layout.title} ${layout.number}`, 541, 790, bold(12, INK, 230));
      target.drawLine({ start: { x: 54, y: 774 }, end: { x: 541, y: 774 }, thickness: 1.4, color: INK });
    }
    const band = table.band;
    // The frame keeps its size of a short table and grows with a longer one.
    frameBottom = Math.min(band - 150, table.bottom - 4);
    target.drawRectangle({ x: 54, y: band, width: 487, height: 28, color: rgb(0.94, 0.97, 0.96) });
    target.drawRectangle({ x: 54, y: frameBottom, width: 487, height: band + 28 - frameBottom, borderColor: LINE, borderWidth: 0.8 });
    drawLeft(target, "POSITION", 66, band + 10, bold(8, GREY, 160));
    drawLeft(target, "MENGE", 275, band + 10, bold(8, GREY, 50));
    drawLeft(target, "EINZELPREIS", 330, band + 10, bold(8, GREY, 76));
    drawLeft(target, "UST", 424, band + 10, bold(8, GREY, 44));
    drawLeft(target, "GESAMT", 482, band + 10, bold(8, GREY, 58));
    if (table.carriedIn !== undefined) carryRow(target, band - 17, table.carriedIn);
    table.rows.forEach((row, rowIndex) => {
      const { item, y } = row;
      if (rowIndex > 0 || table.carriedIn !== undefined) separator(target, y);
      row.lines.forEach((line, lineIndex) => drawLeft(target, line, 66, y - LINE_HEIGHT * lineIndex, regular(9, INK, DESCRIPTION_WIDTH)));
      if (!row.amounts) return;
      drawRight(target, pdfNumber(item.quantity), 310, y, regular(9, INK, 42));
      drawRight(target, formatEuro(item.unitPrice), 395, y, regular(9, INK, 70));
      drawRight(target, `${pdfNumber(item.vatRate)}%`, 452, y, regular(9, INK, 38));
      drawRight(target, formatEuro(invoiceTotals([item]).gross), 525, y, bold(9, INK, 68));
    });
    if (table.carriedOut) {
      separator(target, table.carriedOut.y);
      carryRow(target, table.carriedOut.y, table.carriedOut.cents);
    }
  });
  const pages = pdf.getPages();
  const lastPage = pages[pages.length - 1];

  const totals = invoiceTotals(layout.items);
  const totalsBox = frameBottom - 100;
  box(lastPage, 352, totalsBox, 164, 92, rgb(0.97, 0.98, 0.97), LINE);
  drawLeft(lastPage, "Netto", 370, totalsBox + 66, regular(10, INK, 65));
  drawRight(lastPage, formatEuro(totals.net), 500, totalsBox + 66, bold(10, INK, 82));
  drawLeft(lastPage, "Umsatzsteuer", 370, totalsBox + 42, regular(10, INK, 82));
  drawRight(lastPage, formatEuro(totals.vat), 500, totalsBox + 42, bold(10, INK, 82));
  lastPage.drawRectangle({ x: 352, y: totalsBox, width: 164, height: 34, color: INK });
  drawLeft(lastPage, "Brutto", 370, totalsBox + 12, bold(12, WHITE, 60));
  drawRight(lastPage, formatEuro(totals.gross), 500, totalsBox + 12, bold(12, WHITE, 86));
  drawLeft(lastPage, layout.noteLine, 54, 170, regular(9, GREY, 480));

  pages.forEach((target, index) => {
    drawLeft(target, layout.taxLine, 54, 132, regular(8, GREY, 480));
    drawLeft(target, layout.bankLine, 54, 118, regular(8, GREY, 480));
    if (layout.modeLine) drawLeft(target, layout.modeLine, 54, 104, regular(8, GREY, 480));
    if (pages.length > 1) drawRight(target, `Seite ${index + 1} von ${pages.length}`, 541, 60, regular(8, GREY, 120));
  });
  return pdf.save();
}

export async function renderQuotePdf(quote: Quote, customer: Customer | null | undefined, sender: SenderProfile = sampleSenderProfile): Promise<Uint8Array> {
  return renderDocumentPdf({
    title: "Angebot",
    titleRight: 500,
    titleSize: 30,
    titleMax: 165,
    numberMax: 125,
    number: quote.quoteNumber,
    dateLine: `Angebotsdatum: ${formatGermanDate(quote.quoteDate)}`,
    secondLine: `Gültig bis: ${formatGermanDate(quote.validUntil)}`,
    customer,
    sender,
    items: quote.items,
    noteLine: "Dieses Angebot ist freibleibend bis zur schriftlichen Annahme.",
    taxLine: quotePdfTaxLine(sender),
    bankLine: quotePdfBankLine(sender),
  });
}

export async function renderInvoicePdf(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  options: { mode?: DocumentMode } = {},
): Promise<Uint8Array> {
  // The draft texts belong to the HTML preview; a PDF of a draft reads as a plain print.
  const mode = options.mode === "draft" || !options.mode ? "plain" : options.mode;
  return renderDocumentPdf({
    title: mode === "hybrid-einvoice" ? "E-Rechnung" : "Rechnung",
    titleRight: 520,
    titleSize: 30,
    titleMax: 215,
    numberMax: 150,
    number: invoice.invoiceNumber,
    dateLine: `Rechnungsdatum: ${formatGermanDate(invoice.invoiceDate)}`,
    secondLine: `Leistungsdatum: ${formatGermanDate(invoice.serviceDate)}`,
    customer,
    sender,
    items: invoice.items,
    noteLine: `Fällig bis ${formattedDueDate(invoice)}.`,
    taxLine: senderTaxLine(sender),
    bankLine: senderBankLine(sender),
    modeLine: modeLine(mode),
  });
}

function creditNoteTitle(mode: DocumentMode, reference: CancellationReference | undefined): string {
  if (mode === "cancellation") return reference ? "Storno zur Gutschrift" : "Stornorechnung";
  return mode === "hybrid-credit-note" ? "E-Gutschrift" : "Gutschrift";
}

function creditNoteNoteLine(document: Invoice, mode: DocumentMode, reference: CancellationReference | undefined): string {
  const invoiceDate = formatGermanDate(document.invoiceDate);
  if (mode === "cancellation" && reference) {
    return `Storno zur ${reference.documentLabel} ${reference.documentNumber} vom ${formatGermanDate(reference.documentDate)}. Grund: ${reference.reason?.trim() || "-"}`;
  }
  if (mode === "cancellation") {
    return `Storno zur Rechnung ${document.invoiceNumber} vom ${invoiceDate}. Grund: ${document.cancellationReason?.trim() || "-"}`;
  }
  return `Gutschrift zur Rechnung ${document.invoiceNumber} vom ${invoiceDate}.`;
}

export async function renderCreditNotePdf(
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  creditNoteNumber?: string,
  options: CreditNotePdfOptions = {},
): Promise<Uint8Array> {
  const mode = options.mode === "draft" || !options.mode ? "plain" : options.mode;
  const reference = options.cancellationReference;
  const issueDate = formatGermanDate(options.issueDate || todayUtc());
  return renderDocumentPdf({
    title: creditNoteTitle(mode, reference),
    titleRight: 520,
    titleSize: mode === "cancellation" ? 23 : 30,
    titleMax: 250,
    numberMax: 150,
    number: creditNoteNumberOf(document, creditNoteNumber),
    dateLine: `${mode === "cancellation" ? "Stornodatum" : "Gutschriftdatum"}: ${issueDate}`,
    secondLine: reference ? `Zur ${reference.documentLabel}: ${reference.documentNumber}` : `Zur Rechnung: ${document.invoiceNumber}`,
    customer,
    sender,
    items: document.items,
    noteLine: creditNoteNoteLine(document, mode, reference),
    taxLine: senderTaxLine(sender),
    bankLine: senderBankLine(sender),
    modeLine: modeLine(mode),
  });
}

export async function renderCancellationPdf(invoice: Invoice, customer: Customer | null | undefined, sender?: SenderProfile): Promise<Uint8Array> {
  return renderCreditNotePdf({ ...invoice, items: negatedItems(invoice.items) }, customer, sender, cancellationNumberOf(invoice), {
    mode: "cancellation",
    issueDate: invoice.cancellationDate,
  });
}

export async function renderCreditNoteCancellationPdf(
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile | undefined,
  cancellationNumber: string,
  creditNoteNumber: string,
  creditNoteDate: string,
  cancellationDate: string,
  reason: string,
): Promise<Uint8Array> {
  return renderCreditNotePdf(document, customer, sender, cancellationNumber, {
    mode: "cancellation",
    issueDate: cancellationDate,
    cancellationReference: { documentLabel: "E-Gutschrift", documentNumber: creditNoteNumber, documentDate: creditNoteDate, reason },
  });
}

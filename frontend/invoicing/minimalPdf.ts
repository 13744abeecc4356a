// An invoice written as PDF 1.4 text by hand, for the print pack: no PDF writer, no fonts or
// images to load, nothing to wait for (only the standard fonts' widths are looked up, to wrap long
// item texts). It uses Helvetica and Helvetica-Bold in WinAnsi, so the file is pure ASCII and its
// cross-reference offsets are plain string lengths. A long item table continues on further pages.

import { centsToEuros, formatEuro } from "../data/money";
import { invoiceTotals } from "../rules/invoices";
import { formatGermanDate } from "../data/calendarDate";
import type { Customer, Invoice, SenderProfile } from "./types";
import {
  customerName,
  formattedDueDate,
  pdfNumber,
  postcodeAndCity,
  senderBankLine,
  senderTaxLine,
} from "./documentTexts";
import { StandardFontEmbedder, StandardFonts } from "pdf-lib";
import { layoutItemTable, LINE_HEIGHT, type TablePage } from "./itemTable";
import { isWinAnsi, pdfLiteral, wrapToFit } from "./pdfCharacters";

export interface MinimalPdfOptions {
  mode?: string;
}

type Font = "F1" | "F2";

const INK = "0.02 0.08 0.15";
const GREY = "0.18 0.24 0.32";
const TEAL = "0.00 0.55 0.48";
const FRAME = "0.83 0.86 0.88";
const FOOTER_GREY = "0.35 0.40 0.48";

/** Room of the description column, up to the quantity at x 273. */
const DESCRIPTION_WIDTH = 195;
/** The last row stands high enough for the totals box (26 below the table, 92 high) above the footer text at 170. */
const TOTALS_LIMIT = 304;

function text(value: string, x: number, y: number, size: number, font: Font = "F1", colour: string = INK): string {
  if (!value.trim()) return "";
  return ["BT", `${colour} rg`, `/${font} ${size} Tf`, `1 0 0 1 ${x} ${y} Tm`, `(${pdfLiteral(value)}) Tj`, "ET"].join("\n");
}

function line(x1: number, y1: number, x2: number, y2: number, colour: string, width: number): string {
  return ["q", `${colour} RG`, `${width} w`, `${x1} ${y1} m`, `${x2} ${y2} l`, "S", "Q"].join("\n");
}

function frame(x: number, y: number, w: number, h: number, colour: string, width: number): string {
  return ["q", `${colour} RG`, `${width} w`, `${x} ${y} ${w} ${h} re`, "S", "Q"].join("\n");
}

function filledBox(x: number, y: number, w: number, h: number, colour: string): string {
  return ["q", `${colour} rg`, `${x} ${y} ${w} ${h} re`, "f", "Q"].join("\n");
}

let helvetica: StandardFontEmbedder | undefined;

/** The description in lines that fit the column in Helvetica 9: broken between words, a longer word between its characters. */
function descriptionLines(description: string): string[] {
  helvetica ??= StandardFontEmbedder.for(StandardFonts.Helvetica as unknown as Parameters<typeof StandardFontEmbedder.for>[0]);
  const font = helvetica;
  return wrapToFit(description, isWinAnsi, (line) => font.widthOfTextAtSize(line, 9) <= DESCRIPTION_WIDTH);
}

function tableHead(band: number): string[] {
  return [
    filledBox(54, band, 487, 28, "0.94 0.97 0.96"),
    text("POSITION", 66, band + 10, 8, "F2", GREY),
    text("MENGE", 268, band + 10, 8, "F2", GREY),
    text("EINZELPREIS", 328, band + 10, 8, "F2", GREY),
    text("UST", 422, band + 10, 8, "F2", GREY),
    text("GESAMT", 478, band + 10, 8, "F2", GREY),
  ];
}

/** The rows of one page of the item table, with the carried totals; the frame's lower edge. */
function tableRows(table: TablePage): { operators: string[]; frameBottom: number } {
  const operators: string[] = [];
  const separator = (y: number) => line(64, y + 10, 531, y + 10, "0.90 0.92 0.93", 0.5);
  const carried = (y: number, cents: number) => [text("Übertrag", 380, y, 9, "F2", GREY), text(formatEuro(centsToEuros(cents)), 478, y, 9, "F2", INK)];
  if (table.carriedIn !== undefined) operators.push(...carried(table.band - 17, table.carriedIn));
  table.rows.forEach((row, index) => {
    const { item, y } = row;
    if (index > 0 || table.carriedIn !== undefined) operators.push(separator(y));
    row.lines.forEach((entry, lineIndex) => operators.push(text(entry, 66, y - LINE_HEIGHT * lineIndex, 9, "F1", INK)));
    if (!row.amounts) return;
    operators.push(
      text(pdfNumber(item.quantity), 273, y, 9, "F1", INK),
      text(formatEuro(item.unitPrice), 328, y, 9, "F1", INK),
      text(`${pdfNumber(item.vatRate)}%`, 424, y, 9, "F1", INK),
      text(formatEuro(invoiceTotals([item]).gross), 478, y, 9, "F2", INK),
    );
  });
  if (table.carriedOut) operators.push(separator(table.carriedOut.y), ...carried(table.carriedOut.y, table.carriedOut.cents));
  // The frame keeps its size of a short table and grows with a longer one.
  return { operators, frameBottom: Math.min(table.band - 120, table.bottom - 4) };
}

function pageContents(invoice: Invoice, customer: Customer | null | undefined, sender: SenderProfile, options: MinimalPdfOptions): string[] {
  const totals = invoiceTotals(invoice.items);
  const title = options.mode === "hybrid-einvoice" ? "E-Rechnung" : "Rechnung";
  const senderAddress = [sender.street?.trim(), postcodeAndCity(sender)].filter(Boolean).join(", ");
  const operators: string[] = [
    filledBox(0, 0, 595, 842, "0.985 0.985 0.975"),
    text(sender.name ?? "", 54, 768, 17, "F2", INK),
    text(senderAddress, 54, 747, 9, "F1", GREY),
    text(sender.email ?? "", 54, 733, 9, "F1", GREY),
    text(title, 432, 768, 24, "F2", INK),
    text(invoice.invoiceNumber ?? "", 433, 746, 10, "F2", TEAL),
    line(54, 706, 541, 706, INK, 1.2),
    text("EMPFÄNGER", 62, 671, 8, "F2", TEAL),
    frame(54, 585, 230, 98, FRAME, 0.8),
    text(customerName(customer) || "Empfänger offen", 66, 642, 10, "F2", INK),
  ];
  if (customer) {
    operators.push(
      text(customer.contactName ?? "", 66, 625, 9, "F1", GREY),
      text(customer.street ?? "", 66, 609, 9, "F1", GREY),
      text(postcodeAndCity(customer), 66, 593, 9, "F1", GREY),
    );
  }
  const serviceDate = invoice.serviceDate ? formatGermanDate(invoice.serviceDate) : "-";
  operators.push(
    text("DOKUMENT", 332, 671, 8, "F2", TEAL),
    frame(324, 585, 190, 98, FRAME, 0.8),
    text(`Rechnungsdatum: ${formatGermanDate(invoice.invoiceDate)}`, 337, 642, 9, "F1", GREY),
    text(`Leistungsdatum: ${serviceDate}`, 337, 622, 9, "F1", GREY),
    text(`Gesamt: ${formatEuro(totals.gross)}`, 337, 602, 9, "F2", INK),
  );
  const tables = layoutItemTable(invoice.items, invoice.items.map((item) => descriptionLines(item.description ?? "")), 530, TOTALS_LIMIT);
  const pages: string[][] = tables.map((table, index) => {
    const page = index === 0 ? operators : [filledBox(0, 0, 595, 842, "0.985 0.985 0.975"), text(sender.name ?? "", 54, 790, 10, "F2", INK), text(`${title} ${invoice.invoiceNumber ?? ""}`, 360, 790, 10, "F2", INK), line(54, 774, 541, 774, INK, 1.2)];
    const rows = tableRows(table);
    page.push(...tableHead(table.band), frame(54, rows.frameBottom, 487, table.band + 28 - rows.frameBottom, FRAME, 0.8), ...rows.operators);
    if (index === tables.length - 1) {
      const box = rows.frameBottom - 118;
      page.push(
        filledBox(352, box, 164, 92, "0.97 0.98 0.97"),
        frame(352, box, 164, 92, FRAME, 0.8),
        text("Netto", 370, box + 66, 10, "F1", GREY),
        text(formatEuro(totals.net), 452, box + 66, 10, "F2", INK),
        text("Umsatzsteuer", 370, box + 42, 10, "F1", GREY),
        text(formatEuro(totals.vat), 452, box + 42, 10, "F2", INK),
        line(370, box + 26, 500, box + 26, FRAME, 0.8),
        text("Brutto", 370, box + 7, 12, "F2", INK),
        text(formatEuro(totals.gross), 452, box + 7, 12, "F2", INK),
        text(`Fällig bis ${formattedDueDate(invoice)}.`, 54, 170, 9, "F1", GREY),
      );
    }
    page.push(text(senderTaxLine(sender), 54, 132, 8, "F1", FOOTER_GREY), text(senderBankLine(sender), 54, 118, 8, "F1", FOOTER_GREY));
    if (tables.length > 1) page.push(text(`Seite ${index + 1} von ${tables.length}`, 480, 60, 8, "F1", FOOTER_GREY));
    return page;
  });
  return pages.map((page) => page.filter(Boolean).join("\n"));
}

/** The invoice as a PDF 1.4 file (ASCII bytes): one page, or more for a long item table. */
export function writeMinimalPdf(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  options: MinimalPdfOptions = {},
): Uint8Array {
  const contents = pageContents(invoice, customer, sender, options);
  // Objects: catalog, page tree, the two fonts, then a page and its content per page.
  const pageObject = (index: number) => 5 + 2 * index;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${contents.map((_, index) => `${pageObject(index)} 0 R`).join(" ")}] /Count ${contents.length} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    ...contents.flatMap((content, index) => [
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ${pageObject(index) + 1} 0 R >>`,
      // Every character of the content is ASCII, so its length in characters is its length in bytes.
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    ]),
  ];
  let file = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((object, index) => {
    offsets.push(file.length);
    file += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = file.length;
  file += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) file += `${String(offset).padStart(10, "0")} 00000 n \n`;
  file += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`;
  return new TextEncoder().encode(file);
}

// A one-page invoice written as PDF 1.4 text by hand, for the print pack: no PDF library, no fonts
// or images to load, nothing to wait for. It uses the standard fonts Helvetica and Helvetica-Bold
// in WinAnsi, so the file is pure ASCII and its cross-reference offsets are plain string lengths.

import { formatEuro } from "../rules/money";
import { invoiceTotals } from "../rules/invoices";
import { formatGermanDate } from "../rules/texts";
import type { Customer, Invoice, SenderProfile } from "./types";
import {
  customerName,
  formattedDueDate,
  pdfNumber,
  postcodeAndCity,
  senderBankLine,
  senderTaxLine,
} from "./documentTexts";
import { pdfLiteral } from "./pdfCharacters";

export interface MinimalPdfOptions {
  mode?: string;
}

type Font = "F1" | "F2";

const INK = "0.02 0.08 0.15";
const GREY = "0.18 0.24 0.32";
const TEAL = "0.00 0.55 0.48";
const FRAME = "0.83 0.86 0.88";
const FOOTER_GREY = "0.35 0.40 0.48";

const DESCRIPTION_LIMIT = 34;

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

/** White space made single blanks; more than 34 characters shortened to 33 and "…". */
function shortDescription(description: string): string {
  const collapsed = [...description.replace(/\s+/g, " ").trim()];
  return collapsed.length > DESCRIPTION_LIMIT ? `${collapsed.slice(0, DESCRIPTION_LIMIT - 1).join("")}…` : collapsed.join("");
}

function pageContent(invoice: Invoice, customer: Customer | null | undefined, sender: SenderProfile, options: MinimalPdfOptions): string {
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
    filledBox(54, 530, 487, 28, "0.94 0.97 0.96"),
    frame(54, 410, 487, 148, FRAME, 0.8),
    text("POSITION", 66, 540, 8, "F2", GREY),
    text("MENGE", 268, 540, 8, "F2", GREY),
    text("EINZELPREIS", 328, 540, 8, "F2", GREY),
    text("UST", 422, 540, 8, "F2", GREY),
    text("GESAMT", 478, 540, 8, "F2", GREY),
  );
  invoice.items.slice(0, 8).forEach((item, row) => {
    const y = 513 - 22 * row;
    if (row > 0) operators.push(line(64, y + 10, 531, y + 10, "0.90 0.92 0.93", 0.5));
    operators.push(
      text(shortDescription(item.description ?? ""), 66, y, 9, "F1", INK),
      text(pdfNumber(item.quantity), 273, y, 9, "F1", INK),
      text(formatEuro(item.unitPrice), 328, y, 9, "F1", INK),
      text(`${pdfNumber(item.vatRate)}%`, 424, y, 9, "F1", INK),
      text(formatEuro(invoiceTotals([item]).gross), 478, y, 9, "F2", INK),
    );
  });
  operators.push(
    filledBox(352, 292, 164, 92, "0.97 0.98 0.97"),
    frame(352, 292, 164, 92, FRAME, 0.8),
    text("Netto", 370, 358, 10, "F1", GREY),
    text(formatEuro(totals.net), 452, 358, 10, "F2", INK),
    text("Umsatzsteuer", 370, 334, 10, "F1", GREY),
    text(formatEuro(totals.vat), 452, 334, 10, "F2", INK),
    line(370, 318, 500, 318, FRAME, 0.8),
    text("Brutto", 370, 299, 12, "F2", INK),
    text(formatEuro(totals.gross), 452, 299, 12, "F2", INK),
    text(`Fällig bis ${formattedDueDate(invoice)}.`, 54, 170, 9, "F1", GREY),
    text(senderTaxLine(sender), 54, 132, 8, "F1", FOOTER_GREY),
    text(senderBankLine(sender), 54, 118, 8, "F1", FOOTER_GREY),
  );
  return operators.filter(Boolean).join("\n");
}

/** The invoice as a one-page PDF 1.4 file (ASCII bytes). */
export function writeMinimalPdf(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  options: MinimalPdfOptions = {},
): Uint8Array {
  const content = pageContent(invoice, customer, sender, options);
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    // Every character of the content is ASCII, so its length in characters is its length in bytes.
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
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

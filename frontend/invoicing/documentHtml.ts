// The print previews of the invoicing documents: each kind becomes one `DocumentContent`, and one
// page builder turns that into a complete HTML page with its own styles, which the preview window
// shows and the browser prints. Every text from the records is escaped, in content and attributes.

import { invoiceTotals } from "../rules/invoices";
import { formatEuro } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import {
  cancellationNumberOf,
  creditNoteNumberOf,
  formattedDueDate,
  germanNumber,
  modeLine,
  negatedItems,
  postcodeAndCity,
  sampleSenderProfile,
  senderAddressLine,
  senderBankLine,
  senderContactLine,
  senderTaxLine,
  todayUtc,
  type DocumentMode,
} from "./documentTexts";
import type { Customer, Invoice, InvoiceItem, Quote, SenderProfile } from "./types";

export type { DocumentMode } from "./documentTexts";

/** What the HTML preview shows of a document. */
export interface DocumentContent {
  /** The document's title. */
  kind: string;
  number: string;
  dateLabel: string;
  date: string;
  secondaryLabel: string;
  secondaryDate: string;
  /** Shown in place of the second date when given. */
  secondaryValue?: string;
  customer: Customer | null | undefined;
  sender: SenderProfile;
  items: readonly InvoiceItem[];
  note?: string;
  footerNote: string;
  documentMode: DocumentMode;
}

const HTML_ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#039;" };

export function escapeHtml(value: unknown): string {
  return String(value ?? "").replace(/[&<>"']/g, (character) => HTML_ENTITIES[character]);
}

function htmlItemGross(item: InvoiceItem): number {
  return item.quantity * item.unitPrice * (1 + item.vatRate / 100);
}

const STYLES = `
*{box-sizing:border-box}
html,body{margin:0;padding:0}
body{background:#eef5f4;color:#07182f;font-family:Inter,system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;font-size:13px;line-height:1.45}
.toolbar{position:sticky;top:0;z-index:1;display:flex;align-items:center;justify-content:space-between;gap:12px;padding:10px 14px;background:#07182f;color:#fff}
.toolbar button{font:inherit;font-weight:700;padding:7px 14px;border:0;border-radius:6px;background:#159b8b;color:#fff;cursor:pointer}
.sheet{width:min(210mm,calc(100vw - 28px));min-height:297mm;margin:14px auto;padding:22mm 18mm;background:#fff;border:1px solid #d9e2e5;border-radius:8px;box-shadow:0 10px 30px rgba(7,24,47,.08)}
.head{display:flex;justify-content:space-between;align-items:flex-start;gap:24px;padding-bottom:16px;border-bottom:2px solid #07182f}
.logo{max-width:58mm;max-height:22mm;display:block;margin-bottom:8px}
.brand{font-size:24px;font-weight:800;margin-bottom:6px}
.sender div{color:#4c5d6b}.sender .firm{color:#07182f;font-weight:700}.sender .brand{color:#07182f}
.title{text-align:right}.title h1{margin:0;font-size:30px;line-height:1.1}.title .number{color:#159b8b;font-weight:700;margin-top:6px}
.boxes{display:grid;grid-template-columns:1fr 1fr;gap:18px;margin:22px 0}
.box{background:#f6faf9;border:1px solid #d9e2e5;border-radius:6px;padding:12px 14px}
.box h2{margin:0 0 6px;font-size:10px;letter-spacing:.08em;text-transform:uppercase;color:#159b8b}
.strong{font-weight:700}
table{width:100%;border-collapse:collapse;margin-top:6px}
th{font-size:10px;text-transform:uppercase;letter-spacing:.06em;color:#4c5d6b;text-align:left;background:#f6faf9;padding:8px;border-bottom:1px solid #d9e2e5}
td{padding:8px;border-bottom:1px solid #d9e2e5;vertical-align:top}
.num{text-align:right;white-space:nowrap}
.totals{margin:18px 0 0 auto;width:260px;border:1px solid #d9e2e5;border-radius:6px;overflow:hidden}
.totals div{display:flex;justify-content:space-between;padding:8px 12px}
.totals .gross{background:#07182f;color:#fff;font-weight:700;font-size:15px}
.note{margin-top:18px;padding:12px 14px;border-left:3px solid #159b8b;background:#f6faf9}
.footer{margin-top:28px;padding-top:10px;border-top:1px solid #d9e2e5;color:#4c5d6b;font-size:11px}
@page{size:A4;margin:0}
@media print{.toolbar{display:none}body{background:#fff}.sheet{width:210mm;margin:0;border:0;border-radius:0;box-shadow:none}}
`;

function lines(values: readonly string[], className = ""): string {
  const attribute = className ? ` class="${className}"` : "";
  return values.filter((value) => value.trim()).map((value) => `<div${attribute}>${escapeHtml(value)}</div>`).join("");
}

/** The complete preview page of a document. */
export function renderDocumentHtml(content: DocumentContent): string {
  const { sender, customer } = content;
  const heading = `${content.kind} ${content.number}`;
  const logo = sender.logoDataUrl?.trim()
    ? `<img class="logo" src="${escapeHtml(sender.logoDataUrl)}" alt="${escapeHtml(sender.logoFileName?.trim() || `${sender.name} Logo`)}">`
    : `<div class="brand">${escapeHtml(sender.name)}</div>`;
  const recipient = customer
    ? `<div class="strong">${escapeHtml(customer.companyName)}</div>${lines([customer.contactName ?? "", customer.street ?? "", postcodeAndCity(customer), customer.country ?? ""])}`
    : `<div class="strong">Kunde nicht ausgewählt</div>`;
  const secondValue = content.secondaryValue ?? formatGermanDate(content.secondaryDate);
  const documentLines = [
    `${content.dateLabel}: ${formatGermanDate(content.date)}`,
    `${content.secondaryLabel}: ${secondValue}`,
    customer?.vatId?.trim() ? `USt-ID: ${customer.vatId.trim()}` : "",
  ];
  const rows = content.items
    .map(
      (item) =>
        `<tr><td>${escapeHtml(item.description)}</td><td class="num">${germanNumber(item.quantity)}</td>` +
        `<td class="num">${escapeHtml(formatEuro(item.unitPrice))}</td><td class="num">${germanNumber(item.vatRate)} %</td>` +
        `<td class="num">${escapeHtml(formatEuro(htmlItemGross(item)))}</td></tr>`,
    )
    .join("");
  const totals = invoiceTotals(content.items);
  const note = content.note?.trim() ? `<section class="note">${escapeHtml(content.note)}</section>` : "";
  return `<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(heading)}</title>
<style>${STYLES}</style>
</head>
<body>
<div class="toolbar"><strong>${escapeHtml(heading)} - Druckvorschau</strong><button type="button" onclick="window.print()">Drucken / als PDF sichern</button></div>
<main class="sheet">
<header class="head"><div class="sender">${logo}${lines([sender.name], "firm")}${lines([sender.ownerName ?? "", senderAddressLine(sender), senderContactLine(sender)])}</div>
<div class="title"><h1>${escapeHtml(content.kind)}</h1><div class="number">${escapeHtml(content.number)}</div></div></header>
<section class="boxes"><div class="box"><h2>Empfänger</h2>${recipient}</div>
<div class="box"><h2>Dokument</h2><div class="strong">${escapeHtml(content.number)}</div>${lines(documentLines)}</div></section>
<table><thead><tr><th>Position</th><th class="num">Menge</th><th class="num">Einzelpreis</th><th class="num">USt</th><th class="num">Gesamt</th></tr></thead>
<tbody>${rows}</tbody></table>
<section class="totals"><div><span>Netto</span><span>${escapeHtml(formatEuro(totals.net))}</span></div><div><span>Umsatzsteuer</span><span>${escapeHtml(formatEuro(totals.vat))}</span></div><div class="gross"><span>Brutto</span><span>${escapeHtml(formatEuro(totals.gross))}</span></div></section>
${note}
<footer class="footer">${lines([content.footerNote, senderTaxLine(sender), senderBankLine(sender), modeLine(content.documentMode)])}</footer>
</main>
</body>
</html>
`;
}

export interface InvoiceDocumentOptions {
  mode?: DocumentMode;
}

export interface CreditNoteDocumentOptions {
  issueDate?: string;
  mode?: DocumentMode;
}

export function quoteContent(quote: Quote, customer: Customer | null | undefined, sender: SenderProfile = sampleSenderProfile): DocumentContent {
  return {
    kind: "Angebot",
    number: quote.quoteNumber,
    dateLabel: "Angebotsdatum",
    date: quote.quoteDate,
    secondaryLabel: "Gültig bis",
    secondaryDate: quote.validUntil,
    customer,
    sender,
    items: quote.items,
    footerNote: "Dieses Angebot ist freibleibend bis zur schriftlichen Annahme.",
    documentMode: "plain",
  };
}

function invoiceTitle(mode: DocumentMode): string {
  if (mode === "hybrid-einvoice") return "E-Rechnung";
  if (mode === "draft") return "Rechnungsentwurf";
  return "Rechnung";
}

export function invoiceContent(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  options: InvoiceDocumentOptions = {},
): DocumentContent {
  const mode = options.mode ?? "plain";
  return {
    kind: invoiceTitle(mode),
    number: invoice.invoiceNumber,
    dateLabel: "Rechnungsdatum",
    date: invoice.invoiceDate,
    secondaryLabel: "Leistungsdatum",
    secondaryDate: invoice.serviceDate,
    customer,
    sender,
    items: invoice.items,
    footerNote: mode === "draft" ? "Entwurf – noch keine endgültige Rechnung." : `Fällig bis ${formattedDueDate(invoice)}.`,
    documentMode: mode,
  };
}

export function creditNoteContent(
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  creditNoteNumber?: string,
  options: CreditNoteDocumentOptions = {},
): DocumentContent {
  const mode = options.mode ?? "plain";
  return {
    kind: mode === "hybrid-credit-note" ? "E-Gutschrift" : "Gutschrift",
    number: creditNoteNumberOf(document, creditNoteNumber),
    dateLabel: "Gutschriftdatum",
    date: options.issueDate || todayUtc(),
    secondaryLabel: "Zur Rechnung",
    secondaryDate: "",
    secondaryValue: document.invoiceNumber,
    customer,
    sender,
    items: document.items,
    footerNote: `Gutschrift zur Rechnung ${document.invoiceNumber} vom ${formatGermanDate(document.invoiceDate)}.`,
    documentMode: mode,
  };
}

export function cancellationContent(invoice: Invoice, customer: Customer | null | undefined, sender: SenderProfile = sampleSenderProfile): DocumentContent {
  const reason = invoice.cancellationReason?.trim();
  return {
    kind: "Stornorechnung",
    number: cancellationNumberOf(invoice),
    dateLabel: "Stornodatum",
    date: invoice.cancellationDate || todayUtc(),
    secondaryLabel: "Zur Rechnung",
    secondaryDate: "",
    secondaryValue: invoice.invoiceNumber,
    customer,
    sender,
    items: negatedItems(invoice.items),
    note: reason ? `Stornogrund: ${reason}` : undefined,
    footerNote: `Diese Stornorechnung hebt die Rechnung ${invoice.invoiceNumber} vom ${formatGermanDate(invoice.invoiceDate)} vollständig auf.`,
    documentMode: "cancellation",
  };
}

export function creditNoteCancellationContent(
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  cancellationNumber: string,
  creditNoteNumber: string,
  creditNoteDate: string,
  cancellationDate: string,
  reason: string,
): DocumentContent {
  return {
    kind: "Storno zur Gutschrift",
    number: cancellationNumber,
    dateLabel: "Stornodatum",
    date: cancellationDate,
    secondaryLabel: "Zur E-Gutschrift",
    secondaryDate: "",
    secondaryValue: creditNoteNumber,
    customer,
    sender,
    items: document.items,
    note: reason?.trim() ? `Stornogrund: ${reason.trim()}` : undefined,
    footerNote: `Dieses Dokument hebt die E-Gutschrift ${creditNoteNumber} vom ${formatGermanDate(creditNoteDate)} vollständig auf.`,
    documentMode: "cancellation",
  };
}

export function renderQuoteHtml(quote: Quote, customer: Customer | null | undefined, sender?: SenderProfile): string {
  return renderDocumentHtml(quoteContent(quote, customer, sender));
}

export function renderInvoiceHtml(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender?: SenderProfile,
  options: InvoiceDocumentOptions = {},
): string {
  return renderDocumentHtml(invoiceContent(invoice, customer, sender, options));
}

export function renderCreditNoteHtml(
  document: Invoice,
  customer: Customer | null | undefined,
  sender?: SenderProfile,
  creditNoteNumber?: string,
  options: CreditNoteDocumentOptions = {},
): string {
  return renderDocumentHtml(creditNoteContent(document, customer, sender, creditNoteNumber, options));
}

export function renderCancellationHtml(invoice: Invoice, customer: Customer | null | undefined, sender?: SenderProfile): string {
  return renderDocumentHtml(cancellationContent(invoice, customer, sender));
}

export function renderCreditNoteCancellationHtml(
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile | undefined,
  cancellationNumber: string,
  creditNoteNumber: string,
  creditNoteDate: string,
  cancellationDate: string,
  reason: string,
): string {
  return renderDocumentHtml(
    creditNoteCancellationContent(document, customer, sender, cancellationNumber, creditNoteNumber, creditNoteDate, cancellationDate, reason),
  );
}

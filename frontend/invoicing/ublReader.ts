// Reads the header figures of a received UBL invoice or credit note: number, date, parties, the
// amounts and the number of lines. It is a text scanner, not an XML parser: no document type, no
// entity expansion, no namespaces beyond ignoring prefixes. It never throws, and every scan moves
// forward only, so any input, however broken or large, is read in time linear in its length.

import { round2 } from "../rules/money";
import type { ValidationIssue } from "./eInvoiceValidation";

export type ReceivedEInvoiceFormat = "xrechnung-ubl" | "xrechnung-credit-note-ubl" | "unknown";

export interface ReceivedEInvoice {
  format: ReceivedEInvoiceFormat;
  invoiceNumber?: string;
  invoiceDate?: string;
  sellerName?: string;
  buyerName?: string;
  buyerReference?: string;
  /** Rounded to cents. */
  netAmount?: number;
  vatAmount?: number;
  grossAmount?: number;
  currency: "EUR";
  /** Number of invoice or credit-note lines. */
  lineCount: number;
  issues: ValidationIssue[];
}

/** Letters, digits, "_", ".", ":", "-" and everything past Latin-1's symbols: what a tag name holds. */
function isNameChar(code: number): boolean {
  return (
    (code >= 97 && code <= 122) ||
    (code >= 65 && code <= 90) ||
    (code >= 48 && code <= 58) ||
    code === 95 ||
    code === 46 ||
    code === 45 ||
    code === 0xb7 ||
    code >= 0xc0
  );
}

function nameEnd(text: string, from: number): number {
  let end = from;
  while (end < text.length && isNameChar(text.charCodeAt(end))) end += 1;
  return end;
}

function isBlank(char: string | undefined): boolean {
  return char === " " || char === "\n" || char === "\r" || char === "\t";
}

interface OpenTag {
  /** Index of "<". */
  start: number;
  /** Index after ">". */
  contentStart: number;
}

/**
 * Where a tag with this local name begins, from `from` on: any namespace prefix or none, any
 * letter case, attributes allowed. None when there is none or the tag is never closed by ">".
 */
function findOpenTag(text: string, localName: string, from: number, to: number = text.length): OpenTag | undefined {
  const wanted = localName.toLowerCase();
  let at = text.indexOf("<", from);
  while (at >= 0 && at < to) {
    const end = nameEnd(text, at + 1);
    const name = text.slice(at + 1, end);
    const local = name.slice(name.lastIndexOf(":") + 1).toLowerCase();
    const next = text[end];
    if (local === wanted && (next === ">" || next === "/" || next === undefined || isBlank(next))) {
      const close = text.indexOf(">", end);
      // Without any ">" further on there is no complete tag left in the text at all.
      if (close < 0 || close >= to) return undefined;
      return { start: at, contentStart: close + 1 };
    }
    at = text.indexOf("<", end > at + 1 ? end : at + 1);
  }
  return undefined;
}

/** The start of the next closing tag with this local name, and the index after it. */
function findCloseTag(text: string, localName: string, from: number, to: number = text.length): { start: number; end: number } | undefined {
  const wanted = localName.toLowerCase();
  let at = text.indexOf("</", from);
  while (at >= 0 && at < to) {
    const end = nameEnd(text, at + 2);
    const name = text.slice(at + 2, end);
    const local = name.slice(name.lastIndexOf(":") + 1).toLowerCase();
    if (local === wanted) {
      let after = end;
      while (after < text.length && isBlank(text[after])) after += 1;
      if (text[after] === ">" && after < to) return { start: at, end: after + 1 };
    }
    at = text.indexOf("</", end > at + 2 ? end : at + 2);
  }
  return undefined;
}

interface Range {
  from: number;
  to: number;
}

/** The content between the first opening tag of the name and the next closing tag of the name. */
function section(text: string, localName: string, within: Range): Range | undefined {
  const open = findOpenTag(text, localName, within.from, within.to);
  if (!open) return undefined;
  // A self-closing tag has no content.
  if (text[open.contentStart - 2] === "/") return { from: open.contentStart, to: open.contentStart };
  const close = findCloseTag(text, localName, open.contentStart, within.to);
  return close ? { from: open.contentStart, to: close.start } : undefined;
}

/** The text without its tags; a "<" that no ">" follows is kept as text. */
function withoutTags(content: string): string {
  let result = "";
  let at = 0;
  while (at < content.length) {
    const open = content.indexOf("<", at);
    if (open < 0) break;
    const close = content.indexOf(">", open);
    if (close < 0) break;
    result += content.slice(at, open);
    at = close + 1;
  }
  return result + content.slice(at);
}

function decodeEntities(text: string): string {
  return text
    .replace(/&apos;/g, "'")
    .replace(/&quot;/g, '"')
    .replace(/&gt;/g, ">")
    .replace(/&lt;/g, "<")
    .replace(/&amp;/g, "&");
}

/** The value of the first element of the name in the range: tags removed, trimmed, entities decoded; empty is absent. */
function valueOf(text: string, localName: string, within: Range | undefined): string | undefined {
  if (!within) return undefined;
  const range = section(text, localName, within);
  if (!range) return undefined;
  const value = decodeEntities(withoutTags(text.slice(range.from, range.to)).trim());
  return value === "" ? undefined : value;
}

/** "1234,56" reads as 1234.56; "1.234,56" becomes "1.234.56", which is no number. */
function amountOf(value: string | undefined): number | undefined {
  if (value === undefined) return undefined;
  const cleaned = value.replace(",", ".").replace(/[^0-9.-]/g, "");
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return undefined;
  const number = Number(cleaned);
  return Number.isFinite(number) ? round2(number) : undefined;
}

function countOpenTags(text: string, localName: string): number {
  const wanted = localName.toLowerCase();
  let count = 0;
  let at = text.indexOf("<");
  while (at >= 0) {
    const end = nameEnd(text, at + 1);
    const name = text.slice(at + 1, end);
    const next = text[end];
    if (name.slice(name.lastIndexOf(":") + 1).toLowerCase() === wanted && (next === ">" || next === "/" || isBlank(next))) {
      count += 1;
    }
    at = text.indexOf("<", end > at + 1 ? end : at + 1);
  }
  return count;
}

/** The header figures of a UBL invoice or credit note; "unknown" for any other text. */
export function readUblInvoice(xml: string): ReceivedEInvoice {
  const text = typeof xml === "string" ? xml.trim() : "";
  const isInvoice = text.includes("<Invoice") || text.includes(":Invoice");
  const isCreditNote = text.includes("<CreditNote") || text.includes(":CreditNote");
  if (!isInvoice && !isCreditNote) {
    return {
      format: "unknown",
      currency: "EUR",
      lineCount: 0,
      issues: [{ severity: "error", field: "Format", message: "Keine UBL-XRechnung oder UBL-Gutschrift erkannt." }],
    };
  }
  const whole: Range = { from: 0, to: text.length };
  const supplier = section(text, "AccountingSupplierParty", whole);
  const customer = section(text, "AccountingCustomerParty", whole);
  const monetary = section(text, "LegalMonetaryTotal", whole);
  const taxTotal = section(text, "TaxTotal", whole);

  const result: ReceivedEInvoice = {
    format: isCreditNote ? "xrechnung-credit-note-ubl" : "xrechnung-ubl",
    currency: "EUR",
    lineCount: countOpenTags(text, isCreditNote ? "CreditNoteLine" : "InvoiceLine"),
    issues: [],
  };
  const fields: Partial<ReceivedEInvoice> = {
    invoiceNumber: valueOf(text, "ID", whole),
    invoiceDate: valueOf(text, "IssueDate", whole),
    sellerName: valueOf(text, "Name", supplier),
    buyerName: valueOf(text, "Name", customer),
    buyerReference: valueOf(text, "BuyerReference", whole),
    grossAmount: amountOf(valueOf(text, "PayableAmount", monetary)) ?? amountOf(valueOf(text, "TaxInclusiveAmount", monetary)),
    netAmount: amountOf(valueOf(text, "TaxExclusiveAmount", monetary)) ?? amountOf(valueOf(text, "LineExtensionAmount", monetary)),
    vatAmount: amountOf(valueOf(text, "TaxAmount", taxTotal)),
  };
  for (const [key, value] of Object.entries(fields)) {
    if (value !== undefined) (result as unknown as Record<string, unknown>)[key] = value;
  }
  const warn = (field: string, message: string) => result.issues.push({ severity: "warning", field, message });
  if (result.invoiceNumber === undefined) warn("Rechnungsnummer", "Rechnungsnummer wurde nicht gefunden.");
  if (result.invoiceDate === undefined) warn("Rechnungsdatum", "Rechnungsdatum wurde nicht gefunden.");
  if (result.grossAmount === undefined) warn("Brutto", "Bruttobetrag wurde nicht gefunden.");
  return result;
}

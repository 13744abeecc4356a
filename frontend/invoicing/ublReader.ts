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

interface OpenTag {
  /** Index of "<". */
  start: number;
  /** Index after ">". */
  contentStart: number;
}

const patterns = new Map<string, { open: RegExp; close: RegExp }>();

// Tags of a local name with any prefix or none, in any letter case. A prefix cannot hold a blank,
// "<", ">", "/" or ":", so every attempt ends at the next of these: the search stays linear.
function tagPatterns(localName: string): { open: RegExp; close: RegExp } {
  let known = patterns.get(localName);
  if (!known) {
    known = {
      open: new RegExp(`<(?:[^\\s<>/:]*:)?${localName}(?=[\\s>/]|$)`, "gi"),
      close: new RegExp(`</(?:[^\\s<>/:]*:)?${localName}\\s*>`, "gi"),
    };
    patterns.set(localName, known);
  }
  return known;
}

/**
 * Where a tag with this local name begins, from `from` on, attributes allowed. None when there is
 * none before `to` or the tag is never closed by ">".
 */
function findOpenTag(text: string, localName: string, from: number, to: number = text.length): OpenTag | undefined {
  const pattern = tagPatterns(localName).open;
  pattern.lastIndex = from;
  const match = pattern.exec(text);
  if (!match || match.index >= to) return undefined;
  const close = text.indexOf(">", match.index + match[0].length);
  if (close < 0 || close >= to) return undefined;
  return { start: match.index, contentStart: close + 1 };
}

/** The start of the next closing tag with this local name. */
function findCloseTag(text: string, localName: string, from: number, to: number = text.length): { start: number } | undefined {
  const pattern = tagPatterns(localName).close;
  pattern.lastIndex = from;
  const match = pattern.exec(text);
  if (!match || match.index + match[0].length > to) return undefined;
  return { start: match.index };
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
  const pattern = tagPatterns(localName).open;
  pattern.lastIndex = 0;
  let count = 0;
  while (pattern.exec(text)) count += 1;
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

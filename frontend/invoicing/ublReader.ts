// Reads the header figures of a received UBL invoice or credit note: number, date, parties, the
// amounts, the currency and the number of lines. The text is parsed by the platform's XML parser
// (which decodes character references and CDATA and never loads anything from outside); a document
// with a document type declaration is refused before parsing, so no entity is ever expanded. The
// document is recognised by its root element alone. It never throws.

import { formatEuro, formatGermanAmount, round2 } from "../rules/money";
import type { ValidationIssue } from "./eInvoiceValidation";

export type ReceivedEInvoiceFormat = "xrechnung-ubl" | "xrechnung-credit-note-ubl" | "unknown";

export interface ReceivedEInvoice {
  format: ReceivedEInvoiceFormat;
  invoiceNumber?: string;
  invoiceDate?: string;
  sellerName?: string;
  /** The seller's VAT id and tax numbers as the document states them. */
  sellerTaxIds?: string[];
  buyerName?: string;
  buyerReference?: string;
  /** Rounded to cents, in the document's currency, as the document writes them (a credit note's positive). */
  netAmount?: number;
  vatAmount?: number;
  /** The invoice total with VAT. */
  grossAmount?: number;
  /** The amount still due, when the document states one. */
  payableAmount?: number;
  /** The document's currency code, "EUR" when it names none. */
  currency: string;
  /** Number of invoice or credit-note lines. */
  lineCount: number;
  issues: ValidationIssue[];
}

/** Larger e-invoice files are refused before reading: reading them would hold up the page. */
export const MAX_EINVOICE_BYTES = 10 * 1024 * 1024;
export const EINVOICE_TOO_LARGE_MESSAGE = "E-Rechnung ist größer als 10 MB und wird nicht gelesen. Bitte die Datei prüfen oder über „Belege hochladen“ als Beleg speichern.";

const UBL_INVOICE_NS = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
const UBL_CREDIT_NOTE_NS = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";

function unknownResult(message: string): ReceivedEInvoice {
  return { format: "unknown", currency: "EUR", lineCount: 0, issues: [{ severity: "error", field: "Format", message }] };
}

const NOT_UBL = "Keine UBL-XRechnung oder UBL-Gutschrift erkannt.";

function localNameOf(element: Element): string {
  return element.localName.toLowerCase();
}

/** Every element below `root` in document order, without recursion (nesting depth does not matter). */
function* descendants(root: Element): Generator<Element> {
  let node: Element | null = root.firstElementChild;
  while (node) {
    yield node;
    if (node.firstElementChild) {
      node = node.firstElementChild;
      continue;
    }
    while (node && node !== root && !node.nextElementSibling) node = node.parentElement;
    node = node && node !== root ? node.nextElementSibling : null;
  }
}

/** The first element of a local name (any prefix, any letter case) below `root`. */
function firstElement(root: Element | undefined, name: string): Element | undefined {
  if (!root) return undefined;
  const wanted = name.toLowerCase();
  for (const element of descendants(root)) if (localNameOf(element) === wanted) return element;
  return undefined;
}

function elementsNamed(root: Element | undefined, name: string): Element[] {
  if (!root) return [];
  const wanted = name.toLowerCase();
  return [...descendants(root)].filter((element) => localNameOf(element) === wanted);
}

/** A child of the document's root by that name, else the first such element anywhere in it. */
function headerElement(root: Element, name: string): Element | undefined {
  const wanted = name.toLowerCase();
  for (const child of root.children) if (localNameOf(child) === wanted) return child;
  return firstElement(root, name);
}

/** The element's text, trimmed; empty is absent. */
function valueOf(element: Element | undefined): string | undefined {
  const value = element?.textContent?.trim();
  return value ? value : undefined;
}

/** "1234,56" reads as 1234.56; "1.234,56" becomes "1.234.56", which is no number. */
function amountOf(value: string | undefined): number | undefined {
  if (value === undefined) return undefined;
  const cleaned = value.replace(",", ".").replace(/[^0-9.-]/g, "");
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return undefined;
  const number = Number(cleaned);
  return Number.isFinite(number) ? round2(number) : undefined;
}

function currencyCodeOf(value: string | null | undefined): string | undefined {
  const code = value?.trim().toUpperCase();
  return code && /^[A-Z]{3}$/.test(code) ? code : undefined;
}

function amountText(amount: number, currency: string): string {
  return currency === "EUR" ? formatEuro(amount) : `${formatGermanAmount(amount)} ${currency}`;
}

function parseXml(text: string): Document | undefined {
  if (typeof DOMParser === "undefined") return undefined;
  try {
    const document = new DOMParser().parseFromString(text, "application/xml");
    if (document.getElementsByTagNameNS("*", "parsererror").length > 0) return undefined;
    return document;
  } catch {
    return undefined;
  }
}

/** The header figures of a UBL invoice or credit note; "unknown" for any other text. */
export function readUblInvoice(xml: string): ReceivedEInvoice {
  const text = typeof xml === "string" ? xml.trim() : "";
  if (text.length > MAX_EINVOICE_BYTES) return unknownResult(EINVOICE_TOO_LARGE_MESSAGE);
  // An e-invoice has no document type; one that declares it may define entities that expand
  // without end or point outside, so it is not read at all.
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) return unknownResult("Die XML-Datei enthält eine Dokumenttyp-Deklaration und wird aus Sicherheitsgründen nicht gelesen.");
  const document = text ? parseXml(text) : undefined;
  if (!document) return unknownResult(text ? "Die Datei ist kein gültiges XML. " + NOT_UBL : NOT_UBL);
  const root = document.documentElement;
  const rootName = localNameOf(root);
  const namespace = root.namespaceURI ?? "";
  const isInvoice = rootName === "invoice" && (namespace === "" || namespace === UBL_INVOICE_NS);
  const isCreditNote = rootName === "creditnote" && (namespace === "" || namespace === UBL_CREDIT_NOTE_NS);
  if (!isInvoice && !isCreditNote) return unknownResult(NOT_UBL);

  const supplier = headerElement(root, "AccountingSupplierParty");
  const customer = headerElement(root, "AccountingCustomerParty");
  const monetary = headerElement(root, "LegalMonetaryTotal");
  const taxTotal = headerElement(root, "TaxTotal");
  const inclusiveElement = firstElement(monetary, "TaxInclusiveAmount");
  const payableElement = firstElement(monetary, "PayableAmount");
  const inclusive = amountOf(valueOf(inclusiveElement));
  const payable = amountOf(valueOf(payableElement));
  const currency =
    currencyCodeOf(valueOf(headerElement(root, "DocumentCurrencyCode"))) ??
    currencyCodeOf((inclusiveElement ?? payableElement)?.getAttribute("currencyID")) ??
    "EUR";

  const lineName = isCreditNote ? "creditnoteline" : "invoiceline";
  let lineCount = 0;
  for (const element of descendants(root)) if (localNameOf(element) === lineName) lineCount += 1;

  const sellerTaxIds = [
    ...elementsNamed(supplier, "PartyTaxScheme").map((scheme) => valueOf(firstElement(scheme, "CompanyID"))),
    valueOf(firstElement(firstElement(supplier, "PartyLegalEntity"), "CompanyID")),
  ].filter((id): id is string => id !== undefined);

  const result: ReceivedEInvoice = {
    format: isCreditNote ? "xrechnung-credit-note-ubl" : "xrechnung-ubl",
    currency,
    lineCount,
    issues: [],
  };
  const fields: Partial<ReceivedEInvoice> = {
    invoiceNumber: valueOf(headerElement(root, "ID")),
    invoiceDate: valueOf(headerElement(root, "IssueDate")),
    sellerName: valueOf(firstElement(supplier, "Name")),
    sellerTaxIds: sellerTaxIds.length > 0 ? sellerTaxIds : undefined,
    buyerName: valueOf(firstElement(customer, "Name")),
    buyerReference: valueOf(headerElement(root, "BuyerReference")),
    grossAmount: inclusive ?? payable,
    payableAmount: payable,
    netAmount: amountOf(valueOf(firstElement(monetary, "TaxExclusiveAmount"))) ?? amountOf(valueOf(firstElement(monetary, "LineExtensionAmount"))),
    vatAmount: amountOf(valueOf(firstElement(taxTotal, "TaxAmount"))),
  };
  for (const [key, value] of Object.entries(fields)) {
    if (value !== undefined) (result as unknown as Record<string, unknown>)[key] = value;
  }
  const warn = (field: string, message: string) => result.issues.push({ severity: "warning", field, message });
  if (result.invoiceNumber === undefined) warn("Rechnungsnummer", "Rechnungsnummer wurde nicht gefunden.");
  if (result.invoiceDate === undefined) warn("Rechnungsdatum", "Rechnungsdatum wurde nicht gefunden.");
  if (result.grossAmount === undefined) warn("Brutto", "Bruttobetrag wurde nicht gefunden.");
  if (inclusive !== undefined && payable !== undefined && payable !== inclusive) {
    warn(
      "Zahlbetrag",
      `Der Zahlbetrag ${amountText(payable, currency)} weicht vom Rechnungsbetrag ${amountText(inclusive, currency)} ab (z. B. Anzahlung); als Beleg zählt der Rechnungsbetrag. Bitte prüfen.`,
    );
  }
  if (currency !== "EUR") {
    warn("Währung", `Die E-Rechnung lautet auf ${currency}, nicht auf Euro. Die Beträge sind nicht umgerechnet; bitte in Euro erfassen.`);
  }
  return result;
}

/** Whether the read document leaves the receipt for a person to check: a deposit, another currency. */
export function needsReview(invoice: ReceivedEInvoice): boolean {
  const payableDiffers = invoice.payableAmount !== undefined && invoice.grossAmount !== undefined && invoice.payableAmount !== invoice.grossAmount;
  return payableDiffers || invoice.currency !== "EUR";
}

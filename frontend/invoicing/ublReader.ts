// Reads the header figures of a received UBL invoice or credit note: number, date, parties, the
// amounts, the currency and the number of lines. The text goes through a streaming XML parser with
// namespaces (which decodes character references and CDATA and never loads anything from outside)
// in slices, so that a large file does not hold up the page; a document with a document type
// declaration is refused before parsing, so no entity is ever expanded. The document is recognised
// by its root element alone. It never throws.

import { SaxesParser, type SaxesTagNS } from "saxes";
import { formatEuro, formatGermanAmount, round2 } from "../data/money";
import type { ValidationIssue } from "./eInvoiceValidation";
import { UBL_CREDIT_NOTE_NAMESPACE, UBL_INVOICE_NAMESPACE } from "./ublNamespaces";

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

function unknownResult(message: string): ReceivedEInvoice {
  return { format: "unknown", currency: "EUR", lineCount: 0, issues: [{ severity: "error", field: "Format", message }] };
}

const NOT_UBL = "Keine UBL-XRechnung oder UBL-Gutschrift erkannt.";
const NOT_XML = `Die Datei ist kein gültiges XML. ${NOT_UBL}`;
const TOO_DEEP = "Die XML-Datei ist zu tief verschachtelt und wird nicht als E-Rechnung gelesen.";
const MAX_DEPTH = 200;
const DOCTYPE_REFUSED = "Die XML-Datei enthält eine Dokumenttyp-Deklaration und wird aus Sicherheitsgründen nicht gelesen.";

/** The values the reader keeps, each the text of the first element found for it. */
type Key =
  | "id"
  | "issueDate"
  | "buyerReference"
  | "currencyCode"
  | "sellerName"
  | "buyerName"
  | "inclusive"
  | "payable"
  | "exclusive"
  | "lineExtension"
  | "taxAmount";

/** Lower-case local names: the lookups ignore prefixes and letter case. */
const SECTIONS = new Set(["accountingsupplierparty", "accountingcustomerparty", "legalmonetarytotal", "taxtotal", "partytaxscheme", "partylegalentity"]);

const MONETARY_KEYS = new Map<string, Key>([
  ["taxinclusiveamount", "inclusive"],
  ["payableamount", "payable"],
  ["taxexclusiveamount", "exclusive"],
  ["lineextensionamount", "lineExtension"],
]);
// Header values; a child of the root is taken before one further down (a signature's ID).
const HEADER_KEYS = new Map<string, Key>([
  ["id", "id"],
  ["issuedate", "issueDate"],
  ["buyerreference", "buyerReference"],
  ["documentcurrencycode", "currencyCode"],
]);

/** What a name means where it stands: the innermost open section decides. */
function keyOf(name: string, section: string | undefined): Key | "sellerTaxId" | undefined {
  switch (section) {
    case "accountingsupplierparty":
      return name === "name" ? "sellerName" : undefined;
    case "accountingcustomerparty":
      return name === "name" ? "buyerName" : undefined;
    case "partytaxscheme":
    case "partylegalentity":
      return name === "companyid" ? "sellerTaxId" : undefined;
    case "legalmonetarytotal":
      return MONETARY_KEYS.get(name);
    case "taxtotal":
      return name === "taxamount" ? "taxAmount" : undefined;
    default:
      return HEADER_KEYS.get(name);
  }
}

interface Capture {
  key: Key | "sellerTaxId";
  depth: number;
  text: string;
}

const STOP = new Error("reading stopped");

/** The state of one reading: the parser, what is open and what was found. */
class UblReading {
  private readonly parser = new SaxesParser({ xmlns: true, position: false });
  private readonly open: string[] = [];
  /** Open sections, innermost last, with the depth each was opened at. */
  private readonly sections: Array<{ name: string; depth: number }> = [];
  private readonly seenSections = new Set<string>();
  private readonly captures: Capture[] = [];
  readonly values = new Map<Key, { text: string; depth: number }>();
  readonly sellerTaxIds: string[] = [];
  amountCurrency?: string;
  root?: { local: string; uri: string };
  lines = { invoice: 0, creditNote: 0 };
  failed = false;
  tooDeep = false;

  constructor() {
    // A failure ends the reading at once: the parser would otherwise go on through the rest.
    this.parser.on("error", () => {
      this.failed = true;
      throw STOP;
    });
    this.parser.on("opentag", (tag) => this.opened(tag as SaxesTagNS));
    this.parser.on("closetag", () => this.closed());
    this.parser.on("text", (text) => this.addText(text));
    this.parser.on("cdata", (text) => this.addText(text));
  }

  write(chunk: string): void {
    if (this.failed) return;
    try {
      this.parser.write(chunk);
    } catch {
      this.failed = true;
    }
  }

  close(): void {
    if (this.failed) return;
    try {
      this.parser.close();
    } catch {
      this.failed = true;
    }
  }

  private opened(tag: SaxesTagNS): void {
    const name = tag.local.toLowerCase();
    const depth = this.open.length;
    // An e-invoice nests a dozen levels deep; far deeper nesting is no e-invoice and would only
    // slow the parser down (it looks up namespaces through every open element).
    if (depth >= MAX_DEPTH) {
      this.tooDeep = true;
      this.failed = true;
      throw STOP;
    }
    this.open.push(name);
    if (depth === 0) this.root = { local: name, uri: tag.uri };
    if (name === "invoiceline") this.lines.invoice += 1;
    if (name === "creditnoteline") this.lines.creditNote += 1;
    const section = this.sections.at(-1)?.name;
    // A section counts once: the first of its name, as a party's tax schemes count within the first supplier.
    if (SECTIONS.has(name)) {
      const nested = name === "partytaxscheme" || name === "partylegalentity";
      if (nested ? section === "accountingsupplierparty" || section === "partytaxscheme" || section === "partylegalentity" : !this.seenSections.has(name)) {
        this.seenSections.add(name);
        this.sections.push({ name, depth });
        return;
      }
    }
    const key = keyOf(name, section);
    if (!key) return;
    if (key === "inclusive" || key === "payable") this.amountCurrency ??= tag.attributes.currencyID?.value ?? tag.attributes.currencyid?.value;
    this.captures.push({ key, depth, text: "" });
  }

  private closed(): void {
    const depth = this.open.length - 1;
    this.open.pop();
    if (this.sections.at(-1)?.depth === depth) this.sections.pop();
    while (this.captures.length > 0 && this.captures[this.captures.length - 1].depth === depth) {
      const capture = this.captures.pop()!;
      const text = capture.text.trim();
      if (!text) continue;
      if (capture.key === "sellerTaxId") {
        this.sellerTaxIds.push(text);
        continue;
      }
      const known = this.values.get(capture.key);
      // The first one found, unless a later one stands directly under the root.
      if (!known || (known.depth > 1 && capture.depth === 1)) this.values.set(capture.key, { text, depth: capture.depth });
    }
  }

  private addText(text: string): void {
    for (const capture of this.captures) capture.text += text;
  }

  value(key: Key): string | undefined {
    return this.values.get(key)?.text;
  }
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

/** The text of a refused document, or undefined when it may be read. */
function refusal(text: string): string | undefined {
  if (text.length > MAX_EINVOICE_BYTES) return EINVOICE_TOO_LARGE_MESSAGE;
  // An e-invoice has no document type; one that declares it may define entities that expand
  // without end or point outside, so it is not read at all.
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) return DOCTYPE_REFUSED;
  return text ? undefined : NOT_UBL;
}

function resultOf(reading: UblReading): ReceivedEInvoice {
  if (reading.tooDeep) return unknownResult(TOO_DEEP);
  if (reading.failed || !reading.root) return unknownResult(NOT_XML);
  const { local, uri } = reading.root;
  const isInvoice = local === "invoice" && (uri === "" || uri === UBL_INVOICE_NAMESPACE);
  const isCreditNote = local === "creditnote" && (uri === "" || uri === UBL_CREDIT_NOTE_NAMESPACE);
  if (!isInvoice && !isCreditNote) return unknownResult(NOT_UBL);

  const inclusive = amountOf(reading.value("inclusive"));
  const payable = amountOf(reading.value("payable"));
  const currency = currencyCodeOf(reading.value("currencyCode")) ?? currencyCodeOf(reading.amountCurrency) ?? "EUR";
  const result: ReceivedEInvoice = {
    format: isCreditNote ? "xrechnung-credit-note-ubl" : "xrechnung-ubl",
    currency,
    lineCount: isCreditNote ? reading.lines.creditNote : reading.lines.invoice,
    issues: [],
  };
  const fields: Partial<ReceivedEInvoice> = {
    invoiceNumber: reading.value("id"),
    invoiceDate: reading.value("issueDate"),
    sellerName: reading.value("sellerName"),
    sellerTaxIds: reading.sellerTaxIds.length > 0 ? reading.sellerTaxIds : undefined,
    buyerName: reading.value("buyerName"),
    buyerReference: reading.value("buyerReference"),
    grossAmount: inclusive ?? payable,
    payableAmount: payable,
    netAmount: amountOf(reading.value("exclusive")) ?? amountOf(reading.value("lineExtension")),
    vatAmount: amountOf(reading.value("taxAmount")),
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
      `Abweichung: Zahlbetrag ${amountText(payable, currency)} statt Rechnungsbetrag ${amountText(inclusive, currency)} (z. B. nach Anzahlung). Als Beleg zählt der Rechnungsbetrag; bitte prüfen.`,
    );
  }
  if (currency !== "EUR") warn("Währung", `Fremdwährung ${currency}: Die Beträge sind nicht in Euro umgerechnet. Bitte in Euro erfassen.`);
  return result;
}

/** The header figures of a UBL invoice or credit note; "unknown" for any other text. */
export function readUblInvoice(xml: string): ReceivedEInvoice {
  const text = typeof xml === "string" ? xml.trim() : "";
  const refused = refusal(text);
  if (refused) return unknownResult(refused);
  const reading = new UblReading();
  reading.write(text);
  reading.close();
  return resultOf(reading);
}

/** Text read per slice before the page gets a turn. */
const SLICE = 64 * 1024;
/** How long the reading may hold the page before it lets other work run. */
const TURN_MS = 40;

function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** `readUblInvoice` in slices: between them the page gets a turn whenever the reading held it for a while. */
export async function readUblInvoiceInTurns(xml: string): Promise<ReceivedEInvoice> {
  const text = typeof xml === "string" ? xml.trim() : "";
  const refused = refusal(text);
  if (refused) return unknownResult(refused);
  const reading = new UblReading();
  let turnStart = performance.now();
  for (let at = 0; at < text.length && !reading.failed; at += SLICE) {
    reading.write(text.slice(at, at + SLICE));
    if (performance.now() - turnStart > TURN_MS) {
      await nextTurn();
      turnStart = performance.now();
    }
  }
  reading.close();
  return resultOf(reading);
}

/** Whether the read document leaves the receipt for a person to check: a deposit, another currency. */
export function needsReview(invoice: ReceivedEInvoice): boolean {
  const payableDiffers = invoice.payableAmount !== undefined && invoice.grossAmount !== undefined && invoice.payableAmount !== invoice.grossAmount;
  return payableDiffers || invoice.currency !== "EUR";
}

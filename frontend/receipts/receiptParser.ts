// Reads the plain text of an incoming invoice or till receipt and proposes supplier, date, number,
// amounts and VAT rate, with a German warning wherever it is unsure. A fixed set of text rules:
// no learning, no outside service, and no input that makes it fail.

import { daysInMonth } from "../data/periods";
import { round2 } from "../rules/money";
import { escapeRegExp } from "../rules/texts";
import { netFromGross, vatFromGross } from "../rules/vat";
import { cleanSupplier, correctedSupplier, isPlaceholderSupplier, LABEL_WORDS } from "./supplierNames";
import { normalizeExtractedText } from "./textNormalization";

export type ParsedVatRate = 0 | 7 | 19 | "mixed";

export interface ParsedReceipt {
  supplier?: string;
  /** ISO date, year-month-day. */
  invoiceDate?: string;
  invoiceNumber?: string;
  vatRate?: ParsedVatRate;
  warnings: string[];
  /** The normalised input text. */
  rawText: string;
  grossAmount?: number;
  netAmount?: number;
  vatAmount?: number;
}

export const RECEIPT_WARNINGS = {
  noSupplier: "Lieferant konnte nicht sicher erkannt werden.",
  noDate: "Rechnungsdatum konnte nicht sicher erkannt werden.",
  noGross: "Bruttobetrag konnte nicht sicher erkannt werden.",
  unrealisticNumbers: "Unrealistische OCR-Zahlen wurden ignoriert. Bitte Betrag und Steuer manuell prüfen.",
  mixedRates: "Gemischter Beleg mit 7 % und 19 % erkannt. Bitte Netto/USt vor dem Speichern prüfen.",
  noRate: "Steuersatz konnte nicht sicher erkannt werden.",
  foodRateSuggested: "Steuersatz wurde wegen Lebensmittel-/Metzgerei-Beleg als 7%-Vorschlag markiert. Bitte manuell prüfen.",
  vatDerived: "USt-Betrag wurde aus Netto und Brutto abgeleitet, weil OCR offenbar den Steuersatz als Betrag gelesen hat.",
  amountsDisagree: "Netto, USt und Brutto passen nicht sauber zusammen.",
} as const;

// ---------------------------------------------------------------------------------------------
// Amounts

const MAX_AMOUNT_DIGITS = 10;
const MAX_AMOUNT = 100000;
/** Compares amounts that are already rounded to cents without tripping over binary fractions. */
const CENT_SLACK = 1e-9;

function within(a: number, b: number, tolerance: number): boolean {
  return Math.abs(a - b) <= tolerance + CENT_SLACK;
}

/** 1.234,56 or 1 234,56 or -12,50 (form a), then 1234,56 or 12.50 (form b). */
const GROUPED_AMOUNT = String.raw`[+-]?\d{1,3}(?:[. ]\d{3})*,\d{2}`;
const PLAIN_AMOUNT = String.raw`-?\d+[.,]\d{2}`;
/** What the labelled search accepts: form a, or digits with optional cents (whole euros count). */
const LABELLED_AMOUNT = String.raw`${GROUPED_AMOUNT}|-?\d+(?:[.,]\d{2})?`;
const AMOUNT_TOKEN = new RegExp(String.raw`(?<![\d.,])(?:${GROUPED_AMOUNT}|${PLAIN_AMOUNT})(?![\d.,])`, "g");

interface AmountToken {
  text: string;
  start: number;
  end: number;
}

function amountTokens(text: string): AmountToken[] {
  return Array.from(text.matchAll(AMOUNT_TOKEN), (match) => ({
    text: match[0],
    start: match.index,
    end: match.index + match[0].length,
  }));
}

function digitCount(text: string): number {
  return (text.match(/\d/g) ?? []).length;
}

/** The signed number of an amount text without the limits, or undefined when it is none. */
function amountNumber(raw: string): number | undefined {
  const text = raw.trim();
  if (!text) return undefined;
  const negative = text.startsWith("-") || text.endsWith("-");
  let plain = text.replace(/[+\-\s]/g, "");
  if (!plain) return undefined;
  if (plain.includes(",")) plain = plain.replace(/\./g, "").replace(",", ".");
  const number = Number(plain);
  return Number.isFinite(number) ? (negative ? -number : number) : undefined;
}

/** The value of an amount text: rounded to cents, or absent beyond 10 digits or 100000 EUR. */
function amountValue(raw: string): number | undefined {
  if (digitCount(raw) > MAX_AMOUNT_DIGITS) return undefined;
  const number = amountNumber(raw);
  if (number === undefined) return undefined;
  const value = round2(number);
  return Number.isFinite(value) && Math.abs(value) <= MAX_AMOUNT ? value : undefined;
}

function tokenValues(text: string): number[] {
  return amountTokens(text)
    .map((token) => amountValue(token.text))
    .filter((value): value is number => value !== undefined);
}

function hasUnrealisticAmount(text: string): boolean {
  return amountTokens(text).some((token) => {
    if (digitCount(token.text) > MAX_AMOUNT_DIGITS) return true;
    const number = amountNumber(token.text);
    return number !== undefined && Math.abs(number) > MAX_AMOUNT;
  });
}

function passesBoundary(text: string, start: number, end: number): boolean {
  const outside = /[\d.,]/;
  return !outside.test(text.charAt(start - 1)) && !outside.test(text.charAt(end));
}

/**
 * A number right after "§" cites a law ("§ 19 UStG" on every invoice of a small business) and is
 * never an amount; read as one it would book 19 EUR of VAT that the invoice does not charge.
 */
function citesLaw(text: string, start: number): boolean {
  return /§\s*$/.test(text.slice(Math.max(0, start - 3), start));
}

interface AmountTriple {
  net?: number;
  vat?: number;
  gross?: number;
}

const TAX_BLOCK_LINE = /netto\/warenwert|mwst *betrag|gesamtbetrag|gesamt *mwst|zahlart/i;

/** The tax summary table at the foot of some invoices: net, rate, VAT and gross in a row. */
function taxSummaryBlock(lines: readonly string[]): AmountTriple {
  for (let index = 0; index < lines.length; index += 1) {
    if (!TAX_BLOCK_LINE.test(lines[index])) continue;
    const joined = lines.slice(index, index + 3).join(" ");
    const values = tokenValues(joined);
    if (values.length < 2) continue;
    const rateAt = values.findIndex((value) => within(value, 7, 0.02) || within(value, 19, 0.02));
    if (rateAt >= 0) {
      const netCandidates = values.slice(0, rateAt).filter((value) => value > 0);
      const others = values.slice(rateAt + 1).filter((value) => value > 1.5);
      const vat = others[0];
      const gross = others.length > 1 ? others[1] : others[0];
      const net = netCandidates.filter((value) => gross === undefined || value < gross).pop();
      if (net !== undefined || vat !== undefined || gross !== undefined) return { net, vat, gross };
    }
    if (/gesamtbetrag|zahlart/i.test(joined)) return { gross: values[values.length - 1] };
  }
  return {};
}

type LabelOutcome = { decided: true; value: number | undefined } | { decided: false };

/** The three steps of the labelled search for one label. */
function searchLabel(text: string, lines: readonly string[], label: string): LabelOutcome {
  const line = lines.find((candidate) => candidate.toLowerCase().includes(label));
  if (line) {
    const values = amountTokens(line)
      .filter((token) => !line.slice(token.end, token.end + 3).includes("%"))
      .map((token) => amountValue(token.text))
      .filter((value): value is number => value !== undefined);
    if (values.length) return { decided: true, value: values[values.length - 1] };
  }
  const labelPattern = escapeRegExp(label);
  const after = new RegExp(`${labelPattern}[^\\n\\d-]{0,35}(${LABELLED_AMOUNT})`, "i").exec(text);
  if (after) {
    const start = after.index + after[0].length - after[1].length;
    if (passesBoundary(text, start, start + after[1].length) && !citesLaw(text, start)) {
      return { decided: true, value: amountValue(after[1]) };
    }
  }
  const before = new RegExp(`(${LABELLED_AMOUNT})[^\\nA-Za-zÄÖÜäöüß]{0,12}${labelPattern}`, "i").exec(text);
  if (before && passesBoundary(text, before.index, before.index + before[1].length) && !citesLaw(text, before.index)) {
    return { decided: true, value: amountValue(before[1]) };
  }
  return { decided: false };
}

function labelledAmount(text: string, lines: readonly string[], labels: readonly string[]): number | undefined {
  for (const label of labels) {
    const outcome = searchLabel(text, lines, label);
    if (outcome.decided) return outcome.value;
  }
  return undefined;
}

const NET_LABELS = ["netto/warenwert", "gesamt netto", "net amount", "subtotal", "zwischensumme", "netto"];
const VAT_LABELS = ["gesamt mwst", "mwst betrag", "ust", "u.st", "mwst", "mehrwertsteuer", "umsatzsteuerbetrag", "umsatzsteuer", "vat"];
const GROSS_LABELS = ["brutto", "gesamtbetrag", "zahlart", "endbetrag", "zu zahlen", "summe", "total"];

function findAmounts(text: string, lines: readonly string[]): AmountTriple {
  const block = taxSummaryBlock(lines);
  if (block.net !== undefined && block.vat !== undefined && block.gross !== undefined) return block;
  const net = labelledAmount(text, lines, NET_LABELS) ?? block.net;
  const vat = labelledAmount(text, lines, VAT_LABELS) ?? block.vat;
  let gross = labelledAmount(text, lines, GROSS_LABELS) ?? block.gross;
  if (gross === undefined && net !== undefined && vat !== undefined) gross = round2(net + vat);
  if (gross === undefined) {
    const all = tokenValues(text).map(Math.abs);
    if (all.length) gross = Math.max(...all);
  }
  return { net, vat, gross };
}

// ---------------------------------------------------------------------------------------------
// VAT rate

const ZERO_RATE_WORDS = ["steuerfrei", "reverse charge", "innergemeinschaftlich", "nicht steuerbar"];
// A 0 % mark must not close a figure such as "10,0 %" or "20 %" of an Austrian receipt.
const ZERO_RATE_MARK = /(?<![\d.,])0 *%/;
const SEVEN_RATE_MARK = /(?<!\d)7(?:,0)? *%/;
const NINETEEN_RATE_MARK = /(?<!\d)19(?:,0)? *%/;

function explicitRate(text: string, amounts: AmountTriple): ParsedVatRate | undefined {
  const flat = text.toLowerCase().replace(/\s+/g, " ");
  const seven = SEVEN_RATE_MARK.test(flat);
  const nineteen = NINETEEN_RATE_MARK.test(flat);
  if (seven && nineteen) return "mixed";
  if (nineteen) return 19;
  if (seven) return 7;
  const { net, vat, gross } = amounts;
  if (ZERO_RATE_WORDS.some((word) => flat.includes(word)) || ZERO_RATE_MARK.test(flat)) return 0;
  if (gross !== undefined && vat !== undefined && Math.abs(vat) < 0.01) return 0;
  if (gross !== undefined && net !== undefined && vat !== undefined && net !== 0) {
    const ratio = round2((vat / net) * 100);
    if (within(ratio, 19, 0.5)) return 19;
    if (within(ratio, 7, 0.5)) return 7;
    if (within(ratio, 0, 0.5)) return 0;
  }
  return undefined;
}

/** Words that mark a food seller, whose goods are mostly taxed at 7 %; the last four are chains. */
const FOOD_SELLER_WORDS = [
  "metzgerei",
  "fleischerei",
  "baeckerei",
  "bäckerei",
  "baecker",
  "bäcker",
  "lebensmittel",
  "supermarkt",
  "foodservice",
  "frischkorb",
  "marktwiese",
  "kornquell",
  "tafelhof",
];

function isFoodSeller(supplier: string | undefined, text: string): boolean {
  const haystack = `${supplier ?? ""} ${text}`.toLowerCase();
  return FOOD_SELLER_WORDS.some((word) => haystack.includes(word));
}

function reconcile(found: AmountTriple, rate: ParsedVatRate | undefined): AmountTriple {
  const { gross, net } = found;
  let { vat } = found;
  if (gross !== undefined && net !== undefined) {
    const derived = round2(gross - net);
    const rateReadAsAmount =
      vat !== undefined &&
      !within(vat, derived, 0.02) &&
      typeof rate === "number" &&
      within(vat, rate, 0.02) &&
      derived > vat + 1;
    if (vat === undefined || rateReadAsAmount) vat = derived;
    return { gross, net, vat };
  }
  if (gross !== undefined && typeof rate === "number") {
    return { gross, net: netFromGross(gross, rate), vat: vat ?? vatFromGross(gross, rate) };
  }
  if (gross !== undefined && vat !== undefined) return { gross, net: round2(gross - vat), vat };
  return found;
}

// ---------------------------------------------------------------------------------------------
// Supplier, date, number

const SUPPLIER_LETTER = /[A-Za-zÄÖÜäöüß]/g;
const UNUSUAL_CHARACTER = /[^\p{L}\d .,&+/()_-]/gu;
const SHORT_DATE = /\d{2}([./-])\d{2}\1\d{2,4}/;

function qualifiesAsSupplier(line: string): boolean {
  if (!/\p{L}/u.test(line)) return false;
  if (line.length < 3 || line.length > 80) return false;
  if ((line.match(SUPPLIER_LETTER) ?? []).length < 3) return false;
  if (digitCount(line) > 6) return false;
  if ((line.match(UNUSUAL_CHARACTER) ?? []).length > Math.max(2, 0.15 * line.length)) return false;
  if (isPlaceholderSupplier(line)) return false;
  if (SHORT_DATE.test(line)) return false;
  const lower = line.toLowerCase();
  return !LABEL_WORDS.some((word) => lower.includes(word));
}

function findSupplier(lines: readonly string[]): string | undefined {
  const corrected = correctedSupplier(lines.join("\n"));
  if (corrected) return corrected;
  const line = lines.find(qualifiesAsSupplier);
  return line === undefined ? undefined : cleanSupplier(line);
}

const DATE_AFTER_KEYWORD =
  /(?:rechnungsdatum|rechnungstag|belegdatum|lieferdatum|datum)[^\n\d]{0,25}(\d{1,2})[./](\d{1,2})[./](\d{2,4})/i;
const DAY_MONTH_YEAR = /\b(\d{1,2})[./](\d{1,2})[./](\d{2,4})\b/;
const ISO_DATE = /\b(20\d{2})-(\d{1,2})-(\d{1,2})\b/;

/** The ISO date of day, month and year texts when that day exists, else undefined. */
function validIsoDate(dayText: string, monthText: string, yearText: string): string | undefined {
  const year = Number(yearText.length === 2 ? `20${yearText}` : yearText);
  const month = Number(monthText);
  const day = Number(dayText);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

function findInvoiceDate(text: string): string | undefined {
  const labelled = DATE_AFTER_KEYWORD.exec(text);
  if (labelled) {
    const date = validIsoDate(labelled[1], labelled[2], labelled[3]);
    if (date) return date;
  }
  const german = DAY_MONTH_YEAR.exec(text);
  if (german) return validIsoDate(german[1], german[2], german[3]);
  const iso = ISO_DATE.exec(text);
  return iso ? validIsoDate(iso[3], iso[2], iso[1]) : undefined;
}

// Alternatives that start at the same place are tried longest first ("Belegnummer" before "Beleg").
const INVOICE_NUMBER =
  /(?:rechnungsnummer|belegnummer|rechnungsnr\.?|rechnung[- ]?nr\.?|invoice(?:\s?(?:number|no\.?))?|rg\.?\s*nr\.?|beleg)[\s:=#-]*([A-Za-z0-9][A-Za-z0-9./_-]{2,})/i;

function findInvoiceNumber(text: string): string | undefined {
  return INVOICE_NUMBER.exec(text)?.[1].trim();
}

// ---------------------------------------------------------------------------------------------

/** Supplier, date, number, amounts and rate proposed from a receipt's text, with warnings. */
export function parseReceiptText(input: string): ParsedReceipt {
  const text = normalizeExtractedText((input ?? "").replace(/\|/g, " "));
  const lines = text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");

  const supplier = findSupplier(lines);
  const invoiceDate = findInvoiceDate(text);
  const invoiceNumber = findInvoiceNumber(text);
  const found = findAmounts(text, lines);
  const explicit = explicitRate(text, found);
  const suggested = explicit === undefined && found.gross !== undefined && isFoodSeller(supplier, text) ? 7 : undefined;
  const vatRate = explicit ?? suggested;
  const { gross, net, vat } = reconcile(found, vatRate);

  const warnings: string[] = [];
  if (!supplier) warnings.push(RECEIPT_WARNINGS.noSupplier);
  if (!invoiceDate) warnings.push(RECEIPT_WARNINGS.noDate);
  if (gross === undefined || gross === 0) warnings.push(RECEIPT_WARNINGS.noGross);
  if (hasUnrealisticAmount(text)) warnings.push(RECEIPT_WARNINGS.unrealisticNumbers);
  if (vatRate === "mixed") warnings.push(RECEIPT_WARNINGS.mixedRates);
  if (vatRate === undefined) warnings.push(RECEIPT_WARNINGS.noRate);
  if (suggested !== undefined) warnings.push(RECEIPT_WARNINGS.foodRateSuggested);
  if (found.vat !== undefined && vat !== undefined && !within(found.vat, vat, 0.02)) warnings.push(RECEIPT_WARNINGS.vatDerived);
  if (gross !== undefined && net !== undefined && vat !== undefined && !within(round2(net + vat), gross, 0.02)) {
    warnings.push(RECEIPT_WARNINGS.amountsDisagree);
  }

  const parsed: ParsedReceipt = { warnings, rawText: text };
  return {
    ...(supplier !== undefined && { supplier }),
    ...(invoiceDate !== undefined && { invoiceDate }),
    ...(invoiceNumber !== undefined && { invoiceNumber }),
    ...(vatRate !== undefined && { vatRate }),
    ...parsed,
    ...(gross !== undefined && { grossAmount: gross }),
    ...(net !== undefined && { netAmount: net }),
    ...(vat !== undefined && { vatAmount: vat }),
  };
}

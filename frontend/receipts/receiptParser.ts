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
// A whole number is an amount only beside a currency sign or code ("12 EUR", "€ 12"): alone it is
// a house number, a quantity or a year. Its group "whole" holds the number itself.
const CURRENCY = String.raw`(?:EUR|€)`;
const WHOLE_AMOUNT = String.raw`(?:${CURRENCY}\s?(?<wholeAfter>-?\d{1,6})(?![\d.,])|(?<wholeBefore>-?\d{1,6})(?:,-)?\s?${CURRENCY}(?![A-Za-z]))`;
// A trailing minus ("0,25-", a deposit returned) belongs to the amount.
const AMOUNT_TOKEN = new RegExp(
  String.raw`(?<![\d.,])(?:(?<decimal>(?:${GROUPED_AMOUNT}|${PLAIN_AMOUNT})(?![\d.,])-?)|${WHOLE_AMOUNT})`,
  "gi",
);

interface AmountToken {
  text: string;
  start: number;
  end: number;
}

/**
 * The amounts of a text. A percentage is never an amount: a token followed by "%" is left out, so
 * "19,00 %" and "7 %" never become a VAT amount.
 */
function amountTokens(text: string): AmountToken[] {
  const tokens: AmountToken[] = [];
  for (const match of text.matchAll(AMOUNT_TOKEN)) {
    const groups = match.groups ?? {};
    const number = groups.decimal ?? groups.wholeAfter ?? groups.wholeBefore ?? "";
    const start = match.index + match[0].indexOf(number);
    const end = start + number.length;
    if (/^\s*%/.test(text.slice(match.index + match[0].length))) continue;
    if (/^\s*%/.test(text.slice(end))) continue;
    tokens.push({ text: number, start, end });
  }
  return tokens;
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

const LETTER = String.raw`A-Za-zÄÖÜäöüß`;

/** A label as a whole word: no letter (umlauts included) right before or after it. */
function labelPattern(label: string): string {
  return String.raw`(?<![${LETTER}])${escapeRegExp(label).replace(/ /g, String.raw`[\s-]+`)}(?![${LETTER}])`;
}

interface LabelSet {
  labels: readonly string[];
  /** A label place or line that looks like the label but means something else. */
  rejects?: { after?: RegExp; line?: RegExp };
}

function acceptsPlace(text: string, end: number, set: LabelSet): boolean {
  if (set.rejects?.after?.test(text.slice(end, end + 12))) return false;
  if (set.rejects?.line) {
    const lineStart = text.lastIndexOf("\n", end - 1) + 1;
    const lineEnd = text.indexOf("\n", end);
    if (set.rejects.line.test(text.slice(lineStart, lineEnd < 0 ? text.length : lineEnd))) return false;
  }
  return true;
}

function lineValues(line: string): number[] {
  return amountTokens(line)
    .map((token) => amountValue(token.text))
    .filter((value): value is number => value !== undefined);
}

/** A line that holds nothing but one amount (and perhaps its currency): a label's value set below it. */
const AMOUNT_ONLY_LINE = /^(?:EUR|€)?\s*(-?[\d.,\s]+-?)\s*(?:EUR|€)?$/i;

function isValueLine(line: string): boolean {
  return AMOUNT_ONLY_LINE.test(line) && amountTokens(line).length === 1;
}

/** A page's furniture that a text layer sets between a table's columns: a currency, a link, a file path. */
const BETWEEN_COLUMNS = /^(?:EUR|€)$|:\/\/|^www\./i;

function isLabelLine(line: string): boolean {
  return new RegExp(`[${LETTER}]{3}`).test(line) && amountTokens(line).length === 0 && !BETWEEN_COLUMNS.test(line);
}

/**
 * Text layers read in reading order give a table of totals column by column: first all labels,
 * one per line, then (after perhaps a currency line) all values in the same order. Such a pair of
 * runs is joined back into "label value" lines, the last labels with the values when the label run
 * is longer (a heading above it). Lines elsewhere stay as they are; without such runs the lines are
 * returned unchanged.
 */
function pairColumnBlocks(lines: readonly string[]): readonly string[] {
  const result: string[] = [];
  let changed = false;
  let index = 0;
  while (index < lines.length) {
    let labelEnd = index;
    while (labelEnd < lines.length && isLabelLine(lines[labelEnd])) labelEnd += 1;
    let valueStart = labelEnd;
    while (valueStart < lines.length && valueStart - labelEnd < 3 && BETWEEN_COLUMNS.test(lines[valueStart])) valueStart += 1;
    let valueEnd = valueStart;
    while (valueEnd < lines.length && isValueLine(lines[valueEnd])) valueEnd += 1;
    const labels = labelEnd - index;
    const values = valueEnd - valueStart;
    if (labels >= 3 && values >= 3 && labels >= values) {
      result.push(...lines.slice(index, labelEnd - values));
      for (let offset = 0; offset < values; offset += 1) {
        result.push(`${lines[labelEnd - values + offset]} ${lines[valueStart + offset]}`);
      }
      index = valueEnd;
      changed = true;
    } else {
      result.push(...lines.slice(index, Math.max(labelEnd, index + 1)));
      index = Math.max(labelEnd, index + 1);
    }
  }
  return changed ? result : lines;
}

/** The three steps of the labelled search for one label. */
function searchLabel(text: string, lines: readonly string[], label: string, set: LabelSet): LabelOutcome {
  const pattern = labelPattern(label);
  const onLine = new RegExp(pattern, "i");
  const lineIndex = lines.findIndex((line) => {
    const match = onLine.exec(line);
    return match !== null && acceptsPlace(line, match.index + match[0].length, set);
  });
  if (lineIndex >= 0) {
    const values = lineValues(lines[lineIndex]);
    if (values.length) return { decided: true, value: values[values.length - 1] };
    // Layouts that set the value under its label put it on the next line, alone. A run of such
    // lines is a column of a table (one value per rate), not the label's value.
    const next = lines[lineIndex + 1];
    const afterNext = lines[lineIndex + 2];
    if (next !== undefined && AMOUNT_ONLY_LINE.test(next) && !(afterNext !== undefined && AMOUNT_ONLY_LINE.test(afterNext))) {
      const below = lineValues(next);
      if (below.length === 1) return { decided: true, value: below[0] };
    }
  }
  const places = Array.from(text.matchAll(new RegExp(pattern, "gi"))).filter((match) =>
    acceptsPlace(text, match.index + match[0].length, set),
  );
  // Step 2: the label, up to 35 characters without a line feed, digit or "-", then the amount.
  for (const place of places) {
    const labelEnd = place.index + place[0].length;
    const gap = /^[^\n\d-]{0,35}/.exec(text.slice(labelEnd))?.[0] ?? "";
    const token = amountTokens(text.slice(labelEnd, labelEnd + gap.length + 30)).find((candidate) => candidate.start === gap.length);
    if (!token) continue;
    const start = labelEnd + token.start;
    if (passesBoundary(text, start, start + token.text.length) && !citesLaw(text, start)) {
      return { decided: true, value: amountValue(token.text) };
    }
  }
  // Step 3: the amount, up to 12 characters without a line feed or letter, then the label.
  for (const place of places) {
    const lineStart = text.lastIndexOf("\n", place.index - 1) + 1;
    const token = amountTokens(text.slice(lineStart, place.index))
      .filter((candidate) => {
        const between = text.slice(lineStart + candidate.end, place.index);
        return between.length <= 12 && !new RegExp(`[${LETTER}]`).test(between);
      })
      .pop();
    if (!token) continue;
    const start = lineStart + token.start;
    if (passesBoundary(text, start, start + token.text.length) && !citesLaw(text, start)) {
      return { decided: true, value: amountValue(token.text) };
    }
  }
  return { decided: false };
}

function labelledAmount(text: string, lines: readonly string[], set: LabelSet): number | undefined {
  for (const label of set.labels) {
    const outcome = searchLabel(text, lines, label, set);
    if (outcome.decided) return outcome.value;
  }
  return undefined;
}

const NET_LABELS: LabelSet = {
  labels: ["netto/warenwert", "gesamt netto", "summe netto", "nettobetrag", "net amount", "subtotal", "zwischensumme", "ohne ust", "netto"],
  rejects: { line: /\b(?:zahlbar|innerhalb|tagen)\b/i },
};
// A VAT id ("USt-IdNr.", "USt.-Id.-Nr.", "VAT ID") is no VAT, nor is a total with or without it.
const VAT_LABELS: LabelSet = {
  labels: ["gesamt mwst", "mwst betrag", "ust", "u.st", "mwst", "mehrwertsteuer", "umsatzsteuerbetrag", "steuerbetrag", "umsatzsteuer", "vat"],
  // "USt (S)" and "MwSt-%" head the category and rate columns of a table, not an amount.
  rejects: { after: /^[.\s-]*(?:id|identifikation|reg|%)|^\s*\([a-z]{1,2}\)/i, line: /(?:inkl|incl|ohne)\b|netto|brutto|abschl|zuschl|nachlass|rabatt/i },
};
// In the order of trust: what is to be paid before the invoice's total, the total before a sum
// that may be a part. A net sum or a sum of surcharges is never the gross.
const GROSS_LABELS: LabelSet = {
  labels: ["zu zahlen", "zahlbetrag", "rechnungsbetrag", "gesamtbetrag", "endbetrag", "bruttobetrag", "bruttosumme", "brutto", "gesamt", "summe", "total"],
  rejects: { line: /netto|ohne\s+u?st|zuschl|abschl|anzahlung|rabatt/i },
};

// After a received prepayment, what is left to pay is no longer the invoice's gross.
const PREPAYMENT = /anzahlung|vorauszahlung|abschlagszahlung/i;
const GROSS_LABELS_AFTER_PREPAYMENT: LabelSet = {
  ...GROSS_LABELS,
  labels: GROSS_LABELS.labels.filter((label) => label !== "zu zahlen" && label !== "zahlbetrag"),
};

function findAmounts(text: string, lines: readonly string[]): AmountTriple {
  const block = taxSummaryBlock(lines);
  if (block.net !== undefined && block.vat !== undefined && block.gross !== undefined) return block;
  const net = labelledAmount(text, lines, NET_LABELS) ?? block.net;
  const vat = labelledAmount(text, lines, VAT_LABELS) ?? block.vat;
  const grossLabels = PREPAYMENT.test(text) ? GROSS_LABELS_AFTER_PREPAYMENT : GROSS_LABELS;
  let gross = labelledAmount(text, lines, grossLabels) ?? block.gross;
  if (gross === undefined && net !== undefined && vat !== undefined) gross = round2(net + vat);
  if (gross === undefined) {
    // The largest amount, with its sign: a receipt that only returns a deposit stays negative.
    const all = tokenValues(text);
    if (all.length) gross = all.reduce((largest, value) => (Math.abs(value) > Math.abs(largest) ? value : largest));
  }
  return { net, vat, gross };
}

// ---------------------------------------------------------------------------------------------
// VAT rate

const ZERO_RATE_WORDS = [
  "steuerfrei",
  "steuerbefreit",
  "reverse charge",
  "innergemeinschaftlich",
  "nicht steuerbar",
  "kleinunternehmer",
];
// Insurance premiums carry insurance tax, not VAT: its rate ("Enthält 19% Versicherungsteuer") is
// no VAT rate, and an invoice that names no VAT besides it is free of VAT. So is a small business
// that cites § 19 UStG.
const INSURANCE_TAX_LINE = /^.*versicherungs?steuer.*$/gim;
const SMALL_BUSINESS = /§\s*19\s*ustg/i;

/**
 * True when the invoice names insurance tax or the small-business rule and shows no VAT amount
 * beside it: then it carries no VAT at all.
 */
function namesNoVat(text: string, amounts: AmountTriple): boolean {
  const insurance = INSURANCE_TAX_LINE.test(text);
  INSURANCE_TAX_LINE.lastIndex = 0;
  return (insurance || SMALL_BUSINESS.test(text)) && !(amounts.vat !== undefined && Math.abs(amounts.vat) >= 0.01);
}

// A 0 % mark must not close a figure such as "10,0 %" or "20 %" of an Austrian receipt.
const ZERO_RATE_MARK = /(?<![\d.,])0 *%/;
const SEVEN_RATE_MARK = /(?<!\d)7(?:,0)? *%/;
const NINETEEN_RATE_MARK = /(?<!\d)19(?:,0)? *%/;

function explicitRate(text: string, amounts: AmountTriple): ParsedVatRate | undefined {
  if (namesNoVat(text, amounts)) return 0;
  const flat = text.replace(INSURANCE_TAX_LINE, " ").toLowerCase().replace(/\s+/g, " ");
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
    // A text layer can set a minus apart from its number ("EUR -" above "1,12"): a VAT that only
    // differs from the difference of gross and net by its sign has lost it.
    if (vat !== undefined && vat !== 0 && within(vat, -derived, 0.001)) vat = derived;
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

const MONTHS: Record<string, number> = {
  januar: 1, jänner: 1, jaenner: 1, jan: 1, februar: 2, feber: 2, feb: 2, märz: 3, maerz: 3, mär: 3, mrz: 3,
  april: 4, apr: 4, mai: 5, juni: 6, jun: 6, juli: 7, jul: 7, august: 8, aug: 8, september: 9, sept: 9, sep: 9,
  oktober: 10, okt: 10, november: 11, nov: 11, dezember: 12, dez: 12,
};
const MONTH_NAMES = Object.keys(MONTHS).sort((a, b) => b.length - a.length).join("|");
// "05.03.2026", "5/3/26" or "7. Mai 2014", "11. März 2014" (a German month name, also shortened).
const DATE_TEXT = String.raw`(?:(?<day>\d{1,2})[./](?<month>\d{1,2})[./](?<year>\d{2,4})|(?<nameDay>\d{1,2})\.?\s*(?<monthName>${MONTH_NAMES})\.?\s+(?<nameYear>\d{4}))(?![\d${LETTER}])`;
// The invoice's own date labels, before a bare "Datum": a delivery, service, order or due date
// ("Lieferdatum", "Leistungs-Datum") is no invoice date. The gap may run onto the next line when
// the date stands there alone.
const GAP = String.raw`(?:[^\n\d]|\n(?=[^\S\n]*\d)){0,25}?`;
const INVOICE_DATE_LABELS = [
  new RegExp(String.raw`(?:rechnungsdatum|rechnungstag|belegdatum|beleg-datum|ausstellungsdatum|invoice date|rechnung(?:(?!bestell|auftrag|liefer)[^\n]){0,60}?(?:\n[^\S\n]*)?\bvom\b)${GAP}${DATE_TEXT}`, "iu"),
  new RegExp(String.raw`(?<![${LETTER}-])datum${GAP}${DATE_TEXT}`, "iu"),
];
const ANY_DATE = new RegExp(String.raw`(?<![\d.,/${LETTER}])${DATE_TEXT}`, "giu");
const ISO_DATE = /(?<![\d-])(20\d{2})-(\d{1,2})-(\d{1,2})(?![\d-])/g;
/** Words on a line before a date that make it the date of something other than the invoice. */
const OTHER_DATE_LABEL =
  /(?:liefer|leistungs)(?:-?\s?und\s+leistungs)?-?\s?datum|leistungszeitraum|lieferung\s+(?:am|vom)|f(?:ä|ae)llig|zahlbar|bestell|auftrag|date of delivery|due date|\bbis\b/i;

/** The ISO date of day, month and year texts when that day exists, else undefined. */
function validIsoDate(dayText: string, monthText: string, yearText: string): string | undefined {
  const year = Number(yearText.length === 2 ? `20${yearText}` : yearText);
  const month = Number(monthText);
  const day = Number(dayText);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

function dateOfMatch(groups: Record<string, string | undefined>): string | undefined {
  if (groups.monthName) return validIsoDate(groups.nameDay ?? "", String(MONTHS[groups.monthName.toLowerCase()]), groups.nameYear ?? "");
  return validIsoDate(groups.day ?? "", groups.month ?? "", groups.year ?? "");
}

function namesOtherDate(text: string, index: number): boolean {
  const lineStart = text.lastIndexOf("\n", index - 1) + 1;
  return OTHER_DATE_LABEL.test(text.slice(lineStart, index));
}

function findInvoiceDate(text: string): string | undefined {
  for (const label of INVOICE_DATE_LABELS) {
    const match = label.exec(text);
    const date = match?.groups ? dateOfMatch(match.groups) : undefined;
    if (date) return date;
  }
  const first = Array.from(text.matchAll(ANY_DATE)).find((match) => !namesOtherDate(text, match.index));
  if (first?.groups) return dateOfMatch(first.groups);
  const iso = Array.from(text.matchAll(ISO_DATE)).find((match) => !namesOtherDate(text, match.index));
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
  const paired = pairColumnBlocks(lines);
  const found = paired === lines ? findAmounts(text, lines) : findAmounts(paired.join("\n"), paired);
  const explicit = explicitRate(text, found);
  const suggested = explicit === undefined && found.gross !== undefined && isFoodSeller(supplier, text) ? 7 : undefined;
  const vatRate = explicit ?? suggested;
  const { gross, net, vat } = reconcile(namesNoVat(text, found) ? { ...found, vat: 0 } : found, vatRate);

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

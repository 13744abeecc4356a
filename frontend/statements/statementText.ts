// The text rules that both statement readers share: how a statement line is normalised, how dates
// are read, how a booking text is cleaned of the bank's letterhead and date/time noise, when a text
// says nothing, and how a booking's text is composed from what is known of it. The rules are made
// for German statements and for the text that PDF text layers and character recognition deliver.

import { isoDateText, parseGermanDate, parseIsoDate } from "../data/calendarDate";
import { formatGermanAmount, round2 } from "../data/money";
import { escapeRegExp } from "../rules/texts";

const WHITE_SPACE_RUNS = /\s{2,}|[^\S ]/g;

/** An absent text becomes empty, every run of white space one blank, and the result is trimmed. */
export function collapse(text: string | null | undefined): string {
  // Most texts have no run to collapse: a look that finds none costs less than a replace.
  const value = text ?? "";
  return hasWhiteSpaceToCollapse(value) ? value.replace(WHITE_SPACE_RUNS, " ").trim() : value.trim();
}

/**
 * Whether a text holds white space other than single blanks: two blanks in a row, or any other
 * white space character (tab, line break, no-break space and the rest that "\s" means). Asked of
 * every cell and text a statement row has, most of them cut from the export's text: the regular
 * expression reads such a cut-out text in one go, where a loop over its character codes would
 * look up the text it was cut from for every character.
 */
function hasWhiteSpaceToCollapse(text: string): boolean {
  return WHITE_SPACE_TO_COLLAPSE.test(text);
}

const WHITE_SPACE_TO_COLLAPSE = /\s\s|[^\S ]/;

/** Lower-cased, with accents and umlaut dots removed ("Büro" gives "buro"). */
export function fold(text: string): string {
  const lower = text.toLowerCase();
  // Most statement lines are plain ASCII; decomposing them would change nothing.
  return /[\u0080-\uffff]/.test(lower) ? lower.normalize("NFD").replace(/[\u0300-\u036f]/g, "") : lower;
}

/** The dash variants become "-", the comma variants ",". */
export function normalizeDashesAndCommas(text: string): string {
  return text.replace(/[\u2212\u2013\u2014]/g, "-").replace(/[\u201a\uff0c]/g, ",");
}

/**
 * One statement line as the readers see it: dash and comma variants made plain, a capital O that
 * character recognition read in place of a zero turned back into "0", "|" read as the capital I it
 * usually is, blanks and tabs collapsed, trimmed.
 */
export function normalizeStatementLine(line: string): string {
  // One pass for the three places of a misread O (at the start of a word before a digit, after a
  // digit at the end of a word, between digits): no place can create another, so the order the
  // rules are written in makes no difference.
  return normalizeDashesAndCommas(line)
    .replace(/\bO(?=\d)|(?<=\d)O(?:\b|(?=\d))/g, "0")
    .replace(/\|/g, "I")
    .replace(/[ \t]+/g, " ")
    .trim();
}

// Day, month and year (four or two digits) with the same separator twice (".", "-", "/"; a blank
// only between two-digit parts, as character recognition splits "05.03.2026"), or an ISO date. A
// day or month may lack its leading zero ("9.12.2025"). The date must stand whole: no digit right
// before or after it, so that "2026-03-05" does not hide a "26-03-05".
const DATE_FORM = String.raw`(?<!\d)(?:\d{1,2}(?<separator>[./-])\d{1,2}\k<separator>(?:\d{4}|\d{2})|\d{2} \d{2} (?:\d{4}|\d{2})|\d{4}-\d{2}-\d{2})(?!\d)`;
/** The dates of a line, wherever they stand (check each with `statementDateToIso`). */
export const DATES_ANYWHERE = new RegExp(DATE_FORM, "g");
/** A line that begins with a date. */
export const STARTS_WITH_DATE = new RegExp(String.raw`^\s*${DATE_FORM}\b`);
/** Every further date of a line (whole words, with one comma after it). */
export const DAY_MONTH_YEAR_WORDS = /(?<![\d.])\d{1,2}([./-])\d{1,2}\1(?:\d{4}|\d{2})(?!\d),?/g;

/**
 * A statement date as year-month-day; "" when the text is no date of the calendar (a card's
 * "01/26 74" or a 31 February is no booking date). A two-digit year is read as 20xx.
 */
export function statementDateToIso(text: string): string {
  const date = parseIsoDate(text) ?? parseGermanDate(text.replace(/[ /-]/g, "."), { shortYear: true });
  return date ? isoDateText(date) : "";
}

// A date that follows another one with nothing but blanks between: the second date column.
const NEXT_DATE = new RegExp(String.raw`^ +(${DATE_FORM})`);

/**
 * The booking date of a row: the first calendar date that begins the row or one of its cells (a
 * CSV export without a header writes the date in a cell of its own), with its text. A statement
 * whose column heading puts the value date before the booking date has the booking date second
 * when the row begins with two dates.
 */
export function findBookingDate(line: string, valueDateFirst = false): { text: string; date: string } | undefined {
  for (const match of line.matchAll(DATES_ANYWHERE)) {
    const before = line.slice(0, match.index);
    if (!/^[\s"']*$|[;\t][\s"']*$/.test(before)) continue;
    const date = statementDateToIso(match[0]);
    if (!date) continue;
    if (valueDateFirst) {
      const second = NEXT_DATE.exec(line.slice(match.index + match[0].length))?.[1];
      const secondDate = second === undefined ? "" : statementDateToIso(second);
      if (second !== undefined && secondDate) return { text: second, date: secondDate };
    }
    return { text: match[0], date };
  }
  return undefined;
}

// Where the bank's letterhead, footer or notes begin inside a booking text (a text layer often runs
// a booking's last line into the page footer).
const FOOTER_START = new RegExp(
  [
    String.raw`\bKreissparkasse\b(?=[\s\S]*Vorstand:)`,
    String.raw`\bSparkasse\b(?=[\s\S]*Vorstand:)`,
    String.raw`\bVorstand:`,
    String.raw`\bVorsitzender des Verwaltungsrates:`,
    String.raw`\bSWIFT-Adresse`,
    String.raw`\bBLZ: *\d`,
    String.raw`\bGirokonto +\d`,
    String.raw`\bAmtsgericht`,
    String.raw`\bUSt-IdNr\.`,
    String.raw`\bAnstalt des öffentlichen Rechts`,
    String.raw`\bSparkassen-Finanzgruppe`,
    String.raw`\bDer Kontostand kann Beträge`,
    String.raw`\bGesamtumsatzsummen`,
    String.raw`\bHinweise zum Kontoauszug:`,
    String.raw`\bSehr geehrte Kundin`,
    String.raw`\bBitte beachten Sie die Hinweise zum Kontoauszug`,
  ].join("|"),
  "i",
);

const SHORT_DATE = String.raw`\d{1,2}\.\d{1,2}\.\d{2,4}`;
const TIME = String.raw`\d{1,2}[.:]\d{2}`;
// Card payments carry "DATUM 05.03.2026, 14.25 UHR": the payment's time, not part of its text.
const DATE_TIME_NOISE = [
  new RegExp(String.raw`\bDATUM\s*${SHORT_DATE},?\s*${TIME}\s*UHR\b`, "gi"),
  new RegExp(String.raw`\bDATUM\s*${SHORT_DATE},?`, "gi"),
  /\bDATUM\b/gi,
  new RegExp(String.raw`${TIME}\s*UHR\b`, "gi"),
];
const DATUM_OR_UHR = /DATUM|UHR/i;
/** A time followed by "UHR". */
export const TIME_WITH_UHR = new RegExp(String.raw`${TIME}\s*UHR`, "i");

/**
 * The text without the characters of `characters` at either end. Written as a loop: a pattern
 * anchored at the end ("[,;]+$") tries every run inside the text again and again, so a long run of
 * such characters would take time growing with the square of its length.
 */
export function trimCharacters(text: string, characters: RegExp): string {
  let start = 0;
  let end = text.length;
  while (start < end && characters.test(text[start])) start += 1;
  while (end > start && characters.test(text[end - 1])) end -= 1;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

const SEPARATOR = /[,\s;:-]/;

/** Leading and trailing runs of commas, blanks, semicolons, colons and hyphens removed. */
export function stripSeparators(text: string): string {
  return trimCharacters(text, SEPARATOR);
}

/**
 * A booking text without the bank's letterhead and footer (everything from their first words on)
 * and without "DATUM … UHR" marks, collapsed, without separators at either end.
 */
export function cleanStatementText(text: string | null | undefined): string {
  const input = text ?? "";
  const known = cleanedTexts.get(input);
  if (known !== undefined) return known;
  const cleaned = cleanUncached(input);
  remember(cleanedTexts, input, cleaned);
  return cleaned;
}

// A statement's rows repeat the same texts (a counterparty, a booking type), and one booking's
// text is judged several times on its way to an import, the last time when all rows are read;
// the rules are pure, so their results are kept for the texts seen last (as many as a long
// statement has bookings).
const REMEMBERED_TEXTS = 25_000;
const cleanedTexts = new Map<string, string>();
const meaninglessTexts = new Map<string, boolean>();

function remember<T>(cache: Map<string, T>, text: string, value: T): void {
  if (cache.size >= REMEMBERED_TEXTS) cache.clear();
  cache.set(text, value);
}

function cleanUncached(text: string): string {
  let cleaned = collapse(text);
  const footerAt = cleaned.search(FOOTER_START);
  if (footerAt >= 0) cleaned = cleaned.slice(0, footerAt).trim();
  // Every mark of date and time noise holds "DATUM" or "UHR".
  if (DATUM_OR_UHR.test(cleaned)) for (const noise of DATE_TIME_NOISE) cleaned = cleaned.replace(noise, " ");
  return stripSeparators(collapse(cleaned));
}

/** True when a text says nothing a user could recognise a booking by (only numbers, dates, times). */
export function isMeaninglessBookingText(text: string | null | undefined): boolean {
  const input = text ?? "";
  // A booking's text is judged when it is composed and again when its row is checked, one right
  // after the other: the last judgement answers the second time without a look into the table.
  if (input === lastJudged) return lastMeaningless;
  let meaningless = meaninglessTexts.get(input);
  if (meaningless === undefined) {
    meaningless = isMeaninglessUncached(input);
    remember(meaninglessTexts, input, meaningless);
  }
  lastJudged = input;
  lastMeaningless = meaningless;
  return meaningless;
}

let lastJudged = "";
let lastMeaningless = true;

function isMeaninglessUncached(text: string): boolean {
  const cleaned = cleanStatementText(text);
  if (!cleaned) return true;
  const letters = collapse(
    fold(cleaned)
      .replace(/\b(?:datum|uhr|wert|value)\b/g, " ")
      .replace(/[\d.,;:()/_-]+/g, " "),
  );
  return letters.length < 3 || !/[a-z]/.test(letters);
}

/** A reference worth keeping: words that mean something, or at least four digits in a row. */
export function isUsefulReference(text: string | null | undefined): boolean {
  const cleaned = cleanStatementText(text);
  return cleaned !== "" && (!isMeaninglessBookingText(cleaned) || /\d{4}/.test(cleaned.replace(/\s/g, "")));
}

const REFERENCE_PLACEHOLDER = /mehrere\s+(?:referenzen|rechnungsnummern|belegnummern)/i;

/** True when the text says "mehrere Referenzen" or similar: providers write this for a list of references. */
export function hasReferencePlaceholder(text: string | null | undefined): boolean {
  return REFERENCE_PLACEHOLDER.test(text ?? "");
}

/** Card and transaction numbers: long digit runs that never identify an invoice. */
export function isCardTransactionNumber(text: string | null | undefined): boolean {
  return /^(?:-?\d{7,}-20\d{10,}|20\d{10,}|\d{8,}-\d{10,})$/.test((text ?? "").replace(/\s/g, ""));
}

/** Booking types that say how money moved but not what for. */
export const genericBookingTypes: ReadonlySet<string> = new Set([
  "echtzeitueberweisung",
  "echtzeituberweisung",
  "echtzeit uberweisung",
  "sepa lastschrift",
  "sepa basislastschrift",
  "sepa firmenlastschrift",
  "sepa uberweisung",
  "ueberweisung",
  "uberweisung",
  "kartenzahlung",
  "kartenzahlung girocard",
  "dauerauftrag",
  "gutschrift",
  "lastschrift",
  "online banking",
  "zahlungseingang",
  "zahlungsausgang",
]);

function isGenericBookingType(text: string): boolean {
  // The generic types are words only; a text with a digit is none of them.
  if (/\d/.test(text)) return false;
  if (!text.includes("\uFFFD")) return genericBookingTypes.has(fold(text).replace(/[^a-z0-9]+/g, " ").trim());
  // A file read in the wrong encoding shows a replacement mark for each letter it lost ("�BERWEISUNG"):
  // the mark stands for one letter, or for the two an umlaut is spelt with.
  const words = fold(text).replace(/[^a-z0-9\uFFFD]+/g, " ").trim();
  const pattern = new RegExp(`^${words.replace(/\uFFFD/g, "[a-z]{1,2}")}$`);
  return [...genericBookingTypes].some((type) => pattern.test(type));
}

/**
 * The booking date's three written forms (2026-03-05, 05.03.2026, 05.03.26) and the amount's two
 * (1.234,50 and 1234.50) replaced by blanks. The date forms are whole words; the amount forms go
 * wherever they stand.
 */
export function removeDateAndAmount(text: string, date: string, amount: number | undefined): string {
  let result = text;
  const day = parseIsoDate(date.trim());
  if (day) {
    const [year, month, dayOfMonth] = isoDateText(day).split("-");
    for (const form of [`${year}-${month}-${dayOfMonth}`, `${dayOfMonth}.${month}.${year}`, `${dayOfMonth}.${month}.${year.slice(2)}`]) {
      result = result.replace(new RegExp(String.raw`\b${escapeRegExp(form)}\b`, "g"), " ");
    }
  }
  if (typeof amount === "number" && Number.isFinite(amount)) {
    const absolute = Math.abs(amount);
    for (const form of [formatGermanAmount(absolute), round2(absolute).toFixed(2)]) {
      result = result.split(form).join(" ");
    }
  }
  return result;
}

/** A statement row's text without its date, amount, sign words and currency, at most 180 characters. */
function lineTextOf(rawText: string, date: string, amount: number | undefined): string {
  const text = removeDateAndAmount(cleanStatementText(rawText), date, amount)
    .replace(/\b\d{4}-\d{2}-\d{2}\b/g, " ")
    .replace(new RegExp(String.raw`\b${SHORT_DATE}\b`, "g"), " ")
    .replace(/(?<=\s)[+-](?=\s)/g, " ")
    .replace(/\b(?:SOLL|HABEN|BELASTUNG|GUTSCHRIFT|AUSGANG|EINGANG|EUR)\b/gi, " ")
    .replace(/€/g, " ");
  return stripSeparators(collapse(text)).slice(0, 180);
}

const PLACEHOLDER_WITH_LEAD = /\s*(?:[-\u2013\u2014:]\s*)?mehrere\s+(?:referenzen|rechnungsnummern|belegnummern)/gi;

/** What is known of a booking, for `composeBookingText`. */
export interface BookingTextParts {
  bookingText?: string | null;
  partner?: string | null;
  reference?: string | null;
  bookingType?: string | null;
  rawText?: string | null;
  /** Year-month-day, or "" when unknown. */
  date?: string | null;
  amount?: number;
  /** The raw text is the bank's own line (and so better than what a provider wrote). */
  preferRawText?: boolean;
}

/**
 * The text a booking is shown by: its own booking text when that says something specific; else
 * the statement line without date and amount, the partner and reference, or whatever is left.
 */
export function composeBookingText(parts: BookingTextParts): string {
  const bookingText = cleanStatementText(parts.bookingText);
  // The other parts are cleaned only when the booking's own text does not do: for most rows of a
  // long statement it does.
  const cleanReference = () => (parts.reference === parts.bookingText ? bookingText : cleanStatementText(parts.reference));

  const isOwn = bookingText !== "" && !isMeaninglessBookingText(bookingText) && !isGenericBookingType(bookingText);
  if (isOwn) {
    if (hasReferencePlaceholder(bookingText)) {
      const reference = cleanReference();
      if (isUsefulReference(reference)) return collapse(bookingText.replace(PLACEHOLDER_WITH_LEAD, () => ` - ${reference}`));
    }
    return bookingText;
  }
  const partner = cleanStatementText(parts.partner);
  const reference = cleanReference();
  const bookingType = cleanStatementText(parts.bookingType);

  const lineText = lineTextOf(parts.rawText ?? "", parts.date ?? "", parts.amount);
  if (parts.preferRawText && !isMeaninglessBookingText(lineText)) return lineText;

  const partnerAndReference = [
    isMeaninglessBookingText(partner) ? "" : partner,
    isUsefulReference(reference) ? reference : "",
  ].filter(Boolean);
  if (partnerAndReference.length > 0) return partnerAndReference.join(" - ");

  const meaningful = [lineText, bookingText, bookingType].find((text) => !isMeaninglessBookingText(text));
  return meaningful ?? (bookingText || bookingType);
}

/** A name compared with another: folded, letters and digits only ("Müller, Max" and "MUELLER MAX" stay apart, "Max Müller" and "MAX MÜLLER" meet). */
export function nameKey(name: string): string {
  return fold(name).replace(/[^a-z0-9]/g, "");
}

// Field labels that name the counterparty inside a purpose text ("Auftraggeber: Muster GmbH
// Kundendaten: …", "Empfänger: REWE Markt Kto/IBAN: …"), and the SEPA fields of a deviating payer
// or payee ("ABWA+Muster GmbH"). The payer's labels name the counterparty of a credit, the payee's
// that of a debit; a direct debit names its creditor as "Auftraggeber" too, so the other side's
// label is taken when the booking's own is missing.
// Texts written in capitals throughout (as the Swiss postal bank's) use the same labels in capitals.
const PAYER_LABELS = String.raw`Auftraggeber(?:in)?|AUFTRAGGEBER(?:IN)?|Zahlungspflichtige[r]?|Einzahler|Absender|ABSENDER|Von|(?:Zahlungs)?[Ee]ingang(?: von)?|ABWA\+`;
const PAYEE_LABELS = String.raw`(?:Zahlungs)?[Ee]mpf(?:ä|ae|a)nger(?:in)?|EMPF(?:Ä|AE)NGER(?:IN)?|Beg(?:ü|ue|u)nstigte[r]?|BEG(?:Ü|UE)NSTIGTE[R]?|An|ABWE\+`;
const LABELLED_NAME = (labels: string) =>
  new RegExp(
    // The account fields may follow the name without a blank ("Max MusterKto/IBAN: …").
    String.raw`(?:^|[\s,;/])(?:${labels})(?:(?<=\+)|\s*:)\s*(.+?)(?=\s+[A-ZÄÖÜ][\wÄÖÜäöüß.-]*\s*:|\s+[A-Z]{4}\+|\s+(?:IBAN|BIC|Kto|Konto|Kontonummer|BLZ)\b|(?:Kto|BLZ)\/(?:IBAN|BIC)\s*:|\s*[;|]|$)`,
    "u",
  );
const PAYER_NAME = LABELLED_NAME(PAYER_LABELS);
const PAYEE_NAME = LABELLED_NAME(PAYEE_LABELS);
// Danish and Norwegian texts mark the other party by the direction alone ("Fra: Ola Nordmann",
// "Til: Telenor Betalt: 08.03.24", "Nettgiro til: Ola"): "from" names the payer of a credit, "to"
// the payee of a debit, and neither stands in for the other ("Fra: Brukskonto Til: Kari Nordmann"
// is a debit from the holder's own account).
const FROM_NAME = LABELLED_NAME(String.raw`[Ff]ra|FRA`);
const TO_NAME = LABELLED_NAME(String.raw`[Tt]il|TIL`);
// One word naming an account ("Sparekonto", "Tagesgeldkonto", "Savings account") is the holder's
// own account, no party.
const ACCOUNT_WORD = /^(?:\p{L}+konto|(?:\p{L}+ )?account)$/iu;
// Exports of Swiss banks lead the text with the booking's direction and type and name the
// counterparty after a colon, its address after a comma ("Credit salary: Muster AG, Bahnhofstr. 1,
// Zürich", "Debit TWINT: Café Beispiel", "Gutschrift TWINT: …", "Belastung eBanking Mobile: …").
// The direction word must agree with the amount's sign.
const CREDIT_TYPE_NAME = /^(?:Credit|Gutschrift)\b[^:;|]{0,40}:\s*([^,;|]+)/i;
const DEBIT_TYPE_NAME = /^(?:Debit|Belastung)\b[^:;|]{0,40}:\s*([^,;|]+)/i;
// A BIC, an IBAN and the name after them, as Austrian exports write the counterparty into the text.
const NAME_AFTER_BIC_AND_IBAN = /\b[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?\s+[A-Z]{2}\d{2}[A-Z0-9]{10,30}\s+([A-Za-zÄÖÜäöüß][^\d;|]{1,60}?)\s*(?:$|[;|]|\s\d)/u;

// Austrian banks' texts set the other party after "a/" behind the booking type ("EZE-Lastschrift
// a/A1 Telekom", "Gutschrift a/Muster GmbH"); the name runs to the end of the text or its next field.
const NAME_AFTER_A_MARK =
  /(?:lastschrift|gutschrift|überweisung|ueberweisung|auftrag|einzug|zahlung)\s+a\/\s*([A-Za-zÄÖÜäöüß0-9][^;|]*?)\s*(?=$|[;|]|\s+[A-Z][\wÄÖÜäöüß.-]*\s*:)/iu;
// Behind the reference mark of an Austrian bank ("OG/000000104", also closed by a bar:
// "OG/000001246|") the other party's name may stand before its bank code and account number in the
// old domestic form ("Stadtwerke Musterstadt 01234 01234567890"), or after the bank code and account
// ("VD/000001246 11000 DIE Firma"); a card's terminal and time after the mark name no one.
const NAME_BEFORE_BANK_CODE = /\b[A-Z]{2}\/\d{9}(?:\s*\|\s*|\s+)([A-Za-zÄÖÜäöüß][^\d;|]{1,60}?)\s+\d{5}\s+\d{4,11}\s*(?:$|[;|])/u;
const NAME_AFTER_BANK_CODE = /\b[A-Z]{2}\/\d{9}(?:\s*\|\s*|\s+)\d{5}(?:\s+\d{4,11})?\s+([A-Za-zÄÖÜäöüß][^\d;|]{1,60}?)\s*(?:$|[;|])/u;

const ORDER_TYPE_AS_NAME = /^(?:dauerauftrag|zahlungsauftrag|sammelauftrag|(?:sepa[- ])?(?:überweisung|ueberweisung|lastschrift|gutschrift)|e-?banking)\b|\bref\.?-?nr\b/i;

function cleanName(name: string | undefined): string {
  const text = trimCharacters(collapse(name), /[\s,;:/-]/);
  // A name has letters and is no date, amount or reference number; initials count ("S.C.D.").
  return (/[A-Za-zÄÖÜäöüß]{2}/.test(text) || /^(?:[A-ZÄÖÜ]\.){2,}$/.test(text)) && text.length <= 80 ? text : "";
}

/**
 * The counterparty that a purpose text names in its own fields, for layouts without a column for
 * it; "" when the text names none. Credits take the payer's field first, debits the payee's. A
 * text given as its lines has each name end with its line.
 */
export function partnerFromPurpose(text: string | readonly string[], amount: number): string {
  const lines = (typeof text === "string" ? [text] : text).map(collapse).filter(Boolean);
  const [first, second] = amount < 0 ? [PAYEE_NAME, PAYER_NAME] : [PAYER_NAME, PAYEE_NAME];
  const typeName = amount < 0 ? DEBIT_TYPE_NAME : CREDIT_TYPE_NAME;
  const direction = amount < 0 ? TO_NAME : FROM_NAME;
  for (const pattern of [first, second, direction, typeName, NAME_AFTER_A_MARK, NAME_AFTER_BIC_AND_IBAN, NAME_BEFORE_BANK_CODE, NAME_AFTER_BANK_CODE]) {
    for (const line of lines) {
      const name = cleanName(pattern.exec(line)?.[1]);
      if (ACCOUNT_WORD.test(name)) continue;
      // After the direction's colon may stand the kind of order and its reference rather than a
      // name ("Belastung: Dauerauftrag / Ref.-Nr. 1234567890").
      if (name && pattern === typeName && ORDER_TYPE_AS_NAME.test(name)) continue;
      if (pattern === NAME_AFTER_BIC_AND_IBAN) {
        // A name that leads the text before the BIC and IBAN is the party; what follows them is the purpose.
        const leading = nameBeforeIban(line, false);
        if (leading) return leading;
        // A field's label after the BIC and IBAN starts the references, no name.
        if (name.includes(":")) continue;
      }
      if (name) return name;
    }
  }
  // A card payment names the shop after its type; a refund to the card names it the same way.
  const shop = shopAfterCardType(lines[0] ?? "") || shopBesideCardStamp(lines[0] ?? "");
  if (shop) return shop;
  // A line of its own under the booking line may be the name alone before its IBAN.
  for (const [index, line] of lines.entries()) {
    const name = nameBeforeIban(line, typeof text !== "string" && index > 0);
    if (name) return name;
  }
  return nameAfterTransferType(lines[0] ?? "", amount) || nameEndingInLegalForm(lines[0] ?? "", amount);
}

// A company's legal form ends its name ("Deutsche Telekom AG", "AMAZON EU S.A.R.L.", "DEICHMANN
// GMBH"). The longer forms are told in any case; the short ones only as they are written, since in
// other cases they are words or a country's code.
// The form spelt out may close a compound ("Versicherungs-Aktiengesellschaft").
const LEGAL_FORM_ANY_CASE =
  /^(?:gmbh|mbh|kgaa|s\.a\.r\.l\.?|sarl|s\.c\.a\.?|ltd\.?|limited|inc\.?|b\.v\.?|n\.v\.?|plc|llc|s\.r\.l\.?|s\.p\.a\.?|(?:\p{L}+-)?aktiengesellschaft)$/iu;
const LEGAL_FORM_AS_WRITTEN = /^(?:AG|KG|OHG|UG|eG|e\.\s?V\.|e\.\s?K\.|GbR|Oy|AB|ASA|A\/S|ApS)$/;
// "GmbH & Co. KG" and the like: the partnership's form after its partner's.
const AND_COMPANY = /^&\s?Co\.?\s(?:KG|OHG|KGaA)\b/i;
// The booking type that may lead the text before the name, by the direction it moves the money.
const TYPE_BEFORE_COMPANY = {
  debit: /^(?:(?:SEPA|INTERNET|ONLINE|E-BANKING)[- ])?(?:Lastschrift|Basislastschrift|Firmenlastschrift|Überweisung|Ueberweisung|Echtzeitüberweisung|Echtzeitueberweisung|Dauerauftrag)\s+/iu,
  credit: /^(?:SEPA[- ])?(?:Gutschrift|Echtzeitgutschrift)\s+/iu,
};
const ANY_TYPE_BEFORE_COMPANY = new RegExp(`${TYPE_BEFORE_COMPANY.debit.source}|${TYPE_BEFORE_COMPANY.credit.source}`, "iu");
const NAME_JOINS = /^(?:und|and|de|du|la|le|van|von|der|den|of)$/;
/** How many words may stand before the legal form: a longer run is a purpose rather than a name. */
const COMPANY_NAME_WORDS = 6;

/**
 * The company that leads a text, after the booking type if one stands first, up to its legal form
 * ("Hutchison Drei Austria GmbH BRUENNER STRASSE 52 1210 Wien", "Lastschrift STRATO AG DRP 5343"):
 * the legal form tells where the name ends even where the purpose runs on after it. A booking type
 * of the other direction ("Überweisung" leading a credit) leaves it open whose name follows. ""
 * where the text does not begin so.
 */
export function nameEndingInLegalForm(text: string, amount: number): string {
  const collapsed = collapse(text);
  const line = collapsed.replace(amount < 0 ? TYPE_BEFORE_COMPANY.debit : TYPE_BEFORE_COMPANY.credit, "");
  if (line === collapsed && ANY_TYPE_BEFORE_COMPANY.test(line)) return "";
  const words = line.split(" ");
  for (let index = 1; index <= Math.min(COMPANY_NAME_WORDS, words.length - 1); index += 1) {
    const word = words[index].replace(/[,;:]+$/, "");
    if (!LEGAL_FORM_ANY_CASE.test(word) && !LEGAL_FORM_AS_WRITTEN.test(word)) continue;
    const before = words.slice(0, index);
    // The name's words: letters in each, no reference number, each one capitalised but for the
    // small words that join a name ("Gebrüder und Söhne", "Banque de France").
    if (before.some((part) => !/\p{L}/u.test(part) || /\d{4}/.test(part) || !(/^[\p{Lu}\d(&]/u.test(part) || NAME_JOINS.test(part)))) return "";
    if (NAME_JOINS.test(before[0])) return "";
    const partnership = AND_COMPANY.exec(words.slice(index + 1).join(" "))?.[0] ?? "";
    const name = cleanName([...before, word, partnership].join(" "));
    return name && !carriesAPurpose(name) && !ORDER_TYPE_AS_NAME.test(name) ? name : "";
  }
  return "";
}

// A transfer's text may lead with its booking type and the other party's name, up to the text's next
// field ("SEPA-ÜBERWEISUNG Muster GmbH Kundenreferenz: 258"): an outgoing transfer names its payee
// so, an incoming one its payer. Without a field after it, where the name ends cannot be told.
const TRANSFER_TYPE_BEFORE_NAME = {
  debit: /^(?:SEPA[- ])?(?:Überweisung|Ueberweisung|Echtzeitüberweisung|Echtzeitueberweisung|Dauerauftrag)\s+(.+?)\s+(?=[A-ZÄÖÜ][\wÄÖÜäöüß.-]*\s*:)/iu,
  credit: /^(?:SEPA[- ])?(?:Gutschrift|Echtzeitgutschrift)\s+(.+?)\s+(?=[A-ZÄÖÜ][\wÄÖÜäöüß.-]*\s*:)/iu,
};

function nameAfterTransferType(line: string, amount: number): string {
  const rest = (amount < 0 ? TRANSFER_TYPE_BEFORE_NAME.debit : TRANSFER_TYPE_BEFORE_NAME.credit).exec(line)?.[1] ?? "";
  const words = rest.split(" ");
  if (!rest || words.length > 5 || !NAME_LINE.test(rest) || carriesAPurpose(rest) || ORDER_TYPE_AS_NAME.test(rest)) return "";
  return words.every((word) => /^[\p{Lu}\d&]/u.test(word)) ? cleanName(rest) : "";
}

// A BIC of a bank in the SEPA area: bank code, country, place and branch.
const BIC = /^[A-Z]{4}(?:AT|BE|BG|CH|CY|CZ|DE|DK|EE|ES|FI|FR|GB|GR|HR|HU|IE|IS|IT|LI|LT|LU|LV|MC|MT|NL|NO|PL|PT|RO|SE|SI|SK|SM)[A-Z0-9]{2}(?:[A-Z0-9]{3})?$/;
const IBAN_IN_TEXT = /\b(?:IBAN:?\s*)?[A-Z]{2}\d{2}(?:\s?[A-Z0-9]{4}){3,7}(?:\s?[A-Z0-9]{1,3})?\b/;
// Words that stand before an IBAN without being a name: labels, booking types, prepositions.
const NOT_A_NAME_WORD =
  /^(?:iban|kto|konto|kontonr|bic|blz|an|von|zu|fur|für|auf|sepa|uberweisung|überweisung|gutschrift|lastschrift|dauerauftrag|empfanger|empfänger|auftraggeber|zahlung|echtzeituberweisung|echtzeitüberweisung|eref|mref|svwz|cred|referenz|ref|mandat|mandatsreferenz|kundenreferenz)$/i;

// A direct debit's creditor identifier ("DE98ZZZ09999999999", the business code "ZZZ" after the
// check digits) and its label: an identifier of the creditor, no account, and no name.
const CREDITOR_ID = /^[A-Z]{2}\d{2}ZZZ[A-Z0-9]+$/;
const CREDITOR_LABEL = /^(?:gl(?:ä|ae|a)ubiger(?:-?id(?:entifikationsnummer)?)?|id|ci|cred|creditor)$/i;
const CREDITOR_LABEL_BEFORE = /(?:^|\s)(?:gl(?:ä|ae|a)ubiger[- ]?id(?:entifikationsnummer)?|ci|cred|creditor[- ]?id):?$/i;

/** True when an IBAN-shaped text of the line is a creditor identifier, by its form or its label. */
function isCreditorId(line: string, match: RegExpMatchArray): boolean {
  if (CREDITOR_ID.test(match[0].replace(/^IBAN:?\s*|\s/g, ""))) return true;
  return CREDITOR_LABEL_BEFORE.test(line.slice(0, match.index).trim());
}

/**
 * The name written right before an IBAN ("Überweisung an Stadtwerke Lindhagen GmbH DE89 3704 …"):
 * the words back to a label or booking type ("an", "Empfänger", "Überweisung"), or to the start of
 * a line that holds nothing else. A purpose's own words may stand before a name too ("Miete Laden
 * Max Muster DE…"), so without such a border nothing is taken.
 */
function nameBeforeIban(line: string, wholeLine: boolean): string {
  const iban = Array.from(line.matchAll(new RegExp(IBAN_IN_TEXT.source, "g"))).find((match) => !isCreditorId(line, match));
  if (!iban) return "";
  const words = line.slice(0, iban.index).trim().split(" ");
  // The other party's BIC may stand between its name and IBAN ("Jan Beispiel COBADEHD001 DE89…");
  // the name, its BIC and its IBAN then lead the text as the bank writes its fields, so the text's
  // start borders the name.
  const withBic = words.length > 1 && BIC.test(words[words.length - 1]);
  if (withBic) words.pop();
  const name: string[] = [];
  let bordered = false;
  for (let index = words.length - 1; index >= 0; index -= 1) {
    const word = words[index].replace(/[,;:]+$/, "");
    if (NOT_A_NAME_WORD.test(word) || CREDITOR_ID.test(word) || CREDITOR_LABEL.test(word)) {
      bordered = true;
      break;
    }
    if (word === "" || /\d|[/+|]/.test(word) || name.length === 4) return "";
    name.unshift(word);
    if (index === 0) bordered = wholeLine || withBic;
  }
  if (!bordered || name.length === 0 || !/^[A-ZÄÖÜ]/.test(name[0])) return "";
  if (withBic && carriesAPurpose(name.join(" "))) return "";
  if (name.length === 1 && !/[A-Za-zÄÖÜäöüß]{4}/.test(name[0])) return "";
  return name.join(" ");
}
// What a statement's booking line carries besides its booking type: dates (also day and month
// alone), amounts with their marks, the bank's posting numbers ("PN:931").
const BOOKING_LINE_NOISE = /\b\d{1,2}\.\d{1,2}\.(?:\d{2,4})?|\bPN:\s*\d+|[+-]?\s?\d[\d.,]*(?:\s?(?:EUR|€))?\s?(?:[+-]|\b[SH]\b)?/gi;
// A line that is a name: letters, at most a few digits (a house number, "1u1"), no field label.
const NAME_LINE = /^(?=.*[A-Za-zÄÖÜäöüß]{3})(?!.*\d{4})(?!.*:)[^;|]{3,70}$/u;

/**
 * The counterparty of a statement text whose booking line says only the booking type
 * ("Lastschrift", "Kartenzahlung girocard"): German statements set the counterparty's name on the
 * line below it. "" when the row is not laid out so.
 */
export function partnerBelowBookingType(lines: readonly string[]): string {
  const texts = lines.map((line) => collapse(line.replace(BOOKING_LINE_NOISE, " ")));
  const typeAt = texts.findIndex((text) => text !== "");
  if (typeAt < 0 || !(isGenericBookingType(texts[typeAt]) || /^(?:basis|firmen)lastschrift$/i.test(texts[typeAt]))) return "";
  // The direct debit's references (creditor id, mandate) may stand between the type and the name.
  let below = typeAt + 1;
  while (below < lines.length && REFERENCE_LINE.test(collapse(lines[below]))) below += 1;
  const next = collapse(lines[below]);
  return NAME_LINE.test(next) && !carriesAPurpose(next) ? next : "";
}

// Words of what a payment is for: a line that holds one of them next to a name runs the name and
// the purpose together ("Jan Neumann Monatsbeitrag"), and where the name ends cannot be told.
const PURPOSE_WORD =
  /^(?:\p{L}*(?:beitrag|miete|gehalt|lohn|rechnung|abschlag|erstattung|spende|honorar|prämie|praemie|gebühr|gebuehr|entgelt|zinsen|tilgung|kaution|provision)|monatsrate|rate|vom|für|fuer|re|rg|kdnr)$/iu;

function carriesAPurpose(line: string): boolean {
  return line.split(" ").some((word) => PURPOSE_WORD.test(word.replace(/[.,:;]+$/, "")));
}

// The words of a booking line that says only the type of a transfer, direct debit, credit or
// cheque, also as banks abbreviate them ("Gutschr. SEPA", "SDD Lastschr", "SEPA Überw. Einzel",
// "Inh. Scheck", "Scheckeinreichung"), folded and without their dots.
const TRANSFER_TYPE_WORDS = new Set([
  "sepa",
  "sdd",
  "sct",
  "gutschr",
  "gutschrift",
  "lastschr",
  "lastschrift",
  "basislastschrift",
  "firmenlastschrift",
  "uberw",
  "uberweisung",
  "echtzeituberweisung",
  "einzel",
  "dauerauftrag",
  "inh",
  "scheck",
  "scheckeinreichung",
  "einreichung",
]);

function saysOnlyTransferType(bookingLine: string): boolean {
  const words = collapse(fold(bookingLine.replace(BOOKING_LINE_NOISE, " ")).replace(/[.\-/]/g, " ")).split(" ").filter(Boolean);
  return words.length > 0 && words.every((word) => TRANSFER_TYPE_WORDS.has(word));
}
// Lines of a block that carry the payment's references, never a name.
const REFERENCE_LINE = /^(?:Referenz|Mandat|EREF|MREF|KREF|CRED|IBAN|BIC|Gläubiger|Glaeubiger)\b/iu;

/**
 * The counterparty of a transfer, debit, credit or cheque whose booking line says only its type
 * and whose statement sets the name on the block's last line, under its references and purpose (as the postal bank's statements do). Lines
 * of one or two characters (the letters of a watermark), lines of codes and lines that name the
 * account holder are passed over. "" when the last other line is no name.
 */
export function partnerOnLastLine(lines: readonly string[], holders: ReadonlySet<string>): string {
  if (lines.length < 2 || !saysOnlyTransferType(lines[0])) return "";
  for (let index = lines.length - 1; index >= 1; index -= 1) {
    const line = collapse(lines[index]);
    // Also passed over: lines of codes alone (account numbers, a page's document code), every word with a digit.
    if (line.length <= 2 || holders.has(nameKey(line)) || line.split(" ").every((word) => /\d/.test(word))) continue;
    // A watermark's letter may stick to a name in capitals ("FINANZKASSE KÖLN r").
    const name = /^[^a-zäöüß]+ [a-zäöüß]$/u.test(line) ? line.slice(0, -2) : line;
    return NAME_LINE.test(name) && !REFERENCE_LINE.test(name) && !carriesAPurpose(name) ? name : "";
  }
  return "";
}

// The booking types that a direct bank's statement writes on the booking line right before the other
// party's name ("Lastschrift SPARKASSE MAINZ", "Gutschrift Tom Gerber"), also run together with it
// where the text layer lost the blanks ("Dauerauftrag/Terminueberw.Marie Kranz").
const TYPE_BEFORE_NAME =
  /^(?:Dauerauftrag\/Terminueberw\.|Dauerauftrag\/Terminüberw\.|Dauerauftrag|Lastschrift|Gutschrift|Ueberweisung|Überweisung|Echtzeitueberweisung|Echtzeitüberweisung)(?=\s|\p{Lu})\s*(.+)$/u;

/**
 * The counterparty that the booking line names after its booking type. The rest of the line must be
 * a name: two to five capitalised words, no reference number, no label, and no " - " that joins a
 * product and what it does ("Kleingeld Plus - Sparen", the holder's own saving). "" otherwise.
 */
export function partnerAfterBookingType(lines: readonly string[], holders: ReadonlySet<string>): string {
  const bookingLine = collapse(collapse(lines[0]).replace(BOOKING_LINE_NOISE, " "));
  const shop = shopAfterCardType(bookingLine);
  if (shop) return holders.has(nameKey(shop)) ? "" : shop;
  const rest = TYPE_BEFORE_NAME.exec(bookingLine)?.[1]?.trim() ?? "";
  if (!rest || !NAME_LINE.test(rest) || / - /.test(rest) || holders.has(nameKey(rest))) return "";
  const words = rest.split(" ");
  // One word alone may as well be what the booking is for ("Gutschrift Ersparnis").
  return words.length >= 2 && words.length <= 5 && words.every((word) => /^[\p{Lu}&]/u.test(word)) ? rest : "";
}

// A card payment's text names the shop after its booking type, often followed by the place and
// country ("Kartenzahlung REWE Markt//Berlin/DE"), a terminal or store number, a date or a time.
const CARD_TYPE_BEFORE_SHOP = /^(?:Kartenzahlung|Kartenumsatz|Debitkartenzahlung)(?:\s+(?:girocard|Debitkarte|Maestro|Visa Debit|Visa|Mastercard|V PAY))?\s+(.+)$/iu;

// Words that follow a card payment's type without naming a shop: a currency, the card and its number.
const NOT_A_SHOP = /^(?:EUR|USD|CHF|GBP|Karte|Kartennr\.?|Karten-?Nr\.?|Nr\.?|Terminal|Debitk\.?|Debitkarte|Kreditkarte|girocard|Maestro|Visa|Mastercard|Ausland|Inland)$/iu;

/**
 * The shop that a card payment's text names after its booking type, with the place, country,
 * numbers, date and time that follow it trimmed; "" when no name of one to four words is left.
 */
export function shopAfterCardType(text: string): string {
  const rest = CARD_TYPE_BEFORE_SHOP.exec(collapse(text))?.[1] ?? "";
  // The place and country follow two slashes; a number of four digits or more, a date or a time ends the name.
  const shop = collapse(rest.split("//")[0].split(/\s(?=\S*\d{4})|\s[+-]?\d+[.,:]\d{2}\b|\s\d{1,2}\.\d{1,2}\./)[0]).replace(/[\s,;:/-]+$/, "");
  const words = shop.split(" ");
  if (!shop || words.length > 4 || !/^[\p{Lu}\d]/u.test(shop) || !/\p{L}{2}/u.test(shop) || NOT_A_SHOP.test(words[0])) return "";
  return NAME_LINE.test(shop) && !isGenericBookingType(shop) ? shop : "";
}

// An Austrian card payment at the till carries the card's stamp: the card's number, the day and the
// time of the payment ("K4 20.02.UM 15.31", "K2 18.09. 17:20").
const CARD_STAMP = /(?:^|\s)K\d\s+\d{1,2}\.\d{1,2}\.\s?(?:UM\s+)?\d{1,2}[.:]\d{2}(?=\s|$)/;
// A field of a row that holds only its date or its amount.
const DATE_OR_AMOUNT_FIELD = /^(?:\d{1,2}\.\d{1,2}\.\d{2,4}|\d{8}|[+-]?\d[\d.,]*)?$/;
// The payment's type, its own amount and the country before the stamp ("POS 23,55 AT K1 …").
const PAYMENT_BEFORE_STAMP = /^\S+(?:\s+\d[\d.,]*)?\s+[A-Z]{2}$/;
// Cash from a machine names no party.
const CASH_MACHINE = /^(?:bankomat|automat|geldautomat|abhebung|auszahlung|atm|gaa|bargeld)\b/i;
/** How many numbers (terminal, branch) may stand between the shop and the stamp. */
const TERMINAL_NUMBERS = 3;

/**
 * The shop that an Austrian card payment's text names beside the card's stamp: before it, followed
 * by its terminal and branch numbers only ("SPAR DANKT 1455P K4 20.02.UM 15.31", "MCDONALDS 66 0066
 * K4 …"), or, where the type and the payment's own amount lead the text, after it: up to its legal
 * form, or up to the shop's number where the place follows that number ("POS 23,55 AT K1 16.09.
 * 11:32 SPAR DANKT 4105 KORNEUBURG 2100"). A shop run together with its place alone ("PARAMA
 * KORNEUBURG 2100") and cash from a machine give "".
 */
export function shopBesideCardStamp(text: string): string {
  // A row read as a line keeps its fields: the text and the shop's field are joined, its date and amount left out.
  const line = collapse(
    text
      .split(/[;|]/)
      .map((field) => field.trim())
      .filter((field) => !DATE_OR_AMOUNT_FIELD.test(field))
      .join(" "),
  );
  const stamp = CARD_STAMP.exec(line);
  if (!stamp) return "";
  const before = line.slice(0, stamp.index).trim();
  if (PAYMENT_BEFORE_STAMP.test(before)) {
    const after = line.slice(stamp.index + stamp[0].length).trim();
    const company = nameEndingInLegalForm(after, -1);
    if (company) return shopName([company]);
    const words = after.split(" ");
    const numberAt = words.findIndex((word) => /\d/.test(word));
    // A number at the very end may be the postcode behind a place that runs on from the name.
    return numberAt >= 1 && numberAt < words.length - 1 ? shopName(words.slice(0, numberAt)) : "";
  }
  const words = before.split(" ");
  const numberAt = words.findIndex((word) => /\d/.test(word));
  const numbers = words.slice(numberAt);
  if (numberAt < 1 || numbers.length > TERMINAL_NUMBERS || numbers.some((word) => !/\d/.test(word))) return "";
  return shopName(words.slice(0, numberAt));
}

function shopName(words: readonly string[]): string {
  const name = cleanName(words.join(" "));
  if (!name || words.length > 4 || CASH_MACHINE.test(name) || !/^[\p{Lu}\d]/u.test(name)) return "";
  return isGenericBookingType(name) ? "" : name;
}

const HOLDER_LINE = /^\s*(?:Kontoinhaber(?:in)?|Inhaber(?:in)?)\s*:?\s+(.{3,70}?)\s*$/imu;
// The salutation that opens the address block of a statement's letterhead; the holder's name follows on the next line.
const SALUTATION = /^(?:Herrn|Herr|Frau|Eheleute)$/u;

/**
 * The account holder's names that a statement text states in its head ("Kontoinhaber: Max Muster",
 * or the name under the salutation of the address block), as `nameKey`s.
 */
export function statementHolders(text: string): Set<string> {
  const holders = new Set<string>();
  const lines = text.split("\n");
  for (const [index, line] of lines.entries()) {
    const name = HOLDER_LINE.exec(line)?.[1];
    if (name && /[A-Za-zÄÖÜäöüß]{2}/.test(name)) holders.add(nameKey(name));
    // A laid-out letterhead sets other columns beside the address ("Herrn … Auszugsnummer"), and a
    // text layer may join them with single blanks: the name is the first two to five words of the
    // line under the salutation, each of those taken as a name the holder may go by.
    if (!SALUTATION.test(collapse(line).split(" ")[0] ?? "")) continue;
    const next = lines.slice(index + 1).map(collapse).find((text) => text !== "");
    const words = (next ?? "").split(" ");
    for (let count = 2; count <= Math.min(5, words.length); count += 1) {
      const name = words.slice(0, count).join(" ");
      if (!/^[\p{L}][\p{L}.'-]*(?: [\p{L}][\p{L}.'-]*)+$/u.test(name)) break;
      holders.add(nameKey(name));
    }
  }
  return holders;
}

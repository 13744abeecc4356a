// Reads a bank statement text (a text or CSV export, or the text layer of a PDF) line by line:
// joins the lines of one booking into a row, skips page markers, column headings, balance lines
// and the bank's letterhead, and reads date, booking text and signed amount from each row.

import { calendarDay, dayNumber, dayOfParts } from "../data/calendarDate";
import { toCents } from "../data/money";
import {
  DATES_ANYWHERE,
  DAY_MONTH_YEAR_WORDS,
  STARTS_WITH_DATE,
  TIME_WITH_UHR,
  collapse,
  findBookingDate,
  fold,
  normalizeStatementLine,
  statementDateToIso,
  stripSeparators,
  trimCharacters,
} from "./statementText";

/** One candidate row of a statement text. */
export interface StatementRow {
  /** Position of the row's first line among the non-empty lines of the text, from 1. */
  rowNumber: number;
  /** The row's normalised lines joined by one blank. */
  raw: string;
}

/** What one row gives. */
export interface ParsedStatementLine {
  /** Year-month-day. */
  date: string;
  bookingText: string;
  /** Signed: below 0 is money going out. */
  amount: number;
}

// An amount: a number with a decimal comma and one or two decimals (thousands grouped by dots, by
// blanks or by the narrow and non-breaking spaces of typeset PDFs, the same mark throughout), a
// number with a decimal point and one or two decimals, or a whole number; then an optional currency
// and a trailing sign or debit/credit mark ("S", "H"). A leading sign may stand one blank apart
// ("- 580,06"); an amount in parentheses is a debit. The number must stand whole: no letter,
// digit, "." or "," before it (so "RE 2026-0042" and "SW-12" hold no amount) and no digit or
// separator after its last digit. A percentage is no amount ("11,5 Prozentpunkte", "0,60 %").
// Numbered groups: 1 "(", 2 leading sign, 3 comma form (4 its thousands mark), 5 point form,
// 6 whole number, 7 trailing sign or mark, 8 ")". (Named groups would cost an object per match,
// and statement texts have many matches.)
const AMOUNT_CANDIDATE = new RegExp(
  String.raw`(?<![\w.,+-])(\()?([+-] ?)?(?:` +
    [
      String.raw`((?:\d{1,3}([. \u00a0\u202f])\d{3}(?:\4\d{3})*|\d+),\d{1,2}(?![\d,]))`,
      String.raw`((?:\d{1,3}(?:['\u2019]\d{3})+|\d+)\.\d{1,2}(?![\d.,]))`,
      String.raw`((?:\d{1,3}(?:\.\d{3})+|\d+)(?![\d.,]))`,
    ].join("|") +
    String.raw`)(?!\s*(?:%|Prozent|p\.\s?a\.))(?:\s*(?:EUR|€))?([+-]|\s?[SH](?![\w]))?(\))?(?![\w+-])`,
  "gi",
);

interface AmountMatch {
  text: string;
  index: number;
}

function amountMatches(line: string, pointAmounts = false): AmountMatch[] {
  const amounts: AmountMatch[] = [];
  for (const match of line.matchAll(AMOUNT_CANDIDATE)) {
    // Parentheses count only as a pair.
    if ((match[1] === undefined) !== (match[8] === undefined)) continue;
    // The marks S and H are capital letters: "12,50 s" is no debit.
    if (match[7] !== undefined && /[sh]/.test(match[7])) continue;
    // A postcode after its country's code ("CH - 1203 Genève", "A - 1010 Wien") is part of an address.
    if (match[6] !== undefined && isPostcode(line, match.index, match[0], match[6])) continue;
    if (match[3] !== undefined || (pointAmounts && match[5] !== undefined) || /EUR|€|[+-]/.test(match[0])) {
      amounts.push({ text: match[0], index: match.index });
    }
  }
  return amounts;
}

// A country code of one to three capitals standing alone right before a dash and a postcode.
const COUNTRY_CODE_BEFORE = /(?:^|[\s,;(])[A-Z]{1,3} ?$/;
const TOWN_AFTER = /^ [A-Za-zÀ-ÖØ-öø-ÿ]/;

function isPostcode(line: string, index: number, text: string, digits: string): boolean {
  return (
    text.startsWith("-") &&
    /^\d{4,5}$/.test(digits) &&
    COUNTRY_CODE_BEFORE.test(line.slice(0, index)) &&
    TOWN_AFTER.test(line.slice(index + text.length))
  );
}

/**
 * The texts of the amounts of a line, left to right. A number with a decimal point or without
 * decimals counts only with a sign or a capital "EUR" or "€" (a plain 12.50 is a reference or a
 * time, a plain 4711 a number of some kind, not an amount).
 */
export function findAmountCandidates(line: string): string[] {
  return amountMatches(line).map((match) => match.text);
}

// Words that say which way the money went: the marks of the amount columns and the booking types
// that only ever run one way. A credit word wins over a debit word ("Gutschrift Rücklastschrift").
const CREDIT_WORDS = /\b(?:HABEN|GUTSCHRIFT|EINGANG|ZAHLUNGSEINGANG|HABENZINSEN|BAREINZAHLUNG|EINZAHLUNG)\b/i;
const DEBIT_WORDS =
  /\b(?:SOLL|BELASTUNG|AUSGANG|ZAHLUNGSAUSGANG|LASTSCHRIFT|BASISLASTSCHRIFT|FIRMENLASTSCHRIFT|ABBUCHUNG|KARTENZAHLUNG|AUSZAHLUNG|BARAUSZAHLUNG|BARGELDAUSZAHLUNG|ENTGELT|KONTOFÜHRUNG|KONTOFUEHRUNG|SOLLZINSEN|DAUERAUFTRAG)\b/iu;

// On a card bill the money the holder paid in or got back; every other unsigned figure is a charge.
const CARD_CREDIT_WORDS = /\b(?:ZAHLUNG|EINZAHLUNG|R(?:Ü|UE)CKVERG(?:Ü|UE)TUNG|R(?:Ü|UE)CKERSTATTUNG|STORNO)\b/iu;

/**
 * The signed value of an amount text found on the line. A sign before or after the number, the
 * marks "S" and "H" after it and parentheses around it decide; otherwise the line's credit and
 * debit words (column marks and one-way booking types). On a card bill (`unsignedDebit`) an
 * unsigned amount is a charge unless the line says it is a payment or a refund. Undefined when the
 * digits give no number.
 */
export function parseStatementAmount(candidate: string, line: string, unsignedDebit = false): number | undefined {
  const text = candidate.replace(/[\s\u00a0\u202f]/g, "").replace(/eur/gi, "").replace(/€/g, "");
  let negative: boolean;
  if (text.startsWith("-") || text.startsWith("(-") || /-\)?$/.test(text) || /S\)?$/.test(text)) negative = true;
  else if (/^\(.*\)$/.test(text)) negative = true;
  else if (text.startsWith("+") || /[+H]\)?$/.test(text) || CREDIT_WORDS.test(line)) negative = false;
  else if (unsignedDebit) negative = !CARD_CREDIT_WORDS.test(line);
  else negative = DEBIT_WORDS.test(line);

  // Swiss figures group their thousands with an apostrophe (1'427.25).
  let digits = text.replace(/[+\-()SH'\u2019]/g, "");
  // A comma is the decimal mark; without one, dots between groups of three digits group thousands.
  if (digits.includes(",") || /^\d{1,3}(?:\.\d{3})+$/.test(digits)) digits = digits.replace(/\./g, "").replace(",", ".");
  if (!/^\d+(?:\.\d+)?$/.test(digits)) return undefined;
  const value = Number(digits);
  if (!Number.isFinite(value)) return undefined;
  return negative && value !== 0 ? -value : value;
}

/** How a row is read beyond its text: which date column comes first, where the amount stands. */
export interface RowLayout {
  /** The statement's heading names the value date before the booking date. */
  valueDateFirst?: boolean;
  /** The statement's heading has a balance column after the amount: a line's last figure is the balance. */
  balanceLast?: boolean;
  /** Where the row's second, third … line begins in its raw text. */
  lineStarts?: readonly number[];
  /** The statement's amount columns are in francs: figures with a decimal point are amounts (7.20, 1'427.25). */
  pointAmounts?: boolean;
  /** The statement is a card bill: an unsigned amount is a charge unless its line says otherwise. */
  unsignedDebit?: boolean;
  /** The direction of the column the row's unsigned amount stands in, where the text layer kept the columns. */
  columnSign?: 1 | -1;
}

const NO_LAYOUT: RowLayout = {};
const VALUE_DATE_FIRST: RowLayout = { valueDateFirst: true };

// A balance named on the line before its figure ("Saldo 1.500,00").
const BALANCE_WORD = /\b(?:saldo|kontostand)\b/i;

/**
 * The amount of a row among its candidates: on the first of its lines that holds any (the lines
 * after it are the purpose, whose figures are fees, references and prose), the last one there, or
 * the one before it when that last one is the line's balance.
 */
function bookingAmountOf(line: string, matches: readonly AmountMatch[], balanceLast: boolean, lineStarts?: readonly number[]): AmountMatch {
  const starts = lineStarts ?? [];
  const lineOf = (index: number) => starts.filter((start) => start <= index).length;
  const firstLine = lineOf(matches[0].index);
  const onLine = matches.filter((match) => lineOf(match.index) === firstLine);
  const last = onLine[onLine.length - 1];
  if (onLine.length >= 2) {
    const before = onLine[onLine.length - 2];
    const between = line.slice(before.index + before.text.length, last.index);
    if (balanceLast || BALANCE_WORD.test(between)) return before;
  }
  return last;
}

/**
 * Date, booking text and signed amount of one row; null when the row holds no booking. A row that
 * begins with two dates is booked on the first, or on the second when the statement's column
 * heading names the value date first.
 */
export function parseStatementLine(raw: string, layout: RowLayout | boolean = NO_LAYOUT): ParsedStatementLine | null {
  const rowLayout = typeof layout === "boolean" ? (layout ? VALUE_DATE_FIRST : NO_LAYOUT) : layout;
  // Normalising keeps the row's length as long as it has no run of blanks, so the line starts stay right.
  const line = normalizeStatementLine(raw);
  const bookingDate = findBookingDate(line, rowLayout.valueDateFirst ?? false);
  const matches = amountMatches(line, rowLayout.pointAmounts ?? false);
  if (!bookingDate || matches.length === 0) return null;

  const chosen = bookingAmountOf(line, matches, rowLayout.balanceLast ?? false, line === raw ? rowLayout.lineStarts : undefined);
  let amount = parseStatementAmount(chosen.text, line, rowLayout.unsignedDebit ?? false);
  // An unsigned figure under a credit or a debit column takes that column's direction.
  if (amount !== undefined && rowLayout.columnSign !== undefined && !/[+-]|[SH]\)?\s*$|^\s*\(/.test(chosen.text)) {
    amount = rowLayout.columnSign * Math.abs(amount);
  }
  if (amount === undefined) return null;

  let text = line.replace(bookingDate.text, "");
  for (const candidate of new Set(matches.map((match) => match.text))) text = text.replace(candidate, " ");
  text = text.replace(DAY_MONTH_YEAR_WORDS, " ").replace(/\b(?:SOLL|HABEN|BELASTUNG|GUTSCHRIFT|AUSGANG|EINGANG)\b/gi, "");
  // A CSV export without a header row reaches this reader too: its quotes and cell separators,
  // and a currency standing in a cell of its own, are no part of the booking text.
  text = text.replace(/["\t;]+/g, " ").replace(/(?<![\w€])(?:EUR|€)(?![\w€])/g, " ");
  const bookingText = stripSeparators(collapse(text));
  const date = bookingDate.date;
  return bookingText ? { date, bookingText, amount } : null;
}

// The letterhead and footer lines of the savings bank whose statements these rules were made on
// (seat, street, register court). Another bank's lines of the same kinds may take their place.
const BANK_SEAT = String.raw`(?:sankt|st\.) ilgenau`;
const BANK_LETTERHEAD = new RegExp(
  [
    String.raw`^(?:s )?kreissparkasse$`,
    String.raw`^kreissparkasse ${BANK_SEAT}$`,
    String.raw`^${BANK_SEAT}$`,
    String.raw`^kreissparkasse ${BANK_SEAT} vorstand`,
    String.raw`^ilgenauer marktplatz 7\b`,
    String.raw`^amtsgericht ilgenbach`,
  ].join("|"),
);
const PAGE_MARKER = /^-+ ?seite \d+ ?-+$|^seite \d+/;
const LEGAL_LINE = /^(?:ust-idnr|anstalt des offentlichen rechts)\b|^sparkassen-finanzgruppe$/;
const COLUMN_HEADING =
  /^(?:datum|buchungstag|wertstellung|betrag|saldo|buchungstext|verwendungszweck|iban|bic|kontoauszug)\b/;
const BALANCE_LINE = /^(?:alter saldo|neuer saldo|alter kontostand|neuer kontostand|kontostand|saldo vortrag|saldo zum|summe)\b/;
// Lines that carry a balance, a carry to or from the next page, the statement's period or a sum,
// never a booking. Undated, such a line would join the booking before it and lend it its amount.
const CARRY_OR_TOTAL_LINE =
  /^(?:ubertrag|uebertrag|saldoubertrag|saldouebertrag|saldovortrag|vortrag|zeitraum|saldo|anfangssaldo|endsaldo|schlusssaldo|tagessaldo|zwischensaldo|zwischensumme|gesamtsumme|umsatzsumme)\b/;
// A dated line is a balance line only when a balance word follows the date directly.
const DATED_BALANCE_LINE =
  /^\d{1,2}[./-]\d{1,2}[./-]\d{2,4},? (?:alter saldo|neuer saldo|saldo|anfangssaldo|endsaldo|schlusssaldo|kontostand)\b/;
// A quoted CSV export writes its preamble as `"Kontostand vom 31.03.2026:";"1.234,56 €"`.
const LEADING_QUOTES_AND_SEPARATORS = /^["';,\t ]+/;

// The statement's period ("01.10.2021 bis 31.12.2021", "Zeitraum: 01.10.2021 - 31.12.2021"), with
// words around it but no other figure: no booking.
const PERIOD_LINE = /^(?:[a-z.:]+ )*(?:\d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})?) ?(?:-|bis) ?\d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})?(?: [a-z.:]+)*$/;

function isCarryOrBalance(text: string): boolean {
  // Cells of a CSV export count as words of the line.
  const plain = /["'\t;]/.test(text) ? collapse(text.replace(/["'\t;]+/g, " ")) : text;
  return CARRY_OR_TOTAL_LINE.test(plain) || DATED_BALANCE_LINE.test(plain);
}

// The words of a PDF statement's column heading ("Bu-Tag Wert Vorgang Betrag EUR", "Buchung /
// Valuta / Erläuterung / Soll / Haben"), which a text layer may also give one per line. Which date
// column comes first tells which of a row's two dates is its booking date.
const BOOKING_DATE_HEADINGS = new Set(["bu-tag", "butag", "bu.-tag", "bu.tag", "buchungstag", "buchungsdatum", "buchung", "datum", "tag", "verbucht"]);
// The date that is not the booking date: the value date, or on a card bill the day of the purchase.
const VALUE_DATE_HEADINGS = new Set([
  "wert",
  "wertstellung",
  "valuta",
  "val",
  "wertstellungsdatum",
  "valutadatum",
  "einkaufs-datum",
  "einkaufsdatum",
  "kaufdatum",
  "belegdatum",
]);
// Amount columns named by their direction; like "Soll" and "Haben" they make no heading alone.
const DIRECTION_HEADINGS = new Set(["soll", "haben", "gutschrift", "belastung"]);
const AMOUNT_HEADINGS = new Set(["betrag", "betrage", "umsatz", ...DIRECTION_HEADINGS]);
const BALANCE_HEADINGS = new Set(["saldo", "kontostand"]);
const OTHER_HEADINGS = new Set([
  "vorgang",
  "erlauterung",
  "erlauterungen",
  "buchungstext",
  "verwendungszweck",
  "text",
  "umsatz",
  "umsatzart",
  "beschreibung",
  "buchungsinformation",
  "buchungsinformationen",
]);
// Words a heading may hold besides its column names, but that alone are no heading: a sign or a
// currency on a line of its own belongs to the amount above it.
const HEADING_FILLERS = new Set(["eur", "euro", "chf", "in", "am", "und", "/", "-", "+"]);

/** The words of a line without the punctuation around them; names joined by a slash ("Vorgang/Buchungsinformation") count apart. */
function headingWords(text: string): string[] {
  return text
    .split(/ |(?<=[a-z])\/(?=[a-z])/)
    .map((word) => trimCharacters(word.replace(/^[(:]+/, ""), /[):,]/).replace(/(?<=[a-z])\.$/, ""))
    .filter((word) => word !== "");
}

type HeadingColumn = "booking" | "value" | "amount" | "balance";

/**
 * The date, amount and balance columns a column heading names, in their order; undefined when the
 * line is no column heading (a line of heading words with at least one column name). A line of
 * amount marks alone ("Soll", "Haben", "EUR") belongs to the amount above it and is no heading.
 */
function headingColumns(line: string): HeadingColumn[] | undefined {
  const words = headingWords(collapse(fold(line)));
  let names = 0;
  const columns: HeadingColumn[] = [];
  for (const word of words) {
    if (BOOKING_DATE_HEADINGS.has(word)) columns.push("booking");
    else if (VALUE_DATE_HEADINGS.has(word)) columns.push("value");
    else if (AMOUNT_HEADINGS.has(word)) {
      columns.push("amount");
      if (DIRECTION_HEADINGS.has(word)) continue;
    } else if (BALANCE_HEADINGS.has(word)) columns.push("balance");
    else if (!OTHER_HEADINGS.has(word)) {
      if (HEADING_FILLERS.has(word)) continue;
      return undefined;
    }
    names += 1;
  }
  return names > 0 ? columns : undefined;
}

/**
 * True for lines that never hold a booking: page markers, the bank's letterhead and footer, column
 * headings (an IBAN line under a booking too), balance, carry, period and sum lines.
 */
export function isSkippedStatementLine(line: string): boolean {
  const text = collapse(fold(line)).replace(LEADING_QUOTES_AND_SEPARATORS, "");
  return (
    text === "" ||
    PAGE_MARKER.test(text) ||
    BANK_LETTERHEAD.test(text) ||
    LEGAL_LINE.test(text) ||
    COLUMN_HEADING.test(text) ||
    BALANCE_LINE.test(text) ||
    isCarryOrBalance(text) ||
    PERIOD_LINE.test(text) ||
    isTotalsLine(text) ||
    headingColumns(text) !== undefined
  );
}

const CARRY_LINE = /^(?:ubertrag|uebertrag|saldoubertrag|saldouebertrag|vortrag|saldo vortrag)\b/;

// The statement's closing block names its totals anywhere in a line, beside other labels
// ("Kontonummer BLZ Summe Zahlungseingänge", "… Anlagen Neuer Kontostand"); an undated such line
// ends the bookings above it.
const TOTALS_LINE = /\b(?:summe (?:der )?(?:zahlungseingange|zahlungsausgange|gutschriften|belastungen|umsatze)|neuer kontostand)\b/;

function isTotalsLine(text: string): boolean {
  return TOTALS_LINE.test(text) && !STARTS_WITH_DATE.test(text);
}

/** A line of an opening or closing balance (not a carry to or from another page). */
function isBalanceLine(line: string): boolean {
  const text = collapse(fold(line)).replace(LEADING_QUOTES_AND_SEPARATORS, "");
  if (isTotalsLine(text)) return true;
  return (BALANCE_LINE.test(text) || isCarryOrBalance(text)) && !CARRY_LINE.test(text) && !/^(?:summe|zeitraum)\b/.test(text);
}

/** True for a skipped line that names a balance, a carry or a sum whose figure may follow on the next line. */
function awaitsItsFigure(line: string): boolean {
  const text = collapse(fold(line)).replace(LEADING_QUOTES_AND_SEPARATORS, "");
  return (BALANCE_LINE.test(text) || isCarryOrBalance(text)) && findAmountCandidates(line).length === 0;
}

/** A line that holds one amount and nothing else but its currency and sign marks. */
export function isAmountOnly(line: string): boolean {
  const candidates = findAmountCandidates(line);
  return candidates.length === 1 && /^(?:[\s+-]|EUR|€|S|H)*$/i.test(line.replace(candidates[0], ""));
}

/** A row that so far holds a single date and nothing else: its next date is the value date below it. */
const SINGLE_DATE = new RegExp(`^${DATES_ANYWHERE.source}$`);

const TWO_DIGIT_YEAR_START = /^\s*\d{2}[.\-/ ]\d{2}[.\-/ ]\d{2}\b/;

function continuesRow(line: string, currentRaw: string, current: ParsedStatementLine | null, valueDateFirst = false): boolean {
  // A text layer read in reading order sets a booking's two dates one under the other.
  if (SINGLE_DATE.test(currentRaw) && statementDateToIso(currentRaw)) return true;
  if (!current) return false;
  const lineDate = findBookingDate(line, valueDateFirst)?.date ?? "";
  const hasTimeMark =
    TIME_WITH_UHR.test(line) && (/\bDATUM *$/.test(currentRaw) || /[-\s]\d{6,}-\d{8,}/.test(line));
  if (lineDate && lineDate !== current.date && !hasTimeMark) return false;

  const candidates = findAmountCandidates(line);
  if (candidates.length === 0) return TIME_WITH_UHR.test(line);
  const rowCents = toCents(current.amount);
  const repeatsAmount = candidates.some((candidate) => {
    const value = parseStatementAmount(candidate, line);
    return value !== undefined && toCents(value) === rowCents;
  });
  if (!repeatsAmount) return false;
  // A reference line that repeats the amount is told from a booking by its short date. In a
  // statement whose bookings are dated with two-digit years that mark is no mark: there the line is
  // the next booking (two equal payments of one day must stay two).
  if (TWO_DIGIT_YEAR_START.test(currentRaw)) return false;
  return TWO_DIGIT_YEAR_START.test(line) && /[A-Za-z]/.test(line);
}

/**
 * True when a dated line belongs to the row before it rather than opening a new one: a card
 * payment's "05.03.2026, 14.25 UHR" under a row that ends with "DATUM", or a reference line that
 * begins with a short date and repeats the row's amount.
 */
export function isContinuationLine(line: string, currentRaw: string): boolean {
  return STARTS_WITH_DATE.test(line) && continuesRow(line, currentRaw, parseStatementLine(currentRaw));
}

// How far below a page marker the page's column heading may stand.
const PAGE_HEAD_LINES = 12;

function isPageMarker(line: string): boolean {
  return PAGE_MARKER.test(collapse(fold(line)));
}

function isColumnHeading(line: string): boolean {
  const text = collapse(fold(line)).replace(LEADING_QUOTES_AND_SEPARATORS, "");
  return COLUMN_HEADING.test(text) || headingColumns(text) !== undefined;
}

/**
 * The positions of the lines that head a new page above its column heading: the bank's name,
 * address and statement number that each page repeats. They are no part of the booking that runs
 * on from the page before. Without a heading below the marker nothing is taken for a page head.
 */
function pageHeadLines(lines: readonly string[]): Set<number> {
  const head = new Set<number>();
  for (const [index, line] of lines.entries()) {
    if (!isPageMarker(line)) continue;
    for (let next = index + 1; next < Math.min(lines.length, index + 1 + PAGE_HEAD_LINES); next += 1) {
      if (STARTS_WITH_DATE.test(lines[next]) || isPageMarker(lines[next])) break;
      if (isColumnHeading(lines[next])) {
        for (let inHead = index + 1; inHead < next; inHead += 1) head.add(inHead);
        break;
      }
    }
  }
  return head;
}

/** A statement row with what `parseStatementLine` gives for it. */
export interface ReadStatementRow extends StatementRow {
  parsed: ParsedStatementLine | null;
  /** The row's lines, as they stand joined in `raw`. */
  lines: string[];
}

/** The lines of a row's raw text, cut where its lines began. */
function rowLines(raw: string, lineStarts: readonly number[]): string[] {
  const starts = [0, ...lineStarts];
  return starts.map((start, index) => raw.slice(start, index + 1 < starts.length ? starts[index + 1] - 1 : raw.length));
}

// A line that begins with day and month only ("06.01. 06.01. Überweisung"), the year left to the
// statement's head; the second date is the value date.
const DAY_MONTH_START = /^(\d{1,2})\.(\d{1,2})\.(?=\s|$)(?: (\d{1,2})\.(\d{1,2})\.(?=\s|$))?/;
// The statement's period, with four-digit years.
const PERIOD = /(?<!\d)(\d{1,2})\.(\d{1,2})\.(\d{4}) ?(?:-|bis) ?(\d{1,2})\.(\d{1,2})\.(\d{4})(?!\d)/i;
const FULL_DATE = /(?<![\d.])(\d{1,2})\.(\d{1,2})\.(\d{4})(?!\d)/;

/**
 * The year of a day-and-month date, from the statement's period (the year that puts the day inside
 * it) or else from the statement's own date (a December booking on a January statement belongs to
 * the year before); undefined when the statement names neither.
 */
function yearReader(lines: readonly string[]): ((day: number, month: number) => number) | undefined {
  for (const line of lines) {
    const period = PERIOD.exec(line);
    if (!period) continue;
    const [first, last] = [dayOfParts(period[1], period[2], period[3]), dayOfParts(period[4], period[5], period[6])];
    if (!first || !last) continue;
    const [from, to] = [dayNumber(first), dayNumber(last)];
    const [firstYear, lastYear] = [first.year, last.year];
    if (from > to || lastYear - firstYear > 1) continue;
    // The year that puts the day inside the period, else nearest to it: a value date of 29.12. on a
    // statement from 01.01. to 31.01. lies in the year before.
    return (day, month) => {
      let best = { year: lastYear, distance: Infinity };
      for (let year = firstYear - 1; year <= lastYear + 1; year += 1) {
        const date = calendarDay(year, month, day);
        if (date === undefined) continue;
        const number = dayNumber(date);
        const distance = number < from ? from - number : number > to ? number - to : 0;
        if (distance < best.distance) best = { year, distance };
      }
      return best.year;
    };
  }
  for (const line of lines) {
    const date = FULL_DATE.exec(line);
    if (!date) continue;
    const [statementMonth, statementYear] = [Number(date[2]), Number(date[3])];
    if (statementMonth < 1 || statementMonth > 12) continue;
    return (_day, month) => (month > statementMonth ? statementYear - 1 : statementYear);
  }
  return undefined;
}

/** The statement's lines with the year written into every line that begins with day and month only. */
function withYears(lines: string[]): string[] {
  if (!lines.some((line) => DAY_MONTH_START.test(line))) return lines;
  const yearOf = yearReader(lines);
  if (!yearOf) return lines;
  const full = (day: string, month: string) => `${day}.${month}.${yearOf(Number(day), Number(month))}`;
  return lines.map((line) =>
    line.replace(DAY_MONTH_START, (_match, day: string, month: string, valueDay?: string, valueMonth?: string) =>
      valueDay === undefined ? full(day, month) : `${full(day, month)} ${full(valueDay, valueMonth ?? "")}`,
    ),
  );
}

/** A line that holds one or two dates and nothing else. */
const DATES_ONLY = new RegExp(String.raw`^(?:${DATES_ANYWHERE.source})(?: (?:${DATES_ANYWHERE.source.replace("<separator>", "<separator2>").replace("\\k<separator>", "\\k<separator2>")}))?$`);

// An export whose fields stand apart by bars ("| POS 6,49 AT K1|20190311|BIPA WIEN|-686.64|"): most
// of its lines hold at least three. Its bars are cell separators, not the letter I a character
// recognition may misread as one, and its dates may be written without separators (20190311).
const BAR_CELLS = /\|.*\|.*\|/;
const COMPACT_DATE_CELL = /(?<=^|;)\s*((?:19|20)\d{2})(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])\s*(?=;|$)/g;

function barCellsAsSemicolons(lines: readonly string[]): string[] {
  const filled = lines.filter((line) => line.trim() !== "");
  if (filled.length === 0 || filled.filter((line) => BAR_CELLS.test(line)).length * 2 < filled.length) return [...lines];
  return lines.map((line) => line.replace(/\|/g, ";").replace(COMPACT_DATE_CELL, (_cell, year: string, month: string, day: string) => `${day}.${month}.${year}`));
}

// A column heading of a text layer that kept its columns: a credit and a debit column, each named
// by its direction and perhaps its currency, standing apart by a run of blanks.
const CREDIT_COLUMN = /\b(?:Gutschrift(?:en)?|Haben|Credit)(?:\s(?:in\s)?(?:CHF|EUR))?/i;
const DEBIT_COLUMN = /\b(?:Belastung(?:en)?|Soll|Debit)(?:\s(?:in\s)?(?:CHF|EUR))?/i;
const LAST_FIGURE = /\d[\d'\u2019.,]*\d(?:\s?[+-])?/g;

/**
 * For each line, the direction of the column its last figure stands under, where the statement's
 * text layer kept the columns apart (the heading's column names and the booking's figures with runs
 * of blanks before them); the nearer of the two columns' right ends counts.
 */
function columnSigns(lines: readonly string[]): (1 | -1 | undefined)[] {
  let columns: { credit: number; debit: number } | undefined;
  return lines.map((line) => {
    const credit = CREDIT_COLUMN.exec(line);
    const debit = DEBIT_COLUMN.exec(line);
    if (credit && debit && /\s{3,}/.test(line) && isColumnHeading(normalizeStatementLine(line))) {
      columns = { credit: credit.index + credit[0].length, debit: debit.index + debit[0].length };
      return undefined;
    }
    if (!columns || !STARTS_WITH_DATE.test(line) || !/\s{3,}\S+\s*$/.test(line)) return undefined;
    const figures = [...line.matchAll(LAST_FIGURE)];
    const last = figures[figures.length - 1];
    if (!last) return undefined;
    const end = last.index + last[0].length;
    return Math.abs(end - columns.credit) < Math.abs(end - columns.debit) ? 1 : -1;
  });
}

// A column heading that names its amounts in francs ("Belastung CHF", "Betrag in CHF").
const FRANC_COLUMNS = /\b(?:Betrag|Gutschrift|Belastung|Soll|Haben|Debit|Credit|Amount)\s+(?:in\s+)?CHF\b/i;
// A credit card's bill, with a column of the charges.
const CARD_BILL = /\b(?:Kreditkarte|Mastercard|Visa|Kartenabrechnung)\b/i;
const CARD_CHARGE_COLUMN = /\bBelastung(?:en)?\s+(?:in\s+)?(?:CHF|EUR)\b/i;

/** A credit card's bill with a column of charges: its balances are the holder's debt, not money held. */
export function isCardBill(text: string): boolean {
  return CARD_BILL.test(text) && CARD_CHARGE_COLUMN.test(text);
}

// Some text layers drop the blanks between a statement's columns ("02.12.2024Gutschrift…",
// "…Tom Gerber80,00", "Alter Saldo2.533,78 Euro"): a date at the start of a line and an amount at
// its end are set apart from the letters they touch.
const DATE_BEFORE_LETTER = /^(\d{2}\.\d{2}\.(?:\d{4}|\d{2}))(?=\p{L})/u;
const AMOUNT_AFTER_LETTER = /(?<=\p{L})([+-]?\d{1,3}(?:\.\d{3})*,\d{2}(?:\s?(?:Euro|EUR|€))?)$/u;

function separateRunTogetherFields(line: string): string {
  return line.replace(DATE_BEFORE_LETTER, "$1 ").replace(AMOUNT_AFTER_LETTER, " $1");
}

/**
 * The non-empty lines of a statement text as they were given (bar cells made semicolons) and as
 * the readers see them: normalised, run-together fields set apart, day-and-month dates given their
 * year. A row's number is its first line's position in these lists, from 1.
 */
export function statementLines(text: string): { rawLines: string[]; lines: string[] } {
  const rawLines = barCellsAsSemicolons(text.split(/\r?\n/)).filter((line) => normalizeStatementLine(line) !== "");
  const lines = withYears(rawLines.map((line) => separateRunTogetherFields(normalizeStatementLine(line))));
  return { rawLines, lines };
}

/**
 * The rows of a statement text, each with its parsed line. Each dated line opens a row and the
 * lines after it join it. A row is parsed when a dated line asks whether it continues the row; a
 * row that no further line changes keeps that result, so most rows are parsed only once.
 */
export function readStatementRows(text: string): ReadStatementRow[] {
  const { rawLines, lines } = statementLines(text);
  const signs = columnSigns(rawLines);
  const rows: ReadStatementRow[] = [];
  // The row being read; `parsed` is undefined until a dated line asks for it and again after a line joins it.
  let current: { rowNumber: number; raw: string; lineStarts: number[]; sign?: 1 | -1; parsed?: ParsedStatementLine | null } | null = null;
  // The columns of the column heading being read (its words may stand one per line), and what the
  // last complete heading said: whether the value date comes first, whether a balance follows the amount.
  let heading: HeadingColumn[] | undefined;
  const layout: Required<Omit<RowLayout, "lineStarts" | "columnSign">> = {
    valueDateFirst: false,
    balanceLast: false,
    pointAmounts: FRANC_COLUMNS.test(text),
    unsignedDebit: isCardBill(text),
  };
  // One layout object for every row's parse, filled anew each time: rows are parsed very often.
  const rowLayout: RowLayout = {};
  // A balance or carry line whose figure may stand alone on the next line.
  let figureFollows = false;
  // The heading sets the value date alone on the line under the booking date's heading ("Buchung" over
  // "Valuta"): each booking's second line begins with its value date, whatever figures its text holds.
  let stackedValueDate = false;
  const parsedRow = (row: { raw: string; lineStarts: number[]; sign?: 1 | -1; parsed?: ParsedStatementLine | null }) => {
    if (row.parsed === undefined) {
      rowLayout.columnSign = row.sign;
      rowLayout.valueDateFirst = layout.valueDateFirst;
      rowLayout.balanceLast = layout.balanceLast;
      rowLayout.pointAmounts = layout.pointAmounts;
      rowLayout.unsignedDebit = layout.unsignedDebit;
      rowLayout.lineStarts = row.lineStarts;
      row.parsed = parseStatementLine(row.raw, rowLayout);
    }
    return row.parsed;
  };
  const close = () => {
    if (current) rows.push({ rowNumber: current.rowNumber, raw: current.raw, parsed: parsedRow(current), lines: rowLines(current.raw, current.lineStarts) });
  };
  const append = (row: { raw: string; lineStarts: number[]; parsed?: ParsedStatementLine | null }, line: string) => {
    row.lineStarts.push(row.raw.length + 1);
    row.raw += ` ${line}`;
    row.parsed = undefined;
  };

  const pageHead = pageHeadLines(lines);

  for (const [index, line] of lines.entries()) {
    if (pageHead.has(index)) continue;
    if (isSkippedStatementLine(line)) {
      const columns = headingColumns(line);
      if (columns?.length === 1 && columns[0] === "value" && heading?.includes("booking") && heading.includes("amount")) stackedValueDate = true;
      heading = columns && [...(heading ?? []), ...columns];
      if (heading?.includes("booking") && heading.includes("value")) {
        layout.valueDateFirst = heading.indexOf("value") < heading.indexOf("booking");
      }
      if (heading?.includes("amount") && heading.includes("balance")) {
        layout.balanceLast = heading.lastIndexOf("balance") > heading.indexOf("amount");
      }
      figureFollows = awaitsItsFigure(line);
      // A balance line ends the bookings above it: the notes that follow the closing balance are
      // no part of the last booking. (A carry to the next page leaves the booking open.)
      if (current && isBalanceLine(line)) {
        close();
        current = null;
      }
      continue;
    }
    heading = undefined;
    if (figureFollows && isAmountOnly(line)) {
      figureFollows = false;
      continue;
    }
    figureFollows = false;
    const startsWithDate = STARTS_WITH_DATE.test(line);
    if (current && startsWithDate && stackedValueDate && current.lineStarts.length === 0 && parsedRow(current)) {
      append(current, line);
    } else if (current && startsWithDate && DATES_ONLY.test(line) && repeatsADate(line, current, lines[index + 1], parsedRow(current))) {
      append(current, line);
    } else if (current && (startsWithDate ? continuesRow(line, current.raw, parsedRow(current), layout.valueDateFirst) : true)) {
      append(current, line);
    } else if (startsWithDate) {
      close();
      current = { rowNumber: index + 1, raw: line, lineStarts: [], sign: signs[index] };
    } else {
      rows.push({ rowNumber: index + 1, raw: line, parsed: parseStatementLine(line, { ...layout, columnSign: signs[index] }), lines: [line] });
    }
  }
  close();
  if (layout.unsignedDebit) settleByBillTotals(rows, lines);
  return rows;
}

// A card bill's totals of the period: the new charges, and the payments and credits.
const BILL_DEBIT_TOTAL = /^neue belastungen? (?:chf|eur) ([\d'\u2019.,]+)$/;
const BILL_CREDIT_TOTAL = /^(?:ihre )?zahlung(?:en)?(?: ?\/ ?| und )(?:neue )?gutschrift(?:en)? (?:chf|eur) ([\d'\u2019.,]+)$/;

function billTotal(lines: readonly string[], pattern: RegExp): number | undefined {
  for (const line of lines) {
    const match = pattern.exec(collapse(fold(line)));
    if (match) return parseStatementAmount(match[1], "");
  }
  return undefined;
}

/**
 * On a card bill the direction of a figure without a sign or a word for it is a guess (a charge).
 * Where the bill states its totals of charges and of credits, the one booking whose direction the
 * totals contradict is turned round: the bill's own arithmetic decides, not the guess.
 */
function settleByBillTotals(rows: readonly ReadStatementRow[], lines: readonly string[]): void {
  const debitTotal = billTotal(lines, BILL_DEBIT_TOTAL);
  const creditTotal = billTotal(lines, BILL_CREDIT_TOTAL);
  if (debitTotal === undefined || creditTotal === undefined) return;
  const read = rows.flatMap((row) => (row.parsed ? [row.parsed] : []));
  const credits = read.reduce((sum, line) => sum + (line.amount > 0 ? toCents(line.amount) : 0), 0);
  const debits = read.reduce((sum, line) => sum + (line.amount < 0 ? -toCents(line.amount) : 0), 0);
  const missing = toCents(creditTotal) - credits;
  if (missing <= 0 || debits - missing !== toCents(debitTotal)) return;
  const turned = read.filter((line) => line.amount < 0 && -toCents(line.amount) === missing && !CARD_CREDIT_WORDS.test(line.bookingText));
  if (turned.length === 1) turned[0].amount = -turned[0].amount;
}

/**
 * A line of dates alone under a read booking: the booking's value date, which belongs to it rather
 * than opening a row of its own, when it repeats a date of the booking or the next line opens the
 * next booking anyway. (Where a statement sets each booking's date alone on a line, the text
 * follows on the next line, and the date opens its row.)
 */
function repeatsADate(
  line: string,
  current: { raw: string },
  next: string | undefined,
  parsed: ParsedStatementLine | null,
): boolean {
  if (!parsed || !DATES_ONLY.test(line) || SINGLE_DATE.test(current.raw)) return false;
  // Where the dates stand one per line, this line and the next are the next booking's two dates.
  if (next !== undefined && DATES_ONLY.test(next)) return false;
  const dates = [...line.matchAll(DATES_ANYWHERE)].map((match) => statementDateToIso(match[0]));
  const rowDates = new Set([...current.raw.matchAll(DATES_ANYWHERE)].map((match) => statementDateToIso(match[0])));
  return dates.some((date) => date && rowDates.has(date)) || (next !== undefined && STARTS_WITH_DATE.test(next));
}

/** The rows of a statement text: each dated line opens a row, the lines after it join it. */
export function splitStatementRows(text: string): StatementRow[] {
  return readStatementRows(text).map(({ rowNumber, raw }) => ({ rowNumber, raw }));
}

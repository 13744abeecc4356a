// Reads a bank statement text (a text or CSV export, or the text layer of a PDF) line by line:
// joins the lines of one booking into a row, skips page markers, column headings, balance lines
// and the bank's letterhead, and reads date, booking text and signed amount from each row.

import {
  DATES_ANYWHERE,
  DAY_MONTH_YEAR_WORDS,
  STARTS_WITH_DATE,
  TIME_WITH_UHR,
  cents,
  collapse,
  findBookingDate,
  fold,
  normalizeStatementLine,
  statementDateToIso,
  stripSeparators,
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

// An amount: a number with a decimal comma and one or two decimals (thousands dots optional), a
// number with a decimal point and one or two decimals, or a whole number; then an optional currency
// and a trailing sign. A sign belongs to the number only when it touches it: a dash between blanks
// is an empty column, not a minus. The number must stand whole: no letter, digit, "." or "," before
// it (so "RE 2026-0042" and "SW-12" hold no amount) and no digit or separator after its last digit.
const AMOUNT_CANDIDATE = new RegExp(
  String.raw`(?<![\w.,+-])[+-]?(?:` +
    [
      String.raw`(?<comma>(?:\d{1,3}(?:\.\d{3})+|\d+),\d{1,2}(?![\d,]))`,
      String.raw`(?<point>\d+\.\d{1,2}(?![\d.,]))`,
      String.raw`(?<whole>(?:\d{1,3}(?:\.\d{3})+|\d+)(?![\d.,]))`,
    ].join("|") +
    String.raw`)(?:\s*(?:EUR|€))?[+-]?(?![\w+-])`,
  "gi",
);

/**
 * The texts of the amounts of a line, left to right. A number with a decimal point or without
 * decimals counts only with a sign or a capital "EUR" or "€" (a plain 12.50 is a reference or a
 * time, a plain 4711 a number of some kind, not an amount).
 */
export function findAmountCandidates(line: string): string[] {
  const amounts: string[] = [];
  for (const match of line.matchAll(AMOUNT_CANDIDATE)) {
    if (match.groups?.comma !== undefined || /EUR|€|[+-]/.test(match[0])) amounts.push(match[0]);
  }
  return amounts;
}

const CREDIT_WORDS = /\b(?:HABEN|GUTSCHRIFT|EINGANG)\b/i;
const DEBIT_WORDS = /\b(?:SOLL|BELASTUNG|AUSGANG)\b/i;

/**
 * The signed value of an amount text found on the line. A trailing or leading "-" makes it
 * negative, a trailing "+" positive; otherwise the line's credit and debit words decide (a leading
 * "+" is no mark of its own). Undefined when the digits give no number.
 */
export function parseStatementAmount(candidate: string, line: string): number | undefined {
  const text = candidate.replace(/\s/g, "").replace(/eur/gi, "").replace(/€/g, "");
  let negative: boolean;
  if (text.startsWith("-") || text.endsWith("-")) negative = true;
  else if (text.endsWith("+") || CREDIT_WORDS.test(line)) negative = false;
  else negative = DEBIT_WORDS.test(line);

  let digits = text.replace(/[+-]/g, "");
  // A comma is the decimal mark; without one, dots between groups of three digits group thousands.
  if (digits.includes(",") || /^\d{1,3}(?:\.\d{3})+$/.test(digits)) digits = digits.replace(/\./g, "").replace(",", ".");
  if (!/^\d+(?:\.\d+)?$/.test(digits)) return undefined;
  const value = Number(digits);
  if (!Number.isFinite(value)) return undefined;
  return negative && value !== 0 ? -value : value;
}

/**
 * Date, booking text and signed amount of one row; null when the row holds no booking. A row that
 * begins with two dates is booked on the first, or on the second when the statement's column
 * heading names the value date first.
 */
export function parseStatementLine(raw: string, valueDateFirst = false): ParsedStatementLine | null {
  const line = normalizeStatementLine(raw);
  const bookingDate = findBookingDate(line, valueDateFirst);
  const candidates = findAmountCandidates(line);
  if (!bookingDate || candidates.length === 0) return null;

  const amount = parseStatementAmount(candidates[candidates.length - 1], line);
  if (amount === undefined) return null;

  let text = line.replace(bookingDate.text, "");
  for (const candidate of new Set(candidates)) text = text.replace(candidate, " ");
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
  /^(?:ubertrag|uebertrag|saldoubertrag|saldouebertrag|vortrag|zeitraum|saldo|anfangssaldo|endsaldo|schlusssaldo|tagessaldo|zwischensaldo|zwischensumme|gesamtsumme|umsatzsumme)\b/;
// A dated line is a balance line only when a balance word follows the date directly.
const DATED_BALANCE_LINE =
  /^\d{1,2}[./-]\d{1,2}[./-]\d{2,4},? (?:alter saldo|neuer saldo|saldo|anfangssaldo|endsaldo|schlusssaldo|kontostand)\b/;
// A quoted CSV export writes its preamble as `"Kontostand vom 31.03.2026:";"1.234,56 €"`.
const LEADING_QUOTES_AND_SEPARATORS = /^["';,\t ]+/;

function isCarryOrBalance(text: string): boolean {
  // Cells of a CSV export count as words of the line.
  const plain = /["'\t;]/.test(text) ? collapse(text.replace(/["'\t;]+/g, " ")) : text;
  return CARRY_OR_TOTAL_LINE.test(plain) || DATED_BALANCE_LINE.test(plain);
}

// The words of a PDF statement's column heading ("Bu-Tag Wert Vorgang Betrag EUR", "Buchung /
// Valuta / Erläuterung / Soll / Haben"), which a text layer may also give one per line. Which date
// column comes first tells which of a row's two dates is its booking date.
const BOOKING_DATE_HEADINGS = new Set(["bu-tag", "butag", "bu.-tag", "bu.tag", "buchungstag", "buchungsdatum", "buchung", "datum", "tag"]);
const VALUE_DATE_HEADINGS = new Set(["wert", "wertstellung", "valuta", "val", "wertstellungsdatum", "valutadatum"]);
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
  "betrag",
  "betrage",
]);
// Words a heading may hold besides its column names, but that alone are no heading: a sign or a
// currency on a line of its own belongs to the amount above it.
const HEADING_FILLERS = new Set(["soll", "haben", "eur", "euro", "in", "und", "/", "-", "+"]);

/** The words of a line without the punctuation around them. */
function headingWords(text: string): string[] {
  return text
    .split(" ")
    .map((word) => word.replace(/^[(:]+|[):,]+$|(?<=[a-z])\.$/g, ""))
    .filter((word) => word !== "");
}

type DateColumn = "booking" | "value";

/**
 * The date columns a column heading names, in their order; undefined when the line is no column
 * heading (a line of heading words with at least one column name).
 */
function headingDateColumns(line: string): DateColumn[] | undefined {
  const words = headingWords(collapse(fold(line)));
  let names = 0;
  const columns: DateColumn[] = [];
  for (const word of words) {
    if (BOOKING_DATE_HEADINGS.has(word)) columns.push("booking");
    else if (VALUE_DATE_HEADINGS.has(word)) columns.push("value");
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
    headingDateColumns(text) !== undefined
  );
}

/** True for a skipped line that names a balance, a carry or a sum whose figure may follow on the next line. */
function awaitsItsFigure(line: string): boolean {
  const text = collapse(fold(line)).replace(LEADING_QUOTES_AND_SEPARATORS, "");
  return (BALANCE_LINE.test(text) || isCarryOrBalance(text)) && findAmountCandidates(line).length === 0;
}

/** A line that holds one amount and nothing else but its currency and sign marks. */
function isAmountOnly(line: string): boolean {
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
  const rowCents = cents(current.amount);
  const repeatsAmount = candidates.some((candidate) => {
    const value = parseStatementAmount(candidate, line);
    return value !== undefined && cents(value) === rowCents;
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
  return COLUMN_HEADING.test(text) || headingDateColumns(text) !== undefined;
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
}

/**
 * The rows of a statement text, each with its parsed line. Each dated line opens a row and the
 * lines after it join it. A row is parsed when a dated line asks whether it continues the row; a
 * row that no further line changes keeps that result, so most rows are parsed only once.
 */
export function readStatementRows(text: string): ReadStatementRow[] {
  const lines = text
    .split(/\r?\n/)
    .map(normalizeStatementLine)
    .filter((line) => line !== "");
  const rows: ReadStatementRow[] = [];
  // The row being read; `parsed` is undefined until a dated line asks for it and again after a line joins it.
  let current: { rowNumber: number; raw: string; parsed?: ParsedStatementLine | null } | null = null;
  // The date columns of the column heading being read (its words may stand one per line) and
  // whether the last complete heading put the value date first.
  let heading: DateColumn[] | undefined;
  let valueDateFirst = false;
  // A balance or carry line whose figure may stand alone on the next line.
  let figureFollows = false;
  const parsedRow = (row: { raw: string; parsed?: ParsedStatementLine | null }) => {
    if (row.parsed === undefined) row.parsed = parseStatementLine(row.raw, valueDateFirst);
    return row.parsed;
  };
  const close = () => {
    if (current) rows.push({ rowNumber: current.rowNumber, raw: current.raw, parsed: parsedRow(current) });
  };

  const pageHead = pageHeadLines(lines);

  for (const [index, line] of lines.entries()) {
    if (pageHead.has(index)) continue;
    if (isSkippedStatementLine(line)) {
      const columns = headingDateColumns(line);
      heading = columns && [...(heading ?? []), ...columns];
      if (heading?.includes("booking") && heading.includes("value")) {
        valueDateFirst = heading.indexOf("value") < heading.indexOf("booking");
      }
      figureFollows = awaitsItsFigure(line);
      continue;
    }
    heading = undefined;
    if (figureFollows && isAmountOnly(line)) {
      figureFollows = false;
      continue;
    }
    figureFollows = false;
    const startsWithDate = STARTS_WITH_DATE.test(line);
    if (current && (startsWithDate ? continuesRow(line, current.raw, parsedRow(current), valueDateFirst) : true)) {
      current.raw += ` ${line}`;
      current.parsed = undefined;
    } else if (startsWithDate) {
      close();
      current = { rowNumber: index + 1, raw: line };
    } else {
      rows.push({ rowNumber: index + 1, raw: line, parsed: parseStatementLine(line, valueDateFirst) });
    }
  }
  close();
  return rows;
}

/** The rows of a statement text: each dated line opens a row, the lines after it join it. */
export function splitStatementRows(text: string): StatementRow[] {
  return readStatementRows(text).map(({ rowNumber, raw }) => ({ rowNumber, raw }));
}

// Reads a bank statement text (a text or CSV export, or the text layer of a PDF) line by line:
// joins the lines of one booking into a row, skips page markers, column headings, balance lines
// and the bank's letterhead, and reads date, booking text and signed amount from each row.

import {
  DAY_MONTH_YEAR_WORDS,
  STARTS_WITH_DATE,
  TIME_WITH_UHR,
  cents,
  collapse,
  findBookingDate,
  fold,
  normalizeStatementLine,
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

/** Date, booking text and signed amount of one row; null when the row holds no booking. */
export function parseStatementLine(raw: string): ParsedStatementLine | null {
  const line = normalizeStatementLine(raw);
  const bookingDate = findBookingDate(line);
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
const BALANCE_LINE = /^(?:alter saldo|neuer saldo|kontostand|saldo vortrag|saldo zum|summe)\b/;
// Lines that carry a balance, a carry to or from the next page, the statement's period or a sum,
// never a booking. Undated, such a line would join the booking before it and lend it its amount.
const CARRY_OR_TOTAL_LINE =
  /^(?:ubertrag|uebertrag|vortrag|zeitraum|saldo|anfangssaldo|endsaldo|schlusssaldo|tagessaldo|zwischensumme|gesamtsumme|umsatzsumme)\b/;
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
    isCarryOrBalance(text)
  );
}

const TWO_DIGIT_YEAR_START = /^\s*\d{2}[.\-/ ]\d{2}[.\-/ ]\d{2}\b/;

function continuesRow(line: string, currentRaw: string, current: ParsedStatementLine | null): boolean {
  if (!current) return false;
  const lineDate = findBookingDate(line)?.date ?? "";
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
  const parsedRow = (row: { raw: string; parsed?: ParsedStatementLine | null }) => {
    if (row.parsed === undefined) row.parsed = parseStatementLine(row.raw);
    return row.parsed;
  };
  const close = () => {
    if (current) rows.push({ rowNumber: current.rowNumber, raw: current.raw, parsed: parsedRow(current) });
  };

  for (const [index, line] of lines.entries()) {
    if (isSkippedStatementLine(line)) continue;
    const startsWithDate = STARTS_WITH_DATE.test(line);
    if (current && (startsWithDate ? continuesRow(line, current.raw, parsedRow(current)) : true)) {
      current.raw += ` ${line}`;
      current.parsed = undefined;
    } else if (startsWithDate) {
      close();
      current = { rowNumber: index + 1, raw: line };
    } else {
      rows.push({ rowNumber: index + 1, raw: line, parsed: parseStatementLine(line) });
    }
  }
  close();
  return rows;
}

/** The rows of a statement text: each dated line opens a row, the lines after it join it. */
export function splitStatementRows(text: string): StatementRow[] {
  return readStatementRows(text).map(({ rowNumber, raw }) => ({ rowNumber, raw }));
}

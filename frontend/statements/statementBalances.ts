// The statement's own arithmetic: the opening and closing balances it prints, checked against the
// bookings read from it. When the bookings add up they are confirmed. When they don't, the
// difference decides between the readings the reader had a choice about (a booking's sign, which
// figure of its row is the amount, a row that is no booking) where exactly one such change makes
// them add up; otherwise the bookings stay as read and the difference is reported to the user.

import { formatMoney, toCents } from "../data/money";
import { findAmountCandidates, isAmountOnly, parseStatementAmount } from "./statementParser";
import { fold, normalizeStatementLine } from "./statementText";

/** A balance the statement prints, at the position of its line among the statement's lines. */
export interface BalanceMark {
  line: number;
  /** "opening" and "closing" are named as such; "dated" is a balance of a day ("Kontostand am 31.03.2026"). */
  kind: "opening" | "closing" | "dated";
  amount: number;
}

// Folded words (lower case, umlauts without their dots) that name a statement's balances.
const OPENING = String.raw`alter (?:konto)?stand|alter saldo|saldo alt|anfangssaldo|anfangsbestand|saldovortrag|saldo vortrag|kontostand alt|opening balance`;
const CLOSING = String.raw`neuer (?:konto)?stand|neuer saldo|saldo neu|endsaldo|schlusssaldo|endbestand|kontostand neu|closing balance`;
const DATED = String.raw`(?:kontostand|saldo) (?:am|vom|per|zum) \d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})`;
const BALANCE_WORDS = new RegExp(String.raw`(?<![a-z])(?:(${OPENING})|(${CLOSING})|(${DATED}))(?![a-z])`, "g");

/**
 * The balances a statement prints, in the order of its lines (`lines` as `statementLines` gives
 * them). Each balance word takes the first amount after it on its line, or the amount standing
 * alone on the next line; a word without a figure is no balance.
 */
export function statementBalanceMarks(lines: readonly string[]): BalanceMark[] {
  const marks: BalanceMark[] = [];
  for (const [index, line] of lines.entries()) {
    // Folding keeps a normalised line's length, so positions in it are positions in the line.
    const words = [...fold(line).matchAll(BALANCE_WORDS)];
    for (const [at, match] of words.entries()) {
      const end = match.index + match[0].length;
      const after = line.slice(end, at + 1 < words.length ? words[at + 1].index : line.length);
      let amount = firstAmount(after);
      const next = lines[index + 1];
      if (amount === undefined && at === words.length - 1 && next !== undefined && isAmountOnly(next)) amount = firstAmount(next);
      if (amount === undefined) continue;
      marks.push({ line: index, kind: match[1] ? "opening" : match[2] ? "closing" : "dated", amount });
    }
  }
  return marks;
}

function firstAmount(text: string): number | undefined {
  const [candidate] = findAmountCandidates(text);
  return candidate === undefined ? undefined : parseStatementAmount(candidate, text);
}

/** A booking as read, with the other figures its row holds (each signed as the reader would). */
export interface BalanceBooking {
  /** Position of the booking's first line among the statement's lines. */
  line: number;
  amount: number;
  alternatives: readonly number[];
}

/** A statement part whose bookings do not add up to its closing balance. */
export interface BalanceMismatch {
  opening: number;
  closing: number;
  /** The sum of the bookings read between the two balances. */
  read: number;
}

export interface BalanceVerdict {
  /** Bookings (by line) that the balances read otherwise: a new amount, or null for no booking. */
  corrections: Map<number, number | null>;
  mismatches: BalanceMismatch[];
  /** Statement parts whose bookings add up, after the corrections. */
  confirmed: number;
}

/**
 * The other figures of a booking's row, each as a candidate amount: with its own sign where it
 * has one, else with the sign of the booking as read.
 */
export function rowAlternatives(raw: string, amount: number): number[] {
  const line = normalizeStatementLine(raw);
  const values = new Set<number>();
  for (const candidate of findAmountCandidates(line)) {
    const value = parseStatementAmount(candidate, line);
    if (value === undefined) continue;
    const signed = /[+-]|[SH]\)?\s*$|^\s*\(/.test(candidate) ? value : Math.sign(amount || 1) * Math.abs(value);
    if (toCents(signed) !== toCents(amount)) values.add(signed);
  }
  return [...values];
}

interface Part {
  opening: BalanceMark;
  closing: BalanceMark;
  bookings: BalanceBooking[];
}

/**
 * The statement's parts with both balances: each named opening balance begins a part that runs to
 * the next one, and the part's closing balance is the last named one in it, wherever it stands
 * (some banks print both balances in the statement's head). A statement that names neither takes
 * the balance of a day standing before its first booking as opening, and the one after its last
 * booking as closing.
 */
function statementParts(marks: readonly BalanceMark[], bookings: readonly BalanceBooking[]): Part[] {
  const openings = marks.filter((mark) => mark.kind === "opening");
  const starts = openings.length > 0 ? openings.map((mark) => mark.line) : [-1];
  const parts: Part[] = [];
  for (const [index, start] of starts.entries()) {
    const end = index + 1 < starts.length ? starts[index + 1] : Number.POSITIVE_INFINITY;
    const inPart = bookings.filter((booking) => booking.line > start && booking.line < end);
    if (inPart.length === 0) continue;
    const first = inPart[0].line;
    const last = inPart[inPart.length - 1].line;
    const within = marks.filter((mark) => mark.line >= start && mark.line < end);
    const opening = openings[index] ?? within.find((mark) => mark.kind === "dated" && mark.line < first);
    const closings = within.filter((mark) => mark.kind === "closing");
    const dated = within.filter((mark) => mark.kind === "dated" && mark.line > last);
    const closing = closings[closings.length - 1] ?? dated[dated.length - 1];
    if (opening && closing) parts.push({ opening, closing, bookings: inPart });
  }
  return parts;
}

/**
 * Checks the bookings against the statement's balances. In a part that does not add up, the one
 * change that makes it add up is made when there is exactly one: a booking's sign turned, another
 * figure of its row taken as its amount, or a row taken for no booking. Where none or several
 * would do, nothing is changed and the part is reported.
 */
export function settleByBalances(marks: readonly BalanceMark[], bookings: readonly BalanceBooking[]): BalanceVerdict {
  const verdict: BalanceVerdict = { corrections: new Map(), mismatches: [], confirmed: 0 };
  for (const part of statementParts(marks, bookings)) {
    const read = part.bookings.reduce((sum, booking) => sum + toCents(booking.amount), 0);
    const difference = toCents(part.closing.amount) - toCents(part.opening.amount) - read;
    if (difference === 0) {
      verdict.confirmed += 1;
      continue;
    }
    const changes: [number, number | null][] = [];
    for (const booking of part.bookings) {
      const cents = toCents(booking.amount);
      if (-2 * cents === difference) changes.push([booking.line, -booking.amount]);
      if (-cents === difference) changes.push([booking.line, null]);
      for (const alternative of booking.alternatives) {
        if (toCents(alternative) - cents === difference) changes.push([booking.line, alternative]);
      }
    }
    if (changes.length === 1) {
      verdict.corrections.set(...changes[0]);
      verdict.confirmed += 1;
    } else {
      verdict.mismatches.push({ opening: part.opening.amount, closing: part.closing.amount, read: read / 100 });
    }
  }
  return verdict;
}

/** What the import tells the user when the bookings read do not give the statement's closing balance. */
export function balanceMismatchMessage(mismatch: BalanceMismatch): string {
  const reached = mismatch.opening + mismatch.read;
  return (
    `Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand ${formatMoney(mismatch.opening)} ` +
    `und Buchungen von zusammen ${formatMoney(mismatch.read)} ergeben ${formatMoney(reached)}, der Auszug nennt als neuen ` +
    `Kontostand ${formatMoney(mismatch.closing)} (Differenz ${formatMoney(mismatch.closing - reached)}). ` +
    "Bitte die importierten Buchungen mit dem Kontoauszug vergleichen."
  );
}

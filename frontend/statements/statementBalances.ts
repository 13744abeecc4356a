// The statement's own arithmetic: the opening and closing balances it prints, checked against the
// bookings read from it. When the bookings add up they are confirmed. When they don't, the
// difference decides between the readings the reader had a choice about (a booking's sign, which
// figure of its row is the amount, a row that is no booking) where exactly one such change makes
// them add up; otherwise the bookings stay as read and the difference is reported to the user.

import { formatMoney, toCents } from "../data/money";
import { findAmountCandidates, isAmountOnly, isCardBill, parseStatementAmount, statementLines } from "./statementParser";
import { fold, normalizeStatementLine } from "./statementText";

/** A balance or a sum the statement prints, at the position of its line among the statement's lines. */
export interface BalanceMark {
  line: number;
  /**
   * "opening" and "closing" are named as such; "dated" is a balance of a day ("Kontostand am
   * 31.03.2026"); "credits" and "debits" are the printed sums of the money in and out.
   */
  kind: "opening" | "closing" | "dated" | "credits" | "debits";
  amount: number;
}

// Folded words (lower case, umlauts without their dots) that name a statement's balances and sums.
const OPENING = String.raw`alter (?:konto)?stand|alter saldo|saldo alt|anfangssaldo|anfangsbestand|saldovortrag|saldo vortrag|kontostand alt|opening balance`;
const CLOSING = String.raw`neuer (?:konto)?stand|neuer saldo|saldo neu|endsaldo|schlusssaldo|endbestand|kontostand neu|closing balance`;
const DATED = String.raw`(?:kontostand|saldo) (?:am|vom|per|zum) \d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})`;
const CREDITS = String.raw`summe (?:der )?(?:zahlungseingange|gutschriften|eingange|habenumsatze)|summe haben|habensumme`;
const DEBITS = String.raw`summe (?:der )?(?:zahlungsausgange|belastungen|lastschriften|ausgange|sollumsatze)|summe soll|sollsumme`;
const BALANCE_WORDS = new RegExp(String.raw`(?<![a-z])(?:(${OPENING})|(${CLOSING})|(${DATED})|(${CREDITS})|(${DEBITS}))(?![a-z])`, "g");
const KINDS = ["opening", "closing", "dated", "credits", "debits"] as const;

/**
 * The balances and sums a statement prints, in the order of its lines (`lines` as
 * `statementLines` gives them). Each word takes the first amount after it on its line, or the
 * amount standing alone on the next line; a word without a figure is none. Sums count without
 * their sign.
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
      const kind = KINDS[match.slice(1).findIndex((group) => group !== undefined)];
      marks.push({ line: index, kind, amount: kind === "credits" || kind === "debits" ? Math.abs(amount) : amount });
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
  /**
   * The amount's figure carries its sign itself ("-", "+", "S", "H", parentheses). Such a booking
   * is read as the statement prints it: its sign is not turned and it is never taken for no booking.
   */
  ownSign?: boolean;
}

/** A statement part whose bookings do not give its balances or its sums. */
export interface BalanceMismatch {
  /** The part's balances, where it prints both. */
  opening?: number;
  closing?: number;
  /** The part's printed sums of money in and out, where it prints both. */
  credits?: number;
  debits?: number;
  /** What the bookings read give: their sum, and the sums of those in and out. */
  read: number;
  readCredits: number;
  readDebits: number;
}

export interface BalanceVerdict {
  /** Bookings (by line) that the balances read otherwise: a new amount, or null for no booking. */
  corrections: Map<number, number | null>;
  mismatches: BalanceMismatch[];
  /** Statement parts whose bookings add up, after the corrections. */
  confirmed: number;
}

const OWN_SIGN = /[+-]|[SH]\)?\s*$|^\s*\(/;

/**
 * How a booking's row stands to the balances: the row's other figures, each as a candidate amount
 * (with its own sign where it has one, else with the sign of the booking as read), and whether
 * the figure read as the amount carries its own sign.
 */
export function rowReadings(raw: string, amount: number): { alternatives: number[]; ownSign: boolean } {
  const line = normalizeStatementLine(raw);
  const values = new Set<number>();
  let ownSign = false;
  for (const candidate of findAmountCandidates(line)) {
    const value = parseStatementAmount(candidate, line);
    if (value === undefined) continue;
    const signed = OWN_SIGN.test(candidate) ? value : Math.sign(amount || 1) * Math.abs(value);
    if (toCents(signed) !== toCents(amount)) values.add(signed);
    else if (OWN_SIGN.test(candidate)) ownSign = true;
  }
  return { alternatives: [...values], ownSign };
}

interface Part {
  opening?: BalanceMark;
  closing?: BalanceMark;
  credits?: BalanceMark;
  debits?: BalanceMark;
  bookings: BalanceBooking[];
}

const last = <T>(list: readonly T[]): T | undefined => list[list.length - 1];

/**
 * The statement's parts that print what their bookings must give: both balances, or the sums of
 * money in and out. Each named opening balance begins a part that runs to the next one; the
 * part's closing balance and sums are the last named ones in it, wherever they stand (some banks
 * print them in the statement's head). A statement that names no opening balance takes the
 * balance of a day standing before its first booking as opening, and the one after its last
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
    const lastLine = inPart[inPart.length - 1].line;
    const within = marks.filter((mark) => mark.line >= start && mark.line < end);
    const ofKind = (kind: BalanceMark["kind"]) => within.filter((mark) => mark.kind === kind);
    const part: Part = { bookings: inPart };
    const opening = openings[index] ?? ofKind("dated").find((mark) => mark.line < first);
    const closing = last(ofKind("closing")) ?? last(ofKind("dated").filter((mark) => mark.line > lastLine));
    if (opening && closing) Object.assign(part, { opening, closing });
    const [credits, debits] = [last(ofKind("credits")), last(ofKind("debits"))];
    if (credits && debits) Object.assign(part, { credits, debits });
    if (part.closing || part.credits) parts.push(part);
  }
  return parts;
}

/** The figures of a part's bookings in cents: their sum and the sums of those in and out. */
interface Totals {
  total: number;
  credits: number;
  debits: number;
}

function totalsOf(bookings: readonly BalanceBooking[]): Totals {
  const totals = { total: 0, credits: 0, debits: 0 };
  for (const booking of bookings) add(totals, toCents(booking.amount), 1);
  return totals;
}

function add(totals: Totals, cents: number, times: 1 | -1): void {
  totals.total += times * cents;
  if (cents > 0) totals.credits += times * cents;
  else totals.debits -= times * cents;
}

function agrees(part: Part, totals: Totals): boolean {
  const balances = !part.opening || !part.closing || toCents(part.closing.amount) - toCents(part.opening.amount) === totals.total;
  const sums = !part.credits || !part.debits || (toCents(part.credits.amount) === totals.credits && toCents(part.debits.amount) === totals.debits);
  return balances && sums;
}

/**
 * Checks the bookings against the statement's balances and sums. In a part that does not agree,
 * the one change that makes it agree is made when there is exactly one: a booking's sign turned,
 * another figure of its row taken as its amount, or a row taken for no booking. Where none or
 * several would do, or where the caller leaves the bookings as they are (`decide` false), nothing
 * is changed and the part is reported.
 */
export function settleByBalances(marks: readonly BalanceMark[], bookings: readonly BalanceBooking[], decide = true): BalanceVerdict {
  const verdict: BalanceVerdict = { corrections: new Map(), mismatches: [], confirmed: 0 };
  for (const part of statementParts(marks, bookings)) {
    const totals = totalsOf(part.bookings);
    if (agrees(part, totals)) {
      verdict.confirmed += 1;
      continue;
    }
    const changes = decide ? changesThatAgree(part, totals) : [];
    if (changes.length === 1) {
      verdict.corrections.set(...changes[0]);
      verdict.confirmed += 1;
    } else {
      verdict.mismatches.push({
        ...(part.opening && part.closing ? { opening: part.opening.amount, closing: part.closing.amount } : {}),
        ...(part.credits && part.debits ? { credits: part.credits.amount, debits: part.debits.amount } : {}),
        read: totals.total / 100,
        readCredits: totals.credits / 100,
        readDebits: totals.debits / 100,
      });
    }
  }
  return verdict;
}

/** Every single change of one booking (its line and new amount, null for none) after which the part agrees. */
function changesThatAgree(part: Part, totals: Totals): [number, number | null][] {
  const changes: [number, number | null][] = [];
  const tryChange = (booking: BalanceBooking, amount: number | null) => {
    const changed = { ...totals };
    add(changed, toCents(booking.amount), -1);
    if (amount !== null) add(changed, toCents(amount), 1);
    if (agrees(part, changed)) changes.push([booking.line, amount]);
  };
  for (const booking of part.bookings) {
    if (!booking.ownSign) {
      tryChange(booking, -booking.amount);
      tryChange(booking, null);
    }
    for (const alternative of booking.alternatives) tryChange(booking, alternative);
  }
  return changes;
}

/** What the import tells the user when the bookings read do not give the statement's balances or sums. */
export function balanceMismatchMessage(mismatch: BalanceMismatch): string {
  const advice = "Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.";
  if (mismatch.opening !== undefined && mismatch.closing !== undefined) {
    const reached = mismatch.opening + mismatch.read;
    return (
      `Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand ${formatMoney(mismatch.opening)} ` +
      `und Buchungen von zusammen ${formatMoney(mismatch.read)} ergeben ${formatMoney(reached)}, der Auszug nennt als neuen ` +
      `Kontostand ${formatMoney(mismatch.closing)} (Differenz ${formatMoney(mismatch.closing - reached)}). ${advice}`
    );
  }
  return (
    `Die gelesenen Buchungen ergeben nicht die Summen des Auszugs: Eingänge ${formatMoney(mismatch.readCredits)} ` +
    `(laut Auszug ${formatMoney(mismatch.credits ?? 0)}), Ausgänge ${formatMoney(mismatch.readDebits)} ` +
    `(laut Auszug ${formatMoney(mismatch.debits ?? 0)}). ${advice}`
  );
}

/**
 * The warnings for bookings that another reader took from a statement whose own text is at hand
 * (the provider's rows of a PDF with its text layer): their sum against the balances and sums the
 * text prints. The rows have no place among the text's lines, so a text that holds several
 * statements, or only balances of a day, is not checked; nothing is changed.
 */
export function balanceWarnings(text: string, amounts: readonly number[]): string[] {
  if (amounts.length === 0 || isCardBill(text)) return [];
  const marks = statementBalanceMarks(statementLines(text).lines);
  const openings = marks.filter((mark) => mark.kind === "opening");
  if (openings.length > 1) return [];
  // All rows stand just below the opening balance, inside the one part the text makes.
  const line = openings.length === 1 ? openings[0].line + 0.5 : -0.5;
  const bookings = amounts.map((amount) => ({ line, amount, alternatives: [] }));
  return settleByBalances(marks, bookings, false).mismatches.map(balanceMismatchMessage);
}

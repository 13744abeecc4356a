// The statement's own arithmetic: the opening and closing balances it prints, checked against the
// bookings read from it. When the bookings add up they are confirmed. When they don't, the
// difference decides between the readings the reader had a choice about (a booking's sign, which
// figure of its row is the amount, a row that is no booking) where exactly one such change makes
// them add up; otherwise the bookings stay as read and the difference is reported to the user.

import { formatMoney, toCents } from "../data/money";
import { findAmountCandidates, isAmountOnly, isCardBill, parseStatementAmount, statementLines } from "./statementParser";
import { DATES_ANYWHERE, fold, normalizeStatementLine } from "./statementText";

/** A balance or a sum the statement prints, at the position of its line among the statement's lines. */
export interface BalanceMark {
  line: number;
  /**
   * "opening" and "closing" are named as such; "dated" is a balance of a day ("Kontostand am
   * 31.03.2026"); "carry" is the balance carried to or from another page ("Übertrag auf Blatt 2");
   * "credits" and "debits" are the printed sums of the money in and out.
   */
  kind: "opening" | "closing" | "dated" | "carry" | "credits" | "debits";
  amount: number;
}

// Folded words (lower case, umlauts without their dots) that name a statement's balances and sums.
// Slovenian and Croatian name them "Začetno/Početno stanje" and "Končno/Konačno/Završno stanje";
// read in the Western code page, their "č" arrives as "è", which folds to "e".
const OPENING = String.raw`alter (?:konto)?stand|alter saldo|saldo alt|anfangssaldo|anfangsbestand|saldovortrag|saldo vortrag|kontostand alt|opening balance|(?:za|po)[ce]etno stanje`;
const CLOSING = String.raw`neuer (?:konto)?stand|neuer saldo|saldo neu|endsaldo|schlusssaldo|endbestand|kontostand neu|closing balance|kona?[ce]no stanje|zavrsno stanje`;
const DATED = String.raw`(?:kontostand|saldo) (?:am|vom|per|zum) \d{1,2}\.\d{1,2}\.(?:\d{4}|\d{2})`;
// A carry names its page; a bare "Übertrag" counts only at the start of a line that holds nothing but its figure.
const CARRY = String.raw`(?:ubertrag|uebertrag)(?: (?:auf|von|aus|nach) (?:blatt|seite) \d+)?`;
const CREDITS = String.raw`summe (?:der )?(?:zahlungseingange|gutschriften|eingange|habenumsatze)|summe haben|habensumme`;
const DEBITS = String.raw`summe (?:der )?(?:zahlungsausgange|belastungen|lastschriften|ausgange|sollumsatze)|summe soll|sollsumme`;
const BALANCE_WORDS = new RegExp(String.raw`(?<![a-z])(?:(${OPENING})|(${CLOSING})|(${DATED})|(${CARRY})|(${CREDITS})|(${DEBITS}))(?![a-z])`, "g");
const KINDS = ["opening", "closing", "dated", "carry", "credits", "debits"] as const;
const BARE_CARRY = /^(?:ubertrag|uebertrag)$/;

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
      // "Übertrag auf Sparkonto 50,00" is a booking's text, no carry.
      if (kind === "carry" && BARE_CARRY.test(match[0]) && (match.index > 0 || !isAmountOnly(after.trim()))) continue;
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
  /** The first stretch between two printed balances whose bookings do not give the second one. */
  balances?: {
    from: number;
    to: number;
    /** The sum of the bookings read in the stretch. */
    read: number;
    /** Whether the stretch begins or ends with a page's carry rather than the statement's balance. */
    fromCarry: boolean;
    toCarry: boolean;
  };
  /** The part's printed sums of money in and out against those of the bookings read. */
  sums?: { credits: number; debits: number; readCredits: number; readDebits: number };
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

/** A stretch of a statement between two printed balances, and the bookings read in it. */
interface Stretch {
  from: BalanceMark;
  to: BalanceMark;
  bookings: BalanceBooking[];
}

interface Part {
  stretches: Stretch[];
  /** The stretch each booking stands in, by its position among the stretches. */
  stretchOf: Map<BalanceBooking, number>;
  credits?: BalanceMark;
  debits?: BalanceMark;
  bookings: BalanceBooking[];
}

const last = <T>(list: readonly T[]): T | undefined => list[list.length - 1];

/**
 * The statement's parts that print what their bookings must give. Each named opening balance
 * begins a part that runs to the next one; the part's closing balance and sums are the last named
 * ones in it, wherever they stand (some banks print them in the statement's head). A statement
 * that names no opening balance takes the balance of a day standing before its first booking as
 * opening, and the one after its last booking as closing. The opening balance, the page carries
 * after it and the closing balance cut the part into stretches, each of whose bookings must give
 * the change from one balance to the next: a difference is then found on its page.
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
    const opening = openings[index] ?? ofKind("dated").find((mark) => mark.line < first);
    const closing = last(ofKind("closing")) ?? last(ofKind("dated").filter((mark) => mark.line > lastLine));
    const carries = ofKind("carry").filter((mark) => !opening || mark.line > opening.line);
    // The closing balance ends the chain wherever it is printed: it stands for the part's end.
    const chain = [...(opening ? [opening] : []), ...carries, ...(closing ? [closing] : [])];
    const stretches: Stretch[] = [];
    for (let at = 0; at + 1 < chain.length; at += 1) {
      const [from, to] = [chain[at], chain[at + 1]];
      const upTo = to === closing ? end : to.line;
      stretches.push({ from, to, bookings: inPart.filter((booking) => booking.line > from.line && booking.line < upTo) });
    }
    const stretchOf = new Map(stretches.flatMap((stretch, at) => stretch.bookings.map((booking) => [booking, at] as const)));
    const part: Part = { stretches, stretchOf, bookings: inPart };
    const [credits, debits] = [last(ofKind("credits")), last(ofKind("debits"))];
    if (credits && debits) Object.assign(part, { credits, debits });
    if (stretches.length > 0 || part.credits) parts.push(part);
  }
  return parts;
}

/** The figures of a part's bookings in cents: each stretch's sum, and the sums of money in and out. */
interface Totals {
  stretches: number[];
  credits: number;
  debits: number;
}

function totalsOf(part: Part): Totals {
  const totals: Totals = { stretches: part.stretches.map(() => 0), credits: 0, debits: 0 };
  for (const booking of part.bookings) add(part, totals, booking, toCents(booking.amount), 1);
  return totals;
}

function add(part: Part, totals: Totals, booking: BalanceBooking, cents: number, times: 1 | -1): void {
  const stretch = part.stretchOf.get(booking);
  if (stretch !== undefined) totals.stretches[stretch] += times * cents;
  if (cents > 0) totals.credits += times * cents;
  else totals.debits -= times * cents;
}

const expected = (stretch: Stretch) => toCents(stretch.to.amount) - toCents(stretch.from.amount);

function failingStretch(part: Part, totals: Totals): number {
  return part.stretches.findIndex((stretch, index) => totals.stretches[index] !== expected(stretch));
}

function sumsAgree(part: Part, totals: Totals): boolean {
  return !part.credits || !part.debits || (toCents(part.credits.amount) === totals.credits && toCents(part.debits.amount) === totals.debits);
}

const agrees = (part: Part, totals: Totals) => failingStretch(part, totals) < 0 && sumsAgree(part, totals);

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
    const totals = totalsOf(part);
    if (agrees(part, totals)) {
      verdict.confirmed += 1;
      continue;
    }
    const changes = decide ? changesThatAgree(part, totals) : [];
    if (changes.length === 1) {
      verdict.corrections.set(...changes[0]);
      verdict.confirmed += 1;
      continue;
    }
    const failing = failingStretch(part, totals);
    const stretch = part.stretches[failing];
    verdict.mismatches.push(
      stretch
        ? {
            balances: {
              from: stretch.from.amount,
              to: stretch.to.amount,
              read: totals.stretches[failing] / 100,
              fromCarry: stretch.from.kind === "carry",
              toCarry: stretch.to.kind === "carry",
            },
          }
        : {
            sums: {
              credits: part.credits?.amount ?? 0,
              debits: part.debits?.amount ?? 0,
              readCredits: totals.credits / 100,
              readDebits: totals.debits / 100,
            },
          },
    );
  }
  return verdict;
}

/** Every single change of one booking (its line and new amount, null for none) after which the part agrees. */
function changesThatAgree(part: Part, totals: Totals): [number, number | null][] {
  const changes: [number, number | null][] = [];
  const tryChange = (booking: BalanceBooking, amount: number | null) => {
    const changed = { ...totals, stretches: [...totals.stretches] };
    add(part, changed, booking, toCents(booking.amount), -1);
    if (amount !== null) add(part, changed, booking, toCents(amount), 1);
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
  const { balances, sums } = mismatch;
  if (balances) {
    const reached = balances.from + balances.read;
    return (
      `Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: ${balances.fromCarry ? "Übertrag" : "alter Kontostand"} ` +
      `${formatMoney(balances.from)} und Buchungen von zusammen ${formatMoney(balances.read)} ergeben ${formatMoney(reached)}, ` +
      `der Auszug nennt ${balances.toCarry ? "als Übertrag" : "als neuen Kontostand"} ${formatMoney(balances.to)} ` +
      `(Differenz ${formatMoney(balances.to - reached)}). ${advice}`
    );
  }
  return (
    `Die gelesenen Buchungen ergeben nicht die Summen des Auszugs: Eingänge ${formatMoney(sums?.readCredits ?? 0)} ` +
    `(laut Auszug ${formatMoney(sums?.credits ?? 0)}), Ausgänge ${formatMoney(sums?.readDebits ?? 0)} ` +
    `(laut Auszug ${formatMoney(sums?.debits ?? 0)}). ${advice}`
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
  // Page carries would cut the rows' one place into stretches: only the whole statement is checked.
  const marks = statementBalanceMarks(statementLines(text).lines).filter((mark) => mark.kind !== "carry");
  const openings = marks.filter((mark) => mark.kind === "opening");
  if (openings.length > 1) return [];
  // All rows stand just below the opening balance, inside the one part the text makes.
  const line = openings.length === 1 ? openings[0].line + 0.5 : -0.5;
  const bookings = amounts.map((amount) => ({ line, amount, alternatives: [] }));
  return settleByBalances(marks, bookings, false).mismatches.map(balanceMismatchMessage);
}

const HEAD_DELIMITERS = [";", "\t", "|"] as const;
const HAS_DATE = new RegExp(DATES_ANYWHERE.source);

/**
 * A head that sums up the period as a table of its own, its names in one row and their figures in
 * the row below ("Začetno stanje;…;Končno stanje" over "20.250,00;…;20.050,00"): each name with
 * its figure, as a line of its own. Undefined where the line and the next one are no such pair.
 */
function headCells(names: string, values: string | undefined): string[] | undefined {
  if (values === undefined) return undefined;
  for (const delimiter of HEAD_DELIMITERS) {
    const nameCells = names.split(delimiter);
    const valueCells = values.split(delimiter);
    if (nameCells.length < 2 || nameCells.length !== valueCells.length) continue;
    // The names hold no figure, and the figures no date: a table's header over its first booking is no head.
    const hasFigure = (cell: string) => findAmountCandidates(cell.replace(/"/g, "")).length > 0;
    if (nameCells.some(hasFigure) || !valueCells.some(hasFigure) || valueCells.some((cell) => HAS_DATE.test(cell))) continue;
    return nameCells.map((name, column) => `${name} ${valueCells[column]}`);
  }
  return undefined;
}

/** Every word for an opening or closing balance holds one of these ("Anfangsbestand" its "stand"). */
const BALANCE_HINT = /saldo|stand|stanje|balance/i;

const BALANCE_HINTS = new RegExp(BALANCE_HINT.source, "gi");

/**
 * Where the lines (apart at CR LF, CR or LF) that hold a balance hint begin, each followed by the
 * line after it, in text order and each once. The hints are searched in the whole text at once, and
 * only the lines around what is found are looked at: most lines of an export name no balance.
 */
function lineStartsNamingBalances(text: string): number[] {
  const starts: number[] = [];
  BALANCE_HINTS.lastIndex = 0;
  for (let match = BALANCE_HINTS.exec(text); match; match = BALANCE_HINTS.exec(text)) {
    let start = match.index;
    while (start > 0 && !isLineBreak(text.charCodeAt(start - 1))) start -= 1;
    // A line is taken once, also where it is the one after a hint and holds one itself.
    if (start > (starts.at(-1) ?? -1)) starts.push(start);
    const end = lineEndFrom(text, match.index);
    if (end < text.length) starts.push(nextLineStart(text, end));
    // Further hints of the same line add nothing.
    BALANCE_HINTS.lastIndex = end;
  }
  return starts;
}

/** The line that begins at `start`. */
function lineAt(text: string, start: number): string {
  return text.slice(start, lineEndFrom(text, start));
}

/** The line after the one that begins at `start`; undefined after the last. */
function lineAfter(text: string, start: number): string | undefined {
  const end = lineEndFrom(text, start);
  return end < text.length ? lineAt(text, nextLineStart(text, end)) : undefined;
}

/** Where the line after a line break at `end` begins. */
function nextLineStart(text: string, end: number): number {
  return text.charCodeAt(end) === CARRIAGE_RETURN && text.charCodeAt(end + 1) === LINE_FEED ? end + 2 : end + 1;
}

const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;

const isLineBreak = (code: number) => code === LINE_FEED || code === CARRIAGE_RETURN;

function lineEndFrom(text: string, offset: number): number {
  let end = offset;
  while (end < text.length && !isLineBreak(text.charCodeAt(end))) end += 1;
  return end;
}

/**
 * The warnings for the bookings read from an export's table against the opening and closing
 * balance the export prints, in its head or in rows of their own ("Anfangssaldo", "Endsaldo").
 * A table's rows may run either way in time, so only one named opening and one named closing
 * balance are checked, with every booking of the table between them; nothing is changed. The
 * bookings' amounts are asked for only when the export prints both.
 */
export function tableBalanceWarnings(text: string, bookingAmounts: () => readonly number[]): string[] {
  // Only the few lines that may name a balance are read, each with the line after it (where a
  // balance's figure may stand alone): a long export is not gone through a second time.
  const starts = lineStartsNamingBalances(text);
  if (starts.length === 0 || isCardBill(text)) return [];
  const near = starts.flatMap((at) => headCells(lineAt(text, at), lineAfter(text, at)) ?? [lineAt(text, at)]).join("\n");
  // The cells of a row are read as the words of a line, so that a debit or credit mark in a cell of
  // its own stands after its figure ("1.000,00 S").
  const lines = statementLines(near).lines.map((line) => line.replace(/"[,;\t|]"/g, " ").replace(/[;\t|]/g, " ").replace(/"/g, " "));
  const marks = statementBalanceMarks(lines);
  const openings = marks.filter((mark) => mark.kind === "opening");
  const closings = marks.filter((mark) => mark.kind === "closing");
  if (openings.length !== 1 || closings.length !== 1) return [];
  const amounts = bookingAmounts();
  if (amounts.length === 0) return [];
  const around = [
    { ...openings[0], line: -1 },
    { ...closings[0], line: 1 },
  ];
  const bookings = amounts.map((amount) => ({ line: 0, amount, alternatives: [] }));
  return settleByBalances(around, bookings, false).mismatches.map(balanceMismatchMessage);
}

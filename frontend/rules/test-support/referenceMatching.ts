// The receipt suggestions as they were computed before the faster pruning of supplier comparisons:
// kept unchanged as the reference the faster ones must give again, pair for pair.

import type { BankTransaction, Receipt } from "../../data/types";
import { openReceiptAmount } from "../allocation";
import { round2 } from "../../data/money";

/** The score of one receipt against one booking. */
export interface ReceiptScore {
  transactionId: string;
  receiptId: string;
  /** 0 to 100. */
  score: number;
  reasons: string[];
  warnings: string[];
}

/** A receipt suggested for a booking. */
export interface MatchSuggestion extends ReceiptScore {
  amountDelta: number;
  autoAssignable: boolean;
}

/** Suggestions below this score are not offered. */
export const MIN_SUGGESTION_SCORE = 55;

const SUPPLIER_UNSURE = "Lieferant nicht sicher";

// ---------------------------------------------------------------------------------------------
// Calendar days

const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const GERMAN_DAY = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/;
const MS_PER_DAY = 86_400_000;

/**
 * The day number (days since 1970-01-01) of a date text: a year-month-day or day.month.year text
 * as written, any other parseable text as its local calendar day; null when it does not parse or
 * names no real day (2026-02-30).
 */
export function calendarDayNumber(text: string | null | undefined): number | null {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  let year: number;
  let month: number;
  let day: number;
  const iso = ISO_DAY.exec(trimmed);
  const german = iso ? null : GERMAN_DAY.exec(trimmed);
  if (iso) {
    [year, month, day] = [Number(iso[1]), Number(iso[2]), Number(iso[3])];
  } else if (german) {
    [year, month, day] = [Number(german[3]), Number(german[2]), Number(german[1])];
  } else {
    const parsed = new Date(trimmed);
    if (Number.isNaN(parsed.getTime())) return null;
    [year, month, day] = [parsed.getFullYear(), parsed.getMonth() + 1, parsed.getDate()];
  }
  const utc = new Date(Date.UTC(year, month - 1, day));
  if (utc.getUTCFullYear() !== year || utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day) return null;
  return utc.getTime() / MS_PER_DAY;
}

/** Whole days between two date texts, absolute; null when either does not parse. */
export function calendarDaysBetween(a: string | null | undefined, b: string | null | undefined): number | null {
  const dayA = calendarDayNumber(a);
  const dayB = calendarDayNumber(b);
  return dayA === null || dayB === null ? null : Math.abs(dayA - dayB);
}

// ---------------------------------------------------------------------------------------------
// Supplier similarity

// Legal forms, filler words and trade names that many suppliers share: a shared one says nothing
// about whether the booking paid this supplier.
const NON_SIGNIFICANT_WORDS = new Set([
  "ag", "eg", "ev", "kg", "ohg", "ug", "gbr", "gmbh", "mbh", "co", "und", "the", "deutschland", "germany",
  "metzgerei", "baeckerei", "bäckerei", "getraenke", "getränke", "handel", "service", "services",
  "rechnung", "rechn", "datum", "ref",
]);

/** The words, significant words and letters-only form of a text, computed once per text. */
interface ComparableText {
  words: Set<string>;
  significant: Set<string>;
  compact: string;
  /** Edit-distance steppers of `compact`, made when a supplier is first compared. */
  anchored?: DistanceStepper;
  unanchored?: DistanceStepper;
}

function spellOutUmlauts(text: string): string {
  return text.replace(/ß/g, "ss").replace(/ä/g, "ae").replace(/ö/g, "oe").replace(/ü/g, "ue");
}

function comparableText(text: string): ComparableText {
  const lower = text.toLowerCase();
  const words = lower
    .replace(/[^a-z0-9äöüß ]/g, " ")
    .split(" ")
    .filter((word) => word.length > 2);
  const significant = words
    .map(spellOutUmlauts)
    .filter((word) => word.length > 2 && !/^\d+$/.test(word) && !NON_SIGNIFICANT_WORDS.has(word));
  return {
    words: new Set(words),
    significant: new Set(significant),
    compact: spellOutUmlauts(lower).replace(/[^a-z0-9]/g, ""),
  };
}

function sharedCount(a: Set<string>, b: Set<string>): number {
  let count = 0;
  for (const word of a) if (b.has(word)) count += 1;
  return count;
}

/**
 * The edit distance of a pattern to a text that grows one character at a time: `step` takes the
 * next character and gives the distance of the whole pattern to the text read since `reset`.
 * Anchored, the text counts from its first character (plain edit distance); unanchored, it may
 * begin anywhere (the least distance to any substring ending at the character just read).
 */
interface DistanceStepper {
  reset(): void;
  step(charCode: number): number;
}

/**
 * Bit-parallel edit distance (Myers, in Hyyrö's form) for a pattern of 1 to 32 letters a–z and
 * digits: one column of the distance table is two 32-bit vectors of +1/−1 steps, so a character
 * costs a few word operations instead of one operation per pattern letter.
 */
function bitParallelStepper(pattern: string, anchored: boolean): DistanceStepper {
  const masks = new Int32Array(128);
  for (let i = 0; i < pattern.length; i += 1) masks[pattern.charCodeAt(i) & 127] |= 1 << i;
  const lastRow = 1 << (pattern.length - 1);
  const allRows = -1 >>> (32 - pattern.length);
  const firstRowStep = anchored ? 1 : 0;
  let positive = allRows;
  let negative = 0;
  let distance = pattern.length;
  return {
    reset() {
      positive = allRows;
      negative = 0;
      distance = pattern.length;
    },
    step(charCode) {
      const equal = charCode < 128 ? masks[charCode] : 0;
      const verticalX = equal | negative;
      // Bits above the pattern's length carry garbage upwards only; the rows that count stay exact.
      const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
      let horizontalPositive = negative | ~(horizontalX | positive);
      let horizontalNegative = positive & horizontalX;
      if (horizontalPositive & lastRow) distance += 1;
      else if (horizontalNegative & lastRow) distance -= 1;
      horizontalPositive = (horizontalPositive << 1) | firstRowStep;
      horizontalNegative <<= 1;
      positive = horizontalNegative | ~(verticalX | horizontalPositive);
      negative = horizontalPositive & verticalX;
      return distance;
    },
  };
}

/** The same with one column of the plain table, for patterns longer than 32 letters. */
function tableStepper(pattern: string, anchored: boolean): DistanceStepper {
  let column = new Uint32Array(pattern.length + 1);
  let next = new Uint32Array(pattern.length + 1);
  const reset = () => {
    for (let i = 0; i <= pattern.length; i += 1) column[i] = i;
  };
  reset();
  return {
    reset,
    step(charCode) {
      next[0] = anchored ? column[0] + 1 : 0;
      for (let i = 1; i <= pattern.length; i += 1) {
        const substitution = column[i - 1] + (pattern.charCodeAt(i - 1) === charCode ? 0 : 1);
        next[i] = Math.min(substitution, column[i] + 1, next[i - 1] + 1);
      }
      [column, next] = [next, column];
      return column[pattern.length];
    },
  };
}

function distanceStepper(pattern: string, anchored: boolean): DistanceStepper {
  return pattern.length >= 1 && pattern.length <= 32 ? bitParallelStepper(pattern, anchored) : tableStepper(pattern, anchored);
}

const CONTAINMENT_ENOUGH = 0.92;

/**
 * How well the supplier appears somewhere in the booking text, both letters and digits only: 1
 * when it is contained, else the best of 1 − distance / longer length over the booking's
 * substrings of about the supplier's length, taking the first (shortest, leftmost) one that
 * reaches 0.92. `stepper` is the supplier's anchored stepper when the caller keeps one.
 */
export function fuzzyContainment(
  supplier: string,
  booking: string,
  stepper: DistanceStepper = distanceStepper(supplier, true),
): number {
  if (supplier.length < 6 || booking.length < 6) return 0;
  if (booking.includes(supplier)) return 1;
  const minLength = Math.max(6, supplier.length - 2);
  const maxLength = Math.min(booking.length, supplier.length + 2);
  if (minLength > maxLength) return 0;
  const starts = booking.length - minLength + 1;
  // similarity[(length - minLength) * starts + start]; windows that run past the end stay -1.
  const similarity = new Float64Array((maxLength - minLength + 1) * starts).fill(-1);
  // One pass per start gives the distances to all its window lengths at once.
  for (let start = 0; start < starts; start += 1) {
    stepper.reset();
    const end = Math.min(booking.length, start + maxLength);
    for (let k = start; k < end; k += 1) {
      const distance = stepper.step(booking.charCodeAt(k));
      const length = k - start + 1;
      if (length >= minLength) {
        similarity[(length - minLength) * starts + start] = 1 - distance / Math.max(supplier.length, length);
      }
    }
  }
  let best = 0;
  for (let index = 0; index < similarity.length; index += 1) {
    if (similarity[index] >= CONTAINMENT_ENOUGH) return similarity[index];
    best = Math.max(best, similarity[index]);
  }
  return best;
}

/**
 * The least edit distance of the supplier to any substring of the booking text (both letters and
 * digits only). No window comes closer, so 1 − this / (supplier length + 2) bounds
 * `fuzzyContainment` from above, at the cost of one of its many window lengths and starts.
 */
export function closestSubstringDistance(
  supplier: string,
  booking: string,
  stepper: DistanceStepper = distanceStepper(supplier, false),
): number {
  stepper.reset();
  let best = supplier.length;
  for (let k = 0; k < booking.length; k += 1) best = Math.min(best, stepper.step(booking.charCodeAt(k)));
  return best;
}

// The similarities at which a pair's score or the sureness of its supplier changes.
const SIMILARITY_STEPS = [0.4, 0.6, 0.78, 0.9];

/**
 * The largest of the four measures of supplier similarity. Not `exact`, the fuzzy containment
 * (by far the dearest measure) is skipped wherever it cannot lift the result across one of the
 * steps above: the number may then be lower, but every score and decision taken from it is the
 * same.
 */
function similarityOf(supplier: ComparableText, booking: ComparableText, exact: boolean): number {
  const shared = sharedCount(supplier.words, booking.words);
  const largerCount = Math.max(supplier.words.size, booking.words.size);
  const overlap = supplier.words.size && booking.words.size ? shared / largerCount : 0;
  const supplierShare = supplier.words.size ? shared / supplier.words.size : 0;
  const significantShare = supplier.significant.size
    ? sharedCount(supplier.significant, booking.significant) / supplier.significant.size
    : 0;
  const wordMeasures = Math.max(overlap, supplierShare, significantShare);
  if (!exact) {
    const nextStep = SIMILARITY_STEPS.find((step) => step > wordMeasures);
    if (nextStep === undefined || supplier.compact.length < 6 || booking.compact.length < 6) return wordMeasures;
    supplier.unanchored ??= distanceStepper(supplier.compact, false);
    const closest = closestSubstringDistance(supplier.compact, booking.compact, supplier.unanchored);
    if (1 - closest / (supplier.compact.length + 2) < nextStep) return wordMeasures;
  }
  supplier.anchored ??= distanceStepper(supplier.compact, true);
  return Math.max(wordMeasures, fuzzyContainment(supplier.compact, booking.compact, supplier.anchored));
}

/** The text of a booking that a supplier is compared with: booking text, a blank, partner. */
function bookingComparisonText(booking: BankTransaction): string {
  return `${booking.bookingText ?? ""} ${booking.partner ?? ""}`;
}

/** Similarity from 0 to 1 of a receipt's supplier and a booking's text (with the partner). */
export function supplierSimilarity(supplier: string, bookingText: string): number {
  return similarityOf(comparableText(supplier), comparableText(bookingText), true);
}

/**
 * A supplier is sure when it is very similar, or when the booking text shares at least two of
 * its significant words, or its only significant word has five letters or more and is shared.
 */
function isSureSupplier(similarity: number, supplier: ComparableText, booking: ComparableText): boolean {
  if (similarity >= 0.78) return true;
  if (!supplier.significant.size || !booking.significant.size) return false;
  const shared = sharedCount(supplier.significant, booking.significant);
  if (shared >= 2) return true;
  if (supplier.significant.size !== 1 || shared !== 1) return false;
  const [onlyWord] = supplier.significant;
  return onlyWord.length >= 5;
}

// ---------------------------------------------------------------------------------------------
// Scoring

/** Whole cents of an amount, after rounding it to cents. */
function cents(amount: number): number {
  return Math.round(round2(Number.isFinite(amount) ? amount : 0) * 100);
}

interface PreparedBooking {
  booking: BankTransaction;
  text: ComparableText;
  day: number | null;
  absoluteCents: number;
}

interface PreparedReceipt {
  receipt: Receipt;
  supplier: ComparableText;
  day: number | null;
}

interface ScoreDetails extends ReceiptScore {
  deltaCents: number;
  similarity: number;
}

function prepareBooking(booking: BankTransaction): PreparedBooking {
  return {
    booking,
    text: comparableText(bookingComparisonText(booking)),
    day: calendarDayNumber(booking.date),
    absoluteCents: Math.abs(cents(booking.amount)),
  };
}

function prepareReceipt(receipt: Receipt): PreparedReceipt {
  return { receipt, supplier: comparableText(receipt.supplier ?? ""), day: calendarDayNumber(receipt.invoiceDate) };
}

function scorePrepared(booking: PreparedBooking, receipt: PreparedReceipt, amountCents: number): ScoreDetails {
  const reasons: string[] = [];
  const warnings: string[] = [];
  let score = 0;

  const deltaCents = Math.abs(booking.absoluteCents - amountCents);
  if (deltaCents === 0) {
    score += 60;
    reasons.push("Betrag gleich");
  } else if (deltaCents <= 100) {
    score += 40;
    reasons.push("Betrag fast gleich");
  } else {
    warnings.push("Abweichender Betrag");
  }

  const similarity = similarityOf(receipt.supplier, booking.text, false);
  if (similarity >= 0.9) {
    score += 40;
    reasons.push("Lieferant sehr ähnlich zum Buchungstext");
  } else if (similarity >= 0.6) {
    score += 25;
    reasons.push("Lieferant ähnlich zum Buchungstext");
  } else if (similarity < 0.4) {
    warnings.push(SUPPLIER_UNSURE);
  }

  // The date explains a pair but adds nothing to its score.
  const days = booking.day === null || receipt.day === null ? 999 : Math.abs(booking.day - receipt.day);
  if (days <= 3) reasons.push("Datum in der Nähe");
  else if (days <= 10) reasons.push("Datum plausibel");
  else reasons.push("Rechnungsdatum abweichend");

  return {
    transactionId: booking.booking.id,
    receiptId: receipt.receipt.id,
    score: Math.min(100, Math.max(0, score)),
    reasons,
    warnings,
    deltaCents,
    similarity,
  };
}

/** The score of a receipt for a booking, comparing the booking's amount with `amount` (default the receipt's gross). */
export function scoreReceiptForTransaction(
  booking: BankTransaction,
  receipt: Receipt,
  amount: number = receipt.grossAmount,
): ReceiptScore {
  const { transactionId, receiptId, score, reasons, warnings } = scorePrepared(
    prepareBooking(booking),
    prepareReceipt(receipt),
    cents(amount),
  );
  return { transactionId, receiptId, score, reasons, warnings };
}

// ---------------------------------------------------------------------------------------------
// Suggestions

interface Candidate extends PreparedReceipt {
  /** Position in the receipt list, for the tie order. */
  index: number;
  openCents: number;
}

/** Index of the first candidate (sorted by open amount) whose open amount is at least `minCents`. */
function firstAtLeast(sorted: readonly Candidate[], minCents: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle].openCents < minCents) low = middle + 1;
    else high = middle;
  }
  return low;
}

function countBy<T>(items: readonly T[], keyOf: (item: T) => string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of items) {
    const key = keyOf(item);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

const amountKey = (periodId: string, amountCents: number) => `${periodId}:${amountCents}`;

/**
 * Open receipts suggested for outgoing bookings of the same month, best first: by score, then by
 * the smaller amount difference, ties in booking-list and then receipt-list order.
 */
export function suggestReceiptMatches(
  bookings: readonly BankTransaction[],
  receipts: readonly Receipt[],
): MatchSuggestion[] {
  const candidates: Candidate[] = [];
  receipts.forEach((receipt, index) => {
    if (receipt.status === "not_deductible") return;
    const openCents = cents(openReceiptAmount(receipt));
    if (openCents > 0) candidates.push({ ...prepareReceipt(receipt), index, openCents });
  });
  const outgoing = bookings.filter((booking) => booking.amount < 0 && booking.status !== "ignored").map(prepareBooking);

  const bookingsPerKey = countBy(outgoing, (entry) => amountKey(entry.booking.periodId, entry.absoluteCents));
  const candidatesPerKey = countBy(candidates, (entry) => amountKey(entry.receipt.periodId, entry.openCents));

  const candidatesByPeriod = new Map<string, Candidate[]>();
  for (const candidate of candidates) {
    const list = candidatesByPeriod.get(candidate.receipt.periodId);
    if (list) list.push(candidate);
    else candidatesByPeriod.set(candidate.receipt.periodId, [candidate]);
  }
  for (const list of candidatesByPeriod.values()) list.sort((a, b) => a.openCents - b.openCents || a.index - b.index);

  const suggestions: MatchSuggestion[] = [];
  for (const booking of outgoing) {
    const sorted = candidatesByPeriod.get(booking.booking.periodId);
    if (!sorted) continue;
    // A pair whose amounts differ by more than 1 EUR scores at most 40 and is never suggested,
    // so only the candidates within 1 EUR of the booking are scored.
    const nearby: Candidate[] = [];
    for (let at = firstAtLeast(sorted, booking.absoluteCents - 100); at < sorted.length; at += 1) {
      if (sorted[at].openCents > booking.absoluteCents + 100) break;
      nearby.push(sorted[at]);
    }
    nearby.sort((a, b) => a.index - b.index);

    for (const candidate of nearby) {
      const scored = scorePrepared(booking, candidate, candidate.openCents);
      if (scored.score < MIN_SUGGESTION_SCORE) continue;
      const key = amountKey(booking.booking.periodId, booking.absoluteCents);
      const isUniqueAmount =
        scored.deltaCents === 0 && bookingsPerKey.get(key) === 1 && candidatesPerKey.get(key) === 1;
      const isSure = isSureSupplier(scored.similarity, candidate.supplier, booking.text);
      const isNearAndSure = scored.deltaCents <= 100 && isSure;

      // A month's only booking and only receipt of an amount belong together whatever the texts say.
      const warnings = isUniqueAmount ? scored.warnings.filter((warning) => warning !== SUPPLIER_UNSURE) : scored.warnings;
      const reasons = [...scored.reasons];
      if (isUniqueAmount && !isSure) reasons.push("Einziger gleicher Betrag im Monat");
      if (isNearAndSure && scored.deltaCents > 0) reasons.push("Fast gleicher Betrag mit sicherem Lieferanten");

      suggestions.push({
        transactionId: scored.transactionId,
        receiptId: scored.receiptId,
        score: scored.score,
        reasons,
        warnings,
        amountDelta: scored.deltaCents / 100,
        autoAssignable:
          warnings.length === 0 && ((scored.deltaCents === 0 && (isSure || isUniqueAmount)) || isNearAndSure),
      });
    }
  }
  // Stable sort: equal pairs stay in booking-list, then receipt-list order.
  return suggestions.sort((a, b) => b.score - a.score || a.amountDelta - b.amountDelta);
}

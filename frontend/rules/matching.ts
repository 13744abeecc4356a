// Scores a receipt against an outgoing bank booking (amount, supplier against booking text, date)
// and ranks the pairs worth suggesting, marking those safe enough to assign without asking.
// Amounts are compared in whole cents; days are counted between calendar dates, so neither
// floating-point noise nor a daylight-saving change can move a pair across a threshold.

import { dayNumber, hasDateShape, localCalendarDay, parseDateText } from "../data/calendarDate";
import { toCents } from "../data/money";
import type { BankTransaction, Receipt } from "../data/types";
import { openReceiptAmount } from "./allocation";
import { containmentKernel, kernelTakesSupplier, runContainmentKernel } from "./containmentKernel";
import {
  closestSubstrings,
  closestSubstringsResuming,
  compilePattern,
  makeResumableScan,
  prefixDistances,
  sharedPrefixLength,
  textCodes,
  type CompiledPattern,
  type ResumableScan,
} from "./editDistance";

/** The score of one receipt against one booking. */
export interface ReceiptScore {
  transactionId: string;
  receiptId: string;
  /** 0 to 100. */
  score: number;
  /** Shared between suggestions of the same kind, so they are never changed. */
  reasons: readonly string[];
  warnings: readonly string[];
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

/**
 * The day number (days since 1970-01-01) of a date text: a year-month-day or day.month.year text
 * as written, any other parseable text as its local calendar day; null when it does not parse or
 * names no real day (2026-02-30).
 */
export function calendarDayNumber(text: string | null | undefined): number | null {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  const date = parseDateText(trimmed);
  if (date) return dayNumber(date);
  if (hasDateShape(trimmed)) return null;
  const parsed = new Date(trimmed);
  return Number.isNaN(parsed.getTime()) ? null : dayNumber(localCalendarDay(parsed));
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

/** The similarities at which a pair's score or the sureness of its supplier changes. */
const SIMILARITY_STEPS = [0.4, 0.6, 0.78, 0.9];
const TOP_LEVEL = SIMILARITY_STEPS.length;

/** How many of the steps a similarity reaches: 0 below 0.4, 4 from 0.9 on. */
function levelOf(similarity: number): number {
  let level = 0;
  while (level < TOP_LEVEL && similarity >= SIMILARITY_STEPS[level]) level += 1;
  return level;
}

/** Words of the texts compared in one run, numbered, so that shared words are counted on integers. */
type Vocabulary = Map<string, number>;

/** A supplier or booking text as it is compared, worked out once per text. */
interface ComparableText {
  /** Ids of the distinct words longer than 2 characters. */
  words: Int32Array;
  /** Ids of the distinct significant words (umlauts spelled out). */
  significant: Int32Array;
  /** How many of each, read with the text's other numbers rather than from the lists. */
  wordCount: number;
  significantCount: number;
  /** The only significant word has five letters or more. */
  oneLongSignificant: boolean;
  /** Lower case, umlauts spelled out, letters and digits only. */
  compact: string;
  compactCodes: Uint8Array;
  /** For a supplier: its containment search, made when it is first compared. */
  search: SupplierSearch | null;
  /**
   * For a booking text: the text before it in sorted order and how much of its beginning they
   * share, and how much of it the text after it shares (no later text shares more).
   */
  previousCodes: Uint8Array;
  sharedWithPrevious: number;
  sharedWithNext: number;
}

/** Stands for "no booking text compared before". */
const NO_CODES = new Uint8Array(0);

/** A supplier's compact text prepared for the containment search in many booking texts. */
class SupplierSearch {
  /** The compact text as a pattern, forwards and reversed. */
  readonly pattern: CompiledPattern;
  readonly reversed: CompiledPattern;
  /** `windowDistanceLimits` of the compact text. */
  readonly distanceLimits: Int32Array;
  /** The last pass over a booking text, resumed by the next one; kept from the second text on. */
  scan: ResumableScan | null = null;
  passes = 0;

  constructor(compact: string) {
    this.pattern = compilePattern(compact);
    this.reversed = compilePattern([...compact].reverse().join(""));
    this.distanceLimits = windowDistanceLimits(compact.length);
  }
}

function spellOutUmlauts(text: string): string {
  return text.replace(/ß/g, "ss").replace(/ä/g, "ae").replace(/ö/g, "oe").replace(/ü/g, "ue");
}

function wordIds(words: readonly string[], vocabulary: Vocabulary): Int32Array {
  const ids: number[] = [];
  for (const word of words) {
    let id = vocabulary.get(word);
    if (id === undefined) {
      id = vocabulary.size;
      vocabulary.set(word, id);
    }
    if (!ids.includes(id)) ids.push(id);
  }
  return Int32Array.from(ids);
}

function comparableText(text: string, vocabulary: Vocabulary): ComparableText {
  const lower = text.toLowerCase();
  const words = lower
    .replace(/[^a-z0-9äöüß ]/g, " ")
    .split(" ")
    .filter((word) => word.length > 2);
  const significant = [
    ...new Set(
      words
        .map(spellOutUmlauts)
        .filter((word) => word.length > 2 && !/^\d+$/.test(word) && !NON_SIGNIFICANT_WORDS.has(word)),
    ),
  ];
  const compact = spellOutUmlauts(lower).replace(/[^a-z0-9]/g, "");
  const wordList = wordIds(words, vocabulary);
  const significantList = wordIds(significant, vocabulary);
  return {
    words: wordList,
    significant: significantList,
    wordCount: wordList.length,
    significantCount: significantList.length,
    oneLongSignificant: significant.length === 1 && significant[0].length >= 5,
    compact,
    compactCodes: textCodes(compact),
    search: null,
    previousCodes: NO_CODES,
    sharedWithPrevious: 0,
    sharedWithNext: 0,
  };
}

/**
 * The words of one text, marked in arrays indexed by word id, so that the words of each text it
 * is compared with are looked up instead of compared. A new text takes a new stamp; nothing is
 * cleared.
 */
interface WordMarks {
  words: Int32Array;
  significant: Int32Array;
  stamp: number;
}

function makeWordMarks(vocabulary: Vocabulary): WordMarks {
  return { words: new Int32Array(vocabulary.size), significant: new Int32Array(vocabulary.size), stamp: 0 };
}

function markWords(marks: WordMarks, text: ComparableText): void {
  marks.stamp += 1;
  for (const id of text.words) marks.words[id] = marks.stamp;
  for (const id of text.significant) marks.significant[id] = marks.stamp;
}

function countMarked(ids: Int32Array, marked: Int32Array, stamp: number): number {
  let count = 0;
  for (let index = 0; index < ids.length; index += 1) if (marked[ids[index]] === stamp) count += 1;
  return count;
}

// Work arrays of the containment search, grown as needed and shared by every comparison.
let endDistances = new Int32Array(256);
let startDistances = new Int32Array(256);
let prefixes = new Int32Array(256);

function growBuffers(length: number): void {
  if (endDistances.length >= length) return;
  const size = Math.max(length, endDistances.length * 2);
  endDistances = new Int32Array(size);
  startDistances = new Int32Array(size);
  prefixes = new Int32Array(size);
}

const CONTAINMENT_ENOUGH = 0.92;

/**
 * The similarity of the supplier's windows beginning at `start` in the booking text (lengths
 * `minLength` to `maxLength`, within the text): the best of 1 − distance / longer length, −1
 * when no such window fits.
 */
function bestWindowFrom(pattern: CompiledPattern, booking: Uint8Array, start: number, minLength: number, maxLength: number): number {
  const count = Math.min(booking.length - start, maxLength);
  prefixDistances(pattern, booking, start, count, prefixes);
  return bestOfLengths(pattern.length, minLength, count);
}

/** The same for the windows ending at `end`, measured backwards with the reversed supplier. */
function bestWindowTo(reversed: CompiledPattern, booking: Uint8Array, end: number, minLength: number, maxLength: number): number {
  const count = Math.min(end + 1, maxLength);
  prefixDistances(reversed, booking, end, count, prefixes, true);
  return bestOfLengths(reversed.length, minLength, count);
}

function bestOfLengths(supplierLength: number, minLength: number, maxLength: number): number {
  let best = -1;
  for (let length = minLength; length <= maxLength; length += 1) {
    best = Math.max(best, 1 - prefixes[length - 1] / Math.max(supplierLength, length));
  }
  return best;
}

/**
 * How well the supplier appears somewhere in the booking text, both letters and digits only: 1
 * when it is contained, else the best of 1 − distance / longer length over the booking's
 * substrings of about the supplier's length, taking the first (shortest, leftmost) one that
 * reaches 0.92.
 */
export function fuzzyContainment(supplier: string, booking: string): number {
  if (supplier.length < 6 || booking.length < 6) return 0;
  if (booking.includes(supplier)) return 1;
  const minLength = Math.max(6, supplier.length - 2);
  const maxLength = Math.min(booking.length, supplier.length + 2);
  if (minLength > maxLength) return 0;
  growBuffers(booking.length);
  const pattern = compilePattern(supplier);
  const codes = textCodes(booking);
  const starts = booking.length - minLength + 1;
  // similarity[(length - minLength) * starts + start]; windows that run past the end stay -1.
  const similarity = new Float64Array((maxLength - minLength + 1) * starts).fill(-1);
  // One pass per start gives the distances to all its window lengths at once.
  for (let start = 0; start < starts; start += 1) {
    const end = Math.min(booking.length, start + maxLength);
    prefixDistances(pattern, codes, start, end - start, prefixes);
    for (let length = minLength; length <= end - start; length += 1) {
      similarity[(length - minLength) * starts + start] = 1 - prefixes[length - 1] / Math.max(supplier.length, length);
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
 * `fuzzyContainment` from above.
 */
export function closestSubstringDistance(supplier: string, booking: string): number {
  growBuffers(booking.length);
  return closestSubstrings(compilePattern(supplier), textCodes(booking), booking.length, endDistances);
}

/** The largest distance at which a window of `length` letters still reaches `step`; −1 when none does. */
function distanceLimit(step: number, supplierLength: number, length: number): number {
  const longer = Math.max(supplierLength, length);
  let distance = Math.floor((1 - step) * longer);
  while (distance < longer && 1 - (distance + 1) / longer >= step) distance += 1;
  while (distance >= 0 && 1 - distance / longer < step) distance -= 1;
  return distance;
}

/** Windows are 2 letters shorter to 2 letters longer than the supplier. */
const WINDOW_LENGTHS = 5;

/** `distanceLimit` for each step and window length, at step * WINDOW_LENGTHS + length − supplier length + 2. */
function windowDistanceLimits(supplierLength: number): Int32Array {
  const limits = new Int32Array(SIMILARITY_STEPS.length * WINDOW_LENGTHS);
  SIMILARITY_STEPS.forEach((step, index) => {
    for (let offset = 0; offset < WINDOW_LENGTHS; offset += 1) {
      limits[index * WINDOW_LENGTHS + offset] = distanceLimit(step, supplierLength, supplierLength - 2 + offset);
    }
  });
  return limits;
}

/**
 * The level of `fuzzyContainment` where only levels above `reached` matter: the result equals the
 * containment's level when that is higher than `reached`, and is at most `reached` otherwise.
 *
 * The closest substrings ending at and beginning at each position bound every window from below
 * (no window comes closer than either), so a start is measured only when one of its windows could
 * reach the next step above the best found so far. The windows ending where the closest substring
 * ends are measured first, in one pass backwards: mostly they hold the best value, and the
 * bounds of the others then rule them out.
 */
function containmentLevel(supplier: ComparableText, booking: ComparableText, reached: number): number {
  const supplierLength = supplier.compactCodes.length;
  const text = booking.compactCodes;
  const length = text.length;
  if (supplierLength < 6 || length < 6 || reached >= TOP_LEVEL) return 0;
  const minLength = Math.max(6, supplierLength - 2);
  const maxLength = Math.min(length, supplierLength + 2);
  if (minLength > maxLength) return 0;
  growBuffers(length);
  supplier.search ??= new SupplierSearch(supplier.compact);
  const search = supplier.search;
  const pattern = search.pattern;
  // No window ends before `minLength - 1`, so only the closest substrings ending from there on
  // bound them; a short close match near the beginning proves nothing. A supplier compared once
  // passes over the shared buffer; from its second booking text on it keeps its own columns and
  // resumes.
  let closestEnd: number;
  let ends: Int32Array;
  search.passes += 1;
  if (search.passes > 1) {
    search.scan ??= makeResumableScan(2 * length, minLength - 1);
    const scan = search.scan;
    closestSubstringsResuming(pattern, text, scan, booking.previousCodes, booking.sharedWithPrevious, booking.sharedWithNext);
    closestEnd = scan.closestEnd;
    ends = scan.ends;
  } else {
    closestSubstrings(pattern, text, length, endDistances);
    ends = endDistances;
    closestEnd = minLength - 1;
    for (let end = minLength; end < length; end += 1) if (ends[end] < ends[closestEnd]) closestEnd = end;
  }
  const closest = ends[closestEnd];
  // Contained: the similarity is 1.
  if (closest === 0) return TOP_LEVEL;
  const ceiling = 1 - closest / (supplierLength + 2);
  if (ceiling < SIMILARITY_STEPS[reached]) return 0;
  const starts = length - minLength + 1;

  const reversed = search.reversed;
  let level = Math.max(reached, levelOf(bestWindowTo(reversed, text, closestEnd, minLength, maxLength)));
  if (level === TOP_LEVEL || ceiling < SIMILARITY_STEPS[level]) return level;

  const allLimits = search.distanceLimits;
  // allLimits[limitsAt + length - supplierLength + 2]: the largest distance at which a window of
  // that length reaches the next step. Longer windows allow more, so the longest allows the most.
  let limitsAt = level * WINDOW_LENGTHS;
  let widestLimit = allLimits[limitsAt + maxLength - supplierLength + 2];

  // Where only a few ends could close a window that reaches the step, their windows are measured
  // backwards, one pass per end; else every start gets its bound from the closest substring
  // beginning there too, and only the starts that pass are measured.
  // Only whether they are few matters, so the count stops once they are too many.
  const fewEnds = Math.floor(length / maxLength);
  let openEnds = 0;
  let firstOpenEnd = -1;
  for (let end = minLength - 1; end < length && openEnds <= fewEnds; end += 1) {
    if (end === closestEnd || ends[end] > widestLimit) continue;
    openEnds += 1;
    if (firstOpenEnd < 0) firstOpenEnd = end;
  }
  if (openEnds === 0) return level;
  if (openEnds <= fewEnds) {
    for (let end = firstOpenEnd; end < length; end += 1) {
      if (end === closestEnd || ends[end] > widestLimit) continue;
      const similarity = bestWindowTo(reversed, text, end, minLength, maxLength);
      if (similarity < SIMILARITY_STEPS[level]) continue;
      level = levelOf(similarity);
      if (level === TOP_LEVEL) return level;
      limitsAt = level * WINDOW_LENGTHS;
      widestLimit = allLimits[limitsAt + maxLength - supplierLength + 2];
    }
    return level;
  }

  // Only windows that end at an open end can reach the step, and those ending at `closestEnd`
  // are measured: so only starts from `maxLength` before the first open end on matter, and the
  // closest substrings beginning there need end no later than the last one.
  let lastOpenEnd = length - 1;
  while (lastOpenEnd === closestEnd || ends[lastOpenEnd] > widestLimit) lastOpenEnd -= 1;
  const firstStart = Math.max(0, firstOpenEnd - maxLength + 1);
  const begins = startDistances;
  closestSubstrings(reversed, text, lastOpenEnd + 1, begins, true, firstStart);
  const lastStart = Math.min(starts - 1, lastOpenEnd - minLength + 1);
  for (let start = firstStart; start <= lastStart; start += 1) {
    const fromStart = begins[start];
    if (fromStart > widestLimit) continue;
    let reachable = false;
    const lastEnd = Math.min(length, start + maxLength) - 1;
    for (let end = start + minLength - 1; end <= lastEnd && !reachable; end += 1) {
      reachable = Math.max(ends[end], fromStart) <= allLimits[limitsAt + end - start + 1 - supplierLength + 2];
    }
    if (!reachable) continue;
    const similarity = bestWindowFrom(pattern, text, start, minLength, maxLength);
    if (similarity < SIMILARITY_STEPS[level]) continue;
    level = levelOf(similarity);
    if (level === TOP_LEVEL) return level;
    limitsAt = level * WINDOW_LENGTHS;
    widestLimit = allLimits[limitsAt + maxLength - supplierLength + 2];
  }
  return level;
}

/**
 * Shared word counts (all words, significant words) of a supplier and the marked booking, as the
 * largest of the three word measures of similarity.
 */
function wordSimilarity(supplier: ComparableText, booking: ComparableText, shared: number, sharedSignificant: number): number {
  const supplierCount = supplier.wordCount;
  const bookingCount = booking.wordCount;
  const overlap = supplierCount && bookingCount ? shared / Math.max(supplierCount, bookingCount) : 0;
  const supplierShare = supplierCount ? shared / supplierCount : 0;
  const significantShare = supplier.significantCount ? sharedSignificant / supplier.significantCount : 0;
  return Math.max(overlap, supplierShare, significantShare);
}

/** A supplier comparison as one number: the similarity's level, plus `SURE` when the supplier is sure. */
const SURE = 8;

/**
 * The similarity's level (the largest of the word measures and the fuzzy containment, which is
 * only worked out where it can lift the level) and whether the supplier is sure: very similar,
 * or the booking text shares at least two of its significant words, or its only significant
 * word has five letters or more and is shared. `shared` and `sharedSignificant` count the words
 * both texts hold.
 */
function compareSupplier(supplier: ComparableText, booking: ComparableText, shared: number, sharedSignificant: number): number {
  const words = wordComparison(supplier, booking, shared, sharedSignificant);
  return withContainment(words, containmentLevel(supplier, booking, words % SURE));
}

/** The level the shared words reach, plus `SURE` when they make the supplier sure. */
function wordComparison(supplier: ComparableText, booking: ComparableText, shared: number, sharedSignificant: number): number {
  const wordLevel = levelOf(wordSimilarity(supplier, booking, shared, sharedSignificant));
  const sureByWords =
    supplier.significantCount > 0 &&
    booking.significantCount > 0 &&
    (sharedSignificant >= 2 || (supplier.oneLongSignificant && sharedSignificant === 1));
  return sureByWords ? wordLevel + SURE : wordLevel;
}

/** The comparison once the containment's level is known: the higher level, sure from level 3 on. */
function withContainment(words: number, containment: number): number {
  const level = Math.max(words % SURE, containment);
  return level >= 3 || words >= SURE ? level + SURE : level;
}

/** The text of a booking that a supplier is compared with: booking text, a blank, partner. */
function bookingComparisonText(booking: BankTransaction): string {
  return `${booking.bookingText ?? ""} ${booking.partner ?? ""}`;
}

/** Similarity from 0 to 1 of a receipt's supplier and a booking's text (with the partner). */
export function supplierSimilarity(supplier: string, bookingText: string): number {
  const vocabulary: Vocabulary = new Map();
  const supplierText = comparableText(supplier, vocabulary);
  const bookingTextParts = comparableText(bookingText, vocabulary);
  const marks = makeWordMarks(vocabulary);
  markWords(marks, bookingTextParts);
  const words = wordSimilarity(
    supplierText,
    bookingTextParts,
    countMarked(supplierText.words, marks.words, marks.stamp),
    countMarked(supplierText.significant, marks.significant, marks.stamp),
  );
  return Math.max(words, fuzzyContainment(supplierText.compact, bookingTextParts.compact));
}

// ---------------------------------------------------------------------------------------------
// Scoring

/** Points of the amount: 60 for equal, 40 within 1 EUR. */
function amountPoints(deltaCents: number): number {
  return deltaCents === 0 ? 60 : deltaCents <= 100 ? 40 : 0;
}

/** Points of the supplier: 40 from 0.9, 25 from 0.6. */
function supplierPoints(level: number): number {
  return level >= 4 ? 40 : level >= 2 ? 25 : 0;
}

const DATE_REASONS = ["Datum in der Nähe", "Datum plausibel", "Rechnungsdatum abweichend"];

/** Index in `DATE_REASONS`: up to 3 days, up to 10, more or a date that does not parse. */
function dateClass(bookingDay: number | null, receiptDay: number | null): number {
  const days = bookingDay === null || receiptDay === null ? 999 : Math.abs(bookingDay - receiptDay);
  return days <= 3 ? 0 : days <= 10 ? 1 : 2;
}

/** Reasons and warnings of a pair's score, in the order the score is made up. */
function scoreTexts(deltaCents: number, level: number, days: string): { reasons: string[]; warnings: string[] } {
  const reasons: string[] = [];
  const warnings: string[] = [];
  if (deltaCents === 0) reasons.push("Betrag gleich");
  else if (deltaCents <= 100) reasons.push("Betrag fast gleich");
  else warnings.push("Abweichender Betrag");
  if (level >= 4) reasons.push("Lieferant sehr ähnlich zum Buchungstext");
  else if (level >= 2) reasons.push("Lieferant ähnlich zum Buchungstext");
  else if (level === 0) warnings.push(SUPPLIER_UNSURE);
  // The date explains a pair but adds nothing to its score.
  reasons.push(days);
  return { reasons, warnings };
}

/** The score of a receipt for a booking, comparing the booking's amount with `amount` (default the receipt's gross). */
export function scoreReceiptForTransaction(
  booking: BankTransaction,
  receipt: Receipt,
  amount: number = receipt.grossAmount,
): ReceiptScore {
  const vocabulary: Vocabulary = new Map();
  const bookingText = comparableText(bookingComparisonText(booking), vocabulary);
  const supplier = comparableText(receipt.supplier ?? "", vocabulary);
  const marks = makeWordMarks(vocabulary);
  markWords(marks, bookingText);
  const shared = countMarked(supplier.words, marks.words, marks.stamp);
  const sharedSignificant = countMarked(supplier.significant, marks.significant, marks.stamp);
  const level = compareSupplier(supplier, bookingText, shared, sharedSignificant) % SURE;
  const deltaCents = Math.abs(Math.abs(toCents(booking.amount)) - toCents(amount));
  const days = DATE_REASONS[dateClass(calendarDayNumber(booking.date), calendarDayNumber(receipt.invoiceDate))];
  return {
    transactionId: booking.id,
    receiptId: receipt.id,
    score: amountPoints(deltaCents) + supplierPoints(level),
    ...scoreTexts(deltaCents, level, days),
  };
}

// ---------------------------------------------------------------------------------------------
// Suggestions

interface Outgoing {
  booking: BankTransaction;
  /** Bookings with the same comparison text share it, and their comparisons. */
  text: ComparableText;
  /** The number of that text, in the order texts were first met. */
  textIndex: number;
  day: number | null;
  absoluteCents: number;
  /** Bookings of the month with this absolute amount. */
  sameAmount: number;
}

interface Candidate {
  receipt: Receipt;
  /** Position in the receipt list, for the tie order. */
  index: number;
  /** The number of its supplier text: receipts of the same supplier text share their comparisons. */
  supplierIndex: number;
  day: number | null;
  openCents: number;
  /** Open receipts of the month with this open amount. */
  sameAmount: number;
}

/**
 * What a kept suggestion says besides its score: reasons, warnings and whether it may be assigned
 * without asking. Few kinds exist (equal or nearly equal amount, the supplier's level, the date,
 * a unique amount, a sure supplier), so each kind is made once and its lists are shared.
 */
interface SuggestionKind {
  reasons: readonly string[];
  warnings: readonly string[];
  autoAssignable: boolean;
}

/** The number of a kept pair's kind: its texts and assignability depend on nothing else. */
function kindIndex(deltaCents: number, level: number, dateIndex: number, isUniqueAmount: boolean, sure: boolean): number {
  // Kept pairs are within 1 EUR; the levels 2 and 3 give the same texts.
  const supplierKind = level >= 4 ? 3 : level >= 2 ? 2 : level;
  return (deltaCents === 0 ? 0 : 1) + 2 * supplierKind + 8 * dateIndex + (isUniqueAmount ? 24 : 0) + (sure ? 48 : 0);
}

function makeSuggestionKind(
  deltaCents: number,
  level: number,
  dateIndex: number,
  isUniqueAmount: boolean,
  sure: boolean,
): SuggestionKind {
  const scored = scoreTexts(deltaCents, level, DATE_REASONS[dateIndex]);
  // A month's only booking and only receipt of an amount belong together whatever the texts say.
  const warnings = isUniqueAmount ? scored.warnings.filter((warning) => warning !== SUPPLIER_UNSURE) : scored.warnings;
  const reasons = scored.reasons;
  if (isUniqueAmount && !sure) reasons.push("Einziger gleicher Betrag im Monat");
  // Every kept pair is within 1 EUR, so a sure supplier makes it near and sure.
  if (sure && deltaCents > 0) reasons.push("Fast gleicher Betrag mit sicherem Lieferanten");
  return {
    reasons: Object.freeze(reasons),
    warnings: Object.freeze(warnings),
    autoAssignable: warnings.length === 0 && ((deltaCents === 0 && (sure || isUniqueAmount)) || sure),
  };
}

/** The kinds by `kindIndex` (0 to 95), each made once. */
const suggestionKinds: readonly SuggestionKind[] = allSuggestionKinds();

function allSuggestionKinds(): SuggestionKind[] {
  const kinds: SuggestionKind[] = [];
  for (const deltaCents of [0, 1]) {
    for (const level of [0, 1, 2, TOP_LEVEL]) {
      for (let dateIndex = 0; dateIndex < DATE_REASONS.length; dateIndex += 1) {
        for (const isUniqueAmount of [false, true]) {
          for (const sure of [false, true]) {
            kinds[kindIndex(deltaCents, level, dateIndex, isUniqueAmount, sure)] = makeSuggestionKind(
              deltaCents,
              level,
              dateIndex,
              isUniqueAmount,
              sure,
            );
          }
        }
      }
    }
  }
  return kinds;
}

/**
 * What a pair's supplier comparison and difference in cents make of it, looked up rather than
 * worked out for each of the many pairs of a month: at `pairAt`, the pair's ranking key less its
 * difference (`keys`; −1 where it scores too little to be suggested); at `pairKindAt`, with its
 * date class and whether its amount is unique, its kind (`kinds`).
 */
const pairTables = makePairTables();

/** Only pairs within 1 EUR are scored, so every difference above 0 earns the same points. */
function pairAt(comparison: number, deltaCents: number): number {
  return 2 * comparison + (deltaCents === 0 ? 0 : 1);
}

function pairKindAt(pair: number, dateIndex: number, isUniqueAmount: boolean): number {
  return 2 * (pair * DATE_REASONS.length + dateIndex) + (isUniqueAmount ? 1 : 0);
}

function makePairTables(): { keys: Int32Array; kinds: Uint8Array } {
  const keys = new Int32Array(pairAt(2 * SURE, 0)).fill(-1);
  const kinds = new Uint8Array(pairKindAt(pairAt(2 * SURE, 0), 0, false));
  for (let comparison = 0; comparison < 2 * SURE; comparison += 1) {
    const level = comparison % SURE;
    if (level > TOP_LEVEL) continue;
    for (const deltaCents of [0, 1]) {
      const score = amountPoints(deltaCents) + supplierPoints(level);
      if (score < MIN_SUGGESTION_SCORE) continue;
      const pair = pairAt(comparison, deltaCents);
      keys[pair] = rankKey(score, deltaCents) - deltaCents;
      for (let dateIndex = 0; dateIndex < DATE_REASONS.length; dateIndex += 1) {
        for (const isUniqueAmount of [false, true]) {
          const kind = kindIndex(deltaCents, level, dateIndex, isUniqueAmount, comparison >= SURE);
          kinds[pairKindAt(pair, dateIndex, isUniqueAmount)] = kind;
        }
      }
    }
  }
  return { keys, kinds };
}

/** Index of the first candidate (sorted by open amount) whose open amount is at least `minCents`. */
function firstAtLeast(month: MonthCandidates, minCents: number): number {
  const sorted = month.byAmount;
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (month.openCents[sorted[middle]] < minCents) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Sets each entry's `sameAmount`: how many entries share its period and amount. */
function countSameAmounts<T extends { sameAmount: number }>(entries: readonly T[], keyOf: (entry: T) => string): void {
  const counts = new Map<string, number>();
  for (const entry of entries) counts.set(keyOf(entry), (counts.get(keyOf(entry)) ?? 0) + 1);
  for (const entry of entries) entry.sameAmount = counts.get(keyOf(entry)) ?? 0;
}

/**
 * A month's receipts as columns in receipt-list order, so that its many pairs are scored from
 * typed arrays rather than objects; a receipt is known by its position in them.
 */
interface MonthCandidates {
  /** The number of the receipt's supplier text. */
  supplier: Int32Array;
  openCents: Float64Array;
  /** Open receipts of the month with this open amount. */
  sameAmount: Int32Array;
  /** The invoice date's day number, `NO_RECEIPT_DAY` where it does not parse. */
  day: Float64Array;
  /** Position in the receipt list, for the tie order. */
  index: Int32Array;
  /** The positions sorted by open amount, for the range of a booking. */
  byAmount: Int32Array;
}

// Days that do not parse, for `dateClass`: infinitely far from every day, and a booking's and a
// receipt's on opposite sides, so that they are far from each other too.
const NO_BOOKING_DAY = -Infinity;
const NO_RECEIPT_DAY = Infinity;

/** Adds the positions of the month's receipts within 1 EUR of a booking's amount to `near`, in receipt-list order. */
function addCandidatesNear(month: MonthCandidates, absoluteCents: number, near: NumberList): void {
  const from = firstAtLeast(month, absoluteCents - 100);
  const to = firstAtLeast(month, absoluteCents + 101);
  const receipts = month.index.length;
  near.reserve(to - from);
  const positions = near.values;
  const first = near.count;
  let count = first;
  if (to - from === receipts) {
    for (let position = 0; position < receipts; position += 1) positions[count++] = position;
  } else if ((to - from) * 8 < receipts) {
    // Sorting a few is cheaper than walking the month; where most are near, walk it.
    for (let at = from; at < to; at += 1) positions[count++] = month.byAmount[at];
    positions.subarray(first, count).sort();
  } else {
    for (let position = 0; position < receipts; position += 1) {
      if (Math.abs(month.openCents[position] - absoluteCents) <= 100) positions[count++] = position;
    }
  }
  near.count = count;
}

/** The place of a kept suggestion in the ranking: higher scores first, then smaller differences. */
function rankKey(score: number, deltaCents: number): number {
  return (100 - score) * 101 + deltaCents;
}

/** Ranking keys run from 0 (score 100, equal amounts) to this one. */
const LAST_RANK_KEY = rankKey(MIN_SUGGESTION_SCORE, 100);

/**
 * Where each word occurs among the compared booking texts: word id w in the texts
 * `slots[starts[w]]` to `slots[starts[w + 1] - 1]`, and per text how many of the words counted
 * last it holds (`counts`, valid where `stamps` holds `stamp`).
 */
interface WordOccurrences {
  starts: Int32Array;
  slots: Int32Array;
  counts: Int32Array;
  stamps: Int32Array;
  stamp: number;
}

/** The occurrences of the words of each text (`wordsOf[slot]`). */
function wordOccurrences(wordsOf: readonly Int32Array[], vocabularySize: number): WordOccurrences {
  const starts = new Int32Array(vocabularySize + 1);
  for (const ids of wordsOf) for (const id of ids) starts[id + 1] += 1;
  for (let id = 1; id <= vocabularySize; id += 1) starts[id] += starts[id - 1];
  const slots = new Int32Array(starts[vocabularySize]);
  const next = starts.slice(0, vocabularySize);
  wordsOf.forEach((ids, slot) => {
    for (const id of ids) slots[next[id]++] = slot;
  });
  const texts = wordsOf.length;
  return { starts, slots, counts: new Int32Array(texts), stamps: new Int32Array(texts), stamp: 0 };
}

/** How many occurrences the words `ids` have in all. */
function occurrenceCount(occurrences: WordOccurrences, ids: Int32Array): number {
  let count = 0;
  for (const id of ids) count += occurrences.starts[id + 1] - occurrences.starts[id];
  return count;
}

/** Counts, for every text, how many of the words `ids` it holds. */
function countOccurrences(occurrences: WordOccurrences, ids: Int32Array): void {
  const { starts, slots, counts, stamps } = occurrences;
  const stamp = ++occurrences.stamp;
  for (const id of ids) {
    for (let at = starts[id]; at < starts[id + 1]; at += 1) {
      const slot = slots[at];
      if (stamps[slot] === stamp) {
        counts[slot] += 1;
      } else {
        stamps[slot] = stamp;
        counts[slot] = 1;
      }
    }
  }
}

function countAt(occurrences: WordOccurrences, slot: number): number {
  return occurrences.stamps[slot] === occurrences.stamp ? occurrences.counts[slot] : 0;
}

/**
 * A list of integers that grows as needed. Loops add to it by making room first and then writing
 * `values` and `count` themselves.
 */
class NumberList {
  count = 0;
  values = new Int32Array(1024);

  /** Makes room for `extra` more values. */
  reserve(extra: number): void {
    if (this.count + extra <= this.values.length) return;
    let length = this.values.length * 2;
    while (length < this.count + extra) length *= 2;
    const larger = new Int32Array(length);
    larger.set(this.values.subarray(0, this.count));
    this.values = larger;
  }
}

/**
 * The kept pairs of one run, in the order they were found, as numbers: a pair becomes a
 * suggestion object only once its place in the ranking is known.
 */
class FoundPairs {
  count = 0;
  readonly booking: Int32Array;
  readonly candidate: Int32Array;
  readonly rankKey: Int32Array;
  readonly kind: Uint8Array;
  /** How many pairs have each ranking key, at the key + 1. */
  readonly keyCounts = new Int32Array(LAST_RANK_KEY + 2);

  /** Room for `capacity` pairs, as many as are scored; they are written in place by `findPairs`. */
  constructor(capacity: number) {
    this.booking = new Int32Array(capacity);
    this.candidate = new Int32Array(capacity);
    this.rankKey = new Int32Array(capacity);
    this.kind = new Uint8Array(capacity);
  }
}

/** The open receipts that can be suggested, each with its supplier text prepared once. */
function prepareCandidates(
  receipts: readonly Receipt[],
  vocabulary: Vocabulary,
): { candidates: Candidate[]; suppliers: ComparableText[] } {
  const suppliers = new Map<string, { text: ComparableText; index: number }>();
  const candidates: Candidate[] = [];
  receipts.forEach((receipt, index) => {
    if (receipt.status === "not_deductible") return;
    const openCents = toCents(openReceiptAmount(receipt));
    if (openCents <= 0) return;
    const supplierText = receipt.supplier ?? "";
    let supplier = suppliers.get(supplierText);
    if (!supplier) {
      supplier = { text: comparableText(supplierText, vocabulary), index: suppliers.size };
      suppliers.set(supplierText, supplier);
    }
    candidates.push({
      receipt,
      index,
      supplierIndex: supplier.index,
      day: calendarDayNumber(receipt.invoiceDate),
      openCents,
      sameAmount: 0,
    });
  });
  countSameAmounts(candidates, (entry) => `${entry.receipt.periodId}:${entry.openCents}`);
  return { candidates, suppliers: Array.from(suppliers.values(), (supplier) => supplier.text) };
}

/** The outgoing bookings that can be matched, each comparison text prepared once. */
function prepareBookings(bookings: readonly BankTransaction[], vocabulary: Vocabulary): Outgoing[] {
  const texts = new Map<string, { text: ComparableText; index: number }>();
  const outgoing: Outgoing[] = [];
  for (const booking of bookings) {
    if (!(booking.amount < 0) || booking.status === "ignored") continue;
    const comparison = bookingComparisonText(booking);
    let text = texts.get(comparison);
    if (!text) {
      text = { text: comparableText(comparison, vocabulary), index: texts.size };
      texts.set(comparison, text);
    }
    outgoing.push({
      booking,
      text: text.text,
      textIndex: text.index,
      day: calendarDayNumber(booking.date),
      absoluteCents: Math.abs(toCents(booking.amount)),
      sameAmount: 0,
    });
  }
  countSameAmounts(outgoing, (entry) => `${entry.booking.periodId}:${entry.absoluteCents}`);
  return outgoing;
}

function candidatesByMonth(candidates: readonly Candidate[]): Map<string, MonthCandidates> {
  const byMonth = new Map<string, Candidate[]>();
  for (const candidate of candidates) {
    const month = byMonth.get(candidate.receipt.periodId);
    if (month) month.push(candidate);
    else byMonth.set(candidate.receipt.periodId, [candidate]);
  }
  const months = new Map<string, MonthCandidates>();
  for (const [periodId, inOrder] of byMonth) {
    const count = inOrder.length;
    const month: MonthCandidates = {
      supplier: new Int32Array(count),
      openCents: new Float64Array(count),
      sameAmount: new Int32Array(count),
      day: new Float64Array(count),
      index: new Int32Array(count),
      byAmount: new Int32Array(count),
    };
    for (let position = 0; position < count; position += 1) {
      const candidate = inOrder[position];
      month.supplier[position] = candidate.supplierIndex;
      month.openCents[position] = candidate.openCents;
      month.sameAmount[position] = candidate.sameAmount;
      month.day[position] = candidate.day ?? NO_RECEIPT_DAY;
      month.index[position] = candidate.index;
      month.byAmount[position] = position;
    }
    // Positions follow the list, so equal amounts keep list order.
    const { openCents } = month;
    month.byAmount.sort((a, b) => openCents[a] - openCents[b] || a - b);
    months.set(periodId, month);
  }
  return months;
}

/**
 * Scores every booking against the receipts of its month within 1 EUR of its amount and gives
 * the pairs worth suggesting in booking-list order, each booking's in receipt-list order.
 *
 * Bookings of the same text share its comparisons. The comparisons are made supplier by
 * supplier, each supplier's with the booking texts in sorted order: its pass over one text
 * resumes after the prefix it shares with the one before, and a supplier's columns stay at hand
 * while it is compared with every text of the month. Where WebAssembly runs, the containment of
 * suppliers of 6 to 32 letters is left to the kernel (containmentKernel.ts), which compares four
 * suppliers at a time the same way and gives the same levels.
 */
function findPairs(
  outgoing: readonly Outgoing[],
  months: ReadonlyMap<string, MonthCandidates>,
  suppliers: readonly ComparableText[],
  marks: WordMarks,
): FoundPairs {
  const textOrder = outgoing.map((_, index) => index);
  textOrder.sort((a, b) => {
    const textA = outgoing[a].text.compact;
    const textB = outgoing[b].text.compact;
    if (textA !== textB) return textA < textB ? -1 : 1;
    return outgoing[a].textIndex - outgoing[b].textIndex || a - b;
  });

  // Which supplier texts each booking text is compared with: the texts in sorted order, each
  // with its range of requests. Each booking's candidates are positions in its month's columns,
  // `near.values[nearFrom[booking]]` to `near.values[nearTo[booking] - 1]`.
  const monthOf = new Array<MonthCandidates | undefined>(outgoing.length);
  const near = new NumberList();
  const nearFrom = new Int32Array(outgoing.length);
  const nearTo = new Int32Array(outgoing.length);
  const texts: ComparableText[] = [];
  const slotOf = new Int32Array(outgoing.length).fill(-1);
  const requestedFor = new Int32Array(suppliers.length).fill(-1);
  const requests = new NumberList();
  const requestsFrom: number[] = [];
  // How many texts request each supplier, at the supplier's number + 1.
  const bySupplier = new Int32Array(suppliers.length + 1);
  for (const bookingIndex of textOrder) {
    const booking = outgoing[bookingIndex];
    const month = months.get(booking.booking.periodId);
    if (!month) continue;
    // A pair whose amounts differ by more than 1 EUR scores at most 40 and is never suggested,
    // so only the candidates within 1 EUR of the booking are scored.
    const from = near.count;
    addCandidatesNear(month, booking.absoluteCents, near);
    if (near.count === from) continue;
    monthOf[bookingIndex] = month;
    nearFrom[bookingIndex] = from;
    nearTo[bookingIndex] = near.count;
    if (texts.length === 0 || texts[texts.length - 1] !== booking.text) {
      texts.push(booking.text);
      requestsFrom.push(requests.count);
    }
    const slot = texts.length - 1;
    slotOf[bookingIndex] = slot;
    const positions = near.values;
    const supplierOf = month.supplier;
    requests.reserve(near.count - from);
    const requested = requests.values;
    let count = requests.count;
    for (let at = from; at < near.count; at += 1) {
      const supplierIndex = supplierOf[positions[at]];
      if (requestedFor[supplierIndex] === slot) continue;
      requestedFor[supplierIndex] = slot;
      requested[count++] = supplierIndex;
      bySupplier[supplierIndex + 1] += 1;
    }
    requests.count = count;
  }
  requestsFrom.push(requests.count);
  // Texts later in the order share no more of a text's beginning than the next one does.
  for (let slot = 0; slot < texts.length; slot += 1) {
    const text = texts[slot];
    text.previousCodes = slot > 0 ? texts[slot - 1].compactCodes : NO_CODES;
    text.sharedWithPrevious = slot > 0 ? texts[slot - 1].sharedWithNext : 0;
    text.sharedWithNext = slot + 1 < texts.length ? sharedPrefixLength(text.compactCodes, texts[slot + 1].compactCodes) : 0;
  }

  // The requests by supplier, each supplier's in text order: the request's place.
  const requested = requests.values;
  for (let supplier = 1; supplier <= suppliers.length; supplier += 1) bySupplier[supplier] += bySupplier[supplier - 1];
  const placeOf = new Int32Array(requests.count);
  const placeSlot = new Int32Array(requests.count);
  const next = bySupplier.slice(0, suppliers.length);
  for (let slot = 0; slot < texts.length; slot += 1) {
    for (let request = requestsFrom[slot]; request < requestsFrom[slot + 1]; request += 1) {
      const place = next[requested[request]]++;
      placeOf[request] = place;
      placeSlot[place] = slot;
    }
  }
  // Only the words that some supplier holds can be shared, so each text's words are counted
  // from these alone. A supplier compared with many texts counts the words it shares with each
  // by walking the texts that hold its few words; one compared with a few looks up each text's.
  const supplierWords = new Uint8Array(marks.words.length);
  for (const supplier of suppliers) {
    for (const id of supplier.words) supplierWords[id] |= 1;
    for (const id of supplier.significant) supplierWords[id] |= 2;
  }
  const heldWords = texts.map((text) => text.words.filter((id) => (supplierWords[id] & 1) !== 0));
  const heldSignificant = texts.map((text) => text.significant.filter((id) => (supplierWords[id] & 2) !== 0));
  const words = wordOccurrences(heldWords, marks.words.length);
  const significant = wordOccurrences(heldSignificant, marks.words.length);
  const wordsPerText = (words.slots.length + significant.slots.length) / Math.max(1, texts.length);
  // The comparisons by place. Suppliers the kernel takes get their words compared here and their
  // containment in one call afterwards.
  const placeComparisons = new Int32Array(requests.count);
  const kernel = containmentKernel();
  const kernelSuppliers: number[] = [];
  for (let supplierIndex = 0; supplierIndex < suppliers.length; supplierIndex += 1) {
    const from = bySupplier[supplierIndex];
    const to = bySupplier[supplierIndex + 1];
    if (from === to) continue;
    const supplier = suppliers[supplierIndex];
    const viaKernel = kernel !== null && kernelTakesSupplier(supplier.compactCodes.length);
    if (viaKernel) kernelSuppliers.push(supplierIndex);
    const walk = occurrenceCount(words, supplier.words) + occurrenceCount(significant, supplier.significant);
    const byOccurrences = walk < (to - from) * wordsPerText;
    if (byOccurrences) {
      countOccurrences(words, supplier.words);
      countOccurrences(significant, supplier.significant);
    } else {
      markWords(marks, supplier);
    }
    for (let place = from; place < to; place += 1) {
      const slot = placeSlot[place];
      const shared = byOccurrences ? countAt(words, slot) : countMarked(heldWords[slot], marks.words, marks.stamp);
      const sharedSignificant = byOccurrences
        ? countAt(significant, slot)
        : countMarked(heldSignificant[slot], marks.significant, marks.stamp);
      if (!viaKernel) {
        placeComparisons[place] = compareSupplier(supplier, texts[slot], shared, sharedSignificant);
      } else if (shared > 0 || sharedSignificant > 0) {
        // Most texts share no word with the supplier: level 0, not sure, the list's 0.
        placeComparisons[place] = wordComparison(supplier, texts[slot], shared, sharedSignificant);
      }
    }
  }
  if (kernel !== null && kernelSuppliers.length > 0) {
    const supplierPairs = new Int32Array(2 * kernelSuppliers.length);
    kernelSuppliers.forEach((supplierIndex, index) => {
      supplierPairs[2 * index] = bySupplier[supplierIndex];
      supplierPairs[2 * index + 1] = bySupplier[supplierIndex + 1];
    });
    runContainmentKernel(kernel, {
      texts: texts.map((text) => text.compactCodes),
      suppliers: kernelSuppliers.map((supplierIndex) => suppliers[supplierIndex].compactCodes),
      limits: kernelSuppliers.map((supplierIndex) => windowDistanceLimits(suppliers[supplierIndex].compactCodes.length)),
      supplierPairs,
      pairTexts: placeSlot,
      pairComparisons: placeComparisons,
    });
  }

  // The comparisons of the current booking's text, by supplier. The pairs are written straight
  // into the found lists: a month of one amount has a quarter of a million of them.
  const compared = new Int32Array(suppliers.length);
  const found = new FoundPairs(near.count);
  const { booking: pairBooking, candidate: pairCandidate, rankKey: pairKey, kind: pairKind, keyCounts } = found;
  const positions = near.values;
  const { keys: pairKeys, kinds: pairKinds } = pairTables;
  let count = 0;
  for (let bookingIndex = 0; bookingIndex < outgoing.length; bookingIndex += 1) {
    const slot = slotOf[bookingIndex];
    if (slot < 0) continue;
    for (let request = requestsFrom[slot]; request < requestsFrom[slot + 1]; request += 1) {
      compared[requested[request]] = placeComparisons[placeOf[request]];
    }
    const booking = outgoing[bookingIndex];
    const absoluteCents = booking.absoluteCents;
    const bookingUnique = booking.sameAmount === 1;
    const bookingDay = booking.day ?? NO_BOOKING_DAY;
    const { supplier, openCents, sameAmount, day, index } = monthOf[bookingIndex] as MonthCandidates;
    for (let at = nearFrom[bookingIndex]; at < nearTo[bookingIndex]; at += 1) {
      const position = positions[at];
      const deltaCents = Math.abs(absoluteCents - openCents[position]);
      const pair = pairAt(compared[supplier[position]], deltaCents);
      const key = pairKeys[pair];
      if (key < 0) continue;

      const isUniqueAmount = deltaCents === 0 && bookingUnique && sameAmount[position] === 1;
      pairBooking[count] = bookingIndex;
      pairCandidate[count] = index[position];
      pairKey[count] = key + deltaCents;
      pairKind[count] = pairKinds[pairKindAt(pair, dateClass(bookingDay, day[position]), isUniqueAmount)];
      keyCounts[key + deltaCents + 1] += 1;
      count += 1;
    }
  }
  found.count = count;
  return found;
}

/** The suggestion of a pair with the ranking key `key` and the kind `kind`. */
function suggestion(transactionId: string, receiptId: string, key: number, kind: SuggestionKind): MatchSuggestion {
  const deltaCents = key % 101;
  return {
    transactionId,
    receiptId,
    score: 100 - (key - deltaCents) / 101,
    reasons: kind.reasons,
    warnings: kind.warnings,
    amountDelta: deltaCents / 100,
    autoAssignable: kind.autoAssignable,
  };
}

/**
 * The kept pairs as suggestions, ranked by counting: every kept score lies from the least kept
 * to 100 and every difference from 0 to 100 cents, so each key gets one bucket; each pair takes
 * the next place of its bucket in the order the pairs were found (booking-list order, each
 * booking's in receipt-list order), which keeps that order among equals.
 */
function rankedSuggestions(found: FoundPairs, outgoing: readonly Outgoing[], receipts: readonly Receipt[]): MatchSuggestion[] {
  // starts[key]: the next place of a pair with that key.
  const starts = found.keyCounts;
  for (let key = 1; key < starts.length; key += 1) starts[key] += starts[key - 1];
  const keys = found.rankKey;
  const transactionIds = outgoing.map((entry) => entry.booking.id);
  const receiptIds = receipts.map((receipt) => receipt.id);
  const suggestions = new Array<MatchSuggestion>(found.count);
    for (let pair = 0; pair < found.count; pair += 1) {
    const key = keys[pair];
    suggestions[starts[key]++] = suggestion(
      transactionIds[found.booking[pair]],
      receiptIds[found.candidate[pair]],
      key,
      suggestionKinds[found.kind[pair]] as SuggestionKind,
    );
  }
  return suggestions;
}

/**
 * Open receipts suggested for outgoing bookings of the same month, best first: by score, then by
 * the smaller amount difference, ties in booking-list and then receipt-list order.
 *
 * Each text is prepared once (words as numbers, the letters-only form as a pattern); a pair's
 * fuzzy containment is worked out only as far as it can change the pair's points or sureness,
 * and once per booking text for receipts of the same supplier text.
 */
export function suggestReceiptMatches(
  bookings: readonly BankTransaction[],
  receipts: readonly Receipt[],
): MatchSuggestion[] {
  const vocabulary: Vocabulary = new Map();
  const { candidates, suppliers } = prepareCandidates(receipts, vocabulary);
  const outgoing = prepareBookings(bookings, vocabulary);
  const found = findPairs(outgoing, candidatesByMonth(candidates), suppliers, makeWordMarks(vocabulary));
  return rankedSuggestions(found, outgoing, receipts);
}

// Turns the rows that the extraction provider read from a statement PDF or photo into bank bookings,
// with the same result as the statement text parser. Each row is checked; where the statement's own
// text layer is at hand, the row's line is looked up in it so that date and wording come from the
// bank; the payment reference is picked from the row's texts by scored candidates.

import { germanDateText, parseIsoDate } from "../data/calendarDate";
import { round2, toCents } from "../data/money";
import { balanceWarnings } from "./statementBalances";
import { isImportableRow, statementBooking, type StatementPreview, type StatementPreviewRow, type StatementSettings } from "./statementImport";
import { readStatementRows, type ParsedStatementLine } from "./statementParser";
import {
  cleanStatementText,
  collapse,
  composeBookingText,
  hasReferencePlaceholder,
  isCardTransactionNumber,
  normalizeDashesAndCommas,
  removeDateAndAmount,
} from "./statementText";

/** One booking as the provider read it (an element of `transactions` in its statement answer). */
export interface ProviderStatementRow {
  rowNumber?: number;
  /** Expected as year-month-day. */
  date?: string;
  bookingText?: string;
  partner?: string;
  reference?: string;
  bookingType?: string;
  iban?: string;
  raw?: string;
  /** Signed: below 0 is money going out. */
  amount?: number;
  statementPage?: number;
  warnings?: string[];
}

/** Settings of `validateStatementRows`; `sourceText` is the statement's own text (its PDF text layer). */
export interface ProviderRowSettings extends StatementSettings {
  sourceText?: string;
}

/** A candidate for a row's payment reference. */
export interface ReferenceCandidate {
  value: string;
  score: number;
  order: number;
}

/** A row of the statement's own text that reads as a booking. */
export interface SourceLine extends ParsedStatementLine {
  raw: string;
}

type CandidateKind = "raw" | "bookingText" | "reference";

// The provider answers in JSON that this program does not control: a field may be missing, null or
// of another type. Texts are read as texts (a number as its digits), everything else as absent.
function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

function finiteNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

// ---------------------------------------------------------------------------------------------
// Reference tokens

/** True for numbers that are dates or months written as digits (2026, 202603, 20260305, 05032026). */
export function isDateLikeNumber(token: string): boolean {
  const digits = token.replace(/\D/g, "");
  const between = (text: string, low: number, high: number) => Number(text) >= low && Number(text) <= high;
  // Any one reading as a date is enough: 20032026 is not year-month-day, but it is day-month-year.
  const year = /^(?:19|20)\d{2}$/.test(digits);
  const yearMonth = /^20\d{4}$/.test(digits);
  const yearMonthDay =
    /^20\d{6}$/.test(digits) && between(digits.slice(4, 6), 1, 12) && between(digits.slice(6, 8), 1, 31);
  const dayMonthYear =
    /^\d{8}$/.test(digits) &&
    between(digits.slice(0, 2), 1, 31) &&
    between(digits.slice(2, 4), 1, 12) &&
    between(digits.slice(4), 1900, 2099);
  return year || yearMonth || yearMonthDay || dayMonthYear;
}

const BANKING_TAIL =
  /\b(?:DATUM|WERT|VALUTA|UHR|IBAN|BIC|BLZ|KTO|KONTO|MANDAT|KARTENNR|END-TO-END|ENDTOEND|EREF|MREF|CRED|SVWZ|SEPA|GLAEUBIGER|GLÄUBIGER)\b/i;

/**
 * The part of a text before the bank's technical fields (SEPA tags, account data, date and time),
 * without dates and "TX…"/"BATCH…" identifiers. A time before "UHR" needs no rule of its own: the
 * text is already cut at "UHR".
 */
export function stripBankingTail(text: string): string {
  const collapsed = collapse(normalizeDashesAndCommas(text));
  const tailAt = collapsed.search(BANKING_TAIL);
  return (tailAt >= 0 ? collapsed.slice(0, tailAt) : collapsed)
    .replace(/\b\d{1,2}\.\d{1,2}\.\d{2,4}\b/g, " ")
    .replace(/\b(?:TX|BATCH)\s*[A-Za-z0-9-]+/gi, " ")
    .trim();
}

const TOKEN = /\b[A-Z]{0,8}[-/]?\d[A-Z0-9]*(?:[-/]\d[A-Z0-9]*)*\b/gi;

function isRejectedToken(token: string): boolean {
  return (
    token.length < 4 ||
    token.length > 32 ||
    !/\d/.test(token) ||
    isDateLikeNumber(token) ||
    isCardTransactionNumber(token) ||
    /^TX[A-Z0-9-]*$/i.test(token) ||
    /^BATCH$/i.test(token) ||
    /^[A-Z]{2}\d{2}[A-Z0-9]{8,}$/i.test(token) ||
    token.replace(/\D/g, "").length < 4 ||
    /^\d{13,}$/.test(token)
  );
}

/**
 * The invoice numbers and similar references in a text, each once, in order. Dates, card and
 * transaction numbers and IBANs are no references. Unless `singleAllowed`, fewer than two tokens
 * give none (a lone number in a text is seldom a reference).
 */
export function extractReferenceTokens(text: string, singleAllowed: boolean): string[] {
  const joined = stripBankingTail(text)
    .replace(/\b(\d{3})\s+(\d{3,4})\b/g, "$1$2")
    .replace(/\b(\d{2})\s+(\d{4,5})\b/g, "$1$2");
  const tokens: string[] = [];
  for (const match of joined.matchAll(TOKEN)) {
    const token = match[0].replace(/^[,.;:_/#\-\s]+|[,.;:_/#\-\s]+$/g, "");
    if (!isRejectedToken(token) && !tokens.includes(token)) tokens.push(token);
  }
  return !singleAllowed && tokens.length < 2 ? [] : tokens;
}

// ---------------------------------------------------------------------------------------------
// The reference of a row

// A keyword (Re-Nr., Rechnungsnummer, RG Nr, Invoice No., Beleg, Referenz, Ref, Nr …) at the start
// of a word, an optional separator, and the text after it.
const REFERENCE_KEYWORD =
  /\b(?:re(?:chnung)?(?:s)?(?:[-.\s]*(?:nr\.?|nummer|num\.?))?|re[-.\s]*nr\.?|rg[-.\s]*nr\.?|rnr|invoice(?:[-.\s]*(?:no\.?|nr\.?|number))?|inv\.?(?:[-.\s]*(?:no\.?|nr\.?))?|beleg(?:[-.\s]*(?:nr\.?|nummer))?|belegnummer|referenz|ref\.?|nr\.?|no\.?)\s*[:#.-]?\s*([a-z0-9][a-z0-9\s,.;:_/#-]{1,120})/gi;

/** The reference candidates of one of a row's texts. */
export function referenceCandidates(
  text: string | null | undefined,
  kind: CandidateKind,
  date: string,
  amount: number | undefined,
): ReferenceCandidate[] {
  const plain = collapse(removeDateAndAmount(collapse(text), date, amount));
  if (!plain || hasReferencePlaceholder(plain)) return [];
  const normalized = normalizeDashesAndCommas(plain);
  const candidates: ReferenceCandidate[] = [];

  let keywordOrder = 0;
  for (const match of normalized.matchAll(REFERENCE_KEYWORD)) {
    const tokens = extractReferenceTokens(match[1], true);
    if (tokens.length === 0) continue;
    candidates.push({ value: tokens.join(", "), score: kind === "reference" ? 130 : 125, order: keywordOrder });
    keywordOrder += 1;
  }

  const stripped = stripBankingTail(plain);
  const listTokens = extractReferenceTokens(plain, false);
  if (listTokens.length >= 2 && (/[,;]/.test(stripped) || listTokens.length >= 3)) {
    candidates.push({ value: listTokens.join(", "), score: kind === "raw" ? 105 : 95, order: 50 });
  }

  if (/\b(?:DATUM|UHR|WERT)\b/i.test(normalized)) {
    const tokens = extractReferenceTokens(plain, true);
    const numberAt = tokens.length === 1 && /^\d{5,10}$/.test(tokens[0]) ? stripped.indexOf(tokens[0]) : -1;
    if (numberAt >= 0 && /[a-zäöüß]/i.test(stripped.slice(0, numberAt))) {
      candidates.push({ value: tokens[0], score: kind === "raw" ? 90 : 75, order: 70 });
    }
  }

  if (kind === "reference") {
    const cleaned = cleanStatementText(text);
    if (cleaned && !hasReferencePlaceholder(cleaned) && !isCardTransactionNumber(cleaned)) {
      candidates.push({ value: cleaned, score: 65, order: 100 });
    }
  }
  return candidates;
}

/** What `pickStatementReference` reads of a row. */
export interface ReferenceSources {
  reference?: string;
  bookingText?: string;
  rawText?: string;
  date: string;
  amount: number | undefined;
}

/**
 * The payment reference of a row: the best-scored candidate of its raw text, booking text and
 * reference; without any, the cleaned reference unless it is a placeholder, or a card number where
 * the texts say that the booking names several references.
 */
export function pickStatementReference(sources: ReferenceSources): string {
  const all = [
    ...referenceCandidates(sources.rawText, "raw", sources.date, sources.amount),
    ...referenceCandidates(sources.bookingText, "bookingText", sources.date, sources.amount),
    ...referenceCandidates(sources.reference, "reference", sources.date, sources.amount),
  ];
  const seen = new Set<string>();
  let best: ReferenceCandidate | undefined;
  for (const candidate of all) {
    const key = candidate.value.toLowerCase().replace(/[^a-z0-9]/g, "");
    if (seen.has(key)) continue;
    seen.add(key);
    if (!best || candidate.score > best.score || (candidate.score === best.score && candidate.order < best.order)) {
      best = candidate;
    }
  }
  if (best) return best.value;

  const cleaned = cleanStatementText(sources.reference);
  if (!cleaned || hasReferencePlaceholder(cleaned)) return "";
  const namesSeveral = hasReferencePlaceholder(sources.bookingText) || hasReferencePlaceholder(sources.rawText);
  return isCardTransactionNumber(cleaned) && namesSeveral ? "" : cleaned;
}

// ---------------------------------------------------------------------------------------------
// The source line of a row

/** The rows of the statement's own text that read as bookings. */
function readSourceLines(sourceText: string): SourceLine[] {
  return readStatementRows(sourceText).flatMap(({ parsed, raw }) => (parsed ? [{ ...parsed, raw }] : []));
}

const SEARCH_TOKEN = /[a-z0-9][a-z0-9-]{5,}/gi;

function findSourceLine(sourceLines: readonly SourceLine[], row: ProviderStatementRow): SourceLine | null {
  const amount = finiteNumber(row.amount);
  if (amount === undefined) return null;
  const candidates = sourceLines.filter((line) => toCents(line.amount) === toCents(amount));
  if (candidates.length === 0) return null;

  const partner = cleanStatementText(textOf(row.partner)).toLowerCase();
  const reference = cleanStatementText(textOf(row.reference)).toLowerCase();
  const tokens = new Set<string>();
  for (const field of [row.reference, row.bookingText, row.partner]) {
    for (const match of cleanStatementText(textOf(field)).matchAll(SEARCH_TOKEN)) tokens.add(match[0].toLowerCase());
  }
  const rowDate = textOf(row.date).trim();
  const day = parseIsoDate(rowDate);
  const terms = [partner, reference, day ? germanDateText(day) : "", ...tokens].filter(Boolean);
  const mentions = (line: SourceLine) => {
    const text = cleanStatementText(line.raw).toLowerCase();
    return terms.some((term) => text.includes(term));
  };

  const sameDate = rowDate ? candidates.filter((line) => line.date === rowDate) : [];
  const pool = sameDate.length > 0 ? sameDate : candidates;
  return pool.find(mentions) ?? sameDate[0] ?? null;
}

/**
 * The line of the statement's own text that a provider row was read from: among the lines of the
 * row's amount, one of its date that mentions its partner, reference, date or a word of its texts;
 * else a mentioning line of another date; else the first line of its date; else none.
 */
export function matchSourceLine(sourceText: string | null | undefined, row: ProviderStatementRow): SourceLine | null {
  if (!sourceText?.trim()) return null;
  return findSourceLine(readSourceLines(sourceText), row);
}

// ---------------------------------------------------------------------------------------------
// Provider rows

const DATE_MISSING = "Datum fehlt.";
const TEXT_MISSING = "Buchungstext fehlt.";
const AMOUNT_INVALID = "Betrag fehlt oder ist ungültig.";
const GENERAL_WARNING_WORDS = ["pflichtfeld", "fehlt", "nicht lesbar", "konnte nicht", "keine buchung"];

/**
 * Checks the provider's rows and turns them into bookings. Rows without date, booking text or a
 * valid amount get errors (with the provider's own warnings about them) and no booking.
 */
export function validateStatementRows(
  providerRows: readonly ProviderStatementRow[],
  settings: ProviderRowSettings,
): StatementPreview {
  const sourceLines = settings.sourceText?.trim() ? readSourceLines(settings.sourceText) : [];
  const rows = providerRows.map((given, index): StatementPreviewRow => {
    const row: ProviderStatementRow = typeof given === "object" && given !== null ? given : {};
    const rowNumber = finiteNumber(row.rowNumber) ?? index + 1;
    const amount = finiteNumber(row.amount);
    const source = findSourceLine(sourceLines, row);
    const date = source?.date ?? textOf(row.date).trim();
    const rawText = source?.raw ?? textOf(row.raw);
    const bookingType = textOf(row.bookingType);
    const reference = pickStatementReference({
      reference: textOf(row.reference),
      bookingText: textOf(row.bookingText),
      rawText,
      date,
      amount,
    });
    const bookingText = composeBookingText({
      bookingText: textOf(row.bookingText),
      partner: textOf(row.partner),
      reference,
      bookingType,
      rawText,
      date,
      amount,
      preferRawText: source !== null,
    });

    const dateMissing = !date;
    const textMissing = !bookingText;
    const amountMissing = amount === undefined;
    if (dateMissing || textMissing || amountMissing) {
      const errors: string[] = [];
      if (dateMissing) errors.push(DATE_MISSING);
      if (textMissing) errors.push(TEXT_MISSING);
      if (amountMissing) errors.push(AMOUNT_INVALID);
      const warnings = Array.isArray(row.warnings) ? row.warnings.filter((w): w is string => typeof w === "string") : [];
      for (const warning of warnings) {
        const lower = warning.toLowerCase();
        const mentionsMissing =
          (dateMissing && lower.includes("datum")) ||
          (textMissing && ["buchungstext", "text", "zahlungspartner"].some((word) => lower.includes(word))) ||
          (amountMissing && lower.includes("betrag")) ||
          GENERAL_WARNING_WORDS.some((word) => lower.includes(word));
        if (mentionsMissing) errors.push(warning);
      }
      return { rowNumber, raw: rawText, errors };
    }

    const raw = rawText.trim()
      ? rawText
      : [date, bookingType.trim(), textOf(row.bookingText).trim(), round2(amount).toFixed(2)].filter(Boolean).join(" ");
    const transaction = statementBooking(
      {
        rowNumber,
        position: index + 1,
        date,
        bookingText,
        amount,
        rawText: raw,
        partner: textOf(row.partner).trim(),
        iban: textOf(row.iban).trim(),
        reference,
        statementPage: finiteNumber(row.statementPage),
      },
      settings,
    );
    return { rowNumber, raw, errors: [], transaction };
  });
  // The statement's own text prints what the rows must add up to: a difference is told the user.
  const amounts = rows.flatMap((row) => (isImportableRow(row) ? [row.transaction.amount] : []));
  const warnings = settings.sourceText?.trim() ? balanceWarnings(settings.sourceText, amounts) : [];
  return warnings.length > 0 ? { rows, warnings } : { rows };
}

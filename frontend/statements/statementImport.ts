// The result that both statement readers give (the text parser here, the provider rows in
// providerRows.ts), the bank booking each readable row becomes, and the selection of the bookings
// that may be imported: rows without errors and with a telling text, less those that an earlier
// import of the same month already stored.

import type { BankTransaction } from "../data/types";
import { categorizeTransaction } from "../rules/categories";
import { round2, toCents } from "../data/money";
import { readCsvStatement, readCsvStatementInSteps, type CsvProgress, type CsvStatementRow } from "./statementCsv";
import { balanceMismatchMessage, rowReadings, settleByBalances, statementBalanceMarks, tableBalanceWarnings } from "./statementBalances";
import { findAmountCandidates, isCardBill, readStatementRows, statementLines } from "./statementParser";
import {
  cleanStatementText,
  composeBookingText,
  fold,
  isMeaninglessBookingText,
  nameKey,
  nameEndingInLegalForm,
  partnerAfterBookingType,
  partnerBelowBookingType,
  partnerFromPurpose,
  partnerOnLastLine,
  STARTS_WITH_DATE,
  statementHolders,
} from "./statementText";

/** One row of a read statement; a good row has a transaction and no errors. */
export interface StatementPreviewRow {
  rowNumber: number;
  raw: string;
  errors: string[];
  transaction?: BankTransaction;
}

/** What a statement reader gives, in statement order. */
export interface StatementPreview {
  rows: StatementPreviewRow[];
  /** What the user must be told of the statement as a whole (its bookings do not give its balances). */
  warnings?: string[];
}

/** Where the bookings of a statement go. */
export interface StatementSettings {
  periodId: string;
  statementFileName: string;
}

const INCOMING_NOTE =
  "Eingang erkannt. Bitte als Umsatz übernehmen oder bewusst ignorieren, damit Monatsumsatz nicht doppelt gezählt wird.";
const OUTGOING_NOTE = "Ausgang erkannt. Beleg und Steuersatz müssen geklärt werden.";

/** What a reader knows of one booking. */
export interface StatementBookingFields {
  rowNumber: number;
  /** Position of the row in the reader's result, from 1. */
  position: number;
  date: string;
  bookingText: string;
  amount: number;
  rawText: string;
  partner?: string;
  iban?: string;
  reference?: string;
  statementPage?: number;
}

/**
 * The bank booking of a read statement row. Its id is unique within one statement only; two
 * statements of one month can repeat it, which the work area repairs when it loads the data.
 */
export function statementBooking(fields: StatementBookingFields, settings: StatementSettings): BankTransaction {
  const { partner, iban, reference, statementPage } = fields;
  const incoming = fields.amount >= 0;
  // Joined in one step: a long statement keeps twenty thousand ids, each then one flat text rather
  // than a chain of the pieces it was added up from.
  const absolute = absoluteText(fields.amount);
  const id = ["bank-statement-", settings.periodId, "-", fields.rowNumber, "-", fields.position, "-", absolute].join("");
  const category = categorizeTransaction({ bookingText: fields.bookingText, partner, amount: fields.amount });
  const status = incoming ? "new" : "receipt_missing";
  const direction = incoming ? "incoming" : "outgoing";
  const reviewNote = incoming ? INCOMING_NOTE : OUTGOING_NOTE;
  // The fields stand in the order of the stored record (the CSV export keeps it as its columns).
  // The two usual shapes, a CSV row with its counterparty and IBAN and a text row with neither,
  // are built as one literal each: a record that grows field by field is allocated again as it
  // grows, and a long statement holds twenty thousand of them.
  if (!reference && statementPage === undefined) {
    if (partner && iban) {
      return {
        id,
        periodId: settings.periodId,
        date: fields.date,
        bookingText: fields.bookingText,
        amount: fields.amount,
        partner,
        iban,
        category,
        status,
        direction,
        importSource: "statement_pdf",
        statementFileName: settings.statementFileName,
        statementRawText: fields.rawText,
        reviewNote,
      };
    }
    if (!partner && !iban) {
      return {
        id,
        periodId: settings.periodId,
        date: fields.date,
        bookingText: fields.bookingText,
        amount: fields.amount,
        category,
        status,
        direction,
        importSource: "statement_pdf",
        statementFileName: settings.statementFileName,
        statementRawText: fields.rawText,
        reviewNote,
      };
    }
  }
  const booking = { id, periodId: settings.periodId, date: fields.date, bookingText: fields.bookingText, amount: fields.amount } as BankTransaction;
  if (partner) booking.partner = partner;
  if (iban) booking.iban = iban;
  if (reference) booking.reference = reference;
  booking.category = category;
  booking.status = status;
  booking.direction = direction;
  booking.importSource = "statement_pdf";
  booking.statementFileName = settings.statementFileName;
  if (statementPage !== undefined) booking.statementPage = statementPage;
  booking.statementRawText = fields.rawText;
  booking.reviewNote = reviewNote;
  return booking;
}

/** The amount without its sign, with two decimals after a "." ("12.50"), as `toFixed` writes its cents. */
function absoluteText(amount: number): string {
  const magnitude = Math.abs(amount);
  // Below a billion the whole cents are written as digits; anything else is left to `toFixed`.
  if (!(magnitude < 1e9)) return round2(magnitude).toFixed(2);
  const cents = toCents(magnitude);
  const fraction = cents % 100;
  return `${(cents - fraction) / 100}.${fraction < 10 ? "0" : ""}${fraction}`;
}

const NO_BOOKING = "Keine Buchung erkannt. Erwartet Datum, Buchungstext und Betrag.";
const INCOMPLETE_TEXT = "Buchungstext wurde nicht vollständig aus dem Kontoauszug erkannt.";

/**
 * Reads a statement text (a text or CSV file, a PDF's text layer) into bookings, row by row. A CSV
 * export is read by its columns, and only as a table; any other text line by line.
 */
export function parseStatementText(text: string, settings: StatementSettings): StatementPreview {
  const csvRows = readCsvStatement(text);
  if (csvRows) return withTableBalances(text, csvRows.map((row, index) => csvPreviewRow(row, index, settings)));
  return textPreview(text, settings);
}

/**
 * The booking texts of an export's rows as they were judged to say something when the rows were
 * made, by the row's place (undefined for a row without a booking): picking the importable rows
 * afterwards judges again only a text that is no longer the one judged.
 */
const judgedTexts = new WeakMap<readonly StatementPreviewRow[], readonly (string | undefined)[]>();

/** An export's rows, with a warning where its printed balances do not follow from the bookings read. */
function withTableBalances(text: string, rows: StatementPreviewRow[]): StatementPreview {
  // A row of an export has its booking only where its text says something (`csvPreviewRow`).
  judgedTexts.set(rows, rows.map((row) => row.transaction?.bookingText));
  // The bookings' amounts are gathered only for an export that prints balances.
  const warnings = tableBalanceWarnings(text, () => importableTransactions({ rows }).map((booking) => booking.amount));
  return warnings.length > 0 ? { rows, warnings } : { rows };
}

/**
 * `parseStatementText` for long files: a CSV export is read in steps, each reported with its
 * progress, and `pause` lets the page draw and answer between the steps. The result is the same.
 */
export async function parseStatementTextInSteps(
  text: string,
  settings: StatementSettings,
  onProgress: (progress: CsvProgress) => void,
  pause: () => Promise<void> = () => new Promise((resolve) => setTimeout(resolve, 0)),
): Promise<StatementPreview> {
  const steps = readCsvStatementInSteps(text);
  let step = steps.next();
  while (!step.done) {
    onProgress(step.value);
    await pause();
    step = steps.next();
  }
  const csvRows = step.value;
  if (!csvRows) return textPreview(text, settings);
  // Turning the rows into bookings is about as much work as reading them: done in steps as well.
  const rows: StatementPreviewRow[] = [];
  for (let start = 0; start < csvRows.length; start += PREVIEW_STEP_ROWS) {
    if (start > 0) await pause();
    const end = Math.min(start + PREVIEW_STEP_ROWS, csvRows.length);
    for (let index = start; index < end; index += 1) rows.push(csvPreviewRow(csvRows[index], index, settings));
  }
  return withTableBalances(text, rows);
}

const PREVIEW_STEP_ROWS = 5000;

function textPreview(text: string, settings: StatementSettings): StatementPreview {
  const holders = statementHolders(text);
  const read = readStatementRows(text).map(({ parsed, lines, ...row }) => {
    if (!parsed) return { ...row, errors: [NO_BOOKING] };
    const bookingText = composeBookingText({ bookingText: parsed.bookingText, rawText: row.raw, date: parsed.date, amount: parsed.amount });
    if (isMeaninglessBookingText(bookingText)) return { ...row, errors: [INCOMPLETE_TEXT] };
    return { ...row, errors: [], parsed, lines };
  });
  const { corrections, warnings } = checkAgainstBalances(text, read);
  const rows = read.map((row, index): StatementPreviewRow => {
    const { rowNumber, raw, errors } = row;
    if (!("parsed" in row) || !row.parsed) return { rowNumber, raw, errors };
    const corrected = corrections.get(rowNumber - 1);
    if (corrected === null) return { rowNumber, raw, errors: [NOT_A_BOOKING] };
    const { parsed, lines } = row;
    const amount = corrected ?? parsed.amount;
    const bookingText = composeBookingText({ bookingText: parsed.bookingText, rawText: raw, date: parsed.date, amount });
    // A statement text has no counterparty column; its purpose may name one in its own fields, or
    // the layout sets it on a line of its own. The account holder is never the counterparty.
    const named =
      partnerFromPurpose(lines, amount) ||
      partnerBelowBookingType(lines) ||
      partnerOnLastLine(lines, holders) ||
      partnerAfterBookingType(lines, holders) ||
      nameEndingInLegalForm(parsed.bookingText, amount);
    const partner = named && !holders.has(nameKey(named)) ? named : undefined;
    const transaction = statementBooking({ ...parsed, amount, bookingText, rowNumber, position: index + 1, rawText: raw, partner }, settings);
    return { rowNumber, raw, errors: [], transaction };
  });
  return warnings.length > 0 ? { rows, warnings } : { rows };
}

const NOT_A_BOOKING = "Keine Buchung: ohne diese Zeile ergeben die Buchungen den Kontostand des Auszugs.";

/**
 * The statement's balances against the bookings read: the corrections they decide (by the row's
 * line) and the German warnings for the parts that do not add up. A card bill's balances are the
 * holder's debt and are left to its own totals.
 */
function checkAgainstBalances(
  text: string,
  rows: readonly { rowNumber: number; raw: string; parsed?: { amount: number } }[],
): { corrections: Map<number, number | null>; warnings: string[] } {
  if (isCardBill(text)) return { corrections: new Map(), warnings: [] };
  const marks = statementBalanceMarks(statementLines(text).lines);
  if (marks.length < 2) return { corrections: new Map(), warnings: [] };
  const asRead = rows.flatMap((row) => (row.parsed ? [{ line: row.rowNumber - 1, amount: row.parsed.amount, alternatives: [] }] : []));
  // Most statements add up: the other readings of each row are looked for only when one does not.
  if (settleByBalances(marks, asRead, false).mismatches.length === 0) return { corrections: new Map(), warnings: [] };
  const bookings = rows.flatMap((row) => (row.parsed ? [{ line: row.rowNumber - 1, amount: row.parsed.amount, ...rowReadings(row.raw, row.parsed.amount) }] : []));
  // A dated row that holds a figure but gave no booking may be a booking the reader missed: then
  // a difference is told the user, never settled by changing another booking.
  const missed = rows.some((row) => !row.parsed && STARTS_WITH_DATE.test(row.raw) && findAmountCandidates(row.raw).length > 0);
  const verdict = settleByBalances(marks, bookings, !missed);
  return { corrections: verdict.corrections, warnings: verdict.mismatches.map(balanceMismatchMessage) };
}

function csvPreviewRow(row: CsvStatementRow, index: number, settings: StatementSettings): StatementPreviewRow {
  const { rowNumber, raw, booking } = row;
  if (!booking) return { rowNumber, raw, errors: [NO_BOOKING] };
  const bookingText = composeBookingText({
    bookingText: booking.purpose,
    partner: booking.partner,
    // A purpose that is only a number ("RE 2026-0042") is shown after the partner's name.
    reference: booking.purpose,
    bookingType: booking.bookingType,
    rawText: raw,
    date: booking.date,
    amount: booking.amount,
  });
  if (isMeaninglessBookingText(bookingText)) return { rowNumber, raw, errors: [INCOMPLETE_TEXT] };
  const transaction = statementBooking(
    {
      rowNumber,
      position: index + 1,
      date: booking.date,
      bookingText,
      amount: booking.amount,
      rawText: raw,
      partner: booking.partner || undefined,
      iban: booking.iban || undefined,
    },
    settings,
  );
  return { rowNumber, raw, errors: [], transaction };
}

/** The bookings of the rows that were read without error and say what they are, in row order. */
export function importableTransactions(preview: StatementPreview): BankTransaction[] {
  const transactions: BankTransaction[] = [];
  const judged = judgedTexts.get(preview.rows);
  preview.rows.forEach((row, index) => {
    const text = judged?.[index];
    const known = text !== undefined && row.transaction?.bookingText === text && row.errors.length === 0;
    if (known || isImportableRow(row)) transactions.push(row.transaction!);
  });
  return transactions;
}

/** Whether the row gives a booking to import: one without errors and with a booking text that says something. */
export function isImportableRow(row: StatementPreviewRow): row is StatementPreviewRow & { transaction: BankTransaction } {
  return Boolean(row.transaction) && row.errors.length === 0 && !isMeaninglessBookingText(row.transaction!.bookingText);
}


/** Date, cents and the letters and digits of the booking text: equal keys are the same booking. */
export function importDuplicateKey(booking: Pick<BankTransaction, "date" | "amount" | "bookingText">): string {
  const text = fold(cleanStatementText(booking.bookingText)).replace(/[^a-z0-9]/g, "");
  return `${booking.date}|${toCents(booking.amount)}|${text}`;
}

/** The new bookings that an earlier import did not bring yet, and how many were dropped. */
export interface DedupeResult {
  transactions: BankTransaction[];
  skippedDuplicates: number;
}

function countUp(counts: Map<string, number>, key: string): number {
  const count = (counts.get(key) ?? 0) + 1;
  counts.set(key, count);
  return count;
}

/** Whether a stored booking is one a new import of the month is compared with. */
export function isComparedWhenImporting(booking: BankTransaction, periodId?: string): boolean {
  return booking.importSource === "statement_pdf" && (!periodId || booking.periodId === periodId);
}

/**
 * Drops the new bookings that an earlier statement import of the month already stored. Equal
 * bookings are counted, not merely seen: a key stored once lets the second of two equal new
 * bookings through (two coffees of the same price on one day are two bookings). Bookings typed in
 * by hand and, when a period is given, those of other months never count.
 */
export function dedupeAgainstStored(
  incoming: readonly BankTransaction[],
  stored: readonly BankTransaction[],
  periodId?: string,
  keyOf: (booking: BankTransaction) => string = importDuplicateKey,
): DedupeResult {
  const storedCounts = new Map<string, number>();
  for (const booking of stored) {
    if (!isComparedWhenImporting(booking, periodId)) continue;
    countUp(storedCounts, keyOf(booking));
  }
  const seenCounts = new Map<string, number>();
  const transactions: BankTransaction[] = [];
  let skippedDuplicates = 0;
  for (const booking of incoming) {
    const key = keyOf(booking);
    if (countUp(seenCounts, key) > (storedCounts.get(key) ?? 0)) transactions.push(booking);
    else skippedDuplicates += 1;
  }
  return { transactions, skippedDuplicates };
}

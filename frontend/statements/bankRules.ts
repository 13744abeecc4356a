// The rules of the bank statements page and its table: groups and directions, the notes and titles
// the rows show, the receipt picker's candidates, and the changes the row actions, the manual
// booking and the bulk actions make. Every change is a function of the current document, so the
// page applies it inside one change of the work area and never writes from a stale copy.

import { bankBookingAudit, bankChangeList, makeAccountingAuditEntry, prependAuditEntries, prependAuditEntry } from "../data/audit";
import type { AuditAction } from "../data/types";
import { activeBusiness } from "../data/businesses";
import { parseIsoDate } from "../data/calendarDate";
import { germanMonthName } from "../data/periods";
import type { AccountingAuditEntry, AppData, BankTransaction, Period, Receipt } from "../data/types";
import type { Invoice, InvoicingData } from "../invoicing/types";
import { isAllocatedTo, openReceiptAmount, receiptsByBooking, transactionBalance, type TransactionBalance } from "../rules/allocation";
import {
  allocateReceipt,
  customerNameSimilarity,
  isSaleFromBooking,
  NO_RECEIPT_NOTE,
  reconciliationStatus,
  recomputeBankStatus,
  removeBookingAllocation,
  type ReconciliationStatus,
} from "../rules/bankStatus";
import { categorizeTransaction } from "../rules/categories";
import { cleanNote } from "../data/cleanNote";
import { formatMoney, parseGermanNumber, round2 } from "../data/money";
import { fuzzySearch } from "../rules/search";
import { amountOf } from "../workarea/figures";
import { cleanStatementText, isMeaninglessBookingText, isUsefulReference } from "./statementText";

// ---------------------------------------------------------------------------------------------
// Groups

export type BankGroup = "open" | "done" | "ignored";

/** The group of a booking, by the first rule that applies; "all" holds every booking. */
export function bankGroupOf(booking: BankTransaction, receipts: readonly Receipt[]): BankGroup {
  if (booking.status === "ignored") return "ignored";
  const amount = amountOf(booking.amount);
  if (booking.status === "cleared") return "done";
  if (amount < 0 && transactionBalance(booking, receipts).isBalanced) return "done";
  return "open";
}

export function directionOf(booking: Pick<BankTransaction, "amount">): "incoming" | "outgoing" | null {
  const amount = amountOf(booking.amount);
  return amount > 0 ? "incoming" : amount < 0 ? "outgoing" : null;
}

// ---------------------------------------------------------------------------------------------
// Notes and titles

const PROGRAM_NOTE_STARTS = [
  "Eingang erkannt.",
  "Ausgang erkannt.",
  "Noch kein Beleg zugeordnet.",
  "Bewusst ohne Vorsteuer abgeschlossen.",
  "Privat markiert:",
  "Wieder geschäftlich markiert.",
  "Eingang ignoriert:",
  "Manuell als Umsatz",
  "Rechnung ",
  "Externe Rechnung ",
  "Buchung zurückgesetzt.",
  "Zurückgebucht:",
  "Rechnungszuordnung wurde gelöst.",
  "Belegzuordnung wurde gelöst.",
  "Beleg wurde gelöscht.",
  "Interne Doppel-ID automatisch bereinigt.",
];

/** The review notes the program writes itself. */
export function isProgramNote(text: string | null | undefined): boolean {
  const value = text ?? "";
  if (!value) return true;
  if (PROGRAM_NOTE_STARTS.some((start) => value.startsWith(start))) return true;
  return /^\d+ beleg\(e\) zugeordnet/i.test(value);
}

export function collapseSpaces(text: string | null | undefined): string {
  return (text ?? "").replace(/\s+/g, " ").trim();
}

/** The user's note, else a review note the user wrote; else empty. */
/**
 * The warning of a booking whose date lies outside the month it is kept in (a statement of another
 * month imported into the active one): "Datum außerhalb von März 2026". None for a date in its
 * month, a date that is no date, or a month that is not known.
 */
export function outsideMonthWarning(booking: Pick<BankTransaction, "date">, period: Pick<Period, "year" | "month"> | undefined): string | null {
  const day = parseIsoDate(booking.date);
  if (!day || !period) return null;
  if (day.year === period.year && day.month === period.month) return null;
  return `Datum außerhalb von ${germanMonthName(period.month)} ${period.year}`;
}

export function displayNote(booking: Pick<BankTransaction, "note" | "reviewNote">): string {
  const note = collapseSpaces(booking.note);
  if (note) return note;
  const review = collapseSpaces(booking.reviewNote);
  return review && !isProgramNote(review) ? review : "";
}

const titleCache = new WeakMap<object, { title: string; tooltip: string }>();

/** Title and tool tip of a row, worked out once per booking record. */
export function bankRowTexts(booking: BankTransaction): { title: string; tooltip: string } {
  let texts = titleCache.get(booking);
  if (!texts) {
    texts = { title: bankRowTitle(booking), tooltip: bankRowTooltip(booking) };
    titleCache.set(booking, texts);
  }
  return texts;
}

export function bankRowTitle(booking: Pick<BankTransaction, "bookingText" | "partner" | "reference">): string {
  const cleaned = cleanStatementText(booking.bookingText);
  if (cleaned && !isMeaninglessBookingText(cleaned)) return cleaned;
  const partner = cleanStatementText(booking.partner);
  const reference = cleanStatementText(booking.reference);
  const parts = [
    partner && !isMeaninglessBookingText(partner) ? partner : "",
    reference && isUsefulReference(reference) ? reference : "",
  ].filter(Boolean);
  if (parts.length > 0) return parts.join(" - ");
  return collapseSpaces(booking.bookingText);
}

/** The tool tip of the booking text: each known piece on a line of its own. */
export function bankRowTooltip(booking: BankTransaction): string {
  const raw = collapseSpaces(booking.statementRawText);
  const text = collapseSpaces(booking.bookingText);
  const review = collapseSpaces(booking.reviewNote);
  const lines = [
    raw ? `Original Kontoauszug: ${raw}` : "",
    text && text !== raw ? `Buchungstext: ${text}` : "",
    collapseSpaces(booking.partner) ? `Zahlungspartner: ${collapseSpaces(booking.partner)}` : "",
    collapseSpaces(booking.reference) ? `Referenz: ${collapseSpaces(booking.reference)}` : "",
    displayNote(booking) ? `Notiz: ${displayNote(booking)}` : "",
    review && !isProgramNote(review) ? `Prüfung: ${review}` : "",
  ];
  return lines.filter(Boolean).join("\n");
}

// ---------------------------------------------------------------------------------------------
// Row values and the receipt picker

export interface BankRowValues {
  balance: TransactionBalance;
  linked: Receipt[];
  openRest: number;
  needsReceipt: boolean;
  openIncoming: boolean;
}

/**
 * The row values against the receipts; `linkedReceipts` is the receipts allocated to this booking
 * when the caller has them indexed (the same list `receipts.filter(isAllocatedTo)` gives).
 */
export function bankRowValues(booking: BankTransaction, receipts: readonly Receipt[], linkedReceipts?: readonly Receipt[]): BankRowValues {
  const candidates = linkedReceipts ?? receipts;
  const balance = transactionBalance(booking, candidates);
  const linked = candidates.filter((receipt) => isAllocatedTo(receipt, booking.id));
  const amount = amountOf(booking.amount);
  return {
    balance,
    linked,
    openRest: linked.length > 0 ? Math.max(0, round2(balance.remainingAmount)) : Math.abs(amount),
    needsReceipt: amount < 0 && booking.status !== "ignored" && !balance.isBalanced,
    openIncoming: amount > 0 && booking.status === "new",
  };
}

export interface PickerCandidate {
  receipt: Receipt;
  openAmount: number;
  difference: number;
  restMatch: boolean;
  textScore: number;
}

function receiptTexts(receipt: Receipt): string {
  return [receipt.supplier, receipt.invoiceNumber, receipt.fileName, cleanNote(receipt.note)]
    .map((part) => (part ?? "").trim())
    .filter(Boolean)
    .join(" ");
}

/** Receipts still open for a link (open amount above 0, not booked without the bank, not private). */
export function isPickableReceipt(receipt: Receipt): boolean {
  return openReceiptAmount(receipt) > 0 && !receipt.manualBookedAt && !receipt.manualPaymentMethod && receipt.status !== "not_deductible";
}

export function receiptPickerCandidates(booking: BankTransaction, openRest: number, receipts: readonly Receipt[]): PickerCandidate[] {
  const bookingTexts = [booking.bookingText, booking.partner, booking.reference]
    .map((part) => (part ?? "").trim())
    .filter(Boolean)
    .join(" ");
  const candidates = receipts.filter(isPickableReceipt).map((receipt) => {
    const openAmount = openReceiptAmount(receipt);
    const difference = round2(Math.abs(openAmount - openRest));
    return { receipt, openAmount, difference, restMatch: difference <= 1, textScore: customerNameSimilarity(receiptTexts(receipt), bookingTexts) };
  });
  return candidates.sort(
    (a, b) =>
      Number(b.restMatch) - Number(a.restMatch) ||
      a.difference - b.difference ||
      b.textScore - a.textScore ||
      (a.receipt.supplier ?? "").localeCompare(b.receipt.supplier ?? "", "de"),
  );
}

/** The candidates the picker offers: the first two, or with a search text up to six hits in search order. */
export function offeredCandidates(candidates: readonly PickerCandidate[], search: string): PickerCandidate[] {
  if (!search.trim()) return candidates.slice(0, 2);
  return fuzzySearch(candidates, search, (candidate) => [
    candidate.receipt.supplier,
    candidate.receipt.invoiceNumber,
    candidate.receipt.fileName,
    candidate.receipt.invoiceDate,
    candidate.receipt.grossAmount,
    cleanNote(candidate.receipt.note),
  ])
    .slice(0, 6)
    .map((result) => result.item);
}

// ---------------------------------------------------------------------------------------------
// Row actions: each gives the changed document, or none when nothing changes

export interface ActionContext {
  now?: Date;
}

function auditFor(
  data: AppData,
  booking: BankTransaction,
  action: AuditAction,
  reason: string,
  changes: AccountingAuditEntry["changes"],
  timestamp: string,
): AccountingAuditEntry {
  return bankBookingAudit(activeBusiness(data).id, booking, action, reason, changes, timestamp);
}

function replaceBooking(bookings: readonly BankTransaction[], next: BankTransaction): BankTransaction[] {
  return bookings.map((booking) => (booking.id === next.id ? next : booking));
}

function withoutInvoiceLink(booking: BankTransaction): BankTransaction {
  const {
    linkedInvoiceId: _invoice,
    linkedInvoiceNumber: _number,
    incomeDocumentSource: _source,
    incomeDocumentAttachmentId: _attachment,
    incomeDocumentFileName: _fileName,
    ...rest
  } = booking;
  return rest;
}

export function receiptLabel(receipt: Pick<Receipt, "invoiceNumber" | "supplier">): string {
  return receipt.invoiceNumber?.trim() || receipt.supplier || "";
}

export const LINK_NOTE = "Manuell aus Kontoauszug-Belegauswahl zugeordnet.";

/** Links the receipt to the booking; the picker stays open while a rest above 1 EUR is left. */
export function linkReceipt(
  data: AppData,
  bookingId: string,
  receiptId: string,
  now: Date = new Date(),
): { data: AppData; keepPickerOpen: boolean } | null {
  const booking = data.bankTransactions.find((item) => item.id === bookingId);
  const receipt = data.receipts.find((item) => item.id === receiptId);
  if (!booking || !receipt) return null;
  const allocated = allocateReceipt(receipt, booking, data.receipts, LINK_NOTE, now);
  const receipts = data.receipts.map((item) => (item.id === receiptId ? allocated : item));
  const bankTransactions = recomputeBankStatus(data.bankTransactions, receipts);
  const after = bankTransactions.find((item) => item.id === bookingId) ?? booking;
  const entry = auditFor(data, booking, "assigned", "Beleg manuell zugeordnet", [
    { field: "receipt", label: "Beleg", before: "Nicht zugeordnet", after: receiptLabel(receipt) },
  ], now.toISOString());
  const balance = transactionBalance(after, receipts);
  return {
    data: prependAuditEntry({ ...data, receipts, bankTransactions }, entry),
    keepPickerOpen: balance.remainingAmount > 1 && !balance.isBalanced,
  };
}

export { NO_RECEIPT_NOTE };

export function closeWithoutReceipt(data: AppData, bookingId: string, now: Date = new Date()): AppData | null {
  const booking = data.bankTransactions.find((item) => item.id === bookingId);
  if (!booking) return null;
  const { receiptId: _receipt, manualInputVat: _vat, ...rest } = booking;
  const after: BankTransaction = { ...rest, status: "cleared", reviewNote: NO_RECEIPT_NOTE };
  const entry = auditFor(data, booking, "booked", "Bewusst ohne Vorsteuer abgeschlossen", bankChangeList(booking, after), now.toISOString());
  return prependAuditEntry({ ...data, bankTransactions: replaceBooking(data.bankTransactions, after) }, entry);
}

export const PRIVATE_NOTE = "Privat markiert: wird für Buchhaltung, Belegpflicht und UStVA ignoriert.";
export const BUSINESS_AGAIN_NOTE = "Wieder geschäftlich markiert.";

export const hidePrivateAction = "Bankbewegung als privat ausblenden";
export const showBusinessAction = "Bankbewegung wieder geschäftlich anzeigen";

/** Hides a booking as private, or shows an ignored one again as business. */
export function togglePrivate(data: AppData, bookingId: string, now: Date = new Date()): AppData | null {
  const booking = data.bankTransactions.find((item) => item.id === bookingId);
  if (!booking) return null;
  const hiding = booking.status !== "ignored";
  const linkedHere = (receipt: Receipt) => isAllocatedTo(receipt, booking.id);
  let after: BankTransaction;
  let receipts: Receipt[];
  let salesEntries = data.salesEntries;
  if (hiding) {
    after = { ...withoutInvoiceLink(booking), status: "ignored", reviewNote: PRIVATE_NOTE };
    receipts = data.receipts.map((receipt) => (linkedHere(receipt) ? { ...receipt, status: "not_deductible" } : receipt));
    salesEntries = data.salesEntries.filter((entry) => !isSaleFromBooking(booking.id, entry));
  } else {
    after = { ...booking, status: amountOf(booking.amount) < 0 ? "receipt_missing" : "new", reviewNote: BUSINESS_AGAIN_NOTE };
    receipts = data.receipts.map((receipt) => (linkedHere(receipt) ? { ...receipt, status: "checked" } : receipt));
  }
  const bankTransactions = recomputeBankStatus(replaceBooking(data.bankTransactions, after), receipts);
  const recomputed = bankTransactions.find((item) => item.id === bookingId) ?? after;
  const entry = auditFor(
    data,
    booking,
    "status_changed",
    hiding ? "Bankbewegung ignoriert" : "Bankbewegung wieder geschäftlich markiert",
    bankChangeList(booking, recomputed),
    now.toISOString(),
  );
  return prependAuditEntry({ ...data, bankTransactions, receipts, salesEntries }, entry);
}

export const UNDO_INCOMING_NOTE = "Buchung zurückgesetzt. Eingang bitte erneut zuordnen oder buchen.";

/** Sets a paid invoice back to "sent"; the document unchanged when none of the ids is a paid invoice. */
export function reopenPaidInvoices(invoicing: InvoicingData, invoiceIds: readonly (string | undefined)[]): InvoicingData {
  const ids = new Set(invoiceIds.filter((id): id is string => Boolean(id)));
  if (!invoicing.invoices.some((invoice) => ids.has(invoice.id) && invoice.status === "paid")) return invoicing;
  return {
    ...invoicing,
    invoices: invoicing.invoices.map((invoice): Invoice => (ids.has(invoice.id) && invoice.status === "paid" ? { ...invoice, status: "sent" } : invoice)),
  };
}

export function undoIncoming(data: AppData, bookingId: string, now: Date = new Date()): { data: AppData; invoiceId?: string } | null {
  const booking = data.bankTransactions.find((item) => item.id === bookingId);
  if (!booking || amountOf(booking.amount) <= 0) return null;
  const after: BankTransaction = { ...withoutInvoiceLink(booking), status: "new", category: "Umsatz", reviewNote: UNDO_INCOMING_NOTE };
  const entry = auditFor(data, booking, "unbooked", "Zahlungseingang zurückgebucht", bankChangeList(booking, after), now.toISOString());
  const changed = {
    ...data,
    bankTransactions: replaceBooking(data.bankTransactions, after),
    salesEntries: data.salesEntries.filter((entry) => !isSaleFromBooking(booking.id, entry)),
  };
  return { data: prependAuditEntry(changed, entry), invoiceId: booking.linkedInvoiceId };
}

export const UNDO_OUTGOING_NOTE = "Zurückgebucht: Belegzuordnung entfernt. Bitte erneut zuordnen oder ohne Vorsteuer abschließen.";

export function undoOutgoing(data: AppData, bookingId: string, now: Date = new Date()): AppData | null {
  const booking = data.bankTransactions.find((item) => item.id === bookingId);
  if (!booking || amountOf(booking.amount) >= 0) return null;
  const receipts = data.receipts.map((receipt) => removeBookingAllocation(receipt, booking.id));
  const { receiptId: _receipt, manualInputVat: _vat, ...rest } = booking;
  const undone: BankTransaction = { ...rest, status: "receipt_missing", reviewNote: UNDO_OUTGOING_NOTE };
  const bankTransactions = recomputeBankStatus(replaceBooking(data.bankTransactions, undone), receipts);
  const after = bankTransactions.find((item) => item.id === bookingId) ?? undone;
  const entry = auditFor(data, booking, "unbooked", "Ausgangsbuchung zurückgebucht", bankChangeList(booking, after), now.toISOString());
  return prependAuditEntry({ ...data, receipts, bankTransactions }, entry);
}

// ---------------------------------------------------------------------------------------------
// Manual booking and the bulk actions

export interface ManualBookingForm {
  date: string;
  bookingText: string;
  amount: string;
  partner: string;
  reference: string;
}

export const EMPTY_MANUAL_BOOKING: ManualBookingForm = { date: "", bookingText: "", amount: "", partner: "", reference: "" };

export function addManualBooking(data: AppData, periodId: string, form: ManualBookingForm, now: Date = new Date()): AppData {
  const amount = parseGermanNumber(form.amount) ?? 0;
  const partner = form.partner.trim();
  const reference = form.reference.trim();
  let id = `bank-manual-${now.getTime()}`;
  // Two saves in one millisecond still get two ids.
  for (let n = 2; data.bankTransactions.some((booking) => booking.id === id); n += 1) id = `bank-manual-${now.getTime()}-${n}`;
  const booking: BankTransaction = {
    id,
    periodId,
    importSource: "manual",
    date: form.date,
    bookingText: form.bookingText,
    amount,
    ...(partner ? { partner: form.partner } : {}),
    ...(reference ? { reference: form.reference } : {}),
    category: categorizeTransaction({ bookingText: form.bookingText, partner: form.partner, amount }),
    status: "new",
  };
  const entry = makeAccountingAuditEntry({
    businessId: activeBusiness(data).id,
    periodId,
    entityType: "bank_transaction",
    entityId: id,
    entityLabel: booking.bookingText,
    action: "created",
    reason: "Bankbuchung manuell angelegt",
    changes: [{ field: "amount", label: "Betrag", before: "-", after: formatMoney(amount) }],
    timestamp: now.toISOString(),
  });
  return prependAuditEntry({ ...data, bankTransactions: [booking, ...data.bankTransactions] }, entry);
}

export const IGNORE_INCOMING_ACTION = "Alle Eingänge ignorieren";
export const IGNORED_INCOMING_NOTE = "Eingang ignoriert: Umsatz wird separat erfasst, z. B. über Monatsumsatz, Kasse oder Kartenterminal.";

export interface IgnoreIncomingConfirmation {
  periodId: string;
  periodLabel: string;
  count: number;
  total: number;
}

export function incomingToIgnore(data: Pick<AppData, "bankTransactions">, periodId: string): BankTransaction[] {
  return data.bankTransactions.filter((booking) => booking.periodId === periodId && amountOf(booking.amount) > 0 && booking.status !== "ignored");
}

/** Ignores every incoming booking of the month that is not ignored yet. */
export function ignoreAllIncoming(
  data: AppData,
  periodId: string,
  now: Date = new Date(),
): { data: AppData; ignoredIds: string[]; invoiceIds: string[] } | null {
  const doomed = incomingToIgnore(data, periodId);
  if (doomed.length === 0) return null;
  const ids = new Set(doomed.map((booking) => booking.id));
  const timestamp = now.toISOString();
  const entries: AccountingAuditEntry[] = [];
  const bankTransactions = data.bankTransactions.map((booking) => {
    if (!ids.has(booking.id)) return booking;
    const after: BankTransaction = { ...withoutInvoiceLink(booking), status: "ignored", reviewNote: IGNORED_INCOMING_NOTE };
    entries.push(auditFor(data, booking, "status_changed", "Alle Eingänge des Monats ignoriert", bankChangeList(booking, after), timestamp));
    return after;
  });
  const salesEntries = data.salesEntries.filter((entry) => !doomed.some((booking) => isSaleFromBooking(booking.id, entry)));
  return {
    data: prependAuditEntries({ ...data, bankTransactions, salesEntries }, entries),
    ignoredIds: [...ids],
    invoiceIds: doomed.map((booking) => booking.linkedInvoiceId).filter((id): id is string => Boolean(id)),
  };
}

// ---------------------------------------------------------------------------------------------
// Summary tiles and the reconciliation summary

export interface BankTileFigures {
  incomingDone: { sum: number; count: number };
  incomingIgnored: { sum: number; count: number };
  outgoingDone: { sum: number; count: number };
  outgoingIgnored: { sum: number; count: number };
}

export function bankTileFigures(bookings: readonly BankTransaction[], groupOf: (booking: BankTransaction) => BankGroup): BankTileFigures {
  const tiles = {
    incomingDone: { sum: 0, count: 0 },
    incomingIgnored: { sum: 0, count: 0 },
    outgoingDone: { sum: 0, count: 0 },
    outgoingIgnored: { sum: 0, count: 0 },
  };
  for (const booking of bookings) {
    const direction = directionOf(booking);
    const group = groupOf(booking);
    if (!direction || group === "open") continue;
    const tile = tiles[`${direction}${group === "done" ? "Done" : "Ignored"}` as keyof BankTileFigures];
    tile.sum += Math.abs(amountOf(booking.amount));
    tile.count += 1;
  }
  for (const tile of Object.values(tiles)) tile.sum = round2(tile.sum);
  return tiles;
}

export interface ReconciliationRow {
  booking: BankTransaction;
  balance: TransactionBalance;
  status: ReconciliationStatus;
}

export function reconciliationRows(bookings: readonly BankTransaction[], receipts: readonly Receipt[]): ReconciliationRow[] {
  const linked = receiptsByBooking(receipts);
  return bookings
    .filter((booking) => amountOf(booking.amount) < 0 && booking.status !== "ignored")
    .map((booking) => {
      const balance = transactionBalance(booking, linked.get(booking.id) ?? []);
      return { booking, balance, status: reconciliationStatus(booking, balance) };
    });
}

export function reconciliationCounts(rows: readonly ReconciliationRow[]): Record<Exclude<ReconciliationStatus, "manual_bank_booking">, number> {
  const counts = { balanced: 0, partial: 0, unchecked: 0, missing: 0, no_input_vat: 0 };
  for (const row of rows) if (row.status !== "manual_bank_booking") counts[row.status] += 1;
  return counts;
}

// The changes to stored receipts that the receipts page starts: saving the editor (an edit or a
// receipt typed in by hand), booking a receipt without a bank booking and taking that back,
// marking it private or business again, loosening its link to a booking, and deleting it. Each
// takes a document and gives the new one in one step, with the bank statuses settled again and
// one audit entry; the page's guard runs before any of them.

import { makeAccountingAuditEntry, prependAuditEntry, receiptChangeList } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import { isPeriodLocked } from "../data/periods";
import { isInboxReceipt } from "../data/records";
import type { AppData, AuditAction, AuditChange, BankTransaction, Receipt } from "../data/types";
import { recomputeBankStatus, removeBookingAllocation } from "../rules/bankStatus";
import { cleanNote } from "../data/cleanNote";
import type { ReceiptForm } from "../workarea/frame";
import { receiptFormFigures, type ReceiptFormFigures } from "../workarea/formFigures";
import { activePeriodOf } from "../workarea/scope";
import { duplicateReceiptMessage, findDuplicateReceipt } from "./duplicateReceipts";

/** The texts of the receipt editor as typed: the editor's form. */
export type ReceiptEditorFields = ReceiptForm;

/** What the editor's texts amount to: rate, split, effective gross, net, VAT and the arithmetic difference. */
export function editorFigures(form: ReceiptEditorFields): ReceiptFormFigures {
  return receiptFormFigures({
    vatRate: form.vatRate,
    gross: form.gross,
    net: form.net,
    vat: form.vat,
    split: { gross0: form.gross0, gross7: form.gross7, gross19: form.gross19 },
  });
}

/** Amounts that do not add up by more than 1 EUR leave a receipt open for review. */
export const MATH_TOLERANCE = 1;

function joinNotes(...notes: Array<string | undefined>): string {
  return notes.map((note) => note?.trim() ?? "").filter(Boolean).join(" ");
}

/** The receipt with its note cleaned; no note at all when nothing is left. */
function withCleanNote(receipt: Receipt, note: string): Receipt {
  const { note: _old, ...rest } = receipt;
  return note ? { ...rest, note } : rest;
}

function withoutManualBooking(receipt: Receipt): Receipt {
  const { manualPaymentMethod: _method, manualBookedAt: _at, ...rest } = receipt;
  return rest;
}

/** The label of a receipt in the audit trail: its invoice number, else its supplier. */
function auditLabel(receipt: Receipt, fallbacks: Array<string | undefined> = []): string {
  return [receipt.invoiceNumber, receipt.supplier, ...fallbacks].find((value) => value !== undefined && value.trim() !== "") ?? "";
}

function receiptAuditEntry(
  data: AppData,
  receipt: Receipt,
  action: AuditAction,
  reason: string,
  changes: AuditChange[],
  now: Date,
  label = auditLabel(receipt),
) {
  return makeAccountingAuditEntry({
    businessId: activeBusiness(data).id,
    periodId: receipt.periodId,
    entityType: "receipt",
    entityId: receipt.id,
    entityLabel: label,
    action,
    reason,
    changes,
    timestamp: now.toISOString(),
  });
}

/** The statuses of the bookings derived anew from the receipts; bookings of locked months stay as they are. */
function settleBankStatuses(data: AppData, receipts: Receipt[]): AppData {
  const locked = new Set(data.periods.filter(isPeriodLocked).map((period) => period.id));
  const open = (booking: BankTransaction) => !locked.has(booking.periodId);
  const recomputed = new Map(recomputeBankStatus(data.bankTransactions.filter(open), receipts).map((booking) => [booking.id, booking]));
  return {
    ...data,
    receipts,
    bankTransactions: data.bankTransactions.map((booking) => recomputed.get(booking.id) ?? booking),
  };
}

/** The bookings with `text` appended to the review notes of those named. */
function appendReviewNote(data: AppData, bookingIds: ReadonlySet<string>, text: string): AppData {
  if (bookingIds.size === 0) return data;
  return {
    ...data,
    bankTransactions: data.bankTransactions.map((booking) =>
      bookingIds.has(booking.id) ? { ...booking, reviewNote: joinNotes(booking.reviewNote, text) } : booking,
    ),
  };
}

function replaceReceipt(receipts: readonly Receipt[], receipt: Receipt): Receipt[] {
  return receipts.map((candidate) => (candidate.id === receipt.id ? receipt : candidate));
}

// ---------------------------------------------------------------------------------------------
// Saving the editor

export const REQUIRED_FIELDS_MESSAGE = "Bitte mindestens Lieferant, Rechnungsdatum und Bruttobetrag erfassen.";
export const REQUIRED_FIELDS_WARNING = "Pflichtfelder fehlen: Lieferant, Rechnungsdatum oder Bruttobetrag.";
export const EDITOR_SAVED_MESSAGE = "Beleg gespeichert. Als geprüft zählt die Vorsteuer in der UStVA.";

export function editorSaveAction(editedId: string): string {
  return editedId ? "Beleg bearbeiten" : "Beleg speichern";
}

export type EditorSaveResult =
  | { ok: true; data: AppData; receipt: Receipt }
  | { ok: false; message: string; warnings: string[] };

/**
 * The document with the editor's receipt stored: replacing the edited receipt (`editedId`) or
 * put first as a new one. Refused without supplier, date and a gross above 0, and when the
 * receipt is another stored one of the month (its own stored version left out).
 */
export function saveEditorReceipt(data: AppData, form: ReceiptEditorFields, editedId: string, now: Date = new Date()): EditorSaveResult {
  const figures = editorFigures(form);
  const supplier = form.supplier.trim();
  const date = form.date.trim();
  if (!supplier || !date || !(figures.effectiveGross > 0)) {
    return { ok: false, message: REQUIRED_FIELDS_MESSAGE, warnings: [REQUIRED_FIELDS_WARNING] };
  }
  const period = activePeriodOf(data);
  const edited = editedId ? data.receipts.find((receipt) => receipt.id === editedId) : undefined;
  const mathDelta = figures.arithmeticDifference;
  const status = edited?.manualBookedAt ? "checked" : mathDelta > MATH_TOLERANCE ? "new" : "checked";
  const useSplit = figures.rate === "mixed" && figures.split.gross > 0;
  const { gross: _gross, net: _net, vat: _vat, ...split } = figures.split;
  const note = cleanNote(form.note);
  const text = (value: string) => value.trim();
  const receipt: Receipt = {
    id: edited?.id ?? `receipt-${now.getTime()}`,
    periodId: period?.id ?? edited?.periodId ?? "",
    source: text(form.fileName) ? "extracted" : "manual",
    ...(edited && isInboxReceipt(edited) ? { inbox: true } : {}),
    ...(text(form.fileName) ? { fileName: text(form.fileName) } : {}),
    ...(text(form.attachmentId) ? { attachmentId: text(form.attachmentId) } : {}),
    ...(text(form.attachmentFingerprint) ? { attachmentFingerprint: text(form.attachmentFingerprint) } : {}),
    ...(text(form.invoiceNumber) ? { invoiceNumber: text(form.invoiceNumber) } : {}),
    supplier,
    invoiceDate: date,
    grossAmount: figures.effectiveGross,
    netAmount: figures.net,
    vatAmount: figures.vat,
    vatRate: figures.rate,
    ...(useSplit ? { vatSplit: split } : {}),
    category: form.category,
    status,
    ...(text(form.bankTransactionId) ? { bankTransactionId: text(form.bankTransactionId) } : {}),
    ...(edited?.bankAllocations ? { bankAllocations: edited.bankAllocations } : {}),
    ...(edited?.manualPaymentMethod ? { manualPaymentMethod: edited.manualPaymentMethod } : {}),
    ...(edited?.manualBookedAt ? { manualBookedAt: edited.manualBookedAt } : {}),
    ...(note ? { note } : {}),
  };

  const duplicate = findDuplicateReceipt(receipt, data.receipts, { periodId: receipt.periodId, ignoreReceiptId: edited?.id });
  if (duplicate) {
    const message = duplicateReceiptMessage(duplicate);
    return { ok: false, message, warnings: [message] };
  }

  const receipts = edited ? replaceReceipt(data.receipts, receipt) : [receipt, ...data.receipts];
  const settled = settleBankStatuses(data, receipts);
  const label = auditLabel(receipt, [receipt.fileName, "Beleg"]);
  if (edited) {
    const changes = receiptChangeList(edited, receipt);
    if (changes.length === 0) return { ok: true, data: settled, receipt };
    return {
      ok: true,
      receipt,
      data: prependAuditEntry(settled, receiptAuditEntry(data, receipt, "updated", "Belegwerte manuell geändert", changes, now, label)),
    };
  }
  const created = receiptAuditEntry(
    data,
    receipt,
    "created",
    "Beleg manuell gespeichert",
    [{ field: "receipt", label: "Beleg", before: "-", after: "Manuell gespeichert" }],
    now,
    label,
  );
  return { ok: true, receipt, data: prependAuditEntry(settled, created) };
}

// ---------------------------------------------------------------------------------------------
// Booking without a bank booking

export const MANUAL_BOOKING_ACTION = "Eingangsrechnung manuell buchen";
export const REMOVE_MANUAL_BOOKING_ACTION = "Manuelle Belegbuchung entfernen";
export const MANUAL_BOOKING_REMOVED_MESSAGE = "Manuelle Buchung wurde entfernt. Der Beleg ist wieder offen.";

export function manualBookingMessage(method: string): string {
  return `Beleg wurde als ${method} gebucht.`;
}

/** The receipt booked as paid by `method` without a bank booking; its single link goes, its allocations stay. */
export function bookReceiptManually(data: AppData, receiptId: string, method: string, note: string, now: Date = new Date()): AppData {
  const before = data.receipts.find((receipt) => receipt.id === receiptId);
  if (!before) return data;
  const { bankTransactionId: _link, ...unlinked } = before;
  const after = withCleanNote(
    { ...unlinked, status: "checked", manualPaymentMethod: method, manualBookedAt: now.toISOString() },
    joinNotes(cleanNote(before.note), note),
  );
  const settled = settleBankStatuses(data, replaceReceipt(data.receipts, after));
  return prependAuditEntry(
    settled,
    receiptAuditEntry(data, after, "booked", `Manuell als ${method} gebucht`, receiptChangeList(before, after), now),
  );
}

/** The receipt open again: status "new", without payment method and booking time. */
export function removeManualBooking(data: AppData, receiptId: string, now: Date = new Date()): AppData {
  const before = data.receipts.find((receipt) => receipt.id === receiptId);
  if (!before) return data;
  const after = withCleanNote({ ...withoutManualBooking(before), status: "new" }, cleanNote(before.note));
  const settled = settleBankStatuses(data, replaceReceipt(data.receipts, after));
  return prependAuditEntry(
    settled,
    receiptAuditEntry(data, after, "unbooked", "Manuelle Belegbuchung entfernt", receiptChangeList(before, after), now),
  );
}

// ---------------------------------------------------------------------------------------------
// Private or business

export function togglePrivateAction(receipt: Pick<Receipt, "status">): string {
  return receipt.status === "not_deductible" ? "Beleg wieder geschäftlich markieren" : "Beleg als privat markieren";
}

/** A business receipt becomes private (and loses a booking without the bank); a private one becomes business and "checked". */
export function toggleReceiptPrivate(data: AppData, receiptId: string, now: Date = new Date()): AppData {
  const before = data.receipts.find((receipt) => receipt.id === receiptId);
  if (!before) return data;
  const toPrivate = before.status !== "not_deductible";
  const changed: Receipt = toPrivate ? { ...withoutManualBooking(before), status: "not_deductible" } : { ...before, status: "checked" };
  const after = withCleanNote(changed, cleanNote(before.note));
  const settled = settleBankStatuses(data, replaceReceipt(data.receipts, after));
  return prependAuditEntry(
    settled,
    receiptAuditEntry(
      data,
      after,
      "status_changed",
      toPrivate ? "Als privat markiert" : "Wieder geschäftlich markiert",
      receiptChangeList(before, after),
      now,
    ),
  );
}

// ---------------------------------------------------------------------------------------------
// Unlinking and deleting

export const UNLINK_ACTION = "Bankzuordnung vom Beleg lösen";
export const UNLINKED_MESSAGE = "Bankzuordnung gelöst. Der Beleg bleibt erhalten und kann neu zugeordnet werden.";
export const DELETE_RECEIPT_ACTION = "Beleg löschen";

/** The receipt without its link to the booking; the booking's review note says so. */
export function unlinkReceiptFromBooking(data: AppData, receiptId: string, bookingId: string, now: Date = new Date()): AppData {
  const before = data.receipts.find((receipt) => receipt.id === receiptId);
  if (!before) return data;
  const after = removeBookingAllocation(before, bookingId);
  const settled = appendReviewNote(
    settleBankStatuses(data, replaceReceipt(data.receipts, after)),
    new Set([bookingId]),
    "Belegzuordnung wurde gelöst.",
  );
  const booking = data.bankTransactions.find((candidate) => candidate.id === bookingId);
  if (!booking) return settled;
  return prependAuditEntry(
    settled,
    receiptAuditEntry(
      data,
      after,
      "unassigned",
      "Bankzuordnung gelöst",
      [{ field: "bankTransactionId", label: "Bankbuchung", before: booking.bookingText, after: "Nicht zugeordnet" }],
      now,
    ),
  );
}

/** The bookings a receipt is linked to: its single link and its allocations. */
export function linkedBookingIds(receipt: Receipt): Set<string> {
  return new Set([
    ...(receipt.bankTransactionId ? [receipt.bankTransactionId] : []),
    ...(receipt.bankAllocations ?? []).map((allocation) => allocation.bankTransactionId),
  ]);
}

/** The document without the receipt; its bookings note the deletion. The stored original file stays. */
export function deleteReceipt(data: AppData, receiptId: string, now: Date = new Date()): AppData {
  const doomed = data.receipts.find((receipt) => receipt.id === receiptId);
  if (!doomed) return data;
  const settled = appendReviewNote(
    settleBankStatuses(
      data,
      data.receipts.filter((receipt) => receipt.id !== receiptId),
    ),
    linkedBookingIds(doomed),
    "Beleg wurde gelöscht.",
  );
  return prependAuditEntry(
    settled,
    receiptAuditEntry(
      data,
      doomed,
      "deleted",
      "Beleg gelöscht",
      [{ field: "status", label: "Beleg", before: "Vorhanden", after: "Gelöscht" }],
      now,
      auditLabel(doomed, [doomed.fileName, "Beleg"]),
    ),
  );
}

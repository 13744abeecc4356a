// The receipts page's forms and state: the receipt editor's form, the form that books a receipt
// for a bank booking, and the editor, assign, area and inbox state the page keeps in the work
// area. Each change takes a state and gives a new one; the operations (receiptOperations.ts) own
// the messages and the document changes that go with them.

import type { KeyValueStore } from "../data/browserStorage";
import { cleanNote } from "../data/cleanNote";
import { formatGermanAmount } from "../data/money";
import { PENDING_RECEIPT_EDIT_KEY } from "../data/storageKeys";
import type { ReceiptInboxEntry } from "../data/storedFiles";
import type { BankTransaction, Receipt } from "../data/types";
import { transactionBalance } from "../rules/allocation";
import { amountOf } from "../books/figures";

/** The amounts and the rate of a receipt's forms, each as typed. */
export interface ReceiptFigureFields {
  gross: string;
  net: string;
  vat: string;
  gross0: string;
  gross7: string;
  gross19: string;
  /** A rate as text, or "mixed". */
  vatRate: string;
}

/** The receipt editor's form; every field is the text as typed. */
export interface ReceiptForm extends ReceiptFigureFields {
  supplier: string;
  date: string;
  invoiceNumber: string;
  category: string;
  status: string;
  bankTransactionId: string;
  fileName: string;
  attachmentId: string;
  attachmentFingerprint: string;
  note: string;
}

export function emptyReceiptForm(): ReceiptForm {
  return {
    supplier: "",
    date: "",
    invoiceNumber: "",
    gross: "",
    net: "",
    vat: "",
    gross0: "",
    gross7: "",
    gross19: "",
    vatRate: "19",
    category: "Sonstiges",
    status: "checked",
    bankTransactionId: "",
    fileName: "",
    attachmentId: "",
    attachmentFingerprint: "",
    note: "",
  };
}

/** The form of a receipt for one bank booking (the receipt-assign drawer). */
export interface ReceiptAssignForm extends ReceiptFigureFields {
  bankTransactionId: string;
  supplier: string;
  invoiceDate: string;
  invoiceNumber: string;
  fileName: string;
  attachmentId: string;
  attachmentFingerprint: string;
  status: string;
  note: string;
}

export function emptyReceiptAssignForm(): ReceiptAssignForm {
  return {
    bankTransactionId: "",
    supplier: "",
    invoiceDate: "",
    invoiceNumber: "",
    gross: "",
    net: "",
    vat: "",
    gross0: "",
    gross7: "",
    gross19: "",
    vatRate: "19",
    fileName: "",
    attachmentId: "",
    attachmentFingerprint: "",
    status: "checked",
    note: "",
  };
}

/** What is still to cover of a booking: the rest when receipts are linked to it, else its whole amount. */
export function bookingOpenRest(booking: BankTransaction, receipts: readonly Receipt[]): number {
  const balance = transactionBalance(booking, receipts);
  return balance.receiptCount > 0 ? Math.max(0, balance.remainingAmount) : Math.abs(amountOf(booking.amount));
}

/** The receipt-assign form for a booking: its partner, date, reference and open rest at 19 %. */
export function receiptFormFromBooking(booking: BankTransaction, receipts: readonly Receipt[]): ReceiptAssignForm {
  return {
    ...emptyReceiptAssignForm(),
    bankTransactionId: booking.id,
    supplier: booking.partner || booking.bookingText || "",
    invoiceDate: booking.date || "",
    invoiceNumber: booking.reference || "",
    gross: formatGermanAmount(bookingOpenRest(booking, receipts)),
  };
}

/** The three split fields of a stored split: 7 and 19 % always, 0 % only when not 0. */
export function splitFormFields(split: Receipt["vatSplit"]): Pick<ReceiptForm, "gross0" | "gross7" | "gross19"> | undefined {
  if (!split) return undefined;
  const gross0 = amountOf(split.gross0 ?? 0);
  return {
    gross0: gross0 !== 0 ? formatGermanAmount(gross0) : "",
    gross7: formatGermanAmount(amountOf(split.gross7)),
    gross19: formatGermanAmount(amountOf(split.gross19)),
  };
}

/** The editor form of a stored receipt. */
export function receiptFormFromReceipt(receipt: Receipt): ReceiptForm {
  return {
    ...emptyReceiptForm(),
    supplier: receipt.supplier ?? "",
    date: receipt.invoiceDate ?? "",
    invoiceNumber: receipt.invoiceNumber ?? "",
    gross: formatGermanAmount(amountOf(receipt.grossAmount)),
    net: formatGermanAmount(amountOf(receipt.netAmount)),
    vat: formatGermanAmount(amountOf(receipt.vatAmount)),
    ...splitFormFields(receipt.vatSplit),
    vatRate: String(receipt.vatRate ?? ""),
    category: receipt.category ?? "",
    status: receipt.status ?? "",
    bankTransactionId: receipt.bankTransactionId ?? "",
    fileName: receipt.fileName ?? "",
    attachmentId: receipt.attachmentId ?? "",
    attachmentFingerprint: receipt.attachmentFingerprint ?? "",
    note: cleanNote(receipt.note),
  };
}

/** The receipt editor. Its message is the page's "receipts" message line. */
export interface ReceiptEditorState {
  form: ReceiptForm;
  /** The stored receipt being edited; empty for a new one. */
  editingId: string;
  open: boolean;
  warnings: string[];
  /** While a file is read. */
  busy: boolean;
}

/** The receipt for one bank booking. Its message is the "receiptForBooking" message line. */
export interface ReceiptAssignState {
  form: ReceiptAssignForm;
  warnings: string[];
  /** The booking whose receipt is being read; empty when none. */
  readingBookingId: string;
  busy: boolean;
}

/** The receipts area. Its message is the "receiptMatching" message line. */
export interface ReceiptsAreaState {
  /** While a receipt upload (or an inbox reading being prepared) runs. */
  busy: boolean;
  step: string;
}

/** The month's receipt inbox. Its status line is the "inbox" message line. */
export interface ReceiptInboxState {
  entries: ReceiptInboxEntry[];
  busy: boolean;
}

export interface ReceiptWorkState {
  editor: ReceiptEditorState;
  assign: ReceiptAssignState;
  area: ReceiptsAreaState;
  inbox: ReceiptInboxState;
}

export function initialReceiptWorkState(): ReceiptWorkState {
  return {
    editor: { form: emptyReceiptForm(), editingId: "", open: false, warnings: [], busy: false },
    assign: { form: emptyReceiptAssignForm(), warnings: [], readingBookingId: "", busy: false },
    area: { busy: false, step: "" },
    inbox: { entries: [], busy: false },
  };
}

export const RECEIPT_EDITOR_LOADED = "Beleg geladen. Werte korrigieren und danach speichern.";

/** The supplier of the placeholder kept for a file whose values could not be read. */
export const UNREAD_SUPPLIER = "Nicht ausgelesen";
/** What the editor shows for a placeholder: none of its values was read from the file. */
export const UNREAD_EDITOR_WARNINGS = ["Nicht lesbar", "Werte bitte manuell prüfen"];

/** The placeholder of a file that could not be read, as long as nobody has entered its values. */
export function isUnreadPlaceholder(receipt: Pick<Receipt, "source" | "supplier" | "grossAmount">): boolean {
  return receipt.source === "upload" && receipt.supplier.trim() === UNREAD_SUPPLIER && !(amountOf(receipt.grossAmount) > 0);
}

/**
 * The editor opened in edit mode on a stored receipt; the caller shows `RECEIPT_EDITOR_LOADED`.
 * A placeholder's supplier, month-end date, zero amounts and rate were never read from the file:
 * they reach the form empty, with the warnings, so that nothing unsure is saved by a mere click.
 */
export function openReceiptEditor(state: ReceiptWorkState, receipt: Receipt): ReceiptWorkState {
  const unread = isUnreadPlaceholder(receipt);
  const stored = receiptFormFromReceipt(receipt);
  const { vatRate } = emptyReceiptForm();
  const form = unread ? { ...stored, supplier: "", date: "", gross: "", net: "", vat: "", gross0: "", gross7: "", gross19: "", vatRate } : stored;
  return {
    ...state,
    editor: { ...state.editor, form, editingId: receipt.id, open: true, warnings: unread ? [...UNREAD_EDITOR_WARNINGS] : [] },
  };
}

/** The editor closed with an empty form; the caller empties its message. */
export function closeReceiptEditor(state: ReceiptWorkState): ReceiptWorkState {
  return { ...state, editor: { ...state.editor, form: emptyReceiptForm(), editingId: "", open: false, warnings: [] } };
}

export const DELETED_BOOKINGS_FORM_CLOSED = "Alle Bankbuchungen des Monats wurden gelöscht.";

/**
 * After deleting bookings: the receipt-assign form closed (its booking link emptied) when it was
 * open on one of them, with whether it was.
 */
export function closeAssignFormOfDeletedBookings(
  state: ReceiptWorkState,
  deletedIds: readonly string[],
): { state: ReceiptWorkState; closed: boolean } {
  const open = state.assign.form.bankTransactionId;
  if (!open || !deletedIds.includes(open)) return { state, closed: false };
  return { state: { ...state, assign: { ...state.assign, form: { ...state.assign.form, bankTransactionId: "" } } }, closed: true };
}

/**
 * The receipt another page asked to open in the editor: taken out of the per-window storage when
 * it names a stored receipt; an id that names none stays stored.
 */
export function takePendingReceiptEdit(windowStore: KeyValueStore, receipts: readonly Receipt[]): Receipt | undefined {
  const id = windowStore.getItem(PENDING_RECEIPT_EDIT_KEY);
  if (!id) return undefined;
  const receipt = receipts.find((candidate) => candidate.id === id);
  if (receipt) windowStore.removeItem(PENDING_RECEIPT_EDIT_KEY);
  return receipt;
}

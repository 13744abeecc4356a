// The operations of the receipts page on one receipt of the folder: saving the editor, booking it
// without the bank and removing that booking, marking it private, unlinking a bank booking and
// deleting it. The page renders and calls; these pass the guard, change the document stored at
// that moment (the receipt rules write the audit entries) and set the page's message lines.

import type { AppData, Receipt } from "../data/types";
import type { MessageLine, ReceiptEditorState } from "../workarea/frame";
import type { ManualBookingState } from "./ManualBookingDrawer";
import {
  bookReceiptManually,
  DELETE_RECEIPT_ACTION,
  deleteReceipt,
  EDITOR_SAVED_MESSAGE,
  editorSaveAction,
  MANUAL_BOOKING_ACTION,
  MANUAL_BOOKING_REMOVED_MESSAGE,
  manualBookingMessage,
  REMOVE_MANUAL_BOOKING_ACTION,
  removeManualBooking,
  saveEditorReceipt,
  togglePrivateAction,
  toggleReceiptPrivate,
  UNLINK_ACTION,
  UNLINKED_MESSAGE,
  unlinkReceiptFromBooking,
  type ReceiptEditorFields,
} from "./receiptEditing";

/** The work area and the page's own state as these operations see them, taken at one render. */
export interface ReceiptPageOperationsContext {
  data: AppData;
  editor: ReceiptEditorState;
  /** The manual booking drawer's state; null while it is closed. */
  booking: ManualBookingState | null;
  change(change: (data: AppData) => AppData): boolean;
  requireEditablePeriod(action: string): boolean;
  setMessage(line: MessageLine, text: string): void;
  closeEditor(): void;
  updateEditorForm(fields: Partial<ReceiptEditorFields>): void;
  setEditorWarnings(warnings: string[]): void;
  setBooking(booking: ManualBookingState | null): void;
}

export interface ReceiptPageOperations {
  receiptById(id: string): Receipt | undefined;
  saveEditor(): void;
  /** Opens the manual booking drawer on a receipt, with its payment method or cash. */
  openBooking(id: string): void;
  book(): void;
  /** Removes the manual booking of the receipt given, else of the drawer's receipt. */
  unbook(id?: string): void;
  togglePrivate(id: string): void;
  unlink(bookingId: string): void;
  remove(id: string): void;
}

const DEFAULT_METHOD = "Barzahlung";

export function createReceiptPageOperations(context: ReceiptPageOperationsContext): ReceiptPageOperations {
  const { data, editor, booking, change, requireEditablePeriod, setMessage, setBooking } = context;
  const receiptById = (id: string) => data.receipts.find((receipt) => receipt.id === id);

  return {
    receiptById,

    saveEditor() {
      if (!requireEditablePeriod(editorSaveAction(editor.editingId))) return;
      const outcome: { result?: ReturnType<typeof saveEditorReceipt> } = {};
      const stored = change((current) => {
        outcome.result = saveEditorReceipt(current, editor.form, editor.editingId);
        return outcome.result.ok ? outcome.result.data : current;
      });
      const result = outcome.result;
      if (!result) return;
      if (!result.ok) {
        context.setEditorWarnings(result.warnings);
        setMessage("receipts", result.message);
        return;
      }
      if (stored) {
        context.closeEditor();
        setMessage("receipts", EDITOR_SAVED_MESSAGE);
      }
    },

    openBooking(id) {
      const receipt = receiptById(id);
      if (receipt) setBooking({ receiptId: id, method: receipt.manualPaymentMethod || DEFAULT_METHOD, note: "" });
    },

    book() {
      if (!booking || !requireEditablePeriod(MANUAL_BOOKING_ACTION)) return;
      if (change((current) => bookReceiptManually(current, booking.receiptId, booking.method, booking.note))) {
        setMessage("receiptMatching", manualBookingMessage(booking.method));
        setBooking(null);
      }
    },

    unbook(id = booking?.receiptId) {
      if (!id || !requireEditablePeriod(REMOVE_MANUAL_BOOKING_ACTION)) return;
      if (change((current) => removeManualBooking(current, id))) {
        setMessage("receiptMatching", MANUAL_BOOKING_REMOVED_MESSAGE);
        setBooking(null);
      }
    },

    togglePrivate(id) {
      const receipt = receiptById(id);
      if (!receipt || !requireEditablePeriod(togglePrivateAction(receipt))) return;
      change((current) => toggleReceiptPrivate(current, id));
    },

    unlink(bookingId) {
      const id = editor.editingId;
      if (!id || !requireEditablePeriod(UNLINK_ACTION)) return;
      if (change((current) => unlinkReceiptFromBooking(current, id, bookingId))) {
        if (editor.form.bankTransactionId === bookingId) context.updateEditorForm({ bankTransactionId: "" });
        setMessage("receipts", UNLINKED_MESSAGE);
      }
    },

    remove(id) {
      if (!requireEditablePeriod(DELETE_RECEIPT_ACTION)) return;
      if (change((current) => deleteReceipt(current, id)) && editor.editingId === id) context.closeEditor();
    },
  };
}

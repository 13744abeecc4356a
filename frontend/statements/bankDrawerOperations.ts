// The operations of the bank page's drawers: the bank edit, the receipt for an outgoing booking,
// the incoming payment, and the receipt preview they open. Every change passes the work area's
// guard first and is applied to the document stored at that moment; a refusal is shown in the
// drawer that asked, so it never goes unnoticed behind the panel.

import type { AttachmentKind, LocalAttachment } from "../data/storageService";
import type { AppData } from "../data/types";
import { countryTaxProfile, type CountryTaxProfile } from "../data/taxProfiles";
import { activeBusiness, isAllBusinesses } from "../data/businesses";
import type { InvoicingData } from "../invoicing/types";
import type { ReceiptOperations, StateCell } from "../receipts/receiptOperations";
import type { ReceiptExtractionResult } from "../receipts/receiptPipeline";
import { unlinkReceiptFromBooking, UNLINK_ACTION, UNLINKED_MESSAGE } from "../receipts/receiptEditing";
import { amountOf } from "../workarea/figures";
import { receiptFormFromBooking, type MessageLine, type ReceiptAssignForm, type ReceiptWorkState } from "../workarea/frame";
import { activePeriodOf } from "../workarea/scope";
import { reopenPaidInvoices } from "./bankRules";
import { BANK_EDIT_ACTION, bankEditFormFromBooking, bankEditPeriods, emptyBankForm, saveBankEdit, type BankEditForm } from "./bankEdit";
import {
  ASSIGN_INVOICE_ACTION,
  assignWrittenInvoice,
  BOOK_INCOMING_ACTION,
  bookExternalInvoice as bookExternalInvoiceData,
  bookIncomingAsSales,
  emptyIncomeSplit,
  EXTERNAL_INVOICE_ACTION,
  externalInvoiceLines,
  INCOMING_DRAWER_START,
  markInvoicePaid,
  UNLINK_INVOICE_ACTION,
  unlinkIncomeInvoice,
  type IncomeSplitForm,
} from "./incomingPayments";
import {
  bookWithoutReceipt,
  formHoldsFile,
  IGNORE_DEBIT_ACTION,
  ignoreDebit,
  receiptAssignFigures,
  WITHOUT_RECEIPT_ACTION,
  withoutReceiptRefusal,
} from "./receiptAssign";

/**
 * What a bank row asked to open: the bank-edit drawer, the incoming-payment drawer (also for
 * removing an income document's link), or the preview of a receipt. The drawers show themselves
 * from this request.
 */
export type BankDrawerRequest =
  | { kind: "bankEdit" | "incomingPayment" | "unlinkIncomeDocument"; bookingId: string }
  | { kind: "receiptPreview"; receiptId: string };

export interface BankEditState {
  /** The booking being edited; empty while the drawer is closed. */
  bookingId: string;
  form: BankEditForm;
  /** A refusal of the last save (an unreadable amount, a locked month). */
  message: string;
}

export interface IncomingPaymentState {
  /** The booking shown; empty while the drawer is closed. */
  bookingId: string;
  search: string;
  /** The booking an invoice file is being picked or read for. */
  uploadBookingId: string;
  form: IncomeSplitForm;
  /** While an invoice file is read. */
  busy: boolean;
}

export interface BankDrawerState {
  bankEdit: BankEditState;
  incoming: IncomingPaymentState;
  /** The receipt shown in the preview drawer; empty when none. */
  previewReceiptId: string;
}

export function initialBankDrawerState(profile: Pick<CountryTaxProfile, "standardRate">): BankDrawerState {
  return {
    bankEdit: { bookingId: "", form: emptyBankForm(), message: "" },
    incoming: { bookingId: "", search: "", uploadBookingId: "", form: emptyIncomeSplit(profile), busy: false },
    previewReceiptId: "",
  };
}

export interface InvoiceReadingServices {
  extractReceipt(file: File, useProvider: boolean): Promise<ReceiptExtractionResult>;
  askReceiptProviderConsent(kind: string, file: File): boolean;
  now(): Date;
}

export interface BankDrawerContext {
  document: {
    getSnapshot(): { data: AppData };
    change(change: (data: AppData) => AppData): boolean;
  };
  state: StateCell<BankDrawerState>;
  receiptWork: StateCell<ReceiptWorkState>;
  receiptOperations: Pick<ReceiptOperations, "saveReceiptForBooking">;
  setMessage(line: MessageLine, text: string): void;
  /** The work area's guard for the action (and the other months it writes into): its refusal, or null when it allows. */
  guard(action: string, otherPeriodIds?: readonly string[]): string | null;
  invoicing(): InvoicingData;
  storeInvoicingData(next: InvoicingData): void;
  storeWorkAreaFile(file: File, kind: AttachmentKind): Promise<LocalAttachment | null>;
  services: InvoiceReadingServices;
}

export interface BankDrawerOperations {
  open(request: BankDrawerRequest | null): void;
  // bank edit
  updateBankEditForm(patch: Partial<BankEditForm>): void;
  saveBankEdit(): void;
  closeBankEdit(): void;
  // receipt for an outgoing booking
  updateAssignForm(patch: Partial<ReceiptAssignForm>): void;
  saveAssign(): void;
  ignoreAssignBooking(): void;
  closeAssign(): void;
  /** "Zuordnung lösen" of one receipt in either drawer. */
  unlinkReceipt(receiptId: string, bookingId: string): void;
  // incoming payment
  setIncomingSearch(text: string): void;
  updateIncomeSplit(patch: Partial<IncomeSplitForm>): void;
  assignInvoice(invoiceId: string): void;
  /** Remembers the booking the picked invoice file is meant for. */
  startInvoiceUpload(): void;
  bookExternalInvoice(file: File | null | undefined): Promise<void>;
  bookIncoming(): void;
  unlinkIncome(bookingId: string): void;
  closeIncomingDrawer(): void;
  closePreview(): void;
}

/** What the message shows when a reading failed: what went wrong, and what the user can do. */
export const READING_FAILED_HINT = "Bitte Rechnung prüfen oder den Zahlungseingang ohne Rechnung manuell buchen.";

export function createBankDrawerOperations(context: BankDrawerContext): BankDrawerOperations {
  const { state, setMessage, services } = context;
  const data = () => context.document.getSnapshot().data;
  const bookingById = (id: string) => (id ? data().bankTransactions.find((booking) => booking.id === id) : undefined);
  const profile = () => {
    const current = data();
    return countryTaxProfile(isAllBusinesses(current) ? current.company : activeBusiness(current));
  };
  const setBankEdit = (patch: Partial<BankEditState>) => state.set((current) => ({ ...current, bankEdit: { ...current.bankEdit, ...patch } }));
  const setIncoming = (patch: Partial<IncomingPaymentState>) => state.set((current) => ({ ...current, incoming: { ...current.incoming, ...patch } }));
  const setAssign = (update: (assign: ReceiptWorkState["assign"]) => ReceiptWorkState["assign"]) =>
    context.receiptWork.set((current) => ({ ...current, assign: update(current.assign) }));

  /** The guard for an incoming-payment action; its refusal also goes on the drawer's line. */
  const guardIncoming = (action: string) => {
    const refusal = context.guard(action);
    if (refusal) setMessage("invoiceLink", refusal);
    return !refusal;
  };

  function closeIncomingDrawer(): void {
    setIncoming({ bookingId: "", search: "", uploadBookingId: "", form: emptyIncomeSplit(profile()) });
  }

  function unlinkIncome(bookingId: string): void {
    if (!guardIncoming(UNLINK_INVOICE_ACTION)) return;
    context.document.change((current) => unlinkIncomeInvoice(current, bookingId) ?? current);
  }

  function open(request: BankDrawerRequest | null): void {
    if (!request) return;
    if (request.kind === "receiptPreview") {
      state.set((current) => ({ ...current, previewReceiptId: request.receiptId }));
      return;
    }
    if (request.kind === "unlinkIncomeDocument") {
      unlinkIncome(request.bookingId);
      return;
    }
    const booking = bookingById(request.bookingId);
    if (!booking) return;
    if (request.kind === "bankEdit") {
      setBankEdit({ bookingId: booking.id, form: bankEditFormFromBooking(booking, data().salesEntries), message: "" });
      return;
    }
    setIncoming({ bookingId: booking.id, search: "", uploadBookingId: "", form: emptyIncomeSplit(profile()), busy: false });
    setMessage("invoiceLink", INCOMING_DRAWER_START);
  }

  function saveBankEditForm(): void {
    const { bookingId, form } = state.get().bankEdit;
    if (!bookingId) return;
    const refusal = context.guard(BANK_EDIT_ACTION, bankEditPeriods(data(), bookingId, form));
    if (refusal) {
      setBankEdit({ message: refusal });
      return;
    }
    let message = "";
    context.document.change((current) => {
      const result = saveBankEdit(current, bookingId, form, services.now());
      if (result.ok) return result.data;
      message = result.message;
      return current;
    });
    if (message) setBankEdit({ message });
    else setBankEdit({ bookingId: "", form: emptyBankForm(), message: "" });
  }

  function saveAssign(): void {
    const { form } = context.receiptWork.get().assign;
    const booking = bookingById(form.bankTransactionId);
    if (!booking) return;
    if (formHoldsFile(form)) {
      context.receiptOperations.saveReceiptForBooking(booking, form, []);
      return;
    }
    const figures = receiptAssignFigures(form, booking, data().receipts);
    const refusal = withoutReceiptRefusal(figures);
    if (refusal) {
      setMessage("receiptForBooking", refusal.message);
      setAssign((assign) => ({ ...assign, warnings: refusal.issues }));
      return;
    }
    if (context.guard(WITHOUT_RECEIPT_ACTION)) return;
    if (context.document.change((current) => bookWithoutReceipt(current, booking.id, form, services.now()))) {
      setAssign((assign) => ({ ...assign, warnings: [], form: { ...assign.form, bankTransactionId: "" } }));
    }
  }

  function ignoreAssignBooking(): void {
    const bookingId = context.receiptWork.get().assign.form.bankTransactionId;
    if (!bookingById(bookingId) || context.guard(IGNORE_DEBIT_ACTION)) return;
    if (context.document.change((current) => ignoreDebit(current, bookingId, services.now()))) {
      setAssign((assign) => ({ ...assign, warnings: [], form: { ...assign.form, bankTransactionId: "" } }));
    }
  }

  function unlinkReceipt(receiptId: string, bookingId: string): void {
    if (context.guard(UNLINK_ACTION)) return;
    if (context.document.change((current) => unlinkReceiptFromBooking(current, receiptId, bookingId, services.now()))) {
      setMessage("receipts", UNLINKED_MESSAGE);
      // The receipt-assign form follows the booking's new rest.
      const assign = context.receiptWork.get().assign;
      const booking = bookingById(bookingId);
      if (booking && assign.form.bankTransactionId === bookingId && !formHoldsFile(assign.form)) {
        setAssign((current) => ({ ...current, form: receiptFormFromBooking(booking, data().receipts) }));
      }
    }
  }

  function assignInvoice(invoiceId: string): void {
    if (!guardIncoming(ASSIGN_INVOICE_ACTION)) return;
    const bookingId = state.get().incoming.bookingId;
    const invoicing = context.invoicing();
    const invoice = invoicing.invoices.find((candidate) => candidate.id === invoiceId);
    const booking = bookingById(bookingId);
    if (!invoice || !booking || !(amountOf(booking.amount) > 0)) return;
    const customer = invoicing.customers.find((candidate) => candidate.id === invoice.customerId);
    let fits = false;
    const stored = context.document.change((current) => {
      const result = assignWrittenInvoice(current, bookingId, invoice, customer, services.now());
      fits = result?.fits ?? false;
      return result?.data ?? current;
    });
    if (!stored) return;
    if (fits) {
      const paid = markInvoicePaid(invoicing, invoice.id);
      if (paid !== invoicing) context.storeInvoicingData(paid);
    }
    closeIncomingDrawer();
  }

  async function bookExternalInvoice(file: File | null | undefined): Promise<void> {
    const bookingId = state.get().incoming.uploadBookingId || state.get().incoming.bookingId;
    if (!file) {
      setIncoming({ uploadBookingId: "" });
      return;
    }
    try {
      if (!guardIncoming(EXTERNAL_INVOICE_ACTION)) return;
      const booking = bookingById(bookingId);
      if (!booking || !(amountOf(booking.amount) > 0)) return;
      setIncoming({ busy: true });
      setMessage("invoiceLink", `Rechnung "${file.name}" wird gelesen...`);
      const stored = await context.storeWorkAreaFile(file, "document");
      let result: ReceiptExtractionResult;
      try {
        const consent = services.askReceiptProviderConsent("Rechnung", file);
        result = await services.extractReceipt(file, consent);
      } catch (error) {
        const text = error instanceof Error && error.message ? error.message : "Rechnung konnte nicht gelesen werden.";
        setMessage("invoiceLink", `${text} ${READING_FAILED_HINT}`);
        return;
      }
      const lines = externalInvoiceLines(result.extracted, profile());
      if (!lines.ok) {
        setMessage("invoiceLink", lines.message);
        return;
      }
      // The month may have been locked while the file was read.
      if (!guardIncoming(EXTERNAL_INVOICE_ACTION)) return;
      const read = {
        fileName: file.name,
        attachmentId: stored?.id ?? "",
        values: result.extracted,
        warnings: result.warnings,
        provider: result.provider,
        lines: lines.lines,
      };
      if (context.document.change((current) => bookExternalInvoiceData(current, bookingId, read, services.now()) ?? current)) closeIncomingDrawer();
    } finally {
      setIncoming({ busy: false, uploadBookingId: "" });
    }
  }

  function bookIncoming(): void {
    if (!guardIncoming(BOOK_INCOMING_ACTION)) return;
    const { bookingId, form } = state.get().incoming;
    let refusal = "";
    let reopen: string | undefined;
    const stored = context.document.change((current) => {
      const result = bookIncomingAsSales(current, bookingId, form, services.now());
      if (!result) return current;
      if (!result.ok) {
        refusal = result.message;
        return current;
      }
      reopen = result.reopenInvoiceId;
      return result.data;
    });
    if (refusal) {
      setMessage("invoiceLink", refusal);
      return;
    }
    if (!stored) return;
    if (reopen) {
      const invoicing = context.invoicing();
      const reopened = reopenPaidInvoices(invoicing, [reopen]);
      if (reopened !== invoicing) context.storeInvoicingData(reopened);
    }
    closeIncomingDrawer();
  }

  return {
    open,
    updateBankEditForm: (patch) => state.set((current) => ({ ...current, bankEdit: { ...current.bankEdit, form: { ...current.bankEdit.form, ...patch } } })),
    saveBankEdit: saveBankEditForm,
    closeBankEdit: () => setBankEdit({ bookingId: "", form: emptyBankForm(), message: "" }),
    updateAssignForm: (patch) => setAssign((assign) => ({ ...assign, form: { ...assign.form, ...patch } })),
    saveAssign,
    ignoreAssignBooking,
    closeAssign: () => setAssign((assign) => ({ ...assign, form: { ...assign.form, bankTransactionId: "" } })),
    unlinkReceipt,
    setIncomingSearch: (search) => setIncoming({ search }),
    updateIncomeSplit: (patch) => state.set((current) => ({ ...current, incoming: { ...current.incoming, form: { ...current.incoming.form, ...patch } } })),
    assignInvoice,
    startInvoiceUpload: () => setIncoming({ uploadBookingId: state.get().incoming.bookingId }),
    bookExternalInvoice,
    bookIncoming,
    unlinkIncome,
    closeIncomingDrawer,
    closePreview: () => state.set((current) => ({ ...current, previewReceiptId: "" })),
  };
}

/** The drawer's booking when it is one of the active month; the drawers are open only then. */
export function bookingInActiveMonth(data: AppData, bookingId: string) {
  const period = activePeriodOf(data);
  if (!bookingId || !period) return undefined;
  return data.bankTransactions.find((booking) => booking.id === bookingId && booking.periodId === period.id);
}

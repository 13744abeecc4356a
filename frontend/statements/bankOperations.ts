// The operations of the bank statements page: reading a statement file, the automatic matching of
// receipts, the manual booking and the actions of a bank row. The page renders and calls; these
// pass the work area's guard, change the document stored at that moment (the rules write the
// audit entries) and set the page's message lines.

import { startReceiptMatchJob, updateReceiptMatchJob } from "../data/backgroundJobs";
import type { KeyValueStore } from "../data/browserStorage";
import type { AppData, BankTransaction, Receipt } from "../data/types";
import type { InvoicingData } from "../invoicing/types";
import { openReceiptAmount } from "../rules/allocation";
import { amountOf } from "../workarea/figures";
import { receiptFormFromBooking, type MessageLine, type ReceiptWorkState } from "../workarea/frame";
import type { BankFilters } from "../workarea/lists";
import { applyAutomaticMatching, AUTO_MATCH_ACTION, MATCH_FAILED_MESSAGE, matchingMessage, NO_BOOKINGS_MESSAGE, NO_RECEIPTS_MESSAGE } from "./autoMatching";
import {
  addManualBooking,
  closeWithoutReceipt,
  hidePrivateAction,
  linkReceipt,
  reopenPaidInvoices,
  showBusinessAction,
  togglePrivate,
  undoIncoming,
  undoOutgoing,
  type ManualBookingForm,
} from "./bankRules";
import { startStatementImport } from "./statementImportJob";

export const NO_FILE_LINE = "Noch keine Datei ausgelesen.";
const ALREADY_RUNNING = "Es läuft bereits eine Kontoauszuganalyse. Bitte warte kurz, bis sie fertig ist.";
const UNDONE_OUTGOING_LINE = "Ausgangsbuchung wurde zurückgebucht. Der Beleg ist nicht mehr zugeordnet.";

/** Open receipts for the matching button: open for a link, not booked without the bank, not private. */
export function isOpenReceiptForMatching(receipt: Receipt): boolean {
  return (
    (amountOf(receipt.grossAmount) <= 0 || openReceiptAmount(receipt) > 0) &&
    !receipt.manualBookedAt &&
    !receipt.manualPaymentMethod &&
    receipt.status !== "not_deductible"
  );
}

/** The import card of the page: shown while an import runs or once a file was picked here. */
export interface StatementImportCardState {
  fileName: string;
  picked: boolean;
  /** The last job's status is not shown (no file was picked after it). */
  forgotten: boolean;
}

export const NO_IMPORT_CARD: StatementImportCardState = { fileName: "", picked: false, forgotten: false };

/**
 * Whether a run is under way: set at once when it starts, so that a second click before the page
 * is drawn again does nothing; `shown` hands each change to the page.
 */
export function runningFlag(shown: (running: boolean) => void): { running(): boolean; set(running: boolean): void } {
  let running = false;
  return {
    running: () => running,
    set(next) {
      running = next;
      shown(next);
    },
  };
}

/** The work area and the page's own state as the bank operations see them, taken at one render. */
export interface BankOperationsContext {
  document: { data: AppData; dataKey: string };
  /** The bookings and receipts of the month shown, and the month. */
  scope: { bookings: readonly BankTransaction[]; receipts: readonly Receipt[]; activePeriod?: { id: string } | null };
  dataStore: KeyValueStore;
  change(change: (data: AppData) => AppData): boolean;
  requireEditablePeriod(action: string): boolean;
  setMessage(line: MessageLine, text: string): void;
  setBankFilters(update: (current: BankFilters) => BankFilters): void;
  setOpenPickerId(update: string | ((current: string) => string)): void;
  invoicing: InvoicingData;
  storeInvoicingData(next: InvoicingData): void;
  receiptWork: ReceiptWorkState;
  updateReceiptWork(update: (current: ReceiptWorkState) => ReceiptWorkState): void;
  manualBankForm: ManualBookingForm;
  statementImportBusy: boolean;
  setImportCard(update: (current: StatementImportCardState) => StatementImportCardState): void;
  /** Whether a matching run is under way; set at its start and end. */
  matching: { running(): boolean; set(running: boolean): void };
  /** Runs the work after the page has shown its busy state. */
  later(work: () => void, delayMs: number): void;
  startStatementImport: typeof startStatementImport;
  now(): Date;
}

export interface BankOperations {
  importStatementFile(file: File | null | undefined): void;
  runMatching(): void;
  saveManualBooking(): void;
  linkReceipt(bookingId: string, receiptId: string): void;
  noReceiptRequired(bookingId: string): void;
  togglePrivate(bookingId: string): void;
  attachReceipt(bookingId: string): void;
  undoIncoming(bookingId: string): void;
  undoOutgoing(bookingId: string): void;
}

export function createBankOperations(context: BankOperationsContext): BankOperations {
  const { change, requireEditablePeriod, setMessage, setOpenPickerId, scope } = context;

  return {
    importStatementFile(file) {
      if (!file) {
        context.setImportCard((current) => ({ ...current, fileName: "", forgotten: true }));
        setMessage("statements", NO_FILE_LINE);
        return;
      }
      if (context.statementImportBusy) {
        setMessage("statements", ALREADY_RUNNING);
        return;
      }
      context.setImportCard(() => ({ fileName: file.name, picked: true, forgotten: false }));
      setMessage(
        "statements",
        `Datei "${file.name}" wurde angenommen. Mehrseitige PDFs können wenige Minuten dauern. Du kannst währenddessen zu Belege wechseln.`,
      );
      // The month's lock does not stop an import.
      void context.startStatementImport(file, {
        periodId: scope.activePeriod?.id ?? "",
        dataStorageKey: context.document.dataKey,
        currentData: context.document.data,
        store: context.dataStore,
      });
    },

    runMatching() {
      if (context.matching.running()) return;
      const showOpen = () => context.setBankFilters((current) => ({ ...current, status: "open" }));
      if (scope.bookings.length === 0) {
        setMessage("receiptMatching", NO_BOOKINGS_MESSAGE);
        showOpen();
        return;
      }
      if (!scope.receipts.some(isOpenReceiptForMatching)) {
        setMessage("receiptMatching", NO_RECEIPTS_MESSAGE);
        showOpen();
        return;
      }
      if (!requireEditablePeriod(AUTO_MATCH_ACTION)) return;
      const started = startReceiptMatchJob("Belege werden den Kontoauszügen zugeordnet.");
      context.matching.set(true);
      setMessage("receiptMatching", "Belege werden mit Kontoauszügen abgeglichen...");
      updateReceiptMatchJob(started.id, { status: "running", step: "Offene Belege und Abbuchungen werden verglichen." });
      context.later(() => {
        try {
          let run = { candidates: 0, taken: 0 };
          change((current) => {
            const result = applyAutomaticMatching(current);
            run = { candidates: result.candidates, taken: result.taken };
            return result.data;
          });
          const { message, step } = matchingMessage(run);
          setMessage("receiptMatching", message);
          showOpen();
          updateReceiptMatchJob(started.id, { status: "done", finishedAt: context.now().toISOString(), step, matchCount: run.taken });
        } catch {
          setMessage("receiptMatching", MATCH_FAILED_MESSAGE);
          updateReceiptMatchJob(started.id, { status: "failed", finishedAt: context.now().toISOString(), step: "Bitte erneut versuchen.", matchCount: 0 });
        } finally {
          context.matching.set(false);
        }
      }, 100);
    },

    saveManualBooking() {
      if (!requireEditablePeriod("Manuelle Bankbuchung speichern")) return;
      const periodId = scope.activePeriod?.id;
      if (!periodId) return;
      change((current) => addManualBooking(current, periodId, context.manualBankForm));
    },

    linkReceipt(bookingId, receiptId) {
      if (!requireEditablePeriod("Offenen Beleg mit Bankbewegung verknüpfen")) return;
      let keepOpen = false;
      change((current) => {
        const result = linkReceipt(current, bookingId, receiptId);
        keepOpen = result?.keepPickerOpen ?? false;
        return result?.data ?? current;
      });
      if (!keepOpen) setOpenPickerId("");
    },

    noReceiptRequired(bookingId) {
      setOpenPickerId("");
      if (!requireEditablePeriod("Bankbuchung ohne Vorsteuer abschließen")) return;
      change((current) => closeWithoutReceipt(current, bookingId) ?? current);
    },

    togglePrivate(bookingId) {
      const booking = context.document.data.bankTransactions.find((item) => item.id === bookingId);
      if (!booking) return;
      const hiding = booking.status !== "ignored";
      if (!requireEditablePeriod(hiding ? hidePrivateAction : showBusinessAction)) return;
      change((current) => togglePrivate(current, bookingId) ?? current);
      if (hiding) setOpenPickerId((current) => (current === bookingId ? "" : current));
    },

    attachReceipt(bookingId) {
      const current = context.document.data;
      const booking = current.bankTransactions.find((item) => item.id === bookingId);
      if (!booking) return;
      context.updateReceiptWork((state) => ({
        ...state,
        assign: { ...state.assign, form: receiptFormFromBooking(booking, current.receipts), warnings: [] },
      }));
      setMessage("receiptForBooking", "Noch kein Beleg ausgelesen.");
      setOpenPickerId("");
    },

    undoIncoming(bookingId) {
      if (!requireEditablePeriod("Bankeingang zurückbuchen")) return;
      let invoiceId: string | undefined;
      const stored = change((current) => {
        const result = undoIncoming(current, bookingId);
        invoiceId = result?.invoiceId;
        return result?.data ?? current;
      });
      if (stored && invoiceId) {
        const reopened = reopenPaidInvoices(context.invoicing, [invoiceId]);
        if (reopened !== context.invoicing) context.storeInvoicingData(reopened);
      }
    },

    undoOutgoing(bookingId) {
      if (!requireEditablePeriod("Ausgangsbuchung zurückbuchen")) return;
      const stored = change((current) => undoOutgoing(current, bookingId) ?? current);
      setOpenPickerId((current) => (current === bookingId ? "" : current));
      if (stored && context.receiptWork.assign.form.bankTransactionId === bookingId) {
        context.updateReceiptWork((state) => ({ ...state, assign: { ...state.assign, form: { ...state.assign.form, bankTransactionId: "" } } }));
        setMessage("receiptForBooking", UNDONE_OUTGOING_LINE);
      }
    },
  };
}

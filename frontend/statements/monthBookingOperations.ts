// The operations on every booking of a month: deleting them all and ignoring all incoming ones.
// Each asks first; the confirmation names its own month, and that month's lock is checked when the
// user confirms, so a month switched while the dialog was open is never changed behind its lock.

import type { AppData, BankTransaction, Period } from "../data/types";
import type { InvoicingData } from "../invoicing/types";
import { round2 } from "../data/money";
import type { MessageLine } from "../workarea/frame";
import { DELETE_ALL_ACTION, deleteAllBookingsOfPeriod } from "../workarea/frame";
import type { BankFilters } from "../workarea/lists";
import { IGNORE_INCOMING_ACTION, ignoreAllIncoming, incomingToIgnore, reopenPaidInvoices, type IgnoreIncomingConfirmation } from "./bankRules";

export interface DeleteAllConfirmation {
  periodId: string;
  periodLabel: string;
  count: number;
}

/** The work area as these operations see it, taken at one render. */
export interface MonthBookingContext {
  scope: { activePeriod: Pick<Period, "id" | "label"> | undefined; bookings: readonly BankTransaction[] };
  /** The document stored now. */
  data(): AppData;
  change(change: (data: AppData) => AppData): boolean;
  requireEditablePeriod(action: string, otherPeriodIds?: readonly string[]): boolean;
  setMessage(line: MessageLine, text: string): void;
  deleteAllConfirmation: DeleteAllConfirmation | null;
  setDeleteAllConfirmation(confirmation: DeleteAllConfirmation | null): void;
  ignoreIncomingConfirmation: IgnoreIncomingConfirmation | null;
  setIgnoreIncomingConfirmation(confirmation: IgnoreIncomingConfirmation | null): void;
  invoicing: InvoicingData;
  storeInvoicingData(next: InvoicingData): void;
  closeAssignFormForDeletedBookings(deletedIds: readonly string[]): void;
  /** The booking the incoming-payment drawer shows; empty while it is closed. */
  incomingDrawerBookingId(): string;
  closeIncomingDrawer(): void;
  setBankFilters(update: (current: BankFilters) => BankFilters): void;
}

export interface MonthBookingOperations {
  openDeleteAll(): void;
  confirmDeleteAll(): void;
  openIgnoreIncoming(): void;
  confirmIgnoreIncoming(): void;
}

export function createMonthBookingOperations(context: MonthBookingContext): MonthBookingOperations {
  const { scope, change, requireEditablePeriod, setMessage } = context;
  return {
    openDeleteAll() {
      const { activePeriod, bookings } = scope;
      const count = activePeriod ? bookings.filter((booking) => booking.periodId === activePeriod.id).length : 0;
      if (activePeriod && count > 0) context.setDeleteAllConfirmation({ periodId: activePeriod.id, periodLabel: activePeriod.label, count });
    },

    confirmDeleteAll() {
      const confirmation = context.deleteAllConfirmation;
      context.setDeleteAllConfirmation(null);
      if (!confirmation || !requireEditablePeriod(DELETE_ALL_ACTION, [confirmation.periodId])) return;
      let deleted = 0;
      let deletedIds: string[] = [];
      const stored = change((current) => {
        const result = deleteAllBookingsOfPeriod(current, confirmation.periodId);
        deleted = result.deletedIds.length;
        deletedIds = result.deletedIds;
        return result.data;
      });
      if (stored && deleted > 0) {
        context.closeAssignFormForDeletedBookings(deletedIds);
        setMessage("statements", `${deleted} Kontoauszug-Buchung(en) wurden gelöscht.`);
      }
    },

    openIgnoreIncoming() {
      const { activePeriod } = scope;
      if (!activePeriod) return;
      const doomed = incomingToIgnore(context.data(), activePeriod.id);
      if (doomed.length === 0) return;
      const total = round2(doomed.reduce((sum, booking) => sum + booking.amount, 0));
      context.setIgnoreIncomingConfirmation({ periodId: activePeriod.id, periodLabel: activePeriod.label, count: doomed.length, total });
    },

    confirmIgnoreIncoming() {
      const confirmation = context.ignoreIncomingConfirmation;
      context.setIgnoreIncomingConfirmation(null);
      if (!confirmation || !requireEditablePeriod(IGNORE_INCOMING_ACTION, [confirmation.periodId])) return;
      let result: ReturnType<typeof ignoreAllIncoming> = null;
      const stored = change((current) => {
        result = ignoreAllIncoming(current, confirmation.periodId);
        return result?.data ?? current;
      });
      const done = result as ReturnType<typeof ignoreAllIncoming>;
      if (!stored || !done) return;
      const reopened = reopenPaidInvoices(context.invoicing, done.invoiceIds);
      if (reopened !== context.invoicing) context.storeInvoicingData(reopened);
      if (done.ignoredIds.includes(context.incomingDrawerBookingId())) context.closeIncomingDrawer();
      context.setBankFilters((current) => ({ ...current, direction: "incoming", status: "ignored", issue: null }));
      setMessage("statements", `${done.ignoredIds.length} Eingangsbuchung(en) wurden ignoriert.`);
    },
  };
}

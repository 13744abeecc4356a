// The operations of the month closing: marking the month ready for filing, locking it with its
// figures and reopening it. Each passes the guard first and changes the document stored at that
// moment; the period rules write the audit entries.

import type { AppData } from "../../data/types";
import { summaryInView } from "../figures";
import { lockActivePeriod, MONTH_STATUS_ACTION, reopenActivePeriod, setPeriodStatus } from "../frame";
import { workAreaScope } from "../scope";

export interface MonthOperationsContext {
  change(change: (data: AppData) => AppData): boolean;
  requireEditablePeriod(action: string): boolean;
  requireSingleBusiness(action: string): boolean;
  setReopenDialogOpen(open: boolean): void;
  setWarningsAccepted(accepted: boolean): void;
}

export interface MonthOperations {
  markMonthReady(): void;
  lockMonth(): void;
  reopenMonth(): void;
}

export function createMonthOperations(context: MonthOperationsContext): MonthOperations {
  const { change, requireEditablePeriod, requireSingleBusiness } = context;
  return {
    // A locked month keeps its status: the guard refuses with the lock's text.
    markMonthReady() {
      if (!requireEditablePeriod(MONTH_STATUS_ACTION)) return;
      change((current) => setPeriodStatus(current, "ready_for_elster"));
    },

    // Locking and reopening act on one business's month; in the view of all businesses the lock
    // would record the figures of all businesses, so both are refused there like marking ready.
    lockMonth() {
      if (!requireSingleBusiness(MONTH_STATUS_ACTION)) return;
      change((current) => lockActivePeriod(current, summaryInView(workAreaScope(current))));
    },

    reopenMonth() {
      context.setReopenDialogOpen(false);
      if (!requireSingleBusiness(MONTH_STATUS_ACTION)) return;
      if (change((current) => reopenActivePeriod(current))) context.setWarningsAccepted(false);
    },
  };
}

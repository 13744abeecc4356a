// The reconciliation of a month's outgoing bookings with their receipts: one row per booking that
// is not ignored, with its balance and status, and the count of rows by status. The bank page and
// the export page show it; the CSV export writes it.

import type { BankTransaction, Receipt } from "../data/types";
import { receiptsByBooking, transactionBalance, type TransactionBalance } from "../rules/allocation";
import { reconciliationStatus, type ReconciliationStatus } from "../rules/bankStatus";
import { amountOf } from "./figures";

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

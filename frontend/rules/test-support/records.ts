// Small builders of bank bookings and receipts for the rules' tests: every field a rule does not
// read has a plain default, so a test names only what it is about.

import type { BankAllocation, BankTransaction, Receipt } from "../../data/types";

export function booking(fields: Partial<BankTransaction> & { id: string; amount: number }): BankTransaction {
  return {
    periodId: "2026-03",
    date: "2026-03-15",
    bookingText: "",
    status: fields.amount < 0 ? "receipt_missing" : "new",
    ...fields,
  };
}

export function receipt(fields: Partial<Receipt> & { id: string; grossAmount: number }): Receipt {
  return {
    periodId: "2026-03",
    supplier: "",
    invoiceDate: "2026-03-14",
    netAmount: 0,
    vatAmount: 0,
    vatRate: 19,
    status: "checked",
    ...fields,
  };
}

/** Allocations of a receipt given as [booking id, amount] pairs. */
export function allocations(...parts: Array<[string, number]>): BankAllocation[] {
  return parts.map(([bankTransactionId, amount], index) => ({
    id: `receipt-bank-allocation-${bankTransactionId}-${1773532800000 + index}`,
    bankTransactionId,
    amount,
    createdAt: "2026-03-15T10:00:00.000Z",
  }));
}

// How much of a receipt is paid by which bank booking, and whether a booking is covered by its
// receipts. A receipt's `bankAllocations` are its links; only a receipt without any allocation is
// read through the older single link `bankTransactionId`, which counts with the whole gross.
// Every sum is rounded to cents, and a booking counts as balanced within 1 EUR.

import type { BankTransaction, Receipt } from "../data/types";
import { round2 } from "../data/money";

/** How a booking is covered by the receipts allocated to it. */
export interface TransactionBalance {
  transactionId: string;
  /** The receipts allocated to the booking, in receipt-list order. */
  receiptIds: string[];
  receiptCount: number;
  /** Sum of the allocated amounts. */
  receiptGrossTotal: number;
  /** Input VAT of the allocated parts. */
  receiptVatTotal: number;
  /** |remainingAmount|. */
  delta: number;
  /** Booking's absolute amount minus `receiptGrossTotal`; negative when the receipts exceed it. */
  remainingAmount: number;
  hasUncheckedReceipts: boolean;
  isBalanced: boolean;
}

/** The largest difference between a booking and its receipts that still counts as balanced. */
export const BALANCE_TOLERANCE = 1;

/** Receipt statuses that settle a booking; any other status leaves it unchecked. */
export function isSettledReceiptStatus(status: string): boolean {
  return status === "checked" || status === "not_deductible";
}

/** A stored amount that is not a number (damaged data) counts as nothing. */
function amountOf(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

/** Everything allocated of a receipt, to any booking. */
export function totalAllocatedAmount(receipt: Receipt): number {
  const allocations = receipt.bankAllocations ?? [];
  if (allocations.length > 0) {
    return round2(allocations.reduce((sum, allocation) => sum + Math.max(0, amountOf(allocation.amount)), 0));
  }
  return receipt.bankTransactionId ? round2(amountOf(receipt.grossAmount)) : 0;
}

/** The part of the receipt allocated to the booking. Allocations, when present, override the older link. */
export function allocatedAmount(receipt: Receipt, transactionId: string): number {
  const allocations = receipt.bankAllocations ?? [];
  if (allocations.length > 0) {
    let sum = 0;
    for (const allocation of allocations) {
      if (allocation.bankTransactionId === transactionId) sum += Math.max(0, amountOf(allocation.amount));
    }
    return round2(sum);
  }
  return receipt.bankTransactionId === transactionId ? round2(amountOf(receipt.grossAmount)) : 0;
}

export function isAllocatedTo(receipt: Receipt, transactionId: string): boolean {
  return allocatedAmount(receipt, transactionId) > 0;
}

/** Gross minus everything allocated, at least 0. */
export function openReceiptAmount(receipt: Receipt): number {
  return Math.max(0, round2(amountOf(receipt.grossAmount) - totalAllocatedAmount(receipt)));
}

/** Everything allocated reaches the gross up to one cent. */
export function isFullyAllocated(receipt: Receipt): boolean {
  return totalAllocatedAmount(receipt) >= round2(amountOf(receipt.grossAmount) - 0.01);
}

/** The coverage of a booking by the receipts allocated to it. */
export function transactionBalance(booking: BankTransaction, receipts: readonly Receipt[]): TransactionBalance {
  const receiptIds: string[] = [];
  let grossTotal = 0;
  let vatTotal = 0;
  let hasUncheckedReceipts = false;
  for (const receipt of receipts) {
    const allocated = allocatedAmount(receipt, booking.id);
    if (allocated <= 0) continue;
    receiptIds.push(receipt.id);
    grossTotal += allocated;
    const gross = amountOf(receipt.grossAmount);
    if (receipt.status !== "not_deductible" && gross > 0) {
      vatTotal += amountOf(receipt.vatAmount) * Math.min(1, allocated / gross);
    }
    if (!isSettledReceiptStatus(receipt.status)) hasUncheckedReceipts = true;
  }
  const receiptGrossTotal = round2(grossTotal);
  const remainingAmount = round2(round2(Math.abs(amountOf(booking.amount))) - receiptGrossTotal);
  const delta = round2(Math.abs(remainingAmount));
  return {
    transactionId: booking.id,
    receiptIds,
    receiptCount: receiptIds.length,
    receiptGrossTotal,
    receiptVatTotal: round2(vatTotal),
    delta,
    remainingAmount,
    hasUncheckedReceipts,
    isBalanced: receiptIds.length > 0 && delta <= BALANCE_TOLERANCE && !hasUncheckedReceipts,
  };
}

/**
 * The receipts allocated to each booking, in receipt-list order. `transactionBalance` of a booking
 * over its entry gives the same result as over the whole list; callers that balance every booking
 * use it to look at each receipt once instead of once per booking.
 */
export function receiptsByBooking(receipts: readonly Receipt[]): Map<string, Receipt[]> {
  const index = new Map<string, Receipt[]>();
  const add = (transactionId: string, receipt: Receipt) => {
    const list = index.get(transactionId);
    if (!list) index.set(transactionId, [receipt]);
    else if (list[list.length - 1] !== receipt) list.push(receipt);
  };
  for (const receipt of receipts) {
    const allocations = receipt.bankAllocations ?? [];
    if (allocations.length > 0) {
      for (const allocation of allocations) add(allocation.bankTransactionId, receipt);
    } else if (receipt.bankTransactionId) {
      add(receipt.bankTransactionId, receipt);
    }
  }
  return index;
}

// The status of every bank booking and what settles it. Outgoing bookings are settled by
// receipts: `allocateReceipt` and `removeBookingAllocation` change a receipt's links, and
// `recomputeBankStatus` derives status, first receipt and review note of every outgoing booking
// from those links after any change. Incoming bookings are settled by sales entries and are
// never touched here. (The status labels live with the other record labels in data/records.)

import { randomBase36 } from "../data/ids";
import type { BankTransaction, Receipt, SalesEntry } from "../data/types";
import {
  BALANCE_TOLERANCE,
  openReceiptAmount,
  receiptsByBooking,
  transactionBalance,
  type TransactionBalance,
} from "./allocation";
import { formatMoney, round2 } from "../data/money";
import { normalizeSearchText } from "./search";

export type ReconciliationStatus = "balanced" | "unchecked" | "partial" | "manual_bank_booking" | "no_input_vat" | "missing";

const RECONCILIATION_STATUS_LABELS: Record<ReconciliationStatus, string> = {
  balanced: "ausgeglichen",
  unchecked: "Beleg noch ungeprüft",
  partial: "teilweise / Differenz",
  manual_bank_booking: "manuell ohne Beleg gebucht",
  no_input_vat: "ohne Vorsteuer abgeschlossen",
  missing: "Beleg fehlt",
};

export function reconciliationStatusLabel(status: ReconciliationStatus): string {
  return RECONCILIATION_STATUS_LABELS[status];
}

// ---------------------------------------------------------------------------------------------
// Allocation

/**
 * The receipt with (a further) part of it allocated to an outgoing booking: as much as both
 * still have open (each its full amount when nothing of it is open any more), against the
 * receipt list before the change. The older single link goes, and the receipt counts as checked
 * unless it is not deductible. Nothing to allocate gives the receipt unchanged.
 */
export function allocateReceipt(
  receipt: Receipt,
  booking: BankTransaction,
  receipts: readonly Receipt[],
  note: string,
  now: Date = new Date(),
): Receipt {
  const bookingOpen = Math.max(0, round2(transactionBalance(booking, receipts).remainingAmount));
  const receiptOpen = openReceiptAmount(receipt);
  const amount = round2(
    Math.min(
      bookingOpen > 0 ? bookingOpen : round2(Math.abs(booking.amount)),
      receiptOpen > 0 ? receiptOpen : round2(receipt.grossAmount),
    ),
  );
  if (!(amount > 0)) return receipt;

  const allocations = receipt.bankAllocations ?? [];
  const existing = allocations.findIndex((allocation) => allocation.bankTransactionId === booking.id);
  const bankAllocations =
    existing >= 0
      ? allocations.map((allocation, index) =>
          index === existing ? { ...allocation, amount: round2(allocation.amount + amount), note } : allocation,
        )
      : [
          ...allocations,
          {
            id: `receipt-bank-allocation-${booking.id}-${now.getTime()}-${randomBase36(5)}`,
            bankTransactionId: booking.id,
            amount,
            createdAt: now.toISOString(),
            note,
          },
        ];
  const { bankTransactionId: _olderLink, ...rest } = receipt;
  return {
    ...rest,
    bankAllocations,
    status: receipt.status === "not_deductible" ? "not_deductible" : "checked",
  };
}

/** The receipt without any link to the booking; its status stays. */
export function removeBookingAllocation(receipt: Receipt, transactionId: string): Receipt {
  const { bankAllocations, bankTransactionId, ...rest } = receipt;
  const kept = (bankAllocations ?? []).filter((allocation) => allocation.bankTransactionId !== transactionId);
  return {
    ...rest,
    ...(kept.length > 0 ? { bankAllocations: kept } : {}),
    ...(bankTransactionId && bankTransactionId !== transactionId ? { bankTransactionId } : {}),
  };
}

// ---------------------------------------------------------------------------------------------
// Status of outgoing bookings

const isOutgoingToSettle = (booking: BankTransaction) => booking.amount < 0 && booking.status !== "ignored";

/** The review note of an outgoing booking the user closed without input VAT ("Kein Beleg erforderlich"). */
export const NO_RECEIPT_NOTE = "Bewusst ohne Vorsteuer abgeschlossen. Kein Beleg/Vorsteuerabzug für die UStVA.";
const NO_RECEIPT_NOTE_START = "Bewusst ohne Vorsteuer abgeschlossen.";

/**
 * True when the user settled the outgoing booking without a receipt: closed without input VAT or
 * booked by hand with its own input VAT. Only these decisions keep a booking without receipts
 * cleared; one that was cleared by its receipts, or as an incoming payment before its amount
 * turned negative, is open again once no receipt is left. (Notes about later changes are appended,
 * so the decision's note stays at the start.)
 */
export function isNoReceiptDecision(booking: BankTransaction): boolean {
  return Boolean(booking.manualInputVat) || (booking.reviewNote ?? "").startsWith(NO_RECEIPT_NOTE_START);
}

function withStatus(booking: BankTransaction, balance: TransactionBalance): BankTransaction {
  const { receiptId: _firstReceipt, ...unlinked } = booking;
  const { manualInputVat: _manualInputVat, ...rest } = unlinked;
  const count = balance.receiptCount;
  if (count === 0) {
    // Closed without input VAT or booked by hand: that decision stands until a receipt arrives.
    if (booking.status === "cleared" && isNoReceiptDecision(booking)) return unlinked;
    return {
      ...rest,
      status: "receipt_missing",
      reviewNote: "Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen.",
    };
  }
  const linked = { ...rest, receiptId: balance.receiptIds[0] };
  if (balance.isBalanced) {
    return {
      ...linked,
      status: "cleared",
      reviewNote: `${count} Beleg(e) zugeordnet. Summe ${formatMoney(balance.receiptGrossTotal)} passt zur Bankbuchung.`,
    };
  }
  if (balance.delta <= BALANCE_TOLERANCE) {
    return {
      ...linked,
      status: "new",
      reviewNote: `${count} Beleg(e) zugeordnet. Summe passt, aber mindestens ein Beleg ist noch nicht geprüft.`,
    };
  }
  return {
    ...linked,
    status: "receipt_missing",
    reviewNote:
      `${count} Beleg(e) zugeordnet: ${formatMoney(balance.receiptGrossTotal)} von ${formatMoney(Math.abs(booking.amount))}.` +
      ` Rest/Differenz ${formatMoney(balance.remainingAmount)}.`,
  };
}

/**
 * The bookings with status, first receipt and review note of every outgoing, not ignored booking
 * derived anew from the receipts; every other booking is returned as it is (the same object).
 */
export function recomputeBankStatus(bookings: readonly BankTransaction[], receipts: readonly Receipt[]): BankTransaction[] {
  const linkedReceipts = receiptsByBooking(receipts);
  return bookings.map((booking) =>
    isOutgoingToSettle(booking)
      ? withStatus(booking, transactionBalance(booking, linkedReceipts.get(booking.id) ?? []))
      : booking,
  );
}

/** An outgoing booking that is neither cleared nor ignored and is not balanced by its receipts. */
export function bookingNeedsReceipt(booking: BankTransaction, receipts: readonly Receipt[]): boolean {
  if (!(booking.amount < 0) || booking.status === "cleared" || booking.status === "ignored") return false;
  return !transactionBalance(booking, receipts).isBalanced;
}

/** Where an outgoing booking stands in the reconciliation; callers leave ignored bookings out. */
export function reconciliationStatus(booking: BankTransaction, balance: TransactionBalance): ReconciliationStatus {
  if (balance.isBalanced) return "balanced";
  if (balance.receiptCount > 0) return balance.hasUncheckedReceipts ? "unchecked" : "partial";
  if (booking.manualInputVat) return "manual_bank_booking";
  if (booking.status === "cleared") return "no_input_vat";
  return "missing";
}

// ---------------------------------------------------------------------------------------------
// Sales entries made from a booking

// What follows "sale-bank-" + booking id + "-": the source of the entry.
const SALE_SOURCE = /^(?:document|mixed|invoice-.+|\d+(?:\.\d+)?)$/;

/**
 * True when the sales entry was made from that booking. The rest of the id must name a source,
 * so that an entry of the booking "X-dup-2" is not taken for one of the booking "X".
 */
export function isSaleFromBooking(transactionId: string, entry: SalesEntry): boolean {
  const prefix = `sale-bank-${transactionId}-`;
  return entry.id.startsWith(prefix) && SALE_SOURCE.test(entry.id.slice(prefix.length));
}

/**
 * True when an incoming booking counts as a sale: a sales entry was made from it (a written or an
 * external invoice assigned, or booked by hand as sales). Every page counts sales from the bank so.
 */
export function isBookedAsSale(booking: BankTransaction, entries: readonly SalesEntry[]): boolean {
  return booking.amount > 0 && saleOfBooking(booking.id, entries) !== undefined;
}

export function saleOfBooking(transactionId: string, entries: readonly SalesEntry[]): SalesEntry | undefined {
  return entries.find((entry) => isSaleFromBooking(transactionId, entry));
}

// ---------------------------------------------------------------------------------------------
// Name similarity

/**
 * The share (0 to 1) of the name's words of three or more characters that occur anywhere in the
 * text, both in search form: "Kaffee Rösterei GmbH" in "Lastschrift KAFFEE ROESTEREI 12" is 2/3.
 */
export function customerNameSimilarity(name: string | null | undefined, text: string | null | undefined): number {
  const words = normalizeSearchText(name)
    .split(" ")
    .filter((word) => word.length >= 3);
  const normalizedText = normalizeSearchText(text);
  if (!words.length || !normalizedText) return 0;
  return words.filter((word) => normalizedText.includes(word)).length / words.length;
}

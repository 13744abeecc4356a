// "Belege zuordnen": links open receipts to open outgoing bookings of the active month where the
// match is safe, one receipt to one booking. The pairs are computed and applied on the document
// current at that moment, inside one change, so an import stored in between is never overwritten.

import { makeAccountingAuditEntry, prependAuditEntries } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import type { AccountingAuditEntry, AppData, BankTransaction, Receipt } from "../data/types";
import { openReceiptAmount, receiptsByBooking, transactionBalance } from "../rules/allocation";
import { allocateReceipt, recomputeBankStatus } from "../rules/bankStatus";
import { suggestReceiptMatches, type MatchSuggestion } from "../rules/matching";
import { round2 } from "../data/money";
import { isOpenForAssignment } from "../workarea/lists";
import { workAreaScope } from "../workarea/scope";
import { receiptLabel } from "./bankRules";

export const AUTO_MATCH_ACTION = "Belege automatisch mit Kontoauszug abgleichen";
export const AUTO_MATCH_NOTE = "Automatisch mit Kontoauszug abgeglichen.";
export const NO_BOOKINGS_MESSAGE = "Noch kein Kontoauszug im aktiven Monat vorhanden.";
export const NO_RECEIPTS_MESSAGE = "Keine offenen Belege im aktuellen Monat vorhanden. Lade zuerst Belege hoch.";
export const MATCH_FAILED_MESSAGE = "Belegabgleich konnte nicht abgeschlossen werden. Bitte erneut versuchen.";

/**
 * Open outgoing bookings still to cover. Bookings that are "cleared" (closed without input VAT or
 * booked by hand) are left alone, so that matching never drops their manual input VAT.
 */
export function isMatchableBooking(booking: BankTransaction, receipts: readonly Receipt[]): boolean {
  if (booking.amount >= 0 || booking.status === "ignored" || booking.status === "cleared") return false;
  const balance = transactionBalance(booking, receipts);
  return !balance.isBalanced && round2(balance.remainingAmount) > 1;
}

/**
 * The candidates: every open outgoing booking with its amount set to minus its open rest (minus
 * its absolute amount while no receipt is linked), against the open receipts.
 */
export function matchOpenBookings(bookings: readonly BankTransaction[], receipts: readonly Receipt[]): MatchSuggestion[] {
  // Each booking is weighed against the receipts linked to it only: the same figures as against
  // all receipts, without going through every receipt for every booking.
  const linked = receiptsByBooking(receipts);
  const open = bookings.flatMap((booking) => {
    const own = linked.get(booking.id) ?? [];
    if (!isMatchableBooking(booking, own)) return [];
    const balance = transactionBalance(booking, own);
    const rest = balance.receiptCount > 0 ? Math.max(0, round2(balance.remainingAmount)) : Math.abs(booking.amount);
    return [{ ...booking, amount: -rest }];
  });
  return suggestReceiptMatches(open, receipts.filter(isOpenForAssignment));
}

/** Walks the assignable pairs best first and takes a pair only when neither side was taken before. */
export function choosePairs(suggestions: readonly MatchSuggestion[]): MatchSuggestion[] {
  const bookings = new Set<string>();
  const receipts = new Set<string>();
  const taken: MatchSuggestion[] = [];
  for (const suggestion of suggestions) {
    if (!suggestion.autoAssignable) continue;
    if (bookings.has(suggestion.transactionId) || receipts.has(suggestion.receiptId)) continue;
    bookings.add(suggestion.transactionId);
    receipts.add(suggestion.receiptId);
    taken.push(suggestion);
  }
  return taken;
}

export interface MatchRun {
  data: AppData;
  candidates: number;
  taken: number;
}

/** The matching over the active month of the document: the changed document and the counts. */
export function applyAutomaticMatching(data: AppData, now: Date = new Date()): MatchRun {
  const scope = workAreaScope(data);
  const periodId = scope.activePeriod?.id;
  const bookings = scope.bookings.filter((booking) => booking.periodId === periodId);
  const receipts = scope.receipts.filter((receipt) => receipt.periodId === periodId);
  const suggestions = matchOpenBookings(bookings, receipts);
  const pairs = choosePairs(suggestions);
  if (pairs.length === 0) return { data, candidates: suggestions.length, taken: 0 };

  const before = data.receipts;
  const bookingsById = new Map(data.bankTransactions.map((booking) => [booking.id, booking]));
  const allocated = new Map<string, Receipt>();
  for (const pair of pairs) {
    const receipt = before.find((item) => item.id === pair.receiptId);
    const booking = bookingsById.get(pair.transactionId);
    if (!receipt || !booking || openReceiptAmount(receipt) <= 0) continue;
    allocated.set(receipt.id, allocateReceipt(receipt, booking, before, AUTO_MATCH_NOTE, now));
  }
  const nextReceipts = before.map((receipt) => allocated.get(receipt.id) ?? receipt);
  const bankTransactions = recomputeBankStatus(data.bankTransactions, nextReceipts);
  const timestamp = now.toISOString();
  const businessId = activeBusiness(data).id;
  const entries: AccountingAuditEntry[] = pairs.flatMap((pair) => {
    const booking = bookingsById.get(pair.transactionId);
    const receipt = before.find((item) => item.id === pair.receiptId);
    if (!booking || !receipt) return [];
    return [
      makeAccountingAuditEntry({
        businessId,
        periodId: booking.periodId,
        entityType: "bank_transaction",
        entityId: booking.id,
        entityLabel: booking.bookingText,
        action: "assigned",
        reason: "Beleg automatisch mit Kontoauszug abgeglichen",
        changes: [{ field: "receipt", label: "Beleg", before: "Nicht zugeordnet", after: receiptLabel(receipt) }],
        timestamp,
      }),
    ];
  });
  return {
    data: prependAuditEntries({ ...data, receipts: nextReceipts, bankTransactions }, entries),
    candidates: suggestions.length,
    taken: pairs.length,
  };
}

export function matchingMessage(run: Pick<MatchRun, "candidates" | "taken">): { message: string; step: string } {
  if (run.taken > 0) {
    return {
      message: `${run.taken} Beleg(e) automatisch zugeordnet. Offene Kontoauszugszeilen sind weiterhin im Reiter Offen sichtbar.`,
      step: `${run.taken} Beleg(e) automatisch zugeordnet.`,
    };
  }
  if (run.candidates > 0) {
    return {
      message: `${run.candidates} mögliche Treffer gefunden, aber keiner war sicher genug. Offene Zeilen bleiben sichtbar.`,
      step: `${run.candidates} mögliche Treffer gefunden, aber keine sichere Auto-Zuordnung.`,
    };
  }
  return {
    message: "Keine passenden Belege zum Kontoauszug gefunden. Offene Abbuchungen bleiben sichtbar.",
    step: "Keine passenden Belege gefunden.",
  };
}

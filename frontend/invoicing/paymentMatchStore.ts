// The proposals of a business's last payment matching, kept in browser storage beside its invoicing
// document. Every write is announced by a window event that the payments view listens to. A stored
// text that cannot be read is copied to the side key of unreadable data before it is removed, so
// nothing vanishes without a trace; entries that could not be shown are left out when reading.

import { appDataForDisplay } from "../data/appDataStore";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { getActiveBusinessId } from "../data/businesses";
import { currentDataKey } from "../data/localAccounts";
import { isRecord } from "../data/types";
import { paymentMatchKey, setAsideUnreadable } from "./invoicingStore";
import type { PaymentMatch } from "./paymentMatching";

export const PAYMENT_MATCH_DATA_EVENT = "tolmek-payment-match-data-changed";

export interface PaymentMatchDataDetail {
  matchCount: number;
}

/** The business whose proposals a call without business id reads or writes: the active one. */
export function activeInvoicingBusinessId(store: KeyValueStore = browserStorage): string {
  return getActiveBusinessId(appDataForDisplay(store, currentDataKey(store)));
}

/** An entry the payments view can show: a record whose invoice copy has a text id and date. */
function isShowableMatch(entry: unknown): entry is PaymentMatch {
  if (!isRecord(entry) || !isRecord(entry.invoice)) return false;
  return typeof entry.invoice.id === "string" && typeof entry.invoice.invoiceDate === "string";
}

/** The stored proposals of the business (the active one by default); the empty list when there are none. */
export function loadPaymentMatches(
  store: KeyValueStore = browserStorage,
  businessId?: string,
  now: Date = new Date(),
): PaymentMatch[] {
  const key = paymentMatchKey(store, businessId);
  const text = store.getItem(key);
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    setAsideUnreadable(store, key, text, now);
    return [];
  }
  return Array.isArray(parsed) ? parsed.filter(isShowableMatch) : [];
}

/** Stores the proposals for the business (the active one by default) and announces their number. */
export function savePaymentMatches(
  store: KeyValueStore = browserStorage,
  matches: readonly PaymentMatch[],
  businessId?: string,
): void {
  store.setItem(paymentMatchKey(store, businessId), JSON.stringify(matches));
  if (typeof window === "undefined" || typeof window.dispatchEvent !== "function") return;
  const detail: PaymentMatchDataDetail = { matchCount: matches.length };
  window.dispatchEvent(new CustomEvent(PAYMENT_MATCH_DATA_EVENT, { detail }));
}

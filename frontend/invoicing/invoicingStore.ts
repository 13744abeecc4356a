// Where the invoicing module keeps its documents: one per local account and business, in browser
// storage under the account's data key, ":rechnungsvardon:" and the business id. The view of all
// businesses never has a document of its own. A stored text that cannot be read is copied to a
// side key before it is removed, so no invoice is lost without a trace; the older store of earlier
// versions is copied to the first business once and left in place.

import { normalizeAppData } from "../data/appData";
import { appDataForDisplay } from "../data/appDataStore";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { getActiveBusinessId, listBusinesses } from "../data/businesses";
import { currentDataKey } from "../data/localAccounts";
import { APP_DATA_KEY, UNREADABLE_DATA_KEY_PREFIX } from "../data/storageKeys";
import { ALL_BUSINESSES_ID, DEFAULT_BUSINESS_ID, isRecord, type AppData } from "../data/types";
import { normalizeInvoicingData, senderFromCompany } from "./invoicingData";
import { emptyInvoicingData, type BusinessInvoicingData, type InvoicingData, type SenderProfile } from "../data/invoicingTypes";

/** The older store without an account, read once. */
export const LEGACY_INVOICING_KEY = "tolmek-rechnungsvardon-data-v1";

function storedAppData(store: KeyValueStore, now: Date): AppData {
  return normalizeAppData(appDataForDisplay(store, currentDataKey(store), now));
}

/** The invoicing key of a business (the active business of the stored data when none is given). */
export function invoicingDataKey(store: KeyValueStore = browserStorage, businessId?: string): string {
  const dataKey = currentDataKey(store);
  const id = businessId ?? getActiveBusinessId(appDataForDisplay(store, dataKey));
  return `${dataKey}:rechnungsvardon:${id}`;
}

/** The key of the business's last payment matching. */
export function paymentMatchKey(store: KeyValueStore = browserStorage, businessId?: string): string {
  return `${invoicingDataKey(store, businessId)}:payment-matches`;
}

/** The older store of the current data key: the one without an account, or the account's. */
export function legacyInvoicingDataKey(dataKey: string): string {
  return dataKey === APP_DATA_KEY ? LEGACY_INVOICING_KEY : `${dataKey}:rechnungsvardon`;
}

/** The parsed document, or undefined when the text is no JSON object. */
function parseDocument(text: string): Record<string, unknown> | undefined {
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

/** Copies an unreadable value to the side key of unreadable data, then removes it. */
export function setAsideUnreadable(store: KeyValueStore, key: string, value: string, now: Date): void {
  const sideKey = `${UNREADABLE_DATA_KEY_PREFIX}${key}:${now.getTime()}`;
  try {
    store.setItem(sideKey, value);
    store.removeItem(key);
    return;
  } catch {
    // No room for the copy beside the value: removing it first may make that room.
  }
  store.removeItem(key);
  try {
    store.setItem(sideKey, value);
  } catch {
    // Not even the freed room holds the copy; the removal stands as reading demands.
  }
}

function resolvedBusinessId(store: KeyValueStore, businessId: string | undefined, now: Date): string {
  return businessId ?? getActiveBusinessId(storedAppData(store, now));
}

/**
 * The business's document: the stored one repaired; for the first business without a store of
 * its own, the older store's content (written under the business's key); else an empty one.
 * Never fails.
 */
export function loadInvoicingData(store: KeyValueStore = browserStorage, businessId?: string, now: Date = new Date()): InvoicingData {
  const id = resolvedBusinessId(store, businessId, now);
  const key = invoicingDataKey(store, id);
  const text = store.getItem(key);
  if (text !== null) {
    const parsed = parseDocument(text);
    if (parsed) return normalizeInvoicingData(parsed, now);
    setAsideUnreadable(store, key, text, now);
    return emptyInvoicingData();
  }
  if (id === ALL_BUSINESSES_ID) return emptyInvoicingData();
  const legacyKey = legacyInvoicingDataKey(currentDataKey(store));
  const legacyText = store.getItem(legacyKey);
  if (legacyText === null) return emptyInvoicingData();
  const firstBusinessId = listBusinesses(storedAppData(store, now))[0]?.id;
  if (id !== firstBusinessId && id !== DEFAULT_BUSINESS_ID) return emptyInvoicingData();
  const parsed = parseDocument(legacyText);
  if (!parsed) {
    setAsideUnreadable(store, legacyKey, legacyText, now);
    return emptyInvoicingData();
  }
  const data = normalizeInvoicingData(parsed, now);
  try {
    store.setItem(key, JSON.stringify(data));
  } catch {
    // A full storage: the older key stays, so the next read takes it over again.
  }
  return data;
}

/** Writes the repaired document under the business's key; nothing for the view of all businesses. A full storage throws. */
export function saveInvoicingData(
  store: KeyValueStore,
  data: InvoicingData,
  businessId?: string,
  now: Date = new Date(),
): void {
  const id = resolvedBusinessId(store, businessId, now);
  if (id === ALL_BUSINESSES_ID) return;
  store.setItem(invoicingDataKey(store, id), JSON.stringify(normalizeInvoicingData(data, now)));
}

/** Removes a deleted business's invoicing document; its payment matches stay. */
export function removeInvoicingData(store: KeyValueStore, businessId: string): void {
  if (!businessId || businessId === ALL_BUSINESSES_ID) return;
  store.removeItem(invoicingDataKey(store, businessId));
}

/** The document of every business, in the order of the businesses. */
export function allBusinessInvoicingData(store: KeyValueStore = browserStorage, now: Date = new Date()): BusinessInvoicingData[] {
  return listBusinesses(storedAppData(store, now)).map((business) => ({
    businessId: business.id,
    businessName: business.name,
    data: loadInvoicingData(store, business.id, now),
  }));
}

/** The issuer of the stored application data's company (of the demo document when nothing is stored). */
export function currentSender(store: KeyValueStore = browserStorage): SenderProfile {
  return senderFromCompany(appDataForDisplay(store, currentDataKey(store)).company);
}

// Where the invoicing module keeps its documents: one per local account and business, in browser
// storage under the account's data key, ":rechnungsvardon:" and the business id. The view of all
// businesses never has a document of its own.

import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { getActiveBusinessId } from "../data/businesses";
import { appDataForDisplay } from "../data/appDataStore";
import { currentDataKey } from "../data/localAccounts";
import { ALL_BUSINESSES_ID } from "../data/types";

/** The invoicing key of a business (the active business of the stored data when none is given). */
export function invoicingDataKey(store: KeyValueStore = browserStorage, businessId?: string): string {
  const dataKey = currentDataKey(store);
  const id = businessId ?? getActiveBusinessId(appDataForDisplay(store, dataKey));
  return `${dataKey}:rechnungsvardon:${id}`;
}

/** Removes a deleted business's invoicing document; its payment matches stay. */
export function removeInvoicingData(store: KeyValueStore, businessId: string): void {
  if (!businessId || businessId === ALL_BUSINESSES_ID) return;
  store.removeItem(invoicingDataKey(store, businessId));
}

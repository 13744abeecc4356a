// The changes of the account page: saving a business's master data, creating a further business
// and deleting one. Each gives the new document (not yet stored), the business to select and the
// line to show, or the German text of why nothing changed.

import { normalizeAppData, updateMainBusiness } from "../data/appData";
import { writeAppData } from "../data/appDataStore";
import type { KeyValueStore } from "../data/browserStorage";
import { addBusiness, listBusinesses, notifyBusinessSelectionChanged, removeBusiness, selectPeriod } from "../data/businesses";
import type { AppData, Business, CompanyProfile } from "../data/types";
import { removeInvoicingData } from "../invoicing/invoicingStore";
import { cleanEditedBusiness } from "./businessFields";
import { monthInUse } from "./selection";

export type AccountChange = { ok: true; data: AppData; selectId: string; message: string } | { ok: false; error: string };

const NAME_MISSING = "Bitte mindestens den Firmennamen eintragen.";

export function saveBusiness(data: AppData, editor: Business): AccountChange {
  const businesses = listBusinesses(data);
  const index = businesses.findIndex((business) => business.id === editor.id);
  if (index < 0) return { ok: false, error: "Betrieb wurde nicht gefunden. Bitte Seite neu laden und erneut versuchen." };
  const cleaned = cleanEditedBusiness(editor);
  let changed: AppData;
  if (index === 0) {
    const { id: _id, ...profile } = cleaned;
    changed = updateMainBusiness(data, profile);
  } else {
    changed = {
      ...data,
      businesses: businesses.map((business) => (business.id === editor.id ? cleaned : business)),
      periods: data.periods.map((period) =>
        period.businessId === editor.id ? { ...period, businessName: cleaned.name } : period,
      ),
    };
  }
  return {
    ok: true,
    data: changed,
    selectId: editor.id,
    message: `${cleaned.name} wurde gespeichert. Die Daten gelten für Angebote, Rechnungen, Belege, Kontoauszüge und UStVA dieses Betriebs.`,
  };
}

/** Removes the business with everything booked in its months, and its invoicing document. */
export function deleteBusiness(store: KeyValueStore, data: AppData, businessId: string): AccountChange {
  const result = removeBusiness(data, businessId);
  if (!result.ok) return { ok: false, error: result.error };
  removeInvoicingData(store, businessId);
  return { ok: true, data: result.data, selectId: result.data.businesses[0]?.id ?? "", message: `${result.removed.name} wurde gelöscht.` };
}

/** The confirmation question before a business is deleted. */
export function deleteQuestion(name: string): string {
  return `${name} wirklich löschen?\n\nAlle UStVA-Daten, Umsätze, Kontoauszüge, Belege, Kunden, Angebote und Rechnungen dieses Betriebs werden aus diesem lokalen Konto entfernt.`;
}

/** Adds a business and makes it active for the month in use (the active period's, else the first). */
export function createBusiness(data: AppData, form: CompanyProfile, now: Date = new Date()): AccountChange {
  const name = form.name?.trim() ?? "";
  if (!name) return { ok: false, error: NAME_MISSING };
  const added = addBusiness(data, { ...form, name });
  const month = monthInUse(data, now);
  const selected = selectPeriod(added.data, month.year, month.month, added.business.id).data;
  return {
    ok: true,
    data: selected,
    selectId: added.business.id,
    message: `${name} wurde angelegt und oben als Betrieb auswählbar gemacht.`,
  };
}

/** Stores a change under the data key and announces it; gives the stored, normalised document. */
export function storeAccountChange(store: KeyValueStore, dataKey: string, data: AppData): AppData {
  const normalized = normalizeAppData(data);
  writeAppData(store, normalized, dataKey);
  notifyBusinessSelectionChanged();
  return normalized;
}

// Moves company logos that are too large for browser storage into the desktop's data folder, for
// every stored application data document (all accounts and the data without an account). Each
// document is handled by itself; one that cannot be read or written is skipped, and so is one that
// changed while its logos were being stored (the user works on meanwhile; the next run takes it).

import { normalizeAppData, type StoredAppData } from "../data/appData";
import { isOversizedLogo, loadAppData, readAppData, storedVersionOf, writeAppData } from "../data/appDataStore";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { migrateLogosToVault } from "../data/logos";
import { ACCOUNT_DATA_KEY_PREFIX, APP_DATA_KEY } from "../data/storageKeys";
import type { AppData } from "../data/types";

/** The keys that hold an application data document; the invoicing documents beside them are left out. */
export function appDataKeys(store: KeyValueStore): string[] {
  return store
    .keys()
    .filter(
      (key) =>
        key === APP_DATA_KEY || key.startsWith(`${APP_DATA_KEY}:`) || key.startsWith(ACCOUNT_DATA_KEY_PREFIX),
    )
    .filter((key) => !key.includes(":rechnungsvardon"));
}

/** How every logo address in a stored text begins (as JSON writes it). */
const LOGO_ADDRESS_START = '"data:image/';

/** Whether a profile of the books has a logo given as an image's address in the text itself. */
function profilesHoldLogoAddress(data: AppData | undefined): boolean {
  if (!data) return false;
  const profiles: unknown[] = [data.company, ...(Array.isArray(data.businesses) ? data.businesses : [])];
  return profiles.some((profile) => {
    const logo = (profile as { logoDataUrl?: unknown } | null)?.logoDataUrl;
    return typeof logo === "string" && logo.startsWith("data:image/");
  });
}

function holdsOversizedLogo(data: StoredAppData): boolean {
  const profiles: unknown[] = [data.company, ...(Array.isArray(data.businesses) ? data.businesses : [])];
  return profiles.some((profile) => isOversizedLogo((profile as { logoDataUrl?: unknown } | null)?.logoDataUrl));
}

export async function migrateStoredLogos(
  store: KeyValueStore = browserStorage,
  migrate: (data: AppData) => Promise<AppData | undefined> = (data) => migrateLogosToVault(data),
): Promise<void> {
  for (const key of appDataKeys(store)) {
    try {
      const stored = store.storedValue ? store.storedValue(key) : store.getItem(key);
      if (stored === null) continue;
      // Books without any logo address have nothing to move or to leave out: big books are then
      // neither parsed nor written again while the start page waits. Books kept as their document
      // (their text made only when read) are asked through the document the page holds.
      const mayHoldLogo = typeof stored === "string" ? stored.includes(LOGO_ADDRESS_START) : profilesHoldLogoAddress(loadAppData(store, key).data);
      if (!mayHoldLogo) continue;
      const before = storedVersionOf(store, key);
      const { data } = readAppData(store, key);
      if (!data) continue;
      const migrated = await migrate(normalizeAppData(data));
      if (storedVersionOf(store, key) !== before) continue;
      // Written back when logos moved, or to leave out one too large to keep; else nothing changed.
      if (!migrated && !holdsOversizedLogo(data)) continue;
      writeAppData(store, migrated ?? (data as AppData), key);
    } catch {
      // This document stays as it was; the others are still handled.
    }
  }
}

// The fixed browser-storage keys of the front end. The desktop mirror copies every key that begins
// with "ustva-" or "tolmek-" (and the three "tolmek." settings keys) into the desktop snapshot, so
// these texts must never change.

/** `AppData` without a signed-in account. */
export const APP_DATA_KEY = "ustva-vardon-data-v1";

/** Followed by the account id: `AppData` of a local account. */
export const ACCOUNT_DATA_KEY_PREFIX = "ustva-vardon-local-account-data-v1:";

export const LOCAL_ACCOUNTS_KEY = "ustva-vardon-local-accounts-v1";
export const LOCAL_SESSION_KEY = "ustva-vardon-local-session-v1";
export const LOCAL_ACTIVE_ACCOUNT_KEY = "ustva-vardon-local-active-account-v1";

export const DESKTOP_PROVIDER_URL_KEY = "tolmek.desktopProviderUrl";
export const DESKTOP_PROVIDER_TOKEN_KEY = "tolmek.desktopProviderToken";
export const DESKTOP_VAULT_ROOT_KEY = "tolmek.desktopVaultRoot";

/** Per-window storage: the receipt to open in the editor after navigating to the receipts page. */
export const PENDING_RECEIPT_EDIT_KEY = "tolmek:pending-receipt-edit-id";

/**
 * Followed by the data key and the time in milliseconds: a copy of a stored document that could
 * not be read, kept so that the books can be recovered by hand. It begins with "ustva-" so the
 * desktop mirror keeps it, but not with "ustva-vardon-data-v1:", whose keys other code visits.
 */
export const UNREADABLE_DATA_KEY_PREFIX = "ustva-unreadable-data-v1:";

/** The data key of a signed-in local account. */
export function accountDataKey(accountId: string): string {
  return `${ACCOUNT_DATA_KEY_PREFIX}${accountId}`;
}

// The local accounts of this computer and who is signed in. Accounts live only in browser storage
// (and so in the desktop snapshot); each one selects its own data key, which keeps the books of
// several people apart. They do not protect the books: the stored data is readable on disk, and a
// password can be set anew without the former one. Form failures come back as German texts.

import { browserStorage, type KeyValueStore, type StoredUpdate } from "./browserStorage";
import { hashPassword, verifyPassword } from "./passwordHash";
import {
  accountDataKey,
  APP_DATA_KEY,
  LOCAL_ACCOUNTS_KEY,
  LOCAL_ACTIVE_ACCOUNT_KEY,
  LOCAL_SESSION_KEY,
} from "./storageKeys";
import { isRecord } from "./types";

export { accountDataKey };

export interface LocalAccount {
  id: string;
  email: string;
  displayName: string;
  passwordHash: string;
  createdAt: string;
}

export interface LocalSession {
  userId: string;
  email: string;
  displayName: string;
  signedInAt: string;
}

export type AccountResult = { ok: true; session: LocalSession } | { ok: false; error: string };

const INVALID_EMAIL = "Bitte eine gültige E-Mail eingeben.";
const SHORT_PASSWORD = "Das lokale Passwort muss mindestens 6 Zeichen haben.";
const ACCOUNT_EXISTS = "Dieses lokale Konto existiert bereits.";
const WRONG_CREDENTIALS = "E-Mail oder Passwort stimmt nicht.";
const ACCOUNT_NOT_FOUND = "Lokales Konto wurde nicht gefunden.";
export const ACCOUNT_NOT_STORED = "Das lokale Konto konnte nicht gespeichert werden. Bitte erneut versuchen.";

const MIN_PASSWORD_LENGTH = 6;
const MAX_SLUG_LENGTH = 48;

export function normalizeEmail(email: string): string {
  return String(email ?? "").trim().toLowerCase();
}

function emailSlug(email: string): string {
  const slug = email
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, MAX_SLUG_LENGTH);
  return slug || "nutzer";
}

function validate(email: string, password: string): string | null {
  if (!email || !email.includes("@")) return INVALID_EMAIL;
  if (String(password ?? "").length < MIN_PASSWORD_LENGTH) return SHORT_PASSWORD;
  return null;
}

function parseStored(store: KeyValueStore, key: string): { value?: unknown; broken: boolean } {
  const text = store.getItem(key);
  if (text === null) return { broken: false };
  try {
    return { value: JSON.parse(text), broken: false };
  } catch {
    return { broken: true };
  }
}

/** The stored accounts in registration order; a value that is not valid JSON is removed. */
export function listLocalAccounts(store: KeyValueStore = browserStorage): LocalAccount[] {
  const { value, broken } = parseStored(store, LOCAL_ACCOUNTS_KEY);
  if (broken) {
    store.removeItem(LOCAL_ACCOUNTS_KEY);
    return [];
  }
  return Array.isArray(value) ? (value.filter(isRecord) as unknown as LocalAccount[]) : [];
}

/**
 * Writes the values (null removes the key) as one change: when a write fails, the keys written
 * before it get their former values back, so that an account is never stored without its session
 * or the other way round. False when the change failed.
 */
function writeTogether(store: KeyValueStore, entries: Array<[string, string | null, StoredUpdate?]>): boolean {
  const former: Array<[string, string | null]> = [];
  try {
    for (const [key, value, update] of entries) {
      former.push([key, store.getItem(key)]);
      if (value === null) store.removeItem(key);
      else store.setItem(key, value, update);
    }
    return true;
  } catch {
    for (const [key, value] of former.reverse()) {
      try {
        if (value === null) store.removeItem(key);
        else store.setItem(key, value);
      } catch {
        // Nothing more can be put back.
      }
    }
    return false;
  }
}

function sessionFor(account: LocalAccount, now: Date): LocalSession {
  return {
    userId: account.id,
    email: account.email,
    displayName: account.displayName,
    signedInAt: now.toISOString(),
  };
}

/** The accounts in a stored text, for a change made again on the list another window kept. */
function accountsOfText(text: string | null): LocalAccount[] {
  const value: unknown = text === null ? [] : JSON.parse(text);
  if (!Array.isArray(value)) throw new Error("Die gespeicherten Konten sind keine Liste.");
  return value.filter(isRecord) as unknown as LocalAccount[];
}

/**
 * The session and the active id of an account being signed in, with the accounts list when
 * `change` changes it (made again on the list another window kept meanwhile, if any).
 */
function signIn(store: KeyValueStore, account: LocalAccount, now: Date, change?: (accounts: LocalAccount[]) => LocalAccount[]): AccountResult {
  const session = sessionFor(account, now);
  const entries: Array<[string, string | null, StoredUpdate?]> = [
    [LOCAL_SESSION_KEY, JSON.stringify(session)],
    [LOCAL_ACTIVE_ACCOUNT_KEY, account.id],
  ];
  if (change) {
    const update: StoredUpdate = (current) => JSON.stringify(change(accountsOfText(current)));
    entries.unshift([LOCAL_ACCOUNTS_KEY, JSON.stringify(change(listLocalAccounts(store))), update]);
  }
  return writeTogether(store, entries) ? { ok: true, session } : { ok: false, error: ACCOUNT_NOT_STORED };
}

function findByEmail(accounts: LocalAccount[], email: string): LocalAccount | undefined {
  return accounts.find((account) => normalizeEmail(account.email) === email);
}

export async function registerLocalAccount(
  email: string,
  password: string,
  displayName?: string,
  store: KeyValueStore = browserStorage,
  now: Date = new Date(),
): Promise<AccountResult> {
  const normalized = normalizeEmail(email);
  const invalid = validate(normalized, password);
  if (invalid) return { ok: false, error: invalid };
  if (findByEmail(listLocalAccounts(store), normalized)) return { ok: false, error: ACCOUNT_EXISTS };
  const passwordHash = await hashPassword(password);
  // The list is read again after the hash: another registration may have finished meanwhile.
  const accounts = listLocalAccounts(store);
  if (findByEmail(accounts, normalized)) return { ok: false, error: ACCOUNT_EXISTS };
  const account: LocalAccount = {
    id: `local-${emailSlug(normalized)}-${now.getTime().toString(36)}`,
    email: normalized,
    displayName: displayName?.trim() || normalized,
    passwordHash,
    createdAt: now.toISOString(),
  };
  return signIn(store, account, now, (list) => (findByEmail(list, normalized) ? list : [...list, account]));
}

export async function signInLocalAccount(
  email: string,
  password: string,
  store: KeyValueStore = browserStorage,
  now: Date = new Date(),
): Promise<AccountResult> {
  const account = findByEmail(listLocalAccounts(store), normalizeEmail(email));
  if (!account || !(await verifyPassword(String(password ?? ""), account.passwordHash))) {
    return { ok: false, error: WRONG_CREDENTIALS };
  }
  return signIn(store, account, now);
}

/** Sets a new password without asking for the former one, and signs the account in. */
export async function resetLocalPassword(
  email: string,
  newPassword: string,
  store: KeyValueStore = browserStorage,
  now: Date = new Date(),
): Promise<AccountResult> {
  const normalized = normalizeEmail(email);
  const invalid = validate(normalized, newPassword);
  if (invalid) return { ok: false, error: invalid };
  if (!findByEmail(listLocalAccounts(store), normalized)) return { ok: false, error: ACCOUNT_NOT_FOUND };
  const passwordHash = await hashPassword(newPassword);
  const accounts = listLocalAccounts(store);
  const account = findByEmail(accounts, normalized);
  if (!account) return { ok: false, error: ACCOUNT_NOT_FOUND };
  const updated: LocalAccount = { ...account, passwordHash };
  return signIn(store, updated, now, (list) =>
    list.map((candidate) => (normalizeEmail(candidate.email) === normalized ? { ...candidate, passwordHash } : candidate)),
  );
}

/** Signs out: the session and the active id go, the accounts and their data stay. */
export function signOutLocalAccount(store: KeyValueStore = browserStorage): void {
  store.removeItem(LOCAL_SESSION_KEY);
  store.removeItem(LOCAL_ACTIVE_ACCOUNT_KEY);
}

function rebuildSession(store: KeyValueStore, accounts: LocalAccount[], now: Date): LocalSession | null {
  const activeId = store.getItem(LOCAL_ACTIVE_ACCOUNT_KEY);
  if (!activeId) return null;
  const account = accounts.find((candidate) => candidate.id === activeId);
  if (!account) {
    store.removeItem(LOCAL_ACTIVE_ACCOUNT_KEY);
    return null;
  }
  const session = sessionFor(account, now);
  try {
    store.setItem(LOCAL_SESSION_KEY, JSON.stringify(session));
  } catch {
    // The session follows from the active id and is rebuilt on the next read; a failed write
    // must not sign the account out.
  }
  return session;
}

/**
 * The signed-in account's session: the stored one while its account exists, else one rebuilt
 * from the active id (stored anew), else none.
 */
export function getLocalSession(store: KeyValueStore = browserStorage, now: Date = new Date()): LocalSession | null {
  const accounts = listLocalAccounts(store);
  const { value, broken } = parseStored(store, LOCAL_SESSION_KEY);
  if (broken) store.removeItem(LOCAL_SESSION_KEY);
  if (isRecord(value) && typeof value.userId === "string" && value.userId && typeof value.email === "string" && value.email) {
    const userId = value.userId;
    if (accounts.some((account) => account.id === userId)) return value as unknown as LocalSession;
  }
  return rebuildSession(store, accounts, now);
}

/** The data key of the signed-in account, or the key of the data without an account. */
export function currentDataKey(store: KeyValueStore = browserStorage): string {
  const session = getLocalSession(store);
  return session ? accountDataKey(session.userId) : APP_DATA_KEY;
}

/** The stored active account id, or none. */
export function activeAccountId(store: KeyValueStore = browserStorage): string | null {
  return store.getItem(LOCAL_ACTIVE_ACCOUNT_KEY) || null;
}

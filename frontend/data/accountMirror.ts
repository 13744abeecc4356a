// A copy of the local accounts and the sign-in state in the page's browser database
// "ustva-vardon-local-accounts", which gives them back when browser storage has lost them. The copy
// is a convenience: every database step is bounded by 1200 ms, and any failure (no database,
// blocked, time-out, write error) ends quietly with nothing written.

import { browserStorage, type KeyValueStore } from "./browserStorage";
import { getLocalSession, listLocalAccounts, normalizeEmail, type LocalAccount, type LocalSession } from "./localAccounts";
import { LOCAL_ACCOUNTS_KEY, LOCAL_ACTIVE_ACCOUNT_KEY, LOCAL_SESSION_KEY } from "./storageKeys";
import { isRecord } from "./types";

export interface AccountMirror {
  id: "current";
  accounts: LocalAccount[];
  session: LocalSession | null;
  activeAccountId: string | null;
  updatedAt: string;
}

const DATABASE_NAME = "ustva-vardon-local-accounts";
const STORE_NAME = "snapshots";
const RECORD_ID = "current";
export const MIRROR_STEP_LIMIT_MS = 1200;

/** The step's result, or a rejection once `limit` ms have passed without one. */
function withinLimit<T>(step: Promise<T>, limit: number = MIRROR_STEP_LIMIT_MS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("time-out")), limit);
    step.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE_NAME)) request.result.createObjectStore(STORE_NAME, { keyPath: "id" });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error("blocked"));
  });
}

async function openWithinLimit(factory: IDBFactory): Promise<IDBDatabase> {
  const opening = openDatabase(factory);
  try {
    return await withinLimit(opening);
  } catch (error) {
    // Close a connection that arrives late, so that it does not hold up later openings.
    opening.then((database) => database.close(), () => undefined);
    throw error;
  }
}

function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error);
  });
}

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function pageDatabase(): IDBFactory | undefined {
  try {
    return globalThis.indexedDB;
  } catch {
    return undefined;
  }
}

/** Writes the record "current" from the accounts and sign-in state in browser storage; never fails. */
export async function writeAccountMirror(
  store: KeyValueStore = browserStorage,
  factory: IDBFactory | undefined = pageDatabase(),
): Promise<void> {
  try {
    if (!factory) return;
    const record: AccountMirror = {
      id: RECORD_ID,
      accounts: listLocalAccounts(store),
      session: getLocalSession(store),
      activeAccountId: store.getItem(LOCAL_ACTIVE_ACCOUNT_KEY) || null,
      updatedAt: new Date().toISOString(),
    };
    const database = await openWithinLimit(factory);
    try {
      const transaction = database.transaction(STORE_NAME, "readwrite");
      const done = transactionDone(transaction);
      transaction.objectStore(STORE_NAME).put(record);
      await withinLimit(done);
    } finally {
      database.close();
    }
  } catch {
    // The copy is a convenience; its failure is not reported.
  }
}

async function readMirror(factory: IDBFactory): Promise<AccountMirror | null> {
  const database = await openWithinLimit(factory);
  try {
    const transaction = database.transaction(STORE_NAME, "readonly");
    const record = await withinLimit(requestDone(transaction.objectStore(STORE_NAME).get(RECORD_ID)));
    return isRecord(record) ? (record as unknown as AccountMirror) : null;
  } finally {
    database.close();
  }
}

function accountsOf(value: unknown): LocalAccount[] {
  return Array.isArray(value)
    ? (value.filter((account) => isRecord(account) && typeof account.id === "string") as LocalAccount[])
    : [];
}

/**
 * The mirror's accounts, then those of browser storage, filed by id: an account goes under its own
 * id when that is filed already, else under the id of a filed account with the same e-mail, else
 * under its own id. A later account replaces the one filed under the same id (keeping that id and
 * its place), so browser storage wins over the mirror.
 */
export function mergeAccounts(mirrorAccounts: readonly LocalAccount[], storedAccounts: readonly LocalAccount[]): LocalAccount[] {
  const filed = new Map<string, LocalAccount>();
  for (const account of [...mirrorAccounts, ...storedAccounts]) {
    let id = account.id;
    if (!filed.has(id)) {
      const email = normalizeEmail(account.email);
      const sameEmail = [...filed.values()].find((candidate) => normalizeEmail(candidate.email) === email);
      if (sameEmail) id = sameEmail.id;
    }
    filed.set(id, { ...account, id });
  }
  return [...filed.values()];
}

/**
 * Merges a mirror record into browser storage: the accounts (browser storage wins), the active id
 * and the session. The active id is the first of the stored active id, the mirror's active id and
 * the mirror session's user that is a merged account, else none: a signed-out state stays signed
 * out. Nothing is written when no account results.
 */
export function applyAccountMirror(store: KeyValueStore, mirror: Pick<AccountMirror, "accounts" | "session" | "activeAccountId">): boolean {
  const merged = mergeAccounts(accountsOf(mirror.accounts), listLocalAccounts(store));
  if (merged.length === 0) return false;
  store.setItem(LOCAL_ACCOUNTS_KEY, JSON.stringify(merged));

  const ids = new Set(merged.map((account) => account.id));
  const mirrorSession = isRecord(mirror.session) ? (mirror.session as unknown as LocalSession) : null;
  const activeId = [store.getItem(LOCAL_ACTIVE_ACCOUNT_KEY), mirror.activeAccountId, mirrorSession?.userId].find(
    (id): id is string => typeof id === "string" && ids.has(id),
  );
  if (activeId) store.setItem(LOCAL_ACTIVE_ACCOUNT_KEY, activeId);
  else store.removeItem(LOCAL_ACTIVE_ACCOUNT_KEY);

  // With an active id, the stored session stands or is rebuilt from that id; without one, none.
  const session = activeId ? getLocalSession(store) : null;
  if (session) store.setItem(LOCAL_SESSION_KEY, JSON.stringify(session));
  else store.removeItem(LOCAL_SESSION_KEY);
  return true;
}

/** Reads the mirror and merges it into browser storage; true when it wrote anything. Never fails. */
export async function restoreAccountMirror(
  store: KeyValueStore = browserStorage,
  factory: IDBFactory | undefined = pageDatabase(),
): Promise<boolean> {
  try {
    if (!factory) return false;
    const mirror = await readMirror(factory);
    return mirror ? applyAccountMirror(store, mirror) : false;
  } catch {
    return false;
  }
}

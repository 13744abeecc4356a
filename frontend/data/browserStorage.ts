// The one place that names the page's storage: the persistent browser storage (text values by
// text keys) and the per-window storage. Every other module reaches them through the two objects
// below, so a larger store can replace them later without touching the callers. Both are plain and
// synchronous; a failed write (a full storage) throws to the caller. The desktop mirror watches the
// browser storage through `observeBrowserStorage`, which sees every change, also those made past
// the two objects.

/** A store of text values by text keys; the browser storage, or a stand-in in tests. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  /** Every key the store holds, in the store's order. */
  keys(): string[];
}

function storageOver(pick: () => Storage | undefined, name: string): KeyValueStore {
  // The storage is looked up on each call: it is absent outside a page, and access can throw
  // where the page may not use it.
  const available = (): Storage | undefined => {
    try {
      return pick();
    } catch {
      return undefined;
    }
  };
  const required = (): Storage => {
    const storage = available();
    if (!storage) throw new Error(`${name} ist nicht verfügbar.`);
    return storage;
  };
  return {
    getItem: (key) => available()?.getItem(key) ?? null,
    setItem: (key, value) => required().setItem(key, value),
    removeItem: (key) => available()?.removeItem(key),
    keys: () => {
      const storage = available();
      if (!storage) return [];
      const keys: string[] = [];
      for (let index = 0; index < storage.length; index += 1) {
        const key = storage.key(index);
        if (key !== null) keys.push(key);
      }
      return keys;
    },
  };
}

/** The page's persistent browser storage. */
export const browserStorage: KeyValueStore = storageOver(() => globalThis.localStorage, "Browser-Speicher");

/** The page's per-window storage (one key: the receipt to open after navigating). */
export const windowStorage: KeyValueStore = storageOver(() => globalThis.sessionStorage, "Fensterspeicher");

/** A change of the page's persistent browser storage, seen after it happened. */
export type BrowserStorageChange = { kind: "write" | "remove"; key: string } | { kind: "clear" };

type StorageMethods = Pick<Storage, "setItem" | "removeItem" | "clear">;

const storageListeners = new Set<(change: BrowserStorageChange) => void>();
let plainStorageMethods: StorageMethods | null = null;

function isPageStorage(storage: unknown): boolean {
  try {
    return storage === globalThis.localStorage;
  } catch {
    return false;
  }
}

function announce(storage: unknown, change: BrowserStorageChange): void {
  if (!isPageStorage(storage)) return;
  for (const listener of [...storageListeners]) listener(change);
}

/**
 * Calls `listener` after every write, removal and clearing of the page's browser storage, whoever
 * makes it; the per-window storage is not watched. The storage's own operations are wrapped while
 * at least one listener is there and put back when the last one leaves (the returned function).
 */
export function observeBrowserStorage(listener: (change: BrowserStorageChange) => void): () => void {
  const prototype = globalThis.Storage?.prototype;
  if (!prototype) return () => {};
  storageListeners.add(listener);
  if (!plainStorageMethods) {
    const plain: StorageMethods = { setItem: prototype.setItem, removeItem: prototype.removeItem, clear: prototype.clear };
    plainStorageMethods = plain;
    prototype.setItem = function setItem(this: Storage, key: string, value: string) {
      plain.setItem.call(this, key, value);
      announce(this, { kind: "write", key: String(key) });
    };
    prototype.removeItem = function removeItem(this: Storage, key: string) {
      plain.removeItem.call(this, key);
      announce(this, { kind: "remove", key: String(key) });
    };
    prototype.clear = function clear(this: Storage) {
      plain.clear.call(this);
      announce(this, { kind: "clear" });
    };
  }
  return () => {
    if (!storageListeners.delete(listener) || storageListeners.size > 0 || !plainStorageMethods) return;
    Object.assign(prototype, plainStorageMethods);
    plainStorageMethods = null;
  };
}

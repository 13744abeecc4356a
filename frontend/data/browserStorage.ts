// The one place that names the page's storage: the persistent browser storage (text values by
// text keys) and the per-window storage. Every other module reaches them through the two objects
// below, so a larger store can replace them later without touching the callers. Both are plain and
// synchronous; a failed write (a full storage) throws to the caller.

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

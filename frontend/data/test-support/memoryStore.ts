// A key-value store in memory for tests, with the browser storage's interface and a way to make
// writes fail as a full storage does.

import { browserStorage, resetBrowserStorage, type KeyValueStore } from "../browserStorage";

export interface MemoryStore extends KeyValueStore {
  values: Map<string, string>;
  /** When set, every write throws this error. */
  failWrites?: Error;
}

export function memoryStore(initial: Record<string, string> = {}): MemoryStore {
  const values = new Map(Object.entries(initial));
  const store: MemoryStore = {
    values,
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => {
      if (store.failWrites) throw store.failWrites;
      values.set(key, String(value));
    },
    removeItem: (key) => {
      values.delete(key);
    },
    keys: () => [...values.keys()],
  };
  return store;
}

/** Empties the program's stored values (no persistence attached) and puts `initial` in. */
export function seedBrowserStorage(initial: Record<string, string> = {}): void {
  resetBrowserStorage();
  for (const [key, value] of Object.entries(initial)) browserStorage.setItem(key, value);
}

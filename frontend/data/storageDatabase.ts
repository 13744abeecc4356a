// The stored values in the page's browser database: one database "tolmek-storage" with one object
// store "values" of key → text. It is the persistence of the stored values outside the desktop
// window, and inside it of the keys that the snapshot file does not hold. A persist step is one
// transaction that puts and deletes the changed keys and resolves only when it has committed
// (asked for strict durability where the browser lets the page choose), so the changes of one
// step land together and the steps land in the order they were made.
//
// The pages of one origin share the database. A step first reads what the database holds under
// its keys: where that is not the value the page's changes were made on, another page kept its
// own change in between, and the step hands the newer values back (StaleStorageError) instead of
// writing over them. The store runs the steps of all pages one at a time, so nothing comes between
// that reading and the write.

import { StaleStorageError, storedText, type StorageChanges, type StoragePersistence, type StoredValue } from "./browserStorage";

const DATABASE_NAME = "tolmek-storage";
const STORE_NAME = "values";

export const DATABASE_UNAVAILABLE = "Die Browser-Datenbank ist nicht verfügbar.";

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error("Transaktion fehlgeschlagen."));
    transaction.onabort = () => reject(transaction.error ?? new Error("Transaktion abgebrochen."));
  });
}

export function pageDatabaseFactory(): IDBFactory | undefined {
  try {
    return globalThis.indexedDB ?? undefined;
  } catch {
    return undefined;
  }
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE_NAME)) request.result.createObjectStore(STORE_NAME);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error("Die Browser-Datenbank ist blockiert."));
  });
}

export interface StorageDatabase extends StoragePersistence {
  /** Every stored key with its value. */
  readAll(): Promise<Map<string, string>>;
  close(): void;
}

/** Opens the database; the connection stays open for the page's life. */
export async function openStorageDatabase(factory: IDBFactory | undefined = pageDatabaseFactory()): Promise<StorageDatabase> {
  if (!factory) throw new Error(DATABASE_UNAVAILABLE);
  let database = await openDatabase(factory);
  // Another page that upgrades the database closes this connection; the next step opens a new one.
  let closed = false;
  const watch = (connection: IDBDatabase) => {
    connection.onversionchange = () => {
      connection.close();
      closed = true;
    };
    connection.onclose = () => {
      closed = true;
    };
  };
  watch(database);
  const connection = async (): Promise<IDBDatabase> => {
    if (closed) {
      database = await openDatabase(factory);
      closed = false;
      watch(database);
    }
    return database;
  };

  const writeTransaction = (db: IDBDatabase): IDBTransaction => {
    try {
      return db.transaction(STORE_NAME, "readwrite", { durability: "strict" });
    } catch {
      return db.transaction(STORE_NAME, "readwrite");
    }
  };

  return {
    async readAll() {
      const transaction = (await connection()).transaction(STORE_NAME, "readonly");
      const store = transaction.objectStore(STORE_NAME);
      const [keys, values] = await Promise.all([requestDone(store.getAllKeys()), requestDone(store.getAll())]);
      const result = new Map<string, string>();
      keys.forEach((key, index) => {
        const value = values[index];
        if (typeof key === "string" && typeof value === "string") result.set(key, value);
      });
      return result;
    },
    async persist(changes: StorageChanges, _values: ReadonlyMap<string, StoredValue>, kept?: ReadonlyMap<string, StoredValue>) {
      if (changes.size === 0) return;
      if (kept) {
        const reading = (await connection()).transaction(STORE_NAME, "readonly").objectStore(STORE_NAME);
        const keys = [...changes.keys()];
        const stored = await Promise.all(keys.map((key) => requestDone(reading.get(key) as IDBRequest<unknown>)));
        const newer = new Map<string, string | null>();
        keys.forEach((key, index) => {
          const value = typeof stored[index] === "string" ? (stored[index] as string) : null;
          if (value !== storedText(kept.get(key) ?? null)) newer.set(key, value);
        });
        if (newer.size > 0) throw new StaleStorageError(newer);
      }
      const transaction = writeTransaction(await connection());
      const done = transactionDone(transaction);
      const store = transaction.objectStore(STORE_NAME);
      for (const [key, value] of changes) {
        if (value === null) store.delete(key);
        else store.put(storedText(value), key);
      }
      await done;
    },
    close() {
      closed = true;
      database.close();
    },
  };
}

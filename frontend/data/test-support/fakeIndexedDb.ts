// A stand-in for the page's browser database factory with just what the account copy uses: one
// database of object stores keyed by `id`, opened, read and written through request events. With
// `silent` set it never answers, as a blocked or hanging database does.

interface FakeRequest<T> {
  result: T;
  error: Error | null;
  onsuccess: (() => void) | null;
  onerror: (() => void) | null;
  onupgradeneeded?: (() => void) | null;
  onblocked?: (() => void) | null;
}

export interface FakeIndexedDb {
  factory: IDBFactory;
  stores: Map<string, Map<string, unknown>>;
  silent: boolean;
}

function request<T>(): FakeRequest<T> {
  return { result: undefined as T, error: null, onsuccess: null, onerror: null };
}

export function fakeIndexedDb(options: { silent?: boolean } = {}): FakeIndexedDb {
  const fake: FakeIndexedDb = { factory: undefined as unknown as IDBFactory, stores: new Map(), silent: options.silent ?? false };
  const database = {
    objectStoreNames: { contains: (name: string) => fake.stores.has(name) },
    createObjectStore: (name: string) => fake.stores.set(name, new Map()),
    close: () => undefined,
    transaction(name: string) {
      const store = fake.stores.get(name);
      if (!store) throw new Error(`no store ${name}`);
      const transaction = {
        oncomplete: null as (() => void) | null,
        onerror: null,
        onabort: null,
        error: null,
        objectStore: () => ({
          put(record: { id: string }) {
            const put = request<string>();
            setTimeout(() => {
              store.set(record.id, structuredClone(record));
              put.result = record.id;
              put.onsuccess?.();
              transaction.oncomplete?.();
            }, 0);
            return put;
          },
          get(key: string) {
            const got = request<unknown>();
            setTimeout(() => {
              got.result = structuredClone(store.get(key));
              got.onsuccess?.();
              transaction.oncomplete?.();
            }, 0);
            return got;
          },
        }),
      };
      return transaction;
    },
  };
  fake.factory = {
    open() {
      const opening = request<typeof database>();
      opening.onupgradeneeded = null;
      opening.onblocked = null;
      if (!fake.silent) {
        setTimeout(() => {
          opening.result = database;
          opening.onupgradeneeded?.();
          opening.onsuccess?.();
        }, 0);
      }
      return opening;
    },
  } as unknown as IDBFactory;
  return fake;
}

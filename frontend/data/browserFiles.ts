// The storage service outside the desktop window: stored files are kept whole, as data URLs, in
// the page's browser database "ustva-vardon-files" (version 1, object store "attachments" keyed by
// `id`). The receipt inbox exists only in the desktop window.

import { bytesToBase64 } from "./base64";
import { browserFingerprint } from "./fingerprint";
import { browserFileId, fileBytes, mediaTypeOf, type LocalAttachment, type StorageService } from "./storedFiles";

export const INBOX_DESKTOP_ONLY = "Beleg-Eingangsordner ist nur in der Desktop-App verfügbar.";

/** Where the browser adapter keeps its records: the browser database, or a stand-in in tests. */
export interface AttachmentStore {
  put(record: LocalAttachment): Promise<void>;
  getAll(): Promise<LocalAttachment[]>;
}

const DATABASE_NAME = "ustva-vardon-files";
const STORE_NAME = "attachments";

function settle<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function openDatabase(): Promise<IDBDatabase> {
  const request = indexedDB.open(DATABASE_NAME, 1);
  request.onupgradeneeded = () => {
    if (!request.result.objectStoreNames.contains(STORE_NAME)) request.result.createObjectStore(STORE_NAME, { keyPath: "id" });
  };
  return settle(request);
}

async function withStore<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const database = await openDatabase();
  try {
    const transaction = database.transaction(STORE_NAME, mode);
    // A write counts once its transaction has completed, not when its request succeeded.
    const completed = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
    completed.catch(() => undefined); // a failed request reports first; this keeps the second report quiet
    const result = await settle(work(transaction.objectStore(STORE_NAME)));
    await completed;
    return result;
  } finally {
    database.close();
  }
}

/** The page's browser database of stored files. */
export const browserAttachmentStore: AttachmentStore = {
  async put(record) {
    await withStore("readwrite", (store) => store.put(record));
  },
  getAll: () => withStore("readonly", (store) => store.getAll() as IDBRequest<LocalAttachment[]>),
};

const desktopOnly = () => Promise.reject(new Error(INBOX_DESKTOP_ONLY));

export function browserStorageAdapter(store: AttachmentStore = browserAttachmentStore): StorageService {
  return {
    async saveFile(file, kind) {
      const bytes = await fileBytes(file);
      const mimeType = mediaTypeOf(file);
      const record: LocalAttachment = {
        id: browserFileId(kind, file.name),
        kind,
        fileName: file.name,
        mimeType,
        size: bytes.length,
        fingerprint: browserFingerprint(bytes),
        createdAt: new Date().toISOString(),
        dataUrl: `data:${mimeType};base64,${bytesToBase64(bytes)}`,
      };
      await store.put(record);
      return record;
    },
    listFiles: () => store.getAll(),
    listReceiptInboxFiles: async () => [],
    readReceiptInboxFile: desktopOnly,
    claimReceiptInboxFile: desktopOnly,
    moveFileToReceiptFolder: desktopOnly,
    openReceiptInboxFolder: async () => null,
  };
}

// Opens the stored values once per page, before any page content runs: loads them in full from
// where they are kept (the snapshot file and the browser database inside the desktop window, the
// browser database elsewhere) and attaches that place as the store's persistence.
//
// Values that a former version kept in the page's own browser storage are taken over on the first
// start: they join the loaded values where those lack the key (what is already kept wins), and
// only once they are safely persisted are they removed from there and a marker is set, so that a
// later start does not take them over again. Until then they stay where they were.

import { isBooksKey, prepareStoredBooks, type BooksReadFromBytes } from "./appDataStore";
import {
  attachStoragePersistence,
  browserStorage,
  flushBrowserStorage,
  openStorageChannel,
  type StoragePersistence,
  type StoredValue,
} from "./browserStorage";
import { desktopPersistence, isMirroredKey, loadDesktopSnapshot, LOAD_FAILED, mirroredValues, type LoadedSnapshot } from "./desktopStorageMirror";
import { isDesktopApp } from "./hostBridge";
import { noteReadRunsInTurns, type ListRun } from "./jsonText";
import type { DocumentInBytes } from "./slicedJson";
import { openStorageDatabase, type StorageDatabase } from "./storageDatabase";

/** Set in the former browser storage once its values are taken over. */
export const TAKEOVER_MARKER_KEY = "tolmek:storage-taken-over-v1";

/** A failed snapshot load is tried once more before the page goes on without it. */
const LOAD_ATTEMPTS = 2;
/** A browser database that neither opens nor fails (blocked by another page) is given up after this. */
const DATABASE_OPEN_LIMIT_MS = 5000;

/**
 * "persisted": every change is kept durably; "load-failed": inside the desktop window the snapshot
 * could not be loaded, so the program's own keys are not saved (they would overwrite a file this
 * page has not seen); "unpersisted": no place to keep the values could be opened.
 */
export type StorageOpenState = "persisted" | "load-failed" | "unpersisted";

function formerStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** The former browser storage's values, unless they were taken over already. */
function formerValues(storage: Storage | undefined): Map<string, string> {
  const values = new Map<string, string>();
  if (!storage || storage.getItem(TAKEOVER_MARKER_KEY) !== null) return values;
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key === null || key === TAKEOVER_MARKER_KEY) continue;
    const value = storage.getItem(key);
    if (value !== null) values.set(key, value);
  }
  return values;
}

function finishTakeover(storage: Storage, taken: Iterable<string>): void {
  try {
    storage.setItem(TAKEOVER_MARKER_KEY, new Date().toISOString());
    for (const key of taken) storage.removeItem(key);
  } catch (error) {
    console.error("Die übernommenen Browser-Daten konnten nicht entfernt werden.", error);
  }
}

async function openDatabaseWithinLimit(): Promise<StorageDatabase | null> {
  const opening = openStorageDatabase();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<null>((done) => (timer = setTimeout(() => done(null), DATABASE_OPEN_LIMIT_MS)));
  try {
    const database = await Promise.race([opening, limit]);
    if (!database) opening.then((late) => late.close(), () => undefined);
    return database;
  } catch (error) {
    console.error("Die Browser-Datenbank konnte nicht geöffnet werden.", error);
    return null;
  } finally {
    clearTimeout(timer);
  }
}

async function loadSnapshotWithRetry(legacy: Record<string, string>, progress: (done: number) => void): Promise<LoadedSnapshot | null> {
  let lastError: unknown;
  for (let attempt = 0; attempt < LOAD_ATTEMPTS; attempt += 1) {
    try {
      // The books are read from the reply's bytes as it is read.
      return await loadDesktopSnapshot(legacy, progress, isBooksKey);
    } catch (error) {
      lastError = error;
    }
  }
  console.error(LOAD_FAILED, lastError);
  return null;
}

/** Inside the desktop window after a failed load: only the keys outside the snapshot are kept. */
function withoutSnapshot(database: StorageDatabase | null): StoragePersistence {
  return {
    async persist(changes, values, kept) {
      const others = new Map([...changes].filter(([key]) => !isMirroredKey(key)));
      if (others.size === 0) return;
      if (!database) throw new Error("Die Browser-Datenbank ist nicht verfügbar.");
      await database.persist(others, values, kept);
    },
  };
}

/** The books' records read at opening are frozen at the latest this long after they are read. */
const FREEZING_LATEST_AFTER_MS = 1000;
let freezingLater: ReturnType<typeof setTimeout> | undefined;

/** The share of the progress that reading the snapshot's reply takes, where it is read in slices. */
const SNAPSHOT_SHARE = 1 / 3;

async function open(progress: (done: number) => void): Promise<StorageOpenState> {
  // Big books are read before the pages mount, a slice at a time: the page shows how far it got,
  // first in the snapshot's reply (where it holds them), then in the books themselves.
  let snapshotRead = false;
  const fromBytes = new Map<string, BooksReadFromBytes>();
  const state = await openStore((done) => {
    snapshotRead = true;
    progress(done * SNAPSHOT_SHARE);
  }, fromBytes);
  performance.mark("tolmek:values-read");
  const booksShare = (done: number) => (snapshotRead ? SNAPSHOT_SHARE + done * (1 - SNAPSHOT_SHARE) : done);
  await prepareStoredBooks(browserStorage, (done) => progress(booksShare(done)), fromBytes).catch((error: unknown) => console.error(error));
  performance.mark("tolmek:books-prepared");
  // The records read are frozen once the page has shown them (the work area asks for that after
  // drawing the books); a page that does not show them has them frozen a little later all the same.
  freezingLater = setTimeout(() => void noteReadRunsInTurns(), FREEZING_LATEST_AFTER_MS);
  return state;
}

async function openStore(progress: (done: number) => void, fromBytes: Map<string, BooksReadFromBytes>): Promise<StorageOpenState> {
  // Before anything is read: other windows then tell this one every change it might not read.
  openStorageChannel();
  const storage = formerStorage();
  const former = formerValues(storage);
  // The snapshot travels while the browser database opens.
  const snapshotLoad = isDesktopApp() ? loadSnapshotWithRetry(mirroredValues(former), progress) : null;
  const database = await openDatabaseWithinLimit();
  const kept = database ? await database.readAll().catch(() => null) : null;
  const loaded = new Map<string, StoredValue>();
  let state: StorageOpenState = kept ? "persisted" : "unpersisted";
  let persistence: StoragePersistence | null = database && kept ? database : null;

  let snapshotDocuments: ReadonlyMap<string, DocumentInBytes> = new Map();
  if (snapshotLoad) {
    const snapshot = await snapshotLoad;
    snapshotDocuments = snapshot?.documents ?? new Map();
    for (const [key, value] of kept ?? []) if (!isMirroredKey(key)) loaded.set(key, value);
    if (snapshot) {
      for (const [key, value] of snapshot.values) loaded.set(key, value);
      // The snapshot keeps the program's own keys; should the browser database be missing, a
      // change of another key fails visibly and stays pending.
      persistence = desktopPersistence(kept ? database : null, snapshot.updatedAt);
      state = "persisted";
    } else {
      persistence = withoutSnapshot(kept ? database : null);
      state = "load-failed";
    }
  } else {
    for (const [key, value] of kept ?? []) loaded.set(key, value);
  }

  // Former values join where nothing is kept under their key; they still have to be persisted.
  const unsaved: string[] = [];
  for (const [key, value] of former) {
    if (loaded.has(key)) continue;
    loaded.set(key, value);
    unsaved.push(key);
  }

  if (!persistence) {
    attachStoragePersistence(loaded, { persist: () => Promise.reject(new Error("Kein dauerhafter Speicher verfügbar.")) });
    return "unpersisted";
  }
  const revisions = attachStoragePersistence(loaded, persistence, unsaved);
  // Books read from the snapshot's bytes, for the keys whose loaded value the store took.
  for (const [key, document] of snapshotDocuments) {
    if (loaded.get(key) === undefined) continue;
    fromBytes.set(key, { document: document.document, parts: document.parts as Array<string | ListRun>, revision: revisions.get(key) });
  }
  if (storage && former.size > 0 && state === "persisted") {
    void flushBrowserStorage().then(() => finishTakeover(storage, former.keys()));
  }
  return state;
}

let opening: Promise<StorageOpenState> | null = null;

/**
 * Opens the stored values once per page, with big books read; later calls get the same result.
 * `progress` is told the share of the books read so far (from 0 to 1), while they are.
 */
export function openBrowserStorage(progress: (done: number) => void = () => {}): Promise<StorageOpenState> {
  opening ??= open(progress);
  return opening;
}

/** For tests: the next `openBrowserStorage` opens anew. */
export function forgetOpenedStorage(): void {
  opening = null;
  clearTimeout(freezingLater);
}

/**
 * Starts the next persist step at once whenever the page is hidden or about to go away, so that
 * a change waiting for a retry is not left waiting; the returned function stops that.
 */
export function flushWhenLeaving(): () => void {
  const flush = () => void flushBrowserStorage();
  const onVisibility = () => {
    if (document.visibilityState === "hidden") flush();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", flush);
  window.addEventListener("beforeunload", flush);
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", flush);
    window.removeEventListener("beforeunload", flush);
  };
}

// The stored values inside the desktop window: the program's own keys live in the desktop's
// snapshot file, the others in the page's browser database. At start the snapshot is loaded (the
// host adds the values a page brings from its former storage that the file lacks, so the file
// wins); afterwards each persist step saves the whole set of mirrored keys when one of them
// changed, and the command's answer is the moment the change counts as saved: the host has
// written and flushed the file by then.
//
// Other pages (tabs, or other browsers on the same host) save the same file. Each save names the
// snapshot its values were made from (its `updatedAt`), and the host refuses it when the file
// holds another one by then; the page then loads the newer snapshot, makes its own changes again
// on it (the store does) and saves that.

import { browserStorage, isLazyText, StaleStorageError, type StorageChanges, type StoragePersistence, type StoredValue } from "./browserStorage";
import { callHostCommandForBytes, callHostCommandForText, callHostCommandIgnoringReply, callHostCommandWithJson } from "./hostBridge";
import {
  bytePieces,
  forgetNotedRuns,
  forgetSavedBytes,
  lazyTextOfParts,
  noteListPieceLater,
  placeSavedRuns,
  prepareSaveBytes,
  quotedStoredBytes,
  sendableText,
  storedFileOf,
  storedPlace,
  takeStoredFile,
  utf8,
  type BytePiece,
  type ListRun,
  type RunInSave,
  type StoredFile,
} from "./jsonText";
import type { StorageDatabase } from "./storageDatabase";
import { DESKTOP_PROVIDER_TOKEN_KEY, DESKTOP_PROVIDER_URL_KEY, DESKTOP_VAULT_ROOT_KEY } from "./storageKeys";
import { parseJsonBytesInSlices, parseJsonWithLongTextsInSlices, type DocumentInBytes, type ListPieceInBytes } from "./slicedJson";
import { isRecord } from "./types";

export const LOAD_FAILED = "Nativer TOLMEK-Datenstand konnte nicht geladen werden.";
export const SAVE_FAILED = "Nativer TOLMEK-Datenstand konnte nicht aktualisiert werden.";
/** The host's refusal of a save made from an older snapshot than the file holds. */
export const SNAPSHOT_CHANGED = "Der TOLMEK-Datenstand wurde inzwischen in einem anderen Fenster gespeichert.";
/** The host's refusal of a save that names ranges of the stored file it cannot take them from. */
export const STORED_RANGES_REFUSED = "Der gespeicherte TOLMEK-Datenstand kann nicht fortgeschrieben werden.";

const MIRRORED_SETTINGS = new Set([DESKTOP_PROVIDER_URL_KEY, DESKTOP_PROVIDER_TOKEN_KEY, DESKTOP_VAULT_ROOT_KEY]);

/** Keys beginning with "ustva-" or "tolmek-", and the three "tolmek." settings keys. */
export function isMirroredKey(key: string): boolean {
  return key.startsWith("ustva-") || key.startsWith("tolmek-") || MIRRORED_SETTINGS.has(key);
}

/** The mirrored keys of `values` with their values, in the order of `values`. */
export function mirroredValues<T extends StoredValue>(values: Iterable<[string, T]>): Record<string, T> {
  const mirrored: Record<string, T> = {};
  for (const [key, value] of values) {
    if (isMirroredKey(key)) mirrored[key] = value;
  }
  return mirrored;
}

/** The snapshot save's arguments as sent (see `snapshotSaveBody`). */
export interface SaveBody {
  /** The arguments as JSON text in UTF-8. */
  bytes: Uint8Array<ArrayBuffer>;
  /** Whether the values are sent with gaps, filled by ranges of the stored file. */
  withRanges: boolean;
  /** Where the books' runs stand in the values' text as the host writes it. */
  runs: RunInSave[];
}

/**
 * The arguments of the snapshot save as JSON text in UTF-8: `values` with every mirrored value.
 * The books' document is escaped and encoded only where it changed since it was last saved or
 * loaded: with `baseUpdatedAt`, the parts that stand unchanged in the stored file of that time
 * are not sent but named as ranges of it (`storedRanges`), and the host takes them from there;
 * so the page keeps no copy of the books' bytes between saves. `wholly` sends every part as bytes
 * (for a host that cannot take the ranges). `revisionOf` gives the store's revision of a key's
 * value, where it counts them.
 */
export function snapshotSaveBody(
  values: Iterable<[string, StoredValue]>,
  baseUpdatedAt?: string,
  revisionOf: (key: string) => number | undefined = () => undefined,
  wholly = false,
): SaveBody {
  const parts: BytePiece[] = [utf8("{")];
  for (const [key, value] of values) {
    if (!isMirroredKey(key)) continue;
    parts.push(utf8(`${parts.length > 1 ? "," : ""}${JSON.stringify(key)}:`), quotedStoredBytes(key, value, revisionOf(key)));
  }
  parts.push(utf8("}"));
  const text = sendableText(bytePieces(parts), baseUpdatedAt !== undefined && !wholly);
  // Nothing of the stored file to take (the books changed throughout, or are not known as bytes):
  // a save like any other.
  const withRanges = text.ranges.length > 0;
  const head = utf8(baseUpdatedAt === undefined ? '{"values":' : `{"baseUpdatedAt":${JSON.stringify(baseUpdatedAt)},"values":`);
  const tail = utf8(withRanges ? `,"storedRanges":[${text.ranges.join(",")}]}` : "}");
  const bytes = new Uint8Array(head.byteLength + text.length + tail.byteLength);
  let at = 0;
  for (const part of [head, ...text.parts, tail]) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return { bytes, withRanges, runs: text.runs };
}

/** The `updatedAt` of a snapshot (or of its record), when it has one. */
function updatedAtOf(snapshot: unknown): string | undefined {
  const updatedAt = (snapshot as { updatedAt?: unknown } | null)?.updatedAt;
  return typeof updatedAt === "string" ? updatedAt : undefined;
}

/** The `values` of a loaded snapshot; anything else is a failed load, so that nothing is taken on its account. */
function snapshotValues(snapshot: unknown): Map<string, StoredValue> {
  const values = (snapshot as { values?: unknown } | null)?.values;
  if (!isRecord(values)) {
    throw new Error("Der Datenstand enthält keine Werte.");
  }
  const result = new Map<string, StoredValue>();
  for (const [key, value] of Object.entries(values)) {
    // A value read as the document it holds is kept as its parts (see `loadDesktopSnapshot`).
    if (typeof value !== "string" && !isLazyText(value)) throw new Error("Der Datenstand enthält Werte, die kein Text sind.");
    result.set(key, value);
  }
  return result;
}

export interface LoadedSnapshot {
  values: Map<string, StoredValue>;
  /** The snapshot's `updatedAt`: the base of the page's first save. */
  updatedAt?: string;
  /** The documents read from the values of the keys asked for, by key (see `loadDesktopSnapshot`). */
  documents?: Map<string, DocumentInBytes>;
}

const UNREADABLE = "Der Datenstand ist kein lesbares JSON.";

/**
 * Loads the snapshot, handing the host `legacyValues` (the mirrored values of the former storage,
 * added where the file lacks a key). The mirrored values as the file holds them afterwards. The
 * reply holds the books as one text value: it is read a slice at a time, and `progress` is told
 * the share read (0 to 1) while it is. With `readDocuments`, the reply is read from its bytes, and
 * the value of each key it chooses is read as the document it holds as well (in `documents`); the
 * bytes of that document's long lists become the first save's, so that no save encodes them, and
 * the value is kept as its parts with those bytes: its text is made only when something reads it.
 */
export async function loadDesktopSnapshot(
  legacyValues: Record<string, string>,
  progress: (done: number) => void = () => {},
  readDocuments?: (key: string) => boolean,
): Promise<LoadedSnapshot> {
  // Whatever the page knew of the stored file's bytes is of no use once it is loaded anew.
  takeStoredFile(undefined);
  if (!readDocuments) {
    const text = await callHostCommandForText("load_desktop_storage_snapshot", { legacyValues });
    let snapshot: unknown;
    try {
      snapshot = await parseJsonWithLongTextsInSlices(text, progress);
    } catch {
      throw new Error(UNREADABLE);
    }
    const updatedAt = updatedAtOf(snapshot);
    return { values: snapshotValues(snapshot), ...(updatedAt === undefined ? {} : { updatedAt }) };
  }
  const bytes = await callHostCommandForBytes("load_desktop_storage_snapshot", { legacyValues });
  // The books' long lists are noted as they are read, for the first write and the first save: the
  // reply is the stored file's text, so a piece whose bytes are as a save writes them is kept as
  // its place in the file alone (the next save names that place, and the host takes the bytes
  // from the file), and its text goes once it is parsed. Nothing keeps the reply's bytes after.
  // Their records are frozen after the opening.
  prepareSaveBytes();
  const file: StoredFile = storedFileOf();
  const noted: ListRun[] = [];
  const reading = {
    notePiece(piece: ListPieceInBytes): ListRun | undefined {
      const quoted = piece.quoted;
      const place = quoted && storedPlace(file, quoted.byteOffset - bytes.byteOffset, quoted.byteLength);
      const run = noteListPieceLater(piece.items, piece.text, place);
      if (run && place) noted.push(run);
      return place ? run : undefined;
    },
    valueOf: lazyTextOfParts,
  };
  try {
    return await readSnapshotBytes(bytes, progress, readDocuments, reading, noted, file);
  } finally {
    release(bytes);
  }
}

/**
 * Gives the reply's memory back at once: nothing keeps a view of it once it is read (the books'
 * pieces stand in the stored file, every text read from it is a copy), and a page that sits still
 * after opening would otherwise hold it until the script engine next collects, which it may not
 * do for minutes.
 */
function release(bytes: Uint8Array<ArrayBuffer>): void {
  const buffer = bytes.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  try {
    buffer.transfer?.(0);
  } catch {
    // Already given back (or not transferable): the collector takes it.
  }
}

async function readSnapshotBytes(
  bytes: Uint8Array<ArrayBuffer>,
  progress: (done: number) => void,
  readDocuments: (key: string) => boolean,
  reading: Parameters<typeof parseJsonBytesInSlices>[3],
  noted: ListRun[],
  file: StoredFile,
): Promise<LoadedSnapshot> {
  let read: Awaited<ReturnType<typeof parseJsonBytesInSlices>>;
  try {
    read = await parseJsonBytesInSlices(bytes, progress, readDocuments, reading);
  } catch {
    forgetNotedRuns(noted);
    throw new Error(UNREADABLE);
  }
  performance.mark("tolmek:values-parsed");
  let values: Map<string, StoredValue>;
  try {
    values = snapshotValues(read.value);
  } catch (error) {
    forgetNotedRuns(noted);
    throw error;
  }
  const snapshot = read.value;
  const updatedAt = updatedAtOf(snapshot);
  const held = (snapshot as { values: object }).values;
  const documents = new Map<string, DocumentInBytes>();
  for (const { holder, key, ...document } of read.documents) if (holder === held) documents.set(key, document);
  // Read from bytes that no stored value was taken from (the reading was given up half-way).
  if (documents.size === 0) forgetNotedRuns(noted);
  else if (updatedAt !== undefined) {
    file.version = updatedAt;
    takeStoredFile(file);
  }
  return { values, ...(updatedAt === undefined ? {} : { updatedAt }), documents };
}

function isSnapshotChanged(error: unknown): boolean {
  return typeof error === "string" && error.startsWith(SNAPSHOT_CHANGED);
}

function isRangesRefused(error: unknown): boolean {
  return typeof error === "string" && error.startsWith(STORED_RANGES_REFUSED);
}

/**
 * The persistence inside the desktop window: a change of a mirrored key saves the snapshot with
 * every mirrored value, made from the snapshot of `updatedAt` (the one loaded, then the one each
 * save wrote); the other keys go to the browser database (when none could be opened, a change of
 * them fails and stays pending).
 */
export function desktopPersistence(database: StorageDatabase | null, updatedAt?: string): StoragePersistence {
  prepareSaveBytes();
  let version = updatedAt;
  return {
    get version() {
      return version;
    },
    followVersion(base: string, next: string) {
      if (version !== base) return;
      version = next;
      // Another window wrote that file: where its parts stand is its own.
      takeStoredFile(undefined);
    },
    async persist(changes: StorageChanges, values: ReadonlyMap<string, StoredValue>, kept?: ReadonlyMap<string, StoredValue>) {
      let mirroredChanged = false;
      const others = new Map<string, StoredValue | null>();
      for (const [key, value] of changes) {
        if (isMirroredKey(key)) mirroredChanged = true;
        else others.set(key, value);
      }
      if (mirroredChanged) {
        await saveSnapshot(values);
      }
      if (others.size > 0) {
        if (!database) throw new Error("Die Browser-Datenbank ist nicht verfügbar.");
        await database.persist(others, values, kept);
      }
    },
  };

  // The values handed to `persist` are the page's stored values: their revisions are the store's.
  function revisionOf(key: string): number | undefined {
    return browserStorage.revision?.(key);
  }

  async function saveSnapshot(values: ReadonlyMap<string, StoredValue>): Promise<void> {
    try {
      if (version === undefined) {
        // The reply is the snapshot as written, the whole books again: nothing here needs it.
        const body = snapshotSaveBody(values, undefined, revisionOf);
        takeStoredFile(undefined);
        await callHostCommandIgnoringReply("save_desktop_storage_snapshot", { values: mirroredValues(values) }, body.bytes);
        forgetSavedBytes(body.runs);
        return;
      }
      // Named with its base, the save is answered with the written snapshot's record alone, and
      // where the values begin in the file written.
      const base = version;
      const args = { baseUpdatedAt: base, values: mirroredValues(values) };
      let body = snapshotSaveBody(values, base, revisionOf);
      let record: unknown;
      try {
        record = await callHostCommandWithJson("save_desktop_storage_snapshot", args, body.bytes);
      } catch (error) {
        // The stored file cannot give the parts named (damaged, missing, or written otherwise):
        // they are sent as bytes, and the host handles that file as any whole save does.
        if (!body.withRanges || !isRangesRefused(error)) throw error;
        body = snapshotSaveBody(values, base, revisionOf, true);
        record = await callHostCommandWithJson("save_desktop_storage_snapshot", args, body.bytes);
      }
      version = updatedAtOf(record) ?? version;
      const valuesAt = (record as { valuesAt?: unknown } | null)?.valuesAt;
      if (typeof valuesAt === "number" && Number.isSafeInteger(valuesAt) && version !== base) {
        placeSavedRuns(body.runs, storedFileOf(version), valuesAt);
      } else {
        // Written in another form than sent: nothing stands where the page would look for it.
        takeStoredFile(undefined);
        forgetSavedBytes(body.runs);
      }
    } catch (error) {
      if (!isSnapshotChanged(error)) throw new Error(`${SAVE_FAILED} ${String(error)}`, { cause: error });
      // Another page saved first: its snapshot is the new base of every mirrored key.
      const newer = await loadDesktopSnapshot({});
      version = newer.updatedAt;
      const changed = new Map<string, StoredValue | null>(newer.values);
      for (const key of values.keys()) if (isMirroredKey(key) && !newer.values.has(key)) changed.set(key, null);
      throw new StaleStorageError(changed);
    }
  }
}

// Reading and writing the application data document in a key-value store (the browser storage).
// A stored value that cannot be read is copied to a side key and removed, so the reader can go on
// with a fresh document while the old books stay recoverable by hand. A logo too large for the
// storage is never written.

import { makeFreshAppData, repairAppData, repairAppDataInTurns, type StoredAppData } from "./appData";
import { storedText, type KeyValueStore, type StoredUpdate, type StoredValue } from "./browserStorage";
import { seedAppData } from "./seed";
import { ACCOUNT_DATA_KEY_PREFIX, APP_DATA_KEY, UNREADABLE_DATA_KEY_PREFIX } from "./storageKeys";
import { nextTurn } from "./pageTurn";
import { parseJsonInSlices } from "./slicedJson";
import {
  jsonTextOf,
  jsonTextParts,
  lazyJsonText,
  noteJsonText,
  noteListPieceLater,
  noteReadRunsInTurns,
  noteWholeJsonText,
  prepareJsonParts,
  prepareSaveBytesInTurns,
  savesAsBytes,
  type ListRun,
} from "./jsonText";
import { isRecord, type AppData, type CompanyProfile } from "./types";

export const UNREADABLE_DATA_MESSAGE = "Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt.";

export interface ReadAppDataResult {
  /** The stored document as parsed, not normalised; absent when nothing (readable) is stored. */
  data?: StoredAppData;
  error?: string;
}

function keepUnreadableValue(store: KeyValueStore, key: string, value: string): void {
  // Removing first frees the room the copy needs in a nearly full storage.
  store.removeItem(key);
  try {
    store.setItem(`${UNREADABLE_DATA_KEY_PREFIX}${key}:${Date.now()}`, value);
  } catch {
    // The storage has no room even for the copy; the removal stands as the rule asks.
  }
}

/**
 * The document under the key: nothing when no value is stored; the error text after a value that
 * is not a JSON object was kept aside and removed; else the parsed document as it is.
 */
export function readAppData(store: KeyValueStore, key: string = APP_DATA_KEY): ReadAppDataResult {
  const value = store.getItem(key);
  if (value === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    parsed = undefined;
  }
  // A value that parses but is no document (a number, a list, null) is as unusable as broken JSON.
  if (!isRecord(parsed)) {
    keepUnreadableValue(store, key, value);
    return { error: UNREADABLE_DATA_MESSAGE };
  }
  return { data: parsed as StoredAppData };
}

const LOGO_LIMIT = 300000;

/** Work per turn of the page where books are read or compared in parts, in milliseconds. */
const SLICE_MS = 12;

/** A "data:image/" text longer than 300000 characters. */
export function isOversizedLogo(value: unknown): value is string {
  return typeof value === "string" && value.startsWith("data:image/") && value.length > LOGO_LIMIT;
}

/** The profile without `logoDataUrl` when that is oversized, else the profile unchanged. */
export function dropOversizedLogo<T extends Partial<CompanyProfile>>(profile: T): T {
  if (!profile || !isOversizedLogo(profile.logoDataUrl)) return profile;
  const { logoDataUrl: _dropped, ...rest } = profile;
  return rest as T;
}

/**
 * Whether the books under the key are kept as their document alone, their text made only when it
 * is read: in a store that holds such values, on a page that saves the books from their bytes
 * (the stored file holds them, and a save names what stands unchanged there; their text beside
 * the document would be a copy the page does not need).
 */
function keepsLazily(store: KeyValueStore, key: string): boolean {
  return typeof store.setLazyItem === "function" && savesAsBytes() && isBooksKey(key);
}

/** The stored value of `written` (a document in its written form) under the key: its text, or where it is kept lazily the means to make it. */
function valueOfWritten(store: KeyValueStore, key: string, written: AppData): StoredValue {
  if (!keepsLazily(store, key)) return jsonTextOf(written)!;
  prepareJsonParts(written);
  return lazyJsonText(written);
}

/** Stores `written` under the key as `valueOfWritten` makes it (or made it: `value`); the value stored. */
function storeWritten(
  store: KeyValueStore,
  key: string,
  written: AppData,
  update?: StoredUpdate,
  value: StoredValue = valueOfWritten(store, key, written),
): StoredValue {
  if (typeof value === "string") store.setItem(key, value, update);
  else store.setLazyItem!(key, value, update);
  return value;
}

/**
 * The value of `written` as the key's value is made, and its text in the parts it is joined from;
 * a run whose text is not kept stands as itself (see `jsonTextParts`).
 */
function partsOfWrite(store: KeyValueStore, key: string, written: AppData): { value: StoredValue; parts: Iterable<string | ListRun> } {
  const value = valueOfWritten(store, key, written);
  return { value, parts: jsonTextParts(written, true) };
}

/** The document as it is written: without oversized logos. */
function writtenForm(data: AppData): AppData {
  const company = dropOversizedLogo(data.company);
  const businesses = Array.isArray(data.businesses) ? data.businesses.map(dropOversizedLogo) : data.businesses;
  const changed = company !== data.company || businesses.some((business, index) => business !== data.businesses[index]);
  return changed ? { ...data, company, businesses } : data;
}

/** The books in a stored text, with the load repairs (fresh books for none); an error when the text holds none. */
function booksOfText(text: string | null): AppData {
  if (text === null) return makeFreshAppData(new Date());
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  if (!isRecord(parsed)) throw new Error("Die neueren Daten enthalten keine lesbaren Bücher.");
  return repairAppData(parsed as StoredAppData);
}

const mayComeToNothing = new WeakSet<object>();

/**
 * Marks a change that may find nothing to do on newer books without that being a loss: a repair
 * pass, a selection, a record that is only added when the books lack it.
 */
export function changeThatMayComeToNothing<T extends (data: AppData) => AppData>(change: T): T {
  mayComeToNothing.add(change);
  return change;
}

export const CHANGE_NO_LONGER_FITS = "Die Änderung passt nicht mehr zu den neueren Daten.";

/**
 * The change as the store can make it again on newer books (another window kept its own change
 * first): `change` applied to the books of the newer text, written as `writeAppData` writes. A
 * change that made something of the books it was written on but nothing of the newer ones (the
 * record it changes is gone, the month was closed) no longer fits: it is given up, and the page
 * says so, unless it is marked as one that may come to nothing.
 */
function booksUpdate(key: string, change: (data: AppData) => AppData): StoredUpdate {
  return (current) => {
    const base = booksOfText(current);
    const next = change(base);
    if (next === base && current !== null) {
      if (mayComeToNothing.has(change)) return current;
      throw new Error(CHANGE_NO_LONGER_FITS);
    }
    const written = writtenForm(next);
    const text = jsonTextOf(written)!;
    noteJsonText(key, text, written);
    return text;
  };
}

/**
 * Stores the document as compact JSON, without oversized logos. A full storage throws to the caller.
 * `change`, when given, is how the document was made from the stored one: should another window
 * keep newer books before this write is kept, the change is made again on those.
 */
export function writeAppData(
  store: KeyValueStore,
  data: AppData,
  key: string = APP_DATA_KEY,
  change?: (data: AppData) => AppData,
): void {
  const written = writtenForm(data);
  const update = change ? booksUpdate(key, change) : undefined;
  const loaded = lastLoaded.get(store)?.get(key);
  const holdsLoaded = holdsKnown(store, key, loaded);
  if (holdsLoaded && loaded.inPieces && loaded.data === written) {
    // Read a slice at a time: its text is joined from the pieces read, and mostly it is the stored text.
    const { value, parts } = partsOfWrite(store, key, written);
    const steps = comparedParts(parts, loaded.parts ?? [storedText(loaded.text)]);
    let step = steps.next();
    while (!step.done) step = steps.next();
    writeLoadedPieces(store, key, loaded, written, step.value ? undefined : value, update);
    return;
  }
  if (holdsLoaded && loaded.parsed && loaded.data === written) {
    // The document as loaded, written back (a page opening the books): the script engine writes
    // it whole far quicker than it is joined from its parts, and mostly it is the stored text.
    const whole = JSON.stringify(written);
    const text = typeof loaded.text === "string" && whole === loaded.text ? loaded.text : whole;
    store.setItem(key, text, update);
    noteWholeJsonText(key, text, written, store.revision?.(key));
    noteWritten(store, key, text, written);
    return;
  }
  // The document the store holds, written again: its text is the stored one.
  if (holdsLoaded && loaded.written === written) return;
  // Large books change a record at a time: only the changed path is written anew.
  const value = storeWritten(store, key, written, update);
  noteJsonText(key, value, written, store.revision?.(key));
  noteWritten(store, key, value, written);
}

/**
 * The books read a slice at a time written back under the key as `changed` (their value as
 * `valueOfWritten` made it); nothing is written when it is absent: the stored text is theirs already.
 */
function writeLoadedPieces(
  store: KeyValueStore,
  key: string,
  loaded: KnownDocument,
  written: AppData,
  changed: StoredValue | undefined,
  update?: StoredUpdate,
): void {
  if (changed === undefined) {
    noteJsonText(key, loaded.text, written, loaded.revision);
    prepareSaveBytesInTurns(key);
    return;
  }
  const value = storeWritten(store, key, written, update, changed);
  const revision = store.revision?.(key);
  noteJsonText(key, value, written, revision);
  prepareSaveBytesInTurns(key);
  // The load's repairs written: the same document is the one of the new text, and writing it again
  // writes nothing.
  if (revision !== undefined || store.getItem(key) === value) {
    knownDocuments(store).set(key, { text: value, revision, data: loaded.data, written });
  }
}

/** Characters of two texts compared at once. */
const COMPARED_AT_ONCE = 1 << 20;

/**
 * Whether the parts joined are the same text as the `target` parts joined, compared a stretch at a
 * time (a step between stretches), neither joined: a text of the books' size joined from parts is
 * copied whole into one piece when it is first compared or read. A part that is the target's own
 * part at the same place is one comparison of two texts the script engine holds once; a run whose
 * text is not kept is the same text only where the target holds that run itself (told apart by
 * identity, without its text).
 */
function* comparedParts(parts: Iterable<string | ListRun>, target: ReadonlyArray<string | ListRun>): Generator<void, boolean> {
  let index = 0;
  let offset = 0;
  const skipEmpty = () => {
    for (let at = target[index]; typeof at === "string" && offset === at.length; at = target[index]) {
      index += 1;
      offset = 0;
    }
  };
  for (const part of parts) {
    if (typeof part !== "string") {
      skipEmpty();
      if (index >= target.length || target[index] !== part) return false;
      index += 1;
      yield;
      continue;
    }
    for (let from = 0; from < part.length; ) {
      skipEmpty();
      if (index >= target.length) return false;
      const into = target[index];
      if (typeof into !== "string") return false;
      if (from === 0 && offset === 0 && part.length === into.length) {
        if (part !== into) return false;
        from = part.length;
        offset = into.length;
      } else {
        const length = Math.min(part.length - from, into.length - offset, COMPARED_AT_ONCE);
        if (!into.startsWith(part.substring(from, from + length), offset)) return false;
        from += length;
        offset += length;
      }
      yield;
    }
  }
  skipEmpty();
  return index === target.length;
}

/** `comparedParts` with the page's turn between stretches. */
async function samePartsInTurns(parts: Iterable<string | ListRun>, target: ReadonlyArray<string | ListRun>): Promise<boolean> {
  const steps = comparedParts(parts, target);
  let until = performance.now() + SLICE_MS;
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (performance.now() > until) {
      await nextTurn();
      until = performance.now() + SLICE_MS;
    }
  }
}

/**
 * `writeAppData` of the books as they were loaded (the load repairs made), for a page that has
 * just opened them: books read a slice at a time are compared with their stored text a part at a
 * time, between turns of the page, and written only where the repairs changed them; either way the
 * texts that later changes reuse are noted. Other books are written at once. Resolves with false,
 * without writing, when the stored books changed meanwhile (someone else wrote them).
 */
export async function writeLoadedAppDataInTurns(
  store: KeyValueStore,
  data: AppData,
  key: string = APP_DATA_KEY,
  change?: (data: AppData) => AppData,
): Promise<boolean> {
  const written = writtenForm(data);
  const loaded = lastLoaded.get(store)?.get(key);
  if (!holdsKnown(store, key, loaded) || !loaded.inPieces || loaded.data !== written) {
    writeAppData(store, data, key, change);
    return true;
  }
  // The records read are frozen a slice at a time first: the write takes their kept texts.
  await noteReadRunsInTurns();
  if (!holdsKnown(store, key, loaded) || lastLoaded.get(store)?.get(key) !== loaded) return false;
  // Compared in the parts it is joined from: read as one, the joined text would be copied whole.
  const { value, parts } = partsOfWrite(store, key, written);
  const same = await samePartsInTurns(parts, loaded.parts ?? [storedText(loaded.text)]);
  if (!holdsKnown(store, key, loaded) || lastLoaded.get(store)?.get(key) !== loaded) return false;
  writeLoadedPieces(store, key, loaded, written, same ? undefined : value, change ? booksUpdate(key, change) : undefined);
  return true;
}

export interface LoadAppDataResult {
  /** The stored document after the load repairs; absent when nothing readable is stored. */
  data?: AppData;
  error?: string;
}

/**
 * The document last loaded or written under a key, with its text: `data` once repaired (a written
 * document is repaired when it is first read).
 */
interface KnownDocument {
  /** The value stored (a text, or made only when read). */
  text: StoredValue;
  /** The store's revision of the key while it holds `text`, where the store counts them. */
  revision?: number;
  /**
   * The text in the parts it was read in, for books read from the stored bytes: joined, they are
   * `text` (a run noted from the bytes stands for its text).
   */
  parts?: ReadonlyArray<string | ListRun>;
  data?: AppData;
  written?: AppData;
  /** Whether `data` was parsed from the text (its parts' texts are not made yet). */
  parsed?: boolean;
  /** Whether it was read a slice at a time: its long lists' texts are the pieces of the text they were read from. */
  inPieces?: boolean;
}

// The document last loaded or written under each key of a store, with the text it came from.
// While a page opens, the shell and the work area each read the same books, and after each change
// the shell's header and the other pages read them again; large books take long to parse and
// repair, and each parsed copy is a second set of the books in memory whose texts are made anew at
// its next write. The same text gives the same document: the one written, repaired as a load
// repairs. Documents are never changed in place, so the readers can share it. One map for the
// page, as the stored values are, even when a second bundle (a test's harness script) reads.
const lastLoaded: WeakMap<KeyValueStore, Map<string, KnownDocument>> = ((
  globalThis as unknown as Record<symbol, WeakMap<KeyValueStore, Map<string, KnownDocument>> | undefined>
)[Symbol.for("tolmek.appDataStore.lastLoaded")] ??= new WeakMap());

/**
 * Whether the store still holds the known document's text under the key: told by the store's
 * revision where it counts them, without comparing the texts.
 */
function holdsKnown(store: KeyValueStore, key: string, known: KnownDocument | undefined): known is KnownDocument {
  if (!known) return false;
  if (store.revision && known.revision !== undefined) return store.revision(key) === known.revision;
  return store.getItem(key) === known.text;
}

function knownDocuments(store: KeyValueStore): Map<string, KnownDocument> {
  let byKey = lastLoaded.get(store);
  if (!byKey) lastLoaded.set(store, (byKey = new Map()));
  return byKey;
}

/** Notes `written` as the document of `text` under the key, when the store holds that text now (the write took). */
function noteWritten(store: KeyValueStore, key: string, text: StoredValue, written: AppData): void {
  const revision = store.revision?.(key);
  if (revision === undefined && store.getItem(key) !== text) return;
  const known = knownDocuments(store).get(key);
  // The document as loaded written back: the loaded one is already repaired.
  if (known?.data === written && holdsKnown(store, key, known)) return;
  knownDocuments(store).set(key, { text, revision, written });
}

/** Reads the document and applies the load repairs (demo rows, duplicate bank ids, normalisation). */
export function loadAppData(store: KeyValueStore, key: string = APP_DATA_KEY): LoadAppDataResult {
  const known = lastLoaded.get(store)?.get(key);
  if (holdsKnown(store, key, known)) {
    if (!known.data && known.written) {
      known.data = repairAppData(known.written);
      known.written = undefined;
    }
    if (known.data) return { data: known.data };
  }
  // The value as stored: a text made only when read is not kept as text beside the document.
  const text = storedValueOf(store, key);
  const { data, error } = readAppData(store, key);
  if (!data) return error ? { error } : {};
  const repaired = repairAppData(data);
  if (text !== null) knownDocuments(store).set(key, { text, revision: store.revision?.(key), data: repaired, parsed: true });
  return { data: repaired };
}

/** For readers that only show: the stored document, else the demo document. */
export function appDataForDisplay(store: KeyValueStore, key: string = APP_DATA_KEY, now: Date = new Date()): AppData {
  return loadAppData(store, key).data ?? seedAppData(now);
}

/** For writers: the stored document, else a fresh one (never the demo document), with a read error if any. */
export function appDataForChange(
  store: KeyValueStore,
  key: string = APP_DATA_KEY,
  now: Date = new Date(),
): { data: AppData; error?: string } {
  const { data, error } = loadAppData(store, key);
  return { data: data ?? makeFreshAppData(now), ...(error ? { error } : {}) };
}


/** Stored books longer than this are read a slice at a time while the page opens. */
const BIG_BOOKS_CHARS = 1 << 20;

/** Whether the key holds an account's books (not its invoicing). */
export function isBooksKey(key: string): boolean {
  return (key === APP_DATA_KEY || key.startsWith(`${APP_DATA_KEY}:`) || key.startsWith(ACCOUNT_DATA_KEY_PREFIX)) &&
    !key.includes(":rechnungsvardon");
}

/** The key's value as the store holds it, its text not made where it is made only when read. */
function storedValueOf(store: KeyValueStore, key: string): StoredValue | null {
  return store.storedValue ? store.storedValue(key) : store.getItem(key);
}

/**
 * What the store holds under the key, told without its text where the store counts revisions:
 * the same answer twice means the value did not change in between.
 */
export function storedVersionOf(store: KeyValueStore, key: string): number | string | null {
  if (!store.revision) return store.getItem(key);
  return storedValueOf(store, key) === null ? null : store.revision(key);
}

/** Books read while their stored value was read from its bytes (see `parseJsonBytesInSlices`). */
export interface BooksReadFromBytes {
  /** The document as parsed, not repaired; its long lists' pieces are noted already. */
  document: Record<string, unknown>;
  /** The stored text in the parts it was read in (a run noted from the bytes stands for its text). */
  parts: ReadonlyArray<string | ListRun>;
  /** The store's revision of the key when it took the stored text. */
  revision: number | undefined;
}

/**
 * Reads big stored books a slice at a time, before the pages read them: the page keeps drawing
 * (and shows `progress`, the share read from 0 to 1), and the pages' first read finds the books
 * parsed and repaired. Books read already from the stored bytes (`fromBytes`) are only repaired.
 * Books that cannot be read are left for the pages' own read, which keeps them aside as it
 * always does.
 */
export async function prepareStoredBooks(
  store: KeyValueStore,
  progress: (done: number) => void = () => {},
  fromBytes: ReadonlyMap<string, BooksReadFromBytes> = new Map(),
): Promise<void> {
  const isBig = (value: StoredValue | null) => typeof value === "string" && value.length > BIG_BOOKS_CHARS;
  const keys = store.keys().filter((key) => isBooksKey(key) && (fromBytes.has(key) || isBig(storedValueOf(store, key))));
  for (const [index, key] of keys.entries()) {
    const stored = storedValueOf(store, key);
    if (stored === null || holdsKnown(store, key, lastLoaded.get(store)?.get(key))) continue;
    const revision = store.revision?.(key);
    const known: KnownDocument = { text: stored, revision };
    const read = fromBytes.get(key);
    let parsed: unknown;
    if (read && read.revision !== undefined && read.revision === revision) {
      parsed = read.document;
      known.parts = read.parts;
    } else {
      const text = storedText(stored);
      try {
        parsed = await parseJsonInSlices(
          text,
          (done) => progress((index + done) / keys.length),
          // The books' first write takes the long lists' texts from here rather than writing each record.
          (items, start, end) => noteListPieceLater(items, text.slice(start, end)),
        );
      } catch {
        continue;
      }
    }
    // Changed meanwhile (another window kept newer books): the pages read those themselves.
    if (!isRecord(parsed) || !holdsKnown(store, key, known)) continue;
    const data = await repairAppDataInTurns(parsed as StoredAppData, nextTurn);
    if (!holdsKnown(store, key, known)) continue;
    knownDocuments(store).set(key, { ...known, data, parsed: true, inPieces: true });
  }
  if (keys.length > 0) progress(1);
}

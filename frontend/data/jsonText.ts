// The JSON text of a document that changes a little at a time, exactly as JSON.stringify writes
// it, without writing the whole document anew after each change. The data functions never change
// a record in place: a change makes new objects along the path to it and keeps every other
// subtree as it was. So the text of each plain object and list is kept by its identity, and the
// next write builds only the objects that are new; the rest of the text is joined from what is
// kept. Every object whose text is kept is frozen: a change in place would otherwise leave its
// kept text behind, and the change would silently not be stored. Frozen, such a change fails
// where it is made.
//
// Long lists (the books' bookings, receipts and audit entries) are the exception: freezing a list
// of many thousand items costs the script engine a copy of it at every change. Their text is
// joined anew at every write from runs of consecutive items found by identity (see `runsOf`), so
// a long list changed in place is written as it is by the next write; the objects above it are
// frozen but their text is not kept.

import { storedText, type LazyText, type StoredValue } from "./browserStorage";
import { nextTurn, onNextTurn } from "./pageTurn";

/** Values that JSON.stringify leaves out of an object and writes as null in a list. */
function isSkipped(value: unknown): boolean {
  return value === undefined || typeof value === "function" || typeof value === "symbol";
}

function isPlain(value: object): boolean {
  if (Array.isArray(value)) return Object.getPrototypeOf(value) === Array.prototype;
  const prototype = Object.getPrototypeOf(value);
  return (prototype === Object.prototype || prototype === null) && typeof (value as { toJSON?: unknown }).toJSON !== "function";
}

/** Joined texts above this length are chained rather than copied. */
const CHAIN_FROM = 1 << 16;

/**
 * `open`, the parts separated by ",", and `close`. A long result is chained by concatenation, which
 * the script engine keeps as a rope over the parts: the large lists of the books are then not
 * copied at every level after each change, only once where the whole text is read.
 */
function joined(open: string, parts: string[], close: string): string {
  let length = 0;
  for (const part of parts) length += part.length;
  if (length < CHAIN_FROM) return `${open}${parts.join(",")}${close}`;
  let text = open;
  for (let index = 0; index < parts.length; index += 1) text = index === 0 ? text + parts[index] : text + "," + parts[index];
  return text + close;
}

/** Lists longer than this are long lists: their text is joined from runs of up to this many items. */
const RUN = 256;

/**
 * Consecutive items of a long list with their text. A change of a long list (one record replaced,
 * entries put in front) leaves most of its items in the same order: the next write finds the runs
 * of the last one by their first item and takes them whole once every item is the same.
 */
interface Run {
  items: readonly unknown[];
  /**
   * The items' text joined by commas, where it is kept: runs read from the stored file or saved
   * to it keep none, and their text is written from their items when something asks for it (see
   * `runText`).
   */
  text?: string;
  /** The text's quoted form in UTF-8, made when a save needs it and dropped once it is saved. */
  bytes?: Uint8Array<ArrayBuffer>;
  /** Where the quoted form stands in a stored file: a save sends that place in place of the bytes. */
  stored?: StoredPlace;
}

/**
 * One state of the stored file (the snapshot the page loaded or last saved). Only the runs placed
 * in the current one (see `takeStoredFile`) are sent as places; the others are encoded again.
 */
export interface StoredFile {
  /** The snapshot's `updatedAt`, once known. */
  version?: string;
}

export interface StoredPlace {
  file: StoredFile;
  /** Where the run's quoted bytes begin in the file, and how many they are. */
  at: number;
  length: number;
}

/** Consecutive items of a long list with their text, as `noteListPiece` noted them; opaque outside. */
export type ListRun = Run;

/**
 * The text of a run: kept, or written from its items and not kept. The items are frozen from the
 * time the run is offered to writes (runs read at opening a little later, see
 * `noteListPieceLater`; nothing changes a record in place before), so the text is the one it
 * stood for.
 */
function runText(run: Run): string {
  if (run.text !== undefined) return run.text;
  return JSON.stringify(run.items).slice(1, -1);
}

interface Written {
  text: StoredValue;
  /** The store's revision of the key while it holds `text`, where the store counts them. */
  revision?: number;
  value: unknown;
  /** Whether the texts of its parts are kept (else they are still being made). */
  prepared: boolean;
}

interface KeptTexts {
  /** The text of each plain object and list whose text is kept (frozen), by identity. */
  text: WeakMap<object, string>;
  /** The same texts' quoted form in UTF-8 (see `quotedBytesOf`). */
  bytes: WeakMap<object, BytePiece>;
  /** Runs that may be taken again, by their first item. */
  runStartingWith: WeakMap<object, Run>;
  /** The runs each long list was last written from. */
  listRuns: WeakMap<object, Run[]>;
  /** The document last written under each key, with its text. */
  written: Map<string, Written>;
  /** Whether the page saves the texts as bytes (see `prepareSaveBytes`). */
  savesBytes?: boolean;
  /** Runs read at opening whose items are still to be frozen from `next` on (see `noteListPieceLater`). */
  toNote: { runs: Run[]; next: number };
  /** The state of the stored file the runs' places refer to (see `takeStoredFile`). */
  storedFile?: StoredFile;
  /** Which run fresh bytes belong to, so that a save can tell where it put each run. */
  runOfBytes?: WeakMap<Uint8Array, Run>;
}

// One set for the page, as the stored values are, even when a second bundle (a test's harness
// script) writes: a persistence that sends the stored texts takes their parts from here.
const pageSlot = globalThis as unknown as Record<symbol, KeptTexts | undefined>;
const keptTexts: KeptTexts = (pageSlot[Symbol.for("tolmek.jsonText.kept")] ??= {
  text: new WeakMap(),
  bytes: new WeakMap(),
  runStartingWith: new WeakMap(),
  listRuns: new WeakMap(),
  written: new Map(),
  toNote: { runs: [], next: 0 },
});
// A set made by a page's script of an earlier build (beside a harness built anew) lacks it.
(keptTexts as Partial<KeptTexts>).toNote ??= { runs: [], next: 0 };
const kept = keptTexts.text;

// Set while a text is made when something in it is a long list: the text of the objects around it
// is then not kept.
let holdsLongList = false;

function isLongList(value: object): value is unknown[] {
  return Array.isArray(value) && value.length > RUN;
}

/**
 * Whether the plain objects and lists of `value` (an item of a list) hold no long list; with
 * `freeze`, freezes them and itself on the way (false, with part of them frozen, where one is long).
 */
function walkWhole(value: object, freeze: boolean): boolean {
  const members: unknown[] = Array.isArray(value) ? value : Object.values(value);
  if (members.length > RUN) return false;
  for (const member of members) {
    if (member === null || typeof member !== "object" || !isPlain(member)) continue;
    if (!walkWhole(member, freeze)) return false;
  }
  if (freeze) Object.freeze(value);
  return true;
}

/** Freezes `value` whole (see `walkWhole`); false where a long list stands in it. */
const freezeWhole = (value: object): boolean => walkWhole(value, true);

/** Whether `freezeWhole(value)` would freeze all of it: no long list anywhere in it. Freezes nothing. */
const freezesWhole = (value: object): boolean => walkWhole(value, false);

function itemText(item: unknown): string {
  if (item !== null && typeof item === "object") {
    const known = kept.get(item);
    if (known !== undefined) return known;
    // An item not written before (a record of the books as loaded) is written whole by the script
    // engine, which is many times quicker than joining its members here.
    if (isPlain(item) && freezeWhole(item)) {
      const text = JSON.stringify(item);
      kept.set(item, text);
      return text;
    }
  }
  return (isSkipped(item) ? undefined : textOf(item)) ?? "null";
}

function makeRun(items: unknown[]): Run {
  const outer = holdsLongList;
  holdsLongList = false;
  const run: Run = { items, text: joined("", items.map(itemText), "") };
  const first = items[0];
  // A run holding a long list is made anew each time, as that list is.
  if (!holdsLongList && first !== null && typeof first === "object") keptTexts.runStartingWith.set(first, run);
  holdsLongList = outer || holdsLongList;
  return run;
}

/** Whether `list` holds the items of `run` from `at` on. */
function holdsRun(list: readonly unknown[], at: number, run: Run): boolean {
  if (at + run.items.length > list.length) return false;
  for (let index = 0; index < run.items.length; index += 1) {
    if (run.items[index] !== list[at + index]) return false;
  }
  return true;
}

/**
 * The run kept for the items of `list` from `at` on, if the list holds all of its items there.
 * Short runs (the newest items of a list that grows at its front) are not taken but made anew
 * with the items after them, so that they do not pile up.
 */
function runAt(list: readonly unknown[], at: number): Run | undefined {
  const first = list[at];
  if (first === null || typeof first !== "object") return undefined;
  const run = keptTexts.runStartingWith.get(first);
  return run && run.items.length >= RUN / 2 && holdsRun(list, at, run) ? run : undefined;
}

function runsOf(list: readonly unknown[]): Run[] {
  const runs: Run[] = [];
  let open: unknown[] = [];
  for (let at = 0; at < list.length; ) {
    const run = runAt(list, at);
    if (run) {
      if (open.length > 0) runs.push(makeRun(open));
      open = [];
      runs.push(run);
      at += run.items.length;
      continue;
    }
    open.push(list[at]);
    at += 1;
    if (open.length === RUN) {
      runs.push(makeRun(open));
      open = [];
    }
  }
  if (open.length > 0) runs.push(makeRun(open));
  return runs;
}

function textOf(value: unknown): string | undefined {
  if (value === null || typeof value !== "object") return JSON.stringify(value);
  const known = kept.get(value);
  if (known !== undefined) return known;
  // Dates, boxed values and anything with its own toJSON: as JSON.stringify writes them, not kept.
  if (!isPlain(value)) return JSON.stringify(value);
  if (isLongList(value)) {
    const runs = runsOf(value);
    keptTexts.listRuns.set(value, runs);
    holdsLongList = true;
    // Only the runs are wanted (see `prepareJsonParts`): the text around a long list is not kept.
    if (runsOnly) return "";
    return joined(
      "[",
      runs.map(runText),
      "]",
    );
  }
  const outer = holdsLongList;
  holdsLongList = false;
  let text: string;
  if (Array.isArray(value)) {
    const items: string[] = new Array(value.length);
    for (let index = 0; index < value.length; index += 1) items[index] = itemText(value[index]);
    text = joined("[", items, "]");
  } else {
    const members: string[] = [];
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      const member = record[key];
      const memberText = isSkipped(member) ? undefined : textOf(member);
      if (memberText !== undefined) members.push(`${JSON.stringify(key)}:${memberText}`);
    }
    text = joined("{", members, "}");
  }
  Object.freeze(value);
  if (!holdsLongList) kept.set(value, text);
  holdsLongList = outer || holdsLongList;
  return text;
}

// Set while only the runs of the long lists are made, not the text that joins them.
let runsOnly = false;

/**
 * JSON.stringify(value) without a replacer or indentation, character for character, reusing the
 * text of every plain object and list written before. Those objects are frozen from then on,
 * except long lists.
 */
export function jsonTextOf(value: unknown): string | undefined {
  noteReadRuns();
  holdsLongList = false;
  runsOnly = false;
  return textOf(value);
}

/**
 * Makes what `jsonTextOf(value)` makes (the kept texts, the runs of its long lists) without
 * joining the whole text: for a document whose text is only read where something asks for it
 * (`lazyJsonText`), while its saves are joined from bytes.
 */
export function prepareJsonParts(value: unknown): void {
  noteReadRuns();
  holdsLongList = false;
  runsOnly = true;
  try {
    textOf(value);
  } finally {
    runsOnly = false;
  }
}

/** The parts joined: a long result is chained, which the script engine keeps as a rope over them. */
function chainedParts(parts: Iterable<string>): string {
  let text = "";
  for (const part of parts) text += part;
  return text;
}

/**
 * The text of `value` as its last write made it (after `jsonTextOf` or `prepareJsonParts`), made
 * only when it is read, and anew each time: the store keeps books so, beside their saved bytes,
 * without a second copy of their text.
 */
export function lazyJsonText(value: unknown): LazyText {
  const lazyText = () => chainedParts(jsonTextParts(value) as Iterable<string>);
  return { lazyText, toJSON: lazyText } as LazyText;
}

/** A text held as its parts: texts, and runs noted by `noteListPiece` whose text is read back when asked for. */
export function lazyTextOfParts(parts: ReadonlyArray<string | ListRun>): LazyText {
  const lazyText = () => chainedParts(parts.map((part) => (typeof part === "string" ? part : runText(part))));
  return { lazyText, toJSON: lazyText } as LazyText;
}

/**
 * The text `jsonTextOf(value)` gave, in the parts it was joined from (a long list's runs stay
 * apart), for comparing it with another text without joining it into one first: a text of the
 * books' size is copied whole when it is first read as one. Only after `jsonTextOf(value)` (or
 * `prepareJsonParts`). With `runsAsThey`, a run whose text is not kept is given as the run
 * itself: two texts that hold the same run there are the same text there.
 */
export function jsonTextParts(value: unknown): Generator<string>;
export function jsonTextParts(value: unknown, runsAsThey: true): Generator<string | ListRun>;
export function* jsonTextParts(value: unknown, runsAsThey = false): Generator<string | ListRun> {
  if (value === null || typeof value !== "object") {
    yield JSON.stringify(value) ?? "null";
    return;
  }
  const known = kept.get(value);
  if (known !== undefined) {
    yield known;
    return;
  }
  if (!isPlain(value)) {
    yield JSON.stringify(value);
    return;
  }
  const runs = isLongList(value) ? keptTexts.listRuns.get(value) : undefined;
  if (runs) {
    yield "[";
    for (let index = 0; index < runs.length; index += 1) {
      if (index > 0) yield ",";
      const run = runs[index];
      yield runsAsThey && run.text === undefined ? run : runText(run);
    }
    yield "]";
    return;
  }
  if (Array.isArray(value)) {
    yield "[";
    for (let index = 0; index < value.length; index += 1) {
      if (index > 0) yield ",";
      const item: unknown = value[index];
      if (isSkipped(item)) yield "null";
      else yield* jsonTextParts(item, runsAsThey as true);
    }
    yield "]";
    return;
  }
  yield "{";
  let first = true;
  const record = value as Record<string, unknown>;
  for (const key of Object.keys(record)) {
    const member = record[key];
    if (isSkipped(member)) continue;
    yield `${first ? "" : ","}${JSON.stringify(key)}:`;
    first = false;
    yield* jsonTextParts(member, runsAsThey as true);
  }
  yield "}";
}

/** What JSON.stringify writes of `text` between its quotes. */
function quoted(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

/**
 * UTF-8 bytes in pieces: each piece is bytes, a list of pieces, or a run whose bytes stand in the
 * stored file. A long text is kept as the list of its parts' bytes, so that a change encodes only
 * the parts that are new; what is sent is copied once, into the body of the save, and what stands
 * unchanged in the stored file is named there, not sent.
 */
export type BytePiece = Uint8Array<ArrayBuffer> | BytePieces | RunInFile;
export interface BytePieces {
  parts: BytePiece[];
  length: number;
}
/** A run's quoted bytes where they stand in the current stored file. */
export interface RunInFile {
  run: Run;
  place: StoredPlace;
}

const encoder = new TextEncoder();

/** The UTF-8 bytes of `text`. */
export function utf8(text: string): Uint8Array<ArrayBuffer> {
  return encoder.encode(text);
}

// Bytes may come from another realm's TextEncoder (a test's document): told apart by their slot.
function isBytes(piece: BytePiece): piece is Uint8Array<ArrayBuffer> {
  return ArrayBuffer.isView(piece);
}

function isRunInFile(piece: BytePiece): piece is RunInFile {
  return !isBytes(piece) && "place" in piece;
}

function pieceLength(piece: BytePiece): number {
  if (isBytes(piece)) return piece.byteLength;
  return isRunInFile(piece) ? piece.place.length : piece.length;
}

/** The pieces as one piece. */
export function bytePieces(parts: BytePiece[]): BytePieces {
  let length = 0;
  for (const part of parts) length += pieceLength(part);
  return { parts, length };
}

/** The bytes of the pieces in one buffer; a run that stands in the stored file is encoded anew. */
export function joinedBytes(piece: BytePiece): Uint8Array<ArrayBuffer> {
  if (isBytes(piece)) return piece;
  const parts: Uint8Array<ArrayBuffer>[] = [];
  const collect = (part: BytePiece) => {
    if (isRunInFile(part)) parts.push(utf8(quoted(runText(part.run))));
    else if (isBytes(part)) parts.push(part);
    else for (const inner of part.parts) collect(inner);
  };
  collect(piece);
  let length = 0;
  for (const part of parts) length += part.byteLength;
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes;
}

const COMMA = utf8(",");
const NULL = utf8("null");
const LIST_OPEN = utf8("[");
const LIST_CLOSE = utf8("]");
const RECORD_OPEN = utf8("{");
const RECORD_CLOSE = utf8("}");

/** Thrown when a long list no longer holds the items it was last written from. */
class ChangedSinceWritten extends Error {}

/**
 * The quoted text of `value` (what JSON.stringify writes of its text between the quotes) in UTF-8,
 * as it was last written. The escapes of a JSON string change no comma, colon or bracket, so the
 * quoted text of a long list or record is joined from its parts' quoted texts just as its text is;
 * a short one is encoded whole from its kept text. Kept by identity as the texts are; a long list
 * is joined from the bytes of the runs it was last written from, and fails with
 * `ChangedSinceWritten` if it was changed in place since.
 */
function quotedBytesOf(value: unknown): BytePiece | undefined {
  if (value === null || typeof value !== "object" || !isPlain(value)) {
    const text = textOf(value);
    return text === undefined ? undefined : utf8(quoted(text));
  }
  const known = keptTexts.bytes.get(value);
  if (known !== undefined) return known;
  const text = kept.get(value);
  if (text !== undefined && text.length < CHAIN_FROM) {
    const piece = utf8(quoted(text));
    keptTexts.bytes.set(value, piece);
    return piece;
  }
  let piece: BytePiece;
  if (isLongList(value)) {
    const runs = keptTexts.listRuns.get(value);
    if (!runs) throw new ChangedSinceWritten();
    const parts: BytePiece[] = [LIST_OPEN];
    let at = 0;
    for (const run of runs) {
      if (!holdsRun(value, at, run)) throw new ChangedSinceWritten();
      at += run.items.length;
      if (parts.length > 1) parts.push(COMMA);
      parts.push(runPiece(run));
    }
    if (at !== value.length) throw new ChangedSinceWritten();
    parts.push(LIST_CLOSE);
    return bytePieces(parts);
  }
  if (text === undefined && !Object.isFrozen(value)) throw new ChangedSinceWritten();
  if (Array.isArray(value)) {
    const parts: BytePiece[] = [LIST_OPEN];
    for (let index = 0; index < value.length; index += 1) {
      const item: unknown = value[index];
      if (index > 0) parts.push(COMMA);
      parts.push((isSkipped(item) ? undefined : quotedBytesOf(item)) ?? NULL);
    }
    parts.push(LIST_CLOSE);
    piece = bytePieces(parts);
  } else {
    const parts: BytePiece[] = [RECORD_OPEN];
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      const member = record[key];
      const memberBytes = isSkipped(member) ? undefined : quotedBytesOf(member);
      if (memberBytes === undefined) continue;
      parts.push(utf8(`${parts.length > 1 ? "," : ""}${quoted(JSON.stringify(key))}:`), memberBytes);
    }
    parts.push(RECORD_CLOSE);
    piece = bytePieces(parts);
  }
  // Around a long list the bytes are joined anew each time, as the text is.
  if (text !== undefined) keptTexts.bytes.set(value, piece);
  return piece;
}

/**
 * Whether `items` can stand as a run: enough of them, the first a record, and every record a plain
 * one that `whole` takes whole (freezes, or would freeze, with no long list inside).
 */
function makesRun(items: unknown[], whole: (value: object) => boolean): boolean {
  if (items.length < RUN / 2) return false;
  const first = items[0];
  if (first === null || typeof first !== "object") return false;
  return items.every((item) => item === null || typeof item !== "object" || (isPlain(item) && whole(item)));
}

/**
 * Notes that `text` is the JSON text of `items`, consecutive items of a long list, joined by
 * commas (the part of a stored text they were read from): a write of a list that holds them in
 * this order takes the text as it is, without writing each item. A stored text is the books'
 * text of the items it was read from, so even where it is spaced or escaped otherwise than
 * JSON.stringify writes it, it stands for the same values. The items are frozen, as every item
 * whose text is kept; items that hold a long list themselves, and too few items, are not noted.
 * `stored`, when given, is where the text's quoted form stands in the stored file: a save then
 * sends that place rather than the bytes, no encoding of it is made, and the text is not kept
 * (it is written from the items where something asks for it). The run noted, or nothing when the
 * items were not noted (their text is then the caller's to keep).
 */
export function noteListPiece(items: unknown[], text: string, stored?: StoredPlace): ListRun | undefined {
  if (!makesRun(items, freezeWhole)) return undefined;
  const first = items[0] as object;
  if (stored) {
    const run: Run = { items, stored };
    keptTexts.runStartingWith.set(first, run);
    return run;
  }
  const run: Run = { items, text };
  keptTexts.runStartingWith.set(first, run);
  // Where the books' text is saved as bytes, they are made in the background once the books are
  // read (see `prepareNotedBytesInTurns`), not while the page waits for them.
  if (keptTexts.savesBytes) runsWithoutBytes.push(run);
  return run;
}

/**
 * `noteListPiece` for books being opened: the run is made at once and stands for the text where
 * it was read (its place in the stored file, where it has one), but its items are frozen, and the
 * run offered to writes, only later (see `noteReadRunsInTurns`). Freezing the records of big books
 * while they are read leaves the script engine a great deal of work in the middle of the opening;
 * nothing needs it before the first write. Every write and save notes what is left at once
 * first, so no kept text or place in the stored file is ever taken for items that are not
 * frozen. The same items as `noteListPiece` takes are taken.
 */
export function noteListPieceLater(items: unknown[], text: string, stored?: StoredPlace): ListRun | undefined {
  if (!makesRun(items, freezesWhole)) return undefined;
  const run: Run = stored ? { items, stored } : { items, text };
  toNote.runs.push(run);
  return run;
}

// Runs read at opening whose items are still to be frozen; with the page's kept texts, so that a
// write from a second bundle notes them as well.
const toNote = keptTexts.toNote;
let notingInTurns: Promise<void> | null = null;
/** Work per turn of the page while the runs read at opening are noted, in milliseconds. */
const NOTING_SLICE_MS = 24;

/** Notes runs read at opening until the clock passes `until` (at least one); true once none is left. */
function noteReadRunsUntil(until: number): boolean {
  if (toNote.next >= toNote.runs.length) return true;
  while (toNote.next < toNote.runs.length) {
    const run = toNote.runs[toNote.next];
    toNote.next += 1;
    for (const item of run.items) if (item !== null && typeof item === "object") freezeWhole(item);
    keptTexts.runStartingWith.set(run.items[0] as object, run);
    // Where the books' text is saved as bytes, a run read without a place in the stored file has
    // its bytes made next.
    if (keptTexts.savesBytes && run.bytes === undefined && !isInStoredFile(run)) runsWithoutBytes.push(run);
    if (performance.now() > until) break;
  }
  if (toNote.next < toNote.runs.length) return false;
  toNote.runs = [];
  toNote.next = 0;
  performance.mark("tolmek:records-frozen");
  prepareNotedBytesInTurns();
  return true;
}

/** Notes every run read at opening that is not noted yet, at once: before anything takes kept texts or places. */
function noteReadRuns(): void {
  if (toNote.next < toNote.runs.length) noteReadRunsUntil(Infinity);
}

/** Whether runs read at opening are still to be noted (see `noteReadRunsInTurns`). */
export function hasReadRunsToNote(): boolean {
  return toNote.next < toNote.runs.length;
}

/**
 * Notes the runs read at opening a slice at a time between turns of the page; resolves once they
 * are all noted (at once when none is left). A write or save meanwhile notes the rest itself. Once
 * all are noted, the bytes of those read without a place in the stored file are made in the
 * background (see `prepareNotedBytesInTurns`).
 */
export function noteReadRunsInTurns(): Promise<void> {
  if (notingInTurns) return notingInTurns;
  if (toNote.next >= toNote.runs.length) return Promise.resolve();
  notingInTurns = (async () => {
    performance.mark("tolmek:records-freezing");
    while (!noteReadRunsUntil(performance.now() + NOTING_SLICE_MS)) await nextTurn();
  })().finally(() => {
    notingInTurns = null;
  });
  return notingInTurns;
}

/** Forgets runs noted from a text that no stored value was taken from (its reading was given up). */
export function forgetNotedRuns(runs: readonly ListRun[]): void {
  const forgotten = new Set(runs);
  toNote.runs = toNote.runs.slice(toNote.next).filter((run) => !forgotten.has(run));
  toNote.next = 0;
  for (const run of runs) {
    if (keptTexts.runStartingWith.get(run.items[0] as object) === run) keptTexts.runStartingWith.delete(run.items[0] as object);
  }
}

/** Runs noted from a stored text whose bytes are still to be made. */
let runsWithoutBytes: Run[] = [];

/** Makes the bytes of `runs`, a few at a time in the background; `stillWanted` says when to stop. */
function makeBytesInTurns(runs: Run[], stillWanted: () => boolean): void {
  let next = 0;
  const slice = () => {
    if (!stillWanted()) return;
    const until = performance.now() + SLICE_MS;
    while (next < runs.length && performance.now() < until) {
      const run = runs[next];
      if (!isInStoredFile(run)) runBytes(run);
      next += 1;
    }
    if (next < runs.length) onNextTurn(slice);
  };
  onNextTurn(slice);
}

/**
 * For a page that saves the texts as bytes: makes the bytes of the runs noted from stored texts
 * read so far (`noteListPiece`), a few at a time in the background, while the page shows the books.
 * A save before they are all made encodes the rest itself.
 */
export function prepareNotedBytesInTurns(): void {
  const runs = runsWithoutBytes;
  runsWithoutBytes = [];
  if (runs.length > 0) makeBytesInTurns(runs, () => true);
}

/**
 * For a page that saves the texts as bytes: makes the bytes of the long lists' runs of the
 * document noted under `key`, a few at a time in the background, so that the next save sends
 * them as they are. A save before they are all made encodes the rest itself. Stops once another
 * document is noted for the key.
 */
export function prepareSaveBytesInTurns(key: string): void {
  noteReadRuns();
  const noted = keptTexts.written.get(key);
  if (!keptTexts.savesBytes || !noted) return;
  const runs = [...longLists(noted.value)].flatMap((list) => keptTexts.listRuns.get(list) ?? []);
  makeBytesInTurns(runs, () => keptTexts.written.get(key) === noted);
}

const runOfBytes = (keptTexts.runOfBytes ??= new WeakMap());

/** A stored file the page knows the bytes of: the one it loaded, or one of its saves. */
export function storedFileOf(version?: string): StoredFile {
  return version === undefined ? {} : { version };
}

/**
 * From now on the stored file is `file` (see `StoredFile`): the runs placed in it are sent as
 * places. Nothing, when the file changed in a way the page does not know byte for byte (another
 * window saved, or a save was not answered with its places): every run is then sent as bytes.
 */
export function takeStoredFile(file: StoredFile | undefined): void {
  keptTexts.storedFile = file;
}

/** Places a run in `file` at `at`, as its quoted bytes of `length` stand there. */
export function storedPlace(file: StoredFile, at: number, length: number): StoredPlace {
  return { file, at, length };
}

/** Whether the run's quoted bytes stand in the current stored file. */
function isInStoredFile(run: Run): boolean {
  return keptTexts.storedFile !== undefined && run.stored?.file === keptTexts.storedFile;
}

/** What a save sends of a run: its place in the stored file, or its bytes. */
function runPiece(run: Run): BytePiece {
  if (isInStoredFile(run)) return { run, place: run.stored! };
  return runBytes(run);
}

/** A run and where its quoted bytes stand in the text a save writes. */
export interface RunInSave {
  run: Run;
  at: number;
  length: number;
}

/**
 * A text to save, as it is sent: `parts` (of `length` bytes in all) hold it except where a run
 * stands in the stored file; `ranges` name those (three numbers each: where in the bytes sent the
 * run's bytes go, where they stand in the stored file, how many they are); `runs` tell where each
 * run ends up in the whole text.
 */
export interface SendableText {
  parts: Uint8Array<ArrayBuffer>[];
  length: number;
  ranges: number[];
  runs: RunInSave[];
}

/**
 * The text of `piece` as a save sends it (see `SendableText`). Without `withRanges` every run's
 * bytes are sent, those in the stored file encoded anew: the host then writes the text as it
 * comes, without reading the stored file.
 */
export function sendableText(piece: BytePiece, withRanges: boolean): SendableText {
  // Runs read at opening are frozen before any of them goes out as its place in the stored file.
  noteReadRuns();
  const sent: Uint8Array<ArrayBuffer>[] = [];
  const ranges: number[] = [];
  const runs: RunInSave[] = [];
  let sentLength = 0;
  let at = 0;
  const send = (bytes: Uint8Array<ArrayBuffer>, run?: Run) => {
    if (run) runs.push({ run, at, length: bytes.byteLength });
    sent.push(bytes);
    sentLength += bytes.byteLength;
    at += bytes.byteLength;
  };
  const walk = (part: BytePiece) => {
    if (isRunInFile(part)) {
      if (!withRanges) return send(runBytes(part.run), part.run);
      ranges.push(sentLength, part.place.at, part.place.length);
      runs.push({ run: part.run, at, length: part.place.length });
      at += part.place.length;
    } else if (isBytes(part)) {
      const run = runOfBytes.get(part);
      send(part, run !== undefined && run.bytes === part ? run : undefined);
    } else {
      for (const inner of part.parts) walk(inner);
    }
  };
  walk(piece);
  return { parts: sent, length: sentLength, ranges, runs };
}

/**
 * A save of `runs` was written to the stored file `file`, the whole text from `textAt` on: from
 * now on each run is sent as its place there, and neither its bytes nor its text are kept (the
 * file holds them; the text is written from the items where something asks for it).
 */
export function placeSavedRuns(runs: readonly RunInSave[], file: StoredFile, textAt: number): void {
  for (const { run, at, length } of runs) {
    run.stored = { file, at: textAt + at, length };
    run.bytes = undefined;
    run.text = undefined;
  }
  keptTexts.storedFile = file;
}

/**
 * A save of `runs` was written but the page does not know where (the host did not say): their
 * bytes go, as they would make a copy of the books beside the file; the next save encodes them anew.
 */
export function forgetSavedBytes(runs: readonly RunInSave[]): void {
  for (const { run } of runs) run.bytes = undefined;
}

/** The quoted bytes of a run, encoded when it has none. */
function runBytes(run: Run): Uint8Array<ArrayBuffer> {
  if (run.bytes === undefined) {
    run.bytes = utf8(quoted(runText(run)));
    runOfBytes.set(run.bytes, run);
  }
  return run.bytes;
}

/**
 * Notes that `text`, now stored under `key` (at the store's `revision`, where it counts them), is
 * the JSON text of `value` (as `jsonTextOf` wrote it).
 */
export function noteJsonText(key: string, text: StoredValue, value: unknown, revision?: number): void {
  keptTexts.written.set(key, { text, value, prepared: true, revision });
}

/** Work of the background preparation per turn of the event loop, in milliseconds. */
const SLICE_MS = 8;
/** The preparation begins this long after the document was noted (the page is drawn meanwhile). */
const PREPARE_AFTER_MS = 500;

/** The long lists in `value`, with the objects around them; nothing below a kept text. */
function* longLists(value: unknown): Generator<unknown[]> {
  if (value === null || typeof value !== "object" || kept.has(value) || !isPlain(value)) return;
  if (isLongList(value)) {
    yield value;
    return;
  }
  for (const member of Array.isArray(value) ? value : Object.values(value)) yield* longLists(member);
}

/** From now on the background preparation also makes the bytes that a save of the texts sends. */
export function prepareSaveBytes(): void {
  keptTexts.savesBytes = true;
}

/** Whether the page saves the texts as bytes (see `prepareSaveBytes`). */
export function savesAsBytes(): boolean {
  return keptTexts.savesBytes === true;
}

/**
 * The texts of `value`'s parts made and kept a few at a time: first each item of its long lists,
 * then the whole (joined from them), then (for a page that saves them) the bytes of the long lists'
 * runs for the next save.
 */
function* preparation(value: unknown): Generator<void> {
  while (!noteReadRunsUntil(0)) yield;
  for (const list of longLists(value)) {
    let made = 0;
    for (let index = 0; index < list.length; ) {
      // Items read with their text (see `noteListPiece`) need no text of their own.
      const run = runAt(list, index);
      if (run) {
        index += run.items.length;
        continue;
      }
      holdsLongList = false;
      itemText(list[index]);
      index += 1;
      made += 1;
      if (made % 64 === 0) yield;
    }
  }
  yield;
  const lists = [...longLists(value)];
  holdsLongList = false;
  textOf(value);
  if (!keptTexts.savesBytes) return;
  for (const list of lists) {
    for (const run of keptTexts.listRuns.get(list) ?? []) {
      if (isInStoredFile(run)) continue;
      runBytes(run);
      yield;
    }
  }
}

/**
 * Makes the texts of `value`'s parts (and the bytes a save sends of them) as the background
 * preparation does, in slices of about `sliceMs` with `pause` between them: a large document made
 * in one piece of work (a long statement imported) is then written by joining what is kept, and
 * the page is not held up meanwhile. The texts are those `jsonTextOf` writes; nothing is stored.
 */
export async function prepareJsonText(value: unknown, pause: () => Promise<void>, sliceMs = 40): Promise<void> {
  const steps = preparation(value);
  for (;;) {
    const until = performance.now() + sliceMs;
    do {
      if (steps.next().done) return;
    } while (performance.now() < until);
    await pause();
  }
}

/**
 * Notes that `text`, now stored under `key`, is JSON.stringify(value) written elsewhere (a
 * document as it was loaded). The texts of its parts are made in the background, a little at a
 * time; until they are, a save encodes the stored text whole, and a change makes what is missing.
 * The preparation stops once another document is noted for the key.
 */
export function noteWholeJsonText(key: string, text: string, value: unknown, revision?: number): void {
  const noted: Written = { text, value, prepared: false, revision };
  keptTexts.written.set(key, noted);
  const steps = preparation(value);
  const slice = () => {
    // A later document under the key supersedes this one: its texts are made by its own write (or
    // its own preparation), and no save sends this one any more. Going on would only make texts of
    // a document that is left behind, beside the books in use.
    if (keptTexts.written.get(key) !== noted) return;
    const until = performance.now() + SLICE_MS;
    while (performance.now() < until) {
      if (steps.next().done) {
        noted.prepared = true;
        return;
      }
    }
    onNextTurn(slice);
  };
  setTimeout(slice, PREPARE_AFTER_MS);
}

const QUOTE = utf8('"');

/**
 * The UTF-8 bytes of JSON.stringify(text) for the text stored under `key` (at the store's
 * `revision`, where it counts them). When it is the text last noted for the key, they are joined
 * from what is kept: only what changed is escaped and encoded anew. The revisions tell that
 * without comparing the texts, which would copy a text joined from parts into one piece.
 */
export function quotedStoredBytes(key: string, text: StoredValue, revision?: number): BytePiece {
  noteReadRuns();
  const noted = keptTexts.written.get(key);
  const same = revision !== undefined && noted?.revision !== undefined ? noted.revision === revision : noted?.text === text;
  if (noted && noted.prepared && same) {
    try {
      const inner = quotedBytesOf(noted.value);
      if (inner !== undefined) return bytePieces([QUOTE, inner, QUOTE]);
    } catch (error) {
      if (!(error instanceof ChangedSinceWritten)) throw error;
    }
  }
  return utf8(JSON.stringify(storedText(text)));
}

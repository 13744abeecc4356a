// JSON.parse of a large document a little at a time, so that the page keeps drawing while big
// books are read. The text is read once to find the members of its outer object and, inside each
// of its long lists, where the items are separated; each piece is then parsed by the script
// engine's own JSON.parse (a JSON value means the same wherever it stands), between turns of the
// event loop. Whatever the reading does not understand (no object outside, a key given twice, a
// piece that does not parse) is left to one JSON.parse of the whole text, which gives the same
// value or the same error as before.

import { nextTurn } from "./pageTurn";

/** Work per turn of the event loop, in milliseconds. */
const SLICE_MS = 12;
/** Items of a long list parsed at once. */
const ITEMS_PER_PIECE = 512;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_LIST = 0x5b;
const CLOSE_LIST = 0x5d;
const COMMA = 0x2c;
const COLON = 0x3a;

/** A list member of the outer object: its key, and the items' text in pieces (start and end in the text). */
interface ListMember {
  key: string;
  pieces: Array<[number, number]>;
}

class NotUnderstood extends Error {}


/** The position after the string whose opening quote is at `at`. */
function afterString(text: string, at: number): number {
  let end = at;
  for (;;) {
    end = text.indexOf('"', end + 1);
    if (end < 0) throw new NotUnderstood();
    let backslashes = 0;
    for (let before = end - 1; text.charCodeAt(before) === BACKSLASH; before -= 1) backslashes += 1;
    if (backslashes % 2 === 0) return end + 1;
  }
}

/**
 * The outer object's members, found a slice at a time: `skeleton` is the text with each list
 * member's items left out (parsed whole at the end), `lists` where their items are.
 */
async function members(text: string, progress: (done: number) => void): Promise<{ skeleton: string; lists: ListMember[] }> {
  let at = 0;
  while (at < text.length && /\s/.test(text[at])) at += 1;
  if (text.charCodeAt(at) !== OPEN_OBJECT) throw new NotUnderstood();
  const skeleton: string[] = [];
  let copiedUpTo = 0;
  const lists: ListMember[] = [];
  const keys = new Set<string>();
  let depth = 0;
  let key: string | null = null;
  let afterColon = false;
  let list: ListMember | null = null;
  let itemsStart = 0;
  let items = 0;
  let until = performance.now() + SLICE_MS;
  for (; at < text.length; at += 1) {
    if ((at & 0xfff) === 0 && performance.now() > until) {
      progress(at / text.length);
      await nextTurn();
      until = performance.now() + SLICE_MS;
    }
    const code = text.charCodeAt(at);
    if (code === QUOTE) {
      const end = afterString(text, at);
      if (depth === 1 && !afterColon) {
        key = JSON.parse(text.slice(at, end)) as string;
        if (keys.has(key)) throw new NotUnderstood();
        keys.add(key);
      }
      at = end - 1;
      continue;
    }
    if (code === COLON && depth === 1) {
      afterColon = true;
      continue;
    }
    if (code === OPEN_OBJECT || code === OPEN_LIST) {
      depth += 1;
      if (depth === 2 && code === OPEN_LIST && afterColon && key !== null) {
        list = { key, pieces: [] };
        itemsStart = at + 1;
        items = 0;
        skeleton.push(text.slice(copiedUpTo, at + 1));
      }
      afterColon = false;
      continue;
    }
    if (code === CLOSE_OBJECT || code === CLOSE_LIST) {
      if (depth === 2 && list) {
        if (code !== CLOSE_LIST) throw new NotUnderstood();
        if (text.slice(itemsStart, at).trim() !== "") list.pieces.push([itemsStart, at]);
        lists.push(list);
        list = null;
        copiedUpTo = at;
      }
      depth -= 1;
      continue;
    }
    if (code === COMMA) {
      if (depth === 1) afterColon = false;
      else if (depth === 2 && list) {
        items += 1;
        if (items === ITEMS_PER_PIECE) {
          list.pieces.push([itemsStart, at]);
          itemsStart = at + 1;
          items = 0;
        }
      }
    }
  }
  if (depth !== 0) throw new NotUnderstood();
  skeleton.push(text.slice(copiedUpTo));
  return { skeleton: skeleton.join(""), lists };
}

/**
 * JSON.parse(text), without a reviver, parsed a slice at a time; `progress` is told the share done
 * (0 to 1) now and then, `onPiece` each piece of items of a long list of the outer object with where
 * in the text they stand (the items between `start` and `end`, separated by commas). Rejects with
 * JSON.parse's error when the text is no JSON.
 */
export async function parseJsonInSlices(
  text: string,
  progress: (done: number) => void = () => {},
  onPiece?: (items: unknown[], start: number, end: number) => void,
): Promise<unknown> {
  try {
    const { skeleton, lists } = await members(text, (done) => progress(done / 2));
    const document = JSON.parse(skeleton) as Record<string, unknown>;
    const total = lists.reduce((sum, list) => sum + list.pieces.length, 0);
    let parsed = 0;
    let until = performance.now() + SLICE_MS;
    for (const list of lists) {
      const values: unknown[] = [];
      for (const [start, end] of list.pieces) {
        if (performance.now() > until) {
          progress(0.5 + parsed / total / 2);
          await nextTurn();
          until = performance.now() + SLICE_MS;
        }
        const piece = JSON.parse(`[${text.slice(start, end)}]`) as unknown[];
        for (const value of piece) values.push(value);
        onPiece?.(piece, start, end);
        parsed += 1;
      }
      document[list.key] = values;
    }
    progress(1);
    return document;
  } catch (error) {
    if (!(error instanceof NotUnderstood) && !(error instanceof SyntaxError)) throw error;
    return JSON.parse(text);
  }
}

/** String values longer than this (in the text, with their escapes) are read a slice at a time. */
const LONG_TEXT = 1 << 16;
/** Characters of a long string value read at once. */
const TEXT_PIECE = 1 << 19;

/**
 * A place at or before `at` (and after `start`) where the inside of a string literal may be cut:
 * not within an escape. Only "\" followed by one character and "\u" followed by four hexadecimal
 * digits are escapes in JSON.
 */
function cutBefore(text: string, at: number, start: number): number {
  const escapesAt = (position: number) => {
    if (text.charCodeAt(position) !== BACKSLASH) return false;
    let backslashes = 1;
    for (let before = position - 1; before >= start && text.charCodeAt(before) === BACKSLASH; before -= 1) backslashes += 1;
    return backslashes % 2 === 1;
  };
  if (escapesAt(at - 1)) return at - 1;
  for (let back = 2; back <= 5; back += 1) {
    const position = at - back;
    if (position >= start && text.charCodeAt(position + 1) === 0x75 && escapesAt(position)) return position;
  }
  return at;
}

/**
 * The string whose opening quote is at `open`: where it ends (the position after its closing
 * quote), and for a long one its value, read a piece at a time. A piece is parsed as it is, on
 * the chance that the string goes on beyond it (a long string mostly does); only the piece that
 * does not parse is searched for the closing quote.
 */
async function readString(text: string, open: number, turn: (at: number) => Promise<void>): Promise<{ end: number; value?: string }> {
  const closing = text.indexOf('"', open + 1);
  if (closing >= 0 && closing - open <= LONG_TEXT && text.charCodeAt(closing - 1) !== BACKSLASH) return { end: closing + 1 };
  const end = afterStringWithin(text, open, open + LONG_TEXT);
  if (end !== null) return { end };
  const pieces: string[] = [];
  for (let at = open + 1; ; ) {
    // The text ended inside the string.
    if (at >= text.length) throw new NotUnderstood();
    const cut = at + TEXT_PIECE >= text.length ? text.length : cutBefore(text, at + TEXT_PIECE, at);
    let piece: string | undefined;
    try {
      piece = JSON.parse(`"${text.slice(at, cut)}"`) as string;
    } catch {
      piece = undefined;
    }
    if (piece === undefined) {
      // The closing quote is in this piece (or the text is no JSON, and the parse of the whole says so).
      const last = afterString(text, at - 1);
      if (last > cut + 1) throw new NotUnderstood();
      pieces.push(JSON.parse(`"${text.slice(at, last - 1)}"`) as string);
      return { end: last, value: pieces.join("") };
    }
    // A piece may end halfway through a pair of UTF-16 escapes: each half stands for itself, and
    // the joined pieces hold the pair again.
    pieces.push(piece);
    at = cut;
    await turn(at);
  }
}

/** The position after the string whose opening quote is at `open`, when it ends before `limit`; else null. */
function afterStringWithin(text: string, open: number, limit: number): number | null {
  for (let end = open; ; ) {
    end = text.indexOf('"', end + 1);
    if (end < 0 || end >= limit) return null;
    let backslashes = 0;
    for (let before = end - 1; text.charCodeAt(before) === BACKSLASH; before -= 1) backslashes += 1;
    if (backslashes % 2 === 0) return end + 1;
  }
}

/** `value` with each marked string replaced by its long text; counts each replacement in `found` and tells `placed` where it stands. */
function withLongTexts(
  value: unknown,
  marker: string,
  longTexts: unknown[],
  found: number[],
  placed: (index: number, holder: object, key: string) => void = () => {},
): unknown {
  const longIndex = (member: unknown): number | undefined => {
    if (typeof member !== "string" || !member.startsWith(marker)) return undefined;
    const index = Number(member.slice(marker.length));
    if (!Number.isInteger(index) || index < 0 || index >= longTexts.length) throw new NotUnderstood();
    found[index] += 1;
    return index;
  };
  const top = longIndex(value);
  if (top !== undefined) return longTexts[top];
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) {
    for (let index = 0; index < value.length; index += 1) {
      const long = longIndex(value[index]);
      if (long !== undefined) {
        value[index] = longTexts[long];
        placed(long, value, String(index));
      } else {
        withLongTexts(value[index], marker, longTexts, found, placed);
      }
    }
  } else {
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      const long = longIndex(record[key]);
      if (long !== undefined) {
        record[key] = longTexts[long];
        placed(long, record, key);
      } else {
        withLongTexts(record[key], marker, longTexts, found, placed);
      }
    }
  }
  return value;
}

/**
 * JSON.parse(text), without a reviver, with its long string values (a stored value as large as
 * the books) read a slice at a time; `progress` is told the share done (0 to 1) now and then (never
 * for a text without long strings that is read at once). The
 * rest of the text is parsed at once with each long string left out: it is small beside them.
 * Rejects with JSON.parse's error when the text is no JSON.
 */
export async function parseJsonWithLongTextsInSlices(text: string, progress: (done: number) => void = () => {}): Promise<unknown> {
  const slices = sliceTurns(progress);
  const turn = (at: number) => slices.turn(at / text.length);
  try {
    // The long strings stand in the rest as marked strings; a text of the document that happens
    // to look like one is found by the count below, and the whole is then parsed at once.
    const marker = `\u0000${Math.random().toString(36).slice(2)}:`;
    const skeleton: string[] = [];
    const values: string[] = [];
    let copiedUpTo = 0;
    let strings = 0;
    let position = 0;
    for (let open = text.indexOf('"'); open >= 0; open = text.indexOf('"', position)) {
      const { end, value } = await readString(text, open, turn);
      position = end;
      if (value !== undefined) {
        let next = position;
        while (next < text.length && /\s/.test(text[next])) next += 1;
        // A key this long is left to the parse of the whole.
        if (text.charCodeAt(next) === COLON) throw new NotUnderstood();
        skeleton.push(text.slice(copiedUpTo, open), JSON.stringify(`${marker}${values.length}`));
        values.push(value);
        copiedUpTo = position;
      }
      strings += 1;
      if ((strings & 0xff) === 0) await turn(position);
    }
    if (values.length === 0) {
      if (slices.told()) progress(1);
      return JSON.parse(text);
    }
    skeleton.push(text.slice(copiedUpTo));
    const value = JSON.parse(skeleton.join("")) as unknown;
    const found = values.map(() => 0);
    const result = withLongTexts(value, marker, values, found);
    if (found.some((count) => count !== 1)) throw new NotUnderstood();
    progress(1);
    return result;
  } catch (error) {
    if (!(error instanceof NotUnderstood) && !(error instanceof SyntaxError)) throw error;
    return JSON.parse(text);
  }
}

// Reading JSON from its UTF-8 bytes. A reply as large as the books comes as bytes and is read
// without decoding it whole: its small rest is decoded and parsed at once, its long string values
// a piece at a time, and a long string that holds a document (the books, stored as their JSON
// text) is read as that document straight from the bytes: its structure is found in its escaped
// form (the escapes of a JSON string change no bracket, comma or colon), and its long lists are
// decoded and parsed a few hundred items at a time. Whatever the reading does not understand is
// left to the text decoded whole and one JSON.parse, which gives the same value or the same error
// as before.

/** Bytes of a long string decoded at once. */
const BYTES_PIECE = 1 << 19;
const LETTER_N = 0x6e;
const LETTER_R = 0x72;
const LETTER_T = 0x74;
const LETTER_U = 0x75;

// Strict: bytes that are no UTF-8 are left to the decoding of the whole, which replaces them as
// it always did. A byte-order mark inside is a character like any other.
const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

function decoded(bytes: Uint8Array, start: number, end: number): string {
  return strictDecoder.decode(bytes.subarray(start, end));
}

/** The value of the string literal whose inside (without its quotes) is the bytes from `start` to `end`. */
function unquoted(escaped: string): string {
  return JSON.parse(`"${escaped}"`) as string;
}

/**
 * Whether `escaped` is exactly what JSON.stringify writes of `text` between the quotes. Only "\/"
 * and "\u" escapes can differ from it in valid JSON (every other escape is the one JSON.stringify
 * writes, and the characters it escapes cannot stand unescaped); without either, nothing is
 * compared.
 */
function quotedAsWritten(escaped: string, text: string): boolean {
  if (!escaped.includes("\\u") && !escaped.includes("\\/")) return true;
  return JSON.stringify(text) === `"${escaped}"`;
}

/** The position after the string whose opening quote is at `open`, when it ends before `limit`; else null. */
function afterBytesStringWithin(bytes: Uint8Array, open: number, limit: number): number | null {
  for (let end = open; ; ) {
    end = bytes.indexOf(QUOTE, end + 1);
    if (end < 0 || end >= limit) return null;
    let backslashes = 0;
    for (let before = end - 1; bytes[before] === BACKSLASH; before -= 1) backslashes += 1;
    if (backslashes % 2 === 0) return end + 1;
  }
}

/**
 * A place at or before `at` (and after `start`) where the inside of a string literal may be cut:
 * at the start of a UTF-8 sequence and not within an escape.
 */
function bytesCutBefore(bytes: Uint8Array, at: number, start: number): number {
  let cut = at;
  while (cut > start && (bytes[cut] & 0xc0) === 0x80) cut -= 1;
  const escapesAt = (position: number) => {
    if (bytes[position] !== BACKSLASH) return false;
    let backslashes = 1;
    for (let before = position - 1; before >= start && bytes[before] === BACKSLASH; before -= 1) backslashes += 1;
    return backslashes % 2 === 1;
  };
  if (escapesAt(cut - 1)) return cut - 1;
  for (let back = 2; back <= 5; back += 1) {
    const position = cut - back;
    if (position >= start && bytes[position + 1] === LETTER_U && escapesAt(position)) return position;
  }
  return cut;
}

type Turn = (share: number) => Promise<void>;

/**
 * The turns of a reading done in slices: `turn(share)` gives the page its turn once a slice's time
 * is up, telling `progress` the largest share reached so far; `told()` says whether it ever did.
 */
function sliceTurns(progress: (share: number) => void): { turn: Turn; told: () => boolean } {
  let until = performance.now() + SLICE_MS;
  let told = -1;
  const turn: Turn = async (share) => {
    if (performance.now() <= until) return;
    told = Math.max(told, share);
    progress(told);
    await nextTurn();
    until = performance.now() + SLICE_MS;
  };
  return { turn, told: () => told >= 0 };
}

/** The long string whose opening quote is at `open`, read a piece at a time: where it ends and its value. */
async function readBytesString(bytes: Uint8Array, open: number, turn: Turn): Promise<{ end: number; value: string }> {
  let close: number;
  for (let at = open + 1, quotes = 0; ; ) {
    const found = bytes.indexOf(QUOTE, at);
    // The bytes ended inside the string.
    if (found < 0) throw new NotUnderstood();
    let backslashes = 0;
    for (let before = found - 1; bytes[before] === BACKSLASH; before -= 1) backslashes += 1;
    if (backslashes % 2 === 0) {
      close = found;
      break;
    }
    at = found + 1;
    quotes += 1;
    if ((quotes & 0xfff) === 0) await turn(at / bytes.length);
  }
  let value = "";
  for (let at = open + 1; at < close; ) {
    const cut = at + BYTES_PIECE >= close ? close : bytesCutBefore(bytes, at + BYTES_PIECE, at);
    // A piece may end halfway through a pair of UTF-16 escapes: each half stands for itself, and
    // the joined pieces hold the pair again.
    value += unquoted(decoded(bytes, at, cut));
    at = cut;
    await turn(at / bytes.length);
  }
  return { end: close + 1, value };
}

/** A document read from the bytes of the string that holds it. */
export interface DocumentInBytes {
  /** The document, as JSON.parse gives it of the string's value. */
  document: Record<string, unknown>;
  /**
   * The string's value in the parts it was decoded in: joined, they are the value. A piece that
   * the reading kept otherwise (`DocumentReading.notePiece`) stands here as what it gave.
   */
  parts: Array<string | object>;
  /** The items of the document's long lists a few hundred at a time, in the order they stand (those not kept otherwise). */
  pieces: ListPieceInBytes[];
}

/**
 * How the documents read from bytes are kept. Without it each piece's text stays in the parts,
 * and the string's value is the parts joined.
 */
export interface DocumentReading<Piece extends object> {
  /** Called with each piece as it is read: what stands for its text in the parts, or nothing to keep its text there. */
  notePiece(piece: ListPieceInBytes): Piece | undefined;
  /** The string's value, made of its parts. */
  valueOf(parts: ReadonlyArray<string | Piece>): unknown;
}

/** Consecutive items of a long list in a document read from bytes. */
export interface ListPieceInBytes {
  items: unknown[];
  /** Their JSON text, separated by commas, as the document's text holds it. */
  text: string;
  /**
   * The bytes that stand for `text` in the string: exactly what JSON.stringify writes of `text`
   * between the quotes, in UTF-8. Absent where the string's escapes are written otherwise.
   */
  quoted?: Uint8Array<ArrayBuffer>;
}

/** Whether the bytes from `start` to `end` of a string's inside are blank in the text they stand for. */
function blankInside(bytes: Uint8Array, start: number, end: number): boolean {
  for (let at = start; at < end; at += 1) {
    const code = bytes[at];
    if (code === 0x20) continue;
    if (code === BACKSLASH && (bytes[at + 1] === LETTER_N || bytes[at + 1] === LETTER_R || bytes[at + 1] === LETTER_T)) {
      at += 1;
      continue;
    }
    return false;
  }
  return true;
}

/**
 * The string whose opening quote is at `open`, read as the JSON document its value holds: where
 * the string ends and the document; null when the value does not begin as an object. Inside the
 * string the document's own quotes stand as \" and its backslashes as \\.
 */
async function readDocumentInBytes(
  bytes: Uint8Array<ArrayBuffer>,
  open: number,
  turn: Turn,
  reading?: DocumentReading<object>,
): Promise<{ end: number; read: DocumentInBytes } | null> {
  let at = open + 1;
  while (bytes[at] === 0x20 || (bytes[at] === BACKSLASH && [LETTER_N, LETTER_R, LETTER_T].includes(bytes[at + 1]))) {
    at += bytes[at] === BACKSLASH ? 2 : 1;
  }
  if (bytes[at] !== OPEN_OBJECT) return null;
  // The position after the document's string whose escaped opening quote ends before `from`. A
  // quote of the outer string's own within it is not looked for: every part read here is parsed
  // as the inside of a string literal later, and such a quote fails that parse.
  const afterInnerString = (from: number): number => {
    for (let position = from; ; ) {
      const backslash = bytes.indexOf(BACKSLASH, position);
      if (backslash < 0) throw new NotUnderstood();
      const next = bytes[backslash + 1];
      if (next === QUOTE) return backslash + 2;
      // An escape of the document's own: its letter stands escaped too when it is a quote or a backslash.
      if (next === BACKSLASH) position = bytes[backslash + 2] === BACKSLASH ? backslash + 4 : backslash + 3;
      else position = backslash + 2;
    }
  };
  const lists: ListMember[] = [];
  const outside: Array<[number, number]> = [];
  const keys = new Set<string>();
  let copiedUpTo = open + 1;
  let depth = 0;
  let key: string | null = null;
  let afterColon = false;
  let list: ListMember | null = null;
  let itemsStart = 0;
  let items = 0;
  let steps = 0;
  for (;;) {
    if (at >= bytes.length) throw new NotUnderstood();
    steps += 1;
    if ((steps & 0x3ff) === 0) await turn(at / bytes.length / 2);
    const code = bytes[at];
    if (code === QUOTE) break;
    if (code === BACKSLASH) {
      const next = bytes[at + 1];
      if (next === QUOTE) {
        const start = at;
        at = afterInnerString(at + 2);
        if (depth === 1 && !afterColon) {
          key = JSON.parse(unquoted(decoded(bytes, start, at))) as string;
          if (keys.has(key)) throw new NotUnderstood();
          keys.add(key);
        }
        continue;
      }
      // Line breaks and tabs between the document's values; anything else is left to the whole.
      if (next !== LETTER_N && next !== LETTER_R && next !== LETTER_T) throw new NotUnderstood();
      at += 2;
      continue;
    }
    if (code === COLON && depth === 1) {
      afterColon = true;
    } else if (code === OPEN_OBJECT || code === OPEN_LIST) {
      depth += 1;
      if (depth === 2 && code === OPEN_LIST && afterColon && key !== null) {
        list = { key, pieces: [] };
        itemsStart = at + 1;
        items = 0;
        outside.push([copiedUpTo, at + 1]);
      }
      afterColon = false;
    } else if (code === CLOSE_OBJECT || code === CLOSE_LIST) {
      if (depth === 2 && list) {
        if (code !== CLOSE_LIST) throw new NotUnderstood();
        if (!blankInside(bytes, itemsStart, at)) list.pieces.push([itemsStart, at]);
        lists.push(list);
        list = null;
        copiedUpTo = at;
      }
      depth -= 1;
      if (depth < 0) throw new NotUnderstood();
    } else if (code === COMMA) {
      if (depth === 1) afterColon = false;
      else if (depth === 2 && list) {
        items += 1;
        if (items === ITEMS_PER_PIECE) {
          list.pieces.push([itemsStart, at]);
          itemsStart = at + 1;
          items = 0;
        }
      }
    }
    at += 1;
  }
  if (depth !== 0) throw new NotUnderstood();
  outside.push([copiedUpTo, at]);
  const end = at + 1;

  const outsideTexts = outside.map(([start, stop]) => unquoted(decoded(bytes, start, stop)));
  const document = JSON.parse(outsideTexts.join("")) as unknown;
  if (!isPlainRecord(document)) throw new NotUnderstood();
  const parts: Array<string | object> = [];
  const pieces: ListPieceInBytes[] = [];
  for (const [index, member] of lists.entries()) {
    parts.push(outsideTexts[index]);
    const values: unknown[] = [];
    for (const [pieceIndex, [start, stop]] of member.pieces.entries()) {
      await turn(0.5 + start / bytes.length / 2);
      const escaped = decoded(bytes, start, stop);
      const text = unquoted(escaped);
      const piece = JSON.parse(`[${text}]`) as unknown[];
      for (const value of piece) values.push(value);
      if (pieceIndex > 0) parts.push(",");
      const read: ListPieceInBytes = { items: piece, text, ...(quotedAsWritten(escaped, text) ? { quoted: bytes.subarray(start, stop) } : {}) };
      const kept = reading?.notePiece(read);
      parts.push(kept ?? text);
      if (!kept) pieces.push(read);
    }
    document[member.key] = values;
  }
  parts.push(outsideTexts[lists.length]);
  return { end, read: { document, parts, pieces } };
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The parts joined: a long result is chained, which the script engine keeps as a rope over them. */
function chained(parts: ReadonlyArray<string | object>): string {
  let text = "";
  for (const part of parts) text += part as string;
  return text;
}

/** What `parseJsonBytesInSlices` read. */
export interface BytesRead {
  value: unknown;
  /** The documents read from long strings, each with the record and member it stands in. */
  documents: Array<DocumentInBytes & { holder: object; key: string }>;
}

/**
 * JSON.parse of the UTF-8 text in `bytes`, without a reviver, with its long string values read a
 * piece at a time; a long string value of a member for which `readInside` says so (and that holds
 * a JSON object) is also read as that document, straight from the bytes, and handed back with the
 * texts and bytes of its long lists' pieces. `progress` is told the share done (0 to 1) now and
 * then. Rejects with JSON.parse's error when the text is no JSON.
 */
export async function parseJsonBytesInSlices<Piece extends object>(
  bytes: Uint8Array<ArrayBuffer>,
  progress: (done: number) => void = () => {},
  readInside: (key: string) => boolean = () => false,
  reading?: DocumentReading<Piece>,
): Promise<BytesRead> {
  const { turn } = sliceTurns(progress);
  try {
    // The long strings stand in the rest as marked strings, as in the reading of a text.
    const marker = `\u0000${Math.random().toString(36).slice(2)}:`;
    const skeleton: string[] = [];
    const values: unknown[] = [];
    const inside: Array<DocumentInBytes | undefined> = [];
    let copiedUpTo = 0;
    let strings = 0;
    let position = 0;
    let lastShort: [number, number] | null = null;
    for (let open = bytes.indexOf(QUOTE); open >= 0; open = bytes.indexOf(QUOTE, position)) {
      const closing = bytes.indexOf(QUOTE, open + 1);
      const shortEnd =
        closing >= 0 && closing - open <= LONG_TEXT && bytes[closing - 1] !== BACKSLASH
          ? closing + 1
          : afterBytesStringWithin(bytes, open, open + LONG_TEXT);
      strings += 1;
      if ((strings & 0xff) === 0) await turn(open / bytes.length);
      if (shortEnd !== null) {
        lastShort = [open, shortEnd];
        position = shortEnd;
        continue;
      }
      // The member a long string is the value of: the string before it, when only a colon lies between.
      let member: string | undefined;
      if (lastShort && decoded(bytes, lastShort[1], open).trim() === ":") member = JSON.parse(decoded(bytes, lastShort[0], lastShort[1])) as string;
      const document =
        member !== undefined && readInside(member) ? await readDocumentInBytes(bytes, open, turn, reading as DocumentReading<object> | undefined) : null;
      const { end, value } = document
        ? { end: document.end, value: reading ? reading.valueOf(document.read.parts as Array<string | Piece>) : chained(document.read.parts) }
        : await readBytesString(bytes, open, turn);
      position = end;
      let next = position;
      while (next < bytes.length && (bytes[next] === 0x20 || bytes[next] === 0x0a || bytes[next] === 0x0d || bytes[next] === 0x09)) next += 1;
      // A key this long is left to the parse of the whole.
      if (bytes[next] === COLON) throw new NotUnderstood();
      skeleton.push(decoded(bytes, copiedUpTo, open), JSON.stringify(`${marker}${values.length}`));
      values.push(value);
      inside.push(document?.read);
      copiedUpTo = position;
    }
    skeleton.push(decoded(bytes, copiedUpTo, bytes.length));
    const value = JSON.parse(skeleton.join("")) as unknown;
    if (values.length === 0) return { value, documents: [] };
    const found = values.map(() => 0);
    const documents: BytesRead["documents"] = [];
    const result = withLongTexts(value, marker, values, found, (index, holder, key) => {
      const read = inside[index];
      if (read) documents.push({ ...read, holder, key });
    });
    if (found.some((count) => count !== 1)) throw new NotUnderstood();
    progress(1);
    return { value: result, documents };
  } catch (error) {
    // A TypeError is the strict decoder's: bytes that are no UTF-8.
    if (!(error instanceof NotUnderstood) && !(error instanceof SyntaxError) && !(error instanceof TypeError)) throw error;
    return { value: JSON.parse(new TextDecoder().decode(bytes)) as unknown, documents: [] };
  }
}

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

/** `value` with each marked string replaced by its long text; counts each replacement in `found`. */
function withLongTexts(value: unknown, marker: string, longTexts: string[], found: number[]): unknown {
  if (typeof value === "string") {
    if (!value.startsWith(marker)) return value;
    const index = Number(value.slice(marker.length));
    if (!Number.isInteger(index) || index < 0 || index >= longTexts.length) throw new NotUnderstood();
    found[index] += 1;
    return longTexts[index];
  }
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) {
    for (let index = 0; index < value.length; index += 1) value[index] = withLongTexts(value[index], marker, longTexts, found);
  } else {
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      const member = withLongTexts(record[key], marker, longTexts, found);
      if (member !== record[key]) record[key] = member;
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
  let until = performance.now() + SLICE_MS;
  let told = false;
  const turn = async (at: number) => {
    if (performance.now() <= until) return;
    told = true;
    progress(at / text.length);
    await nextTurn();
    until = performance.now() + SLICE_MS;
  };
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
      if (told) progress(1);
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

// JSON.parse of a large document a little at a time, so that the page keeps drawing while big
// books are read. The text is read once to find the members of its outer object and, inside each
// of its long lists, where the items are separated; each piece is then parsed by the script
// engine's own JSON.parse (a JSON value means the same wherever it stands), between turns of the
// event loop. Whatever the reading does not understand (no object outside, a key given twice, a
// piece that does not parse) is left to one JSON.parse of the whole text, which gives the same
// value or the same error as before.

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

const nextTurn = () => new Promise<void>((done) => setTimeout(done, 0));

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

// The JSON text of a document that changes a little at a time, exactly as JSON.stringify writes
// it, without writing the whole document anew after each change. The data functions never change
// a record in place: a change makes new objects along the path to it and keeps every other
// subtree as it was. So the text of each plain object and list is kept by its identity, and the
// next write builds only the objects that are new; the rest of the text is joined from what is
// kept. Every object whose text is kept is frozen: a change in place would otherwise leave its
// kept text behind, and the change would silently not be stored. Frozen, such a change fails
// where it is made.

const kept = new WeakMap<object, string>();
/** The same texts as the content of a JSON string: what JSON.stringify writes of a text between its quotes. */
const keptQuoted = new WeakMap<object, string>();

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

function textOf(value: unknown): string | undefined {
  if (value === null || typeof value !== "object") return JSON.stringify(value);
  // Dates, boxed values and anything with its own toJSON: as JSON.stringify writes them, not kept.
  if (!isPlain(value)) return JSON.stringify(value);
  const known = kept.get(value);
  if (known !== undefined) return known;
  let text: string;
  if (Array.isArray(value)) {
    const items: string[] = new Array(value.length);
    for (let index = 0; index < value.length; index += 1) {
      const item: unknown = value[index];
      items[index] = (isSkipped(item) ? undefined : textOf(item)) ?? "null";
    }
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
  kept.set(value, text);
  return text;
}

/**
 * JSON.stringify(value) without a replacer or indentation, character for character, reusing the
 * text of every plain object and list written before. Those objects are frozen from then on.
 */
export function jsonTextOf(value: unknown): string | undefined {
  return textOf(value);
}

/** What JSON.stringify writes of `text` between its quotes. */
function quoted(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

// The escapes of a JSON string change no comma, colon or bracket, so the quoted text of a list or
// record is joined from its parts' quoted texts just as its text is.
function quotedOf(value: unknown): string | undefined {
  if (value === null || typeof value !== "object" || !isPlain(value)) {
    const text = textOf(value);
    return text === undefined ? undefined : quoted(text);
  }
  const known = keptQuoted.get(value);
  if (known !== undefined) return known;
  let text: string;
  if (Array.isArray(value)) {
    const items: string[] = new Array(value.length);
    for (let index = 0; index < value.length; index += 1) {
      const item: unknown = value[index];
      items[index] = (isSkipped(item) ? undefined : quotedOf(item)) ?? "null";
    }
    text = joined("[", items, "]");
  } else {
    const members: string[] = [];
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      const member = record[key];
      const memberText = isSkipped(member) ? undefined : quotedOf(member);
      if (memberText !== undefined) members.push(`${quoted(JSON.stringify(key))}:${memberText}`);
    }
    text = joined("{", members, "}");
  }
  Object.freeze(value);
  keptQuoted.set(value, text);
  return text;
}

// The document last written under each key, with its text: a persistence that sends the stored
// texts inside a JSON text of its own takes their quoted form from the kept parts. One for the
// page, as the stored values are, even when a second bundle (a test's harness script) writes.
type WrittenTexts = Map<string, { text: string; value: unknown }>;
const pageSlot = globalThis as unknown as Record<symbol, WrittenTexts | undefined>;
const written: WrittenTexts = (pageSlot[Symbol.for("tolmek.jsonText.written")] ??= new Map());

/** Notes that `text`, now stored under `key`, is the JSON text of `value`. */
export function noteJsonText(key: string, text: string, value: unknown): void {
  written.set(key, { text, value });
}

/**
 * JSON.stringify(text) for the text stored under `key`, character for character. When it is the
 * text last noted for the key, it is joined from what is kept: only what changed is escaped anew.
 */
export function quotedStoredText(key: string, text: string): string {
  const noted = written.get(key);
  if (noted && noted.text === text) {
    const inner = quotedOf(noted.value);
    if (inner !== undefined) return `"${inner}"`;
  }
  return JSON.stringify(text);
}

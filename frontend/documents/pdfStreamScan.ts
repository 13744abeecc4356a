// Reads text out of a PDF file without a PDF library: finds the streams, inflates the compressed
// ones and picks the strings of their text operators. It is the last resort before recognition,
// for files that the renderer cannot open. Streams that never hold page text (images, embedded
// fonts, colour profiles, attached files, metadata, cross-reference and object streams) and the
// document information (producer, creator, title, ...) are left out: in a scanned file they are
// all there is, and their bytes would yield garbage that keeps the scan from reaching recognition.

import { unzlibSync } from "fflate";
import { normalizeExtractedText } from "./textNormalization";

const INFLATE_FAILED_WARNING = "Komprimierter PDF-Text konnte im Browser nicht entpackt werden.";

export interface StreamScanResult {
  text: string;
  warnings: string[];
}

/** Bytes as a string of single-byte characters: character code = byte value. */
function bytesToBinaryString(bytes: Uint8Array): string {
  let text = "";
  const chunk = 0x8000;
  for (let start = 0; start < bytes.length; start += chunk) {
    text += String.fromCharCode(...bytes.subarray(start, start + chunk));
  }
  return text;
}

const STREAM = /stream\r?\n([\s\S]*?)(?:\r\n|\r|\n)endstream/g;

/**
 * The dictionary entries that mark a stream without page text: an image, an embedded font, a
 * colour profile (its alternate colour space), an attached file, metadata, a cross-reference or
 * object stream.
 */
const NON_TEXT_STREAM =
  /\/Subtype\s*\/(?:Image|Type1C|CIDFontType0C|OpenType)\b|\/Type\s*\/(?:Metadata|XRef|ObjStm|EmbeddedFile)\b|\/Length[123]\b|\/Alternate\b/;

const INFO_KEY = "/(?:Title|Author|Subject|Keywords|Creator|Producer|CreationDate|ModDate)";
const STRING_VALUE = "(?:\\((?:\\\\[\\s\\S]|[^\\\\)])*\\)|<[0-9A-Fa-f\\s]*>)";

/** A literal or hexadecimal string value of a document-information entry. */
const DOCUMENT_INFO_VALUE = new RegExp(`${INFO_KEY}\\s*${STRING_VALUE}`, "g");

/** A document-information entry whose value is an object of its own, by number and generation. */
const DOCUMENT_INFO_REFERENCE = new RegExp(`${INFO_KEY}\\s+(\\d+)\\s+(\\d+)\\s+R`, "g");

/** The file's identifier in its trailer: two strings of random bytes. */
const FILE_IDENTIFIER = new RegExp(`/ID\\s*\\[\\s*${STRING_VALUE}\\s*${STRING_VALUE}\\s*\\]`, "g");

/** An indexed colour space with its colour table, a string of binary bytes. */
const INDEXED_COLOUR_TABLE = new RegExp(`/Indexed\\s*(?:\\[[^\\]]*\\]|/[^\\s/<(\\[]+|\\d+\\s+\\d+\\s+R)\\s*\\d+\\s*${STRING_VALUE}`, "g");

interface FoundStream {
  /** Index of the keyword "stream". */
  keyword: number;
  dataStart: number;
  dataEnd: number;
}

function findStreams(source: string): FoundStream[] {
  const streams: FoundStream[] = [];
  for (const match of source.matchAll(STREAM)) {
    const dataStart = match.index + match[0].indexOf("\n") + 1;
    streams.push({ keyword: match.index, dataStart, dataEnd: dataStart + match[1].length });
  }
  return streams;
}

/** The stream's own dictionary: from the end of the previous object or stream up to its keyword. */
function streamDictionary(source: string, stream: FoundStream, previousEnd: number): string {
  const from = Math.max(
    previousEnd,
    source.lastIndexOf("endobj", stream.keyword),
    source.lastIndexOf("endstream", stream.keyword),
  );
  return source.slice(Math.max(0, from), stream.keyword);
}

/**
 * The stream scan: every content stream in file order (inflated when its dictionary names
 * /FlateDecode), each through the text-operator scan; when none gives text, the whole file once,
 * without the data of the streams already read (compressed bytes only give garbage there) and
 * without the document information.
 */
export function scanPdfStreams(bytes: Uint8Array): StreamScanResult {
  const source = bytesToBinaryString(bytes);
  const warnings: string[] = [];
  const kept: string[] = [];
  const streams = findStreams(source);
  let previousEnd = 0;
  for (const stream of streams) {
    const dictionary = streamDictionary(source, stream, previousEnd);
    previousEnd = stream.dataEnd;
    if (NON_TEXT_STREAM.test(dictionary)) continue;
    let content = source.slice(stream.dataStart, stream.dataEnd);
    // The filter is looked for in the 700 characters before the keyword, but only as far back as
    // the stream's own dictionary: a short compressed stream before a plain one must not make
    // the plain one look compressed.
    if (dictionary.slice(-700).includes("/FlateDecode")) {
      try {
        content = bytesToBinaryString(unzlibSync(bytes.subarray(stream.dataStart, stream.dataEnd)));
      } catch {
        warnings.push(INFLATE_FAILED_WARNING);
      }
    }
    const text = scanTextOperators(content);
    if (text.trim()) kept.push(text);
  }
  if (kept.length === 0) {
    const text = scanTextOperators(withoutStreamsAndDocumentInfo(source, streams));
    if (text.trim()) kept.push(text);
  }
  return { text: normalizeExtractedText(kept.join("\n")), warnings };
}

/**
 * The file without the data of its streams, without the document information (whether its values
 * stand in the dictionary or in objects of their own), the file identifier and the colour tables
 * of indexed colour spaces: none of them is page text.
 */
function withoutStreamsAndDocumentInfo(source: string, streams: FoundStream[]): string {
  const parts: string[] = [];
  let at = 0;
  for (const stream of streams) {
    parts.push(source.slice(at, stream.dataStart));
    at = stream.dataEnd;
  }
  parts.push(source.slice(at));
  let rest = parts.join("\n");
  for (const [, number, generation] of rest.matchAll(DOCUMENT_INFO_REFERENCE)) {
    const object = new RegExp(`(^|[^0-9])${number}\\s+${generation}\\s+obj\\s*${STRING_VALUE}\\s*endobj`, "g");
    rest = rest.replace(object, "$1");
  }
  return rest.replace(DOCUMENT_INFO_VALUE, "").replace(FILE_IDENTIFIER, "").replace(INDEXED_COLOUR_TABLE, "");
}

const LITERAL_STRING = /\((?:\\[\s\S]|[^\\)])*\)/g;
const HEX_STRING = /<([0-9A-Fa-f\s]*)>/g;
const READABLE = /[A-Za-zÄÖÜäöüß0-9]/;

const LITERAL_ESCAPES: Record<string, string> = { n: "\n", r: "\r", t: "\t", b: "\b", f: "\f" };

function unescapeLiteralString(content: string): string {
  return content.replace(/\\([0-7]{1,3}|[\s\S])/g, (_all, escaped: string) => {
    if (/^[0-7]/.test(escaped)) return String.fromCharCode(parseInt(escaped, 8));
    return LITERAL_ESCAPES[escaped] ?? escaped;
  });
}

const utf8 = new TextDecoder("utf-8");

function decodeHexString(content: string): string {
  let digits = content.replace(/\s+/g, "");
  if (digits.length % 2 === 1) digits += "0";
  const bytes = new Uint8Array(digits.length / 2);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = parseInt(digits.slice(i * 2, i * 2 + 2), 16);
  return utf8.decode(bytes).replace(/\0/g, "");
}

function isKept(text: string): boolean {
  return READABLE.test(text) && text.trim().length > 1;
}

/**
 * The strings of a piece of PDF content joined with line feeds: every literal string (whether or
 * not a text operator follows), then every hexadecimal string, each kept when it holds a letter or
 * digit and more than one character.
 */
export function scanTextOperators(content: string): string {
  const literals = Array.from(content.matchAll(LITERAL_STRING), (match) => unescapeLiteralString(match[0].slice(1, -1)));
  const hexes = Array.from(content.matchAll(HEX_STRING), (match) => decodeHexString(match[1]));
  return [...literals, ...hexes].filter(isKept).join("\n");
}

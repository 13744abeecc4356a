// Splits the table of a CSV export into records of cells, with where each record stands in the
// text. Exports as banks write them (every quote opens or closes a quoted cell, one kind of line
// end) are split here in one pass; anything else goes to papaparse, and the records are then
// exactly what it gives. Both roads give the same cells for the same text.

import Papa from "papaparse";

/** The records of a text: their cells, and where each starts and ends (before its line end). */
export interface CsvRecords {
  cells: string[][];
  starts: number[];
  ends: number[];
}

/** Splits `body` (quote '"', the given one-character delimiter) into its records. */
export function splitCsvRecords(body: string, delimiter: string): CsvRecords {
  return splitPlainRecords(body, delimiter) ?? splitByPapaparse(body, delimiter);
}

const QUOTE = 0x22;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;
const BLANK = 0x20;
const TAB = 0x09;
const BYTE_ORDER_MARK = 0xfeff;
/** How much of a text papaparse looks at when it tells the line end. */
const LINE_END_SAMPLE = 1024 * 1024;

/**
 * The records of a text in which every quote opens a cell, closes it right before a delimiter or a
 * line end, or is doubled inside it, and whose line ends outside quoted cells are all CR LF or all
 * LF; null for any other text. For these texts papaparse's own reading is plain: its guess of the
 * line end comes out as the one the text uses, and no quote is left to its repairs.
 */
export function splitPlainRecords(body: string, delimiter: string): CsvRecords | null {
  const length = body.length;
  if (length === 0 || delimiter.length !== 1 || body.charCodeAt(0) === BYTE_ORDER_MARK) return null;
  const separator = delimiter.charCodeAt(0);
  if (separator === QUOTE || separator === LINE_FEED || separator === CARRIAGE_RETURN) return null;
  // A text with a carriage return anywhere must end its lines with CR LF; one without, with LF.
  const crlf = body.indexOf("\r") >= 0;
  const cells: string[][] = [];
  const starts: number[] = [0];
  const ends: number[] = [];
  // Line ends within the part of the text that papaparse samples, and the carriage returns of a
  // quoted cell that the sample cuts: the guess is CR LF only when the first outnumber the second.
  let sampledLineEnds = 0;
  let cutCarriageReturns = 0;
  // A record's cells are gathered in one array that every record reuses, then copied at their
  // count: an array grown cell by cell would be allocated again and again as it grows.
  const row: string[] = [];
  let count = 0;
  let index = 0;
  for (;;) {
    let cellEnd: number;
    let next: number;
    if (body.charCodeAt(index) === QUOTE) {
      // The closing quote is the first one that is not doubled; a doubled one at the very end of
      // the text is left to papaparse, which reads it differently.
      let close = index;
      let doubled = false;
      for (;;) {
        close = body.indexOf('"', close + 1);
        if (close < 0) return null;
        if (close + 1 < length && body.charCodeAt(close + 1) === QUOTE) {
          close += 1;
          doubled = true;
          continue;
        }
        break;
      }
      if (crlf && index < LINE_END_SAMPLE && close >= LINE_END_SAMPLE) {
        cutCarriageReturns = countCarriageReturns(body, index, LINE_END_SAMPLE);
      }
      const value = body.slice(index + 1, close);
      row[count++] = doubled ? value.replace(DOUBLED_QUOTES, '"') : value;
      cellEnd = close + 1;
      next = cellEnd;
      if (next < length) {
        const char = body.charCodeAt(next);
        if (char !== separator && char !== (crlf ? CARRIAGE_RETURN : LINE_FEED)) return null;
      }
    } else {
      next = index;
      while (next < length) {
        const char = body.charCodeAt(next);
        if (char === separator || char === LINE_FEED || char === CARRIAGE_RETURN) break;
        if (char === QUOTE) return null;
        next += 1;
      }
      row[count++] = body.slice(index, next);
      cellEnd = next;
    }
    if (next >= length) {
      cells.push(row.slice(0, count));
      ends.push(length);
      break;
    }
    const char = body.charCodeAt(next);
    if (char === separator) {
      index = next + 1;
      continue;
    }
    // A line end: CR LF in a text with carriage returns, else LF; anything else is no plain text.
    let lineEnd = next + 1;
    if (crlf) {
      if (char !== CARRIAGE_RETURN || body.charCodeAt(next + 1) !== LINE_FEED) return null;
      lineEnd = next + 2;
      if (lineEnd <= LINE_END_SAMPLE) sampledLineEnds += 1;
    } else if (char !== LINE_FEED) return null;
    cells.push(row.slice(0, count));
    ends.push(cellEnd);
    count = 0;
    index = lineEnd;
    starts.push(index);
  }
  // Papaparse takes CR LF when most carriage returns of its sample begin a line end; with no line
  // end at all the guess does not matter.
  if (crlf && ends.length > 1 && sampledLineEnds < cutCarriageReturns + 2) return null;
  return { cells, starts, ends };
}

const DOUBLED_QUOTES = /""/g;

function countCarriageReturns(text: string, from: number, to: number): number {
  let count = 0;
  for (let at = text.indexOf("\r", from); at >= 0 && at < to; at = text.indexOf("\r", at + 1)) count += 1;
  return count;
}

/** Any other text: papaparse's records, and where each starts and ends as the text's quotes tell. */
function splitByPapaparse(body: string, delimiter: string): CsvRecords {
  const cells = Papa.parse<string[]>(body, { delimiter, quoteChar: '"', skipEmptyLines: false }).data;
  const starts: number[] = [];
  const ends: number[] = [];
  let cursor = 0;
  for (let index = 0; index < cells.length; index += 1) {
    const end = recordEnd(body, cursor, delimiter);
    starts.push(cursor);
    ends.push(end);
    cursor = nextRecord(body, end);
  }
  return { cells, starts, ends };
}

function nextRecord(body: string, end: number): number {
  if (body.startsWith("\r\n", end)) return end + 2;
  return end < body.length ? end + 1 : end;
}

/** Where the record that starts at `start` ends: at its line break (those inside quotes skipped) or the text's end. */
function recordEnd(body: string, start: number, delimiter: string): number {
  // Read by character codes, and a quoted cell skipped from quote to quote: comparing one
  // character at a time costs much over a long export.
  const separator = delimiter.charCodeAt(0);
  let index = start;
  let cellStart = true;
  while (index < body.length) {
    const char = body.charCodeAt(index);
    if (char === QUOTE && cellStart) {
      // A quoted cell runs to its closing quote (two quotes stand for one inside it) and may hold line breaks.
      let close = body.indexOf('"', index + 1);
      while (close >= 0 && body.charCodeAt(close + 1) === QUOTE) close = body.indexOf('"', close + 2);
      if (close < 0) return body.length;
      index = close + 1;
      cellStart = false;
      continue;
    }
    if (char === LINE_FEED || (char === CARRIAGE_RETURN && body.charCodeAt(index + 1) === LINE_FEED)) return index;
    cellStart = char === separator || (cellStart && (char === BLANK || char === TAB));
    index += 1;
  }
  return index;
}

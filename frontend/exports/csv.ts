// The CSV text of a list of stored records. The columns come from the first record itself, so any
// stored record list is written without a column table. Cells are quoted only where a reader would
// otherwise split them, numbers use a decimal point, and a text that a spreadsheet would run as a
// formula is disarmed.

import { isRecord } from "../data/types";

// A lone carriage return ends a row for many readers, just like a line feed.
const NEEDS_QUOTES = /["\n\r,;]/;

// A spreadsheet treats a cell that starts with one of these as a formula (or as the start of one).
const FORMULA_START = /^[=+\-@\t\r]/;

/**
 * The shortest decimal text of a finite number that reads back as the same number, always in
 * positional notation ("1e-7" would not be read as a number by every spreadsheet).
 */
function plainNumber(value: number): string {
  const text = String(value);
  const exponentAt = text.indexOf("e");
  if (exponentAt < 0) return text;
  const mantissa = text.slice(0, exponentAt);
  const exponent = Number(text.slice(exponentAt + 1));
  const sign = mantissa.startsWith("-") ? "-" : "";
  const [whole, fraction = ""] = mantissa.replace("-", "").split(".");
  const digits = whole + fraction;
  const pointAt = whole.length + exponent;
  if (pointAt <= 0) return `${sign}0.${"0".repeat(-pointAt)}${digits}`;
  if (pointAt >= digits.length) return `${sign}${digits}${"0".repeat(pointAt - digits.length)}`;
  return `${sign}${digits.slice(0, pointAt)}.${digits.slice(pointAt)}`;
}

/**
 * The unquoted text of one value. A text at the start of the cell that a spreadsheet would run as
 * a formula gets a leading "'"; texts further inside a list cell cannot start a formula.
 */
function cellText(value: unknown, startsCell = true): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return startsCell && FORMULA_START.test(value) ? `'${value}` : value;
  // A number that JSON could not hold (NaN, Infinity) is stored as null, so it is written as such.
  if (typeof value === "number") return Number.isFinite(value) ? plainNumber(value) : "";
  if (typeof value === "boolean") return value ? "true" : "false";
  if (Array.isArray(value)) {
    // A list of records (allocations, VAT lines) stays readable as one JSON array.
    if (value.some(isRecord)) return JSON.stringify(value);
    return value.map((element, index) => cellText(element, startsCell && index === 0)).join(",");
  }
  if (isRecord(value)) return JSON.stringify(value);
  return String(value);
}

function quoted(text: string): string {
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/**
 * The CSV text of the records: a header line of the first record's field names, then one line per
 * record; lines joined by "\n" without a final line feed or byte-order mark. An empty list gives
 * the empty text.
 */
export function toCsv(records: readonly object[]): string {
  if (records.length === 0) return "";
  const columns = Object.keys(records[0]);
  // Field names are written like values: a stored record's keys are outside input too.
  const lines = [columns.map((column) => quoted(cellText(column))).join(",")];
  for (const record of records) {
    const values = record as Record<string, unknown>;
    lines.push(columns.map((column) => quoted(cellText(values[column]))).join(","));
  }
  return lines.join("\n");
}

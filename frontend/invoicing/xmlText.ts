// The texts that go into the e-invoice XML files: escaped content, amounts, quantities, prices
// and percentages in the exchange form (decimal point, no grouping), the street split, the
// country codes, file-name parts and the IBAN check. Shared by both e-invoice writers, so that
// the two formats write the same figures for the same invoice.

import { toCents } from "../data/money";

// Characters XML 1.0 does not allow at all, not even as references: a pasted form feed or a
// stray control character would make the whole file unreadable for the receiver.
// eslint-disable-next-line no-control-regex -- matching control characters is the point
const FORBIDDEN_XML_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/g;

/** The text without the control characters XML 1.0 forbids. */
export function stripForbiddenXmlChars(text: string): string {
  return text.replace(FORBIDDEN_XML_CHARS, "");
}

const XML_ENTITIES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&apos;",
};

/** Element or attribute content: forbidden characters removed, then & < > " ' as entities. */
export function escapeXml(value: unknown): string {
  const text = value === null || value === undefined ? "" : String(value);
  return stripForbiddenXmlChars(text).replace(/[&<>"']/g, (char) => XML_ENTITIES[char]);
}

function finite(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

/** Whole cents as an exchange amount: "1234.50", "-0.05". */
export function centsText(cents: number): string {
  const sign = cents < 0 ? "-" : "";
  const abs = Math.abs(Math.round(cents));
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}`;
}

/** An amount with two decimals and a decimal point, no grouping. */
export function xmlAmount(amount: number): string {
  return centsText(toCents(amount));
}

/** The number with at least `min` and at most `max` decimals: trailing zeros past `min` dropped. */
function decimalsBetween(value: number, min: number, max: number): string {
  const text = finite(value).toFixed(max);
  const [whole, fraction] = text.split(".");
  let kept = fraction;
  while (kept.length > min && kept.endsWith("0")) kept = kept.slice(0, -1);
  const result = kept ? `${whole}.${kept}` : whole;
  // toFixed can give "-0.0000" for a tiny negative value.
  return /^-0(\.0*)?$/.test(result) ? result.slice(1) : result;
}

/** A quantity: four decimals, up to six when the quantity has more ("3.0000", "0.333333"). */
export function xmlQuantity(quantity: number): string {
  return decimalsBetween(quantity, 4, 6);
}

/**
 * A unit price: two decimals, up to six when the price has more. A price entered gross and
 * divided by 1.19 keeps enough digits that quantity × price stays within a cent or two of the
 * line net.
 */
export function xmlPrice(price: number): string {
  return decimalsBetween(price, 2, 6);
}

/** A percentage with two decimals: "19.00", "7.50". */
export function xmlPercent(rate: number): string {
  return finite(rate).toFixed(2);
}

/** The tax category of a rate: "Z" for 0 %, else "S". */
export function taxCategoryOf(rate: number): "S" | "Z" {
  return rate === 0 ? "Z" : "S";
}

/**
 * Street and house number: the trimmed text splits at its last run of blanks when what follows is
 * only ASCII letters, digits, "_", "-" and "/" and something stands before it; else it is all
 * street. "Hauptstraße 12a" gives "Hauptstraße" and "12a"; "Lange Straße" stays whole.
 */
export function splitStreetNumber(street: string | null | undefined): { street: string; number?: string } {
  const text = (street ?? "").trim();
  const match = /^(.*\S)\s+([A-Za-z0-9_/-]+)$/s.exec(text);
  if (!match) return { street: text };
  return { street: match[1], number: match[2] };
}

/**
 * The buyer's country code: "DE" for no country or a name containing "deutsch"; a two-character
 * entry in upper case; any other text "DE" (country names are not translated).
 */
export function buyerCountryCode(country: string | null | undefined): string {
  const text = (country ?? "").trim();
  if (!text || text.toLowerCase().includes("deutsch")) return "DE";
  if (text.length === 2) return text.toUpperCase();
  return "DE";
}

/** A number as part of a file name: other characters than A-Z, a-z, 0-9, ".", "_", "-" become "-". */
export function xmlFileNamePart(value: string | null | undefined): string {
  const part = (value ?? "").replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "");
  return part || "rechnung";
}

/** The IBAN without white space, in upper case. */
export function cleanIban(iban: string | null | undefined): string {
  return (iban ?? "").replace(/\s+/g, "").toUpperCase();
}

/** Form (two letters, two digits, 11 to 30 letters or digits) and the ISO 13616 check of a cleaned IBAN. */
export function isValidIban(cleaned: string): boolean {
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(cleaned)) return false;
  const rearranged = cleaned.slice(4) + cleaned.slice(0, 4);
  let remainder = 0;
  for (const char of rearranged) {
    const digits = /\d/.test(char) ? char : String(char.charCodeAt(0) - 55);
    for (const digit of digits) remainder = (remainder * 10 + Number(digit)) % 97;
  }
  return remainder === 1;
}

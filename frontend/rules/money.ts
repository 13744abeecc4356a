// Rounding to cents and the German number and money texts that every view shows and every form
// reads. All sums of the bookkeeping pass through `round2`, so a figure is the same number on the
// dashboard, in the UStVA view, in the print pack and in the CSV export.

/**
 * x rounded to cents, halves towards plus infinity (−0.125 gives −0.12), decided on the decimal
 * value the user sees: 2.675 is stored as 2.67499…, yet reads 2,675 and gives 2,68. Never returns −0.
 *
 * Most amounts lie far from a half cent, and binary arithmetic rounds them right. Only one within
 * the error a double can carry of a half cent is read as a decimal text of 15 significant digits
 * (which every double holds exactly, and which drops the noise of binary sums such as 0.1 + 0.2)
 * and rounded on its digits.
 */
export function round2(value: number): number {
  if (!Number.isFinite(value)) return value;
  const magnitude = Math.abs(value);
  // From 10^15 on a double has no cents left.
  if (magnitude >= 1e15) return value;
  const scaled = magnitude * 100;
  const whole = Math.floor(scaled);
  const offHalf = Math.abs(scaled - whole - 0.5);
  const cents = offHalf > 1e-9 + scaled * 1e-13 ? Math.floor(scaled + 0.5) : decimalCents(magnitude, value > 0);
  const rounded = cents / 100;
  return value < 0 && rounded !== 0 ? -rounded : rounded;
}

/** The cents of an amount near a half cent, rounded on its decimal digits; halves go up for a positive amount. */
function decimalCents(magnitude: number, positive: boolean): number {
  const [whole, fraction = ""] = magnitude.toPrecision(15).split(".");
  const digits = fraction.padEnd(3, "0");
  const cents = Number(whole) * 100 + Number(digits.slice(0, 2));
  const rest = digits.slice(2);
  const half = /^50*$/.test(rest);
  const aboveHalf = !half && rest > "5";
  return aboveHalf || (half && positive) ? cents + 1 : cents;
}

const NBSP = "\u00a0";

/**
 * Two decimals with "," before them and "." between groups of thousands. A value that shows as
 * zero never carries a minus ("-0,00" would read as a debt of nothing); a value that is not a
 * finite number shows as zero.
 */
function germanFixed2(value: number): string {
  const finite = Number.isFinite(value) ? round2(value) : 0;
  const [whole, cents] = Math.abs(finite).toFixed(2).split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  const isZero = /^[0.]*$/.test(whole) && cents === "00";
  return `${finite < 0 && !isZero ? "-" : ""}${grouped},${cents}`;
}

/** The German currency text of a euro amount: "1.234,56 €" (non-breaking space before the sign). */
export function formatEuro(amount: number): string {
  return `${germanFixed2(amount)}${NBSP}€`;
}

/** `formatEuro` of the amount rounded to cents: the form of all work-area views, audit changes and messages. */
export function formatMoney(amount: number): string {
  return formatEuro(round2(amount));
}

/** The amount rounded to cents as a German number without currency sign, as form fields show it ("1.234,50"). */
export function formatGermanAmount(amount: number): string {
  return germanFixed2(round2(amount));
}

// The digits of an entered number once its sign and currency are off: German thousands grouped by
// dots or by blanks (also the non-breaking and narrow ones), the same mark throughout, and a
// decimal comma; or digits with one decimal point ("12.50", as typed on an English keyboard).
const GROUPED_GERMAN = /^(?:\d{1,3}(?<group>[. \u00a0\u202f])\d{3}(?:\k<group>\d{3})*|\d*)(?:,\d*)?$/;
const POINT_DECIMAL = /^\d*\.\d*$/;

/**
 * Reads an entered number. Dots or blanks group thousands and a comma is the decimal separator
 * ("1.234,56" and "1 234,56" are 1234.56, "1.234" is 1234, "1.234.567" is 1234567); a single dot
 * that groups no thousands is a decimal point ("12.50"). A sign before or after the number and a
 * trailing currency ("12,50 €", "1.234,56-") are read. A text that is no number gives undefined,
 * never another number; so does an empty one.
 */
export function parseGermanNumber(input: string | number | null | undefined): number | undefined {
  if (typeof input === "number") return Number.isFinite(input) ? input : undefined;
  let text = (input ?? "").trim().replace(/[\u2212\u2013]/g, "-");
  text = text.replace(/\s*(?:€|EUR)$/i, "").trim();
  let negative = false;
  const sign = /^([+-])\s?|\s?([+-])$/.exec(text);
  if (sign) {
    negative = (sign[1] ?? sign[2]) === "-";
    text = text.slice(0, sign.index) + text.slice(sign.index + sign[0].length);
    if (/[+-]/.test(text)) return undefined;
  }
  let normalized: string;
  if (GROUPED_GERMAN.test(text)) normalized = text.replace(/[. \u00a0\u202f]/g, "").replace(",", ".");
  else if (POINT_DECIMAL.test(text)) normalized = text;
  else return undefined;
  if (!/\d/.test(normalized)) return undefined;
  // Hundreds of digits overflow to Infinity: no amount, like any other text that is no number.
  const value = Number(normalized);
  if (!Number.isFinite(value)) return undefined;
  return negative && value !== 0 ? -value : value + 0;
}

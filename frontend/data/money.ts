// Euro amounts in whole cents and the German number and money texts that every view shows and every
// form reads. Every conversion of an amount to cents goes through `toCents`, and every rounding to
// cents through `round2`, which is `toCents` read back as euros: so a figure is the same number on
// the dashboard, in the UStVA view, in the print pack, in the CSV export and in the e-invoice files.

/**
 * Whole cents of a euro amount, halves towards plus infinity (−0.125 gives −12), decided on the
 * decimal value the user sees: 1.005 is stored as 1.00499…, yet reads 1,005 and gives 101; −1.005
 * gives −100, 2.675 gives 268. A value that is not a finite number is no money: 0. Never −0.
 *
 * Most amounts lie far from a half cent, and binary arithmetic rounds them right. Only one within
 * the error a double can carry of a half cent is read as a decimal text of 15 significant digits
 * (which every double holds exactly, and which drops the noise of binary sums such as 0.1 + 0.2)
 * and rounded on its digits.
 */
export function toCents(amount: number): number {
  if (!Number.isFinite(amount)) return 0;
  const magnitude = Math.abs(amount);
  // From 10^15 on a double has no cents left to decide.
  if (magnitude >= 1e15) return Math.round(amount * 100) + 0;
  const scaled = magnitude * 100;
  const whole = Math.floor(scaled);
  const offHalf = Math.abs(scaled - whole - 0.5);
  const cents = offHalf > 1e-9 + scaled * 1e-13 ? Math.floor(scaled + 0.5) : decimalCents(magnitude, amount > 0);
  return amount < 0 && cents !== 0 ? -cents : cents;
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

/** Whole cents as euros: 101 gives 1.01. */
export function centsToEuros(cents: number): number {
  return cents / 100 + 0;
}

/** The sum of amounts, each taken to whole cents first, in whole cents. */
export function sumCents(amounts: Iterable<number>): number {
  let total = 0;
  for (const amount of amounts) total += toCents(amount);
  return total;
}

/**
 * x rounded to cents by the rule of `toCents` (1.005 gives 1.01, −1.005 gives −1). A value that is
 * not a finite number, or one from 10^15 on, stays as it is. Never returns −0.
 */
export function round2(value: number): number {
  if (!Number.isFinite(value) || Math.abs(value) >= 1e15) return value;
  return centsToEuros(toCents(value));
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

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

// A plain decimal number: optional sign, digits with an optional decimal point. No exponent, no
// "Infinity", no currency sign, no blanks inside.
const PLAIN_DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)$/;

/**
 * Reads an entered number. When the text holds a comma, dots group thousands and the first comma
 * is the decimal separator ("1.234,56" is 1234.56); without a comma a dot is a decimal point
 * ("1.234" is 1.234). Empty or anything that is not a plain number gives 0.
 */
export function parseGermanNumber(input: string | number | null | undefined): number {
  if (typeof input === "number") return Number.isFinite(input) ? input : 0;
  // The typographic minus (U+2212) that copied amounts often carry reads like "-".
  const text = (input ?? "").trim().replace(/^\u2212/, "-");
  if (!text) return 0;
  const normalized = text.includes(",") ? text.replace(/\./g, "").replace(",", ".") : text;
  if (!PLAIN_DECIMAL.test(normalized)) return 0;
  // Hundreds of digits overflow to Infinity: no amount, like any other text that is no number.
  const value = Number(normalized);
  return Number.isFinite(value) ? value + 0 : 0;
}

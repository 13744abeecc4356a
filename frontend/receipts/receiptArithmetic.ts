// The arithmetic a receipt carries itself: the rows of its VAT table (rate, net, VAT and gross by
// their columns) and the test whether a proposed gross, net and VAT agree with it. A figure is only
// proposed where this arithmetic confirms it; everything else stays open for the user.

import { round2 } from "../data/money";

/** The VAT rates of German and Austrian receipts, in percent. */
export const KNOWN_RATES: readonly number[] = [0, 5, 7, 10, 13, 16, 19, 20];

export interface VatRow {
  rate: number;
  net: number;
  vat: number;
  gross: number;
  /** One of the row's three figures was misread and is taken from the other two instead. */
  repaired?: boolean;
  /** The row's net (or gross) stood before its rate mark and only its VAT after it. */
  aroundMark?: boolean;
}

/** What the VAT table rows of a text give: the confirmed rows, and whether a rate row did not add up. */
export interface VatTable {
  rows: VatRow[];
  /** A row with a rate and amounts whose columns could not be made to add up (a misread figure). */
  broken: boolean;
}

const SLACK = 1e-9;

/** Net and VAT of a row at this rate agree to the cent (each rounded on its own, so one cent either way). */
export function vatFitsRate(net: number, vat: number, rate: number): boolean {
  const expected = (net * rate) / 100;
  return Math.abs(vat - expected) <= Math.max(0.011, Math.abs(expected) * 0.002) + SLACK;
}

function adds(net: number, vat: number, gross: number): boolean {
  return Math.abs(round2(net + vat) - gross) <= 0.011 + SLACK;
}

/**
 * The row's net, VAT and gross from the amounts after its rate, found by the row's own arithmetic
 * (net + VAT = gross, VAT = rate × net) whatever the order of its columns; nothing when no choice
 * adds up.
 */
export function solveRow(rate: number, values: readonly number[]): VatRow | undefined {
  const n = values.length;
  for (let i = 0; i < n; i += 1) {
    for (let j = 0; j < n; j += 1) {
      if (j === i) continue;
      const net = values[i];
      const vat = values[j];
      if (rate === 0 ? Math.abs(vat) > 0.001 : !vatFitsRate(net, vat, rate)) continue;
      if (n >= 3) {
        const k = values.findIndex((value, index) => index !== i && index !== j && adds(net, vat, value));
        if (k >= 0) return { rate, net, vat, gross: values[k] };
      }
      // Without a gross column (or beside a base and a surcharge column) the net and the VAT
      // that is exactly the rate's share of it make the row.
      if (rate !== 0 && Math.abs(net) >= Math.abs(vat) && Math.abs(vat) >= 0.01) {
        return { rate, net, vat, gross: round2(net + vat) };
      }
    }
  }
  if (n === 2 && rate === 0) {
    const zero = values.findIndex((value) => Math.abs(value) <= 0.001);
    const other = values[1 - zero];
    if (zero >= 0 && Math.abs(other) > 0.001) return { rate, net: other, vat: 0, gross: other };
  }
  if (n === 2 && rate !== 0) {
    // VAT and gross without the net: the VAT is the rate's share of the gross.
    for (const [vat, gross] of [[values[0], values[1]], [values[1], values[0]]]) {
      const net = round2(gross - vat);
      if (Math.abs(gross) > Math.abs(vat) && vatFitsRate(net, vat, rate)) return { rate, net, vat, gross };
    }
  }
  return undefined;
}

/**
 * A row of three figures of which one was misread: the gross and one other figure fit the rate,
 * and the third is taken from them. The figures are placed by their size (VAT below net below
 * gross at every known rate); nothing unless exactly one of the two pairs fits. Such a row is
 * only as good as the receipt's total that it must add up to.
 */
function repairRow(rate: number, values: readonly number[]): VatRow | undefined {
  if (rate === 0 || values.length !== 3 || values.some((value) => value <= 0)) return undefined;
  const [vat, net, gross] = [...values].sort((a, b) => a - b);
  const repairs: VatRow[] = [];
  const vatOfNet = round2(gross - net);
  if (vatOfNet > 0 && vatFitsRate(net, vatOfNet, rate)) repairs.push({ rate, net, vat: vatOfNet, gross, repaired: true });
  const netOfVat = round2(gross - vat);
  if (vatFitsRate(netOfVat, vat, rate)) repairs.push({ rate, net: netOfVat, vat, gross, repaired: true });
  return repairs.length === 1 ? repairs[0] : undefined;
}

// "19%", "19,00 %", "7,0%", "10 %": a rate mark that is not part of a longer number.
const RATE_MARK = /(?<![\d.,])(\d{1,2})(?:[.,]0{1,2})?\s?%/g;
const RATE_MARK_PRESENT = /\d\s?%/;
// The amounts after the rate in a row: plain decimals ("6,59", "-0,46", "1.234,56"), also with the
// blank that recognition sets after the decimal point of a till receipt's figure ("16. 80"); the
// row's arithmetic decides whether such a figure is one.
const ROW_AMOUNT = /(?<![\d.,])-?\d{1,3}(?:\.\d{3})*[.,]\d{2}(?![\d.,%])-?|(?<![\d.,])-?\d+[.,] ?\d{2}(?![\d.,%])-?/g;
// A row that sums or repeats a table or talks about the payment is no rate row.
const NOT_A_RATE_ROW = /rabatt|nachlass|skonto|aktion|spar|versicherungs?steuer|zins/i;

function rowAmount(text: string): number {
  const negative = text.startsWith("-") || text.endsWith("-");
  const plain = text.replace(/[-\s]/g, "");
  const number = plain.includes(",") ? Number(plain.replace(/\./g, "").replace(",", ".")) : Number(plain);
  return round2(negative ? -number : number);
}

/**
 * The VAT table of a text: every line with one known rate mark followed by at least two amounts
 * is a row; its columns are solved by their arithmetic. The same row printed twice counts once.
 */
// The VAT row of a table whose rate column carries no "%" ("Umsatzsteuer (S) 275,00 7 19,25"):
// a VAT word, and the rate as the one whole number among the amounts.
const VAT_ROW_WORD = /^(?:umsatzsteuer|ust\.?|mwst\.?|mehrwertsteuer|vat)(?![\p{L}])/iu;
const BARE_NUMBER = /(?<![\d.,])\d{1,2}(?![\d.,%])/g;

// A row whose rate mark recognition lost ("A 7 %" read as "AT") or misread ("E 770%" for
// "E 7,0%"): at most a two-letter code and a percentage that names no rate beside exactly three
// amounts.
const ROW_CODE_ONLY = /^[^\p{L}\d]*(?:\p{L}{1,2}[^\p{L}\d]+)?$/u;
const MISREAD_MARK = /(?<![\d.,])\d+(?:[.,]\d+)?\s?%/g;

/**
 * The rate of a row without a readable rate mark, from its own arithmetic: the one known rate for
 * which two of its three amounts are the net and the VAT and the third is their sum.
 */
function rateByArithmetic(line: string): number | undefined {
  const found = Array.from(line.matchAll(ROW_AMOUNT));
  if (found.length !== 3 || !ROW_CODE_ONLY.test(line.replace(ROW_AMOUNT, " ").replace(MISREAD_MARK, " "))) return undefined;
  const values = found.map((match) => rowAmount(match[0]));
  const rates = KNOWN_RATES.filter(
    (rate) =>
      rate !== 0 &&
      values.some((net, i) => values.some((vat, j) => j !== i && Math.abs(vat) >= 0.01 && vatFitsRate(net, vat, rate) && values.some((gross, k) => k !== i && k !== j && adds(net, vat, gross)))),
  );
  return rates.length === 1 ? rates[0] : undefined;
}

/**
 * The text a marked row's amounts are read from: what follows its rate mark, or, where only the VAT
 * follows it and one amount stands before it ("11,76 EUR Netto zzgl. MwSt. 19% 2,24 EUR"), the
 * whole row. Such a row counts only where its arithmetic makes the two its net (or gross) and its
 * VAT: an item line ("Montage 20.000,00 1 Stk 19% 20.000,00") or a surcharge on a base is no row.
 */
function markedRowAmounts(line: string, mark: RegExpMatchArray): { amounts: string; onlyIfSolved?: boolean } {
  const start = mark.index ?? 0;
  const after = line.slice(start + mark[0].length);
  const before = line.slice(0, start);
  const count = (text: string) => Array.from(text.matchAll(ROW_AMOUNT)).length;
  return count(after) === 1 && count(before) === 1 ? { amounts: `${before} ${after}`, onlyIfSolved: true } : { amounts: after };
}

/** The rate of a row and the text its amounts are read from; nothing for a line that is no row. */
function rowRate(line: string): { rate: number; amounts: string; onlyIfSolved?: boolean } | undefined {
  const marks = Array.from(line.matchAll(RATE_MARK));
  if (marks.length === 1) {
    const mark = marks[0];
    return { rate: Number(mark[1]), ...markedRowAmounts(line, mark) };
  }
  if (marks.length === 0 && !VAT_ROW_WORD.test(line)) {
    const rate = rateByArithmetic(line);
    return rate === undefined ? undefined : { rate, amounts: line };
  }
  if (marks.length > 1 || !VAT_ROW_WORD.test(line)) return undefined;
  const withoutAmounts = line.replace(ROW_AMOUNT, " ");
  const bare = Array.from(withoutAmounts.matchAll(BARE_NUMBER)).filter((match) => KNOWN_RATES.includes(Number(match[0])));
  if (bare.length !== 1) return undefined;
  return { rate: Number(bare[0][0]), amounts: line };
}

// The heading of a table of totals whose rate column carries no "%" in its rows: it names the rate
// column and the VAT amount column ("Nettobetrag MwSt-Betrag MwSt-% Endbetrag"). An item table names
// a rate column too, but no VAT amount.
const RATE_COLUMN_HEADING = /(?:mwst|ust|steuer)\.?-?\s?%|steuersatz|(?:mwst|ust)\.?-?satz/i;
const VAT_AMOUNT_HEADING = /(?:mwst|ust|steuer)\.?-?betrag/i;
// The rate cell of such a row: a whole rate or one with a single zero decimal ("19", "19,0").
const BARE_RATE_CELL = /(?<![\d.,])(\d{1,2})(?:[.,]0)?(?![\d.,%])/g;
/** How far below its heading a row of such a table may stand. */
const ROWS_BELOW_HEADING = 8;

/**
 * A row of a table of totals under a heading with a rate column ("326,50 -8,10 3,00 321,40 61,07
 * 19,0 382,47"): the one known rate among its bare numbers, and among its amounts a net, the VAT
 * that is the rate's share of it and the gross they add up to. Amounts beside them (a base before
 * surcharges, a freight cost) are other columns. Nothing unless the three are found.
 */
function bareRateRow(line: string): VatRow | undefined {
  const withoutAmounts = line.replace(ROW_AMOUNT, " ");
  const rates = Array.from(withoutAmounts.matchAll(BARE_RATE_CELL)).filter((match) => KNOWN_RATES.includes(Number(match[1])));
  if (rates.length !== 1) return undefined;
  const rate = Number(rates[0][1]);
  const values = Array.from(line.matchAll(ROW_AMOUNT)).map((match) => rowAmount(match[0]));
  if (values.length < 3) return undefined;
  const row = solveRow(rate, values);
  return row && values.includes(row.gross) && (rate === 0 || row.vat !== 0) ? row : undefined;
}

export function readVatTable(lines: readonly string[]): VatTable {
  const rows: VatRow[] = [];
  let broken = false;
  let belowHeading = Number.POSITIVE_INFINITY;
  for (const line of lines) {
    belowHeading += 1;
    if (RATE_COLUMN_HEADING.test(line) && VAT_AMOUNT_HEADING.test(line) && !/\d/.test(line)) {
      belowHeading = 0;
      continue;
    }
    if (belowHeading <= ROWS_BELOW_HEADING && !RATE_MARK_PRESENT.test(line) && !NOT_A_RATE_ROW.test(line)) {
      const row = bareRateRow(line);
      if (row) {
        if (!rows.some((known) => known.rate === row.rate && known.net === row.net && known.vat === row.vat && known.gross === row.gross)) rows.push(row);
        continue;
      }
    }
    const found = rowRate(line);
    if (!found || NOT_A_RATE_ROW.test(line)) continue;
    const { rate } = found;
    if (!KNOWN_RATES.includes(rate)) continue;
    const values = Array.from(found.amounts.matchAll(ROW_AMOUNT)).map((match) => rowAmount(match[0]));
    if (values.length < 2 || values.length > 4) continue;
    const solved = found.onlyIfSolved ? solveRow(rate, values) : (solveRow(rate, values) ?? repairRow(rate, values));
    if (!solved) {
      if (found.onlyIfSolved) continue;
      broken = true;
      continue;
    }
    const row: VatRow = found.onlyIfSolved ? { ...solved, aroundMark: true } : solved;
    if (!rows.some((known) => known.rate === row.rate && known.net === row.net && known.vat === row.vat && known.gross === row.gross)) {
      rows.push(row);
    }
  }
  return { rows, broken };
}

/** The sums of the rows. */
export function tableTotals(rows: readonly VatRow[]): { net: number; vat: number; gross: number } {
  return {
    net: round2(rows.reduce((sum, row) => sum + row.net, 0)),
    vat: round2(rows.reduce((sum, row) => sum + row.vat, 0)),
    gross: round2(rows.reduce((sum, row) => sum + row.gross, 0)),
  };
}

/** True when two amounts are the same to the cent. */
export function sameAmount(a: number | undefined, b: number | undefined): boolean {
  return a !== undefined && b !== undefined && Math.abs(a - b) <= 0.005 + SLACK;
}

export { adds as addsUp };

// A VAT table read column by column (a text layer in reading order): a heading, then one value
// per row on lines of their own.
const RATE_HEADING = /^(?:ust\.?|mwst\.?|steuersatz|satz)\s*%?$|^%$/i;
const NET_HEADING = /^(?:basisbetrag|netto(?:betrag)?|warenwert|bemessungsgrundlage)$/i;
const VAT_HEADING = /^(?:steuerbetrag|mwst\.?-?betrag|ust\.?-?betrag|umsatzsteuerbetrag)$/i;
const RATE_CELL = /^(\d{1,2})(?:[.,]0{1,2})?\s?%?$/;
const AMOUNT_CELL = /^-?\d{1,3}(?:\.\d{3})*,\d{2}-?$|^-?\d+[.,]\d{2}-?$/;

/** The cells below the first heading that has any: the run of lines that each hold one cell. */
function column(lines: readonly string[], heading: RegExp, cell: RegExp): string[] | undefined {
  for (let at = 0; at < lines.length; at += 1) {
    if (!heading.test(lines[at].trim())) continue;
    const cells: string[] = [];
    for (let index = at + 1; index < lines.length && cell.test(lines[index].trim()); index += 1) cells.push(lines[index].trim());
    if (cells.length > 0) return cells;
  }
  return undefined;
}

/**
 * The VAT table of a text whose rate, net and VAT columns stand one below the other: the rows by
 * their place in each column, each checked by its arithmetic. Nothing when the columns are
 * missing or differ in length.
 */
export function readVatColumns(lines: readonly string[]): VatTable {
  const rates = column(lines, RATE_HEADING, RATE_CELL);
  const nets = column(lines, NET_HEADING, AMOUNT_CELL);
  const vats = column(lines, VAT_HEADING, AMOUNT_CELL);
  if (!rates || !nets || !vats || rates.length !== nets.length || rates.length !== vats.length) return { rows: [], broken: false };
  const rows: VatRow[] = [];
  for (let index = 0; index < rates.length; index += 1) {
    const rate = Number(RATE_CELL.exec(rates[index])?.[1]);
    if (!KNOWN_RATES.includes(rate)) return { rows: [], broken: true };
    const row = solveRow(rate, [rowAmount(nets[index]), rowAmount(vats[index])]);
    if (!row || row.net !== rowAmount(nets[index])) return { rows: [], broken: true };
    rows.push(row);
  }
  return { rows, broken: false };
}

// VAT arithmetic of the bookkeeping: net and VAT parts of a gross amount, VAT lines per rate,
// the normalised sales entry, the food and drinks split, the VAT figures of one month and the
// form figures of the German VAT advance return. Every sum is rounded to cents after each step,
// exactly as below, so that all views and exports show the same figure.

import { randomUuid } from "../data/ids";
import type { BankTransaction, MenuSplit, Receipt, SalesEntry, VatLine } from "../data/types";
import { centsToEuros, round2, sumCents } from "../data/money";

export const KNOWN_VAT_RATES: readonly number[] = [0, 7, 10, 13, 19, 20];

/** A rate of the known set as it is; anything else is booked as 19 %. */
export function normalizeRate(rate: unknown): number {
  const value = typeof rate === "string" && rate.trim() !== "" ? Number(rate) : rate;
  return typeof value === "number" && KNOWN_VAT_RATES.includes(value) ? value : 19;
}

/** A stored amount as a number; anything that is not a finite number counts as 0. */
function amountOf(value: unknown): number {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : 0;
}

export function netFromGross(gross: number, rate: number): number {
  if (rate === 0) return round2(gross);
  return round2(gross / (1 + rate / 100));
}

export function vatFromGross(gross: number, rate: number): number {
  return round2(gross - netFromGross(gross, rate));
}

export function vatLineFromNet(net: number, rate: unknown): VatLine {
  const vatRate = normalizeRate(rate);
  const roundedNet = round2(net);
  const gross = round2(roundedNet * (1 + vatRate / 100));
  return { vatRate, net: roundedNet, vat: round2(gross - roundedNet), gross };
}

export function vatLineFromGross(gross: number, rate: unknown): VatLine {
  const vatRate = normalizeRate(rate);
  const roundedGross = round2(gross);
  const net = netFromGross(roundedGross, vatRate);
  return { vatRate, net, vat: round2(roundedGross - net), gross: roundedGross };
}

/** Drops all-zero lines, sums the rest per rate (rounding after each addition), highest rate first. */
export function mergeVatLines(lines: readonly VatLine[]): VatLine[] {
  const byRate = new Map<number, VatLine>();
  for (const line of lines) {
    if (line.net === 0 && line.vat === 0 && line.gross === 0) continue;
    const vatRate = normalizeRate(line.vatRate);
    const sum = byRate.get(vatRate);
    byRate.set(
      vatRate,
      sum
        ? {
            vatRate,
            net: round2(sum.net + line.net),
            vat: round2(sum.vat + line.vat),
            gross: round2(sum.gross + line.gross),
          }
        : { vatRate, net: line.net, vat: line.vat, gross: line.gross },
    );
  }
  return [...byRate.values()].sort((a, b) => b.vatRate - a.vatRate);
}

/** The VAT lines of a gross amount at one rate (none for a zero amount). */
export function vatLinesFromGross(gross: number, rate: unknown): VatLine[] {
  return mergeVatLines([vatLineFromGross(gross, rate)]);
}

function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null && value !== "";
}

/**
 * A per-rate line of an entry without breakdown. A stored entry carries its VAT field beside net
 * and gross: its line is taken as stored (gross, else net + VAT), so an old entry keeps the very
 * figures it was booked with. A partial entry without VAT field is computed, from the gross field
 * when that is present and not zero, else from the net field (a stored gross of 0 beside a net
 * of 100 keeps its sales).
 */
function lineFromFields(gross: unknown, net: unknown, vat: unknown, rate: number): VatLine | undefined {
  const grossAmount = amountOf(gross);
  const netAmount = amountOf(net);
  const vatAmount = amountOf(vat);
  if (grossAmount === 0 && netAmount === 0 && vatAmount === 0) return undefined;
  if (isPresent(vat)) {
    return {
      vatRate: rate,
      net: round2(netAmount),
      vat: round2(vatAmount),
      gross: round2(grossAmount !== 0 ? grossAmount : netAmount + vatAmount),
    };
  }
  if (isPresent(gross) && grossAmount !== 0) return vatLineFromGross(grossAmount, rate);
  return vatLineFromNet(netAmount, rate);
}

/** The 0 % line of an entry without breakdown: net and gross are the same amount. */
function zeroRateLine(gross: unknown, net: unknown): VatLine | undefined {
  const grossAmount = round2(amountOf(gross));
  const netAmount = round2(amountOf(net));
  if (grossAmount === 0 && netAmount === 0) return undefined;
  return { vatRate: 0, net: netAmount !== 0 ? netAmount : grossAmount, vat: 0, gross: grossAmount !== 0 ? grossAmount : netAmount };
}

/** The VAT lines of a (possibly partial or stored) sales entry. */
export function salesEntryVatLines(entry: Partial<SalesEntry>): VatLine[] {
  if (Array.isArray(entry.vatBreakdown) && entry.vatBreakdown.length > 0) {
    return mergeVatLines(
      entry.vatBreakdown.map((line) => ({
        vatRate: normalizeRate(line?.vatRate),
        net: round2(amountOf(line?.net)),
        vat: round2(amountOf(line?.vat)),
        gross: round2(amountOf(line?.gross)),
      })),
    );
  }
  const lines = [
    lineFromFields(entry.gross7, entry.net7, entry.vat7, 7),
    lineFromFields(entry.gross19, entry.net19, entry.vat19, 19),
    zeroRateLine(entry.gross0, entry.net0),
  ];
  return mergeVatLines(lines.filter((line): line is VatLine => line !== undefined));
}

function sumOf(lines: readonly VatLine[], pick: (line: VatLine) => number): number {
  return centsToEuros(sumCents(lines.map(pick)));
}

/** The normalised sales entry of a partial one; fields it does not know pass through. */
export function makeSalesEntry(partial: Partial<SalesEntry> & { periodId: string }): SalesEntry {
  const lines = salesEntryVatLines(partial);
  const atRate = (rate: number) => lines.filter((line) => line.vatRate === rate);
  const lines7 = atRate(7);
  const lines19 = atRate(19);
  const lines0 = atRate(0);
  return {
    ...partial,
    id: partial.id || `sale-${randomUuid()}`,
    periodId: partial.periodId,
    entryType: partial.entryType || "day",
    date: partial.date ?? "",
    description: partial.description ?? "",
    paymentMethod: partial.paymentMethod || "Bar",
    net7: sumOf(lines7, (line) => line.net),
    vat7: sumOf(lines7, (line) => line.vat),
    gross7: sumOf(lines7, (line) => line.gross),
    net19: sumOf(lines19, (line) => line.net),
    vat19: sumOf(lines19, (line) => line.vat),
    gross19: sumOf(lines19, (line) => line.gross),
    net0: sumOf(lines0, (line) => line.net),
    vat0: 0,
    gross0: sumOf(lines0, (line) => line.gross),
    vatBreakdown: lines,
    totalNet: sumOf(lines, (line) => line.net),
    totalVat: sumOf(lines, (line) => line.vat),
    totalGross: sumOf(lines, (line) => line.gross),
  };
}

/** Splits a total into food (7 %) and drinks (19 %) by their shares. */
export function makeMenuSplit(
  total: number,
  foodSharePercent = 70,
  drinkSharePercent = 30,
  description = "Steuersatz-Aufteilung",
): MenuSplit {
  const divisor = foodSharePercent + drinkSharePercent || 100;
  const foodGross = round2((foodSharePercent / divisor) * total);
  const drinkGross = round2((drinkSharePercent / divisor) * total);
  const foodNet = netFromGross(foodGross, 7);
  const drinkNet = netFromGross(drinkGross, 19);
  return {
    description,
    totalGross: round2(total),
    foodSharePercent,
    drinkSharePercent,
    foodGross,
    foodNet,
    foodVat: round2(foodGross - foodNet),
    drinkGross,
    drinkNet,
    drinkVat: round2(drinkGross - drinkNet),
  };
}

type ManualVatBooking = Pick<BankTransaction, "amount" | "status" | "manualInputVat">;

function manualInputFigure(booking: ManualVatBooking, pick: "vatAmount" | "grossAmount"): number {
  if (!(amountOf(booking.amount) < 0) || booking.status === "ignored") return 0;
  return round2(amountOf(booking.manualInputVat?.[pick]));
}

/** Input VAT of an outgoing booking booked without a receipt; 0 for incoming or ignored bookings. */
export function manualInputVatOf(booking: ManualVatBooking): number {
  return manualInputFigure(booking, "vatAmount");
}

/** Gross of an outgoing booking booked without a receipt; 0 for incoming or ignored bookings. */
export function manualInputGrossOf(booking: ManualVatBooking): number {
  return manualInputFigure(booking, "grossAmount");
}

export interface PeriodSummary {
  periodId: string;
  netSales7: number;
  vatSales7: number;
  netSales19: number;
  vatSales19: number;
  vatBreakdown: VatLine[];
  totalOutputVat: number;
  inputVat: number;
  payable: number;
  refund: number;
  checkedReceipts: number;
  openReceipts: number;
}

/** The VAT figures of one month: output VAT from the sales, input VAT from checked receipts and manual bookings. */
export function summarizePeriod(
  periodId: string,
  salesEntries: readonly Partial<SalesEntry>[],
  receipts: readonly Pick<Receipt, "periodId" | "status" | "vatAmount">[],
  bankTransactions: readonly (ManualVatBooking & Pick<BankTransaction, "periodId">)[] = [],
): PeriodSummary {
  const sales = salesEntries.filter((entry) => entry.periodId === periodId);
  const periodReceipts = receipts.filter((receipt) => receipt.periodId === periodId);
  const bookings = bankTransactions.filter((booking) => booking.periodId === periodId);

  const vatBreakdown = mergeVatLines(sales.flatMap((entry) => salesEntryVatLines(entry)));
  const line7 = vatBreakdown.find((line) => line.vatRate === 7);
  const line19 = vatBreakdown.find((line) => line.vatRate === 19);
  const totalOutputVat = round2(vatBreakdown.reduce((sum, line) => sum + line.vat, 0));

  const checked = periodReceipts.filter((receipt) => receipt.status === "checked");
  const receiptVat = checked.reduce((sum, receipt) => sum + amountOf(receipt.vatAmount), 0);
  const manualVat = bookings.reduce((sum, booking) => sum + manualInputVatOf(booking), 0);
  const inputVat = round2(receiptVat + manualVat);

  const balance = round2(totalOutputVat - inputVat);
  const refund = round2(-balance);
  return {
    periodId,
    netSales7: line7?.net ?? 0,
    vatSales7: line7?.vat ?? 0,
    netSales19: line19?.net ?? 0,
    vatSales19: line19?.vat ?? 0,
    vatBreakdown,
    totalOutputVat,
    inputVat,
    payable: balance > 0 ? balance : 0,
    refund: refund > 0 ? refund : 0,
    checkedReceipts: checked.length,
    openReceipts: periodReceipts.length - checked.length,
  };
}

/**
 * The VAT lines of a month's figures: its breakdown, or, for figures without one, a 19 % and a
 * 7 % line from the stored net and VAT sums; highest rate first.
 */
export function summaryVatLines(summary: PeriodSummary): VatLine[] {
  if (Array.isArray(summary.vatBreakdown) && summary.vatBreakdown.length > 0) return mergeVatLines(summary.vatBreakdown);
  const line = (vatRate: number, net: number, vat: number): VatLine[] =>
    net !== 0 || vat !== 0 ? [{ vatRate, net, vat, gross: round2(net + vat) }] : [];
  return [...line(19, summary.netSales19, summary.vatSales19), ...line(7, summary.netSales7, summary.vatSales7)];
}

export interface UstvaFigures {
  kz86: number;
  kz81: number;
  kz66: number;
  notes: [string, string, string];
}

/** The figures a German business enters in the VAT advance return form. */
export function ustvaFigures(summary: PeriodSummary): UstvaFigures {
  return {
    kz86: summary.netSales7,
    kz81: summary.netSales19,
    kz66: summary.inputVat,
    notes: [
      "Kz 86: steuerpflichtige Umsätze zum Steuersatz von 7 %",
      "Kz 81: steuerpflichtige Umsätze zum Steuersatz von 19 %",
      "Kz 66: abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer",
    ],
  };
}

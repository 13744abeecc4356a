// The VAT arithmetic of a stored record: net and VAT parts of a gross amount, VAT lines per rate,
// the normalised sales entry and the food and drinks split. Every figure is rounded to cents, and
// the totals of an entry are sums of its lines in whole cents, so all views show the same figure.

import { randomUuid } from "./ids";
import { centsToEuros, round2, sumCents } from "./money";
import type { MenuSplit, SalesEntry, VatLine } from "./types";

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

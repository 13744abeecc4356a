// The figures an e-invoice file states, in whole cents so that they add up inside the file: the
// receiver's validator checks that the line nets sum to the header net, the VAT groups to the
// header VAT and net plus VAT to the amount due, to the cent. Each line net is its quantity ×
// unit price rounded to cents; a group's taxable amount is the sum of its line nets; a group's tax
// is the running sum of its lines' tax from the unrounded line nets, rounded after every line.

import { round2, toCents } from "../data/money";
import { taxCategoryOf } from "./xmlText";

/** What the e-invoice amounts read of a line. */
export interface EInvoiceItemFigures {
  quantity: number;
  unitPrice: number;
  vatRate: number;
}

export interface VatGroup {
  rate: number;
  category: "S" | "Z";
  taxableCents: number;
  taxCents: number;
}

export interface EInvoiceAmounts {
  /** Net of each line in the order of the items. */
  lineNetCents: number[];
  /** Groups by rate, highest rate first. */
  groups: VatGroup[];
  /** Sum of the line nets. */
  netCents: number;
  /** Sum of the groups' tax. */
  vatCents: number;
  /** Net + VAT. */
  payableCents: number;
}

function finiteOr0(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

/** The rate an item's VAT group is known by: its rate rounded to cents. */
export function vatGroupRate(rate: number): number {
  return round2(finiteOr0(rate));
}

/** A line's net in cents: quantity × unit price rounded by the one money rule of all totals. */
function lineNetCentsOf(item: EInvoiceItemFigures): number {
  return toCents(round2(finiteOr0(item.quantity) * finiteOr0(item.unitPrice)));
}

/** The VAT breakdown of the items: one group per rate, highest rate first. */
export function ublVatBreakdown(items: readonly EInvoiceItemFigures[]): VatGroup[] {
  const groups = new Map<number, { taxableCents: number; tax: number }>();
  for (const item of items) {
    const rate = vatGroupRate(item.vatRate);
    const lineNet = finiteOr0(item.quantity) * finiteOr0(item.unitPrice);
    const group = groups.get(rate) ?? { taxableCents: 0, tax: 0 };
    group.taxableCents += lineNetCentsOf(item);
    group.tax = round2(group.tax + (lineNet * rate) / 100);
    groups.set(rate, group);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => b - a)
    .map(([rate, group]) => ({ rate, category: taxCategoryOf(rate), taxableCents: group.taxableCents, taxCents: toCents(group.tax) }));
}

/** Line nets, VAT groups and header totals of the items, as an e-invoice file writes them. */
export function eInvoiceAmounts(items: readonly EInvoiceItemFigures[]): EInvoiceAmounts {
  const lineNetCents = items.map(lineNetCentsOf);
  const groups = ublVatBreakdown(items);
  const netCents = lineNetCents.reduce((sum, cents) => sum + cents, 0);
  const vatCents = groups.reduce((sum, group) => sum + group.taxCents, 0);
  return { lineNetCents, groups, netCents, vatCents, payableCents: netCents + vatCents };
}

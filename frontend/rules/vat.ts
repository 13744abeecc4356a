// The VAT figures of one month and the form figures of the German VAT advance return, from the
// VAT lines of the sales and the input VAT of receipts and manual bookings. Every sum is rounded to
// cents after each step, exactly as below, so that all views and exports show the same figure.

import { round2 } from "../data/money";
import type { BankTransaction, Receipt, SalesEntry, VatLine } from "../data/types";
import { mergeVatLines, salesEntryVatLines } from "../data/vatLines";

/** A stored amount as a number; anything that is not a finite number counts as 0. */
function amountOf(value: unknown): number {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : 0;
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

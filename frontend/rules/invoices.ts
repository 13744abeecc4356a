// Totals and the overdue state of written invoices. The due date is calendar arithmetic on date
// texts (in UTC, so that no daylight-saving shift moves a day); whether it has passed is judged
// against the local clock: an invoice is overdue from local midnight after its due date.

import { round2 } from "../data/money";

/** What the totals read of an invoice or quote line (the invoicing records carry more). */
export interface InvoiceItemFigures {
  quantity: number;
  unitPrice: number;
  vatRate: number;
}

/** What the overdue rule reads of an invoice. */
export interface InvoiceDueFigures {
  status: string;
  invoiceDate: string;
  paymentTermsDays: number;
  items: readonly InvoiceItemFigures[];
}

export type EffectiveInvoiceStatus = "draft" | "finalized" | "sent" | "paid" | "cancelled" | "overdue";

export interface InvoiceTotals {
  net: number;
  vat: number;
  gross: number;
}

function finiteOr0(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * Net, VAT and gross of the items: line amounts unrounded, the net and VAT running sums rounded to
 * cents after each item, the gross their sum. The printed invoice and its e-invoice files state
 * these figures, and an invoice's gross is always its net plus its VAT.
 */
export function invoiceTotals(items: readonly InvoiceItemFigures[]): InvoiceTotals {
  let net = 0;
  let vat = 0;
  for (const item of items) {
    const lineNet = finiteOr0(item.quantity) * finiteOr0(item.unitPrice);
    const lineVat = (lineNet * finiteOr0(item.vatRate)) / 100;
    net = round2(net + lineNet);
    vat = round2(vat + lineVat);
  }
  return { net, vat, gross: round2(net + vat) };
}

const DATE_PREFIX = /^(\d{4})-(\d{2})-(\d{2})/;
const DAY_MS = 86400000;

function utcDayOf(dateText: string): number | undefined {
  const match = DATE_PREFIX.exec(dateText.trim());
  if (!match) return undefined;
  const time = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(time) ? undefined : time;
}

/** The date text `days` days after a date text (year-month-day); empty when the date cannot be read. */
export function addDays(dateText: string, days: number): string {
  const start = utcDayOf(dateText ?? "");
  if (start === undefined || !Number.isFinite(days)) return "";
  return new Date(start + Math.trunc(days) * DAY_MS).toISOString().slice(0, 10);
}

/** The stored status, or "overdue" for a sent invoice from local midnight after its due date. */
export function effectiveInvoiceStatus(invoice: InvoiceDueFigures, now: Date = new Date()): EffectiveInvoiceStatus {
  const status = invoice.status as EffectiveInvoiceStatus;
  if (invoice.status !== "sent") return status;
  const dueDate = addDays(invoice.invoiceDate, finiteOr0(invoice.paymentTermsDays));
  const due = DATE_PREFIX.exec(dueDate);
  if (!due) return status;
  // Local midnight of the day after the due date: after 23:59:59 of the due date.
  const overdueFrom = new Date(Number(due[1]), Number(due[2]) - 1, Number(due[3]) + 1);
  return now.getTime() >= overdueFrom.getTime() ? "overdue" : status;
}

/** The invoices still to be paid: effective status "sent" or "overdue". */
export function openInvoices<T extends InvoiceDueFigures>(invoices: readonly T[], now: Date = new Date()): T[] {
  return invoices.filter((invoice) => {
    const status = effectiveInvoiceStatus(invoice, now);
    return status === "sent" || status === "overdue";
  });
}

/** The gross total of the open invoices, rounded to cents. */
export function openInvoiceTotal(invoices: readonly InvoiceDueFigures[], now: Date = new Date()): number {
  return round2(openInvoices(invoices, now).reduce((sum, invoice) => sum + invoiceTotals(invoice.items).gross, 0));
}

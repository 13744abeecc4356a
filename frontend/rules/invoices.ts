// Totals and the overdue state of written invoices. The due date is calendar arithmetic on date
// texts (whole days, so that no daylight-saving shift moves a day); whether it has passed is judged
// against the local clock: an invoice is overdue from local midnight after its due date.

import { addCalendarDays, isoDateText, parseIsoDate, type CalendarDay } from "../data/calendarDate";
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

/** The calendar day a date text begins with ("2026-03-15", also "2026-03-15T10:00"), when it exists. */
function dayAtStart(dateText: string): CalendarDay | undefined {
  return parseIsoDate(dateText.trim().slice(0, 10));
}

/** The date text `days` days after a date text (year-month-day); empty when the date cannot be read. */
export function addDays(dateText: string, days: number): string {
  const start = dayAtStart(dateText ?? "");
  if (start === undefined || !Number.isFinite(days)) return "";
  return isoDateText(addCalendarDays(start, days));
}

/** The stored status, or "overdue" for a sent invoice from local midnight after its due date. */
export function effectiveInvoiceStatus(invoice: InvoiceDueFigures, now: Date = new Date()): EffectiveInvoiceStatus {
  const status = invoice.status as EffectiveInvoiceStatus;
  if (invoice.status !== "sent") return status;
  const due = dayAtStart(invoice.invoiceDate ?? "");
  if (!due) return status;
  // Local midnight of the day after the due date: after 23:59:59 of the due date.
  const dueDay = addCalendarDays(due, finiteOr0(invoice.paymentTermsDays));
  const overdueFrom = new Date(dueDay.year, dueDay.month - 1, dueDay.day + 1);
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

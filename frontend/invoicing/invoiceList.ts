// The invoice list of a month: which invoices it shows and which of them a search finds. Every
// word of the search must occur somewhere in the invoice's texts, its customer's or its amount's.

import type { Period } from "../data/types";
import { invoiceTotals } from "../rules/invoices";
import { normalizeSearchText } from "../rules/search";
import { formatGermanDate } from "../data/calendarDate";
import { amountSearchForms, customerSearchFields, invoicesInPeriod, matchesAllTerms } from "./invoicingRules";
import type { Customer, Invoice } from "./types";

/** The month's invoices that are not cancelled, in stored order. */
export function listedInvoices(invoices: readonly Invoice[], period: Period | null): Invoice[] {
  return invoicesInPeriod(invoices, period).filter((invoice) => invoice.status !== "cancelled");
}

export function invoiceSearchFields(invoice: Invoice, customer: Customer | undefined): unknown[] {
  return [
    invoice.id,
    invoice.invoiceNumber,
    invoice.invoiceDate,
    formatGermanDate(invoice.invoiceDate),
    invoice.serviceDate,
    formatGermanDate(invoice.serviceDate),
    invoice.note,
    invoice.status,
    ...customerSearchFields(customer),
    ...amountSearchForms(invoiceTotals(invoice.items).gross),
  ];
}

export function searchInvoices(invoices: readonly Invoice[], customers: readonly Customer[], search: string): Invoice[] {
  const query = normalizeSearchText(search);
  if (!query) return [...invoices];
  const byId = new Map(customers.map((customer) => [customer.id, customer]));
  return invoices.filter((invoice) => matchesAllTerms(invoiceSearchFields(invoice, byId.get(invoice.customerId)), query));
}

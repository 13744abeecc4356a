// The figures of the invoicing dashboards and the searches of the invoicing lists: the key-figure
// tiles of one business's month and of all businesses, the list of next steps, the customer
// search of the customers list and of the editors' picker, and the quotes search.

import { addDays, effectiveInvoiceStatus, invoiceTotals, openInvoiceTotal, openInvoices } from "../rules/invoices";
import { formatEuro, round2 } from "../data/money";
import { normalizeSearchText } from "../rules/search";
import { formatGermanDate } from "../data/calendarDate";
import { amountSearchForms, customerSearchFields } from "./invoicingRules";
import type { BusinessInvoicingData, Customer, Invoice, InvoicingData, Quote } from "./types";

export interface OfficeFigures {
  openCount: number;
  draftCount: number;
  overdueCount: number;
  openTotal: number;
  customerCount: number;
}

/** The tiles' figures over the given invoices, judged at `now`. */
export function officeFigures(invoices: readonly Invoice[], customerCount: number, now: Date = new Date()): OfficeFigures {
  return {
    openCount: openInvoices(invoices, now).length,
    draftCount: invoices.filter((invoice) => invoice.status === "draft").length,
    overdueCount: invoices.filter((invoice) => effectiveInvoiceStatus(invoice, now) === "overdue").length,
    openTotal: openInvoiceTotal(invoices, now),
    customerCount,
  };
}

export interface BusinessSummaryRow extends OfficeFigures {
  businessId: string;
  businessName: string;
}

/** One row per business over all its invoices, and their sums. */
export function allBusinessFigures(
  businesses: readonly BusinessInvoicingData[],
  now: Date = new Date(),
): { rows: BusinessSummaryRow[]; total: OfficeFigures } {
  const rows = businesses.map((business) => ({
    businessId: business.businessId,
    businessName: business.businessName,
    ...officeFigures(business.data.invoices, business.data.customers.length, now),
  }));
  const total = rows.reduce<OfficeFigures>(
    (sum, row) => ({
      openCount: sum.openCount + row.openCount,
      draftCount: sum.draftCount + row.draftCount,
      overdueCount: sum.overdueCount + row.overdueCount,
      openTotal: round2(sum.openTotal + row.openTotal),
      customerCount: sum.customerCount + row.customerCount,
    }),
    { openCount: 0, draftCount: 0, overdueCount: 0, openTotal: 0, customerCount: 0 },
  );
  return { rows, total };
}

export interface OfficeTask {
  id: string;
  priority: 1 | 2 | 3 | 4 | 5;
  title: string;
  description: string;
  dueDate?: string;
  href: string;
}

export const TASK_BADGES: Readonly<Record<OfficeTask["priority"], string>> = {
  1: "Dringend",
  2: "Vor Versand",
  3: "Prüfen",
  4: "Nachfassen",
  5: "Beobachten",
};

const INVOICES_HREF = "/rechnungsvardon/rechnungen";
const QUOTES_HREF = "/rechnungsvardon/angebote";
const germanCollation = new Intl.Collator("de");

function invoiceTask(invoice: Invoice, customers: ReadonlyMap<string, Customer>, now: Date): OfficeTask | undefined {
  const dueDate = addDays(invoice.invoiceDate, invoice.paymentTermsDays);
  const base = { id: `invoice-${invoice.id}`, dueDate: dueDate || undefined, href: INVOICES_HREF };
  const effective = effectiveInvoiceStatus(invoice, now);
  if (effective === "overdue") {
    const amount = formatEuro(invoiceTotals(invoice.items).gross);
    return {
      ...base,
      priority: 1,
      title: `Zahlungserinnerung für Rechnung ${invoice.invoiceNumber} vorbereiten.`,
      description: `Fällig seit ${formatGermanDate(dueDate)}. Offener Betrag: ${amount}.`,
    };
  }
  if (invoice.status === "draft") {
    const name = customers.get(invoice.customerId)?.companyName || "Kunde";
    return {
      ...base,
      priority: 2,
      title: `Rechnung ${invoice.invoiceNumber} für ${name} prüfen.`,
      description: "Entwurf fertigstellen, bevor er versendet wird.",
    };
  }
  if (invoice.status === "finalized") {
    return {
      ...base,
      priority: 3,
      title: `Rechnung ${invoice.invoiceNumber} versenden.`,
      description: "Die Rechnung ist finalisiert und gegen Änderungen gesperrt.",
    };
  }
  if (effective === "sent") {
    return {
      ...base,
      priority: 5,
      title: `Zahlung für Rechnung ${invoice.invoiceNumber} beobachten.`,
      description: `Noch nicht fällig. Fällig am ${formatGermanDate(dueDate)}.`,
    };
  }
  return undefined;
}

function compareTasks(a: OfficeTask, b: OfficeTask): number {
  if (a.priority !== b.priority) return a.priority - b.priority;
  if (a.dueDate !== b.dueDate) {
    if (!a.dueDate) return 1;
    if (!b.dueDate) return -1;
    return a.dueDate < b.dueDate ? -1 : 1;
  }
  return germanCollation.compare(a.title, b.title);
}

/**
 * The next steps over the month's invoices and quotes, most pressing first. Invoice tasks carry
 * their due date, so among equally pressing invoices the one that fell due first leads.
 */
export function officeTasks(
  invoices: readonly Invoice[],
  quotes: readonly Quote[],
  customers: readonly Customer[],
  now: Date = new Date(),
): OfficeTask[] {
  const byId = new Map(customers.map((customer) => [customer.id, customer]));
  const tasks: OfficeTask[] = [];
  for (const invoice of invoices) {
    const task = invoiceTask(invoice, byId, now);
    if (task) tasks.push(task);
  }
  for (const quote of quotes) {
    tasks.push({
      id: `quote-${quote.id}`,
      priority: 4,
      title: `Angebot ${quote.quoteNumber} nachfassen.`,
      description: "Bei Zusage kann daraus direkt eine Rechnung angelegt werden.",
      dueDate: quote.validUntil || undefined,
      href: QUOTES_HREF,
    });
  }
  return tasks.sort(compareTasks);
}

// ---------------------------------------------------------------------------------------------
// Searches
//
// The lists normalise their records' texts once (an index, kept while the list is unchanged), so
// a keystroke only compares the query with ready texts.

export interface SearchEntry<T> {
  record: T;
  /** The normalised texts that are searched. */
  texts: string[];
}

function normalizedTexts(values: readonly unknown[]): string[] {
  return values.filter((value) => value !== null && value !== undefined && value !== "").map((value) => normalizeSearchText(String(value)));
}

export function customerSearchIndex(customers: readonly Customer[]): SearchEntry<Customer>[] {
  return customers.map((customer) => ({
    record: customer,
    texts: normalizedTexts([
      customer.companyName,
      customer.contactName,
      customer.email,
      customer.street,
      customer.postalCode,
      customer.city,
      customer.vatId,
      customer.buyerReference,
    ]),
  }));
}

/** The customers list: one of the customer's fields holds the whole query. */
export function searchCustomers(index: readonly SearchEntry<Customer>[], query: string): Customer[] {
  const normalized = normalizeSearchText(query);
  if (!normalized) return index.map((entry) => entry.record);
  return index.filter((entry) => entry.texts.some((text) => text.includes(normalized))).map((entry) => entry.record);
}

export function filterCustomers(customers: readonly Customer[], query: string): Customer[] {
  return searchCustomers(customerSearchIndex(customers), query);
}

export const PICKER_LIMIT = 8;

/** The editors' picker: firm, contact, e-mail and city joined hold the query; the first eight. */
export function pickerCustomers(customers: readonly Customer[], query: string): Customer[] {
  const normalized = normalizeSearchText(query);
  const matches: Customer[] = [];
  for (const customer of customers) {
    const joined = [customer.companyName, customer.contactName, customer.email, customer.city].filter(Boolean).join(" ");
    if (!normalized || normalizeSearchText(joined).includes(normalized)) matches.push(customer);
    if (matches.length === PICKER_LIMIT) break;
  }
  return matches;
}

export function quoteSearchIndex(quotes: readonly Quote[], data: Pick<InvoicingData, "customers" | "invoices">): SearchEntry<Quote>[] {
  const customers = new Map(data.customers.map((customer) => [customer.id, customer]));
  const invoices = new Map(data.invoices.map((invoice) => [invoice.id, invoice]));
  return quotes.map((quote) => ({
    record: quote,
    // One text of all fields: a query of several words finds a quote when each word is in any field.
    texts: [
      normalizedTexts([
        quote.id,
        quote.quoteNumber,
        quote.quoteDate,
        formatGermanDate(quote.quoteDate),
        quote.validUntil,
        formatGermanDate(quote.validUntil),
        quote.note,
        quote.convertedInvoiceId ? invoices.get(quote.convertedInvoiceId)?.invoiceNumber : undefined,
        ...customerSearchFields(customers.get(quote.customerId)),
        ...amountSearchForms(invoiceTotals(quote.items).gross),
      ]).join(" "),
    ],
  }));
}

/** Quotes in which every word of the query occurs in one of their fields. */
export function searchQuotes(index: readonly SearchEntry<Quote>[], query: string): Quote[] {
  const terms = normalizeSearchText(query).split(" ").filter(Boolean);
  if (terms.length === 0) return index.map((entry) => entry.record);
  return index.filter((entry) => terms.every((term) => entry.texts[0].includes(term))).map((entry) => entry.record);
}

export function filterQuotes(quotes: readonly Quote[], data: Pick<InvoicingData, "customers" | "invoices">, query: string): Quote[] {
  return searchQuotes(quoteSearchIndex(quotes, data), query);
}

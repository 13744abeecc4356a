// The rules that create and change invoicing records: defaults of new records, the numbers of
// drafts, invoices, quotes and cancellations, the allowed state changes with their audit entries,
// deleting and converting, the month a record belongs to, the amount texts of the forms and the
// list search. Each rule takes a document or record and gives a new one; a refused change gives
// its input back unchanged and says nothing, the calling view decides what to tell the user.

import { isIsoDate } from "../data/calendarDate";
import { lastDayOfMonth } from "../data/periods";
import type { AuditChange, Period } from "../data/types";
import { addDays, effectiveInvoiceStatus, openInvoices } from "../rules/invoices";
import { formatEuro, round2 } from "../data/money";
import { normalizeSearchText } from "../rules/search";
import {
  appendAuditEntry,
  cancellationNumberFor,
  creditNoteStatus,
  invoiceStatusLabel,
  makeCreditNoteAuditEntry,
  makeInvoiceAuditEntry,
} from "./invoicingData";
import type { CreditNote, Customer, Invoice, InvoiceItem, InvoiceStatus, InvoicingData, Quote } from "./types";

export { cancellationNumberFor, creditNoteStatus };

export const QUOTE_NOT_FOUND_MESSAGE = "Angebot nicht gefunden.";

/** Today's local date as year-month-day. */
export function todayDate(now: Date = new Date()): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function yearOf(date: string, fallback: Date): string {
  const text = (date ?? "").slice(0, 4);
  return /^\d{4}$/.test(text) ? text : String(fallback.getFullYear());
}

function padded(sequence: number): string {
  return String(sequence).padStart(3, "0");
}

// ---------------------------------------------------------------------------------------------
// States

export function isDraftInvoice(invoice: Pick<Invoice, "status">): boolean {
  return invoice.status === "draft";
}

export function isIssuedInvoice(invoice: Pick<Invoice, "status">): boolean {
  return invoice.status === "finalized" || invoice.status === "sent" || invoice.status === "paid";
}

export function isDraftCreditNote(note: CreditNote): boolean {
  return creditNoteStatus(note) === "draft";
}

export function isIssuedCreditNote(note: CreditNote): boolean {
  const status = creditNoteStatus(note);
  return status === "finalized" || status === "sent";
}

/** The invoices still to be paid at a point in time. */
export function openInvoicesAt<T extends Invoice>(invoices: readonly T[], at: Date = new Date()): T[] {
  return openInvoices(invoices, at);
}

export { effectiveInvoiceStatus };

// ---------------------------------------------------------------------------------------------
// New records

export function makeCustomer(now: Date = new Date()): Customer {
  return {
    id: `rv-cust-${now.getTime()}`,
    companyName: "",
    contactName: "",
    email: "",
    street: "",
    postalCode: "",
    city: "",
    country: "Deutschland",
    buyerReference: "",
    paymentTermsDays: 14,
  };
}

export function makeInvoiceItem(suffix: string): InvoiceItem {
  return { id: `rv-item-${suffix}`, description: "Dienstleistung", quantity: 1, unitPrice: 450, vatRate: 19 };
}

export function makeDraftInvoice(customer: Customer | null | undefined, date: string, now: Date = new Date()): Invoice {
  const milliseconds = String(now.getTime());
  const draftNumber = `ENT-${yearOf(date, now)}-${milliseconds.slice(-6)}`;
  return {
    id: `rv-inv-${milliseconds}`,
    customerId: customer?.id ?? "",
    invoiceNumber: draftNumber,
    draftNumber,
    invoiceDate: date,
    serviceDate: date,
    paymentTermsDays: customer?.paymentTermsDays ?? 14,
    status: "draft",
    note: "",
    items: [makeInvoiceItem(milliseconds)],
  };
}

/** The largest sequence number after the prefix among the numbers, 0 when none. */
function largestSequence(numbers: readonly string[], prefix: string): number {
  let largest = 0;
  for (const number of numbers) {
    if (typeof number !== "string" || !number.startsWith(prefix)) continue;
    const digits = /^\d+/.exec(number.slice(prefix.length))?.[0];
    if (digits) largest = Math.max(largest, Number.parseInt(digits, 10));
  }
  return largest;
}

/** The next final number of the year: cancelled invoices count, drafts do not. */
export function nextInvoiceNumber(invoices: readonly Invoice[], year: string): string {
  const prefix = `RE-${year}-`;
  const issued = invoices.filter((invoice) => invoice.status !== "draft").map((invoice) => invoice.invoiceNumber);
  return `${prefix}${padded(largestSequence(issued, prefix) + 1)}`;
}

/** The next quote number of the quote date's year: converted quotes and typed numbers count. */
export function nextQuoteNumber(quotes: readonly Quote[], date: string, now: Date = new Date()): string {
  const prefix = `${yearOf(date, now)}-`;
  return `${prefix}${padded(largestSequence(quotes.map((quote) => quote.quoteNumber), prefix) + 1)}`;
}

export function makeQuote(customer: Customer | null | undefined, quotes: readonly Quote[], date: string, now: Date = new Date()): Quote {
  const milliseconds = String(now.getTime());
  return {
    id: `rv-quote-${milliseconds}`,
    quoteNumber: nextQuoteNumber(quotes, date, now),
    customerId: customer?.id ?? "",
    quoteDate: date,
    validUntil: addDays(date, 30),
    note: "",
    items: [{ ...makeInvoiceItem(`quote-${milliseconds}`), description: "Leistung / Produkt" }],
  };
}

// ---------------------------------------------------------------------------------------------
// Customers and quotes

function upsertById<T extends { id: string }>(list: readonly T[], record: T): T[] {
  const index = list.findIndex((known) => known.id === record.id);
  if (index < 0) return [record, ...list];
  const next = [...list];
  next[index] = record;
  return next;
}

export function upsertCustomer(data: InvoicingData, customer: Customer): InvoicingData {
  return { ...data, customers: upsertById(data.customers, customer) };
}

/** Removes the customer; invoices and quotes keep its id and then show no customer. */
export function deleteCustomer(data: InvoicingData, customerId: string): InvoicingData {
  if (!data.customers.some((customer) => customer.id === customerId)) return data;
  return { ...data, customers: data.customers.filter((customer) => customer.id !== customerId) };
}

/** Quotes are never locked, also after conversion. */
export function upsertQuote(data: InvoicingData, quote: Quote): InvoicingData {
  return { ...data, quotes: upsertById(data.quotes, quote) };
}

/** Removes the quote; the invoice made from it no longer points back to it. */
export function deleteQuote(data: InvoicingData, quoteId: string): InvoicingData {
  const quote = data.quotes.find((candidate) => candidate.id === quoteId);
  if (!quote) return data;
  const quotes = data.quotes.filter((candidate) => candidate.id !== quoteId);
  if (!quote.convertedInvoiceId) return { ...data, quotes };
  const invoices = data.invoices.map((invoice) => {
    if (invoice.id !== quote.convertedInvoiceId && invoice.sourceQuoteId !== quoteId) return invoice;
    if (invoice.sourceQuoteId === undefined) return invoice;
    const { sourceQuoteId: _dropped, ...rest } = invoice;
    return rest;
  });
  return { ...data, quotes, invoices };
}

/**
 * The draft made from the quote (or the one made before), and the document holding it. Throws
 * "Angebot nicht gefunden." for an unknown quote.
 */
export function convertQuoteToInvoice(
  data: InvoicingData,
  quoteId: string,
  date: string = todayDate(),
): { data: InvoicingData; invoice: Invoice } {
  const quote = data.quotes.find((candidate) => candidate.id === quoteId);
  if (!quote) throw new Error(QUOTE_NOT_FOUND_MESSAGE);
  const existing = data.invoices.find((invoice) => invoice.sourceQuoteId === quoteId);
  if (existing) return { data, invoice: existing };
  const customer = data.customers.find((candidate) => candidate.id === quote.customerId);
  const trailing = /(\d+)$/.exec(quote.quoteNumber ?? "")?.[1];
  const sequence = trailing ? padded(Number.parseInt(trailing, 10)) : "001";
  const draftNumber = `ENT-${yearOf(date, new Date())}-${sequence}`;
  const invoice: Invoice = {
    id: `rv-inv-from-${quote.id}`,
    customerId: quote.customerId ?? "",
    invoiceNumber: draftNumber,
    draftNumber,
    invoiceDate: date,
    serviceDate: date,
    paymentTermsDays: customer?.paymentTermsDays ?? 14,
    status: "draft",
    note: "",
    sourceQuoteId: quote.id,
    items: (quote.items ?? []).map((item) => ({ ...item, id: `from-${item.id}` })),
  };
  return {
    data: {
      ...data,
      invoices: [invoice, ...data.invoices],
      quotes: data.quotes.map((candidate) => (candidate.id === quote.id ? { ...candidate, convertedInvoiceId: invoice.id } : candidate)),
    },
    invoice,
  };
}

// ---------------------------------------------------------------------------------------------
// Invoices

function statusChange(before: string, after: string): AuditChange {
  return { field: "status", label: "Status", before, after };
}

/** The draft with its final number, "finalized" and the time of finalising; any other invoice unchanged. */
export function finalizeInvoiceNumber(invoice: Invoice, invoices: readonly Invoice[], timestamp: string = new Date().toISOString()): Invoice {
  if (invoice.status !== "draft") return invoice;
  const dateYear = (invoice.invoiceDate ?? "").slice(0, 4);
  const year = /^\d{4}$/.test(dateYear) ? dateYear : timestamp.slice(0, 4);
  return {
    ...invoice,
    draftNumber: invoice.draftNumber ?? invoice.invoiceNumber,
    invoiceNumber: nextInvoiceNumber(invoices, year),
    status: "finalized",
    finalizedAt: timestamp,
  };
}

/**
 * "GS-" + the invoice number, then "-2", "-3", …: the first that no other credit note of the
 * business carries. Cancelled and issued ones count too, so a number is never given twice, also
 * after a draft was deleted.
 */
export function creditNoteNumberFor(invoice: Pick<Invoice, "id" | "invoiceNumber">, creditNotes: readonly CreditNote[], ownId?: string): string {
  const base = `GS-${invoice.invoiceNumber || invoice.id}`;
  const taken = new Set(creditNotes.filter((note) => note.id !== ownId).map((note) => note.creditNoteNumber));
  if (!taken.has(base)) return base;
  let suffix = 2;
  while (taken.has(`${base}-${suffix}`)) suffix += 1;
  return `${base}-${suffix}`;
}

/**
 * The invoice's draft credit notes numbered after its current number: a credit note made while the
 * invoice was a draft carries "GS-" + the draft number until the invoice is issued. Each renumbered
 * one gets an audit entry; issued credit notes keep the number their files carry.
 */
export function renumberCreditNotesOf(data: InvoicingData, invoice: Invoice, timestamp: string): InvoicingData {
  if (isDraftInvoice(invoice)) return data;
  const base = `GS-${invoice.invoiceNumber || invoice.id}`;
  let next = data;
  for (const note of data.creditNotes) {
    if (note.invoiceId !== invoice.id || !isDraftCreditNote(note)) continue;
    if (note.creditNoteNumber === base || note.creditNoteNumber.startsWith(`${base}-`)) continue;
    const renumbered = { ...note, creditNoteNumber: creditNoteNumberFor(invoice, next.creditNotes, note.id) };
    next = { ...next, creditNotes: next.creditNotes.map((candidate) => (candidate.id === note.id ? renumbered : candidate)) };
    const change: AuditChange = { field: "creditNoteNumber", label: "Gutschriftnummer", before: note.creditNoteNumber, after: renumbered.creditNoteNumber };
    next = appendAuditEntry(next, makeCreditNoteAuditEntry(renumbered, "credit_note_updated", timestamp, [change], "Nummer folgt der ausgestellten Rechnung"));
  }
  return next;
}

/** Stores a new or changed invoice; an issued invoice is locked. Finalising writes its audit entry. */
export function upsertInvoice(data: InvoicingData, invoice: Invoice): InvoicingData {
  const stored = data.invoices.find((candidate) => candidate.id === invoice.id);
  if (stored && stored.status !== "draft") return data;
  const next = { ...data, invoices: upsertById(data.invoices, invoice) };
  if (!stored || invoice.status !== "finalized") return next;
  const changes: AuditChange[] = [
    statusChange(invoiceStatusLabel(stored.status), invoiceStatusLabel(invoice.status)),
    {
      field: "invoiceNumber",
      label: "Rechnungsnummer",
      before: invoice.draftNumber ?? stored.invoiceNumber,
      after: invoice.invoiceNumber,
    },
  ];
  const timestamp = invoice.finalizedAt || new Date().toISOString();
  return renumberCreditNotesOf(appendAuditEntry(next, makeInvoiceAuditEntry(invoice, "finalized", timestamp, changes, "Erste endgültige Ausgabe")), invoice, timestamp);
}

const ALLOWED_STEPS: Record<string, InvoiceStatus> = { draft: "finalized", finalized: "sent", sent: "paid" };

/** One step forward (draft → finalized → sent → paid) with its audit entry; anything else unchanged. */
export function setInvoiceStatus(
  data: InvoicingData,
  invoiceId: string,
  status: InvoiceStatus,
  timestamp: string = new Date().toISOString(),
): InvoicingData {
  const invoice = data.invoices.find((candidate) => candidate.id === invoiceId);
  if (!invoice || ALLOWED_STEPS[invoice.status] !== status) return data;
  const changed = { ...invoice, status };
  const next = { ...data, invoices: data.invoices.map((candidate) => (candidate.id === invoiceId ? changed : candidate)) };
  const change = statusChange(invoiceStatusLabel(invoice.status), invoiceStatusLabel(status));
  return appendAuditEntry(next, makeInvoiceAuditEntry(changed, status as "finalized" | "sent" | "paid", timestamp, [change]));
}

/** Cancels an issued invoice with a date and a reason, with its audit entry; refused otherwise. */
export function cancelInvoice(
  data: InvoicingData,
  invoiceId: string,
  cancellationDate: string,
  reason: string,
  timestamp: string = new Date().toISOString(),
): InvoicingData {
  const invoice = data.invoices.find((candidate) => candidate.id === invoiceId);
  const trimmed = (reason ?? "").trim();
  if (!invoice || !isIssuedInvoice(invoice) || !isIsoDate(cancellationDate) || !trimmed) return data;
  const cancellationNumber = cancellationNumberFor(invoice.invoiceNumber);
  const cancelled: Invoice = {
    ...invoice,
    status: "cancelled",
    cancellationNumber,
    cancellationDate,
    cancellationReason: trimmed,
    cancelledAt: timestamp,
  };
  const next = { ...data, invoices: data.invoices.map((candidate) => (candidate.id === invoiceId ? cancelled : candidate)) };
  const changes: AuditChange[] = [
    statusChange(invoiceStatusLabel(invoice.status), "Storniert"),
    { field: "cancellationNumber", label: "Stornonummer", before: "-", after: cancellationNumber },
  ];
  return appendAuditEntry(next, makeInvoiceAuditEntry(cancelled, "cancelled", timestamp, changes, trimmed));
}

/** Deletes a draft with its credit notes; the quote it came from can be converted again. */
export function deleteDraftInvoice(data: InvoicingData, invoiceId: string): InvoicingData {
  const invoice = data.invoices.find((candidate) => candidate.id === invoiceId);
  if (!invoice || invoice.status !== "draft") return data;
  const next: InvoicingData = {
    ...data,
    invoices: data.invoices.filter((candidate) => candidate.id !== invoiceId),
    creditNotes: data.creditNotes.filter((note) => note.invoiceId !== invoiceId),
  };
  if (!invoice.sourceQuoteId) return next;
  next.quotes = data.quotes.map((quote) => {
    if (quote.id !== invoice.sourceQuoteId && quote.convertedInvoiceId !== invoiceId) return quote;
    if (quote.convertedInvoiceId === undefined) return quote;
    const { convertedInvoiceId: _dropped, ...rest } = quote;
    return rest;
  });
  return next;
}

// ---------------------------------------------------------------------------------------------
// Credit notes

export function finalizeCreditNote(note: CreditNote, timestamp: string = new Date().toISOString()): CreditNote {
  if (creditNoteStatus(note) !== "draft") return note;
  return { ...note, status: "finalized", finalizedAt: timestamp, sent: false };
}

export function sendCreditNote(note: CreditNote, timestamp: string = new Date().toISOString()): CreditNote {
  const status = creditNoteStatus(note);
  if (status === "cancelled" || status === "sent") return note;
  return { ...note, status: "sent", sent: true, finalizedAt: note.finalizedAt || timestamp };
}

export function cancelCreditNote(
  note: CreditNote,
  cancellationDate: string,
  reason: string,
  timestamp: string = new Date().toISOString(),
): CreditNote {
  const trimmed = (reason ?? "").trim();
  if (!isIssuedCreditNote(note) || !isIsoDate(cancellationDate) || !trimmed) return note;
  return {
    ...note,
    status: "cancelled",
    cancellationNumber: `ST-${note.creditNoteNumber}`,
    cancellationDate,
    cancellationReason: trimmed,
    cancelledAt: timestamp,
  };
}

// ---------------------------------------------------------------------------------------------
// Months

/**
 * Without a period every date belongs; else a year-month-day text of the period's month. Only year
 * and month are compared: a document whose day does not exist stays in view in the month it names.
 */
export function isInPeriod(date: string | null | undefined, period: Pick<Period, "year" | "month"> | null | undefined): boolean {
  if (!period) return true;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? "");
  return !!match && Number(match[1]) === period.year && Number(match[2]) === period.month;
}

export function invoicesInPeriod<T extends Pick<Invoice, "invoiceDate">>(invoices: readonly T[], period: Period | null | undefined): T[] {
  return invoices.filter((invoice) => isInPeriod(invoice.invoiceDate, period));
}

export function quotesInPeriod<T extends Pick<Quote, "quoteDate">>(quotes: readonly T[], period: Period | null | undefined): T[] {
  return quotes.filter((quote) => isInPeriod(quote.quoteDate, period));
}

/** The credit note's issue date, else its invoice's date, else the empty text (no month). */
export function creditNoteDate(note: CreditNote, invoices: readonly Invoice[]): string {
  return note.issueDate || invoices.find((invoice) => invoice.id === note.invoiceId)?.invoiceDate || "";
}

/** The last day of the active month, else today. */
export function documentDateForPeriod(period: Pick<Period, "year" | "month"> | null | undefined, now: Date = new Date()): string {
  return period ? lastDayOfMonth(period.year, period.month) : todayDate(now);
}

/** The last day of the active month, else the given date, else today. */
export function documentDateOrFallback(
  period: Pick<Period, "year" | "month"> | null | undefined,
  date?: string | null,
  now: Date = new Date(),
): string {
  if (period) return lastDayOfMonth(period.year, period.month);
  return date || todayDate(now);
}

// ---------------------------------------------------------------------------------------------
// Form amounts

/** An entered amount: "1.234,50" and "1234.50" give 1234.5; blank or no number gives none. */
export function parseFormAmount(input: string | null | undefined): number | undefined {
  const text = (input ?? "").trim().replace(/\s+/g, "");
  if (!text) return undefined;
  const normalized = text.includes(",") ? text.replace(/\./g, "").replace(",", ".") : text;
  // Number() would read "" as 0 and "0x10" as 16; only plain decimals count.
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(normalized)) return undefined;
  const value = Number(normalized);
  return Number.isFinite(value) ? value : undefined;
}

/** Cents with a decimal comma and no grouping ("1234,50"); anything not finite gives "". */
export function formatFormAmount(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  return round2(value).toFixed(2).replace(".", ",");
}

// ---------------------------------------------------------------------------------------------
// Search

/** Whether every word of the normalised query is contained in the values' joined search text. */
export function matchesAllTerms(values: readonly unknown[], normalizedQuery: string): boolean {
  const terms = (normalizedQuery ?? "").split(" ").filter(Boolean);
  if (terms.length === 0) return true;
  const haystack = values
    .filter((value) => value !== null && value !== undefined)
    .map((value) => normalizeSearchText(String(value)))
    .join(" ");
  return terms.every((term) => haystack.includes(term));
}

export function customerSearchFields(customer: Customer | null | undefined): unknown[] {
  if (!customer) return [];
  return [
    customer.id,
    customer.companyName,
    customer.contactName,
    customer.email,
    customer.street,
    customer.postalCode,
    customer.city,
    customer.vatId,
    customer.buyerReference,
  ];
}

/** The amount as the lists show it and as users type it: "1.190,00 €", "1190.00", "1190,00", "1190". */
export function amountSearchForms(amount: number): string[] {
  const fixed = round2(amount).toFixed(2);
  return [formatEuro(amount), fixed, fixed.replace(".", ","), String(amount)];
}

// Reading an invoicing document into a sound shape, and its audit log. Every read and every write
// passes `normalizeInvoicingData`: it repairs what older versions stored (draft numbers, quote
// numbers, cancellation numbers, credit-note states) and gives every issued record a first history
// entry. Applying it twice gives the same document as applying it once.

import type { AuditChange, CompanyProfile } from "../data/types";
import { isRecord } from "../data/types";
import type {
  CreditNote,
  CreditNoteStatus,
  Invoice,
  InvoiceAuditAction,
  InvoiceAuditEntry,
  InvoicingData,
  Quote,
  SenderProfile,
} from "../data/invoicingTypes";

/** The labels of the invoice states; "overdue" is computed, never stored. */
export const invoiceStatusLabels: Record<string, string> = {
  draft: "Entwurf",
  finalized: "Ausgestellt",
  sent: "Versendet",
  paid: "Bezahlt",
  cancelled: "Storniert",
  overdue: "Überfällig",
};

/** The label of an invoice state; any state not known is a cancelled one. */
export function invoiceStatusLabel(status: string | null | undefined): string {
  return invoiceStatusLabels[status ?? ""] ?? "Storniert";
}

/** The label of a credit-note state: the invoice words without "Bezahlt". */
export function creditNoteStatusLabel(status: string | null | undefined): string {
  if (status === "draft" || status === "finalized" || status === "sent") return invoiceStatusLabels[status];
  return "Storniert";
}

/** "RE-…" in any letter case becomes "ST-…"; any other number gets "ST-" in front. */
export function cancellationNumberFor(invoiceNumber: string): string {
  const number = (invoiceNumber ?? "").trim();
  return /^re-/i.test(number) ? `ST-${number.slice(3)}` : `ST-${number}`;
}

/** The stored state of a credit note, else the one its times and flag give. */
export function creditNoteStatus(note: Pick<CreditNote, "status" | "cancelledAt" | "sent" | "finalizedAt">): CreditNoteStatus {
  if (note.status) return note.status;
  if (note.cancelledAt) return "cancelled";
  if (note.sent) return "sent";
  if (note.finalizedAt) return "finalized";
  return "draft";
}

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter(isRecord) as T[]) : [];
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Stored status "overdue" read as "sent", draft numbers repaired, cancellation numbers recomputed. */
export function normalizeInvoice(invoice: Invoice, now: Date = new Date()): Invoice {
  let result = invoice;
  if ((invoice.status as string) === "overdue") result = { ...result, status: "sent" };
  if (result.status === "draft") {
    const number = text(result.invoiceNumber);
    let draftNumber = number;
    if (!number.startsWith("ENT-")) {
      const yearText = text(result.invoiceDate).slice(0, 4);
      const year = /^\d{4}$/.test(yearText) ? yearText : String(now.getFullYear());
      const trailing = /(\d+)$/.exec(number)?.[1];
      const idDigits = text(result.id).replace(/\D/g, "").slice(-6);
      const digits = trailing ?? (idDigits || "1");
      draftNumber = `ENT-${year}-${digits.padStart(3, "0")}`;
    }
    if (result.invoiceNumber !== draftNumber || result.draftNumber !== draftNumber) {
      result = { ...result, invoiceNumber: draftNumber, draftNumber };
    }
  }
  if (result.status === "cancelled") {
    const cancellationNumber = cancellationNumberFor(text(result.invoiceNumber));
    if (result.cancellationNumber !== cancellationNumber) result = { ...result, cancellationNumber };
  }
  return result;
}

/** The issue date and state of a credit note filled in from the credited invoice and its own times. */
export function normalizeCreditNote(note: CreditNote, invoices: readonly Invoice[] | ReadonlyMap<string, Invoice>): CreditNote {
  const invoice = "get" in invoices ? invoices.get(note.invoiceId) : invoices.find((candidate) => candidate.id === note.invoiceId);
  const issueDate = note.issueDate || invoice?.invoiceDate;
  const status = creditNoteStatus(note);
  const sent = status === "sent" || note.sent === true;
  if (note.issueDate === issueDate && note.status === status && note.sent === sent) return note;
  const result: CreditNote = { ...note, status, sent };
  if (issueDate) result.issueDate = issueDate;
  return result;
}

const OLD_QUOTE_NUMBER = /^ANG-(\d{4}-\d+)$/;

/** A quote number "ANG-2026-3" loses its prefix. */
export function normalizeQuote(quote: Quote): Quote {
  const match = OLD_QUOTE_NUMBER.exec(text(quote.quoteNumber));
  return match ? { ...quote, quoteNumber: match[1] } : quote;
}

// Sample quotes of earlier versions.
const SAMPLE_QUOTE_IDS = new Set(["rv-quote-001", "rv-quote-002"]);

/** The document in its sound shape: exactly the six lists, repaired records, a complete audit log. */
export function normalizeInvoicingData(stored: unknown, now: Date = new Date()): InvoicingData {
  const raw = isRecord(stored) ? stored : {};
  const invoices = listOf<Invoice>(raw.invoices).map((invoice) => normalizeInvoice(invoice, now));
  const invoicesById = new Map<string, Invoice>();
  for (const invoice of invoices) if (!invoicesById.has(invoice.id)) invoicesById.set(invoice.id, invoice);
  const creditNotes = listOf<CreditNote>(raw.creditNotes).map((note) => normalizeCreditNote(note, invoicesById));
  const auditLog = Array.isArray(raw.invoices)
    ? baselineAuditLog(listOf<InvoiceAuditEntry>(raw.auditLog), invoices, creditNotes)
    : [];
  return {
    customers: listOf(raw.customers),
    invoices,
    quotes: listOf<Quote>(raw.quotes)
      .map(normalizeQuote)
      .filter((quote) => !SAMPLE_QUOTE_IDS.has(quote.id)),
    documents: Array.isArray(raw.documents) ? raw.documents : [],
    creditNotes,
    auditLog,
  };
}

function trimmedReason(reason: string | null | undefined): { reason?: string } {
  const trimmed = (reason ?? "").trim();
  return trimmed ? { reason: trimmed } : {};
}

export function makeInvoiceAuditEntry(
  invoice: Pick<Invoice, "id" | "invoiceNumber">,
  action: InvoiceAuditAction,
  timestamp: string,
  changes: AuditChange[],
  reason?: string,
): InvoiceAuditEntry {
  return {
    id: `invoice-audit-${invoice.id}-${action}-${timestamp}`,
    entityType: "invoice",
    entityId: invoice.id,
    documentNumber: invoice.invoiceNumber,
    action,
    timestamp,
    ...trimmedReason(reason),
    changes,
  };
}

export function makeCreditNoteAuditEntry(
  note: Pick<CreditNote, "id" | "creditNoteNumber">,
  action: InvoiceAuditAction,
  timestamp: string,
  changes: AuditChange[],
  reason?: string,
): InvoiceAuditEntry {
  return {
    id: `credit-note-audit-${note.id}-${action}-${timestamp}`,
    entityType: "credit_note",
    entityId: note.id,
    documentNumber: note.creditNoteNumber,
    action,
    timestamp,
    ...trimmedReason(reason),
    changes,
  };
}

/** The document with the entry in front of its log; unchanged when an entry with that id is there. */
export function appendAuditEntry(data: InvoicingData, entry: InvoiceAuditEntry): InvoicingData {
  if (data.auditLog.some((known) => known.id === entry.id)) return data;
  return { ...data, auditLog: [entry, ...data.auditLog] };
}

function byTimestampDescending(a: InvoiceAuditEntry, b: InvoiceAuditEntry): number {
  return a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0;
}

function historyOf(data: InvoicingData, entityType: string, entityId: string): InvoiceAuditEntry[] {
  return data.auditLog
    .filter((entry) => entry.entityType === entityType && entry.entityId === entityId)
    .sort(byTimestampDescending);
}

export function invoiceHistory(data: InvoicingData, invoiceId: string): InvoiceAuditEntry[] {
  return historyOf(data, "invoice", invoiceId);
}

export function creditNoteHistory(data: InvoicingData, creditNoteId: string): InvoiceAuditEntry[] {
  return historyOf(data, "credit_note", creditNoteId);
}

function filled(value: unknown): boolean {
  return typeof value === "string" && value !== "";
}

export function isValidAuditEntry(entry: unknown): entry is InvoiceAuditEntry {
  if (!isRecord(entry)) return false;
  return (
    filled(entry.id) &&
    (entry.entityType === "invoice" || entry.entityType === "credit_note") &&
    filled(entry.entityId) &&
    filled(entry.documentNumber) &&
    filled(entry.action) &&
    filled(entry.timestamp) &&
    Array.isArray(entry.changes)
  );
}

const BASELINE_REASON = "Bestand übernommen";

/**
 * The valid entries of the log, with a "baseline" entry for every issued invoice and every credit
 * note that has none, newest first.
 */
export function baselineAuditLog(
  log: readonly unknown[],
  invoices: readonly Invoice[],
  creditNotes: readonly CreditNote[],
): InvoiceAuditEntry[] {
  const entries = log.filter(isValidAuditEntry);
  const known = new Set(entries.map((entry) => `${entry.entityType}\u0000${entry.entityId}`));
  const added: InvoiceAuditEntry[] = [];
  for (const invoice of invoices) {
    if (invoice.status === "draft" || known.has(`invoice\u0000${invoice.id}`)) continue;
    const timestamp = invoice.cancelledAt || invoice.finalizedAt || `${text(invoice.invoiceDate)}T00:00:00.000Z`;
    const change = { field: "status", label: "Status", before: "-", after: invoiceStatusLabel(invoice.status) };
    added.push(makeInvoiceAuditEntry(invoice, "baseline", timestamp, [change], BASELINE_REASON));
  }
  for (const note of creditNotes) {
    if (known.has(`credit_note\u0000${note.id}`)) continue;
    const timestamp = note.cancelledAt || note.finalizedAt || `${note.issueDate || "2000-01-01"}T00:00:00.000Z`;
    const change = { field: "status", label: "Status", before: "-", after: creditNoteStatusLabel(creditNoteStatus(note)) };
    added.push(makeCreditNoteAuditEntry(note, "baseline", timestamp, [change], BASELINE_REASON));
  }
  if (added.length === 0 && entries.length === log.length && isSortedDescending(entries)) return entries as InvoiceAuditEntry[];
  return [...entries, ...added].sort(byTimestampDescending);
}

function isSortedDescending(entries: readonly InvoiceAuditEntry[]): boolean {
  for (let index = 1; index < entries.length; index += 1) {
    if (entries[index - 1].timestamp < entries[index].timestamp) return false;
  }
  return true;
}

/** The issuer of the documents from a company profile; the e-mail is its contact e-mail. */
export function senderFromCompany(company: Partial<CompanyProfile> | null | undefined): SenderProfile {
  const field = (value: unknown) => (typeof value === "string" ? value : "");
  const profile = company ?? {};
  return {
    name: field(profile.name),
    ownerName: field(profile.ownerName),
    street: field(profile.street),
    postalCode: field(profile.postalCode),
    city: field(profile.city),
    email: field(profile.contactEmail),
    phone: field(profile.phone),
    taxNumber: field(profile.taxNumber),
    vatId: field(profile.vatId),
    taxOffice: field(profile.taxOffice),
    bankName: field(profile.bankName),
    iban: field(profile.iban),
    logoDataUrl: field(profile.logoDataUrl),
    logoFileName: field(profile.logoFileName),
  };
}

// The records of the invoicing module: one `InvoicingData` document per local account and business,
// kept apart from the bookkeeping document. Amounts are euros as JSON numbers, dates are
// year-month-day texts, points in time ISO texts in UTC. Fields that no rule names are carried
// through unchanged, so a record read from storage may hold more than these types list.

import type { AuditChange } from "./types";

/** The stored states of an invoice; "overdue" is only ever computed from "sent" and the due date. */
export type InvoiceStatus = "draft" | "finalized" | "sent" | "paid" | "cancelled";

export type CreditNoteStatus = "draft" | "finalized" | "sent" | "cancelled";

export interface Customer {
  id: string;
  /** Firm or name of the recipient; may be empty. */
  companyName: string;
  /** Contact person, first and last name joined by one blank. */
  contactName: string;
  email: string;
  street: string;
  postalCode: string;
  city: string;
  /** Country name; "Deutschland" for a new customer. */
  country: string;
  vatId?: string;
  /** Leitweg-ID / buyer reference for e-invoices. */
  buyerReference?: string;
  paymentTermsDays: number;
}

/** A line of an invoice or a quote. */
export interface InvoiceItem {
  id: string;
  description: string;
  quantity: number;
  /** Net price of one unit in euros, stored unrounded. */
  unitPrice: number;
  /** VAT percent. */
  vatRate: number;
}

export interface Invoice {
  id: string;
  /** Empty when no customer is chosen. */
  customerId: string;
  /** The draft number ("ENT-…") while a draft, the final number ("RE-…") from finalisation on. */
  invoiceNumber: string;
  /** The draft number; kept after finalisation. */
  draftNumber?: string;
  invoiceDate: string;
  serviceDate: string;
  paymentTermsDays: number;
  status: InvoiceStatus;
  /** Internal note, never printed. */
  note: string;
  items: InvoiceItem[];
  sourceQuoteId?: string;
  /** First final output. */
  finalizedAt?: string;
  cancellationNumber?: string;
  cancellationDate?: string;
  cancellationReason?: string;
  cancelledAt?: string;
}

export interface Quote {
  id: string;
  /** Year, "-", three or more digits; the user may change it. */
  quoteNumber: string;
  customerId: string;
  quoteDate: string;
  validUntil: string;
  note: string;
  items: InvoiceItem[];
  convertedInvoiceId?: string;
}

/** The amounts of a credit note as entered in its form. */
export interface CreditNoteDraft {
  /** Gross amount with a decimal comma. */
  gross: string;
  /** A percent number as text. */
  vatRate: string;
  reason: string;
}

export interface CreditNote {
  id: string;
  /** The credited invoice. */
  invoiceId: string;
  creditNoteNumber: string;
  /** When absent, the credited invoice's date stands in. */
  issueDate?: string;
  draft: CreditNoteDraft;
  status: CreditNoteStatus;
  sent: boolean;
  finalizedAt?: string;
  cancellationNumber?: string;
  cancellationDate?: string;
  cancellationReason?: string;
  cancelledAt?: string;
}

export type InvoiceAuditAction =
  | "baseline"
  | "finalized"
  | "sent"
  | "paid"
  | "cancelled"
  | "credit_note_created"
  | "credit_note_updated"
  | "credit_note_finalized"
  | "credit_note_sent"
  | "credit_note_cancelled"
  | "credit_note_deleted";

export type InvoiceAuditEntityType = "invoice" | "credit_note";

export interface InvoiceAuditEntry {
  id: string;
  entityType: InvoiceAuditEntityType;
  entityId: string;
  /** The invoice or credit-note number at the time of the entry. */
  documentNumber: string;
  action: InvoiceAuditAction;
  timestamp: string;
  /** Trimmed; absent when blank. */
  reason?: string;
  changes: AuditChange[];
}

export interface InvoicingData {
  customers: Customer[];
  invoices: Invoice[];
  quotes: Quote[];
  /** Document entries of older data: carried through unchanged, shown nowhere. */
  documents: unknown[];
  creditNotes: CreditNote[];
  /** Newest first. */
  auditLog: InvoiceAuditEntry[];
}

/** The issuer printed on quotes, invoices, credit notes and cancellations. */
export interface SenderProfile {
  name: string;
  ownerName: string;
  street: string;
  postalCode: string;
  city: string;
  email: string;
  phone: string;
  taxNumber: string;
  vatId: string;
  taxOffice: string;
  bankName: string;
  iban: string;
  logoDataUrl: string;
  logoFileName: string;
}

export interface BusinessInvoicingData {
  businessId: string;
  businessName: string;
  data: InvoicingData;
}

/** A new document with all six lists empty (a fresh object each time, so no caller shares lists). */
export function emptyInvoicingData(): InvoicingData {
  return { customers: [], invoices: [], quotes: [], documents: [], creditNotes: [], auditLog: [] };
}

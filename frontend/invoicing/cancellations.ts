// Cancelling issued invoices and credit notes, and writing their cancellation documents. A
// cancellation keeps the original unchanged apart from its status and cancellation fields; the
// documents can be written again at any time and change no data.

import { safeDocumentFileName } from "../data/invoicingDownloads";
import { loadPdfColorProfile } from "./documentAssets";
import { renderCancellationPdf, renderCreditNoteCancellationPdf } from "./documentPdf";
import { LocalFacturXValidationError, writeFacturXCreditNote, writeFacturXCreditNoteCancellation } from "./facturX";
import { appendAuditEntry, creditNoteStatusLabel, makeCreditNoteAuditEntry } from "./invoicingData";
import { cancelCreditNote, cancelInvoice, creditNoteDate, creditNoteStatus } from "./invoicingRules";
import { creditNoteInvoice, type CreditNoteContext } from "./creditNotes";
import { customerOf, eInvoiceIssueMessage } from "./invoiceOutputs";
import type { CreditNote, Invoice, InvoicingData } from "../data/invoicingTypes";

export interface CancellationForm {
  invoiceId: string;
  cancellationDate: string;
  reason: string;
}

export interface CreditNoteCancellationForm {
  creditNoteId: string;
  cancellationDate: string;
  reason: string;
}

export interface CancellationResult {
  /** The changed data, or none when nothing changed. */
  data?: InvoicingData;
  notice: string;
  /** False keeps the dialog open. */
  close: boolean;
}

export function confirmInvoiceCancellation(data: InvoicingData, form: CancellationForm, now: Date = new Date()): CancellationResult {
  if (!form.reason.trim()) return { notice: "Bitte einen Stornogrund angeben.", close: false };
  const next = cancelInvoice(data, form.invoiceId, form.cancellationDate, form.reason, now.toISOString());
  const cancelled = next.invoices.find((invoice) => invoice.id === form.invoiceId);
  if (!cancelled || cancelled.status !== "cancelled" || !cancelled.cancellationNumber || next === data) {
    return { notice: "Rechnung konnte nicht storniert werden.", close: true };
  }
  return { data: next, close: true, notice: `Rechnung ${cancelled.invoiceNumber} wurde mit ${cancelled.cancellationNumber} storniert.` };
}

export function confirmCreditNoteCancellation(data: InvoicingData, form: CreditNoteCancellationForm, now: Date = new Date()): CancellationResult {
  const note = data.creditNotes.find((candidate) => candidate.id === form.creditNoteId);
  const refused: CancellationResult = { notice: "E-Gutschrift konnte nicht storniert werden.", close: true };
  if (!note) return refused;
  const timestamp = now.toISOString();
  const cancelled = cancelCreditNote(note, form.cancellationDate, form.reason, timestamp);
  if (cancelled === note || creditNoteStatus(cancelled) !== "cancelled") return refused;
  const number = cancelled.cancellationNumber ?? `ST-${note.creditNoteNumber}`;
  const next = { ...data, creditNotes: data.creditNotes.map((candidate) => (candidate.id === note.id ? cancelled : candidate)) };
  const entry = makeCreditNoteAuditEntry(cancelled, "credit_note_cancelled", timestamp, [
    { field: "status", label: "Status", before: creditNoteStatusLabel(creditNoteStatus(note)), after: "Storniert" },
    { field: "cancellationNumber", label: "Stornonummer", before: "-", after: number },
  ], cancelled.cancellationReason);
  return { data: appendAuditEntry(next, entry), close: true, notice: `E-Gutschrift wurde mit ${number} storniert.` };
}

export function cancellationDocumentNumber(invoice: Invoice): string {
  return invoice.cancellationNumber || invoice.invoiceNumber;
}

export async function saveCancellationPdf(invoice: Invoice, context: CreditNoteContext): Promise<boolean> {
  const number = cancellationDocumentNumber(invoice);
  const fileName = `e-stornorechnung-${safeDocumentFileName(number)}.pdf`;
  const customer = customerOf(context.readData(), invoice.customerId);
  try {
    const readable = await renderCancellationPdf(invoice, customer, context.sender);
    if (!readable || readable.length === 0) {
      context.notice("Stornorechnung konnte nicht erzeugt werden.");
      return false;
    }
    const profile = await loadPdfColorProfile();
    const written = await writeFacturXCreditNote(readable, invoice, customer, context.sender, profile, {
      creditNoteNumber: number,
      issueDate: invoice.cancellationDate || invoice.invoiceDate,
      reason: invoice.cancellationReason || `Storno zur Rechnung ${invoice.invoiceNumber}`,
      originalInvoiceNumber: invoice.invoiceNumber,
      originalInvoiceDate: invoice.invoiceDate,
      documentLabel: "E-Stornorechnung",
    }, context.channels.now());
    const saved = await context.channels.saveBinary(fileName, written.pdf, "application/pdf");
    context.notice(saved ? `E-Stornorechnung ${fileName} wurde gespeichert.` : "E-Stornorechnung konnte nicht gespeichert werden.");
    return saved;
  } catch (error) {
    if (error instanceof LocalFacturXValidationError) {
      context.notice(eInvoiceIssueMessage(error.issues));
      return false;
    }
    console.warn("Lokale Factur-X-E-Stornorechnung konnte nicht erzeugt werden:", error);
    context.notice("E-Stornorechnung konnte nicht gültig erzeugt werden. Bitte erneut versuchen.");
    return false;
  }
}

export interface CreditNoteCancellationDocument {
  invoice: Invoice;
  document: Invoice;
  cancellationNumber: string;
  cancellationDate: string;
  reason: string;
  /** The credit note's own date. */
  creditNoteDate: string;
}

/** What the cancellation document of a credit note needs, or none when a part is missing. */
export function creditNoteCancellationDocument(note: CreditNote, data: InvoicingData): CreditNoteCancellationDocument | undefined {
  const invoice = data.invoices.find((candidate) => candidate.id === note.invoiceId);
  const date = creditNoteDate(note, data.invoices);
  if (!invoice || !note.cancellationNumber || !note.cancellationDate || !note.cancellationReason || !date) return undefined;
  return {
    invoice,
    document: creditNoteInvoice(note, invoice),
    cancellationNumber: note.cancellationNumber,
    cancellationDate: note.cancellationDate,
    reason: note.cancellationReason,
    creditNoteDate: date,
  };
}

export const CREDIT_NOTE_CANCELLATION_INCOMPLETE = "Stornodaten der E-Gutschrift sind unvollständig.";

export async function saveCreditNoteCancellationPdf(note: CreditNote, context: CreditNoteContext): Promise<boolean> {
  const data = context.readData();
  const parts = creditNoteCancellationDocument(note, data);
  if (!parts) {
    context.notice(CREDIT_NOTE_CANCELLATION_INCOMPLETE);
    return false;
  }
  const fileName = `e-storno-gutschrift-${safeDocumentFileName(parts.cancellationNumber)}.pdf`;
  const customer = customerOf(data, parts.invoice.customerId);
  try {
    const readable = await renderCreditNoteCancellationPdf(
      parts.document,
      customer,
      context.sender,
      parts.cancellationNumber,
      note.creditNoteNumber,
      parts.creditNoteDate,
      parts.cancellationDate,
      parts.reason,
    );
    if (!readable || readable.length === 0) return false;
    const profile = await loadPdfColorProfile();
    const written = await writeFacturXCreditNoteCancellation(readable, parts.document, customer, context.sender, profile, {
      cancellationNumber: parts.cancellationNumber,
      issueDate: parts.cancellationDate,
      reason: parts.reason,
      originalCreditNoteNumber: note.creditNoteNumber,
      originalCreditNoteDate: parts.creditNoteDate,
    }, context.channels.now());
    const saved = await context.channels.saveBinary(fileName, written.pdf, "application/pdf");
    context.notice(saved ? `E-Storno ${fileName} wurde gespeichert.` : "E-Storno konnte nicht gespeichert werden. Bitte erneut versuchen.");
    return saved;
  } catch (error) {
    if (error instanceof LocalFacturXValidationError) {
      context.notice(eInvoiceIssueMessage(error.issues));
      return false;
    }
    console.warn("Lokales Factur-X-Storno zur E-Gutschrift konnte nicht erzeugt werden:", error);
    context.notice("E-Storno zur Gutschrift konnte nicht gültig erzeugt werden.");
    return false;
  }
}


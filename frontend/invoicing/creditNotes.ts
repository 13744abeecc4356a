// E-credit notes: their numbers, the document sent to the renderers and writers, the form's save
// with its audit entries, and the outputs that issue a draft. A credit note is issued by its first
// written file; a failed or refused output leaves it as it was.

import type { AuditChange, Period } from "../data/types";
import { safeDocumentFileName } from "../data/invoicingDownloads";
import { invoiceTotals } from "../rules/invoices";
import { round2 } from "../data/money";
import { loadPdfColorProfile } from "./documentAssets";
import { renderCreditNotePdf } from "./documentPdf";
import { LocalFacturXValidationError, writeFacturXCreditNote } from "./facturX";
import { appendAuditEntry, creditNoteStatusLabel, makeCreditNoteAuditEntry } from "./invoicingData";
import {
  creditNoteStatus,
  documentDateOrFallback,
  finalizeCreditNote,
  formatFormAmount,
  isDraftCreditNote,
  isDraftInvoice,
  parseFormAmount,
  renumberCreditNotesOf,
  sendCreditNote,
} from "./invoicingRules";
import { creditNoteNumberFor } from "./invoicingRules";

export { creditNoteNumberFor };
import { customerOf, eInvoiceIssueMessage, MAIL_DRAFT_FAILED, openMailLater, XML_MEDIA_TYPE, XML_SAVE_FAILED, type OutputContext } from "./invoiceOutputs";
import type { InvoicingChange } from "./invoicingPageStore";
import type { CreditNote, CreditNoteDraft, Invoice, InvoicingData } from "./types";
import { writeXRechnungCreditNote } from "./xrechnung";

export const CREDIT_NOTE_INVOICE_MISSING = "Ausgangsrechnung zur Gutschrift wurde nicht gefunden.";
export const CREDIT_NOTE_OF_DRAFT =
  "Die Rechnung zu dieser E-Gutschrift ist noch ein Entwurf. Bitte zuerst die Rechnung endgültig ausgeben.";
const CREDIT_NOTE_PDF_FAILED = "E-Gutschrift-PDF konnte nicht erzeugt werden. Bitte Stammdaten prüfen und erneut versuchen.";
const CREDIT_NOTE_MAIL_PDF_FAILED = "E-Gutschrift-PDF konnte nicht automatisch erzeugt werden. Bitte Stammdaten prüfen und erneut versuchen.";

function invoiceOf(data: InvoicingData, invoiceId: string): Invoice | undefined {
  return data.invoices.find((invoice) => invoice.id === invoiceId);
}

export function invoiceGross(invoice: Pick<Invoice, "items">): number {
  return invoiceTotals(invoice.items).gross;
}

export function makeCreditNoteDraft(invoice: Invoice): CreditNoteDraft {
  return {
    gross: formatFormAmount(invoiceGross(invoice)),
    vatRate: String(invoice.items[0]?.vatRate ?? 19),
    reason: `Gutschrift zur Rechnung ${invoice.invoiceNumber}`,
  };
}

export function newCreditNote(invoice: Invoice, data: InvoicingData, period: Period | null, now: Date = new Date()): CreditNote {
  return {
    id: `rv-credit-${now.getTime()}`,
    invoiceId: invoice.id,
    creditNoteNumber: creditNoteNumberFor(invoice, data.creditNotes),
    issueDate: documentDateOrFallback(period, invoice.invoiceDate, now),
    draft: makeCreditNoteDraft(invoice),
    sent: false,
    status: "draft",
  };
}

/** The credit note moved to another invoice: its number and a fresh draft of that invoice. */
export function pickCreditNoteInvoice(note: CreditNote, invoice: Invoice, data: InvoicingData, period: Period | null, now: Date = new Date()): CreditNote {
  return {
    ...note,
    invoiceId: invoice.id,
    creditNoteNumber: creditNoteNumberFor(invoice, data.creditNotes, note.id),
    issueDate: note.issueDate || documentDateOrFallback(period, invoice.invoiceDate, now),
    draft: makeCreditNoteDraft(invoice),
  };
}

function rateOf(note: CreditNote, invoice: Invoice): number {
  const typed = (note.draft.vatRate ?? "").trim();
  const rate = typed === "" ? Number.NaN : Number(typed.replace(",", "."));
  if (Number.isFinite(rate)) return rate;
  const first = invoice.items[0]?.vatRate;
  return typeof first === "number" && Number.isFinite(first) ? first : 19;
}

export function creditNoteReason(note: CreditNote, invoice: Pick<Invoice, "invoiceNumber">): string {
  return note.draft.reason?.trim() || `Gutschrift zur Rechnung ${invoice.invoiceNumber}`;
}

/**
 * The document the renderers and writers get: the invoice with one line of the credited amount.
 * The net price is derived from the gross and rounded to cents, so the document's gross can differ
 * from the typed one by a cent (10,05 € at 19 % gives 8,45 net and 10,06 € gross).
 */
export function creditNoteInvoice(note: CreditNote, invoice: Invoice): Invoice {
  const gross = parseFormAmount(note.draft.gross) ?? invoiceGross(invoice);
  const vatRate = rateOf(note, invoice);
  return {
    ...invoice,
    note: "",
    items: [
      {
        id: `credit-note-item-${invoice.id}`,
        description: creditNoteReason(note, invoice),
        quantity: 1,
        vatRate,
        unitPrice: round2(gross / (1 + vatRate / 100)),
      },
    ],
  };
}

/** The gross the tables show: the typed amount, 0 when it cannot be read. */
export function creditNoteGross(note: CreditNote): number {
  return parseFormAmount(note.draft.gross) ?? 0;
}

export function creditNoteChanges(before: CreditNote, after: CreditNote): AuditChange[] {
  const fields: Array<[string, string, (note: CreditNote) => string]> = [
    ["invoiceId", "Ausgangsrechnung", (note) => note.invoiceId],
    ["creditNoteNumber", "Gutschriftnummer", (note) => note.creditNoteNumber],
    ["issueDate", "Gutschriftdatum", (note) => note.issueDate || "-"],
    ["gross", "Bruttobetrag", (note) => note.draft.gross],
    ["vatRate", "Steuersatz", (note) => `${note.draft.vatRate} %`],
    ["reason", "Grund", (note) => note.draft.reason],
    ["status", "Status", (note) => creditNoteStatusLabel(creditNoteStatus(note))],
    ["cancellationNumber", "Stornonummer", (note) => note.cancellationNumber || "-"],
  ];
  return fields.flatMap(([field, label, shown]) => {
    const beforeText = shown(before);
    const afterText = shown(after);
    return beforeText === afterText ? [] : [{ field, label, before: beforeText, after: afterText }];
  });
}

export interface CreditNoteSave {
  data: InvoicingData;
  notice: string;
  /** False keeps the dialog open. */
  close: boolean;
}

export function saveCreditNoteForm(data: InvoicingData, note: CreditNote, period: Period | null, now: Date = new Date()): CreditNoteSave {
  const stored = data.creditNotes.find((candidate) => candidate.id === note.id);
  if (stored && !isDraftCreditNote(stored)) {
    return { data, close: true, notice: `E-Gutschrift ${stored.creditNoteNumber} ist gesperrt und kann nicht mehr bearbeitet werden.` };
  }
  const invoice = invoiceOf(data, note.invoiceId);
  if (!invoice) return { data, close: false, notice: "Bitte eine vorhandene Rechnung für die Gutschrift auswählen." };
  const saved: CreditNote = { ...note, issueDate: note.issueDate || documentDateOrFallback(period, invoice.invoiceDate, now) };
  const timestamp = now.toISOString();
  const notice = `E-Gutschrift ${saved.creditNoteNumber} gespeichert.`;
  if (!stored) {
    const next = { ...data, creditNotes: [saved, ...data.creditNotes] };
    const entry = makeCreditNoteAuditEntry(saved, "credit_note_created", timestamp, [
      { field: "status", label: "Status", before: "-", after: "Entwurf" },
    ], "E-Gutschrift angelegt");
    return { data: appendAuditEntry(next, entry), close: true, notice };
  }
  const changes = creditNoteChanges(stored, saved);
  const next = { ...data, creditNotes: data.creditNotes.map((candidate) => (candidate.id === saved.id ? saved : candidate)) };
  if (changes.length === 0) return { data: next, close: true, notice };
  return {
    data: appendAuditEntry(next, makeCreditNoteAuditEntry(saved, "credit_note_updated", timestamp, changes, "E-Gutschrift geändert")),
    close: true,
    notice,
  };
}

function replaceWithEntry(
  data: InvoicingData,
  noteId: string,
  change: (note: CreditNote) => CreditNote,
  action: "credit_note_finalized" | "credit_note_sent",
  reason: string,
  timestamp: string,
): InvoicingData {
  const stored = data.creditNotes.find((note) => note.id === noteId);
  if (!stored) return data;
  const changed = change(stored);
  const changes = creditNoteChanges(stored, changed);
  if (changes.length === 0) return data;
  const next = { ...data, creditNotes: data.creditNotes.map((note) => (note.id === noteId ? changed : note)) };
  return appendAuditEntry(next, makeCreditNoteAuditEntry(changed, action, timestamp, changes, reason));
}

export function issueCreditNote(data: InvoicingData, noteId: string, now: Date = new Date()): InvoicingData {
  const timestamp = now.toISOString();
  return replaceWithEntry(data, noteId, (note) => finalizeCreditNote(note, timestamp), "credit_note_finalized", "Erste endgültige Ausgabe", timestamp);
}

export function markCreditNoteSent(data: InvoicingData, noteId: string, now: Date = new Date()): InvoicingData {
  const timestamp = now.toISOString();
  return replaceWithEntry(data, noteId, (note) => sendCreditNote(note, timestamp), "credit_note_sent", "E-Gutschrift als versendet markiert", timestamp);
}

export function deleteCreditNoteDraft(data: InvoicingData, noteId: string, now: Date = new Date()): { data: InvoicingData; notice: string } {
  const note = data.creditNotes.find((candidate) => candidate.id === noteId);
  if (!note) return { data, notice: "" };
  if (!isDraftCreditNote(note)) return { data, notice: `E-Gutschrift ${note.creditNoteNumber} ist bereits ausgestellt und kann nur storniert werden.` };
  const next = { ...data, creditNotes: data.creditNotes.filter((candidate) => candidate.id !== noteId) };
  const entry = makeCreditNoteAuditEntry(note, "credit_note_deleted", now.toISOString(), [
    { field: "document", label: "Dokument", before: "Vorhanden", after: "Gelöscht" },
  ], "E-Gutschrift gelöscht");
  return { data: appendAuditEntry(next, entry), notice: `E-Gutschrift ${note.creditNoteNumber} wurde gelöscht.` };
}

// ---------------------------------------------------------------------------------------------
// Outputs

export interface CreditNoteContext extends OutputContext {
  readData: () => InvoicingData;
  setData: (change: InvoicingChange) => boolean;
}

type PdfOutcome = { kind: "ok"; fileName: string } | { kind: "failed" } | { kind: "ended" };

/** The credit note's invoice when the credit note may be written; else the refusal is told and nothing is given. */
function writableInvoice(note: CreditNote, context: CreditNoteContext): Invoice | undefined {
  const invoice = invoiceOf(context.readData(), note.invoiceId);
  if (!invoice) {
    context.notice(CREDIT_NOTE_INVOICE_MISSING);
    return undefined;
  }
  // Its documents would carry the draft's number, and deleting the draft would take them along.
  if (isDraftInvoice(invoice)) {
    context.notice(CREDIT_NOTE_OF_DRAFT);
    return undefined;
  }
  return invoice;
}

/**
 * The credit note as it is to be written: a draft made while its invoice was a draft takes the
 * issued invoice's number first (credit notes stored before the number followed the invoice).
 */
function currentNote(note: CreditNote, context: CreditNoteContext): CreditNote {
  const data = context.readData();
  const invoice = invoiceOf(data, note.invoiceId);
  if (!invoice) return note;
  const renumbered = renumberCreditNotesOf(data, invoice, context.channels.now().toISOString());
  if (renumbered === data || !context.setData(() => renumbered)) return note;
  return renumbered.creditNotes.find((candidate) => candidate.id === note.id) ?? note;
}

export function creditNoteIssueDate(note: CreditNote, invoice: Invoice): string {
  return note.issueDate || invoice.invoiceDate;
}

export async function writeCreditNotePdf(note: CreditNote, context: CreditNoteContext): Promise<PdfOutcome> {
  const invoice = writableInvoice(note, context);
  if (!invoice) return { kind: "ended" };
  const customer = customerOf(context.readData(), invoice.customerId);
  const issueDate = creditNoteIssueDate(note, invoice);
  const fileName = `e-gutschrift-${safeDocumentFileName(note.creditNoteNumber)}.pdf`;
  const document = creditNoteInvoice(note, invoice);
  try {
    const readable = await renderCreditNotePdf(document, customer, context.sender, note.creditNoteNumber, { mode: "hybrid-credit-note", issueDate });
    if (!readable || readable.length === 0) return { kind: "failed" };
    const profile = await loadPdfColorProfile();
    const written = await writeFacturXCreditNote(readable, document, customer, context.sender, profile, {
      creditNoteNumber: note.creditNoteNumber,
      issueDate,
      reason: creditNoteReason(note, invoice),
      originalInvoiceNumber: invoice.invoiceNumber,
      originalInvoiceDate: invoice.invoiceDate,
    }, context.channels.now());
    return (await context.channels.saveBinary(fileName, written.pdf, "application/pdf")) ? { kind: "ok", fileName } : { kind: "failed" };
  } catch (error) {
    if (error instanceof LocalFacturXValidationError) {
      context.notice(eInvoiceIssueMessage(error.issues));
      return { kind: "ended" };
    }
    console.warn("Lokale Factur-X-E-Gutschrift konnte nicht erzeugt werden:", error);
    return { kind: "failed" };
  }
}

export async function saveCreditNotePdf(note: CreditNote, context: CreditNoteContext): Promise<boolean> {
  note = currentNote(note, context);
  const outcome = await writeCreditNotePdf(note, context);
  if (outcome.kind === "ended") return false;
  if (outcome.kind === "failed") {
    context.notice(CREDIT_NOTE_PDF_FAILED);
    return false;
  }
  context.setData((data) => issueCreditNote(data, note.id, context.channels.now()));
  context.notice(`E-Gutschrift-PDF ${outcome.fileName} wurde gespeichert.`);
  return true;
}

export async function saveCreditNoteXml(note: CreditNote, context: CreditNoteContext): Promise<boolean> {
  note = currentNote(note, context);
  const invoice = writableInvoice(note, context);
  if (!invoice) return false;
  const customer = customerOf(context.readData(), invoice.customerId);
  const result = writeXRechnungCreditNote(creditNoteInvoice(note, invoice), customer, context.sender, {
    creditNoteNumber: note.creditNoteNumber,
    issueDate: creditNoteIssueDate(note, invoice),
    reason: creditNoteReason(note, invoice),
  }, context.channels.now());
  if (!result.ok) {
    context.notice(eInvoiceIssueMessage(result.issues));
    return false;
  }
  const saved = await context.channels.saveText(result.fileName, result.xml, XML_MEDIA_TYPE);
  if (saved) context.setData((data) => issueCreditNote(data, note.id, context.channels.now()));
  context.notice(saved ? `XML ${result.fileName} wurde gespeichert.` : XML_SAVE_FAILED);
  return saved;
}

export function creditNoteMailBody(number: string, customerName: string | undefined, fileName: string, signature: string): string {
  return [
    `Guten Tag ${customerName || "Kunde"},`,
    "",
    `anbei erhalten Sie unsere E-Gutschrift ${number}.`,
    "",
    "WICHTIG VOR DEM SENDEN:",
    `Die E-Gutschrift-PDF wurde gerade heruntergeladen: ${fileName}`,
    "Bitte diese Datei aus dem Downloads-Ordner als Anhang in diese E-Mail einfügen.",
    "Diese Hinweiszeilen bitte vor dem Versand aus der E-Mail entfernen.",
    "",
    "Viele Grüße",
    signature,
  ].join("\n");
}

export async function prepareCreditNoteMail(note: CreditNote, context: CreditNoteContext): Promise<boolean> {
  note = currentNote(note, context);
  const outcome = await writeCreditNotePdf(note, context);
  if (outcome.kind === "ended") return false;
  if (outcome.kind === "failed") {
    context.notice(CREDIT_NOTE_MAIL_PDF_FAILED);
    return false;
  }
  const data = context.readData();
  const customer = customerOf(data, invoiceOf(data, note.invoiceId)?.customerId);
  context.setData((current) => markCreditNoteSent(current, note.id, context.channels.now()));
  context.notice(`E-Gutschrift ${note.creditNoteNumber} wurde als versendet markiert. PDF bitte an die E-Mail anhängen.`);
  const body = creditNoteMailBody(note.creditNoteNumber, customer?.companyName, outcome.fileName, context.sender.ownerName || context.sender.name);
  const subject = `E-Gutschrift ${note.creditNoteNumber}`;
  const failure = `E-Gutschrift ${note.creditNoteNumber} wurde als versendet markiert. ${MAIL_DRAFT_FAILED}`;
  openMailLater(context, customer?.email ?? "", subject, body, failure);
  return true;
}

// The outputs of an invoice (the hybrid e-invoice PDF, the XRechnung file and the prepared e-mail)
// and the step that turns a draft into a final invoice. A draft gets its final number only when
// the output written with that number reached the user; any failure leaves it a draft. Every
// output reports to the user through the notice and answers whether it succeeded.

import { openMailDraft, safeDocumentFileName, saveBinaryDownload, saveTextDownload } from "../data/invoicingDownloads";
import { SAVE_FAILED_MESSAGE } from "../books/workAreaStore";
import { loadPdfColorProfile } from "./documentAssets";
import { renderInvoicePdf } from "./documentPdf";
import type { ValidationIssue } from "./eInvoiceValidation";
import { LocalFacturXValidationError, writeFacturXInvoice } from "./facturX";
import { finalizeInvoiceNumber, isDraftInvoice, upsertInvoice } from "./invoicingRules";
import type { InvoicingChange } from "./invoicingPageStore";
import { makeInvoiceMail } from "./mailTexts";
import type { Customer, Invoice, InvoicingData, SenderProfile } from "../data/invoicingTypes";
import { writeXRechnungInvoice } from "./xrechnung";

export type InvoiceOutputAction = "pdf" | "xml" | "email";

export const XML_MEDIA_TYPE = "application/xml;charset=utf-8";
/** The pause between a saved PDF and its mail draft, so the file is in place when the mail opens. */
export const MAIL_DRAFT_DELAY_MS = 450;

export const XML_SAVE_FAILED = "XML konnte nicht gespeichert werden. Bitte erneut versuchen.";
const PDF_OUTPUT_FAILED = "E-Rechnung-PDF konnte nicht erzeugt werden. Bitte Daten prüfen und erneut versuchen.";
const READABLE_PDF_FAILED = "E-Rechnungs-PDF konnte nicht erzeugt werden. Bitte erneut versuchen.";
const FACTUR_X_SAVE_FAILED = "ZUGFeRD/Factur-X-E-Rechnung konnte nicht gespeichert werden. Bitte erneut versuchen.";
const FACTUR_X_INVALID = "ZUGFeRD/Factur-X-E-Rechnung konnte nicht gültig erzeugt werden. Bitte erneut versuchen.";
/** Follows the saved file's notice when the mail draft could not be opened. */
export const MAIL_DRAFT_FAILED = "E-Mail-Entwurf konnte nicht geöffnet werden, Datei bitte selbst per E-Mail senden.";
export const DRAFT_NOT_FOUND = "Rechnungsentwurf wurde nicht gefunden.";

/** The notice for the checks' issues: their errors, or the hint that only warnings remain. */
export function eInvoiceIssueMessage(issues: readonly ValidationIssue[]): string {
  const errors = issues.filter((issue) => issue.severity === "error");
  if (errors.length === 0) return "E-Rechnung wurde erstellt, bitte Hinweise prüfen.";
  return `E-Rechnung noch nicht bereit: ${errors.map((issue) => issue.message).join(" ")} Bitte unter Konto > Hauptbetrieb bearbeiten Kontakt-E-Mail, Telefon und IBAN speichern.`;
}

/** Where the outputs hand their files and mails; the view passes the real ones, tests their own. */
export interface OutputChannels {
  saveText: (fileName: string, text: string, mediaType?: string) => Promise<boolean>;
  saveBinary: (fileName: string, bytes: Uint8Array, mediaType?: string) => Promise<boolean>;
  /** Opens a mail draft; false when it was not opened. */
  openMail: (recipient: string, subject: string, body: string) => Promise<boolean>;
  /** Runs an action later (the mail draft's delay). */
  later: (action: () => void, ms: number) => void;
  now: () => Date;
}

export const browserChannels: OutputChannels = {
  saveText: saveTextDownload,
  saveBinary: saveBinaryDownload,
  openMail: openMailDraft,
  later: (action, ms) => void setTimeout(action, ms),
  now: () => new Date(),
};

export interface OutputContext {
  sender: SenderProfile;
  notice: (text: string) => void;
  channels: OutputChannels;
  /** The invoice mail template the user keeps. */
  mailTemplate?: string;
}

export function customerOf(data: InvoicingData, customerId: string | undefined): Customer | undefined {
  return customerId ? data.customers.find((customer) => customer.id === customerId) : undefined;
}

export interface EInvoicePdfResult {
  fileName: string;
  ok: boolean;
  issues: ValidationIssue[];
  customer: Customer | undefined;
  message: string;
}

/** The error the colour profile or the writer failed with, logged; the user sees the general notice. */
function logWarning(prefix: string, error: unknown): void {
  console.warn(prefix, error);
}

/** Writes the invoice as a PDF/A-3 file with its e-invoice data embedded. */
export async function saveEInvoicePdf(invoice: Invoice, customer: Customer | undefined, context: OutputContext): Promise<EInvoicePdfResult> {
  const fileName = `e-rechnung-${safeDocumentFileName(invoice.invoiceNumber || invoice.id)}.pdf`;
  const failed = (message: string, issues: ValidationIssue[] = []): EInvoicePdfResult => {
    context.notice(message);
    return { fileName, ok: false, issues, customer, message };
  };
  let readable: Uint8Array | undefined;
  try {
    readable = await renderInvoicePdf(invoice, customer, context.sender, { mode: "hybrid-einvoice" });
  } catch (error) {
    logWarning("Lesbare E-Rechnung-PDF konnte nicht erzeugt werden:", error);
  }
  if (!readable || readable.length === 0) return failed(READABLE_PDF_FAILED);
  try {
    const profile = await loadPdfColorProfile();
    const written = await writeFacturXInvoice(readable, invoice, customer, context.sender, profile, context.channels.now());
    if (!(await context.channels.saveBinary(fileName, written.pdf, "application/pdf"))) return failed(FACTUR_X_SAVE_FAILED, written.issues);
    return { fileName, ok: true, issues: written.issues, customer, message: "" };
  } catch (error) {
    if (error instanceof LocalFacturXValidationError) return failed(eInvoiceIssueMessage(error.issues), error.issues);
    logWarning("Lokale Factur-X-E-Rechnung konnte nicht erzeugt werden:", error);
    return failed(FACTUR_X_INVALID);
  }
}

export async function saveInvoicePdf(invoice: Invoice, customer: Customer | undefined, context: OutputContext): Promise<boolean> {
  const result = await saveEInvoicePdf(invoice, customer, context);
  context.notice(result.ok ? `E-Rechnung-PDF ${result.fileName} wurde gespeichert.` : PDF_OUTPUT_FAILED);
  return result.ok;
}

export async function saveInvoiceXml(invoice: Invoice, customer: Customer | undefined, context: OutputContext): Promise<boolean> {
  const result = writeXRechnungInvoice(invoice, customer, context.sender);
  if (!result.ok) {
    context.notice(eInvoiceIssueMessage(result.issues));
    return false;
  }
  const saved = await context.channels.saveText(result.fileName, result.xml, XML_MEDIA_TYPE);
  context.notice(saved ? `XML ${result.fileName} wurde gespeichert.` : XML_SAVE_FAILED);
  return saved;
}

/** The mail's own text followed by the lines that remind the user to attach the file. */
export function invoiceMailBody(filledTemplate: string, fileName: string): string {
  return [
    filledTemplate,
    "",
    "WICHTIG VOR DEM SENDEN:",
    `Die E-Rechnung-PDF wurde gerade heruntergeladen: ${fileName}`,
    "Bitte diese Datei aus dem Downloads-Ordner als Anhang in diese E-Mail einfügen.",
    "Diese Hinweiszeilen bitte vor dem Versand aus der E-Mail entfernen.",
  ].join("\n");
}

export async function prepareInvoiceMail(invoice: Invoice, customer: Customer | undefined, context: OutputContext): Promise<boolean> {
  const pdf = await saveEInvoicePdf(invoice, customer, context);
  if (!pdf.ok) {
    context.notice(pdf.message || PDF_OUTPUT_FAILED);
    return false;
  }
  const mail = makeInvoiceMail(invoice, customer, context.sender, context.mailTemplate);
  const body = invoiceMailBody(mail.body, pdf.fileName);
  const subject = `E-Rechnung ${invoice.invoiceNumber}`;
  openMailLater(context, customer?.email ?? "", subject, body, `E-Rechnung-PDF ${pdf.fileName} wurde gespeichert. ${MAIL_DRAFT_FAILED}`);
  context.notice(`E-Rechnung-PDF ${pdf.fileName} wurde gespeichert. E-Mail wird geöffnet, Datei bitte anhängen.`);
  return true;
}

/** Opens the mail draft after the pause; when it could not be opened, `failure` replaces the notice. */
export function openMailLater(context: OutputContext, recipient: string, subject: string, body: string, failure: string): void {
  context.channels.later(() => {
    void context.channels.openMail(recipient, subject, body).then((opened) => {
      if (!opened) context.notice(failure);
    });
  }, MAIL_DRAFT_DELAY_MS);
}

/** Runs one output for an invoice as it is (no finalising). */
export function runInvoiceOutput(action: InvoiceOutputAction, invoice: Invoice, data: InvoicingData, context: OutputContext): Promise<boolean> {
  const customer = customerOf(data, invoice.customerId);
  if (action === "pdf") return saveInvoicePdf(invoice, customer, context);
  if (action === "xml") return saveInvoiceXml(invoice, customer, context);
  return prepareInvoiceMail(invoice, customer, context);
}

export interface PendingFinalization {
  invoiceId: string;
  action: InvoiceOutputAction;
}

export interface FinalizationEnv {
  context: OutputContext;
  /** The data as it is at this moment (it may change while an output runs). */
  readData: () => InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  /** Told when the busy flag turns on and off. */
  onBusy?: (busy: boolean) => void;
}

/**
 * What came of a confirm: "ignored" (busy or nothing pending), "closed" (the dialog closes: done,
 * gone, or the invoice was no longer a draft), "open" (the output failed; the dialog stays).
 * `finalInvoice` is the stored final copy when the draft was finalised.
 */
export interface FinalizationResult {
  outcome: "ignored" | "closed" | "open";
  finalInvoice?: Invoice;
}

const FINALIZED_NOTICES: Record<InvoiceOutputAction, (number: string) => string> = {
  email: (number) => `Rechnung ${number} wurde finalisiert und gesperrt. E-Mail wird geöffnet; die gespeicherte E-Rechnung bitte anhängen.`,
  xml: (number) => `Rechnung ${number} wurde finalisiert und als XML gespeichert.`,
  pdf: (number) => `Rechnung ${number} wurde finalisiert, gespeichert und gesperrt.`,
};

/**
 * Gives the draft its final number, writes the output with that number and stores the final copy
 * only when the output succeeded. `busy` is shared between calls: a second confirm while the first
 * runs is ignored.
 */
export async function confirmFinalization(
  pending: PendingFinalization | null,
  busy: { current: boolean },
  env: FinalizationEnv,
): Promise<FinalizationResult> {
  if (busy.current || !pending) return { outcome: "ignored" };
  const data = env.readData();
  const invoice = data.invoices.find((candidate) => candidate.id === pending.invoiceId);
  if (!invoice) {
    env.context.notice(DRAFT_NOT_FOUND);
    return { outcome: "closed" };
  }
  if (!isDraftInvoice(invoice)) {
    await runInvoiceOutput(pending.action, invoice, data, env.context);
    return { outcome: "closed" };
  }
  const finalCopy = finalizeInvoiceNumber(invoice, data.invoices, env.context.channels.now().toISOString());
  busy.current = true;
  env.onBusy?.(true);
  try {
    const written = await runInvoiceOutput(pending.action, finalCopy, data, env.context);
    if (!written) return { outcome: "open" };
    // The copy goes into the data as it is now, which may have changed while the file was written.
    if (!env.setData((current) => upsertInvoice(current, finalCopy))) {
      env.context.notice(SAVE_FAILED_MESSAGE);
      return { outcome: "open" };
    }
    env.context.notice(FINALIZED_NOTICES[pending.action](finalCopy.invoiceNumber));
    return { outcome: "closed", finalInvoice: finalCopy };
  } finally {
    busy.current = false;
    env.onBusy?.(false);
  }
}

// The operations of the invoices page: the invoice editor, the outputs and their finalization,
// the status buttons, the deletion of drafts, the mail text, the e-credit notes and the
// cancellations of both. The page renders what the state holds and calls these; they guard,
// change the document (whose changes write their own audit entries) and set the notice. Outputs
// run asynchronously and read and change the document as it is when they get there.

import type { Period } from "../data/types";
import {
  confirmCreditNoteCancellation,
  confirmInvoiceCancellation,
  creditNoteCancellationDocument,
  CREDIT_NOTE_CANCELLATION_INCOMPLETE,
  saveCancellationPdf,
  saveCreditNoteCancellationPdf,
  type CancellationForm,
  type CreditNoteCancellationForm,
} from "./cancellations";
import {
  CREDIT_NOTE_INVOICE_MISSING,
  creditNoteInvoice,
  creditNoteIssueDate,
  deleteCreditNoteDraft,
  markCreditNoteSent,
  newCreditNote,
  pickCreditNoteInvoice,
  prepareCreditNoteMail,
  saveCreditNoteForm,
  saveCreditNotePdf,
  saveCreditNoteXml,
  type CreditNoteContext,
} from "./creditNotes";
import { renderCancellationHtml, renderCreditNoteCancellationHtml, renderCreditNoteHtml, renderInvoiceHtml } from "./documentHtml";
import { loadMailTemplate, mailTemplateSavedNotice, saveMailTemplate } from "./editorRules";
import { listedInvoices } from "./invoiceList";
import { browserChannels, confirmFinalization, runInvoiceOutput, type InvoiceOutputAction, type OutputChannels, type PendingFinalization } from "./invoiceOutputs";
import { creditNoteHistory, invoiceHistory } from "./invoicingData";
import type { InvoicingChange } from "./invoicingPageStore";
import {
  deleteDraftInvoice,
  documentDateForPeriod,
  documentDateOrFallback,
  isDraftCreditNote,
  isDraftInvoice,
  isIssuedCreditNote,
  makeDraftInvoice,
  setInvoiceStatus,
  upsertCustomer,
  upsertInvoice,
} from "./invoicingRules";
import type { CreditNote, Customer, Invoice, InvoiceAuditEntry, InvoicingData, SenderProfile } from "./types";
import type { DocumentPreview } from "./documentPreview";

export interface InvoiceHistory {
  label: "Rechnung" | "E-Gutschrift";
  number: string;
  entries: InvoiceAuditEntry[];
}

export interface InvoiceEditorState {
  invoice: Invoice;
  mode: "new" | "edit";
}

export interface CreditNoteFormState {
  note: CreditNote;
  mode: "new" | "edit";
  pickerOpen: boolean;
  pickerSearch: string;
}

/** What the invoices page has open. */
export interface InvoicesPageState {
  editor: InvoiceEditorState | null;
  preview: DocumentPreview | null;
  pending: PendingFinalization | null;
  busy: boolean;
  deleting: Invoice | null;
  history: InvoiceHistory | null;
  template: string;
  templateOpen: boolean;
  creditForm: CreditNoteFormState | null;
  deletingNote: CreditNote | null;
  cancelling: CancellationForm | null;
  cancellingNote: CreditNoteCancellationForm | null;
}

export function initialInvoicesPage(template: string = loadMailTemplate("invoice")): InvoicesPageState {
  return {
    editor: null,
    preview: null,
    pending: null,
    busy: false,
    deleting: null,
    history: null,
    template,
    templateOpen: false,
    creditForm: null,
    deletingNote: null,
    cancelling: null,
    cancellingNote: null,
  };
}

export interface InvoiceOperationsContext {
  /** The document as the page renders it now. */
  data: InvoicingData;
  /** The document as it is stored at the moment of reading. */
  readData: () => InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  sender: SenderProfile;
  activePeriod: Period | null;
  /** The page state as rendered now, and its update. */
  page: InvoicesPageState;
  setPage: (update: (page: InvoicesPageState) => InvoicesPageState) => void;
  /** Set while a finalization runs, so that a second click does not start another. */
  busy: { current: boolean };
  channels?: OutputChannels;
}

export function lockedNotice(invoice: Invoice): string {
  return `Rechnung ${invoice.invoiceNumber} ist nach der endgültigen Ausgabe gesperrt.`;
}

export type InvoiceOperations = ReturnType<typeof createInvoiceOperations>;

export function createInvoiceOperations(context: InvoiceOperationsContext) {
  const { data, readData, setData, setNotice, sender, activePeriod, page, setPage } = context;
  const update = (changes: Partial<InvoicesPageState>) => setPage((current) => ({ ...current, ...changes }));
  const setEditor = (change: (open: InvoiceEditorState | null) => InvoiceEditorState | null) =>
    setPage((current) => ({ ...current, editor: change(current.editor) }));
  const setPreview = (preview: DocumentPreview | null) => update({ preview });

  const output: CreditNoteContext = {
    sender,
    notice: setNotice,
    channels: context.channels ?? browserChannels,
    mailTemplate: page.template,
    readData,
    setData,
  };

  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);
  const invoiceOf = (invoiceId: string): Invoice | undefined => data.invoices.find((invoice) => invoice.id === invoiceId);
  const freshDraft = () => makeDraftInvoice(data.customers[0], documentDateForPeriod(activePeriod));

  // ------------------------------------------------------------------------------------------
  // Invoices

  const requestInvoiceOutput = (invoice: Invoice, action: InvoiceOutputAction) => {
    if (!isDraftInvoice(invoice)) {
      void runInvoiceOutput(action, invoice, readData(), output);
      return;
    }
    if (!readData().invoices.some((stored) => stored.id === invoice.id)) {
      setNotice("Rechnungsentwurf bitte zuerst speichern.");
      return;
    }
    update({ pending: { invoiceId: invoice.id, action } });
  };

  const confirmPending = async () => {
    const result = await confirmFinalization(page.pending, context.busy, {
      context: output,
      readData,
      setData,
      onBusy: (busy) => update({ busy }),
    });
    if (result.outcome === "ignored" || result.outcome === "open") return;
    const finalInvoice = result.finalInvoice;
    if (finalInvoice) {
      setEditor((open) => (open && open.invoice.id === finalInvoice.id ? { ...open, invoice: finalInvoice } : open));
      setPreview(null);
    }
    update({ pending: null });
  };

  const invoicePreview = (invoice: Invoice, customer: Customer | undefined): DocumentPreview => {
    const draft = isDraftInvoice(invoice);
    return {
      title: `${draft ? "Rechnungsentwurf" : "Rechnung"} ${invoice.invoiceNumber}`,
      html: renderInvoiceHtml(invoice, customer, sender, draft ? { mode: "draft" } : {}),
    };
  };

  const previewInvoice = (invoice: Invoice) =>
    setPreview({
      ...invoicePreview(invoice, customerOf(invoice.customerId)),
      onMailDraft: () => requestInvoiceOutput(invoice, "email"),
      onPrint: () => requestInvoiceOutput(invoice, "pdf"),
    });

  const markInvoiceStatus = (invoice: Invoice, status: "sent" | "paid") => {
    const allowed = (status === "sent" && invoice.status === "finalized") || (status === "paid" && invoice.status === "sent");
    if (!allowed) return;
    if (!setData((current) => setInvoiceStatus(current, invoice.id, status))) return;
    setEditor((open) => (open && open.invoice.id === invoice.id ? { ...open, invoice: { ...open.invoice, status } } : open));
  };

  const openEditor = (invoice: Invoice) => {
    if (!isDraftInvoice(invoice)) {
      setNotice(lockedNotice(invoice));
      return;
    }
    update({ editor: { invoice, mode: "edit" } });
  };

  const saveEditor = (newCustomer?: Customer) => {
    const editor = page.editor;
    if (!editor) return;
    const stored = readData().invoices.find((invoice) => invoice.id === editor.invoice.id);
    if (editor.mode === "edit" && stored && !isDraftInvoice(stored)) {
      setNotice(lockedNotice(stored));
      update({ editor: null });
      return;
    }
    const customer = newCustomer && newCustomer.companyName.trim() ? { ...newCustomer, companyName: newCustomer.companyName.trim() } : undefined;
    let invoice: Invoice = editor.mode === "new" ? { ...editor.invoice, status: "draft" } : editor.invoice;
    if (customer) invoice = { ...invoice, customerId: customer.id, paymentTermsDays: customer.paymentTermsDays };
    if (!setData((current) => upsertInvoice(customer ? upsertCustomer(current, customer) : current, invoice))) return;
    setNotice(customer ? "Kunde und Rechnung gespeichert." : "Rechnung gespeichert.");
    update({ editor: null });
  };

  const confirmDelete = () => {
    const invoice = page.deleting;
    update({ deleting: null });
    if (!invoice) return;
    const stored = readData().invoices.find((entry) => entry.id === invoice.id);
    if (stored && !isDraftInvoice(stored)) {
      setNotice(`Rechnung ${stored.invoiceNumber} ist nach der endgültigen Ausgabe gesperrt und kann nicht gelöscht werden.`);
      return;
    }
    if (!setData((current) => deleteDraftInvoice(current, invoice.id))) return;
    setEditor((open) => (open && open.invoice.id === invoice.id ? { invoice: freshDraft(), mode: "new" } : open));
    setNotice(`Rechnung ${invoice.invoiceNumber} wurde gelöscht.`);
  };

  const saveTemplate = (text: string) => {
    const result = saveMailTemplate("invoice", text);
    update({ template: result.text, templateOpen: false });
    setNotice(mailTemplateSavedNotice("invoice", result.saved));
  };

  const confirmCancellation = () => {
    const cancelling = page.cancelling;
    if (!cancelling) return;
    const result = confirmInvoiceCancellation(readData(), cancelling);
    if (!result.close) {
      setNotice(result.notice);
      return;
    }
    if (result.data && !setData(result.data)) return;
    update(result.data ? { cancelling: null, preview: null } : { cancelling: null });
    setNotice(result.notice);
  };

  // ------------------------------------------------------------------------------------------
  // Credit notes

  const openNewCreditNote = () => {
    const invoice = listedInvoices(data.invoices, activePeriod)[0];
    if (!invoice) {
      setNotice(`Bitte zuerst eine Rechnung für ${activePeriod?.label ?? "den aktiven Monat"} erstellen. Danach kann eine E-Gutschrift angelegt werden.`);
      return;
    }
    update({ creditForm: { note: newCreditNote(invoice, data, activePeriod), mode: "new", pickerOpen: true, pickerSearch: "" } });
  };

  const editCreditNote = (note: CreditNote) => {
    if (!isDraftCreditNote(note)) {
      setNotice(`E-Gutschrift ${note.creditNoteNumber} ist nach der endgültigen Ausgabe gesperrt.`);
      return;
    }
    update({ creditForm: { note, mode: "edit", pickerOpen: false, pickerSearch: "" } });
  };

  const changeCreditForm = (changes: Partial<CreditNoteFormState>) => {
    if (page.creditForm) update({ creditForm: { ...page.creditForm, ...changes } });
  };

  const pickCreditInvoice = (invoice: Invoice) => {
    const form = page.creditForm;
    if (!form) return;
    update({ creditForm: { ...form, note: pickCreditNoteInvoice(form.note, invoice, readData(), activePeriod), pickerOpen: form.mode === "new" } });
  };

  const saveCreditForm = () => {
    if (!page.creditForm) return;
    const current = readData();
    const result = saveCreditNoteForm(current, page.creditForm.note, activePeriod);
    if (result.data !== current && !setData(result.data)) return;
    if (result.close) update({ creditForm: null });
    setNotice(result.notice);
  };

  const previewCreditNote = (note: CreditNote) => {
    const invoice = invoiceOf(note.invoiceId);
    if (!invoice) {
      setNotice(CREDIT_NOTE_INVOICE_MISSING);
      return;
    }
    setPreview({
      title: `E-Gutschrift ${note.creditNoteNumber}`,
      html: renderCreditNoteHtml(creditNoteInvoice(note, invoice), customerOf(invoice.customerId), sender, note.creditNoteNumber, {
        mode: "hybrid-credit-note",
        issueDate: creditNoteIssueDate(note, invoice),
      }),
      onPrint: () => void saveCreditNotePdf(note, output),
      onMailDraft: () => void prepareCreditNoteMail(note, output),
    });
  };

  /** The credit note's danger button: a draft is offered for deletion, an issued note for cancellation. */
  const removeCreditNote = (note: CreditNote) => {
    if (isDraftCreditNote(note)) {
      update({ deletingNote: note });
    } else if (isIssuedCreditNote(note)) {
      update({ cancellingNote: { creditNoteId: note.id, cancellationDate: documentDateOrFallback(activePeriod, note.issueDate), reason: "" } });
    }
  };

  const confirmDeleteNote = () => {
    const note = page.deletingNote;
    update({ deletingNote: null });
    if (!note) return;
    const current = readData();
    const result = deleteCreditNoteDraft(current, note.id);
    if (result.data !== current && !setData(result.data)) return;
    if (result.notice) setNotice(result.notice);
  };

  const confirmNoteCancellation = () => {
    const cancellingNote = page.cancellingNote;
    if (!cancellingNote) return;
    const result = confirmCreditNoteCancellation(readData(), cancellingNote);
    if (result.data && !setData(result.data)) return;
    update({ cancellingNote: null });
    setNotice(result.notice);
  };

  // ------------------------------------------------------------------------------------------
  // Cancellations

  const previewCancellation = (invoice: Invoice) =>
    setPreview({
      title: `E-Stornorechnung ${invoice.cancellationNumber || invoice.invoiceNumber}`,
      html: renderCancellationHtml(invoice, customerOf(invoice.customerId), sender),
      onPrint: () => void saveCancellationPdf(invoice, output),
    });

  const previewNoteCancellation = (note: CreditNote) => {
    const parts = creditNoteCancellationDocument(note, readData());
    if (!parts) {
      setNotice(CREDIT_NOTE_CANCELLATION_INCOMPLETE);
      return;
    }
    setPreview({
      title: `Storno ${parts.cancellationNumber}`,
      html: renderCreditNoteCancellationHtml(
        parts.document,
        customerOf(parts.invoice.customerId),
        sender,
        parts.cancellationNumber,
        note.creditNoteNumber,
        parts.creditNoteDate,
        parts.cancellationDate,
        parts.reason,
      ),
      onPrint: () => void saveCreditNoteCancellationPdf(note, output),
    });
  };

  return {
    update,
    requestInvoiceOutput,
    confirmPending,
    previewInvoice,
    markInvoiceStatus,
    newInvoice: () => update({ editor: { invoice: freshDraft(), mode: "new" } }),
    openEditor,
    changeEditorInvoice: (invoice: Invoice) => setEditor((open) => (open ? { ...open, invoice } : open)),
    previewEditorInvoice: (invoice: Invoice, customer: Customer | undefined) => setPreview(invoicePreview(invoice, customer)),
    saveEditor,
    confirmDelete,
    saveTemplate,
    requestCancellation: (invoice: Invoice) =>
      update({ cancelling: { invoiceId: invoice.id, cancellationDate: documentDateForPeriod(activePeriod), reason: "" } }),
    confirmCancellation,
    showInvoiceHistory: (invoice: Invoice) =>
      update({ history: { label: "Rechnung", number: invoice.invoiceNumber, entries: invoiceHistory(readData(), invoice.id) } }),
    openNewCreditNote,
    editCreditNote,
    changeCreditForm,
    pickCreditInvoice,
    saveCreditForm,
    previewCreditNote,
    saveCreditNotePdf: (note: CreditNote) => void saveCreditNotePdf(note, output),
    saveCreditNoteXml: (note: CreditNote) => void saveCreditNoteXml(note, output),
    prepareCreditNoteMail: (note: CreditNote) => void prepareCreditNoteMail(note, output),
    markCreditNoteSent: (note: CreditNote) => setData((current) => markCreditNoteSent(current, note.id)),
    showCreditNoteHistory: (note: CreditNote) =>
      update({ history: { label: "E-Gutschrift", number: note.creditNoteNumber, entries: creditNoteHistory(readData(), note.id) } }),
    removeCreditNote,
    confirmDeleteNote,
    confirmNoteCancellation,
    previewCancellation,
    saveCancellationPdf: (invoice: Invoice) => void saveCancellationPdf(invoice, output),
    previewNoteCancellation,
    saveCreditNoteCancellationPdf: (note: CreditNote) => void saveCreditNoteCancellationPdf(note, output),
  };
}

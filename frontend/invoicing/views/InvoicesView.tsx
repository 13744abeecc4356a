// The invoices view of one business and month: the invoice list with its outputs and statuses,
// the e-credit notes and the cancellations. The work itself lies in the output, credit-note and
// cancellation operations; this view holds what is open and passes the user's clicks on.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Period } from "../../data/types";
import { addDays, effectiveInvoiceStatus } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import {
  confirmCreditNoteCancellation,
  confirmInvoiceCancellation,
  creditNoteCancellationDocument,
  CREDIT_NOTE_CANCELLATION_INCOMPLETE,
  saveCancellationPdf,
  saveCreditNoteCancellationPdf,
  type CancellationForm,
  type CreditNoteCancellationForm,
} from "../cancellations";
import {
  CREDIT_NOTE_INVOICE_MISSING,
  creditNoteGross,
  creditNoteInvoice,
  creditNoteIssueDate,
  deleteCreditNoteDraft,
  invoiceGross,
  markCreditNoteSent,
  newCreditNote,
  pickCreditNoteInvoice,
  prepareCreditNoteMail,
  saveCreditNoteForm,
  saveCreditNotePdf,
  saveCreditNoteXml,
  type CreditNoteContext,
} from "../creditNotes";
import { renderCancellationHtml, renderCreditNoteCancellationHtml, renderCreditNoteHtml, renderInvoiceHtml } from "../documentHtml";
import { loadMailTemplate, mailTemplateSavedNotice, saveMailTemplate } from "../editorRules";
import { listedInvoices, searchInvoices } from "../invoiceList";
import {
  browserChannels,
  confirmFinalization,
  runInvoiceOutput,
  type InvoiceOutputAction,
  type PendingFinalization,
} from "../invoiceOutputs";
import { creditNoteHistory, creditNoteStatusLabel, invoiceHistory } from "../invoicingData";
import type { InvoicingChange } from "../invoicingPageStore";
import {
  creditNoteDate,
  creditNoteStatus,
  deleteDraftInvoice,
  documentDateForPeriod,
  documentDateOrFallback,
  isDraftCreditNote,
  isDraftInvoice,
  isInPeriod,
  isIssuedCreditNote,
  isIssuedInvoice,
  makeDraftInvoice,
  setInvoiceStatus,
  upsertCustomer,
  upsertInvoice,
} from "../invoicingRules";
import type { CreditNote, Customer, Invoice, InvoiceAuditEntry, InvoicingData, SenderProfile } from "../types";
import { CreditNoteDialog } from "./CreditNoteDialog";
import { DeleteDraftDialog } from "./DeleteDraftDialog";
import { DocumentPreviewModal, type DocumentPreview } from "./DocumentPreviewModal";
import { AuditHistoryDialog, CancelDialog, FinalizeInvoiceDialog } from "./InvoiceDialogs";
import { InvoiceEditor } from "./InvoiceEditor";
import { MailTemplateDialog } from "./MailTemplateDialog";
import { RowIcon, type RowIconName } from "./RowIcons";
import { InvoicingPanel, StatusBadge } from "./widgets";

export interface InvoicesViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  officeSenderProfile: SenderProfile;
  activePeriod: Period | null;
}

interface History {
  label: "Rechnung" | "E-Gutschrift";
  number: string;
  entries: InvoiceAuditEntry[];
}

function lockedNotice(invoice: Invoice): string {
  return `Rechnung ${invoice.invoiceNumber} ist nach der endgültigen Ausgabe gesperrt.`;
}

function IconButton({ glyph, title, label, onClick, disabled, danger }: {
  glyph: RowIconName;
  title: string;
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <button type="button" className={`rv-icon-button${danger ? " rv-danger" : ""}`} title={title} aria-label={label} disabled={disabled} onClick={onClick}>
      <RowIcon name={glyph} />
    </button>
  );
}

export function InvoicesView({ data, setData, setNotice, officeSenderProfile, activePeriod }: InvoicesViewProps) {
  const [editor, setEditor] = useState<{ invoice: Invoice; mode: "new" | "edit" } | null>(null);
  const [preview, setPreview] = useState<DocumentPreview | null>(null);
  const [pending, setPending] = useState<PendingFinalization | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [deleting, setDeleting] = useState<Invoice | null>(null);
  const [history, setHistory] = useState<History | null>(null);
  const [search, setSearch] = useState("");
  const [template, setTemplate] = useState(() => loadMailTemplate("invoice"));
  const [templateOpen, setTemplateOpen] = useState(false);
  const [creditForm, setCreditForm] = useState<{ note: CreditNote; mode: "new" | "edit"; pickerOpen: boolean; pickerSearch: string } | null>(null);
  const [deletingNote, setDeletingNote] = useState<CreditNote | null>(null);
  const [cancelling, setCancelling] = useState<CancellationForm | null>(null);
  const [cancellingNote, setCancellingNote] = useState<CreditNoteCancellationForm | null>(null);

  // The outputs run asynchronously; they read and change the data as it is when they get there.
  const dataRef = useRef(data);
  useLayoutEffect(() => {
    dataRef.current = data;
  }, [data]);
  const periodLabel = activePeriod?.label;

  const context: CreditNoteContext = {
    sender: officeSenderProfile,
    notice: setNotice,
    channels: browserChannels,
    mailTemplate: template,
    readData: () => dataRef.current,
    setData,
  };

  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);
  const invoiceOf = (invoiceId: string): Invoice | undefined => data.invoices.find((invoice) => invoice.id === invoiceId);

  const monthInvoices = useMemo(() => listedInvoices(data.invoices, activePeriod), [data.invoices, activePeriod]);
  const shownInvoices = useMemo(() => searchInvoices(monthInvoices, data.customers, search), [monthInvoices, data.customers, search]);
  const now = new Date();

  // ------------------------------------------------------------------------------------------
  // Invoices

  const requestInvoiceOutput = (invoice: Invoice, action: InvoiceOutputAction) => {
    if (!isDraftInvoice(invoice)) {
      void runInvoiceOutput(action, invoice, dataRef.current, context);
      return;
    }
    if (!dataRef.current.invoices.some((stored) => stored.id === invoice.id)) {
      setNotice("Rechnungsentwurf bitte zuerst speichern.");
      return;
    }
    setPending({ invoiceId: invoice.id, action });
  };

  const confirmPending = async () => {
    const result = await confirmFinalization(pending, busyRef, {
      context,
      readData: () => dataRef.current,
      setData,
      onBusy: setBusy,
    });
    if (result.outcome === "ignored" || result.outcome === "open") return;
    const finalInvoice = result.finalInvoice;
    if (finalInvoice) {
      setEditor((open) => (open && open.invoice.id === finalInvoice.id ? { ...open, invoice: finalInvoice } : open));
      setPreview(null);
    }
    setPending(null);
  };

  const previewInvoice = (invoice: Invoice) => {
    const customer = customerOf(invoice.customerId);
    const draft = isDraftInvoice(invoice);
    setPreview({
      title: `${draft ? "Rechnungsentwurf" : "Rechnung"} ${invoice.invoiceNumber}`,
      html: renderInvoiceHtml(invoice, customer, officeSenderProfile, draft ? { mode: "draft" } : {}),
      onMailDraft: () => requestInvoiceOutput(invoice, "email"),
      onPrint: () => requestInvoiceOutput(invoice, "pdf"),
    });
  };

  const markInvoiceStatus = (invoice: Invoice, status: "sent" | "paid") => {
    const allowed = (status === "sent" && invoice.status === "finalized") || (status === "paid" && invoice.status === "sent");
    if (!allowed) return;
    if (!setData((current) => setInvoiceStatus(current, invoice.id, status))) return;
    setEditor((open) => (open && open.invoice.id === invoice.id ? { ...open, invoice: { ...open.invoice, status } } : open));
  };

  const freshDraft = () => makeDraftInvoice(data.customers[0], documentDateForPeriod(activePeriod));

  const openEditor = (invoice: Invoice) => {
    if (!isDraftInvoice(invoice)) {
      setNotice(lockedNotice(invoice));
      return;
    }
    setEditor({ invoice, mode: "edit" });
  };

  const saveEditor = (newCustomer?: Customer) => {
    if (!editor) return;
    const stored = dataRef.current.invoices.find((invoice) => invoice.id === editor.invoice.id);
    if (editor.mode === "edit" && stored && !isDraftInvoice(stored)) {
      setNotice(lockedNotice(stored));
      setEditor(null);
      return;
    }
    const customer = newCustomer && newCustomer.companyName.trim() ? { ...newCustomer, companyName: newCustomer.companyName.trim() } : undefined;
    let invoice: Invoice = editor.mode === "new" ? { ...editor.invoice, status: "draft" } : editor.invoice;
    if (customer) invoice = { ...invoice, customerId: customer.id, paymentTermsDays: customer.paymentTermsDays };
    if (!setData((current) => upsertInvoice(customer ? upsertCustomer(current, customer) : current, invoice))) return;
    setNotice(customer ? "Kunde und Rechnung gespeichert." : "Rechnung gespeichert.");
    setEditor(null);
  };

  const confirmDelete = () => {
    const invoice = deleting;
    setDeleting(null);
    if (!invoice) return;
    const stored = dataRef.current.invoices.find((entry) => entry.id === invoice.id);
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
    setTemplate(result.text);
    setTemplateOpen(false);
    setNotice(mailTemplateSavedNotice("invoice", result.saved));
  };

  const confirmCancellation = () => {
    if (!cancelling) return;
    const result = confirmInvoiceCancellation(dataRef.current, cancelling);
    if (!result.close) {
      setNotice(result.notice);
      return;
    }
    if (result.data && !setData(result.data)) return;
    setCancelling(null);
    if (result.data) setPreview(null);
    setNotice(result.notice);
  };

  // ------------------------------------------------------------------------------------------
  // Credit notes

  const monthNotes = data.creditNotes.filter((note) => creditNoteStatus(note) !== "cancelled" && isInPeriod(creditNoteDate(note, data.invoices), activePeriod));
  const pickable = monthInvoices;

  const openNewCreditNote = () => {
    const invoice = pickable[0];
    if (!invoice) {
      setNotice(`Bitte zuerst eine Rechnung für ${periodLabel ?? "den aktiven Monat"} erstellen. Danach kann eine E-Gutschrift angelegt werden.`);
      return;
    }
    setCreditForm({ note: newCreditNote(invoice, data, activePeriod), mode: "new", pickerOpen: true, pickerSearch: "" });
  };

  const editCreditNote = (note: CreditNote) => {
    if (!isDraftCreditNote(note)) {
      setNotice(`E-Gutschrift ${note.creditNoteNumber} ist nach der endgültigen Ausgabe gesperrt.`);
      return;
    }
    setCreditForm({ note, mode: "edit", pickerOpen: false, pickerSearch: "" });
  };

  const saveCreditForm = () => {
    if (!creditForm) return;
    const result = saveCreditNoteForm(dataRef.current, creditForm.note, activePeriod);
    if (result.data !== dataRef.current && !setData(result.data)) return;
    if (result.close) setCreditForm(null);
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
      html: renderCreditNoteHtml(creditNoteInvoice(note, invoice), customerOf(invoice.customerId), officeSenderProfile, note.creditNoteNumber, {
        mode: "hybrid-credit-note",
        issueDate: creditNoteIssueDate(note, invoice),
      }),
      onPrint: () => void saveCreditNotePdf(note, context),
      onMailDraft: () => void prepareCreditNoteMail(note, context),
    });
  };

  const confirmDeleteNote = () => {
    const note = deletingNote;
    setDeletingNote(null);
    if (!note) return;
    const result = deleteCreditNoteDraft(dataRef.current, note.id);
    if (result.data !== dataRef.current && !setData(result.data)) return;
    if (result.notice) setNotice(result.notice);
  };

  const confirmNoteCancellation = () => {
    if (!cancellingNote) return;
    const result = confirmCreditNoteCancellation(dataRef.current, cancellingNote);
    if (result.data && !setData(result.data)) return;
    setCancellingNote(null);
    setNotice(result.notice);
  };

  // ------------------------------------------------------------------------------------------
  // Cancellations

  const cancelledInvoices = data.invoices.filter((invoice) => invoice.status === "cancelled" && invoice.cancellationDate && isInPeriod(invoice.cancellationDate, activePeriod));
  const cancelledNotes = data.creditNotes.filter((note) => creditNoteStatus(note) === "cancelled" && isInPeriod(creditNoteDate(note, data.invoices), activePeriod));

  const previewCancellation = (invoice: Invoice) =>
    setPreview({
      title: `E-Stornorechnung ${invoice.cancellationNumber || invoice.invoiceNumber}`,
      html: renderCancellationHtml(invoice, customerOf(invoice.customerId), officeSenderProfile),
      onPrint: () => void saveCancellationPdf(invoice, context),
    });

  const previewNoteCancellation = (note: CreditNote) => {
    const parts = creditNoteCancellationDocument(note, dataRef.current);
    if (!parts) {
      setNotice(CREDIT_NOTE_CANCELLATION_INCOMPLETE);
      return;
    }
    setPreview({
      title: `Storno ${parts.cancellationNumber}`,
      html: renderCreditNoteCancellationHtml(
        parts.document,
        customerOf(parts.invoice.customerId),
        officeSenderProfile,
        parts.cancellationNumber,
        note.creditNoteNumber,
        parts.creditNoteDate,
        parts.cancellationDate,
        parts.reason,
      ),
      onPrint: () => void saveCreditNoteCancellationPdf(note, context),
    });
  };

  const pendingInvoice = pending ? invoiceOf(pending.invoiceId) : undefined;
  const cancellingInvoice = cancelling ? invoiceOf(cancelling.invoiceId) : undefined;
  const cancellingCreditNote = cancellingNote ? data.creditNotes.find((note) => note.id === cancellingNote.creditNoteId) : undefined;

  return (
    <>
      <InvoicingPanel title="Rechnungsliste">
        <div className="rv-panel-row">
          <p className="rv-muted">Rechnungen für {periodLabel ?? "den aktiven Monat"} anlegen, bearbeiten, versenden und als bezahlt markieren.</p>
          <div className="rv-actions">
            <button type="button" className="rv-button rv-button-ghost" onClick={() => setTemplateOpen(true)}>
              E-Mail-Text
            </button>
            <button type="button" className="rv-button" onClick={() => setEditor({ invoice: freshDraft(), mode: "new" })}>
              Neue Rechnung
            </button>
          </div>
        </div>
        <label className="rv-field rv-search">
          <span className="rv-field-label">Rechnungen suchen</span>
          <input
            id="invoice-search"
            type="search"
            value={search}
            placeholder="Rechnungsnummer, Kunde, Betrag oder Datum suchen..."
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
        {search.trim() && (
          <p className="rv-count">
            {shownInvoices.length} von {monthInvoices.length} Rechnungen in {periodLabel ?? "diesem Monat"} gefunden.
          </p>
        )}
        <div className="rv-table-scroll">
          <table className="rv-table rv-invoice-table">
            <thead>
              <tr>
                <th>Nr.</th>
                <th>Kunde</th>
                <th>Datum</th>
                <th>Fällig</th>
                <th>Betrag</th>
                <th>Status</th>
                <th>Aktion</th>
              </tr>
            </thead>
            <tbody>
              {shownInvoices.length === 0 && (
                <tr>
                  <td colSpan={7} className="rv-empty-cell">
                    {monthInvoices.length === 0 ? `Keine Rechnungen in ${periodLabel ?? "diesem Monat"}.` : "Keine Rechnung passt zu dieser Suche."}
                  </td>
                </tr>
              )}
              {shownInvoices.map((invoice) => {
                const draft = isDraftInvoice(invoice);
                const effective = effectiveInvoiceStatus(invoice, now);
                const hasHistory = invoiceHistory(data, invoice.id).length > 0;
                return (
                  <tr key={invoice.id} aria-label={`Rechnung ${invoice.invoiceNumber}`}>
                    <td className="rv-strong">{invoice.invoiceNumber}</td>
                    <td>
                      {customerOf(invoice.customerId)?.companyName || "Unbekannt"}
                      {invoice.note.trim() && (
                        <p className="rv-note">
                          <span>Interne Notiz:</span> {invoice.note}
                        </p>
                      )}
                    </td>
                    <td>{formatGermanDate(invoice.invoiceDate)}</td>
                    <td>{formatGermanDate(addDays(invoice.invoiceDate, invoice.paymentTermsDays))}</td>
                    <td className="rv-strong">{formatEuro(invoiceGross(invoice))}</td>
                    <td>
                      <StatusBadge status={effective} />
                    </td>
                    <td>
                      <div className="rv-actions">
                        {draft ? (
                          <IconButton glyph="pencil" title="Bearbeiten" label="Rechnung bearbeiten" onClick={() => openEditor(invoice)} />
                        ) : (
                          <span className="rv-icon-button rv-locked" title="Nach der endgültigen Ausgabe gesperrt" role="img" aria-label="Rechnung ist gesperrt">
                            <RowIcon name="lock" />
                          </span>
                        )}
                        <IconButton glyph="printer" title="PDF" label="Rechnung als PDF speichern" onClick={() => requestInvoiceOutput(invoice, "pdf")} />
                        <IconButton glyph="eye" title="Vorschau" label="Rechnungsvorschau öffnen" onClick={() => previewInvoice(invoice)} />
                        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => requestInvoiceOutput(invoice, "email")}>
                          E-Mail
                        </button>
                        {draft && <IconButton glyph="bin" title="Rechnung löschen" label="Rechnung löschen" danger onClick={() => setDeleting(invoice)} />}
                        {hasHistory && (
                          <IconButton
                            glyph="history"
                            title="Änderungsverlauf"
                            label="Änderungsverlauf der Rechnung anzeigen"
                            onClick={() => setHistory({ label: "Rechnung", number: invoice.invoiceNumber, entries: invoiceHistory(dataRef.current, invoice.id) })}
                          />
                        )}
                      </div>
                      <div className="rv-actions rv-actions-second">
                        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => requestInvoiceOutput(invoice, "xml")}>
                          XML
                        </button>
                        <button
                          type="button"
                          className={`rv-button rv-small${effective === "sent" || effective === "overdue" ? " rv-button-on" : " rv-button-ghost"}`}
                          disabled={invoice.status !== "finalized"}
                          onClick={() => markInvoiceStatus(invoice, "sent")}
                        >
                          Versendet
                        </button>
                        <button
                          type="button"
                          className={`rv-button rv-small${invoice.status === "paid" ? " rv-button-on" : " rv-button-ghost"}`}
                          disabled={invoice.status !== "sent"}
                          onClick={() => markInvoiceStatus(invoice, "paid")}
                        >
                          Bezahlt
                        </button>
                        {isIssuedInvoice(invoice) && (
                          <IconButton
                            glyph="cancel"
                            title="Stornoanfrage"
                            label="Stornoanfrage öffnen"
                            danger
                            onClick={() => setCancelling({ invoiceId: invoice.id, cancellationDate: documentDateForPeriod(activePeriod), reason: "" })}
                          />
                        )}
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </InvoicingPanel>

      <InvoicingPanel title="E-Gutschriften">
        <div className="rv-panel-row">
          <div>
            <p className="rv-eyebrow">Gutschriften</p>
            <p className="rv-muted">Erstelle nur dann eine E-Gutschrift, wenn zu einer bestehenden Rechnung wirklich eine Korrektur oder Rückerstattung gebraucht wird.</p>
          </div>
          <button type="button" className="rv-button" onClick={openNewCreditNote}>
            Neue E-Gutschrift
          </button>
        </div>
        <div className="rv-table-scroll">
          <table className="rv-table rv-credit-table">
            <thead>
              <tr>
                <th>E-Gutschrift</th>
                <th>Datum</th>
                <th>Ausgangsrechnung</th>
                <th>Kunde</th>
                <th>Betrag</th>
                <th>Status</th>
                <th>Aktion</th>
              </tr>
            </thead>
            <tbody>
              {monthNotes.length === 0 && (
                <tr>
                  <td colSpan={7} className="rv-empty-cell">
                    {data.creditNotes.length === 0
                      ? "Noch keine E-Gutschrift angelegt. Gutschriften werden nicht automatisch erstellt, sondern nur bei Bedarf zu einer vorhandenen Rechnung."
                      : `Keine E-Gutschrift in ${periodLabel ?? "diesem Monat"}.`}
                  </td>
                </tr>
              )}
              {monthNotes.map((note) => {
                const invoice = invoiceOf(note.invoiceId);
                const status = creditNoteStatus(note);
                const draft = status === "draft";
                const date = creditNoteDate(note, data.invoices);
                return (
                  <tr key={note.id} aria-label={`E-Gutschrift ${note.creditNoteNumber}`}>
                    <td>
                      <span className="rv-strong">{note.creditNoteNumber}</span>
                      <p className="rv-muted">{note.draft.reason}</p>
                    </td>
                    <td>{date ? formatGermanDate(date) : "-"}</td>
                    <td>{invoice?.invoiceNumber ?? "Rechnung fehlt"}</td>
                    <td>{customerOf(invoice?.customerId)?.companyName || "Kunde fehlt"}</td>
                    <td className="rv-strong">{formatEuro(creditNoteGross(note))}</td>
                    <td>
                      <span className={`rv-badge rv-status-${status}`}>{creditNoteStatusLabel(status)}</span>
                    </td>
                    <td>
                      <div className="rv-actions">
                        <IconButton
                          glyph="pencil"
                          title={draft ? "Bearbeiten" : "Nach Ausgabe gesperrt"}
                          label="E-Gutschrift bearbeiten"
                          disabled={!draft}
                          onClick={() => editCreditNote(note)}
                        />
                        <IconButton glyph="printer" title="PDF" label="E-Gutschrift als PDF speichern" onClick={() => void saveCreditNotePdf(note, context)} />
                        <IconButton glyph="eye" title="Vorschau" label="E-Gutschrift-Vorschau öffnen" onClick={() => previewCreditNote(note)} />
                        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => void prepareCreditNoteMail(note, context)}>
                          E-Mail
                        </button>
                        <IconButton
                          glyph={draft ? "bin" : "cancel"}
                          title={draft ? "E-Gutschrift-Entwurf löschen" : "E-Gutschrift stornieren"}
                          label={draft ? "E-Gutschrift-Entwurf löschen" : "E-Gutschrift stornieren"}
                          danger
                          onClick={() =>
                            draft
                              ? setDeletingNote(note)
                              : isIssuedCreditNote(note) &&
                                setCancellingNote({
                                  creditNoteId: note.id,
                                  cancellationDate: documentDateOrFallback(activePeriod, note.issueDate),
                                  reason: "",
                                })
                          }
                        />
                      </div>
                      <div className="rv-actions rv-actions-second">
                        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => void saveCreditNoteXml(note, context)}>
                          XML
                        </button>
                        <button
                          type="button"
                          className={`rv-button rv-small${status === "sent" ? " rv-button-on" : " rv-button-ghost"}`}
                          disabled={status === "sent"}
                          onClick={() => setData((current) => markCreditNoteSent(current, note.id))}
                        >
                          Versendet
                        </button>
                        <IconButton
                          glyph="history"
                          title="Änderungsverlauf"
                          label="Änderungsverlauf der E-Gutschrift"
                          onClick={() => setHistory({ label: "E-Gutschrift", number: note.creditNoteNumber, entries: creditNoteHistory(dataRef.current, note.id) })}
                        />
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </InvoicingPanel>

      <InvoicingPanel title="Stornos">
        <p className="rv-eyebrow">Stornierungen</p>
        {cancelledInvoices.length === 0 && cancelledNotes.length === 0 ? (
          <p className="rv-empty">Keine Stornierung in {periodLabel ?? "diesem Monat"}.</p>
        ) : (
          <>
            <h3 className="rv-subtitle">Stornierte Rechnungen</h3>
            <div className="rv-table-scroll">
              <table className="rv-table">
                <thead>
                  <tr>
                    <th>Storno</th>
                    <th>Datum</th>
                    <th>Originalrechnung</th>
                    <th>Kunde</th>
                    <th>Betrag</th>
                    <th>Grund</th>
                    <th>Status</th>
                    <th>Aktion</th>
                  </tr>
                </thead>
                <tbody>
                  {cancelledInvoices.map((invoice) => (
                    <tr key={invoice.id} aria-label={`Storno ${invoice.cancellationNumber}`}>
                      <td className="rv-strong">{invoice.cancellationNumber}</td>
                      <td>{formatGermanDate(invoice.cancellationDate)}</td>
                      <td>{invoice.invoiceNumber}</td>
                      <td>{customerOf(invoice.customerId)?.companyName || "Kunde fehlt"}</td>
                      <td className="rv-strong">-{formatEuro(invoiceGross(invoice))}</td>
                      <td>{invoice.cancellationReason}</td>
                      <td>
                        <span className="rv-badge rv-status-cancelled">
                          <RowIcon name="lock" /> Storniert
                        </span>
                      </td>
                      <td>
                        <div className="rv-actions">
                          <IconButton glyph="eye" title="Stornorechnung anzeigen" label="Stornorechnung anzeigen" onClick={() => previewCancellation(invoice)} />
                          <IconButton glyph="printer" title="Stornorechnung als PDF speichern" label="Stornorechnung als PDF speichern" onClick={() => void saveCancellationPdf(invoice, context)} />
                          <IconButton
                            glyph="history"
                            title="Änderungsverlauf der Stornorechnung anzeigen"
                            label="Änderungsverlauf der Stornorechnung anzeigen"
                            onClick={() => setHistory({ label: "Rechnung", number: invoice.invoiceNumber, entries: invoiceHistory(dataRef.current, invoice.id) })}
                          />
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <hr className="rv-rule" />
            <h3 className="rv-subtitle">Stornierte E-Gutschriften</h3>
            <div className="rv-table-scroll">
              <table className="rv-table">
                <thead>
                  <tr>
                    <th>Storno</th>
                    <th>Datum</th>
                    <th>Original E-Gutschrift</th>
                    <th>Ausgangsrechnung</th>
                    <th>Kunde</th>
                    <th>Betrag</th>
                    <th>Grund</th>
                    <th>Aktion</th>
                  </tr>
                </thead>
                <tbody>
                  {cancelledNotes.map((note) => {
                    const invoice = invoiceOf(note.invoiceId);
                    return (
                      <tr key={note.id} aria-label={`Storno ${note.cancellationNumber ?? note.creditNoteNumber}`}>
                        <td className="rv-strong">{note.cancellationNumber || "-"}</td>
                        <td>{note.cancellationDate ? formatGermanDate(note.cancellationDate) : "-"}</td>
                        <td>{note.creditNoteNumber}</td>
                        <td>{invoice?.invoiceNumber ?? "Rechnung fehlt"}</td>
                        <td>{customerOf(invoice?.customerId)?.companyName || "Kunde fehlt"}</td>
                        <td className="rv-strong">-{formatEuro(creditNoteGross(note))}</td>
                        <td>{note.cancellationReason}</td>
                        <td>
                          <div className="rv-actions">
                            <IconButton glyph="eye" title="Storno zur E-Gutschrift anzeigen" label="Storno zur E-Gutschrift anzeigen" onClick={() => previewNoteCancellation(note)} />
                            <IconButton
                              glyph="printer"
                              title="Storno zur E-Gutschrift als PDF speichern"
                              label="Storno zur E-Gutschrift als PDF speichern"
                              onClick={() => void saveCreditNoteCancellationPdf(note, context)}
                            />
                            <IconButton
                              glyph="history"
                              title="Änderungsverlauf der stornierten E-Gutschrift"
                              label="Änderungsverlauf der stornierten E-Gutschrift"
                              onClick={() => setHistory({ label: "E-Gutschrift", number: note.creditNoteNumber, entries: creditNoteHistory(dataRef.current, note.id) })}
                            />
                          </div>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          </>
        )}
      </InvoicingPanel>

      {editor && (
        <InvoiceEditor
          invoice={editor.invoice}
          customers={data.customers}
          mode={editor.mode}
          onChange={(invoice) => setEditor({ ...editor, invoice })}
          onClose={() => setEditor(null)}
          onPreview={(invoice, customer) =>
            setPreview({
              title: `${isDraftInvoice(invoice) ? "Rechnungsentwurf" : "Rechnung"} ${invoice.invoiceNumber}`,
              html: renderInvoiceHtml(invoice, customer, officeSenderProfile, isDraftInvoice(invoice) ? { mode: "draft" } : {}),
            })
          }
          onSave={saveEditor}
        />
      )}
      {preview && <DocumentPreviewModal preview={preview} onClose={() => setPreview(null)} />}
      {pending && pendingInvoice && (
        <FinalizeInvoiceDialog
          draftNumber={pendingInvoice.invoiceNumber}
          action={pending.action}
          busy={busy}
          onClose={() => setPending(null)}
          onConfirm={() => void confirmPending()}
        />
      )}
      {deleting && (
        <DeleteDraftDialog
          eyebrow="Rechnung löschen"
          title={`Rechnung ${deleting.invoiceNumber} wirklich löschen?`}
          description="Die Rechnung wird aus der Liste entfernt. Zugeordnete Zahlungen oder Umsätze bleiben unverändert."
          onClose={() => setDeleting(null)}
          onConfirm={confirmDelete}
        />
      )}
      {history && <AuditHistoryDialog label={history.label} number={history.number} entries={history.entries} onClose={() => setHistory(null)} />}
      {templateOpen && <MailTemplateDialog kind="invoice" template={template} onClose={() => setTemplateOpen(false)} onSave={saveTemplate} />}
      {creditForm && (
        <CreditNoteDialog
          note={creditForm.note}
          mode={creditForm.mode}
          invoices={pickable}
          customers={data.customers}
          pickerOpen={creditForm.pickerOpen}
          pickerSearch={creditForm.pickerSearch}
          onPickerOpen={(open) => setCreditForm({ ...creditForm, pickerOpen: open })}
          onPickerSearch={(text) => setCreditForm({ ...creditForm, pickerSearch: text })}
          onPick={(invoice) =>
            setCreditForm({
              ...creditForm,
              note: pickCreditNoteInvoice(creditForm.note, invoice, dataRef.current, activePeriod),
              pickerOpen: creditForm.mode === "new",
            })
          }
          onChange={(note) => setCreditForm({ ...creditForm, note })}
          onClose={() => setCreditForm(null)}
          onSave={saveCreditForm}
        />
      )}
      {deletingNote && (
        <DeleteDraftDialog
          eyebrow="E-Gutschrift-Entwurf löschen"
          title={`Entwurf ${deletingNote.creditNoteNumber} wirklich löschen?`}
          description="Nur dieser noch nicht ausgegebene Entwurf wird entfernt. Die ursprüngliche Rechnung bleibt erhalten."
          onClose={() => setDeletingNote(null)}
          onConfirm={confirmDeleteNote}
        />
      )}
      {cancelling && cancellingInvoice && (
        <CancelDialog
          title={`${cancellingInvoice.invoiceNumber} wirklich stornieren?`}
          text="Die Originalrechnung bleibt unveränderbar erhalten und wird dauerhaft unter Stornos geführt. Dieser Vorgang kann nicht rückgängig gemacht werden."
          facts={[
            ["Kunde", customerOf(cancellingInvoice.customerId)?.companyName || "Kunde fehlt"],
            ["Rechnungsbetrag", formatEuro(invoiceGross(cancellingInvoice))],
          ]}
          date={cancelling.cancellationDate}
          reason={cancelling.reason}
          placeholder="Zum Beispiel: Auftrag wurde aufgehoben."
          confirmLabel="Rechnung stornieren"
          onChange={(cancellationDate, reason) => setCancelling({ ...cancelling, cancellationDate, reason })}
          onClose={() => setCancelling(null)}
          onConfirm={confirmCancellation}
        />
      )}
      {cancellingNote && cancellingCreditNote && (
        <CancelDialog
          title={`${cancellingCreditNote.creditNoteNumber} wirklich stornieren?`}
          text="Die ausgestellte E-Gutschrift bleibt unveränderbar erhalten. TOLMEK erzeugt ein eigenes Stornodokument mit direktem Bezug zur ursprünglichen E-Gutschrift."
          facts={[
            ["Kunde", customerOf(invoiceOf(cancellingCreditNote.invoiceId)?.customerId)?.companyName || "Kunde fehlt"],
            ["Gutschriftsbetrag", formatEuro(creditNoteGross(cancellingCreditNote))],
          ]}
          date={cancellingNote.cancellationDate}
          reason={cancellingNote.reason}
          placeholder="Zum Beispiel: E-Gutschrift wurde irrtümlich ausgestellt."
          confirmLabel="E-Gutschrift stornieren"
          onChange={(cancellationDate, reason) => setCancellingNote({ ...cancellingNote, cancellationDate, reason })}
          onClose={() => setCancellingNote(null)}
          onConfirm={confirmNoteCancellation}
        />
      )}
    </>
  );
}

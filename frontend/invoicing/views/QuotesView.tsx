// The quotes of one business's month as cards: search, the quote editor, preview, PDF, a prepared
// e-mail, deleting, converting an accepted quote into a draft invoice, and the quote mail text.

import { useMemo, useState } from "react";
import type { Period } from "../../data/types";
import { openMailDraft, saveBinaryDownload, safeDocumentFileName } from "../../data/invoicingDownloads";
import { invoiceTotals } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import { renderQuoteHtml } from "../documentHtml";
import { renderQuotePdf } from "../documentPdf";
import { loadMailTemplate, mailTemplateSavedNotice, saveMailTemplate } from "../editorRules";
import type { InvoicingChange } from "../invoicingPageStore";
import { convertQuoteToInvoice, deleteQuote, documentDateForPeriod, makeQuote, quotesInPeriod, upsertCustomer, upsertQuote } from "../invoicingRules";
import { makeQuoteMail } from "../mailTexts";
import { quoteSearchIndex, searchQuotes } from "../officeFigures";
import type { Customer, InvoicingData, Quote, SenderProfile } from "../types";
import { DeleteDraftDialog } from "./DeleteDraftDialog";
import { DocumentPreviewModal, type DocumentPreview } from "./DocumentPreviewModal";
import { MailTemplateDialog } from "./MailTemplateDialog";
import { QuoteEditor } from "./QuoteEditor";
import { InvoicingPanel } from "./widgets";

export interface QuotesViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  officeSenderProfile: SenderProfile;
  activePeriod: Period | null;
}

const MAIL_DELAY_MS = 350;

function quoteFileName(prefix: string, quote: Quote): string {
  return `${prefix}-${safeDocumentFileName(quote.quoteNumber || quote.id)}.pdf`;
}

/** The quote's PDF written under the file name; false when it could not be made or saved. */
async function writeQuotePdf(fileName: string, quote: Quote, customer: Customer | undefined, sender: SenderProfile): Promise<boolean> {
  let bytes: Uint8Array;
  try {
    bytes = await renderQuotePdf(quote, customer, sender);
  } catch (error) {
    console.error("Angebots-PDF konnte nicht erzeugt werden:", error);
    return false;
  }
  return saveBinaryDownload(fileName, bytes);
}

const MAIL_NOT_OPENED = "E-Mail-Entwurf konnte nicht geöffnet werden.";

function DeleteQuoteDialog({ quote, onClose, onConfirm }: { quote: Quote; onClose: () => void; onConfirm: () => void }) {
  return (
    <DeleteDraftDialog
      eyebrow="Angebot löschen"
      title={`${quote.quoteNumber} wirklich löschen?`}
      description="Das Angebot wird aus der Liste entfernt. Danach kannst du direkt ein neues Angebot anlegen."
      onClose={onClose}
      onConfirm={onConfirm}
    />
  );
}

export function QuotesView({ data, setData, setNotice, officeSenderProfile, activePeriod }: QuotesViewProps) {
  const [editor, setEditor] = useState<{ quote: Quote; mode: "new" | "edit" } | null>(null);
  const [preview, setPreview] = useState<DocumentPreview | null>(null);
  const [deleting, setDeleting] = useState<Quote | null>(null);
  const [templateOpen, setTemplateOpen] = useState(false);
  const [template, setTemplate] = useState(() => loadMailTemplate("quote"));
  const [query, setQuery] = useState("");
  const periodLabel = activePeriod?.label;

  const monthQuotes = useMemo(() => quotesInPeriod(data.quotes, activePeriod), [data.quotes, activePeriod]);
  const searchIndex = useMemo(() => quoteSearchIndex(monthQuotes, data), [monthQuotes, data]);
  const shown = useMemo(() => searchQuotes(searchIndex, query), [searchIndex, query]);
  const customerOf = (quote: Quote) => data.customers.find((customer) => customer.id === quote.customerId);
  const convertedInvoice = (quote: Quote) => (quote.convertedInvoiceId ? data.invoices.find((invoice) => invoice.id === quote.convertedInvoiceId) : undefined);

  const openNew = () => setEditor({ quote: makeQuote(data.customers[0], data.quotes, documentDateForPeriod(activePeriod)), mode: "new" });

  const saveQuotePdf = async (quote: Quote, customer: Customer | undefined) => {
    const fileName = quoteFileName("angebot", quote);
    const saved = await writeQuotePdf(fileName, quote, customer, officeSenderProfile);
    setNotice(saved ? `PDF ${fileName} wurde gespeichert.` : "PDF konnte nicht gespeichert werden. Bitte erneut versuchen.");
  };

  const prepareQuoteMail = async (quote: Quote, customer: Customer | undefined) => {
    const mail = makeQuoteMail(quote, customer, officeSenderProfile, template);
    const fileName = quoteFileName("Angebot", quote);
    const saved = await writeQuotePdf(fileName, quote, customer, officeSenderProfile);
    const open = () =>
      void openMailDraft(mail.to, mail.subject, mail.body).then((opened) => {
        if (!opened) setNotice(saved ? `PDF ${fileName} wurde heruntergeladen. ${MAIL_NOT_OPENED} PDF bitte selbst per E-Mail senden.` : `PDF konnte nicht automatisch erzeugt werden. ${MAIL_NOT_OPENED}`);
      });
    if (saved) window.setTimeout(open, MAIL_DELAY_MS);
    else open();
    setNotice(
      saved
        ? `PDF ${fileName} wurde heruntergeladen. E-Mail wird geöffnet, bitte PDF anhängen.`
        : "PDF konnte nicht automatisch erzeugt werden. E-Mail wurde vorbereitet, Angebot bitte über PDF speichern.",
    );
  };

  const previewQuote = (quote: Quote, customer: Customer | undefined) =>
    setPreview({
      title: `Angebot ${quote.quoteNumber}`,
      html: renderQuoteHtml(quote, customer, officeSenderProfile),
      onPrint: () => void saveQuotePdf(quote, customer),
      onMailDraft: () => void prepareQuoteMail(quote, customer),
    });

  const saveEditor = (newCustomer?: Customer) => {
    if (!editor) return;
    const quote = newCustomer ? { ...editor.quote, customerId: newCustomer.id } : editor.quote;
    const saved = setData((current) => upsertQuote(newCustomer ? upsertCustomer(current, newCustomer) : current, quote));
    if (!saved) return;
    setNotice(newCustomer ? "Kunde und Angebot wurden gespeichert." : "Angebot wurde gespeichert.");
    setEditor(null);
  };

  // The conversion runs on the stored document as it is now: a quote deleted meanwhile (in another
  // window) gives the rule's own message and changes nothing.
  const convert = (quote: Quote) => {
    let invoiceNumber = "";
    let failure = "";
    const saved = setData((current) => {
      try {
        const result = convertQuoteToInvoice(current, quote.id, documentDateForPeriod(activePeriod));
        invoiceNumber = result.invoice.invoiceNumber;
        return result.data;
      } catch (error) {
        failure = error instanceof Error ? error.message : String(error);
        return current;
      }
    });
    if (failure) setNotice(failure);
    else if (saved) setNotice(`Angebot ${quote.quoteNumber} wurde als Rechnung ${invoiceNumber} angelegt.`);
  };

  const confirmDelete = () => {
    if (!deleting) return;
    const quote = deleting;
    setDeleting(null);
    if (!setData((current) => deleteQuote(current, quote.id))) return;
    setNotice(`Angebot ${quote.quoteNumber} wurde gelöscht.`);
  };

  const saveTemplate = (text: string) => {
    const result = saveMailTemplate("quote", text);
    setTemplate(result.text);
    setTemplateOpen(false);
    setNotice(mailTemplateSavedNotice("quote", result.saved));
  };

  return (
    <>
      <InvoicingPanel title="Angebote">
        <div className="rv-panel-row">
          <p className="rv-muted">
            Angebote für {periodLabel ?? "den aktiven Monat"} erstellen, prüfen und angenommene Angebote direkt in Rechnungen umwandeln.
          </p>
          <div className="rv-actions">
            <button type="button" className="rv-button rv-button-ghost" onClick={() => setTemplateOpen(true)}>
              E-Mail-Text
            </button>
            <button type="button" className="rv-button" onClick={openNew}>
              Neues Angebot
            </button>
          </div>
        </div>
        <label className="rv-field rv-search">
          <span className="rv-field-label">Angebote suchen</span>
          <input
            id="quote-search"
            type="search"
            value={query}
            placeholder="Angebotsnummer, Kunde, Betrag oder Datum suchen..."
            onChange={(event) => setQuery(event.target.value)}
          />
        </label>
        {query.trim() && (
          <p className="rv-count">
            {shown.length} von {monthQuotes.length} Angeboten in {periodLabel ?? "diesem Monat"} gefunden.
          </p>
        )}
        {monthQuotes.length === 0 ? (
          <div className="rv-empty-box">
            <strong>Keine Angebote in {periodLabel ?? "diesem Monat"}.</strong>
            <p className="rv-muted">Lege ein Angebot für diesen Bearbeitungsmonat an und wandle es bei Zusage direkt in eine Rechnung um.</p>
            <button type="button" className="rv-button" onClick={openNew}>
              Angebot anlegen
            </button>
          </div>
        ) : shown.length === 0 ? (
          <div className="rv-empty-box">
            <strong>Kein Angebot passt zu dieser Suche.</strong>
            <p className="rv-muted">Suche nach Angebotsnummer, Kunde, Betrag oder Datum innerhalb von {periodLabel ?? "diesem Monat"}.</p>
          </div>
        ) : (
          <ul className="rv-cards">
            {shown.map((quote) => {
              const invoice = convertedInvoice(quote);
              const customer = customerOf(quote);
              return (
                <li key={quote.id} className={`rv-card${invoice ? " rv-card-converted" : ""}`} aria-label={`Angebot ${quote.quoteNumber}`}>
                  <div className="rv-card-head">
                    <div>
                      <strong className="rv-card-number">{quote.quoteNumber}</strong>
                      {invoice && <span className="rv-mark">Rechnung erstellt</span>}
                      {invoice && <p className="rv-converted-line">Dieses Angebot wurde in Rechnung {invoice.invoiceNumber} umgewandelt.</p>}
                      <p className="rv-muted">
                        {customer?.companyName || "Unbekannter Kunde"} · gültig bis {formatGermanDate(quote.validUntil)}
                      </p>
                    </div>
                    <div className="rv-card-amount">
                      <strong>{formatEuro(invoiceTotals(quote.items).gross)}</strong>
                      <span className="rv-muted">{invoice ? "Umgewandelt" : "Noch offen"}</span>
                    </div>
                  </div>
                  {quote.note.trim() && (
                    <p className="rv-note">
                      <span>Interne Notiz:</span> {quote.note}
                    </p>
                  )}
                  <div className="rv-actions">
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => setEditor({ quote, mode: "edit" })}>
                      Bearbeiten
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => previewQuote(quote, customer)}>
                      Vorschau
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => void saveQuotePdf(quote, customer)}>
                      PDF
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => void prepareQuoteMail(quote, customer)}>
                      E-Mail
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small rv-danger" onClick={() => setDeleting(quote)}>
                      Löschen
                    </button>
                    <button type="button" className="rv-button rv-small" disabled={!!invoice} onClick={() => convert(quote)}>
                      {invoice ? "Rechnung wurde erstellt" : "In Rechnung umwandeln"}
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </InvoicingPanel>
      {editor && (
        <QuoteEditor
          quote={editor.quote}
          customers={data.customers}
          mode={editor.mode}
          onChange={(quote) => setEditor({ ...editor, quote })}
          onClose={() => setEditor(null)}
          onPreview={previewQuote}
          onPrint={(quote, customer) => void saveQuotePdf(quote, customer)}
          onMailDraft={(quote, customer) => void prepareQuoteMail(quote, customer)}
          onSave={saveEditor}
        />
      )}
      {preview && <DocumentPreviewModal preview={preview} onClose={() => setPreview(null)} />}
      {deleting && <DeleteQuoteDialog quote={deleting} onClose={() => setDeleting(null)} onConfirm={confirmDelete} />}
      {templateOpen && <MailTemplateDialog kind="quote" template={template} onClose={() => setTemplateOpen(false)} onSave={saveTemplate} />}
    </>
  );
}

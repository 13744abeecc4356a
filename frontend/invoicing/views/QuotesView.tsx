// The quotes of one business's month as cards: search, the quote editor, preview, PDF, a prepared
// e-mail, deleting, converting an accepted quote into a draft invoice, and the quote mail text.
// The work itself lies in the quote operations; this view shows the cards and passes clicks on.

import { useMemo, useState } from "react";
import type { Period } from "../../data/types";
import { invoiceTotals } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import type { InvoicingChange } from "../invoicingPageStore";
import { quotesInPeriod } from "../invoicingRules";
import { quoteSearchIndex, searchQuotes } from "../officeFigures";
import { createQuoteOperations, initialQuotesPage, type QuotesPageState } from "../quoteOperations";
import type { InvoicingData, Quote, SenderProfile } from "../../data/invoicingTypes";
import { DeleteDraftDialog } from "./DeleteDraftDialog";
import { DocumentPreviewModal } from "./DocumentPreviewModal";
import { MailTemplateDialog } from "./MailTemplateDialog";
import { QuoteEditor } from "./QuoteEditor";
import { InvoicingPanel, ListSearch } from "./widgets";

export interface QuotesViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  officeSenderProfile: SenderProfile;
  activePeriod: Period | null;
}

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
  const [page, setPage] = useState<QuotesPageState>(() => initialQuotesPage());
  const { editor, preview, deleting, templateOpen, template } = page;
  const [query, setQuery] = useState("");
  const periodLabel = activePeriod?.label;

  const monthQuotes = useMemo(() => quotesInPeriod(data.quotes, activePeriod), [data.quotes, activePeriod]);
  const searchIndex = useMemo(() => quoteSearchIndex(monthQuotes, data), [monthQuotes, data]);
  const shown = useMemo(() => searchQuotes(searchIndex, query), [searchIndex, query]);
  const customerOf = (quote: Quote) => data.customers.find((customer) => customer.id === quote.customerId);
  const convertedInvoice = (quote: Quote) => (quote.convertedInvoiceId ? data.invoices.find((invoice) => invoice.id === quote.convertedInvoiceId) : undefined);

  const ops = createQuoteOperations({ data, setData, setNotice, sender: officeSenderProfile, activePeriod, page, setPage });

  return (
    <>
      <InvoicingPanel title="Angebote">
        <div className="rv-panel-row">
          <p className="rv-muted">
            Angebote für {periodLabel ?? "den aktiven Monat"} erstellen, prüfen und angenommene Angebote direkt in Rechnungen umwandeln.
          </p>
          <div className="rv-actions">
            <button type="button" className="rv-button rv-button-ghost" onClick={() => ops.update({ templateOpen: true })}>
              E-Mail-Text
            </button>
            <button type="button" className="rv-button" onClick={ops.openNew}>
              Neues Angebot
            </button>
          </div>
        </div>
        <ListSearch
          id="quote-search"
          label="Angebote suchen"
          value={query}
          placeholder="Angebotsnummer, Kunde, Betrag oder Datum suchen..."
          onChange={setQuery}
          found={`${shown.length} von ${monthQuotes.length} Angeboten in ${periodLabel ?? "diesem Monat"} gefunden.`}
        />
        {monthQuotes.length === 0 ? (
          <div className="rv-empty-box">
            <strong>Keine Angebote in {periodLabel ?? "diesem Monat"}.</strong>
            <p className="rv-muted">Lege ein Angebot für diesen Bearbeitungsmonat an und wandle es bei Zusage direkt in eine Rechnung um.</p>
            <button type="button" className="rv-button" onClick={ops.openNew}>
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
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.edit(quote)}>
                      Bearbeiten
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.previewQuote(quote, customer)}>
                      Vorschau
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.saveQuotePdf(quote, customer)}>
                      PDF
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.prepareQuoteMail(quote, customer)}>
                      E-Mail
                    </button>
                    <button type="button" className="rv-button rv-button-ghost rv-small rv-danger" onClick={() => ops.update({ deleting: quote })}>
                      Löschen
                    </button>
                    <button type="button" className="rv-button rv-small" disabled={!!invoice} onClick={() => ops.convert(quote)}>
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
          onChange={ops.changeEditorQuote}
          onClose={() => ops.update({ editor: null })}
          onPreview={ops.previewQuote}
          onPrint={ops.saveQuotePdf}
          onMailDraft={ops.prepareQuoteMail}
          onSave={ops.saveEditor}
        />
      )}
      {preview && <DocumentPreviewModal preview={preview} onClose={() => ops.update({ preview: null })} />}
      {deleting && <DeleteQuoteDialog quote={deleting} onClose={() => ops.update({ deleting: null })} onConfirm={ops.confirmDelete} />}
      {templateOpen && <MailTemplateDialog kind="quote" template={template} onClose={() => ops.update({ templateOpen: false })} onSave={ops.saveTemplate} />}
    </>
  );
}

// The editor of a quote: customer (chosen or made in the same step), number, dates and items with
// net or gross prices. Preview, PDF and e-mail take the quote as it stands; saving is the caller's.

import { useState } from "react";
import { checkQuote, QUICK_CUSTOMER_NAME_MESSAGE, saveBlockMessage, type PriceEntry } from "../editorRules";
import { makeCustomer, makeInvoiceItem } from "../invoicingRules";
import type { Customer, Quote } from "../../data/invoicingTypes";
import { CustomerChoice, ItemRows, QuickCustomerBox, TotalsBar } from "./editorParts";
import { DateInput, DialogHead, InvoicingDialog, TextInput } from "./widgets";

export interface QuoteEditorProps {
  quote: Quote;
  customers: readonly Customer[];
  mode: "new" | "edit";
  onChange: (quote: Quote) => void;
  onClose: () => void;
  onPreview: (quote: Quote, customer: Customer | undefined) => void;
  onPrint: (quote: Quote, customer: Customer | undefined) => void;
  onMailDraft: (quote: Quote, customer: Customer | undefined) => void;
  onSave: (newCustomer?: Customer) => void;
}

export function QuoteEditor({ quote, customers, mode, onChange, onClose, onPreview, onPrint, onMailDraft, onSave }: QuoteEditorProps) {
  const [quickOn, setQuickOn] = useState(false);
  const [quick, setQuick] = useState<Customer>(() => ({ ...makeCustomer(), paymentTermsDays: 14 }));
  const [search, setSearch] = useState("");
  const [pickerOpen, setPickerOpen] = useState(mode === "new");
  const [entries, setEntries] = useState<Record<string, PriceEntry>>({});
  const [error, setError] = useState("");
  const chosen = customers.find((customer) => customer.id === quote.customerId);
  const shownCustomer = quickOn ? quick : chosen;
  const set = (patch: Partial<Quote>) => onChange({ ...quote, ...patch });
  const title = mode === "edit" ? "Angebot bearbeiten" : "Neues Angebot erstellen";

  const save = () => {
    if (quickOn && !quick.companyName.trim()) {
      setError(QUICK_CUSTOMER_NAME_MESSAGE);
      return;
    }
    const blocked = saveBlockMessage(checkQuote(quickOn ? { ...quote, customerId: quick.id } : quote));
    if (blocked) {
      setError(blocked);
      return;
    }
    setError("");
    onSave(quickOn ? quick : undefined);
  };

  const addItem = () => {
    const milliseconds = String(Date.now());
    set({ items: [...quote.items, { ...makeInvoiceItem(`quote-${milliseconds}`), description: "Leistung / Produkt" }] });
  };

  return (
    <InvoicingDialog label={title} onClose={onClose} wide>
      <DialogHead
        eyebrow="Angebote"
        title={title}
        text="Kunde, Gültigkeit und Positionen erfassen. Danach kannst du Vorschau, PDF und E-Mail nutzen."
        onClose={onClose}
      />
      <div className="rv-dialog-scroll">
        <section className="rv-section" aria-label="Angebotsdaten">
          <h3>Angebotsdaten</h3>
          <p className="rv-muted">Kunde, Angebotsnummer, Datum und Gültigkeit.</p>
          {!quickOn && (
            <CustomerChoice
              kind="quote"
              customers={customers}
              chosen={chosen}
              mode={mode}
              pickerOpen={pickerOpen}
              search={search}
              onSearch={setSearch}
              onPickerOpen={setPickerOpen}
              onChoose={(customer) => {
                set({ customerId: customer.id });
                setPickerOpen(false);
                setSearch("");
              }}
            />
          )}
          <QuickCustomerBox kind="quote" on={quickOn} customer={quick} onToggle={() => setQuickOn(!quickOn)} onChange={setQuick} />
          <div className="rv-grid rv-grid-3">
            <TextInput label="Angebotsnummer" value={quote.quoteNumber} onChange={(quoteNumber) => set({ quoteNumber })} />
            <DateInput label="Angebotsdatum" value={quote.quoteDate} onChange={(quoteDate) => set({ quoteDate })} />
            <DateInput label="Gültig bis" value={quote.validUntil} onChange={(validUntil) => set({ validUntil })} />
          </div>
          <TextInput label="Interne Notiz optional" value={quote.note} onChange={(note) => set({ note })} />
        </section>
        <section className="rv-section" aria-label="Positionen">
          <h3>Positionen</h3>
          <p className="rv-muted">Leistungen, Preise und Umsatzsteuer für das Angebot.</p>
          <ItemRows items={quote.items} entries={entries} onItems={(items) => set({ items })} onEntries={setEntries} onAdd={addItem} />
        </section>
        <TotalsBar items={quote.items} />
        {error && (
          <p className="rv-status rv-status-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={() => onPreview(quote, shownCustomer)}>
          Vorschau
        </button>
        <button type="button" className="rv-button rv-button-ghost" onClick={() => onPrint(quote, shownCustomer)}>
          Drucken / PDF
        </button>
        <button type="button" className="rv-button rv-button-ghost" onClick={() => onMailDraft(quote, shownCustomer)}>
          E-Mail vorbereiten
        </button>
        <span className="rv-spacer" />
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" onClick={save}>
          {quickOn ? "Kunde und Angebot speichern" : "Angebot speichern"}
        </button>
      </div>
    </InvoicingDialog>
  );
}

// The form of an e-credit note: the credited invoice (picked from the month's invoices), the
// gross amount, the rate and the reason. Saving is the caller's; amounts are kept as typed.

import { formatEuro } from "../../data/money";
import { normalizeSearchText } from "../../rules/search";
import { formatGermanDate } from "../../data/calendarDate";
import { invoiceGross } from "../creditNotes";
import type { CreditNote, Customer, Invoice } from "../types";
import { DialogHead, InvoicingDialog, TextInput } from "./widgets";

const PICKER_LIMIT = 8;

export function pickerInvoices(invoices: readonly Invoice[], customers: readonly Customer[], search: string): Invoice[] {
  const query = normalizeSearchText(search);
  const byId = new Map(customers.map((customer) => [customer.id, customer]));
  return invoices
    .filter((invoice) => {
      const customer = byId.get(invoice.customerId);
      const text = [invoice.invoiceNumber, customer?.companyName, customer?.contactName, formatEuro(invoiceGross(invoice)), formatGermanDate(invoice.invoiceDate)]
        .filter(Boolean)
        .join(" ");
      return normalizeSearchText(text).includes(query);
    })
    .slice(0, PICKER_LIMIT);
}

export interface CreditNoteDialogProps {
  note: CreditNote;
  mode: "new" | "edit";
  invoices: readonly Invoice[];
  customers: readonly Customer[];
  pickerOpen: boolean;
  pickerSearch: string;
  onPickerOpen: (open: boolean) => void;
  onPickerSearch: (text: string) => void;
  onPick: (invoice: Invoice) => void;
  onChange: (note: CreditNote) => void;
  onClose: () => void;
  onSave: () => void;
}

export function CreditNoteDialog(props: CreditNoteDialogProps) {
  const { note, mode, invoices, customers, pickerOpen, pickerSearch, onPickerOpen, onPickerSearch, onPick, onChange, onClose, onSave } = props;
  const chosen = invoices.find((invoice) => invoice.id === note.invoiceId);
  const customerOf = (invoice: Invoice | undefined) => customers.find((customer) => customer.id === invoice?.customerId);
  const chosenCustomer = customerOf(chosen);
  const showPicker = mode === "new" || pickerOpen;
  const cards = showPicker ? pickerInvoices(invoices, customers, pickerSearch) : [];
  const setDraft = (field: keyof CreditNote["draft"], value: string) => onChange({ ...note, draft: { ...note.draft, [field]: value } });
  const title = mode === "new" ? "Neue E-Gutschrift erstellen" : "E-Gutschrift bearbeiten";
  return (
    <InvoicingDialog label={title} onClose={onClose} wide>
      <DialogHead
        eyebrow="E-Gutschrift"
        title={title}
        text={
          mode === "new"
            ? "Wähle eine vorhandene Rechnung aus und passe Betrag, Steuersatz und Grund an."
            : "Prüfe Betrag, Steuersatz und Grund. Die Ausgangsrechnung kannst du bei Bedarf wechseln."
        }
        onClose={onClose}
        closeLabel="Schließen"
      />
      <div className="rv-choice-card">
        <span className="rv-field-label">Ausgangsrechnung</span>
        <strong>{chosen?.invoiceNumber ?? "Keine Rechnung gewählt"}</strong>
        <span className="rv-muted">
          {chosenCustomer?.companyName || "Kunde fehlt"} · {formatEuro(chosen ? invoiceGross(chosen) : 0)}
        </span>
        {chosen && <span className="rv-mark">ausgewählt</span>}
        {mode === "edit" && (
          <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => onPickerOpen(!pickerOpen)}>
            {pickerOpen ? "Auswahl schließen" : "Rechnung wechseln"}
          </button>
        )}
      </div>
      {showPicker && (
        <div className="rv-picker">
          <input type="search" aria-label="Rechnung suchen" value={pickerSearch} placeholder="Rechnung, Kunde, Betrag oder Datum suchen..." onChange={(event) => onPickerSearch(event.target.value)} />
          {cards.length === 0 ? (
            <p className="rv-muted">Keine passende Rechnung gefunden.</p>
          ) : (
            <div className="rv-picker-cards">
              {cards.map((invoice) => (
                <button
                  type="button"
                  key={invoice.id}
                  className={`rv-picker-card${invoice.id === note.invoiceId ? " rv-chosen" : ""}`}
                  onClick={() => onPick(invoice)}
                >
                  <strong>{invoice.invoiceNumber}</strong>
                  <span>{customerOf(invoice)?.companyName || "Kunde fehlt"}</span>
                  <span className="rv-muted">
                    {formatGermanDate(invoice.invoiceDate)} · {formatEuro(invoiceGross(invoice))}
                  </span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      <dl className="rv-facts">
        <div>
          <dt className="rv-field-label">Kunde</dt>
          <dd>{chosenCustomer?.companyName || "Kunde fehlt"}</dd>
        </div>
        <div>
          <dt className="rv-field-label">Rechnungsbetrag</dt>
          <dd>{formatEuro(chosen ? invoiceGross(chosen) : 0)}</dd>
        </div>
        <div>
          <dt className="rv-field-label">Gutschrift-Nr.</dt>
          <dd>{note.creditNoteNumber}</dd>
        </div>
      </dl>
      <div className="rv-grid rv-grid-3">
        <TextInput label="Gutschriftsbetrag brutto" value={note.draft.gross} onChange={(value) => setDraft("gross", value)} />
        <label className="rv-field">
          <span className="rv-field-label">USt</span>
          <span className="rv-suffixed">
            <input type="number" min={0} step={0.01} value={note.draft.vatRate} onChange={(event) => setDraft("vatRate", event.target.value)} />
            <span className="rv-suffix">%</span>
          </span>
        </label>
        <TextInput label="Grund / Beschreibung" value={note.draft.reason} onChange={(value) => setDraft("reason", value)} />
      </div>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" onClick={onSave}>
          E-Gutschrift speichern
        </button>
      </div>
    </InvoicingDialog>
  );
}

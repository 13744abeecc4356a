// The pieces both editors share: the customer choice with its picker, the quick customer made in
// the same step, the line items with net or gross prices, and the totals bar.

import { invoiceTotals } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { postcodeCity } from "../customerForm";
import { changeVatRate, shownPrice, switchPriceMode, typePrice, type PriceEntry, type PriceMode } from "../editorRules";
import { pickerCustomers } from "../officeFigures";
import type { Customer, InvoiceItem } from "../types";
import { ContactNameFields } from "./ContactNameFields";
import { DecimalInput, NumberInput, TextInput, TotalsFigure } from "./widgets";

export type DocumentKind = "invoice" | "quote";

export function CustomerChoice({ kind, customers, chosen, mode, pickerOpen, search, onSearch, onPickerOpen, onChoose }: {
  kind: DocumentKind;
  customers: readonly Customer[];
  chosen: Customer | undefined;
  mode: "new" | "edit";
  pickerOpen: boolean;
  search: string;
  onSearch: (search: string) => void;
  onPickerOpen: (open: boolean) => void;
  onChoose: (customer: Customer) => void;
}) {
  const details = chosen ? [chosen.contactName, chosen.email, chosen.city].filter(Boolean).join(" · ") : "";
  const matches = pickerOpen ? pickerCustomers(customers, search) : [];
  return (
    <div className="rv-choice">
      <div className={`rv-choice-card${chosen ? " rv-chosen" : ""}`}>
        <div>
          <p className="rv-eyebrow">Kunde auswählen</p>
          <strong>{chosen?.companyName || "Noch kein Kunde gewählt"}</strong>
          <p className="rv-muted">{chosen ? details || "Kundendaten vorhanden" : "Suche oder wähle einen bestehenden Kunden aus."}</p>
        </div>
        <div className="rv-actions">
          {chosen && <span className="rv-mark">ausgewählt</span>}
          {mode === "edit" &&
            (pickerOpen ? (
              <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => onPickerOpen(false)}>
                Auswahl schließen
              </button>
            ) : (
              <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => onPickerOpen(true)}>
                Kunde wechseln
              </button>
            ))}
        </div>
      </div>
      {pickerOpen && (
        <div className="rv-picker">
          <input
            type="search"
            aria-label="Kunde suchen"
            value={search}
            placeholder="Kunde, Kontakt, E-Mail oder Ort suchen..."
            onChange={(event) => onSearch(event.target.value)}
          />
          {matches.length === 0 ? (
            <p className="rv-muted">
              {kind === "invoice"
                ? "Kein Kunde gefunden. Du kannst den Kunden direkt mit dieser Rechnung neu anlegen."
                : "Kein Kunde gefunden. Du kannst den Kunden direkt mit diesem Angebot neu anlegen."}
            </p>
          ) : (
            <div className="rv-picker-cards">
              {matches.map((customer) => (
                <button
                  key={customer.id}
                  type="button"
                  className={`rv-picker-card${customer.id === chosen?.id ? " rv-chosen" : ""}`}
                  aria-pressed={customer.id === chosen?.id}
                  onClick={() => onChoose(customer)}
                >
                  <strong>{customer.companyName || "Ohne Firmenname"}</strong>
                  <span>{customer.contactName}</span>
                  <span>{customer.email}</span>
                  <span>{[customer.postalCode, customer.city].filter(Boolean).join(" ")}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

export function QuickCustomerBox({ kind, on, customer, onToggle, onChange, onTermsChange }: {
  kind: DocumentKind;
  on: boolean;
  customer: Customer;
  onToggle: () => void;
  onChange: (customer: Customer) => void;
  /** Invoice only: the quick customer's term, which is also the invoice's. */
  onTermsChange?: (days: number) => void;
}) {
  const document = kind === "invoice" ? "Rechnung" : "Angebot";
  const title = !on ? "Kunde noch nicht vorhanden?" : kind === "invoice" ? "Kunde wird mit dieser Rechnung neu angelegt" : "Kunde wird mit diesem Angebot neu angelegt";
  const set = (patch: Partial<Customer>) => onChange({ ...customer, ...patch });
  const changePostcode = (postalCode: string) => {
    const found = postcodeCity(postalCode);
    onChange({ ...customer, postalCode, ...(found && !customer.city.trim() ? { city: found } : {}) });
  };
  return (
    <div className={`rv-quick${on ? " rv-quick-on" : ""}`}>
      <div className="rv-panel-row">
        <div>
          <strong>{title}</strong>
          <p className="rv-muted">Lege Kunde und {document} in einem Schritt an, ohne vorher zur Kundenliste zu wechseln.</p>
        </div>
        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={onToggle}>
          {on ? "Bestehenden Kunden wählen" : "+ Kunde direkt erstellen"}
        </button>
      </div>
      {on && (
        <div className="rv-grid">
          <TextInput label="Firma / Name" value={customer.companyName} onChange={(companyName) => set({ companyName })} />
          <ContactNameFields contactName={customer.contactName} onChange={(contactName) => set({ contactName })} />
          <TextInput label="E-Mail" type="email" value={customer.email} onChange={(email) => set({ email })} />
          <TextInput label="Straße" value={customer.street} onChange={(street) => set({ street })} />
          <TextInput label="PLZ" value={customer.postalCode} onChange={changePostcode} />
          <TextInput label="Ort" value={customer.city} onChange={(city) => set({ city })} />
          <TextInput label="Land" value={customer.country} onChange={(country) => set({ country })} />
          <TextInput label="USt-ID / Steuernummer optional" value={customer.vatId ?? ""} onChange={(vatId) => set({ vatId })} />
          {onTermsChange && (
            <>
              <TextInput
                label="Leitweg-ID / Buyer Reference optional"
                value={customer.buyerReference ?? ""}
                onChange={(buyerReference) => set({ buyerReference })}
              />
              <NumberInput label="Zahlungsziel Kunde" suffix="Tage" value={customer.paymentTermsDays} onChange={onTermsChange} />
            </>
          )}
        </div>
      )}
    </div>
  );
}

export function ItemRows({ items, entries, onItems, onEntries, onAdd }: {
  items: readonly InvoiceItem[];
  entries: Readonly<Record<string, PriceEntry>>;
  onItems: (items: InvoiceItem[]) => void;
  onEntries: (entries: Record<string, PriceEntry>) => void;
  onAdd: () => void;
}) {
  const replace = (index: number, item: InvoiceItem) => onItems(items.map((candidate, at) => (at === index ? item : candidate)));
  const setEntry = (id: string, entry: PriceEntry) => onEntries({ ...entries, [id]: entry });
  return (
    <div className="rv-items">
      <div className="rv-panel-row">
        <span />
        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={onAdd}>
          Position hinzufügen
        </button>
      </div>
      {items.map((item, index) => {
        const entry = entries[item.id] ?? { mode: "net" as PriceMode };
        return (
          <div className="rv-item" key={item.id} role="group" aria-label={`Position ${index + 1}`}>
            <TextInput label="Beschreibung" value={item.description} onChange={(description) => replace(index, { ...item, description })} />
            <NumberInput label="Menge" value={item.quantity} onChange={(quantity) => replace(index, { ...item, quantity })} />
            <label className="rv-field">
              <span className="rv-field-label">Preisart</span>
              <select
                value={entry.mode}
                onChange={(event) => setEntry(item.id, switchPriceMode(item, event.target.value as PriceMode))}
              >
                <option value="net">Netto</option>
                <option value="gross">Brutto</option>
              </select>
            </label>
            <DecimalInput
              label={`Einzelpreis ${entry.mode === "gross" ? "brutto" : "netto"}`}
              suffix="EUR"
              value={shownPrice(item, entry)}
              onChange={(text) => {
                const typed = typePrice(item, entry, text);
                setEntry(item.id, typed.entry);
                replace(index, typed.item);
              }}
            />
            <NumberInput label="USt" suffix="%" value={item.vatRate} onChange={(rate) => replace(index, changeVatRate(item, entry, rate))} />
            {items.length > 1 && (
              <button
                type="button"
                className="rv-icon-button rv-danger rv-item-delete"
                title="Position löschen"
                aria-label="Position löschen"
                onClick={() => onItems(items.filter((_, at) => at !== index))}
              >
                Löschen
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}

export function TotalsBar({ items }: { items: readonly InvoiceItem[] }) {
  const totals = invoiceTotals(items);
  return (
    <div className="rv-totals">
      <TotalsFigure label="Netto" value={formatEuro(totals.net)} />
      <TotalsFigure label="USt" value={formatEuro(totals.vat)} />
      <TotalsFigure label="Brutto" value={formatEuro(totals.gross)} />
    </div>
  );
}

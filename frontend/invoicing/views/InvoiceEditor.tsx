// The editor of a draft invoice: customer (chosen or made in the same step), dates, payment
// term, items with net or gross prices and the totals; a new draft can be filled from a document
// the provider reads. Every edit goes to the caller at once; saving is the caller's.

import { useEffect, useRef, useState } from "react";
import { isProviderMissing, requestOfficeInvoiceExtraction } from "../../data/providerClient";
import {
  applyInvoiceExtraction,
  checkInvoice,
  QUICK_CUSTOMER_NAME_MESSAGE,
  readProviderAnswer,
  saveBlockMessage,
  type PriceEntry,
} from "../editorRules";
import { makeCustomer, makeInvoiceItem } from "../invoicingRules";
import type { Customer, Invoice } from "../../data/invoicingTypes";
import { IDLE_STATUS, StatusLine, type Status } from "./CustomerDialog";
import { CustomerChoice, ItemRows, QuickCustomerBox, TotalsBar } from "./editorParts";
import { FileReadButton } from "./FileReadButton";
import { DateInput, DialogHead, InvoicingDialog, NumberInput, TextInput } from "./widgets";

const READ_FAILED = "Rechnung konnte nicht gelesen werden. Bitte manuell eintragen.";

export interface InvoiceEditorProps {
  invoice: Invoice;
  customers: readonly Customer[];
  mode: "new" | "edit";
  onChange: (invoice: Invoice) => void;
  onClose: () => void;
  onPreview: (invoice: Invoice, customer: Customer | undefined) => void;
  onSave: (newCustomer?: Customer) => void;
}

export function InvoiceEditor({ invoice, customers, mode, onChange, onClose, onPreview, onSave }: InvoiceEditorProps) {
  const [quickOn, setQuickOn] = useState(false);
  const [quick, setQuick] = useState<Customer>(() => ({ ...makeCustomer(), paymentTermsDays: invoice.paymentTermsDays }));
  const [search, setSearch] = useState("");
  const [pickerOpen, setPickerOpen] = useState(mode === "new");
  const [entries, setEntries] = useState<Record<string, PriceEntry>>({});
  const [status, setStatus] = useState<Status>(IDLE_STATUS);
  const providerMissing = isProviderMissing();
  // The draft and quick customer as they are now, for a reading that ends after the user typed on.
  const current = useRef({ invoice, quick });
  useEffect(() => {
    current.current = { invoice, quick };
  });
  const chosen = customers.find((customer) => customer.id === invoice.customerId);
  const shownCustomer = quickOn ? quick : chosen;
  const set = (patch: Partial<Invoice>) => onChange({ ...invoice, ...patch });
  const title = mode === "edit" ? "Rechnung bearbeiten" : "Neue Rechnung erstellen";

  const toggleQuick = () => {
    if (!quickOn) setQuick({ ...quick, paymentTermsDays: invoice.paymentTermsDays });
    setQuickOn(!quickOn);
  };

  const save = () => {
    if (quickOn && !quick.companyName.trim()) {
      setStatus({ kind: "error", text: QUICK_CUSTOMER_NAME_MESSAGE });
      return;
    }
    const blocked = saveBlockMessage(checkInvoice(quickOn ? { ...invoice, customerId: quick.id } : invoice));
    if (blocked) {
      setStatus({ kind: "error", text: blocked });
      return;
    }
    onSave(quickOn ? quick : undefined);
  };

  const readDocument = async (file: File) => {
    setStatus({ kind: "loading", text: `Dokument "${file.name}" wird gelesen und Rechnung wird vorbereitet...` });
    const form = new FormData();
    form.append("file", file);
    const reading = await readProviderAnswer(() => requestOfficeInvoiceExtraction(form), READ_FAILED);
    if (!reading.ok) {
      setStatus({ kind: "error", text: reading.message });
      return;
    }
    const intake = applyInvoiceExtraction(current.current.invoice, customers, current.current.quick, reading.extraction, String(Date.now()));
    if (intake.quickCustomer) {
      setQuick(intake.quickCustomer);
      setQuickOn(true);
    }
    setEntries({});
    onChange(intake.invoice);
    setStatus(
      intake.warnings.length > 0 || !intake.knownCustomer
        ? { kind: "error", text: "Rechnung vorbefüllt. Bitte Kunde, Positionen und Steuer kurz prüfen." }
        : { kind: "success", text: "Rechnung wurde erkannt und vorbefüllt. Bitte kurz prüfen und speichern." },
    );
  };

  return (
    <InvoicingDialog label={title} onClose={onClose} wide>
      <DialogHead
        eyebrow="Rechnungen"
        title={title}
        text={
          mode === "edit"
            ? "Rechnungsdaten, Positionen und Status prüfen und speichern."
            : "Rechnung manuell anlegen oder per KI aus PDF, Foto, Auftrag oder alter Rechnung vorfüllen."
        }
        onClose={onClose}
      />
      <div className="rv-dialog-scroll">
        {mode === "new" && (
          <section className={`rv-reading${providerMissing ? " rv-reading-off" : ""}`} aria-label="Rechnung per KI vorbereiten">
            <p className="rv-eyebrow">Rechnung per KI vorbereiten</p>
            {providerMissing ? (
              <>
                <h3>Auslesung in der Desktop-App noch nicht verbunden</h3>
                <p className="rv-muted">
                  Die Rechnung kann manuell angelegt werden. Automatische KI-Auslesung wird erst aktiviert, wenn sie lokal oder über einen produktiven
                  TOLMEK-Dienst angebunden ist.
                </p>
                <FileReadButton label="Auslesung nicht verbunden" disabled onFile={() => undefined} />
              </>
            ) : (
              <>
                <h3>PDF, Foto, Auftrag oder alte Rechnung auslesen</h3>
                <p className="rv-muted">Die KI füllt Kunde, Datum, Positionen, Preise und Steuer vor. Danach bitte kurz prüfen und speichern.</p>
                <FileReadButton label="Datei auslesen" disabled={status.kind === "loading"} onFile={(file) => void readDocument(file)} />
              </>
            )}
          </section>
        )}
        <StatusLine status={status} />
        <section className="rv-section" aria-label="Rechnungsdaten">
          <h3>Rechnungsdaten</h3>
          <p className="rv-muted">Kunde, Datum, Zahlungsziel und Status.</p>
          {!quickOn && (
            <CustomerChoice
              kind="invoice"
              customers={customers}
              chosen={chosen}
              mode={mode}
              pickerOpen={pickerOpen}
              search={search}
              onSearch={setSearch}
              onPickerOpen={setPickerOpen}
              onChoose={(customer) => set({ customerId: customer.id, paymentTermsDays: customer.paymentTermsDays })}
            />
          )}
          <QuickCustomerBox
            kind="invoice"
            on={quickOn}
            customer={quick}
            onToggle={toggleQuick}
            onChange={setQuick}
            onTermsChange={(paymentTermsDays) => {
              setQuick({ ...quick, paymentTermsDays });
              set({ paymentTermsDays });
            }}
          />
          <div className="rv-grid rv-grid-4">
            <TextInput label="Entwurfsnummer" value={invoice.invoiceNumber} readOnly />
            <NumberInput label="Zahlungsziel" suffix="Tage" value={invoice.paymentTermsDays} onChange={(paymentTermsDays) => set({ paymentTermsDays })} />
            <DateInput label="Rechnungsdatum" value={invoice.invoiceDate} onChange={(invoiceDate) => set({ invoiceDate })} />
            <DateInput label="Leistungsdatum" value={invoice.serviceDate} onChange={(serviceDate) => set({ serviceDate })} />
          </div>
          <p className="rv-status-line">
            Status <span className="rv-badge rv-status-draft">Entwurf</span>
          </p>
          <TextInput label="Interne Notiz optional" value={invoice.note} onChange={(note) => set({ note })} />
        </section>
        <section className="rv-section" aria-label="Positionen">
          <h3>Positionen</h3>
          <p className="rv-muted">Leistungen, Preise und Umsatzsteuer.</p>
          <ItemRows
            items={invoice.items}
            entries={entries}
            onItems={(items) => set({ items })}
            onEntries={setEntries}
            onAdd={() => set({ items: [...invoice.items, makeInvoiceItem(String(Date.now()))] })}
          />
        </section>
        <TotalsBar items={invoice.items} />
      </div>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={() => onPreview(invoice, shownCustomer)}>
          Vorschau
        </button>
        <span className="rv-spacer" />
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" onClick={save}>
          {quickOn ? "Kunde und Rechnung speichern" : "Rechnung speichern"}
        </button>
      </div>
    </InvoicingDialog>
  );
}

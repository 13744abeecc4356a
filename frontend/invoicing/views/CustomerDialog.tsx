// The dialog that creates and edits a customer, with the city proposed for a postcode and a
// customer read from a document. The record belongs to the caller; saving is the caller's.

import { useEffect, useRef, useState } from "react";
import { requestCustomerExtraction } from "../../data/providerClient";
import { applyCustomerExtraction, EMPTY_CITY_MEMORY, withPostcode, withTypedCity, type CityMemory } from "../customerForm";
import { readProviderAnswer } from "../editorRules";
import type { Customer } from "../../data/invoicingTypes";
import { ContactNameFields } from "./ContactNameFields";
import { FileReadButton } from "./FileReadButton";
import { DialogHead, InvoicingDialog, NumberInput, TextInput } from "./widgets";

export type StatusKind = "idle" | "loading" | "success" | "error";

export interface Status {
  kind: StatusKind;
  text: string;
}

export const IDLE_STATUS: Status = { kind: "idle", text: "" };

const READ_FAILED = "Kundendaten konnten nicht gelesen werden. Bitte manuell eintragen.";

export interface CustomerDialogProps {
  customer: Customer;
  mode: "new" | "edit";
  onChange: (customer: Customer) => void;
  onClose: () => void;
  onSave: () => void;
}

export function StatusLine({ status }: { status: Status }) {
  if (!status.text) return null;
  return (
    <p className={`rv-status rv-status-${status.kind}`} role={status.kind === "error" ? "alert" : "status"}>
      {status.text}
    </p>
  );
}

export function CustomerDialog({ customer, mode, onChange, onClose, onSave }: CustomerDialogProps) {
  const [status, setStatus] = useState<Status>(IDLE_STATUS);
  const [memory, setMemory] = useState<CityMemory>(EMPTY_CITY_MEMORY);
  // The record as it is now, for a reading that ends after the user typed on.
  const current = useRef(customer);
  useEffect(() => {
    current.current = customer;
  });
  const set = (patch: Partial<Customer>) => onChange({ ...customer, ...patch });
  const title = mode === "edit" ? "Kunde bearbeiten" : "Neuen Kunden anlegen";

  const changePostcode = (postalCode: string) => {
    const next = withPostcode(customer, postalCode, memory);
    setMemory(next.memory);
    onChange(next.customer);
  };
  const changeCity = (city: string) => {
    const next = withTypedCity(customer, city, memory);
    setMemory(next.memory);
    onChange(next.customer);
  };

  const readDocument = async (file: File) => {
    setStatus({ kind: "loading", text: `Dokument "${file.name}" wird gelesen und Kundendaten werden gesucht...` });
    const form = new FormData();
    form.append("file", file);
    const reading = await readProviderAnswer(() => requestCustomerExtraction(form), READ_FAILED);
    if (!reading.ok) {
      setStatus({ kind: "error", text: reading.message });
      return;
    }
    const intake = applyCustomerExtraction(current.current, reading.extraction);
    onChange(intake.customer);
    if (intake.recognisedCity) setMemory({ autoCity: intake.recognisedCity, note: `Ort erkannt: ${intake.recognisedCity}` });
    setStatus(
      intake.warnings.length > 0
        ? { kind: "error", text: "Kundendaten vorbefüllt. Bitte markierte Hinweise prüfen." }
        : { kind: "success", text: "Kundendaten wurden erkannt und vorbefüllt. Bitte kurz prüfen und speichern." },
    );
  };

  return (
    <InvoicingDialog label={title} onClose={onClose} wide>
      <DialogHead
        eyebrow="Kundenverwaltung"
        title={title}
        text="Diese Daten werden für Angebote, Rechnungen, Zahlungsziel und spätere Auswertungen genutzt."
        onClose={onClose}
      />
      <div className="rv-dialog-scroll">
        <section className="rv-section" aria-label="Firma & Kontakt">
          <h3>Firma & Kontakt</h3>
          <p className="rv-muted">Wer bekommt Angebot oder Rechnung?</p>
          <div className="rv-grid">
            <TextInput label="Firma" value={customer.companyName} onChange={(companyName) => set({ companyName })} />
            <ContactNameFields contactName={customer.contactName} onChange={(contactName) => set({ contactName })} />
            <TextInput label="E-Mail" type="email" value={customer.email} onChange={(email) => set({ email })} />
          </div>
        </section>
        <section className="rv-section" aria-label="Adresse">
          <h3>Adresse</h3>
          <p className="rv-muted">Anschrift für Rechnungsdokumente.</p>
          <p className="rv-hint">E-Rechnung: Straße, PLZ, Ort und Land werden für eine gültige XRechnung benötigt.</p>
          <div className="rv-grid">
            <TextInput label="Straße" value={customer.street} onChange={(street) => set({ street })} />
            <TextInput label="PLZ" value={customer.postalCode} onChange={changePostcode} />
            <TextInput label="Ort" value={customer.city} onChange={changeCity} />
            <TextInput label="Land" value={customer.country} onChange={(country) => set({ country })} />
          </div>
          {memory.note && <p className="rv-city-note">{memory.note}</p>}
        </section>
        <section className="rv-section" aria-label="Rechnung & Steuer">
          <h3>Rechnung & Steuer</h3>
          <p className="rv-muted">Standardwerte für neue Rechnungen.</p>
          <div className="rv-grid">
            <NumberInput
              label="Zahlungsziel"
              suffix="Tage"
              value={customer.paymentTermsDays}
              onChange={(paymentTermsDays) => set({ paymentTermsDays })}
            />
            <TextInput label="USt-ID optional" value={customer.vatId ?? ""} onChange={(vatId) => set({ vatId })} />
          </div>
          <div className="rv-highlight">
            <TextInput
              label="Leitweg-ID / Buyer Reference optional"
              value={customer.buyerReference ?? ""}
              onChange={(buyerReference) => set({ buyerReference })}
            />
            <p className="rv-muted">Wichtig für E-Rechnung: Bei vielen öffentlichen Auftraggebern ist diese Nummer Pflicht.</p>
          </div>
          <p className="rv-muted">Neue Rechnungen übernehmen automatisch das Zahlungsziel dieses Kunden.</p>
        </section>
        <section className="rv-section rv-reading" aria-label="Kunde per Foto oder PDF anlegen">
          <h3>Kunde per Foto oder PDF anlegen</h3>
          <p className="rv-reading-heading">Alte Rechnung, Angebot oder Adressfoto auslesen</p>
          <p className="rv-muted">
            Die KI sucht den Rechnungsempfänger oder Angebotsempfänger und füllt die Kundendaten oben vor. Bitte danach kurz prüfen.
          </p>
          <FileReadButton label="Datei auslesen" disabled={status.kind === "loading"} onFile={(file) => void readDocument(file)} />
          <StatusLine status={status} />
        </section>
      </div>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" onClick={onSave}>
          Kunden speichern
        </button>
      </div>
    </InvoicingDialog>
  );
}

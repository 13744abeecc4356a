// The sales view: the form that books a gross amount at one rate as a month total or a single
// entry, with net and VAT worked out while the user types, and the table of the active month's
// entries, each of which can be edited or deleted. The page's changes are the sales operations'.

import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { dispatchPeriodSelection } from "../../data/periods";
import type { SalesEntry } from "../../data/types";
import { formatMoney } from "../../data/money";
import type { SalesForm } from "../frame";
import { salesPreview } from "../formFigures";
import { chooseEntryType, salesTableCells, salesTableHeaders, salesTableRates, type SalesEntryType } from "../sales";
import { Panel, TableHead, TextField, VatRateButtons } from "../widgets/basics";
import { useWorkArea } from "../WorkAreaContext";
import { createSalesOperations } from "./salesOperations";

const FORM_ID = "umsatz-formular";

const ENTRY_TYPES: ReadonlyArray<{ value: SalesEntryType; label: string; detail: string }> = [
  { value: "month", label: "Monatsumsatz", detail: "ein Betrag für den Monat" },
  { value: "day", label: "Tages-/Einzeleintrag", detail: "optional für einzelne Tage" },
];

/** Scrolls the form into view 50 ms after an entry was opened for editing; the scroll is dropped when the page goes. */
function useScrollToForm(): () => void {
  const pending = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(pending.current), []);
  return useCallback(() => {
    clearTimeout(pending.current);
    pending.current = setTimeout(() => document.getElementById(FORM_ID)?.scrollIntoView?.({ behavior: "smooth", block: "start" }), 50);
  }, []);
}

function ComputedFigures({ form, periodId }: { form: SalesForm; periodId: string }) {
  if (!form.gross.trim()) {
    return <p className="wa-note">Gib einen Bruttobetrag ein, dann berechnet TOLMEK Netto und Umsatzsteuer.</p>;
  }
  const entry = salesPreview(periodId, form, form.editingId);
  return (
    <p className="wa-sales-figures">
      <span>
        Netto: <strong>{formatMoney(entry.totalNet)}</strong>
      </span>
      <span>
        USt: <strong>{formatMoney(entry.totalVat)}</strong>
      </span>
      <span>
        Brutto: <strong>{formatMoney(entry.totalGross)}</strong>
      </span>
    </p>
  );
}

export function SalesView() {
  const { figures, document, salesForm: form, setSalesForm, change, requireEditablePeriod, startContextualTour } = useWorkArea();
  // The view shows one business only, so the sales in view are those of the active month.
  const { activePeriod, taxProfile, sales: entries } = figures.scope;
  const editing = Boolean(form.editingId);
  const update = (fields: Partial<SalesForm>) => setSalesForm((current) => ({ ...current, ...fields }));
  const scrollToForm = useScrollToForm();

  const [grossError, setGrossError] = useState("");
  const operations = createSalesOperations({
    data: document.data,
    activePeriod,
    taxProfile,
    form,
    change,
    requireEditablePeriod,
    setSalesForm,
    setGrossError,
    scrollToForm,
    selectPeriod: dispatchPeriodSelection,
  });
  const save = (event: MouseEvent<HTMLButtonElement>) => {
    // Saving is done before the next click arrives; the second click of a double click would
    // book the same sale again.
    if (event.detail > 1) return;
    operations.save();
  };
  const { cancel } = operations;

  return (
    <>
      <Panel id={FORM_ID} tourMark="sales-header" title={editing ? "Umsatz bearbeiten" : "Umsatz erfassen"} className="wa-sales-form">
        <div className="wa-sales-hint">
          <p className="wa-note">
            {
              "Bruttobetrag eingeben, Steuersatz wählen, fertig. Netto und Umsatzsteuer berechnet die App automatisch. Die Steuersätze richten sich nach dem ausgewählten Land des Betriebs."
            }
          </p>
          <button type="button" className="wa-button wa-button-ghost" title="Umsatz-Tour starten" onClick={() => startContextualTour("sales")}>
            Hilfe
          </button>
        </div>
        {editing && (
          <p className="wa-box wa-sales-editing">
            Bearbeitungsmodus aktiv für Umsatz <strong>{form.editingId}</strong>. Speichern aktualisiert den vorhandenen Eintrag.
          </p>
        )}
        <div className="wa-field" role="group" aria-label="Erfassung" data-contextual-tour="sales-entry-type">
          <span className="wa-field-label">Erfassung</span>
          <div className="wa-choice-buttons">
            {ENTRY_TYPES.map((type) => (
              <button
                key={type.value}
                type="button"
                className={form.entryType === type.value ? "wa-choice-button is-active" : "wa-choice-button"}
                aria-pressed={form.entryType === type.value}
                onClick={() => setSalesForm((current) => chooseEntryType(current, type.value, activePeriod))}
              >
                <strong>{type.label}</strong>
                <span>{type.detail}</span>
              </button>
            ))}
          </div>
        </div>
        <VatRateButtons
          label="Steuersatz"
          value={form.vatRate}
          options={taxProfile.salesVatRates}
          onChange={(vatRate) => update({ vatRate })}
          mixed={false}
          round
          buttonName={(rate) => `Steuersatz ${rate} Prozent`}
          tourMark="sales-vat-rate"
        />
        <div className="wa-sales-fields">
          <TextField label={form.entryType === "month" ? "Monatsabschluss" : "Datum"} type="date" value={form.date} onChange={(date) => update({ date })} />
          <TextField label="Beschreibung" value={form.description} onChange={(description) => update({ description })} />
          <TextField
            label="Bruttobetrag"
            value={form.gross}
            error={grossError}
            onChange={(gross) => {
              setGrossError("");
              update({ gross });
            }}
          />
          <TextField label="Notiz / Herkunft optional" value={form.note} onChange={(note) => update({ note })} />
        </div>
        <div className="wa-sales-save" data-contextual-tour="sales-save">
          <ComputedFigures form={form} periodId={activePeriod?.id ?? ""} />
          <div className="wa-actions">
            <button type="button" className="wa-button" onClick={save}>
              {editing ? "Änderungen speichern" : "Umsatz speichern"}
            </button>
            {editing && (
              <button type="button" className="wa-button wa-button-ghost" onClick={cancel}>
                Bearbeitung abbrechen
              </button>
            )}
          </div>
        </div>
      </Panel>
      <SalesTable entries={entries} rates={salesTableRates(taxProfile.salesVatRates)} onEdit={operations.edit} onDelete={operations.remove} />
    </>
  );
}

function SalesTable({
  entries,
  rates,
  onEdit,
  onDelete,
}: {
  entries: readonly SalesEntry[];
  rates: readonly number[];
  onEdit(id: string): void;
  onDelete(id: string): void;
}) {
  const headers = salesTableHeaders(rates);
  // The amount columns run from the first rate's net to the gross total.
  const isAmountColumn = (index: number) => index >= 3 && index < headers.length - 1;
  return (
    <div className="wa-panel wa-table-scroll wa-sales-table" data-contextual-tour="sales-table">
      <table className="wa-table" aria-label="Umsätze des Monats">
        <TableHead headers={[...headers, "Aktion"]} numeric={isAmountColumn} />
        <tbody>
          {entries.map((entry) => (
            <tr key={entry.id}>
              {salesTableCells(entry, rates).map((cell, index) => (
                <td key={index} className={isAmountColumn(index) ? "wa-num" : undefined}>
                  {cell}
                </td>
              ))}
              <td className="wa-row-actions">
                <button type="button" className="wa-button wa-button-ghost" onClick={() => onEdit(entry.id)}>
                  Bearbeiten
                </button>
                <button type="button" className="wa-button wa-button-ghost" onClick={() => onDelete(entry.id)}>
                  Löschen
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

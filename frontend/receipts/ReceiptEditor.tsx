// The receipt editor: a stored receipt or a new one typed in by hand, its links to bank bookings,
// its file, the invoice fields with the rate buttons and the split of a mixed receipt, the
// running figures and the check of what saving would store.

import type { BankTransaction, Receipt } from "../data/types";
import { formatMoney } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { editorHasContent, receiptBankLinks } from "../workarea/formFigures";
import { TextField, VatRateButtons } from "../workarea/widgets/basics";
import { editorFigures, type ReceiptEditorFields } from "./receiptEditing";
import { receiptPreSaveCheck, splitLines, type PreSaveCheck } from "./receiptFigures";

export const EDITOR_ELEMENT_ID = "beleg-formular";

/** What the editor shows of the work area's editor state. */
export interface ReceiptEditorView {
  form: ReceiptEditorFields;
  /** The stored receipt being edited; empty for a new one. */
  editingId: string;
  warnings: string[];
  /** While a file is read. */
  busy: boolean;
}

export interface ReceiptEditorProps {
  editor: ReceiptEditorView;
  message: string;
  receipts: readonly Receipt[];
  bookings: readonly BankTransaction[];
  receiptRates: readonly number[];
  /** The short labels of the warnings. */
  warningLabels(warnings: readonly string[]): string[];
  onChange(fields: Partial<ReceiptEditorFields>): void;
  onMessage(message: string): void;
  onReadFile(file: File | null): void;
  onSave(): void;
  onClose(): void;
  onRemoveManualBooking(): void;
  onUnlink(bookingId: string): void;
}

const bookingLine = (booking: BankTransaction) =>
  `${formatGermanDate(booking.date)} · ${booking.bookingText} · Bank ${formatMoney(Math.abs(booking.amount))}`;

function PreSaveCheckCard({ check, warnings }: { check: PreSaveCheck; warnings: readonly string[] }) {
  return (
    <section className="rc-check" aria-label="Prüfung vor dem Speichern">
      <div className="rc-section-head">
        <div>
          <h3>Prüfung vor dem Speichern</h3>
          <p className="rc-sub">{check.text}</p>
        </div>
        <span className={`wa-badge rc-badge-${check.status}`}>{check.badge}</span>
      </div>
      <ul className="rc-check-rows">
        {check.rows.map((row) => (
          <li key={row.label} className={`rc-check-row rc-check-${row.state}`} data-state={row.state}>
            <span className="rc-check-label">{row.label}</span>
            <span className="rc-check-value">{row.value}</span>
          </li>
        ))}
      </ul>
      {warnings.length > 0 && <p className="rc-sub">{warnings.slice(0, 6).join(" ")}</p>}
    </section>
  );
}

function FilePicker({ label, onFile, disabled }: { label: string; onFile(file: File | null): void; disabled?: boolean }) {
  return (
    <label className={disabled ? "wa-button wa-button-ghost rc-file-button is-disabled" : "wa-button wa-button-ghost rc-file-button"}>
      {label}
      <input
        type="file"
        accept=".pdf,image/*"
        disabled={disabled}
        onChange={(event) => {
          const file = event.target.files?.[0] ?? null;
          event.target.value = "";
          onFile(file);
        }}
      />
    </label>
  );
}

export function ReceiptEditor(props: ReceiptEditorProps) {
  const { editor, message, receipts, bookings, receiptRates, warningLabels, onChange, onMessage, onReadFile, onSave, onClose, onRemoveManualBooking, onUnlink } = props;
  const { form, editingId: editedId, busy, warnings } = editor;
  const editing = Boolean(editedId);
  const edited = editing ? receipts.find((receipt) => receipt.id === editedId) : undefined;
  const figures = editorFigures(form);
  const links = edited ? receiptBankLinks(edited, bookings) : [];
  const formBooking = form.bankTransactionId ? bookings.find((booking) => booking.id === form.bankTransactionId) : undefined;
  const shown = editorHasContent({ fileName: form.fileName, supplier: form.supplier, invoiceDate: form.date, invoiceNumber: form.invoiceNumber }, figures) && !busy;
  const labels = warningLabels(warnings).slice(0, 4);

  return (
    <section id={EDITOR_ELEMENT_ID} className="wa-panel rc-editor" aria-label={editing ? "Eingangsrechnung bearbeiten" : "Eingangsrechnung erfassen"}>
      <header className="rc-drawer-head">
        <div>
          <p className="wa-eyebrow">{editing ? "Beleg bearbeiten" : "Neuer Beleg"}</p>
          <h2>{editing ? "Eingangsrechnung bearbeiten" : "Eingangsrechnung erfassen"}</h2>
          <p className="rc-sub">Datei hochladen oder Werte sauber nachtragen. TOLMEK berechnet Netto, Vorsteuer und Brutto direkt mit.</p>
        </div>
        <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
          Schließen
        </button>
      </header>
      {editing && <p className="wa-box">Bearbeitungsmodus aktiv. Speichern aktualisiert diesen vorhandenen Beleg.</p>}

      {edited && (edited.manualBookedAt || edited.manualPaymentMethod) && (
        <div className="wa-box rc-manual">
          <strong>Manuelle Buchung aktiv</strong>
          <span>{edited.manualPaymentMethod || "Zahlungsart offen"}</span>
          <span className="rc-sub">Zählt aktuell zur Vorsteuer und zu den geklärten Ausgaben ohne Bankzuordnung.</span>
          <button type="button" className="wa-button wa-button-ghost" onClick={onRemoveManualBooking}>
            Entfernen
          </button>
        </div>
      )}

      {editing && (
        <section className="rc-editor-section" aria-label="Nachweis verwalten">
          <p className="wa-eyebrow">Zuordnung und Datei</p>
          <h3>Nachweis verwalten</h3>
          <div className="rc-editor-columns">
            <div>
              <span className="wa-field-label">Bankbuchung</span>
              {links.length > 0 ? (
                links.map((link) => (
                  <div key={link.bankTransactionId} className="rc-link">
                    <strong>{`${formatMoney(link.amount)} zugeordnet`}</strong>
                    {edited?.bankTransactionId === link.bankTransactionId && !(edited.bankAllocations ?? []).some((a) => a.bankTransactionId === link.bankTransactionId) && (
                      <span className="wa-badge">Ältere Vollzuordnung</span>
                    )}
                    <span className="rc-sub">{link.booking ? bookingLine(link.booking) : `Bankbuchung ${link.bankTransactionId}`}</span>
                    <button type="button" className="wa-button wa-button-ghost" onClick={() => onUnlink(link.bankTransactionId)}>
                      Zuordnung lösen
                    </button>
                  </div>
                ))
              ) : (
                <p className="rc-sub">{formBooking ? bookingLine(formBooking) : "Keine Bankbuchung verknüpft"}</p>
              )}
            </div>
            <div>
              <span className="wa-field-label">Belegdatei</span>
              <p className="rc-sub">{form.fileName || "Keine Datei hinterlegt"}</p>
              {(form.attachmentId || form.fileName) && (
                <button
                  type="button"
                  className="wa-button wa-button-ghost"
                  onClick={() => {
                    onChange({ fileName: "", attachmentId: "", attachmentFingerprint: "" });
                    onMessage("Datei entfernt. Neue Datei hochladen oder speichern.");
                  }}
                >
                  Datei entfernen
                </button>
              )}
            </div>
          </div>
        </section>
      )}

      <section className="rc-editor-section" aria-label="PDF oder Foto">
        <p className="wa-eyebrow">Belegdatei</p>
        <h3>PDF oder Foto</h3>
        <p className="rc-sub">{form.fileName || "Noch keine Datei hinterlegt."}</p>
        <FilePicker label={editing ? "Datei ersetzen" : "Datei hochladen"} onFile={onReadFile} disabled={busy} />
      </section>

      <section className="rc-editor-section" aria-label="Rechnungsdaten bearbeiten">
        <div className="rc-section-head">
          <div>
            <p className="wa-eyebrow">Erkannte Werte prüfen</p>
            <h3>Rechnungsdaten bearbeiten</h3>
            <p className="rc-sub">Kontrolliere Lieferant, Datum, Betrag und Steuersatz, bevor der Beleg gespeichert wird.</p>
          </div>
          <span className="wa-badge">Ausgabe</span>
        </div>
        <div className="rc-editor-fields">
          <TextField label="Lieferant" value={form.supplier} onChange={(supplier) => onChange({ supplier })} />
          <TextField label="Rechnungsdatum" type="date" value={form.date} onChange={(date) => onChange({ date })} />
          <TextField label="Rechnungsnummer optional" value={form.invoiceNumber} onChange={(invoiceNumber) => onChange({ invoiceNumber })} />
          <VatRateButtons
            label="Steuersatz"
            value={form.vatRate}
            options={receiptRates}
            onChange={(vatRate) => onChange({ vatRate, gross0: "", gross7: "", gross19: "" })}
          />
          <TextField label="Betrag brutto" value={form.gross} onChange={(gross) => onChange({ gross })} />
          <TextField label="Notiz" value={form.note} onChange={(note) => onChange({ note })} />
          {form.vatRate === "mixed" && (
            <>
              <TextField label="Brutto 0 %" value={form.gross0} onChange={(gross0) => onChange({ gross0 })} />
              <TextField label="Brutto 7 %" value={form.gross7} onChange={(gross7) => onChange({ gross7 })} />
              <TextField label="Brutto 19 %" value={form.gross19} onChange={(gross19) => onChange({ gross19 })} />
            </>
          )}
        </div>
      </section>

      {busy && (
        <div className="wa-box rc-reading" role="status">
          <strong>Beleganalyse läuft...</strong>
          <span>Dokument wird gelesen und die Felder werden vorbereitet.</span>
          <ol className="rc-stages">
            <li>Datei empfangen</li>
            <li>Dokument lesen</li>
            <li>Felder füllen</li>
          </ol>
        </div>
      )}

      {message && (
        <p className={warnings.length > 0 ? "wa-alert rc-editor-message" : "wa-notice rc-editor-message"} role="status">
          {message}
        </p>
      )}
      {labels.length > 0 && <p className="rc-sub rc-warning-labels">{labels.join(" · ")}</p>}

      {shown && (
        <>
          <div className="rc-figures">
            <span>
              Netto <strong>{formatMoney(figures.net)}</strong>
            </span>
            <span>
              USt <strong>{formatMoney(figures.vat)}</strong>
            </span>
            <span>
              Brutto <strong>{formatMoney(figures.effectiveGross)}</strong>
            </span>
          </div>
          {splitLines(figures).map((line) => (
            <p key={line} className="rc-sub rc-split-line">
              {line}
            </p>
          ))}
          <PreSaveCheckCard check={receiptPreSaveCheck(form, figures, bookings, receipts, editedId)} warnings={warnings} />
        </>
      )}

      <footer className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="wa-button" disabled={busy} onClick={onSave}>
          {editing ? "Änderungen speichern" : "Beleg speichern"}
        </button>
      </footer>
    </section>
  );
}

// The drawer that books a receipt without a bank booking: paid in cash, by card or otherwise,
// with an optional note. A receipt booked that way can have the booking taken back here too.

import type { Receipt } from "../data/types";
import { MANUAL_PAYMENT_METHODS } from "../books/formFigures";
import { TextField } from "../books/widgets/basics";
import { manualBookingSummary } from "./receiptFigures";

export interface ManualBookingState {
  receiptId: string;
  method: string;
  note: string;
}

export interface ManualBookingDrawerProps {
  receipt: Receipt;
  state: ManualBookingState;
  onChange(state: ManualBookingState): void;
  onBook(): void;
  onRemove(): void;
  onClose(): void;
}

export function ManualBookingDrawer({ receipt, state, onChange, onBook, onRemove, onClose }: ManualBookingDrawerProps) {
  const booked = Boolean(receipt.manualBookedAt || receipt.manualPaymentMethod);
  return (
    <div className="rc-drawer-backdrop">
      <aside className="rc-drawer" role="dialog" aria-label="Eingangsrechnung buchen">
        <header className="rc-drawer-head">
          <div>
            <p className="wa-eyebrow">Beleg ohne Bankbuchung</p>
            <h2>Eingangsrechnung buchen</h2>
            <p className="rc-sub">Nutze das für Barzahlungen, Kreditkartenzahlungen oder Belege, die nicht im importierten Kontoauszug auftauchen.</p>
          </div>
          <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
            Schließen
          </button>
        </header>
        <div className="rc-drawer-body">
          {booked && <p className="wa-box">{`Bereits manuell gebucht: ${receipt.manualPaymentMethod || "Zahlungsart offen"}.`}</p>}
          <ul className="rc-summary">
            {manualBookingSummary(receipt).map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          <div className="wa-field" role="group" aria-label="Zahlungsart wählen">
            <div className="rc-section-head">
              <div>
                <p className="wa-eyebrow">Bezahlt mit</p>
                <h3>Zahlungsart wählen</h3>
              </div>
              <span className="wa-badge">manuelle Buchung</span>
            </div>
            <div className="wa-choice-buttons">
              {MANUAL_PAYMENT_METHODS.map((method) => (
                <button
                  key={method.value}
                  type="button"
                  className={state.method === method.value ? "wa-choice-button is-active" : "wa-choice-button"}
                  aria-pressed={state.method === method.value}
                  onClick={() => onChange({ ...state, method: method.value })}
                >
                  <strong>{method.value}</strong>
                  <span>{method.detail}</span>
                </button>
              ))}
            </div>
          </div>
          <TextField label="Notiz optional" value={state.note} onChange={(note) => onChange({ ...state, note })} />
          <p className="wa-note">
            Nach dem Buchen zählt dieser Beleg als geprüfte Eingangsrechnung und fließt in die Vorsteuer sowie in die geklärten Ausgaben ein. Die Bankzuordnung bleibt leer.
          </p>
        </div>
        <footer className="wa-actions">
          <button type="button" className="wa-button" onClick={onBook}>
            Buchen
          </button>
          {booked && (
            <button type="button" className="wa-button wa-button-ghost" onClick={onRemove}>
              Buchung entfernen
            </button>
          )}
          <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
            Abbrechen
          </button>
        </footer>
      </aside>
    </div>
  );
}

// The bank page's panel and dialogs: the manual booking and the confirmations of ignoring all
// incoming bookings and of deleting all bookings of the month.

import { formatMoney } from "../data/money";
import { ModalDialog } from "../workarea/widgets/ModalDialog";
import { useWorkArea } from "../workarea/WorkAreaContext";

/** The two confirmations the page asks before a change to every booking of the month. */
export function BankConfirmations() {
  const area = useWorkArea();
  return (
    <>
      {area.ignoreIncomingConfirmation && (
        <ConfirmDialog
          eyebrow="Eingänge ignorieren"
          title={`Alle Eingänge von ${area.ignoreIncomingConfirmation.periodLabel} ignorieren?`}
          text={`${area.ignoreIncomingConfirmation.count} Eingangsbuchung(en) über zusammen ${formatMoney(area.ignoreIncomingConfirmation.total)} werden als ignoriert markiert. Verknüpfte Rechnungen werden gelöst, bezahlte Rechnungen gehen zurück auf „versendet“, und daraus erzeugte Umsätze werden entfernt.`}
          confirmLabel="Alle ignorieren"
          onCancel={area.closeIgnoreIncoming}
          onConfirm={area.confirmIgnoreIncoming}
        />
      )}
      {area.deleteAllConfirmation && (
        <ConfirmDialog
          eyebrow="Kontoauszug"
          title={`Alle Buchungen von ${area.deleteAllConfirmation.periodLabel} löschen?`}
          text={`${area.deleteAllConfirmation.count} Bankbuchung(en) dieses Monats werden gelöscht. Belegzuordnungen zu diesen Buchungen werden gelöst und daraus erzeugte Umsätze entfernt. Die Belege selbst bleiben erhalten.`}
          confirmLabel="Alle löschen"
          onCancel={area.closeDeleteAll}
          onConfirm={area.confirmDeleteAll}
        />
      )}
    </>
  );
}

function ConfirmDialog(props: { eyebrow: string; title: string; text: string; confirmLabel: string; onCancel(): void; onConfirm(): void }) {
  return (
    <ModalDialog className="wa-modal" label={props.title} onCancel={props.onCancel}>
      <p className="wa-eyebrow">{props.eyebrow}</p>
      <h2>{props.title}</h2>
      <p>{props.text}</p>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" onClick={props.onCancel}>
          Abbrechen
        </button>
        <button type="button" className="wa-button wa-button-dark" onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
      </div>
    </ModalDialog>
  );
}

export function ManualBankBookingPanel({ onSave, onClose }: { onSave(): void; onClose(): void }) {
  const { manualBankForm: form, setManualBankForm } = useWorkArea();
  const field = (key: keyof typeof form, label: string, type = "text") => (
    <label className="wa-field">
      <span className="wa-field-label">{label}</span>
      <input type={type} value={form[key]} onChange={(event) => setManualBankForm((current) => ({ ...current, [key]: event.target.value }))} />
    </label>
  );
  return (
    <section className="wa-panel bk-manual" aria-label="Bankbuchung manuell erfassen">
      <h2>Bankbuchung manuell erfassen</h2>
      <div className="bk-manual-grid">
        {field("date", "Datum", "date")}
        {field("bookingText", "Buchungstext")}
        {field("amount", "Betrag")}
        {field("partner", "Zahlungspartner")}
        {field("reference", "Referenz")}
      </div>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-dark" onClick={onSave}>
          Buchung speichern
        </button>
        <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
          Schließen
        </button>
      </div>
    </section>
  );
}

// The dialogs of the invoices view: confirming the first final output of a draft, the change
// history of an invoice or credit note, and the two cancellation requests.

import type { InvoiceOutputAction } from "../invoiceOutputs";
import type { InvoiceAuditEntry } from "../../data/invoicingTypes";
import { DateInput, DialogHead, InvoicingDialog } from "./widgets";

const CONFIRM_LABELS: Record<InvoiceOutputAction, string> = {
  email: "E-Mail vorbereiten",
  xml: "XML erzeugen",
  pdf: "PDF erzeugen",
};

export function FinalizeInvoiceDialog({ draftNumber, action, busy, onClose, onConfirm }: {
  draftNumber: string;
  action: InvoiceOutputAction;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
}) {
  const title = `${draftNumber} endgültig ausgeben?`;
  const close = () => {
    if (!busy) onClose();
  };
  return (
    <InvoicingDialog label={title} onClose={close} closeOnOutsideClick={!busy} className="rv-confirm">
      <DialogHead eyebrow="Rechnung finalisieren" title={title} />
      <p>TOLMEK vergibt jetzt die nächste endgültige Rechnungsnummer. Danach kann diese Rechnung nicht mehr bearbeitet oder gelöscht werden.</p>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" disabled={busy} onClick={close}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" disabled={busy} onClick={onConfirm}>
          {busy ? "Wird erzeugt ..." : CONFIRM_LABELS[action]}
        </button>
      </div>
    </InvoicingDialog>
  );
}

const ACTION_TEXTS: Record<string, string> = {
  baseline: "Bestand übernommen",
  finalized: "Rechnung ausgestellt",
  sent: "Als versendet markiert",
  paid: "Als bezahlt markiert",
  cancelled: "Rechnung storniert",
  credit_note_created: "E-Gutschrift angelegt",
  credit_note_updated: "E-Gutschrift geändert",
  credit_note_finalized: "E-Gutschrift ausgestellt",
  credit_note_sent: "E-Gutschrift versendet",
  credit_note_cancelled: "E-Gutschrift storniert",
};

export function auditActionText(action: string): string {
  return ACTION_TEXTS[action] ?? "E-Gutschrift gelöscht";
}

const STAMP_FORMAT = new Intl.DateTimeFormat("de-DE", { dateStyle: "medium", timeStyle: "short" });

export function auditTimestampText(timestamp: string): string {
  const time = Date.parse(timestamp);
  return Number.isNaN(time) ? timestamp : STAMP_FORMAT.format(new Date(time));
}

export function AuditHistoryDialog({ label, number, entries, onClose }: {
  label: "Rechnung" | "E-Gutschrift";
  number: string;
  entries: readonly InvoiceAuditEntry[];
  onClose: () => void;
}) {
  const title = `${label} ${number}`;
  return (
    <InvoicingDialog label={`Änderungsverlauf ${title}`} onClose={onClose} wide>
      <DialogHead eyebrow="Änderungsverlauf" title={title} text="Automatisch protokollierte fachliche Änderungen." onClose={onClose} closeLabel="Änderungsverlauf schließen" />
      <ol className="rv-history">
        {entries.map((entry) => (
          <li key={entry.id} className="rv-history-entry">
            <div className="rv-history-head">
              <strong>{auditActionText(entry.action)}</strong>
              <span className="rv-muted">Dokument {entry.documentNumber}</span>
              <span className="rv-muted">{auditTimestampText(entry.timestamp)}</span>
            </div>
            <ul className="rv-history-changes">
              {entry.changes.map((change) => (
                <li key={`${change.field}-${change.label}`}>
                  <span className="rv-field-label">{change.label}</span> {change.before} → <strong>{change.after}</strong>
                </li>
              ))}
            </ul>
            {entry.reason && (
              <p className="rv-note">
                <span>Grund:</span> {entry.reason}
              </p>
            )}
          </li>
        ))}
      </ol>
    </InvoicingDialog>
  );
}

export interface CancelDialogProps {
  title: string;
  text: string;
  facts: Array<[string, string]>;
  date: string;
  reason: string;
  placeholder: string;
  confirmLabel: string;
  onChange: (date: string, reason: string) => void;
  onClose: () => void;
  onConfirm: () => void;
}

/** The cancellation request of an invoice or a credit note: date and reason, then the confirm. */
export function CancelDialog({ title, text, facts, date, reason, placeholder, confirmLabel, onChange, onClose, onConfirm }: CancelDialogProps) {
  const ready = !!date && reason.trim() !== "";
  return (
    <InvoicingDialog label={title} onClose={onClose} className="rv-confirm">
      <DialogHead eyebrow="Stornoanfrage" title={title} />
      <p>{text}</p>
      <dl className="rv-facts">
        {facts.map(([label, value]) => (
          <div key={label}>
            <dt className="rv-field-label">{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <DateInput label="Stornodatum" value={date} onChange={(value) => onChange(value, reason)} />
      <label className="rv-field">
        <span className="rv-field-label">Stornogrund</span>
        <textarea rows={3} maxLength={500} value={reason} placeholder={placeholder} onChange={(event) => onChange(date, event.target.value)} />
      </label>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button
          type="button"
          className="rv-button rv-button-danger"
          disabled={!ready}
          onClick={onConfirm}
        >
          {confirmLabel}
        </button>
      </div>
    </InvoicingDialog>
  );
}


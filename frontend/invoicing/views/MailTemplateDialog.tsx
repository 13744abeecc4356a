// The dialog that edits the stored text of the quote or invoice e-mails, with one chip per
// placeholder. It edits a copy; saving hands the text to the view, which stores it.

import { useState } from "react";
import { appendPlaceholder, MAIL_PLACEHOLDERS, type MailTemplateKind } from "../editorRules";
import { DialogHead, InvoicingDialog } from "./widgets";

const EXPLANATIONS: Readonly<Record<MailTemplateKind, string>> = {
  quote:
    "Dieser Text wird verwendet, wenn du bei einem Angebot auf E-Mail klickst. Die Angebots-PDF speicherst du separat über Vorschau oder PDF und hängst sie manuell an.",
  invoice:
    "Dieser Text wird verwendet, wenn du bei einer Rechnung auf E-Mail klickst. Die Rechnungs-PDF wird vorher heruntergeladen und muss dann manuell angehängt werden.",
};

export interface MailTemplateDialogProps {
  kind: MailTemplateKind;
  template: string;
  onClose: () => void;
  onSave: (text: string) => void;
}

export function MailTemplateDialog({ kind, template, onClose, onSave }: MailTemplateDialogProps) {
  const [text, setText] = useState(template);
  return (
    <InvoicingDialog label="E-Mail-Text bearbeiten" onClose={onClose} wide>
      <DialogHead eyebrow={kind === "quote" ? "Angebote" : "Rechnungen"} title="E-Mail-Text bearbeiten" text={EXPLANATIONS[kind]} onClose={onClose} />
      <label className="rv-field">
        <span className="rv-field-label">Mailtext</span>
        <textarea rows={11} value={text} onChange={(event) => setText(event.target.value)} />
      </label>
      <div className="rv-placeholders">
        <strong>Verfügbare Platzhalter</strong>
        <div className="rv-actions">
          {MAIL_PLACEHOLDERS[kind].map((placeholder) => (
            <button key={placeholder} type="button" className="rv-chip" onClick={() => setText(appendPlaceholder(text, placeholder))}>
              {placeholder}
            </button>
          ))}
        </div>
      </div>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button" onClick={() => onSave(text)}>
          Text speichern
        </button>
      </div>
    </InvoicingDialog>
  );
}

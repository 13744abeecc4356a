// The confirmation before something is deleted: drafts of invoices and credit notes, customers.

import { DialogHead, InvoicingDialog } from "./widgets";

export interface DeleteDraftDialogProps {
  eyebrow: string;
  title: string;
  description: string;
  onClose: () => void;
  onConfirm: () => void;
}

export function DeleteDraftDialog({ eyebrow, title, description, onClose, onConfirm }: DeleteDraftDialogProps) {
  return (
    <InvoicingDialog label={title} onClose={onClose} className="rv-confirm">
      <DialogHead eyebrow={eyebrow} title={title} />
      <p>{description}</p>
      <div className="rv-dialog-foot">
        <button type="button" className="rv-button rv-button-ghost" onClick={onClose}>
          Abbrechen
        </button>
        <button type="button" className="rv-button rv-button-danger" onClick={onConfirm}>
          Löschen
        </button>
      </div>
    </InvoicingDialog>
  );
}

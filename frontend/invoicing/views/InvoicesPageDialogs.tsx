// The dialogs of the invoices page: the invoice editor, the preview, the finalization, the
// deletions, the change history, the mail text, the e-credit note form and the two cancellations.

import { formatEuro } from "../../data/money";
import { creditNoteGross, invoiceGross } from "../creditNotes";
import type { InvoiceOperations, InvoicesPageState } from "../invoiceOperations";
import type { Customer, Invoice, InvoicingData } from "../types";
import { CreditNoteDialog } from "./CreditNoteDialog";
import { DeleteDraftDialog } from "./DeleteDraftDialog";
import { DocumentPreviewModal } from "./DocumentPreviewModal";
import { AuditHistoryDialog, CancelDialog, FinalizeInvoiceDialog } from "./InvoiceDialogs";
import { InvoiceEditor } from "./InvoiceEditor";
import { MailTemplateDialog } from "./MailTemplateDialog";

export function InvoicesPageDialogs({ page, data, pickable, ops }: {
  page: InvoicesPageState;
  data: InvoicingData;
  /** The invoices a new e-credit note may refer to. */
  pickable: Invoice[];
  ops: InvoiceOperations;
}) {
  const { editor, preview, pending, busy, deleting, history, template, templateOpen, creditForm, deletingNote, cancelling, cancellingNote } = page;
  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);
  const invoiceOf = (invoiceId: string): Invoice | undefined => data.invoices.find((invoice) => invoice.id === invoiceId);
  const pendingInvoice = pending ? invoiceOf(pending.invoiceId) : undefined;
  const cancellingInvoice = cancelling ? invoiceOf(cancelling.invoiceId) : undefined;
  const cancellingCreditNote = cancellingNote ? data.creditNotes.find((note) => note.id === cancellingNote.creditNoteId) : undefined;

  return (
    <>
      {editor && (
        <InvoiceEditor
          invoice={editor.invoice}
          customers={data.customers}
          mode={editor.mode}
          onChange={ops.changeEditorInvoice}
          onClose={() => ops.update({ editor: null })}
          onPreview={ops.previewEditorInvoice}
          onSave={ops.saveEditor}
        />
      )}
      {preview && <DocumentPreviewModal preview={preview} onClose={() => ops.update({ preview: null })} />}
      {pending && pendingInvoice && (
        <FinalizeInvoiceDialog
          draftNumber={pendingInvoice.invoiceNumber}
          action={pending.action}
          busy={busy}
          onClose={() => ops.update({ pending: null })}
          onConfirm={() => void ops.confirmPending()}
        />
      )}
      {deleting && (
        <DeleteDraftDialog
          eyebrow="Rechnung löschen"
          title={`Rechnung ${deleting.invoiceNumber} wirklich löschen?`}
          description="Die Rechnung wird aus der Liste entfernt. Zugeordnete Zahlungen oder Umsätze bleiben unverändert."
          onClose={() => ops.update({ deleting: null })}
          onConfirm={ops.confirmDelete}
        />
      )}
      {history && <AuditHistoryDialog label={history.label} number={history.number} entries={history.entries} onClose={() => ops.update({ history: null })} />}
      {templateOpen && <MailTemplateDialog kind="invoice" template={template} onClose={() => ops.update({ templateOpen: false })} onSave={ops.saveTemplate} />}
      {creditForm && (
        <CreditNoteDialog
          note={creditForm.note}
          mode={creditForm.mode}
          invoices={pickable}
          customers={data.customers}
          pickerOpen={creditForm.pickerOpen}
          pickerSearch={creditForm.pickerSearch}
          onPickerOpen={(open) => ops.changeCreditForm({ pickerOpen: open })}
          onPickerSearch={(text) => ops.changeCreditForm({ pickerSearch: text })}
          onPick={ops.pickCreditInvoice}
          onChange={(note) => ops.changeCreditForm({ note })}
          onClose={() => ops.update({ creditForm: null })}
          onSave={ops.saveCreditForm}
        />
      )}
      {deletingNote && (
        <DeleteDraftDialog
          eyebrow="E-Gutschrift-Entwurf löschen"
          title={`Entwurf ${deletingNote.creditNoteNumber} wirklich löschen?`}
          description="Nur dieser noch nicht ausgegebene Entwurf wird entfernt. Die ursprüngliche Rechnung bleibt erhalten."
          onClose={() => ops.update({ deletingNote: null })}
          onConfirm={ops.confirmDeleteNote}
        />
      )}
      {cancelling && cancellingInvoice && (
        <CancelDialog
          title={`${cancellingInvoice.invoiceNumber} wirklich stornieren?`}
          text="Die Originalrechnung bleibt unveränderbar erhalten und wird dauerhaft unter Stornos geführt. Dieser Vorgang kann nicht rückgängig gemacht werden."
          facts={[
            ["Kunde", customerOf(cancellingInvoice.customerId)?.companyName || "Kunde fehlt"],
            ["Rechnungsbetrag", formatEuro(invoiceGross(cancellingInvoice))],
          ]}
          date={cancelling.cancellationDate}
          reason={cancelling.reason}
          placeholder="Zum Beispiel: Auftrag wurde aufgehoben."
          confirmLabel="Rechnung stornieren"
          onChange={(cancellationDate, reason) => ops.update({ cancelling: { ...cancelling, cancellationDate, reason } })}
          onClose={() => ops.update({ cancelling: null })}
          onConfirm={ops.confirmCancellation}
        />
      )}
      {cancellingNote && cancellingCreditNote && (
        <CancelDialog
          title={`${cancellingCreditNote.creditNoteNumber} wirklich stornieren?`}
          text="Die ausgestellte E-Gutschrift bleibt unveränderbar erhalten. TOLMEK erzeugt ein eigenes Stornodokument mit direktem Bezug zur ursprünglichen E-Gutschrift."
          facts={[
            ["Kunde", customerOf(invoiceOf(cancellingCreditNote.invoiceId)?.customerId)?.companyName || "Kunde fehlt"],
            ["Gutschriftsbetrag", formatEuro(creditNoteGross(cancellingCreditNote))],
          ]}
          date={cancellingNote.cancellationDate}
          reason={cancellingNote.reason}
          placeholder="Zum Beispiel: E-Gutschrift wurde irrtümlich ausgestellt."
          confirmLabel="E-Gutschrift stornieren"
          onChange={(cancellationDate, reason) => ops.update({ cancellingNote: { ...cancellingNote, cancellationDate, reason } })}
          onClose={() => ops.update({ cancellingNote: null })}
          onConfirm={ops.confirmNoteCancellation}
        />
      )}
    </>
  );
}

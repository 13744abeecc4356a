// The preview of a document over the whole window. The document's HTML is shown only inside a
// sandboxed frame without the app's origin: a text the escaping missed can run no script against
// the app's storage. Scripts may run in there only for the document's own print button.

import { useHtmlWithStoredFiles } from "../../data/shownAddress";
import type { DocumentPreview } from "../documentPreview";
import { DialogHead, InvoicingDialog } from "./widgets";

export const PREVIEW_SANDBOX = "allow-scripts allow-modals";

export function DocumentPreviewModal({ preview, onClose }: { preview: DocumentPreview; onClose: () => void }) {
  // The frame has no origin of the app's: a stored logo goes in as a data URL where the frame
  // could not load it itself.
  const html = useHtmlWithStoredFiles(preview.html);
  return (
    <InvoicingDialog label={preview.title} onClose={onClose} className="rv-preview">
      <div className="rv-preview-bar">
        <DialogHead eyebrow="Vorschau" title={preview.title} />
        <div className="rv-actions">
          {preview.onMailDraft && (
            <button type="button" className="rv-button rv-button-ghost" onClick={preview.onMailDraft}>
              E-Mail
            </button>
          )}
          {preview.onPrint && (
            <button type="button" className="rv-button" onClick={preview.onPrint}>
              Drucken / PDF
            </button>
          )}
          <button type="button" className="rv-close" aria-label="Vorschau schließen" title="Vorschau schließen" onClick={onClose}>
            ×
          </button>
        </div>
      </div>
      <iframe className="rv-preview-frame" title={preview.title} sandbox={PREVIEW_SANDBOX} srcDoc={html} />
    </InvoicingDialog>
  );
}

// The receipt preview drawer and the preview of a stored original. An image is shown through an
// image element (an SVG runs no script there), a PDF as its first page drawn to a PNG image by the
// bundled renderer; when that fails the PDF is embedded as an object of its own type. Any other
// file is only offered for download. Blob addresses made here are revoked when the preview goes.

import { useCallback, useEffect, useRef, useState } from "react";
import { StoredImage } from "../data/StoredImage";
import { windowStorage } from "../data/browserStorage";
import { PENDING_RECEIPT_EDIT_KEY } from "../data/storageKeys";
import type { LocalAttachment } from "../data/storedFiles";
import type { Receipt } from "../data/types";
import { formatFileSize } from "../rules/texts";
import { openOriginal, storedFileBytes } from "./originalFiles";
import { renderPdfPages } from "../documents/pdfRenderer";
import { originalKind, receiptPreviewLines } from "./receiptFigures";

const PDF_SCALE = 1.6;

type PdfState = { kind: "preparing" } | { kind: "page"; address: string } | { kind: "failed"; address: string | null };

/** Blob addresses owned by a component, revoked when it unmounts. */
function useBlobAddresses(): (address: string) => void {
  const owned = useRef<string[]>([]);
  useEffect(() => {
    const addresses = owned.current;
    return () => {
      for (const address of addresses.splice(0)) URL.revokeObjectURL(address);
    };
  }, []);
  return useCallback((address: string) => {
    owned.current.push(address);
  }, []);
}

function PdfFirstPage({ file, onOpen, keep }: { file: LocalAttachment; onOpen(): void; keep(address: string): void }) {
  const [state, setState] = useState<PdfState>({ kind: "preparing" });
  useEffect(() => {
    let active = true;
    void (async () => {
      let bytes: Uint8Array<ArrayBuffer> | null = null;
      try {
        bytes = await storedFileBytes(file);
        let png: Blob | null = null;
        await renderPdfPages(bytes, 1, PDF_SCALE, async (_page, image) => {
          if (image.kind === "image") png = image.png;
        });
        if (!png) throw new Error("no page image");
        const address = URL.createObjectURL(png);
        keep(address);
        if (active) setState({ kind: "page", address });
      } catch {
        let address: string | null = null;
        if (bytes) {
          address = URL.createObjectURL(new Blob([bytes], { type: "application/pdf" }));
          keep(address);
        }
        if (active) setState({ kind: "failed", address });
      }
    })();
    return () => {
      active = false;
    };
  }, [file, keep]);

  if (state.kind === "page") return <img className="rc-original-image rc-original-page" src={state.address} alt={`Seite 1 von ${file.fileName}`} />;
  if (state.kind === "failed") {
    return (
      <>
        <p className="wa-note">PDF-Seite konnte nicht als Bild vorbereitet werden. Die Original-PDF wird als Fallback eingebettet.</p>
        {state.address && <object className="rc-original-object" type="application/pdf" data={`${state.address}#page=1`} aria-label={file.fileName} />}
      </>
    );
  }
  return (
    <p className="wa-note">
      PDF-Seite wird für die Druckmappe vorbereitet. Falls sie nicht erscheint, Originaldatei direkt öffnen:{" "}
      <button type="button" className="wa-link" onClick={onOpen}>
        PDF öffnen
      </button>
    </p>
  );
}

export interface OriginalFilePreviewProps {
  title: string;
  file: LocalAttachment | undefined;
}

export function OriginalFilePreview({ title, file }: OriginalFilePreviewProps) {
  const keep = useBlobAddresses();
  const [problem, setProblem] = useState("");
  if (!file) {
    return (
      <section className="rc-original" aria-label={title}>
        <h3>{title}</h3>
        <p className="wa-note">Keine Originaldatei in diesem Browser gespeichert.</p>
      </section>
    );
  }
  const open = () => {
    void openOriginal(file, keep).then((message) => setProblem(message ?? ""));
  };
  const kind = originalKind(file);
  return (
    <section className="rc-original" aria-label={title}>
      <h3>{title}</h3>
      <p className="rc-sub">{`${file.fileName} · ${formatFileSize(file.size)}`}</p>
      {kind === "image" && <StoredImage className="rc-original-image" src={file.dataUrl} alt={file.fileName} />}
      {kind === "pdf" && <PdfFirstPage file={file} onOpen={open} keep={keep} />}
      {kind === "other" && (
        <button type="button" className="wa-button wa-button-ghost" onClick={open}>
          Originaldatei herunterladen
        </button>
      )}
      {problem && (
        <p className="wa-alert" role="alert">
          {problem}
        </p>
      )}
    </section>
  );
}

export interface ReceiptPreviewDrawerProps {
  receipt: Receipt;
  file: LocalAttachment | undefined;
  onClose(): void;
  /** "Bearbeiten": the preview closes first. */
  onEdit(id: string): void;
}

export function ReceiptPreviewDrawer({ receipt, file, onClose, onEdit }: ReceiptPreviewDrawerProps) {
  const keep = useBlobAddresses();
  const [problem, setProblem] = useState("");
  const lines = receiptPreviewLines(receipt);
  return (
    <div className="rc-drawer-backdrop" onClick={onClose}>
      <aside className="rc-drawer" role="dialog" aria-label="Belegvorschau" onClick={(event) => event.stopPropagation()}>
        <header className="rc-drawer-head">
          <div>
            <p className="wa-eyebrow">Belegvorschau</p>
            <h2>{lines.title}</h2>
            <p className="rc-sub">{lines.subtitle}</p>
          </div>
          <button type="button" className="wa-button wa-button-ghost" aria-label="Belegvorschau schließen" onClick={onClose}>
            ×
          </button>
        </header>
        <div className="rc-drawer-body">
          <p>{lines.note}</p>
          <p>{lines.status}</p>
          <p>{lines.vat}</p>
          {file ? (
            <OriginalFilePreview title="Originalbeleg" file={file} />
          ) : (
            <p className="wa-box">Keine Originaldatei in diesem Browser gespeichert. Der Beleg kann trotzdem bearbeitet werden.</p>
          )}
          {problem && (
            <p className="wa-alert" role="alert">
              {problem}
            </p>
          )}
        </div>
        <footer className="wa-actions">
          <button
            type="button"
            className="wa-button"
            onClick={() => {
              onClose();
              onEdit(receipt.id);
            }}
          >
            Bearbeiten
          </button>
          {file && (
            <button
              type="button"
              className="wa-button wa-button-ghost"
              onClick={() => void openOriginal(file, keep).then((message) => setProblem(message ?? ""))}
            >
              Original öffnen
            </button>
          )}
        </footer>
      </aside>
    </div>
  );
}

/**
 * "Bearbeiten" in a preview opened outside the receipts page: the receipt's id goes into the
 * window's storage and the receipts page is loaded anew, whose frame then opens the editor.
 */
export function editOnReceiptsPage(id: string): void {
  try {
    windowStorage.setItem(PENDING_RECEIPT_EDIT_KEY, id);
  } catch {
    // Without the window's storage the receipts page still opens; the receipt is picked there.
  }
  window.location.assign("/belege");
}

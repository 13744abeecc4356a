// A document shown in the preview over the whole window, with the actions it offers there.

export interface DocumentPreview {
  title: string;
  /** A complete HTML document. */
  html: string;
  onPrint?: () => void;
  onMailDraft?: () => void;
}

// What the receipts page reads and starts besides the document: the receipt editor's state, the
// month's inbox, the running upload and the intake operations, all kept by the work area.

import { useCallback, useEffect, useRef } from "react";
import type { ReceiptInboxEntry } from "../data/storedFiles";
import { emptyReceiptForm, type ReceiptEditorState } from "./receiptWork";
import { useWorkArea } from "../books/WorkAreaContext";
import { useReceiptsPage } from "./ReceiptsPageContext";
import type { ReceiptEditorFields } from "./receiptEditing";
import { EDITOR_ELEMENT_ID } from "./ReceiptEditor";
import { receiptWarningLabels } from "./receiptPipeline";

export interface ReceiptPage {
  editor: ReceiptEditorState;
  inbox: { entries: ReceiptInboxEntry[]; busy: boolean; status: string };
  uploadBusy: boolean;
  uploadStep: string;
  openEditor(id: string): void;
  openNewReceipt(): void;
  closeEditor(): void;
  updateEditorForm(fields: Partial<ReceiptEditorFields>): void;
  setEditorWarnings(warnings: string[]): void;
  readIntoEditor(file: File | null): void;
  uploadReceipts(files: File[]): void;
  importEInvoice(file: File): void;
  checkInbox(): void;
  openInbox(): void;
  readInbox(): void;
  warningLabels(warnings: readonly string[]): string[];
}

/** Scrolls the editor into view 50 ms after it opened on a stored receipt; dropped when the page goes. */
function useScrollToEditor(editor: ReceiptEditorState): void {
  const pending = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const target = editor.open ? editor.editingId : "";
  useEffect(() => {
    if (!target) return;
    pending.current = setTimeout(
      () => window.document.getElementById(EDITOR_ELEMENT_ID)?.scrollIntoView?.({ behavior: "smooth", block: "start" }),
      50,
    );
    return () => clearTimeout(pending.current);
  }, [target]);
}

export function useReceiptPage(): ReceiptPage {
  const { messages, setMessage } = useWorkArea();
  const { receiptWork, updateReceiptWork, receiptOperations: operations } = useReceiptsPage();
  const { editor } = receiptWork;
  useScrollToEditor(editor);

  const setEditor = useCallback(
    (update: (current: ReceiptEditorState) => ReceiptEditorState) => updateReceiptWork((current) => ({ ...current, editor: update(current.editor) })),
    [updateReceiptWork],
  );

  return {
    editor,
    inbox: { entries: receiptWork.inbox.entries, busy: receiptWork.inbox.busy, status: messages.inbox },
    uploadBusy: receiptWork.area.busy,
    uploadStep: receiptWork.area.step,
    openEditor: operations.openReceiptEditor,
    openNewReceipt: () => {
      setEditor(() => ({ form: emptyReceiptForm(), editingId: "", open: true, warnings: [], busy: false }));
      setMessage("receipts", "");
    },
    closeEditor: operations.closeReceiptEditor,
    updateEditorForm: (fields) => setEditor((current) => ({ ...current, form: { ...current.form, ...fields } })),
    setEditorWarnings: (warnings) => setEditor((current) => ({ ...current, warnings })),
    readIntoEditor: (file) => void operations.readReceiptIntoEditor(file),
    uploadReceipts: (files) => void operations.uploadReceipts(files),
    importEInvoice: (file) => void operations.importEInvoice(file),
    checkInbox: () => void operations.checkReceiptInbox(),
    openInbox: () => void operations.openReceiptInbox(),
    readInbox: () => void operations.readReceiptInbox(),
    warningLabels: receiptWarningLabels,
  };
}

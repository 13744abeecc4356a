// What the receipts page reads and starts besides the document: the receipt editor's state, the
// month's inbox, the running upload and the intake operations.

import { useCallback, useEffect, useRef, useState } from "react";
import type { ReceiptInboxEntry } from "../data/storedFiles";
import type { Receipt } from "../data/types";
import { cleanNote } from "../rules/cleanNote";
import { formatGermanAmount } from "../rules/money";
import { amountOf } from "../workarea/figures";
import { useWorkArea } from "../workarea/WorkAreaContext";
import type { ReceiptEditorFields } from "./receiptEditing";
import { EDITOR_ELEMENT_ID } from "./ReceiptEditor";

export interface ReceiptPage {
  editor: { form: ReceiptEditorFields; editingId: string; open: boolean; warnings: string[]; busy: boolean };
  inbox: { entries: ReceiptInboxEntry[]; busy: boolean; status: string };
  /** Changes whenever the business or month in view changes; empty when the inbox is not checked. */
  inboxKey: string;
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
  checkInboxQuietly(): void;
  openInbox(): void;
  readInbox(): void;
  warningLabels(warnings: readonly string[]): string[];
}

export function emptyEditorForm(): ReceiptEditorFields {
  return {
    supplier: "",
    date: "",
    invoiceNumber: "",
    gross: "",
    net: "",
    vat: "",
    gross0: "",
    gross7: "",
    gross19: "",
    vatRate: "19",
    category: "Sonstiges",
    status: "checked",
    bankTransactionId: "",
    fileName: "",
    attachmentId: "",
    attachmentFingerprint: "",
    note: "",
  };
}

function editorFormOf(receipt: Receipt): ReceiptEditorFields {
  const split = receipt.vatSplit;
  const gross0 = amountOf(split?.gross0 ?? 0);
  return {
    ...emptyEditorForm(),
    supplier: receipt.supplier ?? "",
    date: receipt.invoiceDate ?? "",
    invoiceNumber: receipt.invoiceNumber ?? "",
    gross: formatGermanAmount(amountOf(receipt.grossAmount)),
    net: formatGermanAmount(amountOf(receipt.netAmount)),
    vat: formatGermanAmount(amountOf(receipt.vatAmount)),
    ...(split
      ? {
          gross0: gross0 !== 0 ? formatGermanAmount(gross0) : "",
          gross7: formatGermanAmount(amountOf(split.gross7)),
          gross19: formatGermanAmount(amountOf(split.gross19)),
        }
      : {}),
    vatRate: String(receipt.vatRate ?? ""),
    category: receipt.category ?? "",
    status: receipt.status ?? "",
    bankTransactionId: receipt.bankTransactionId ?? "",
    fileName: receipt.fileName ?? "",
    attachmentId: receipt.attachmentId ?? "",
    attachmentFingerprint: receipt.attachmentFingerprint ?? "",
    note: cleanNote(receipt.note),
  };
}

const CLOSED_EDITOR: ReceiptPage["editor"] = { form: emptyEditorForm(), editingId: "", open: false, warnings: [], busy: false };

export function useReceiptPage(): ReceiptPage {
  const { document, setMessage, messages } = useWorkArea();
  const [editor, setEditor] = useState<ReceiptPage["editor"]>(CLOSED_EDITOR);
  const scroll = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(scroll.current), []);
  const receipts = document.data.receipts;

  const openEditor = useCallback(
    (id: string) => {
      const receipt = receipts.find((candidate) => candidate.id === id);
      if (!receipt) return;
      setEditor({ form: editorFormOf(receipt), editingId: id, open: true, warnings: [], busy: false });
      setMessage("receipts", "Beleg geladen. Werte korrigieren und danach speichern.");
      clearTimeout(scroll.current);
      scroll.current = setTimeout(() => window.document.getElementById(EDITOR_ELEMENT_ID)?.scrollIntoView?.({ behavior: "smooth", block: "start" }), 50);
    },
    [receipts, setMessage],
  );

  const closeEditor = useCallback(() => {
    setEditor(CLOSED_EDITOR);
    setMessage("receipts", "");
  }, [setMessage]);

  return {
    editor,
    inbox: { entries: [], busy: false, status: messages.inbox },
    inboxKey: "",
    uploadBusy: false,
    uploadStep: "",
    openEditor,
    openNewReceipt: () => {
      setEditor({ ...CLOSED_EDITOR, open: true });
      setMessage("receipts", "");
    },
    closeEditor,
    updateEditorForm: (fields) => setEditor((current) => ({ ...current, form: { ...current.form, ...fields } })),
    setEditorWarnings: (warnings) => setEditor((current) => ({ ...current, warnings })),
    readIntoEditor: () => undefined,
    uploadReceipts: () => undefined,
    importEInvoice: () => undefined,
    checkInbox: () => undefined,
    checkInboxQuietly: () => undefined,
    openInbox: () => undefined,
    readInbox: () => undefined,
    warningLabels: (warnings) => [...warnings],
  };
}

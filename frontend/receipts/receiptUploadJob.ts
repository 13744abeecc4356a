// The receipt upload as a background job: the files are stored and read one after another while
// the user keeps working, each receipt is added to the stored document in one synchronous step
// (read, add, write, announce) so that no change of the work area is lost between them, and the
// status slot tells the banners and views how far it is.

import { changeThatMayComeToNothing, loadAppData, writeAppData } from "../data/appDataStore";
import { jobSlot, showJobNotification, type BackgroundJobStatus } from "../data/backgroundJobs";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { APP_DATA_KEY } from "../data/storageKeys";
import { getStorageService, type LocalAttachment, type ReceiptFolderContext } from "../data/storageService";
import type { AppData, Receipt } from "../data/types";
import { findDuplicateReceipt } from "./duplicateReceipts";

export const RECEIPT_UPLOAD_DATA_EVENT = "tolmek-receipt-inbox-upload-data-changed";

export interface ReceiptUploadDataDetail {
  receiptId: string;
  periodId: string;
}

export type ReceiptFileOutcome = "processed" | "error";

export interface ReceiptUploadSettings {
  /** Where the document lives; the browser storage by default. */
  store?: KeyValueStore;
  dataStorageKey?: string;
  /** The work area's document at the start, used only when nothing can be read under the key. */
  currentData?: AppData;
  receiptFolderContext: ReceiptFolderContext | null;
  /** Stores the original; none when it could not be stored. The default files it with the month's receipts. */
  storeOriginalFile?(file: File): Promise<LocalAttachment | null>;
  extractReceipt(file: File, attachmentId: string, stored: LocalAttachment | null): Promise<{ receipt: Receipt; warnings: string[] }>;
  createUnreadableReceipt(file: File, attachmentId: string, stored: LocalAttachment | null): Receipt;
  finalizeOriginalFile?(file: File, attachmentId: string, outcome: ReceiptFileOutcome): Promise<void>;
  now?(): Date;
  notify?(title: string, body: string): void;
}

const UPLOAD_JOB_PREFIX = "receipt-inbox-upload";
const DATA_UNAVAILABLE = "Lokale App-Daten konnten für den Beleg-Upload nicht geladen werden.";
const UPLOAD_INCOMPLETE = "Belege konnten nicht vollständig hochgeladen werden.";
const UNREADABLE_WITHOUT_MESSAGE = "konnte nicht sicher gelesen werden.";

const slot = () => jobSlot("receiptUpload");

/** An upload is accepted or running. */
export function isReceiptUploadRunning(): boolean {
  const status = slot().get()?.status;
  return status === "accepted" || status === "running";
}

/**
 * The message a failure carries. A refused native command rejects with its plain text, which is
 * never shown here: it counts as a failure without message.
 */
function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "";
}

function defaultStoreOriginal(context: ReceiptFolderContext | null) {
  return async (file: File): Promise<LocalAttachment | null> => {
    try {
      return await getStorageService().saveFile(file, "receipt", context);
    } catch {
      return null;
    }
  };
}

/** The first two different warnings, trimmed, joined by a blank. */
function hintOf(warnings: readonly string[]): string {
  const distinct: string[] = [];
  for (const warning of warnings) {
    const text = warning.trim();
    if (text && !distinct.includes(text)) distinct.push(text);
    if (distinct.length === 2) break;
  }
  return distinct.join(" ");
}

/**
 * Adds the receipt to the stored document in one synchronous step and announces it; false when
 * it is the same as a stored one. Throws when no document can be read or the write fails.
 */
function storeReceipt(receipt: Receipt, settings: ReceiptUploadSettings, store: KeyValueStore, key: string): boolean {
  const data = loadAppData(store, key).data ?? settings.currentData;
  if (!data) throw new Error(DATA_UNAVAILABLE);
  if (findDuplicateReceipt(receipt, data.receipts, { periodId: receipt.periodId })) return false;
  // Made again on newer books should another window keep its change first.
  const addReceipt = changeThatMayComeToNothing((books: AppData): AppData =>
    findDuplicateReceipt(receipt, books.receipts, { periodId: receipt.periodId }) ? books : { ...books, receipts: [receipt, ...books.receipts] },
  );
  try {
    writeAppData(store, addReceipt(data), key, addReceipt);
  } catch {
    // The platform's own text (a full storage) is not for the user; the job's general message is.
    throw new Error(UPLOAD_INCOMPLETE);
  }
  const detail: ReceiptUploadDataDetail = { receiptId: receipt.id, periodId: receipt.periodId };
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(RECEIPT_UPLOAD_DATA_EVENT, { detail }));
  return true;
}

/**
 * Starts the upload of the files; the completion ends when the job has ended. Nothing happens
 * without a file or while another upload is accepted or running.
 */
export async function startReceiptUpload(files: ReadonlyArray<File | null | undefined>, settings: ReceiptUploadSettings): Promise<void> {
  const queue = files.filter((file): file is File => Boolean(file));
  if (queue.length === 0 || isReceiptUploadRunning()) return;
  const now = settings.now ?? (() => new Date());
  const notify = settings.notify ?? showJobNotification;
  const store = settings.store ?? browserStorage;
  const key = settings.dataStorageKey || APP_DATA_KEY;
  const storeOriginal = settings.storeOriginalFile ?? defaultStoreOriginal(settings.receiptFolderContext);
  const n = queue.length;

  const started = now();
  const id = `${UPLOAD_JOB_PREFIX}-${started.getTime()}`;
  slot().set({
    id,
    status: "accepted",
    acceptedAt: started.toISOString(),
    message: `${n} Beleg(e) wurden angenommen. Du kannst währenddessen weiterarbeiten.`,
    step: "Beleg-Upload wird vorbereitet.",
    savedCount: 0,
    totalCount: n,
  });
  const update = (fields: Partial<BackgroundJobStatus>) => slot().update(id, fields);
  update({
    status: "running",
    message: `${n} Beleg(e) werden gelesen und im Monatsordner gespeichert.`,
    step: "Originaldateien werden lokal gesichert.",
  });

  const warnings: string[] = [];
  let saved = 0;
  try {
    for (let index = 0; index < n; index += 1) {
      const file = queue[index];
      const m = index + 1;
      update({ step: `Datei ${m} von ${n}: ${file.name} wird gelesen...`, savedCount: m - 1, totalCount: n });

      let stored: LocalAttachment | null = null;
      let receipt: Receipt;
      let outcome: ReceiptFileOutcome = "processed";
      try {
        stored = await storeOriginal(file);
        const read = await settings.extractReceipt(file, stored?.id ?? "", stored);
        warnings.push(...read.warnings.map((warning) => `${file.name}: ${warning}`));
        receipt = read.receipt;
      } catch (error) {
        outcome = "error";
        receipt = settings.createUnreadableReceipt(file, stored?.id ?? "", stored);
        warnings.push(`${file.name}: ${messageOf(error) || UNREADABLE_WITHOUT_MESSAGE}`);
      }
      await settings.finalizeOriginalFile?.(file, stored?.id ?? "", outcome);

      if (storeReceipt(receipt, settings, store, key)) saved += 1;
      const skipped = m - saved;
      update({
        savedCount: saved,
        totalCount: n,
        message:
          skipped > 0
            ? `${saved} von ${n} Beleg(en) gespeichert. ${skipped} bereits vorhandene Beleg(e) übersprungen.`
            : `${saved} von ${n} Beleg(en) im aktuellen Monat gespeichert.`,
      });
    }
  } catch (error) {
    const message = messageOf(error) || UPLOAD_INCOMPLETE;
    update({ status: "failed", finishedAt: now().toISOString(), message, step: "Beleg-Upload nicht abgeschlossen." });
    notify("Beleg-Upload nicht abgeschlossen", message);
    return;
  }

  const skipped = n - saved;
  const duplicatePart = skipped > 0 ? ` ${skipped} bereits vorhandene Beleg(e) wurden übersprungen.` : "";
  const hintPart = warnings.length > 0 ? ` Hinweis: ${hintOf(warnings)}` : " Jetzt im Kontoauszug automatisch zuordnen.";
  update({
    status: "done",
    finishedAt: now().toISOString(),
    message: `${saved} Beleg(e) im aktuellen Monat gespeichert.${duplicatePart}${hintPart}`,
    step: "Beleg-Upload abgeschlossen.",
    savedCount: saved,
    totalCount: n,
    skippedDuplicateCount: skipped,
    warningCount: warnings.length,
  });
  notify("Belege gespeichert", `${saved} Beleg(e) wurden fertig verarbeitet.${duplicatePart}`);
}

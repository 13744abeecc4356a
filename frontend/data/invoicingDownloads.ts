// The invoicing module's downloads (PDF, XML and text files of its documents) and mail drafts.
// Inside the desktop window a file is written into the Downloads folder and shown; when the host
// gives no path, the host's own download facility and then the page's download take over, and
// outside the window the page downloads it. Each save answers true when the file reached the user
// and false when it did not: a Downloads command the host refused is a file not saved, never
// handed to the page's download, since the documents of this module are issued by their files.

import { hostFacilities, isDesktopApp } from "./hostBridge";
import {
  binaryDownloadReply,
  browserDownload,
  makeMailDraftOpener,
  ownBytes,
  revealSavedFile as revealInFolder,
  textDownloadReply,
} from "./desktopCommands";

export { browserDownload, invokeDesktopCommand, openExternal } from "./desktopCommands";

/** Shows a saved file in its folder; a failure is only logged. */
export async function revealSavedFile(path: string): Promise<void> {
  if (!(await revealInFolder(path))) console.warn("Gespeicherte Datei konnte nicht automatisch im Finder angezeigt werden.");
}

export async function saveTextDownload(
  fileName: string,
  text: string,
  mediaType = "application/json;charset=utf-8",
): Promise<boolean> {
  try {
    const reply = await textDownloadReply(fileName, text);
    if (reply.kind === "refused") throw reply.error;
    if (reply.kind === "saved") await revealSavedFile(reply.path);
    else browserDownload(fileName, new Blob([text], { type: mediaType }));
    return true;
  } catch (error) {
    console.error("Textdatei konnte nicht gespeichert werden:", error);
    return false;
  }
}

/** Inside the desktop window, when the download command gave no path: the host's own download facility. */
async function hostFacilityDownload(fileName: string, bytes: Uint8Array): Promise<boolean> {
  const facilities = hostFacilities();
  if (!facilities) return false;
  try {
    await revealSavedFile(await facilities.writeDownload(fileName, bytes));
    return true;
  } catch (error) {
    console.warn("Desktop-Download fehlgeschlagen:", error);
    return false;
  }
}

export async function saveBinaryDownload(fileName: string, bytes: Uint8Array, mediaType = "application/pdf"): Promise<boolean> {
  try {
    const reply = await binaryDownloadReply(fileName, bytes);
    if (reply.kind === "saved") {
      await revealSavedFile(reply.path);
      return true;
    }
    // The facility writes into the Downloads folder as well, so it may stand in for a refused command.
    if (isDesktopApp() && (await hostFacilityDownload(fileName, bytes))) return true;
    if (reply.kind === "refused") throw reply.error;
    if (isDesktopApp()) console.warn("Die Datei wird als Browser-Download gespeichert:", fileName);
    browserDownload(fileName, new Blob([ownBytes(bytes)], { type: mediaType }));
    return true;
  } catch (error) {
    console.error("PDF-Speicherung fehlgeschlagen:", error);
    return false;
  }
}

/** Runs the producer for the preview's PDF and saves its bytes; no bytes give false. */
export async function savePdfDownload<P>(
  fileName: string,
  preview: P,
  produce: (preview: P) => Promise<Uint8Array | null | undefined> | Uint8Array | null | undefined,
): Promise<boolean> {
  let bytes: Uint8Array | null | undefined;
  try {
    bytes = await produce(preview);
  } catch (error) {
    console.error("PDF-Speicherung fehlgeschlagen:", error);
    return false;
  }
  if (!bytes || bytes.length === 0) return false;
  return saveBinaryDownload(fileName, bytes);
}

/**
 * A file-name part for documents: characters other than ASCII letters, digits, "_", umlauts, "ß",
 * ".", "-" and the blank become "-", white space becomes "-", runs of "-" one; "dokument" when empty.
 */
export function safeDocumentFileName(text: string): string {
  const safe = text
    .replace(/[^A-Za-z0-9_äöüÄÖÜß.\- ]+/g, "-")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-+|-+$/g, "");
  return safe || "dokument";
}

/** The invoicing module's mail drafts, with a guard of their own. */
export const openMailDraft = makeMailDraftOpener();

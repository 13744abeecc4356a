// The small operations that hand files and addresses to the world outside the window: a command
// that answers or gives nothing, showing a saved file, the page's own download, opening an address
// and mail drafts. The work area's and the invoicing module's download sets (workAreaDownloads.ts,
// invoicingDownloads.ts) are built from them. None of them throws to its caller.

import { callHostCommand, hostFacilities, isDesktopApp } from "./hostBridge";

/**
 * Sends a command and gives its reply; gives nothing outside the desktop window (nothing is sent)
 * and when the host refuses, which is logged and never shown to the user.
 */
export async function invokeDesktopCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | undefined> {
  if (!isDesktopApp()) return undefined;
  try {
    return await callHostCommand<T>(command, args);
  } catch (error) {
    console.warn(`Desktop-Befehl ${command} fehlgeschlagen:`, error);
    return undefined;
  }
}

function savedPath(reply: unknown): string | undefined {
  return typeof reply === "string" && reply !== "" ? reply : undefined;
}

/**
 * What became of a file handed to a Downloads command: saved under a path; no path (outside the
 * desktop window, or the host answered without one), which leaves the page's own download; or
 * refused by the host with its error, which means the file was not saved.
 */
export type DownloadReply = { kind: "saved"; path: string } | { kind: "no-path" } | { kind: "refused"; error: unknown };

async function downloadReply(command: string, args: Record<string, unknown>): Promise<DownloadReply> {
  if (!isDesktopApp()) return { kind: "no-path" };
  try {
    const path = savedPath(await callHostCommand(command, args));
    return path ? { kind: "saved", path } : { kind: "no-path" };
  } catch (error) {
    return { kind: "refused", error };
  }
}

/** Hands a text file to the host's Downloads command and tells what became of it. */
export function textDownloadReply(fileName: string, contents: string): Promise<DownloadReply> {
  return downloadReply("write_download_text_file", { fileName, contents });
}

/** Hands bytes to the host's Downloads command and tells what became of them. */
export function binaryDownloadReply(fileName: string, bytes: Uint8Array): Promise<DownloadReply> {
  return downloadReply("write_download_binary_file", { fileName, bytes });
}

/** Writes a text file into the Downloads folder; the saved path, or nothing when that did not happen. */
export async function writeTextToDownloads(fileName: string, contents: string): Promise<string | undefined> {
  return savedPath(await invokeDesktopCommand("write_download_text_file", { fileName, contents }));
}

/** Writes bytes into the Downloads folder; the saved path, or nothing when that did not happen. */
export async function writeBytesToDownloads(fileName: string, bytes: Uint8Array): Promise<string | undefined> {
  return savedPath(await invokeDesktopCommand("write_download_binary_file", { fileName, bytes }));
}

/** Opens a saved file in its program; true when the host says it did. */
export async function openSavedFile(path: string): Promise<boolean> {
  return (await invokeDesktopCommand("open_file_path", { path })) === true;
}

/** Shows a saved file selected in the file browser; true when the host says it did. */
export async function revealSavedFile(path: string): Promise<boolean> {
  return (await invokeDesktopCommand("reveal_file_in_folder", { path })) === true;
}

/** The page's own download of in-memory data under a file name. */
export function browserDownload(fileName: string, data: Blob): void {
  const address = URL.createObjectURL(data);
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), 1000);
  }
}

/** Bytes copied into a buffer of their own, so a view into a larger or shared buffer is downloaded alone. */
export function ownBytes(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const copy = new Uint8Array(bytes.length);
  copy.set(bytes);
  return copy;
}

/**
 * Opens a web address or a "mailto:" address; false when nothing could open it. Inside the desktop
 * window the host opens it; when its command fails, the host's own opener is tried, and the window
 * itself never leaves the application for an outside address. Outside the window the page
 * navigates to the target.
 */
export async function openExternal(target: string): Promise<boolean> {
  if (!isDesktopApp()) {
    window.location.assign(target);
    return true;
  }
  if ((await invokeDesktopCommand("open_external_target", { target })) === true) return true;
  try {
    const facilities = hostFacilities();
    if (!facilities) throw new Error("Kein Desktop-Host vorhanden.");
    await facilities.openUrl(target);
    return true;
  } catch (error) {
    console.warn("Externes Öffnen fehlgeschlagen:", error);
    return false;
  }
}

const MAIL_DRAFT_GUARD_MS = 1500;

/**
 * Opens a prepared e-mail; true when it was handed to the mail program. False when the guard
 * dropped it (`waiting()` then tells so) or when nothing could open it, so the caller does not
 * announce a draft.
 */
export interface MailDraftOpener {
  (recipient: string, subject: string, body: string): Promise<boolean>;
  /** True while the guard of a draft opened less than 1500 ms ago drops further drafts. */
  waiting(): boolean;
}

/** The "mailto:" address of a prepared e-mail. */
export function mailtoAddress(recipient: string, subject: string, body: string): string {
  return `mailto:${encodeURIComponent(recipient)}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

/**
 * A mail-draft opener with a guard of its own: a draft asked for less than 1500 ms after the last
 * one was opened is dropped, so a double click opens one mail. A draft that could not be opened
 * gives the guard back, so the user can try again at once.
 */
export function makeMailDraftOpener(): MailDraftOpener {
  let guardUntil = 0;
  const open = async (recipient: string, subject: string, body: string) => {
    const now = Date.now();
    if (now < guardUntil) return false;
    const before = guardUntil;
    const guard = now + MAIL_DRAFT_GUARD_MS;
    guardUntil = guard;
    const opened = await openExternal(mailtoAddress(recipient, subject, body));
    if (!opened && guardUntil === guard) guardUntil = before;
    return opened;
  };
  return Object.assign(open, { waiting: () => Date.now() < guardUntil });
}

// The work area's downloads (exports, print pack) and mail drafts. Inside the desktop window a file
// is written into the Downloads folder and shown; otherwise, or when the host gives no path, the
// page downloads it. Each save gives the saved path, or nothing after a browser download.

import {
  browserDownload,
  makeMailDraftOpener,
  openSavedFile,
  ownBytes,
  revealSavedFile,
  writeBytesToDownloads,
  writeTextToDownloads,
} from "./desktopCommands";

export { browserDownload, invokeDesktopCommand, openExternal, revealSavedFile } from "./desktopCommands";

export interface DownloadOptions {
  /** Show the saved file in its folder (default true). */
  reveal?: boolean;
  /** Open the saved file in its program, showing it in its folder when that fails (binary files). */
  open?: boolean;
}

function pageDownload(fileName: string, data: Blob): undefined {
  try {
    browserDownload(fileName, data);
  } catch (error) {
    console.warn("Browser-Download fehlgeschlagen:", error);
  }
  return undefined;
}

export async function saveTextDownload(
  fileName: string,
  text: string,
  mediaType: string,
  options: DownloadOptions = {},
): Promise<string | undefined> {
  const path = await writeTextToDownloads(fileName, text);
  if (!path) return pageDownload(fileName, new Blob([text], { type: mediaType }));
  if (options.reveal !== false) await revealSavedFile(path);
  return path;
}

export async function saveBinaryDownload(
  fileName: string,
  bytes: Uint8Array,
  mediaType: string,
  options: DownloadOptions = {},
): Promise<string | undefined> {
  const path = await writeBytesToDownloads(fileName, bytes);
  if (!path) return pageDownload(fileName, new Blob([ownBytes(bytes)], { type: mediaType }));
  if (options.open) {
    if (!(await openSavedFile(path))) await revealSavedFile(path);
  } else if (options.reveal !== false) {
    await revealSavedFile(path);
  }
  return path;
}

/** The work area's mail drafts, with a guard of their own. */
export const openMailDraft = makeMailDraftOpener();

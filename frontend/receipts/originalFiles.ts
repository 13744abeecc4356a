// Handing a stored original to the user without ever running it inside the app. Inside the
// desktop window the host opens the stored file in the system's program. In the browser a raster
// image or a PDF opens in a new tab from a Blob address typed with its media type; every other
// file (an SVG among them) is only offered as a download. No original is ever loaded as a
// document of the app itself.

import { base64ToBytes } from "../data/base64";
import { browserDownload, invokeDesktopCommand } from "../data/desktopCommands";
import { fetchStoredFile, hostFacilities, isDesktopApp } from "../data/hostBridge";
import type { LocalAttachment } from "../data/storedFiles";
import { openableMediaType } from "./receiptFigures";

const DATA_URL = /^data:([^,]*?)(;base64)?,(.*)$/s;

/** The bytes of a stored file: decoded from the browser's data URL, else read from its asset address. */
export async function storedFileBytes(file: Pick<LocalAttachment, "dataUrl">): Promise<Uint8Array<ArrayBuffer>> {
  const match = DATA_URL.exec(file.dataUrl);
  if (match) {
    if (match[2]) return base64ToBytes(match[3]);
    return new TextEncoder().encode(decodeURIComponent(match[3])) as Uint8Array<ArrayBuffer>;
  }
  return new Uint8Array(await (await fetchStoredFile(file.dataUrl)).arrayBuffer());
}

/** Opens the stored file in the system's program through the host; false when there is no path or no host. */
async function openOnDesktop(file: Pick<LocalAttachment, "absolutePath">): Promise<boolean> {
  const path = file.absolutePath;
  const facilities = hostFacilities();
  if (!path || !facilities) return false;
  if ((await invokeDesktopCommand("open_file_path", { path })) === true) return true;
  try {
    await facilities.openPath(path);
    return true;
  } catch {
    return false;
  }
}

export const ORIGINAL_NOT_OPENED = "Originaldatei konnte nicht geöffnet werden.";

/**
 * "Original öffnen" and "Originaldatei herunterladen". `keep` receives each Blob address opened in
 * a tab, so that the preview revokes it when it closes. Gives a German message when nothing
 * could be opened, else null.
 */
export async function openOriginal(file: LocalAttachment, keep: (address: string) => void): Promise<string | null> {
  if (isDesktopApp()) return (await openOnDesktop(file)) ? null : ORIGINAL_NOT_OPENED;
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = await storedFileBytes(file);
  } catch {
    return ORIGINAL_NOT_OPENED;
  }
  const type = openableMediaType(file);
  if (!type) {
    browserDownload(file.fileName || "Originaldatei", new Blob([bytes], { type: "application/octet-stream" }));
    return null;
  }
  const address = URL.createObjectURL(new Blob([bytes], { type }));
  keep(address);
  window.open(address, "_blank", "noopener");
  return null;
}

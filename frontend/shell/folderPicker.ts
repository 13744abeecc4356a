// Choosing a folder for the data: the host's folder dialog inside the desktop window, else the
// browser's directory picker where it has one. The host's own failure text is never shown.

import { hostFacilities } from "../data/hostBridge";

export type FolderPick = { path: string } | { cancelled: true } | { error: string };

const DIALOG_TITLE = "TOLMEK-Datenordner auswählen";
const NO_BROWSER_PICKER =
  "Ordnerauswahl ist im normalen Browser nicht verfügbar. In der Desktop-App öffnet sich hier der echte Ordnerdialog.";
const HOST_DIALOG_FAILED = "Ordnerauswahl konnte nicht geöffnet werden.";

type DirectoryPicker = () => Promise<{ name?: string }>;

/** Whether some folder dialog may answer: the host's (which the serve mode refuses) or the browser's. */
export function hasFolderPicker(): boolean {
  if (hostFacilities()) return true;
  return typeof (globalThis as unknown as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker === "function";
}

export async function pickDataFolder(): Promise<FolderPick> {
  const facilities = hostFacilities();
  if (facilities) {
    try {
      const path = await facilities.pickFolder(DIALOG_TITLE);
      return path ? { path } : { cancelled: true };
    } catch {
      return { error: HOST_DIALOG_FAILED };
    }
  }
  const picker = (globalThis as unknown as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker;
  if (typeof picker !== "function") return { error: NO_BROWSER_PICKER };
  try {
    const directory = await picker.call(globalThis);
    const name = directory?.name?.trim() || "ausgewählter Browser-Ordner";
    return { path: `Browser-Ordner: ${name}` };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

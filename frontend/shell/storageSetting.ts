// The first-start choice of where documents are kept: when an account still has to make it, and
// confirming it. Inside the desktop window the data folder is prepared first and its real root is
// what the account keeps; nothing is stored unless the whole confirmation succeeds.

import { appDataForChange, changeThatMayComeToNothing, loadAppData, writeAppData } from "../data/appDataStore";
import type { KeyValueStore } from "../data/browserStorage";
import { prepareDesktopVault } from "../data/storageService";
import type { AppData, LocalVaultSetting } from "../data/types";

export type StorageMode = "recommended" | "custom";

const MISSING_PATH = "Bitte einen Speicherort eintragen.";
const PREPARE_FAILED = "Speicherort konnte nicht gespeichert werden.";

/** Configured, with a place that is more than blanks. */
export function isCompleteLocalVault(setting: unknown): boolean {
  if (typeof setting !== "object" || setting === null) return false;
  const { status, displayPath } = setting as Partial<LocalVaultSetting>;
  return status === "configured" && typeof displayPath === "string" && displayPath.trim().length > 0;
}

/** Whether the account under the key must still choose; a read failure keeps the dialog closed. */
export function needsStorageChoice(store: KeyValueStore, dataKey: string): boolean {
  try {
    const { data, error } = loadAppData(store, dataKey);
    if (error) return false;
    return !isCompleteLocalVault(data?.localVault);
  } catch {
    return false;
  }
}

export type ConfirmResult = { ok: true; setting: LocalVaultSetting } | { ok: false; error: string };

/** Builds, prepares and stores the choice; on failure nothing is stored and the text says why. */
export async function confirmStorageLocation(
  store: KeyValueStore,
  dataKey: string,
  mode: StorageMode,
  customPath: string,
  now: () => Date = () => new Date(),
): Promise<ConfirmResult> {
  const path = customPath.trim();
  if (mode === "custom" && !path) return { ok: false, error: MISSING_PATH };
  let setting: LocalVaultSetting =
    mode === "recommended"
      ? {
          status: "configured",
          mode: "recommended",
          displayPath: "TOLMEK Standardordner auf diesem Rechner",
          configuredAt: now().toISOString(),
          note: "Desktop: lokaler App-Ordner. Browser: geschützter Browserspeicher.",
        }
      : {
          status: "configured",
          mode: "custom",
          displayPath: path,
          configuredAt: now().toISOString(),
          note: "Der Ordnerwunsch ist gespeichert. Die echte Ordnerwahl wird in der Desktop-App aktiviert.",
        };
  try {
    const answer = await prepareDesktopVault(mode === "custom" ? path : null);
    // An answer without a root keeps the descriptive place, so the choice still counts as made.
    if (answer) setting = { ...setting, displayPath: answer.rootPath.trim() || setting.displayPath, note: answer.message };
  } catch {
    return { ok: false, error: PREPARE_FAILED };
  }
  try {
    const { data } = appDataForChange(store, dataKey);
    const withSetting = changeThatMayComeToNothing((books: AppData): AppData => ({ ...books, localVault: setting }));
    writeAppData(store, withSetting(data), dataKey, withSetting);
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  return { ok: true, setting };
}

// The storage service: one set of file operations over the two places a file can live in (the
// desktop's data folder, the browser database), chosen once per page, and the data-folder root:
// preparing it, remembering it, opening it.

import { browserStorage } from "./browserStorage";
import { browserStorageAdapter } from "./browserFiles";
import { invokeDesktopCommand } from "./desktopCommands";
import { desktopStorageAdapter } from "./desktopFiles";
import { callHostCommand, hostFacilities, isDesktopApp } from "./hostBridge";
import { DESKTOP_VAULT_ROOT_KEY } from "./storageKeys";
import { storedVaultRoot, type LocalAttachment, type StorageService } from "./storedFiles";

export * from "./storedFiles";

let chosenService: StorageService | null = null;

/** The desktop adapter inside the desktop window, else the browser adapter; chosen at first use. */
export function getStorageService(): StorageService {
  chosenService ??= isDesktopApp() ? desktopStorageAdapter : browserStorageAdapter();
  return chosenService;
}

export function attachmentsById(attachments: readonly LocalAttachment[]): Map<string, LocalAttachment> {
  return new Map(attachments.map((attachment) => [attachment.id, attachment]));
}

/**
 * Opens the stored data-folder root in the system's file browser: false when no root is stored
 * (or outside the desktop window); when the host's open command fails, its own opener is used,
 * whose error reaches the caller.
 */
export async function openVaultRootFolder(): Promise<boolean> {
  const root = storedVaultRoot();
  const facilities = hostFacilities();
  if (!root || !facilities) return false;
  if ((await invokeDesktopCommand("open_file_path", { path: root })) !== true) await facilities.openPath(root);
  return true;
}

/** The prepared data folder as the host reports it. */
export interface DesktopVaultStatus {
  configured: boolean;
  rootPath: string;
  folders: string[];
  message: string;
}

interface LocalVaultStatusRecord {
  configured: boolean;
  root_path: string;
  folders: string[];
  message: string;
}

/**
 * Prepares the data folder at the chosen root (the host's default root when none is given) and
 * remembers the root the host reports. Outside the desktop window: null. A refusal reaches the caller.
 */
export async function prepareDesktopVault(rootPath?: string | null): Promise<DesktopVaultStatus | null> {
  if (!isDesktopApp()) return null;
  const reply = await callHostCommand<LocalVaultStatusRecord>("prepare_local_vault", {
    rootPath: rootPath?.trim() || null,
  });
  const status: DesktopVaultStatus = {
    configured: reply.configured === true,
    rootPath: typeof reply.root_path === "string" ? reply.root_path : "",
    folders: Array.isArray(reply.folders) ? reply.folders : [],
    message: typeof reply.message === "string" ? reply.message : "",
  };
  const root = status.rootPath.trim();
  if (root) browserStorage.setItem(DESKTOP_VAULT_ROOT_KEY, root);
  return status;
}

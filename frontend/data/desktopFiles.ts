// The storage service inside the desktop window: every file goes to the local data folder through
// the host's commands, and the host's snake_case records become the front end's camelCase ones.
// A rejected command is not caught here: its text reaches the caller, which shows its own message.

import { bytesFromReply, callHostCommand, hostFacilities } from "./hostBridge";
import {
  desktopFileId,
  fileBytes,
  guessMimeType,
  mediaTypeOf,
  storedVaultRoot,
  type LocalAttachment,
  type ReceiptInboxEntry,
  type StorageService,
} from "./storedFiles";

/** A file of the data folder as the host's commands answer with it. */
export interface LocalVaultFileRecord {
  id: string;
  kind: string;
  file_name: string;
  mime_type: string;
  size: number;
  created_at: string;
  rel_path: string;
  absolute_path: string;
  fingerprint?: string | null;
}

interface ReceiptInboxEntryRecord {
  file_name: string;
  mime_type: string;
  size: number;
  modified_at: string;
  absolute_path: string;
  fingerprint: string;
  warning?: string | null;
}

/** The address under which the page reads a local file; the path itself when no host is there. */
export function hostAssetUrl(absolutePath: string): string {
  return hostFacilities()?.assetUrl(absolutePath) ?? absolutePath;
}

export function attachmentFromVaultFile(record: LocalVaultFileRecord): LocalAttachment {
  return {
    id: record.id,
    kind: record.kind,
    fileName: record.file_name,
    mimeType: record.mime_type,
    size: record.size,
    ...(typeof record.fingerprint === "string" ? { fingerprint: record.fingerprint } : {}),
    createdAt: record.created_at,
    dataUrl: hostAssetUrl(record.absolute_path),
    absolutePath: record.absolute_path,
  };
}

function inboxEntryFromRecord(record: ReceiptInboxEntryRecord): ReceiptInboxEntry {
  return {
    fileName: record.file_name,
    mimeType: record.mime_type,
    size: record.size,
    modifiedAt: record.modified_at,
    absolutePath: record.absolute_path,
    fingerprint: record.fingerprint,
    ...(typeof record.warning === "string" && record.warning !== "" ? { warning: record.warning } : {}),
  };
}

function listOf<T>(reply: unknown): T[] {
  return Array.isArray(reply) ? (reply as T[]) : [];
}

async function vaultFileCommand(command: string, args: Record<string, unknown>): Promise<LocalAttachment> {
  return attachmentFromVaultFile(await callHostCommand<LocalVaultFileRecord>(command, args));
}

export const desktopStorageAdapter: StorageService = {
  async saveFile(file, kind, context) {
    const bytes = await fileBytes(file);
    return vaultFileCommand("save_local_vault_file", {
      rootPath: storedVaultRoot(),
      receiptContext: kind === "receipt" && context ? context : null,
      id: desktopFileId(kind, file.name),
      kind,
      fileName: file.name,
      mimeType: mediaTypeOf(file),
      createdAt: new Date().toISOString(),
      bytes,
    });
  },

  async listFiles() {
    const reply = await callHostCommand("list_local_vault_files", { rootPath: storedVaultRoot() });
    return listOf<LocalVaultFileRecord>(reply).map(attachmentFromVaultFile);
  },

  async listReceiptInboxFiles(context, activeFingerprints) {
    const reply = await callHostCommand("list_receipt_inbox_files", {
      rootPath: storedVaultRoot(),
      receiptContext: context ?? null,
      activeReceiptFingerprints: activeFingerprints ? [...activeFingerprints] : null,
    });
    return listOf<ReceiptInboxEntryRecord>(reply).map(inboxEntryFromRecord);
  },

  async readReceiptInboxFile(entry) {
    const bytes = bytesFromReply(await callHostCommand("read_local_binary_file", { path: entry.absolutePath }));
    const modified = Number(entry.modifiedAt);
    return new File([bytes], entry.fileName, {
      type: entry.mimeType,
      lastModified: Number.isFinite(modified) && modified !== 0 ? modified : Date.now(),
    });
  },

  claimReceiptInboxFile(entry, context, activeFingerprints) {
    return vaultFileCommand("claim_receipt_inbox_file", {
      rootPath: storedVaultRoot(),
      receiptContext: context ?? null,
      activeReceiptFingerprints: activeFingerprints ? [...activeFingerprints] : null,
      id: desktopFileId("receipt", entry.fileName),
      absolutePath: entry.absolutePath,
      fileName: entry.fileName,
      mimeType: entry.mimeType || guessMimeType(entry.fileName),
      createdAt: new Date().toISOString(),
    });
  },

  moveFileToReceiptFolder(fileId, destination, context) {
    return vaultFileCommand("move_local_vault_file", {
      rootPath: storedVaultRoot(),
      receiptContext: context ?? null,
      id: fileId,
      destination,
    });
  },

  async openReceiptInboxFolder(context) {
    const reply = await callHostCommand("open_receipt_inbox_folder", {
      rootPath: storedVaultRoot(),
      receiptContext: context ?? null,
    });
    return typeof reply === "string" ? reply : null;
  },
};

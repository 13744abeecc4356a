// Stored files as the front end sees them (receipts, statements, logos, documents), the records
// the storage service trades in, the file ids, the media-type guess and the stored data-folder
// root. Both places a file can live in (the desktop's data folder, the browser database) use them.

import { browserStorage } from "./browserStorage";
import { randomBase36 } from "./ids";
import { DESKTOP_VAULT_ROOT_KEY } from "./storageKeys";

/** "receipt", "statement", "logo" or "document"; the host files any other kind with the documents. */
export type AttachmentKind = "receipt" | "statement" | "logo" | "document" | (string & {});

/** A stored file. */
export interface LocalAttachment {
  id: string;
  kind: AttachmentKind;
  fileName: string;
  mimeType: string;
  size: number;
  fingerprint?: string;
  /** ISO time of storing. */
  createdAt: string;
  /** In the browser a data URL of the whole file; on the desktop the asset URL of the stored file. */
  dataUrl: string;
  /** On the desktop the stored file's absolute path, which the host opens in the system's program. */
  absolutePath?: string;
}

/** The business and month a receipt file belongs to; the host files receipts below them. */
export interface ReceiptFolderContext {
  businessId: string;
  businessName: string;
  year: number;
  /** 1 to 12. */
  month: number;
  /** The German month name alone ("März"). */
  monthLabel: string;
}

/** A file waiting in the receipt inbox of a business and month. */
export interface ReceiptInboxEntry {
  fileName: string;
  mimeType: string;
  size: number;
  /** Milliseconds since the epoch as decimal text. */
  modifiedAt: string;
  absolutePath: string;
  fingerprint: string;
  /** Why the file cannot be read (then it has no fingerprint and is not read in). */
  warning?: string;
}

export type ReceiptFolderDestination = "processed" | "error";

/** The operations of both places a file can be stored in. */
export interface StorageService {
  saveFile(file: File, kind: AttachmentKind, context?: ReceiptFolderContext | null): Promise<LocalAttachment>;
  listFiles(): Promise<LocalAttachment[]>;
  listReceiptInboxFiles(
    context: ReceiptFolderContext | null,
    activeFingerprints?: readonly string[] | null,
  ): Promise<ReceiptInboxEntry[]>;
  readReceiptInboxFile(entry: ReceiptInboxEntry): Promise<File>;
  claimReceiptInboxFile(
    entry: ReceiptInboxEntry,
    context: ReceiptFolderContext | null,
    activeFingerprints?: readonly string[] | null,
  ): Promise<LocalAttachment>;
  moveFileToReceiptFolder(
    fileId: string,
    destination: ReceiptFolderDestination,
    context: ReceiptFolderContext | null,
  ): Promise<LocalAttachment>;
  /** The inbox folder's path on the desktop; nothing in the browser. */
  openReceiptInboxFolder(context: ReceiptFolderContext | null): Promise<string | null>;
}

function slug(fileName: string, unsafeRuns: RegExp, maxLength: number): string {
  const text = fileName.toLowerCase().replace(unsafeRuns, "-").replace(/^-+|-+$/g, "").slice(0, maxLength);
  return text || "datei";
}

function fileId(kind: string, nameSlug: string): string {
  return `${kind}-${Date.now()}-${randomBase36(6)}-${nameSlug}`;
}

/** The slug of a file name in a desktop file id: a-z, 0-9 and "." kept, at most 60 characters. */
export function desktopFileSlug(fileName: string): string {
  return slug(fileName, /[^a-z0-9.]+/g, 60);
}

/** The slug of a file name in a browser file id: a-z and 0-9 kept, at most 42 characters. */
export function browserFileSlug(fileName: string): string {
  return slug(fileName, /[^a-z0-9]+/g, 42);
}

export function desktopFileId(kind: string, fileName: string): string {
  return fileId(kind, desktopFileSlug(fileName));
}

export function browserFileId(kind: string, fileName: string): string {
  return fileId(kind, browserFileSlug(fileName));
}

const MEDIA_TYPES_BY_EXTENSION: Record<string, string> = {
  pdf: "application/pdf",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
};

/** The media type of a file name's extension (any letter case), "application/octet-stream" when unknown. */
export function guessMimeType(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
  return MEDIA_TYPES_BY_EXTENSION[extension] ?? "application/octet-stream";
}

/** A picked file's type, or the guess from its name when it has none. */
export function mediaTypeOf(file: { name: string; type: string }): string {
  return file.type || guessMimeType(file.name);
}

/** The data-folder root the host reported, trimmed; null when absent or blank. */
export function storedVaultRoot(): string | null {
  return browserStorage.getItem(DESKTOP_VAULT_ROOT_KEY)?.trim() || null;
}

/** True for the address of a file stored on the desktop, false for a data URL kept in the page. */
export function isAssetUrl(url: string): boolean {
  return !url.startsWith("data:");
}

export async function fileBytes(file: Blob): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await file.arrayBuffer());
}

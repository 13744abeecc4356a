// What the work area needs from outside its own rules: the browser storage, the data key of the
// signed-in account, the stored files and the logo move into the data folder. The page uses the
// real ones; tests hand in stand-ins.

import { restoreAccountMirror } from "../data/accountMirror";
import type { KeyValueStore } from "../data/browserStorage";
import { browserStorage, windowStorage } from "../data/browserStorage";
import { isDesktopApp } from "../data/hostBridge";
import { currentDataKey } from "../data/localAccounts";
import { migrateLogosToVault } from "../data/logos";
import { getStorageService, type AttachmentKind, type LocalAttachment, type ReceiptFolderContext } from "../data/storageService";
import type { AppData } from "../data/types";
import { browserReceiptServices, type ReceiptServices } from "../receipts/receiptOperations";

export interface WorkAreaEnvironment {
  store: KeyValueStore;
  /** The data key of the signed-in account (after the account copy was merged back), else the key without an account. */
  resolveDataKey(): Promise<string>;
  listFiles(): Promise<LocalAttachment[]>;
  saveFile(file: File, kind: AttachmentKind, context?: ReceiptFolderContext | null): Promise<LocalAttachment>;
  /** The document with oversized logos moved into the data folder; nothing when none moved. */
  migrateLogos(data: AppData): Promise<AppData | undefined>;
  /** The page's per-window storage; the browser's by default. */
  windowStore?: KeyValueStore;
  /** Reading receipts, the inbox and the upload job; the real ones by default. */
  receiptServices?: ReceiptServices;
}

export const browserEnvironment: WorkAreaEnvironment = {
  store: browserStorage,
  resolveDataKey: async () => {
    // The account copy is merged back first; whatever comes of it, the session decides the key.
    await restoreAccountMirror(browserStorage).catch(() => false);
    return currentDataKey(browserStorage);
  },
  listFiles: () => getStorageService().listFiles(),
  saveFile: (file, kind, context) => getStorageService().saveFile(file, kind, context),
  migrateLogos: (data) => migrateLogosToVault(data),
  windowStore: windowStorage,
  receiptServices: browserReceiptServices(isDesktopApp),
};

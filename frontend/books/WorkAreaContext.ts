// What the work-area frame offers every view: the document and its derived figures, the message
// lines, the guards and the change that stores the document, the stored files, the invoicing
// document and the background jobs. A page's own state (its filters, forms, drawers and dialogs)
// lies in a context of that page's feature, which the frame provides beside this one.

import { createContext, useContext } from "react";
import type { KeyValueStore } from "../data/browserStorage";
import type { BackgroundJobStatus } from "../data/backgroundJobs";
import type { AttachmentKind, LocalAttachment } from "../data/storageService";
import type { AppData } from "../data/types";
import type { InvoicingData } from "../data/invoicingTypes";
import type { DocumentFigures, ListFigures } from "./derived";
import type { MessageLine, WorkAreaView } from "./frame";
import type { WorkAreaDocument } from "./workAreaStore";

export type NotificationPermissionState = "unsupported" | "default" | "granted" | "denied";

export interface WorkAreaJobState {
  status: BackgroundJobStatus | null;
  /** While the job is accepted or running. */
  busy: boolean;
  /** The job's step while it is busy. */
  step: string;
}

export interface WorkAreaJobs {
  statementImport: WorkAreaJobState;
  receiptUpload: WorkAreaJobState;
}

export interface WorkAreaContextValue {
  view: WorkAreaView;
  document: WorkAreaDocument;
  figures: DocumentFigures;
  lists: ListFigures;

  messages: Readonly<Record<MessageLine, string>>;
  setMessage(line: MessageLine, text: string): void;
  /** The notice line of the views without message lines of their own (refusals of their changes). */
  notice: string;

  /** Replaces the document by the change's result and stores it at once; false when it was not stored. */
  change(change: (data: AppData) => AppData): boolean;
  requireSingleBusiness(action: string): boolean;
  /** Also refuses when one of `otherPeriodIds` (months the action writes into besides the active one) is locked. */
  requireEditablePeriod(action: string, otherPeriodIds?: readonly string[]): boolean;

  files: ReadonlyMap<string, LocalAttachment>;
  refreshStoredFiles(): Promise<void>;
  storeWorkAreaFile(file: File, kind: AttachmentKind): Promise<LocalAttachment | null>;
  /** The storage the document lives in (the background jobs write there). */
  dataStore: KeyValueStore;

  /** The invoicing document of the active business; an empty one in the view of all businesses. */
  invoicing: InvoicingData;
  /** Replaces the invoicing document and, for one business, stores it. */
  storeInvoicingData(next: InvoicingData): void;

  jobs: WorkAreaJobs;
  notificationPermission: NotificationPermissionState;
  requestNotificationPermission(): void;
  startContextualTour(area: string): void;
}

export const WorkAreaContext = createContext<WorkAreaContextValue | null>(null);

export function useWorkArea(): WorkAreaContextValue {
  const value = useContext(WorkAreaContext);
  if (!value) throw new Error("useWorkArea outside the work area");
  return value;
}

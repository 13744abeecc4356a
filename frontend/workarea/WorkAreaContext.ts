// What the work-area frame offers every view: the document and its derived figures, the filters,
// message lines and dialogs of the page, and the operations that change the document.

import { createContext, useContext, type Dispatch, type RefObject, type SetStateAction } from "react";
import type { KeyValueStore } from "../data/browserStorage";
import type { BackgroundJobStatus } from "../data/backgroundJobs";
import type { AttachmentKind, LocalAttachment } from "../data/storageService";
import type { AppData } from "../data/types";
import type { InvoicingData } from "../invoicing/types";
import type { IgnoreIncomingConfirmation, ManualBookingForm } from "../statements/bankRules";
import type { BankDrawerOperations, BankDrawerRequest, BankDrawerState } from "../statements/bankDrawerOperations";
import type { DeleteAllConfirmation } from "../statements/monthBookingOperations";
import type { DocumentFigures, ListFigures } from "./derived";
import type { ReceiptOperations } from "../receipts/receiptOperations";
import type { MessageLine, ReceiptWorkState, SalesForm, WorkAreaView } from "./frame";
import type { BankFilters, ReceiptFilters } from "./lists";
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

export type { BankDrawerRequest } from "../statements/bankDrawerOperations";

export type { DeleteAllConfirmation } from "../statements/monthBookingOperations";

export interface WorkAreaContextValue {
  view: WorkAreaView;
  document: WorkAreaDocument;
  figures: DocumentFigures;
  lists: ListFigures;

  messages: Readonly<Record<MessageLine, string>>;
  setMessage(line: MessageLine, text: string): void;
  /** The notice line of the views without message lines of their own (refusals of their changes). */
  notice: string;

  bankFilters: BankFilters;
  setBankFilters: Dispatch<SetStateAction<BankFilters>>;
  receiptFilters: ReceiptFilters;
  setReceiptFilters: Dispatch<SetStateAction<ReceiptFilters>>;
  salesForm: SalesForm;
  setSalesForm: Dispatch<SetStateAction<SalesForm>>;

  files: ReadonlyMap<string, LocalAttachment>;
  notificationPermission: NotificationPermissionState;
  requestNotificationPermission(): void;
  jobs: WorkAreaJobs;

  /** The invoicing document of the active business; an empty one in the view of all businesses. */
  invoicing: InvoicingData;
  /** Replaces the invoicing document and, for one business, stores it. */
  storeInvoicingData(next: InvoicingData): void;
  manualBankForm: ManualBookingForm;
  setManualBankForm: Dispatch<SetStateAction<ManualBookingForm>>;
  /** The storage the document lives in (the background jobs write there). */
  dataStore: KeyValueStore;
  /** Opens a drawer of the bank page (or removes an income document's link, or previews a receipt). */
  openBankDrawer(request: BankDrawerRequest | null): void;
  /** The bank edit, the incoming payment and the receipt preview of the bank page. */
  bankDrawers: BankDrawerState;
  bankDrawerOperations: BankDrawerOperations;
  /** The hidden picker for external invoices that the incoming-payment drawer opens. */
  externalInvoiceInput: RefObject<HTMLInputElement | null>;
  /** The booking whose receipt picker is open; empty when none. */
  openPickerId: string;
  setOpenPickerId: Dispatch<SetStateAction<string>>;

  warningsAccepted: boolean;
  setWarningsAccepted(accepted: boolean): void;
  reopenDialogOpen: boolean;
  setReopenDialogOpen(open: boolean): void;
  deleteAllConfirmation: DeleteAllConfirmation | null;
  ignoreIncomingConfirmation: IgnoreIncomingConfirmation | null;

  /** Replaces the document by the change's result and stores it at once; false when it was not stored. */
  change(change: (data: AppData) => AppData): boolean;
  requireSingleBusiness(action: string): boolean;
  /** Also refuses when one of `otherPeriodIds` (months the action writes into besides the active one) is locked. */
  requireEditablePeriod(action: string, otherPeriodIds?: readonly string[]): boolean;
  markMonthReady(): void;
  lockMonth(): void;
  reopenMonth(): void;
  openDeleteAll(): void;
  closeDeleteAll(): void;
  confirmDeleteAll(): void;
  openIgnoreIncoming(): void;
  closeIgnoreIncoming(): void;
  confirmIgnoreIncoming(): void;
  refreshStoredFiles(): Promise<void>;
  storeWorkAreaFile(file: File, kind: AttachmentKind): Promise<LocalAttachment | null>;
  startContextualTour(area: string): void;

  /** The receipt editor, the receipt for a booking, the receipts area and the inbox. */
  receiptWork: ReceiptWorkState;
  updateReceiptWork(update: (current: ReceiptWorkState) => ReceiptWorkState): void;
  receiptOperations: ReceiptOperations;
}

export const WorkAreaContext = createContext<WorkAreaContextValue | null>(null);

export function useWorkArea(): WorkAreaContextValue {
  const value = useContext(WorkAreaContext);
  if (!value) throw new Error("useWorkArea outside the work area");
  return value;
}

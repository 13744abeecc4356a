// The parts of the work-area frame, each a hook the frame calls in this order: the background
// jobs, the document's loading and reloading, the invoicing document, the guards and `change`, the
// month's status, the receipt and bank-drawer operations, and the confirmations that change every
// booking of a month. The changes themselves are the operations modules' of the pages.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type Dispatch, type SetStateAction } from "react";
import { normalizeAppData } from "../data/appData";
import { jobSlot, type BackgroundJobStatus } from "../data/backgroundJobs";
import { windowStorage } from "../data/browserStorage";
import { isDesktopApp } from "../data/hostBridge";
import { PERIOD_SELECTION_EVENT, type PeriodSelectionDetail } from "../data/periods";
import { APP_DATA_KEY } from "../data/storageKeys";
import type { AttachmentKind, LocalAttachment } from "../data/storageService";
import { ALL_BUSINESSES_ID, type AppData } from "../data/types";
import { loadInvoicingData, saveInvoicingData } from "../invoicing/invoicingStore";
import { emptyInvoicingData, type InvoicingData } from "../data/invoicingTypes";
import { browserReceiptServices, createReceiptOperations, createStateCell, type StateCell } from "../receipts/receiptOperations";
import { RECEIPT_UPLOAD_DATA_EVENT } from "../receipts/receiptUploadJob";
import { createBankDrawerOperations, initialBankDrawerState } from "../statements/bankDrawerOperations";
import type { IgnoreIncomingConfirmation } from "../statements/bankRules";
import { createMonthBookingOperations, type DeleteAllConfirmation } from "../statements/monthBookingOperations";
import type { DocumentFigures } from "../books/derived";
import type { WorkAreaEnvironment } from "./environment";
import {
  checkEditablePeriod,
  checkSingleBusiness,
  emptySalesForm,
  GUARD_LINES,
  inboxCheckKey,
  selectMonthFromEvent,
  type GuardResult,
  type MessageLine,
  type SalesForm,
  type WorkAreaView,
} from "../books/frame";
import { initialReceiptWorkState } from "../receipts/receiptWork";
import type { BankFilters, ReceiptFilters } from "../books/lists";
import { receiptFolderContext, workAreaScope } from "../books/scope";
import { createMonthOperations } from "../months/monthOperations";
import { applyMigratedLogos, type WorkAreaStore } from "../books/workAreaStore";
import type { NotificationPermissionState, WorkAreaJobs, WorkAreaJobState } from "../books/WorkAreaContext";

export const STATEMENT_IMPORT_EVENT = "tolmek-statement-import-data-changed";
export const RECEIPT_UPLOAD_EVENT = RECEIPT_UPLOAD_DATA_EVENT;

type SetMessages = Dispatch<SetStateAction<Record<MessageLine, string>>>;

const IDLE_JOB: WorkAreaJobState = { status: null, busy: false, step: "" };

function jobStateOf(status: BackgroundJobStatus | null): WorkAreaJobState {
  const busy = status?.status === "accepted" || status?.status === "running";
  return { status, busy, step: busy ? (status?.step ?? "") : "" };
}

function notificationPermission(): NotificationPermissionState {
  if (typeof Notification === "undefined") return "unsupported";
  return Notification.permission as NotificationPermissionState;
}

/**
 * The statement import and the receipt upload run beside the page: their state, and their
 * messages on the statements and receipt-matching lines.
 */
export function useBackgroundJobs(setMessages: SetMessages): WorkAreaJobs {
  const [jobs, setJobs] = useState<WorkAreaJobs>({ statementImport: IDLE_JOB, receiptUpload: IDLE_JOB });
  useEffect(() => {
    const follow = (kind: "statementImport" | "receiptUpload", line: MessageLine) =>
      jobSlot(kind).subscribe((status) => {
        setJobs((current) => ({ ...current, [kind]: jobStateOf(status) }));
        if (status?.message) setMessages((current) => ({ ...current, [line]: status.message ?? "" }));
      });
    const stops = [follow("statementImport", "statements"), follow("receiptUpload", "receiptMatching")];
    return () => stops.forEach((stop) => stop());
  }, [setMessages]);
  return jobs;
}

/** The browser's permission for a notice when a job ends, and asking for it. */
export function useNotificationPermission() {
  const [permission, setPermission] = useState(notificationPermission);
  const requestNotificationPermission = useCallback(() => {
    if (typeof Notification === "undefined" || typeof Notification.requestPermission !== "function") {
      setPermission("unsupported");
      return;
    }
    void Promise.resolve(Notification.requestPermission())
      .then((answer) => setPermission(answer as NotificationPermissionState))
      .catch(() => setPermission(notificationPermission()));
  }, []);
  return { permission, requestNotificationPermission };
}

interface DocumentLifecycleSetters {
  setFiles: Dispatch<SetStateAction<ReadonlyMap<string, LocalAttachment>>>;
  setSalesForm: Dispatch<SetStateAction<SalesForm>>;
  setBankFilters: Dispatch<SetStateAction<BankFilters>>;
  setReceiptFilters: Dispatch<SetStateAction<ReceiptFilters>>;
}

/**
 * Loading, once per page: the document of the signed-in account, then the stored files; then
 * following the month chosen in the shell, and reloading when a background job stored new data.
 */
export function useDocumentLifecycle(environment: WorkAreaEnvironment, store: WorkAreaStore, setters: DocumentLifecycleSetters) {
  const { setFiles, setSalesForm, setBankFilters, setReceiptFilters } = setters;

  const refreshStoredFiles = useCallback(async () => {
    try {
      const stored = await environment.listFiles();
      setFiles(new Map(stored.map((file) => [file.id, file])));
    } catch {
      setFiles(new Map());
    }
  }, [environment, setFiles]);

  /** Moves oversized logos of the document just read into the data folder, keeping changes made meanwhile. */
  const migrateLogos = useCallback(async () => {
    const original = store.getSnapshot().data;
    const migrated = await environment.migrateLogos(original).catch(() => undefined);
    if (migrated) store.change((current) => normalizeAppData(applyMigratedLogos(current, original, migrated)));
  }, [environment, store]);

  useEffect(() => {
    let active = true;
    void (async () => {
      const files = refreshStoredFiles();
      const dataKey = await environment.resolveDataKey().catch(() => APP_DATA_KEY);
      if (active && !store.getSnapshot().loaded) {
        performance.mark("tolmek:books-loading");
        store.load(dataKey || APP_DATA_KEY);
        // The form was made for the fresh document held before loading; it starts in the loaded month.
        const scope = workAreaScope(store.getSnapshot().data);
        setSalesForm(emptySalesForm(scope.activePeriod, scope.taxProfile));
        await migrateLogos();
      }
      await files;
    })();
    return () => {
      active = false;
    };
  }, [environment, store, migrateLogos, refreshStoredFiles, setSalesForm]);

  useEffect(() => {
    const onPeriod = (event: Event) => {
      const detail = (event as CustomEvent<Partial<PeriodSelectionDetail> | null>).detail;
      const selection: { data: AppData | null } = { data: null };
      store.change((current) => {
        selection.data = selectMonthFromEvent(current, detail);
        return selection.data ?? current;
      });
      if (!selection.data) return;
      const scope = workAreaScope(selection.data);
      setSalesForm((form) => (form.editingId ? form : emptySalesForm(scope.activePeriod, scope.taxProfile)));
    };
    const onStatementImport = () => {
      if (store.reload()) void migrateLogos();
      setBankFilters((current) => ({ ...current, status: "all" }));
      void refreshStoredFiles();
    };
    const onReceiptUpload = () => {
      if (store.reload()) void migrateLogos();
      setReceiptFilters((current) => ({ ...current, search: "" }));
      void refreshStoredFiles();
    };
    window.addEventListener(PERIOD_SELECTION_EVENT, onPeriod);
    window.addEventListener(STATEMENT_IMPORT_EVENT, onStatementImport);
    window.addEventListener(RECEIPT_UPLOAD_EVENT, onReceiptUpload);
    return () => {
      window.removeEventListener(PERIOD_SELECTION_EVENT, onPeriod);
      window.removeEventListener(STATEMENT_IMPORT_EVENT, onStatementImport);
      window.removeEventListener(RECEIPT_UPLOAD_EVENT, onReceiptUpload);
    };
  }, [store, migrateLogos, refreshStoredFiles, setBankFilters, setReceiptFilters, setSalesForm]);

  return { refreshStoredFiles };
}

/**
 * The invoicing document of the active business: after loading and whenever the business (or the
 * view of all businesses) changes; the view of all businesses has an empty one.
 */
export function useInvoicingDocument(
  environment: WorkAreaEnvironment,
  store: WorkAreaStore,
  document: { loaded: boolean; data: AppData },
  setMessage: (line: MessageLine, text: string) => void,
) {
  const [invoicing, setInvoicing] = useState<InvoicingData>(emptyInvoicingData);
  const invoicingBusiness = document.loaded ? document.data.activeBusinessId || "" : null;
  const [invoicingReadFor, setInvoicingReadFor] = useState<string | null>(null);
  if (invoicingBusiness !== invoicingReadFor) {
    setInvoicingReadFor(invoicingBusiness);
    if (invoicingBusiness !== null) {
      setInvoicing(
        invoicingBusiness === ALL_BUSINESSES_ID ? emptyInvoicingData() : loadInvoicingData(environment.store, invoicingBusiness || undefined),
      );
    }
  }

  // The drawers' operations read the invoicing document when they run, not when they were made.
  const [invoicingCell] = useState(() => createStateCell<InvoicingData>(emptyInvoicingData()));
  useEffect(() => invoicingCell.set(() => invoicing), [invoicing, invoicingCell]);
  const storeInvoicingData = useCallback(
    (next: InvoicingData) => {
      invoicingCell.set(() => next);
      setInvoicing(next);
      const businessId = store.getSnapshot().data.activeBusinessId;
      if (businessId === ALL_BUSINESSES_ID) return;
      try {
        saveInvoicingData(environment.store, next, businessId || undefined);
      } catch {
        setMessage("statements", "Rechnungsdaten konnten nicht gespeichert werden. Bitte Speicherplatz prüfen.");
      }
    },
    [environment, store, setMessage, invoicingCell],
  );
  return { invoicing, invoicingCell, storeInvoicingData };
}

/** `change` and the guards: a refusal is shown on every guarded message line and the notice line. */
export function useGuards(store: WorkAreaStore, setMessages: SetMessages, setNotice: (text: string) => void) {
  // A change that went through answers the refusal before it, so the notice line clears.
  const change = useCallback(
    (fn: (current: AppData) => AppData) => {
      const stored = store.change(fn);
      if (stored) setNotice("");
      return stored;
    },
    [store, setNotice],
  );

  const refuse = useCallback(
    (result: GuardResult): boolean => {
      if (result.ok) return true;
      setMessages((current) => {
        const next = { ...current };
        for (const line of GUARD_LINES) next[line] = result.message;
        return next;
      });
      setNotice(result.message);
      return false;
    },
    [setMessages, setNotice],
  );

  const requireSingleBusiness = useCallback((action: string) => refuse(checkSingleBusiness(store.getSnapshot().data, action)), [refuse, store]);
  const requireEditablePeriod = useCallback(
    (action: string, otherPeriodIds?: readonly string[]) => refuse(checkEditablePeriod(store.getSnapshot().data, action, otherPeriodIds)),
    [refuse, store],
  );
  return { change, refuse, requireSingleBusiness, requireEditablePeriod };
}

type Guards = ReturnType<typeof useGuards>;

/** Marking the month ready, locking and reopening it. */
export function useMonthStatus({ change, requireEditablePeriod, requireSingleBusiness }: Guards, setWarningsAccepted: (accepted: boolean) => void) {
  const [reopenDialogOpen, setReopenDialogOpen] = useState(false);
  const operations = useMemo(
    () => createMonthOperations({ change, requireEditablePeriod, requireSingleBusiness, setReopenDialogOpen, setWarningsAccepted }),
    [change, requireEditablePeriod, requireSingleBusiness, setWarningsAccepted],
  );
  return { reopenDialogOpen, setReopenDialogOpen, ...operations };
}

interface FeatureOperationsInput {
  view: WorkAreaView;
  environment: WorkAreaEnvironment;
  store: WorkAreaStore;
  document: { loaded: boolean; data: AppData };
  figures: DocumentFigures;
  files: ReadonlyMap<string, LocalAttachment>;
  setFiles: Dispatch<SetStateAction<ReadonlyMap<string, LocalAttachment>>>;
  setMessage(line: MessageLine, text: string): void;
  guards: Guards;
  setReceiptFilters: Dispatch<SetStateAction<ReceiptFilters>>;
  invoicingCell: StateCell<InvoicingData>;
  storeInvoicingData(next: InvoicingData): void;
}

/** The receipt roads and the bank page's drawers: their state, and the operations their pages call. */
export function useFeatureOperations(input: FeatureOperationsInput) {
  const { view, environment, store, document, figures, files, setFiles, setMessage, guards, setReceiptFilters, invoicingCell, storeInvoicingData } = input;
  const { refuse, requireSingleBusiness, requireEditablePeriod } = guards;

  const storeWorkAreaFile = useCallback(
    async (file: File, kind: AttachmentKind) => {
      try {
        const context = kind === "receipt" ? receiptFolderContext(workAreaScope(store.getSnapshot().data)) : null;
        const stored = await environment.saveFile(file, kind, context);
        setFiles((current) => new Map(current).set(stored.id, stored));
        return stored;
      } catch {
        return null;
      }
    },
    [environment, store, setFiles],
  );

  // The receipt roads: their state, and the operations the receipts page and the bank drawers call.
  const [receiptCell] = useState(() => createStateCell(initialReceiptWorkState()));
  const receiptWork = useSyncExternalStore(receiptCell.subscribe, receiptCell.get);
  // The operations read the file map when they run, not when they were made.
  const [filesCell] = useState(() => createStateCell<ReadonlyMap<string, LocalAttachment>>(new Map()));
  useEffect(() => filesCell.set(() => files), [files, filesCell]);
  const receiptOperations = useMemo(
    () =>
      createReceiptOperations({
        document: store,
        store: environment.store,
        windowStore: environment.windowStore ?? windowStorage,
        state: receiptCell,
        setMessage,
        requireSingleBusiness,
        requireEditablePeriod: (action) => requireEditablePeriod(action),
        storeWorkAreaFile,
        files: filesCell.get,
        setReceiptFilters,
        services: environment.receiptServices ?? browserReceiptServices(isDesktopApp),
      }),
    [environment, store, receiptCell, filesCell, setMessage, requireSingleBusiness, requireEditablePeriod, storeWorkAreaFile, setReceiptFilters],
  );

  useEffect(() => receiptOperations.followReceiptUploadJob(), [receiptOperations]);

  // The bank page's drawers: their state, and the operations its table and drawers call.
  const [drawerCell] = useState(() => createStateCell(initialBankDrawerState(figures.scope.taxProfile)));
  const bankDrawers = useSyncExternalStore(drawerCell.subscribe, drawerCell.get);
  const guard = useCallback(
    (action: string, otherPeriodIds?: readonly string[]) => {
      const result = checkEditablePeriod(store.getSnapshot().data, action, otherPeriodIds);
      refuse(result);
      return result.ok ? null : result.message;
    },
    [refuse, store],
  );
  const bankDrawerOperations = useMemo(
    () =>
      createBankDrawerOperations({
        document: store,
        state: drawerCell,
        receiptWork: receiptCell,
        receiptOperations,
        setMessage,
        guard,
        invoicing: () => invoicingCell.get(),
        storeInvoicingData,
        storeWorkAreaFile,
        services: environment.receiptServices ?? browserReceiptServices(isDesktopApp),
      }),
    [store, drawerCell, receiptCell, receiptOperations, setMessage, guard, invoicingCell, storeInvoicingData, storeWorkAreaFile, environment],
  );

  // The month's inbox is checked quietly when the receipts view shows one business, and again
  // whenever that business or month changes; a receipt another page asked for opens in the editor.
  const inboxKey = document.loaded ? inboxCheckKey(view, document.data) : "";
  useEffect(() => {
    if (inboxKey) void receiptOperations.checkReceiptInbox({ quiet: true });
  }, [inboxKey, receiptOperations]);
  const receiptsLoaded = document.loaded && view === "receipts";
  useEffect(() => {
    if (receiptsLoaded) receiptOperations.openPendingReceiptEdit();
  }, [receiptsLoaded, receiptOperations]);

  return { storeWorkAreaFile, receiptCell, receiptWork, receiptOperations, drawerCell, bankDrawers, bankDrawerOperations };
}

interface MonthConfirmationsInput {
  store: WorkAreaStore;
  figures: DocumentFigures;
  guards: Guards;
  setMessage(line: MessageLine, text: string): void;
  invoicing: InvoicingData;
  storeInvoicingData(next: InvoicingData): void;
  setBankFilters: Dispatch<SetStateAction<BankFilters>>;
  operations: Pick<ReturnType<typeof useFeatureOperations>, "receiptOperations" | "drawerCell" | "bankDrawerOperations">;
}

/** The confirmations of deleting all bookings of the month and of ignoring all its incoming ones. */
export function useMonthConfirmations(input: MonthConfirmationsInput) {
  const { store, figures, guards, setMessage, invoicing, storeInvoicingData, setBankFilters } = input;
  const { change, requireEditablePeriod } = guards;
  const { receiptOperations, drawerCell, bankDrawerOperations } = input.operations;
  const [deleteAllConfirmation, setDeleteAllConfirmation] = useState<DeleteAllConfirmation | null>(null);
  const [ignoreIncomingConfirmation, setIgnoreIncomingConfirmation] = useState<IgnoreIncomingConfirmation | null>(null);
  const { openDeleteAll, confirmDeleteAll, openIgnoreIncoming, confirmIgnoreIncoming } = useMemo(
    () =>
      createMonthBookingOperations({
        scope: figures.scope,
        data: () => store.getSnapshot().data,
        change,
        requireEditablePeriod,
        setMessage,
        deleteAllConfirmation,
        setDeleteAllConfirmation,
        ignoreIncomingConfirmation,
        setIgnoreIncomingConfirmation,
        invoicing,
        storeInvoicingData,
        closeAssignFormForDeletedBookings: receiptOperations.closeAssignFormForDeletedBookings,
        incomingDrawerBookingId: () => drawerCell.get().incoming.bookingId,
        closeIncomingDrawer: bankDrawerOperations.closeIncomingDrawer,
        setBankFilters,
      }),
    [
      figures,
      store,
      change,
      requireEditablePeriod,
      setMessage,
      deleteAllConfirmation,
      ignoreIncomingConfirmation,
      invoicing,
      storeInvoicingData,
      receiptOperations,
      drawerCell,
      bankDrawerOperations,
      setBankFilters,
    ],
  );

  return {
    deleteAllConfirmation,
    openDeleteAll,
    closeDeleteAll: () => setDeleteAllConfirmation(null),
    confirmDeleteAll,
    ignoreIncomingConfirmation,
    openIgnoreIncoming,
    closeIgnoreIncoming: () => setIgnoreIncomingConfirmation(null),
    confirmIgnoreIncoming,
  };
}

// The work area: one frame around the view its route names. It loads the signed-in account's
// document, keeps it in memory, stores every change at once, reloads when a background job
// announces new data, follows the month chosen in the shell, and gives every view the same
// figures, filters, messages and operations.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useLocation } from "react-router-dom";
import { CONTEXTUAL_TOUR_EVENT } from "../shell/tourEvents";
import { normalizeAppData } from "../data/appData";
import { jobSlot, type BackgroundJobStatus } from "../data/backgroundJobs";
import { PERIOD_SELECTION_EVENT, type PeriodSelectionDetail } from "../data/periods";
import type { AttachmentKind, LocalAttachment } from "../data/storageService";
import { windowStorage } from "../data/browserStorage";
import { APP_DATA_KEY } from "../data/storageKeys";
import { browserReceiptServices, createReceiptOperations, createStateCell } from "../receipts/receiptOperations";
import { createBankDrawerOperations, initialBankDrawerState } from "../statements/bankDrawerOperations";
import { RECEIPT_UPLOAD_DATA_EVENT } from "../receipts/receiptUploadJob";
import { isDesktopApp } from "../data/hostBridge";
import { ALL_BUSINESSES_ID, type AppData } from "../data/types";
import { loadInvoicingData, saveInvoicingData } from "../invoicing/invoicingStore";
import { emptyInvoicingData, type InvoicingData } from "../invoicing/types";
import {
  EMPTY_MANUAL_BOOKING,
  IGNORE_INCOMING_ACTION,
  ignoreAllIncoming,
  incomingToIgnore,
  reopenPaidInvoices,
  type IgnoreIncomingConfirmation,
  type ManualBookingForm,
} from "../statements/bankRules";
import { round2 } from "../rules/money";
import { deriveDocumentFigures, deriveListFigures, makeDerivationCache } from "./derived";
import { browserEnvironment, type WorkAreaEnvironment } from "./environment";
import {
  bankFiltersFromAddress,
  checkEditablePeriod,
  checkSingleBusiness,
  DELETE_ALL_ACTION,
  deleteAllBookingsOfPeriod,
  emptySalesForm,
  GUARD_LINES,
  inboxCheckKey,
  INITIAL_MESSAGES,
  initialReceiptWorkState,
  lockActivePeriod,
  MONTH_STATUS_ACTION,
  receiptFiltersFromAddress,
  reopenActivePeriod,
  selectMonthFromEvent,
  setPeriodStatus,
  type GuardResult,
  type MessageLine,
  type SalesForm,
  type WorkAreaView,
} from "./frame";
import { DEFAULT_BANK_FILTERS, DEFAULT_RECEIPT_FILTERS, type BankFilters, type ReceiptFilters } from "./lists";
import { summaryInView } from "./figures";
import { receiptFolderContext, workAreaScope } from "./scope";
import { applyMigratedLogos, WorkAreaStore } from "./workAreaStore";
import {
  WorkAreaContext,
  type DeleteAllConfirmation,
  type NotificationPermissionState,
  type WorkAreaContextValue,
  type WorkAreaJobs,
  type WorkAreaJobState,
} from "./WorkAreaContext";
import { WorkAreaPage } from "./WorkAreaPage";
import "./workarea.css";

export const STATEMENT_IMPORT_EVENT = "tolmek-statement-import-data-changed";
export const RECEIPT_UPLOAD_EVENT = RECEIPT_UPLOAD_DATA_EVENT;
export { CONTEXTUAL_TOUR_EVENT };

const IDLE_JOB: WorkAreaJobState = { status: null, busy: false, step: "" };

function jobStateOf(status: BackgroundJobStatus | null): WorkAreaJobState {
  const busy = status?.status === "accepted" || status?.status === "running";
  return { status, busy, step: busy ? (status?.step ?? "") : "" };
}

function notificationPermission(): NotificationPermissionState {
  if (typeof Notification === "undefined") return "unsupported";
  return Notification.permission as NotificationPermissionState;
}

function useAddressFilters(view: WorkAreaView) {
  const { search } = useLocation();
  const [bankFilters, setBankFilters] = useState<BankFilters>(() => bankFiltersFromAddress(new URLSearchParams(search), DEFAULT_BANK_FILTERS));
  const [receiptFilters, setReceiptFilters] = useState<ReceiptFilters>(() =>
    receiptFiltersFromAddress(new URLSearchParams(search), DEFAULT_RECEIPT_FILTERS),
  );
  // The filters follow the address whenever the view or its query changes.
  const address = `${view}?${search}`;
  const [readAddress, setReadAddress] = useState(address);
  if (readAddress !== address) {
    setReadAddress(address);
    const query = new URLSearchParams(search);
    if (view === "bank") setBankFilters((current) => bankFiltersFromAddress(query, current));
    if (view === "receipts") setReceiptFilters((current) => receiptFiltersFromAddress(query, current));
  }
  return { bankFilters, setBankFilters, receiptFilters, setReceiptFilters };
}

export function UstvaClient({ view, environment = browserEnvironment }: { view: WorkAreaView; environment?: WorkAreaEnvironment }) {
  const [store] = useState(() => new WorkAreaStore(environment.store));
  const document = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const data = document.data;
  const [derivationCache] = useState(makeDerivationCache);
  const figures = useMemo(() => deriveDocumentFigures(data, undefined, derivationCache), [data, derivationCache]);
  const { bankFilters, setBankFilters, receiptFilters, setReceiptFilters } = useAddressFilters(view);
  const lists = useMemo(() => deriveListFigures(figures, bankFilters, receiptFilters), [figures, bankFilters, receiptFilters]);

  const [messages, setMessages] = useState<Record<MessageLine, string>>({ ...INITIAL_MESSAGES });
  const [notice, setNotice] = useState("");
  const [salesForm, setSalesForm] = useState<SalesForm>(() => emptySalesForm(figures.scope.activePeriod, figures.scope.taxProfile));
  const [files, setFiles] = useState<ReadonlyMap<string, LocalAttachment>>(() => new Map());
  const [permission, setPermission] = useState(notificationPermission);
  const [manualBankForm, setManualBankForm] = useState<ManualBookingForm>(EMPTY_MANUAL_BOOKING);
  const [openPickerId, setOpenPickerId] = useState("");
  const externalInvoiceInput = useRef<HTMLInputElement | null>(null);
  const [ignoreIncomingConfirmation, setIgnoreIncomingConfirmation] = useState<IgnoreIncomingConfirmation | null>(null);
  const [invoicing, setInvoicing] = useState<InvoicingData>(emptyInvoicingData);
  const [warningsAccepted, setWarningsAccepted] = useState(false);
  const [reopenDialogOpen, setReopenDialogOpen] = useState(false);
  const [deleteAllConfirmation, setDeleteAllConfirmation] = useState<DeleteAllConfirmation | null>(null);

  const [jobs, setJobs] = useState<WorkAreaJobs>({ statementImport: IDLE_JOB, receiptUpload: IDLE_JOB });

  // The statement import and the receipt upload run beside the page: their state, and their
  // messages on the statements and receipt-matching lines.
  useEffect(() => {
    const follow = (kind: "statementImport" | "receiptUpload", line: MessageLine) =>
      jobSlot(kind).subscribe((status) => {
        setJobs((current) => ({ ...current, [kind]: jobStateOf(status) }));
        if (status?.message) setMessages((current) => ({ ...current, [line]: status.message ?? "" }));
      });
    const stops = [follow("statementImport", "statements"), follow("receiptUpload", "receiptMatching")];
    return () => stops.forEach((stop) => stop());
  }, []);

  const setMessage = useCallback((line: MessageLine, text: string) => setMessages((current) => ({ ...current, [line]: text })), []);

  const refreshStoredFiles = useCallback(async () => {
    try {
      const stored = await environment.listFiles();
      setFiles(new Map(stored.map((file) => [file.id, file])));
    } catch {
      setFiles(new Map());
    }
  }, [environment]);

  /** Moves oversized logos of the document just read into the data folder, keeping changes made meanwhile. */
  const migrateLogos = useCallback(async () => {
    const original = store.getSnapshot().data;
    const migrated = await environment.migrateLogos(original).catch(() => undefined);
    if (migrated) store.change((current) => normalizeAppData(applyMigratedLogos(current, original, migrated)));
  }, [environment, store]);

  // Loading, once per page: the document of the signed-in account, then the stored files.
  useEffect(() => {
    let active = true;
    void (async () => {
      const files = refreshStoredFiles();
      const dataKey = await environment.resolveDataKey().catch(() => APP_DATA_KEY);
      if (active && !store.getSnapshot().loaded) {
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
  }, [environment, store, migrateLogos, refreshStoredFiles]);

  // Following the month chosen in the shell, and reloading when a background job stored new data.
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
  }, [store, migrateLogos, refreshStoredFiles, setBankFilters, setReceiptFilters]);

  // The invoicing document of the active business: after loading and whenever the business (or
  // the view of all businesses) changes; the view of all businesses has an empty one.
  const invoicingBusiness = document.loaded ? data.activeBusinessId || "" : null;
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

  const requestNotificationPermission = useCallback(() => {
    if (typeof Notification === "undefined" || typeof Notification.requestPermission !== "function") {
      setPermission("unsupported");
      return;
    }
    void Promise.resolve(Notification.requestPermission())
      .then((answer) => setPermission(answer as NotificationPermissionState))
      .catch(() => setPermission(notificationPermission()));
  }, []);

  // A change that went through answers the refusal before it, so the notice line clears.
  const change = useCallback(
    (fn: (current: AppData) => AppData) => {
      const stored = store.change(fn);
      if (stored) setNotice("");
      return stored;
    },
    [store],
  );

  const refuse = useCallback((result: GuardResult): boolean => {
    if (result.ok) return true;
    setMessages((current) => {
      const next = { ...current };
      for (const line of GUARD_LINES) next[line] = result.message;
      return next;
    });
    setNotice(result.message);
    return false;
  }, []);

  const requireSingleBusiness = useCallback((action: string) => refuse(checkSingleBusiness(store.getSnapshot().data, action)), [refuse, store]);
  const requireEditablePeriod = useCallback(
    (action: string, otherPeriodIds?: readonly string[]) => refuse(checkEditablePeriod(store.getSnapshot().data, action, otherPeriodIds)),
    [refuse, store],
  );

  // A locked month keeps its status: the guard refuses with the lock's text.
  const markMonthReady = useCallback(() => {
    if (!requireEditablePeriod(MONTH_STATUS_ACTION)) return;
    change((current) => setPeriodStatus(current, "ready_for_elster"));
  }, [change, requireEditablePeriod]);

  // Locking and reopening act on one business's month; in the view of all businesses the lock
  // would record the figures of all businesses, so both are refused there like marking ready.
  const lockMonth = useCallback(() => {
    if (!requireSingleBusiness(MONTH_STATUS_ACTION)) return;
    change((current) => lockActivePeriod(current, summaryInView(workAreaScope(current))));
  }, [change, requireSingleBusiness]);

  const reopenMonth = useCallback(() => {
    setReopenDialogOpen(false);
    if (!requireSingleBusiness(MONTH_STATUS_ACTION)) return;
    if (change((current) => reopenActivePeriod(current))) setWarningsAccepted(false);
  }, [change, requireSingleBusiness]);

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
    [environment, store],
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
  const inboxKey = document.loaded ? inboxCheckKey(view, data) : "";
  useEffect(() => {
    if (inboxKey) void receiptOperations.checkReceiptInbox({ quiet: true });
  }, [inboxKey, receiptOperations]);
  const receiptsLoaded = document.loaded && view === "receipts";
  useEffect(() => {
    if (receiptsLoaded) receiptOperations.openPendingReceiptEdit();
  }, [receiptsLoaded, receiptOperations]);

  const openDeleteAll = useCallback(() => {
    const { activePeriod, bookings } = figures.scope;
    const count = activePeriod ? bookings.filter((booking) => booking.periodId === activePeriod.id).length : 0;
    if (activePeriod && count > 0) setDeleteAllConfirmation({ periodId: activePeriod.id, periodLabel: activePeriod.label, count });
  }, [figures]);

  const confirmDeleteAll = useCallback(() => {
    const confirmation = deleteAllConfirmation;
    setDeleteAllConfirmation(null);
    // The confirmation's own month counts as written to: a month switched while the dialog was
    // open cannot be emptied behind its lock.
    if (!confirmation || !requireEditablePeriod(DELETE_ALL_ACTION, [confirmation.periodId])) return;
    let deleted = 0;
    let deletedIds: string[] = [];
    const stored = change((current) => {
      const result = deleteAllBookingsOfPeriod(current, confirmation.periodId);
      deleted = result.deletedIds.length;
      deletedIds = result.deletedIds;
      return result.data;
    });
    if (stored && deleted > 0) {
      receiptOperations.closeAssignFormForDeletedBookings(deletedIds);
      setMessage("statements", `${deleted.toLocaleString("de-DE")} Kontoauszug-Buchung(en) wurden gelöscht.`);
    }
  }, [change, deleteAllConfirmation, requireEditablePeriod, setMessage, receiptOperations]);

  const openIgnoreIncoming = useCallback(() => {
    const { activePeriod } = figures.scope;
    if (!activePeriod) return;
    const doomed = incomingToIgnore(store.getSnapshot().data, activePeriod.id);
    if (doomed.length === 0) return;
    const total = round2(doomed.reduce((sum, booking) => sum + booking.amount, 0));
    setIgnoreIncomingConfirmation({ periodId: activePeriod.id, periodLabel: activePeriod.label, count: doomed.length, total });
  }, [figures, store]);

  const confirmIgnoreIncoming = useCallback(() => {
    const confirmation = ignoreIncomingConfirmation;
    setIgnoreIncomingConfirmation(null);
    if (!confirmation || !requireEditablePeriod(IGNORE_INCOMING_ACTION, [confirmation.periodId])) return;
    let result: ReturnType<typeof ignoreAllIncoming> = null;
    const stored = change((current) => {
      result = ignoreAllIncoming(current, confirmation.periodId);
      return result?.data ?? current;
    });
    const done = result as ReturnType<typeof ignoreAllIncoming>;
    if (!stored || !done) return;
    const reopened = reopenPaidInvoices(invoicing, done.invoiceIds);
    if (reopened !== invoicing) storeInvoicingData(reopened);
    if (done.ignoredIds.includes(drawerCell.get().incoming.bookingId)) bankDrawerOperations.closeIncomingDrawer();
    setBankFilters((current) => ({ ...current, direction: "incoming", status: "ignored", issue: null }));
    setMessage("statements", `${done.ignoredIds.length.toLocaleString("de-DE")} Eingangsbuchung(en) wurden ignoriert.`);
  }, [change, ignoreIncomingConfirmation, invoicing, requireEditablePeriod, setBankFilters, setMessage, storeInvoicingData, drawerCell, bankDrawerOperations]);

  const startContextualTour = useCallback((area: string) => {
    window.dispatchEvent(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area } }));
  }, []);

  const value: WorkAreaContextValue = {
    view,
    document,
    figures,
    lists,
    messages,
    setMessage,
    notice,
    bankFilters,
    setBankFilters,
    receiptFilters,
    setReceiptFilters,
    salesForm,
    setSalesForm,
    files,
    notificationPermission: permission,
    requestNotificationPermission,
    jobs,
    invoicing,
    storeInvoicingData,
    manualBankForm,
    setManualBankForm,
    openPickerId,
    setOpenPickerId,
    dataStore: environment.store,
    openBankDrawer: bankDrawerOperations.open,
    bankDrawers,
    bankDrawerOperations,
    externalInvoiceInput,
    ignoreIncomingConfirmation,
    openIgnoreIncoming,
    closeIgnoreIncoming: () => setIgnoreIncomingConfirmation(null),
    confirmIgnoreIncoming,
    warningsAccepted,
    setWarningsAccepted,
    reopenDialogOpen,
    setReopenDialogOpen,
    deleteAllConfirmation,
    change,
    requireSingleBusiness,
    requireEditablePeriod,
    markMonthReady,
    lockMonth,
    reopenMonth,
    openDeleteAll,
    closeDeleteAll: () => setDeleteAllConfirmation(null),
    confirmDeleteAll,
    refreshStoredFiles,
    storeWorkAreaFile,
    startContextualTour,
    receiptWork,
    updateReceiptWork: receiptCell.set,
    receiptOperations,
  };

  return (
    <WorkAreaContext.Provider value={value}>
      <WorkAreaPage />
    </WorkAreaContext.Provider>
  );
}

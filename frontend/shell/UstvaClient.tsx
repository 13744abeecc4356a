// The work area: one frame around the view its route names. It loads the signed-in account's
// document, keeps it in memory, stores every change at once, reloads when a background job
// announces new data, follows the month chosen in the shell, and gives every view the same
// figures, messages and guards; each page's own state goes to its feature's context.

import { useCallback, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useLocation } from "react-router-dom";
import { CONTEXTUAL_TOUR_EVENT } from "./tourEvents";
import type { LocalAttachment } from "../data/storageService";
import { EMPTY_MANUAL_BOOKING, type ManualBookingForm } from "../statements/bankRules";
import { deriveDocumentFigures, deriveListFigures, makeDerivationCache } from "../books/derived";
import { browserEnvironment, type WorkAreaEnvironment } from "./environment";
import { bankFiltersFromAddress, emptySalesForm, INITIAL_MESSAGES, receiptFiltersFromAddress, type MessageLine, type SalesForm, type WorkAreaView } from "../books/frame";
import { DEFAULT_BANK_FILTERS, DEFAULT_RECEIPT_FILTERS, type BankFilters, type ReceiptFilters } from "../books/lists";
import {
  useBackgroundJobs,
  useDocumentLifecycle,
  useFeatureOperations,
  useGuards,
  useInvoicingDocument,
  useMonthConfirmations,
  useMonthStatus,
  useNotificationPermission,
} from "./workAreaHooks";
import { WorkAreaStore } from "../books/workAreaStore";
import { WorkAreaContext, type WorkAreaContextValue } from "../books/WorkAreaContext";
import { MonthPageContext, type MonthPageValue } from "../months/MonthPageContext";
import { ReceiptsPageContext, type ReceiptsPageValue } from "../receipts/ReceiptsPageContext";
import { BankPageContext, type BankPageValue } from "../statements/BankPageContext";
import { WorkAreaPage } from "./WorkAreaPage";
import "./workarea.css";

export { RECEIPT_UPLOAD_EVENT, STATEMENT_IMPORT_EVENT } from "./workAreaHooks";
export { CONTEXTUAL_TOUR_EVENT };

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
  const figures = useMemo(() => {
    const derived = deriveDocumentFigures(data, undefined, derivationCache);
    // Once, for whoever measures the opening (the page's timeline).
    if (document.loaded && performance.getEntriesByName("tolmek:figures-derived").length === 0) performance.mark("tolmek:figures-derived");
    return derived;
  }, [data, derivationCache, document.loaded]);
  const { bankFilters, setBankFilters, receiptFilters, setReceiptFilters } = useAddressFilters(view);
  const lists = useMemo(() => deriveListFigures(figures, bankFilters, receiptFilters), [figures, bankFilters, receiptFilters]);

  const [messages, setMessages] = useState<Record<MessageLine, string>>({ ...INITIAL_MESSAGES });
  const [notice, setNotice] = useState("");
  const [salesForm, setSalesForm] = useState<SalesForm>(() => emptySalesForm(figures.scope.activePeriod, figures.scope.taxProfile));
  const [files, setFiles] = useState<ReadonlyMap<string, LocalAttachment>>(() => new Map());
  const { permission, requestNotificationPermission } = useNotificationPermission();
  const [manualBankForm, setManualBankForm] = useState<ManualBookingForm>(EMPTY_MANUAL_BOOKING);
  const [openPickerId, setOpenPickerId] = useState("");
  const externalInvoiceInput = useRef<HTMLInputElement | null>(null);
  const [warningsAccepted, setWarningsAccepted] = useState(false);

  const jobs = useBackgroundJobs(setMessages);
  const setMessage = useCallback((line: MessageLine, text: string) => setMessages((current) => ({ ...current, [line]: text })), []);
  const { refreshStoredFiles } = useDocumentLifecycle(environment, store, { setFiles, setSalesForm, setBankFilters, setReceiptFilters });
  const { invoicing, invoicingCell, storeInvoicingData } = useInvoicingDocument(environment, store, document, setMessage);
  const guards = useGuards(store, setMessages, setNotice);
  const month = useMonthStatus(guards, setWarningsAccepted);
  const operations = useFeatureOperations({
    view,
    environment,
    store,
    document,
    figures,
    files,
    setFiles,
    setMessage,
    guards,
    setReceiptFilters,
    invoicingCell,
    storeInvoicingData,
  });
  const confirmations = useMonthConfirmations({ store, figures, guards, setMessage, invoicing, storeInvoicingData, setBankFilters, operations });

  const startContextualTour = useCallback((area: string) => {
    window.dispatchEvent(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area } }));
  }, []);

  const core: WorkAreaContextValue = {
    view,
    document,
    figures,
    lists,
    messages,
    setMessage,
    notice,
    change: guards.change,
    requireSingleBusiness: guards.requireSingleBusiness,
    requireEditablePeriod: guards.requireEditablePeriod,
    files,
    refreshStoredFiles,
    storeWorkAreaFile: operations.storeWorkAreaFile,
    dataStore: environment.store,
    invoicing,
    storeInvoicingData,
    jobs,
    notificationPermission: permission,
    requestNotificationPermission,
    startContextualTour,
  };
  const receiptsPage: ReceiptsPageValue = {
    receiptFilters,
    setReceiptFilters,
    receiptWork: operations.receiptWork,
    updateReceiptWork: operations.receiptCell.set,
    receiptOperations: operations.receiptOperations,
  };
  const bankPage: BankPageValue = {
    bankFilters,
    setBankFilters,
    manualBankForm,
    setManualBankForm,
    openBankDrawer: operations.bankDrawerOperations.open,
    bankDrawers: operations.bankDrawers,
    bankDrawerOperations: operations.bankDrawerOperations,
    externalInvoiceInput,
    openPickerId,
    setOpenPickerId,
    deleteAllConfirmation: confirmations.deleteAllConfirmation,
    openDeleteAll: confirmations.openDeleteAll,
    closeDeleteAll: confirmations.closeDeleteAll,
    confirmDeleteAll: confirmations.confirmDeleteAll,
    ignoreIncomingConfirmation: confirmations.ignoreIncomingConfirmation,
    openIgnoreIncoming: confirmations.openIgnoreIncoming,
    closeIgnoreIncoming: confirmations.closeIgnoreIncoming,
    confirmIgnoreIncoming: confirmations.confirmIgnoreIncoming,
  };
  const monthPage: MonthPageValue = {
    salesForm,
    setSalesForm,
    warningsAccepted,
    setWarningsAccepted,
    reopenDialogOpen: month.reopenDialogOpen,
    setReopenDialogOpen: month.setReopenDialogOpen,
    markMonthReady: month.markMonthReady,
    lockMonth: month.lockMonth,
    reopenMonth: month.reopenMonth,
  };

  return (
    <WorkAreaContext.Provider value={core}>
      <ReceiptsPageContext.Provider value={receiptsPage}>
        <BankPageContext.Provider value={bankPage}>
          <MonthPageContext.Provider value={monthPage}>
            <WorkAreaPage />
          </MonthPageContext.Provider>
        </BankPageContext.Provider>
      </ReceiptsPageContext.Provider>
    </WorkAreaContext.Provider>
  );
}

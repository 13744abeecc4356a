// The bank statements page: the header with its three actions, the import card that follows the
// statement import, the month's tiles, the filters and search, the bulk actions, the manual
// booking panel and the bank table with its row actions. The page's changes are the bank
// operations'.

import { useEffect, useMemo, useState } from "react";
import type { BankTransaction } from "../data/types";
import { useWorkArea } from "../workarea/WorkAreaContext";
import { prepareBankSearch } from "../workarea/lists";
import { bankRowTexts } from "./bankRules";
import { BankDrawers } from "./BankDrawers";
import { BankTable, type BankTableActions } from "./BankTable";
import { BankConfirmations, ManualBankBookingPanel } from "./BankDialogs";
import { BankControls, TABS } from "./BankControls";
import { BankHeader, BankTiles } from "./BankHeader";
import { createBankOperations, isOpenReceiptForMatching, NO_FILE_LINE, NO_IMPORT_CARD, runningFlag, type StatementImportCardState } from "./bankOperations";
import { ReconciliationSummary } from "./ReconciliationSummary";
import { StatementImportCard } from "./StatementImportCard";
import { clearStatementImportJob, startStatementImport } from "./statementImportJob";
import "./bank.css";

/** Longest stretch of preparing in one go, so that a click or keystroke meanwhile waits little. */
const PREPARE_STEP_MS = 20;

/**
 * Works out, right after the page is painted, what the first keystroke in the search and the first
 * drawing of each row would otherwise have to: the bookings' search texts and their row titles and
 * tool tips. Returns a function that stops it.
 */
function prepareBookings(bookings: readonly BankTransaction[]): () => void {
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const until = performance.now() + PREPARE_STEP_MS;
    do {
      // Slices of 25 bookings take about a millisecond.
      const part = bookings.slice(next, next + 25);
      prepareBankSearch(part);
      for (const booking of part) bankRowTexts(booking);
      next += part.length;
    } while (next < bookings.length && performance.now() < until);
    if (next < bookings.length) timer = setTimeout(step, 0);
  };
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(step, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

function lineTone(text: string): string {
  if (text.includes("automatisch zugeordnet")) return "bk-line bk-line-good";
  if (text.includes("Keine") || text.includes("keiner") || text.includes("Noch kein")) return "bk-line bk-line-warn";
  return "bk-line";
}

export function BankView() {
  const area = useWorkArea();
  const { figures, lists, bankFilters, messages, jobs, externalInvoiceInput } = area;
  const { scope } = figures;
  const bank = lists.bank;
  const job = jobs.statementImport;

  const [importCard, setImportCard] = useState<StatementImportCardState>(NO_IMPORT_CARD);
  const [panel, setPanel] = useState<"statement" | "manual">("statement");
  const [pickerSearch, setPickerSearch] = useState("");
  const [matching, setMatching] = useState(false);
  const [matchingFlag] = useState(() => runningFlag(setMatching));

  const busy = job.busy;
  useEffect(() => prepareBookings(scope.bookings), [scope.bookings]);
  const jobStatus = importCard.forgotten ? null : job.status;
  const statementsLine = messages.statements;
  const openReceipts = useMemo(() => scope.receipts.filter(isOpenReceiptForMatching), [scope.receipts]);

  // Each render hands the operations the work area as it is now, as the handlers always saw it.
  const operations = createBankOperations({
    document: area.document,
    scope,
    dataStore: area.dataStore,
    change: area.change,
    requireEditablePeriod: area.requireEditablePeriod,
    setMessage: area.setMessage,
    setBankFilters: area.setBankFilters,
    setOpenPickerId: area.setOpenPickerId,
    invoicing: area.invoicing,
    storeInvoicingData: area.storeInvoicingData,
    receiptWork: area.receiptWork,
    updateReceiptWork: area.updateReceiptWork,
    manualBankForm: area.manualBankForm,
    statementImportBusy: busy,
    setImportCard,
    matching: matchingFlag,
    // The page shows the busy state before the work starts.
    later: (work, delayMs) => void window.setTimeout(work, delayMs),
    startStatementImport,
    now: () => new Date(),
  });

  const { setOpenPickerId } = area;
  const actions: BankTableActions = {
    linkReceipt: operations.linkReceipt,
    noReceiptRequired: operations.noReceiptRequired,
    togglePrivate: operations.togglePrivate,
    openIncomingPayment: (bookingId) => area.openBankDrawer({ kind: "incomingPayment", bookingId }),
    unlinkIncomeDocument: (bookingId) => area.openBankDrawer({ kind: "unlinkIncomeDocument", bookingId }),
    attachReceipt: operations.attachReceipt,
    edit: (bookingId) => area.openBankDrawer({ kind: "bankEdit", bookingId }),
    undoIncoming: operations.undoIncoming,
    undoOutgoing: operations.undoOutgoing,
    previewReceipt: (receiptId) => area.openBankDrawer({ kind: "receiptPreview", receiptId }),
    togglePicker(bookingId) {
      setPickerSearch("");
      setOpenPickerId((current) => (current === bookingId ? "" : bookingId));
    },
    closePicker: () => setOpenPickerId(""),
  };

  const direction = bankFilters.direction;
  const tabLabel = TABS.find((tab) => tab.key === bankFilters.status)?.label ?? "Alle";
  const directionWord = direction === "incoming" ? "Eingänge" : "Ausgänge";
  const search = bankFilters.search;
  const matchDisabled = matching || scope.bookings.length === 0 || openReceipts.length === 0;
  const showCard = busy || importCard.picked;

  return (
    <div className="bk-page">
      <input
        type="file"
        hidden
        accept=".pdf,.png,.jpg,.jpeg,.webp,.heic,.heif"
        aria-label="Externe Rechnung wählen"
        ref={externalInvoiceInput}
        onChange={(event) => {
          const file = event.target.files?.[0] ?? null;
          event.target.value = "";
          void area.bankDrawerOperations.bookExternalInvoice(file);
        }}
      />
      <BankHeader matching={matching} matchDisabled={matchDisabled} busy={busy} onMatch={operations.runMatching} onStatementFile={operations.importStatementFile} />
      <BankTiles />

      {showCard && (
        <StatementImportCard
          fileName={importCard.fileName}
          busy={busy}
          step={job.step}
          line={statementsLine}
          status={jobStatus}
          permission={area.notificationPermission}
          onAllow={area.requestNotificationPermission}
          onConfirm={() => {
            clearStatementImportJob();
            setImportCard((current) => ({ ...current, picked: false }));
          }}
        />
      )}

      <BankControls manualOpen={panel === "manual"} onToggleManual={() => setPanel((current) => (current === "manual" ? "statement" : "manual"))} />

      {bankFilters.issue === "difference" && (
        <p className="wa-box bk-difference">
          Abschlussfilter aktiv: Es werden nur Ausgangsbuchungen mit einer offenen Differenz zur zugeordneten Belegsumme gezeigt.
          <button type="button" className="wa-button wa-button-ghost" onClick={() => area.setBankFilters((current) => ({ ...current, issue: null }))}>
            Filter aufheben
          </button>
        </p>
      )}

      <p className={lineTone(messages.receiptMatching)} role="status">
        {messages.receiptMatching}
      </p>
      {!showCard && statementsLine !== NO_FILE_LINE && <p className="bk-line">{statementsLine}</p>}

      {search.trim() && <p className="bk-hits">{`${bank.rows.length} Treffer in ${direction === "incoming" ? "Eingängen" : "Ausgängen"} / ${tabLabel}.`}</p>}

      <div className="wa-panel bk-table-panel" data-contextual-tour="statements-table">
        {bank.rows.length > 0 ? (
          <BankTable
            rows={bank.rows}
            searchResults={bank.searchResults}
            receipts={scope.receipts}
            invoices={area.invoicing.invoices}
            customers={area.invoicing.customers}
            openPickerId={area.openPickerId}
            pickerSearch={pickerSearch}
            onPickerSearch={setPickerSearch}
            actions={actions}
            periods={scope.data.periods}
          />
        ) : (
          <p className="bk-empty">
            {bank.beforeSearch === 0
              ? `Keine ${directionWord} in dieser Ansicht. Lade oben einen Kontoauszug hoch oder wechsle den Filter.`
              : "Keine Kontoauszug-Buchung passt zur aktuellen Suche. Probiere einen Lieferanten, Buchungstext, Betrag oder eine Notiz."}
          </p>
        )}
      </div>

      {panel === "manual" && <ManualBankBookingPanel onSave={operations.saveManualBooking} onClose={() => setPanel("statement")} />}

      <BankConfirmations />
      <ReconciliationSummary bookings={scope.bookings} receipts={scope.receipts} />
      <BankDrawers />
    </div>
  );
}

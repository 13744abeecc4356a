// The bank statements page: the header with its three actions, the import card that follows the
// statement import, the month's tiles, the filters and search, the bulk actions, the manual
// booking panel and the bank table with its row actions.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { startReceiptMatchJob, updateReceiptMatchJob } from "../data/backgroundJobs";
import type { AppData, Receipt } from "../data/types";
import { openReceiptAmount } from "../rules/allocation";
import { reconciliationStatusLabel } from "../rules/bankStatus";
import { formatMoney } from "../rules/money";
import { KpiTile } from "../workarea/widgets/kpi";
import { ModalDialog } from "../workarea/widgets/ModalDialog";
import { useWorkArea } from "../workarea/WorkAreaContext";
import { amountOf } from "../workarea/figures";
import { receiptFormFromBooking } from "../workarea/frame";
import { bankListOf, prepareBankSearch, type BankStatusTab } from "../workarea/lists";
import type { BankTransaction } from "../data/types";
import {
  applyAutomaticMatching,
  AUTO_MATCH_ACTION,
  MATCH_FAILED_MESSAGE,
  matchingMessage,
  NO_BOOKINGS_MESSAGE,
  NO_RECEIPTS_MESSAGE,
} from "./autoMatching";
import {
  addManualBooking,
  bankRowTexts,
  bankTileFigures,
  closeWithoutReceipt,
  hidePrivateAction,
  linkReceipt,
  reconciliationCounts,
  reconciliationRows,
  reopenPaidInvoices,
  showBusinessAction,
  togglePrivate,
  undoIncoming,
  undoOutgoing,
} from "./bankRules";
import { BankDrawers } from "./BankDrawers";
import { BankTable, SpacerRow, type BankTableActions } from "./BankTable";
import { useRowWindow } from "./rowWindow";
import { clearStatementImportJob, startStatementImport } from "./statementImportJob";
import "./bank.css";

const TABS: ReadonlyArray<{ key: BankStatusTab; label: string }> = [
  { key: "all", label: "Alle" },
  { key: "open", label: "Offen" },
  { key: "done", label: "Gebucht" },
  { key: "ignored", label: "Ignoriert" },
];

const NO_FILE_LINE = "Noch keine Datei ausgelesen.";
const ALREADY_RUNNING = "Es läuft bereits eine Kontoauszuganalyse. Bitte warte kurz, bis sie fertig ist.";
const UNDONE_OUTGOING_LINE = "Ausgangsbuchung wurde zurückgebucht. Der Beleg ist nicht mehr zugeordnet.";

/** Open receipts for the matching button: open for a link, not booked without the bank, not private. */
export function isOpenReceiptForMatching(receipt: Receipt): boolean {
  return (
    (amountOf(receipt.grossAmount) <= 0 || openReceiptAmount(receipt) > 0) &&
    !receipt.manualBookedAt &&
    !receipt.manualPaymentMethod &&
    receipt.status !== "not_deductible"
  );
}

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

function Spinner() {
  return <span className="bk-spinner" aria-hidden="true" />;
}

export function BankView() {
  const area = useWorkArea();
  const { figures, lists, bankFilters, setBankFilters, messages, setMessage, jobs, change, requireEditablePeriod } = area;
  const { scope } = figures;
  const bank = lists.bank;
  const job = jobs.statementImport;

  // The import card of this page: shown while an import runs or once a file was picked here.
  const [fileName, setFileName] = useState("");
  const [picked, setPicked] = useState(false);
  const [forgotten, setForgotten] = useState(false);
  const [panel, setPanel] = useState<"statement" | "manual">("statement");
  const [pickerSearch, setPickerSearch] = useState("");
  const [matching, setMatching] = useState(false);
  const matchingRef = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const busy = job.busy;
  useEffect(() => prepareBookings(scope.bookings), [scope.bookings]);
  const jobStatus = forgotten ? null : job.status;
  const statementsLine = messages.statements;

  const importStatementFile = useCallback(
    (file: File | null | undefined) => {
      if (!file) {
        setFileName("");
        setMessage("statements", NO_FILE_LINE);
        setForgotten(true);
        return;
      }
      if (jobs.statementImport.busy) {
        setMessage("statements", ALREADY_RUNNING);
        return;
      }
      setFileName(file.name);
      setPicked(true);
      setForgotten(false);
      setMessage(
        "statements",
        `Datei "${file.name}" wurde angenommen. Mehrseitige PDFs können wenige Minuten dauern. Du kannst währenddessen zu Belege wechseln.`,
      );
      // The month's lock does not stop an import.
      void startStatementImport(file, {
        periodId: scope.activePeriod?.id ?? "",
        dataStorageKey: area.document.dataKey,
        currentData: area.document.data,
        store: area.dataStore,
      });
    },
    [area.document, area.dataStore, jobs.statementImport.busy, scope.activePeriod, setMessage],
  );

  // ---------------------------------------------------------------------------------------------
  // Automatic matching

  const openReceipts = useMemo(() => scope.receipts.filter(isOpenReceiptForMatching), [scope.receipts]);

  const runMatching = useCallback(() => {
    if (matchingRef.current) return;
    const showOpen = () => setBankFilters((current) => ({ ...current, status: "open" }));
    if (scope.bookings.length === 0) {
      setMessage("receiptMatching", NO_BOOKINGS_MESSAGE);
      showOpen();
      return;
    }
    if (!scope.receipts.some(isOpenReceiptForMatching)) {
      setMessage("receiptMatching", NO_RECEIPTS_MESSAGE);
      showOpen();
      return;
    }
    if (!requireEditablePeriod(AUTO_MATCH_ACTION)) return;
    const started = startReceiptMatchJob("Belege werden den Kontoauszügen zugeordnet.");
    matchingRef.current = true;
    setMatching(true);
    setMessage("receiptMatching", "Belege werden mit Kontoauszügen abgeglichen...");
    updateReceiptMatchJob(started.id, { status: "running", step: "Offene Belege und Abbuchungen werden verglichen." });
    // The page shows the busy state before the work starts.
    window.setTimeout(() => {
      try {
        let run = { candidates: 0, taken: 0 };
        change((current: AppData) => {
          const result = applyAutomaticMatching(current);
          run = { candidates: result.candidates, taken: result.taken };
          return result.data;
        });
        const { message, step } = matchingMessage(run);
        setMessage("receiptMatching", message);
        showOpen();
        updateReceiptMatchJob(started.id, { status: "done", finishedAt: new Date().toISOString(), step, matchCount: run.taken });
      } catch {
        setMessage("receiptMatching", MATCH_FAILED_MESSAGE);
        updateReceiptMatchJob(started.id, { status: "failed", finishedAt: new Date().toISOString(), step: "Bitte erneut versuchen.", matchCount: 0 });
      } finally {
        matchingRef.current = false;
        setMatching(false);
      }
    }, 100);
  }, [change, requireEditablePeriod, scope, setBankFilters, setMessage]);

  // ---------------------------------------------------------------------------------------------
  // Row actions: each works on the document current when it runs

  const { setOpenPickerId, updateReceiptWork, invoicing, storeInvoicingData, receiptWork, externalInvoiceInput } = area;
  const closePicker = useCallback(() => setOpenPickerId(""), [setOpenPickerId]);
  const actions: BankTableActions = {
    linkReceipt(bookingId, receiptId) {
      if (!requireEditablePeriod("Offenen Beleg mit Bankbewegung verknüpfen")) return;
      let keepOpen = false;
      change((current) => {
        const result = linkReceipt(current, bookingId, receiptId);
        keepOpen = result?.keepPickerOpen ?? false;
        return result?.data ?? current;
      });
      if (!keepOpen) setOpenPickerId("");
    },
    noReceiptRequired(bookingId) {
      setOpenPickerId("");
      if (!requireEditablePeriod("Bankbuchung ohne Vorsteuer abschließen")) return;
      change((current) => closeWithoutReceipt(current, bookingId) ?? current);
    },
    togglePrivate(bookingId) {
      const booking = area.document.data.bankTransactions.find((item) => item.id === bookingId);
      if (!booking) return;
      const hiding = booking.status !== "ignored";
      if (!requireEditablePeriod(hiding ? hidePrivateAction : showBusinessAction)) return;
      change((current) => togglePrivate(current, bookingId) ?? current);
      if (hiding) setOpenPickerId((current) => (current === bookingId ? "" : current));
    },
    openIncomingPayment(bookingId) {
      area.openBankDrawer({ kind: "incomingPayment", bookingId });
    },
    unlinkIncomeDocument(bookingId) {
      area.openBankDrawer({ kind: "unlinkIncomeDocument", bookingId });
    },
    attachReceipt(bookingId) {
      const current = area.document.data;
      const booking = current.bankTransactions.find((item) => item.id === bookingId);
      if (!booking) return;
      updateReceiptWork((state) => ({
        ...state,
        assign: { ...state.assign, form: receiptFormFromBooking(booking, current.receipts), warnings: [] },
      }));
      setMessage("receiptForBooking", "Noch kein Beleg ausgelesen.");
      setOpenPickerId("");
    },
    edit(bookingId) {
      area.openBankDrawer({ kind: "bankEdit", bookingId });
    },
    undoIncoming(bookingId) {
      if (!requireEditablePeriod("Bankeingang zurückbuchen")) return;
      let invoiceId: string | undefined;
      const stored = change((current) => {
        const result = undoIncoming(current, bookingId);
        invoiceId = result?.invoiceId;
        return result?.data ?? current;
      });
      if (stored && invoiceId) {
        const reopened = reopenPaidInvoices(invoicing, [invoiceId]);
        if (reopened !== invoicing) storeInvoicingData(reopened);
      }
    },
    undoOutgoing(bookingId) {
      if (!requireEditablePeriod("Ausgangsbuchung zurückbuchen")) return;
      const stored = change((current) => undoOutgoing(current, bookingId) ?? current);
      setOpenPickerId((current) => (current === bookingId ? "" : current));
      if (stored && receiptWork.assign.form.bankTransactionId === bookingId) {
        updateReceiptWork((state) => ({ ...state, assign: { ...state.assign, form: { ...state.assign.form, bankTransactionId: "" } } }));
        setMessage("receiptForBooking", UNDONE_OUTGOING_LINE);
      }
    },
    previewReceipt(receiptId) {
      area.openBankDrawer({ kind: "receiptPreview", receiptId });
    },
    togglePicker(bookingId) {
      setPickerSearch("");
      setOpenPickerId((current) => (current === bookingId ? "" : bookingId));
    },
    closePicker,
  };

  const saveManualBooking = () => {
    if (!requireEditablePeriod("Manuelle Bankbuchung speichern")) return;
    const periodId = scope.activePeriod?.id;
    if (!periodId) return;
    change((current) => addManualBooking(current, periodId, area.manualBankForm));
  };

  // ---------------------------------------------------------------------------------------------

  const tiles = useMemo(() => bankTileFigures(scope.bookings, (booking) => bankListOf(booking, figures.balances)), [scope.bookings, figures.balances]);
  const direction = bankFilters.direction;
  const counts = bank.counts[direction];
  const incomingCounts = bank.counts.incoming;
  const tabLabel = TABS.find((tab) => tab.key === bankFilters.status)?.label ?? "Alle";
  const directionWord = direction === "incoming" ? "Eingänge" : "Ausgänge";
  const search = bankFilters.search;
  const matchDisabled = matching || scope.bookings.length === 0 || openReceipts.length === 0;
  const showCard = busy || picked;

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
      <section className="wa-panel bk-header" data-contextual-tour="statements-header">
        <div>
          <p className="wa-eyebrow">Bankbewegungen</p>
          <h1>Kontoauszüge</h1>
          <p className="bk-sub">Kontoauszüge hochladen, Eingänge und Ausgänge getrennt prüfen und fehlende Belege direkt zuordnen.</p>
        </div>
        <div className="wa-actions">
          <button type="button" className="wa-button wa-button-ghost" title="Kontoauszug-Tour starten" onClick={() => area.startContextualTour("statements")}>
            Hilfe
          </button>
          <button type="button" className="wa-button wa-button-ghost" data-contextual-tour="statements-match" disabled={matchDisabled} onClick={runMatching}>
            {matching ? (
              <>
                <Spinner />
                Belege werden zugeordnet...
              </>
            ) : (
              "Belege zuordnen"
            )}
          </button>
          <button
            type="button"
            className="wa-button wa-button-dark"
            data-contextual-tour="statements-import"
            disabled={busy}
            onClick={() => fileInput.current?.click()}
          >
            {busy ? (
              <>
                <Spinner />
                Kontoauszug wird gelesen...
              </>
            ) : (
              "Kontoauszug importieren"
            )}
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept=".csv,.txt,.pdf,image/*"
            aria-label="Kontoauszug wählen"
            disabled={busy}
            onChange={(event) => {
              const file = event.target.files?.[0] ?? null;
              event.target.value = "";
              importStatementFile(file);
            }}
          />
        </div>
      </section>

      <div className="wa-kpi-grid bk-tiles" data-contextual-tour="statements-summary">
        <KpiTile label="Eingang gebucht" value={formatMoney(tiles.incomingDone.sum)} tone="basil" help={`${tiles.incomingDone.count.toLocaleString("de-DE")} gebuchte Eingangsbuchung(en) im aktuellen Monat.`} />
        <KpiTile
          label="Eingang ignoriert"
          value={formatMoney(tiles.incomingIgnored.sum)}
          help={`${tiles.incomingIgnored.count.toLocaleString("de-DE")} ignorierte Eingangsbuchung(en), z. B. wenn Umsatz separat über Kasse oder Monatsumsatz erfasst wird.`}
        />
        <KpiTile
          label="Ausgang gebucht"
          value={formatMoney(tiles.outgoingDone.sum)}
          tone="tomato"
          help={`${tiles.outgoingDone.count.toLocaleString("de-DE")} gebuchte Ausgangsbuchung(en) mit Beleg, ohne Vorsteuer oder bewusst abgeschlossen.`}
        />
        <KpiTile label="Ausgang ignoriert" value={formatMoney(tiles.outgoingIgnored.sum)} help={`${tiles.outgoingIgnored.count.toLocaleString("de-DE")} private oder ignorierte Ausgangsbuchung(en).`} />
      </div>

      {showCard && (
        <StatementImportCard
          fileName={fileName}
          busy={busy}
          step={job.step}
          line={statementsLine}
          status={jobStatus}
          permission={area.notificationPermission}
          onAllow={area.requestNotificationPermission}
          onConfirm={() => {
            clearStatementImportJob();
            setPicked(false);
          }}
        />
      )}

      <section className="wa-panel bk-controls" data-contextual-tour="statements-controls">
        <div className="bk-control-row">
          <div className="bk-switch" role="group" aria-label="Richtung">
            {(["outgoing", "incoming"] as const).map((key) => (
              <button
                key={key}
                type="button"
                aria-pressed={direction === key}
                className={direction === key ? "bk-switch-on" : ""}
                onClick={() => setBankFilters((current) => ({ ...current, direction: key, issue: null }))}
              >
                {`${key === "outgoing" ? "Ausgang" : "Eingang"} ${bank.counts[key].all.toLocaleString("de-DE")}`}
              </button>
            ))}
          </div>
          <button type="button" className="wa-button wa-button-ghost" aria-pressed={panel === "manual"} onClick={() => setPanel((current) => (current === "manual" ? "statement" : "manual"))}>
            Manuelle Buchung
          </button>
          {direction === "incoming" && (
            <button
              type="button"
              className="wa-button wa-button-ghost"
              disabled={incomingCounts.open === 0 && incomingCounts.done === 0}
              onClick={area.openIgnoreIncoming}
            >
              Alle Buchungen ignorieren
            </button>
          )}
          <button type="button" className="wa-button wa-button-ghost" disabled={scope.bookings.length === 0} onClick={area.openDeleteAll}>
            Alle Buchungen löschen
          </button>
          <input
            className="bk-search"
            type="search"
            placeholder="Transaktionen suchen..."
            aria-label="Transaktionen suchen"
            value={search}
            onChange={(event) => setBankFilters((current) => ({ ...current, search: event.target.value }))}
          />
        </div>
        <div className="bk-tabs" role="tablist" aria-label="Status">
          {TABS.map((tab) => (
            <button
              key={tab.key}
              type="button"
              role="tab"
              aria-selected={bankFilters.status === tab.key}
              className={bankFilters.status === tab.key ? "bk-tab bk-tab-on" : "bk-tab"}
              onClick={() => setBankFilters((current) => ({ ...current, status: tab.key, issue: null }))}
            >
              {`${tab.label} ${counts[tab.key].toLocaleString("de-DE")}`}
            </button>
          ))}
        </div>
      </section>

      {bankFilters.issue === "difference" && (
        <p className="wa-box bk-difference">
          Abschlussfilter aktiv: Es werden nur Ausgangsbuchungen mit einer offenen Differenz zur zugeordneten Belegsumme gezeigt.
          <button type="button" className="wa-button wa-button-ghost" onClick={() => setBankFilters((current) => ({ ...current, issue: null }))}>
            Filter aufheben
          </button>
        </p>
      )}

      <p className={lineTone(messages.receiptMatching)} role="status">
        {messages.receiptMatching}
      </p>
      {!showCard && statementsLine !== NO_FILE_LINE && <p className="bk-line">{statementsLine}</p>}

      {search.trim() && <p className="bk-hits">{`${bank.rows.length.toLocaleString("de-DE")} Treffer in ${direction === "incoming" ? "Eingängen" : "Ausgängen"} / ${tabLabel}.`}</p>}

      <div className="wa-panel bk-table-panel" data-contextual-tour="statements-table">
        {bank.rows.length > 0 ? (
          <BankTable
            rows={bank.rows}
            searchResults={bank.searchResults}
            receipts={scope.receipts}
            invoices={invoicing.invoices}
            customers={invoicing.customers}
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

      {panel === "manual" && <ManualBankBookingPanel onSave={saveManualBooking} onClose={() => setPanel("statement")} />}

      {area.ignoreIncomingConfirmation && (
        <ConfirmDialog
          eyebrow="Eingänge ignorieren"
          title={`Alle Eingänge von ${area.ignoreIncomingConfirmation.periodLabel} ignorieren?`}
          text={`${area.ignoreIncomingConfirmation.count.toLocaleString("de-DE")} Eingangsbuchung(en) über zusammen ${formatMoney(area.ignoreIncomingConfirmation.total)} werden als ignoriert markiert. Verknüpfte Rechnungen werden gelöst, bezahlte Rechnungen gehen zurück auf „versendet“, und daraus erzeugte Umsätze werden entfernt.`}
          confirmLabel="Alle ignorieren"
          onCancel={area.closeIgnoreIncoming}
          onConfirm={area.confirmIgnoreIncoming}
        />
      )}
      {area.deleteAllConfirmation && (
        <ConfirmDialog
          eyebrow="Kontoauszug"
          title={`Alle Buchungen von ${area.deleteAllConfirmation.periodLabel} löschen?`}
          text={`${area.deleteAllConfirmation.count.toLocaleString("de-DE")} Bankbuchung(en) dieses Monats werden gelöscht. Belegzuordnungen zu diesen Buchungen werden gelöst und daraus erzeugte Umsätze entfernt. Die Belege selbst bleiben erhalten.`}
          confirmLabel="Alle löschen"
          onCancel={area.closeDeleteAll}
          onConfirm={area.confirmDeleteAll}
        />
      )}
      <ReconciliationSummary bookings={scope.bookings} receipts={scope.receipts} />
      <BankDrawers />
    </div>
  );
}

function ConfirmDialog(props: { eyebrow: string; title: string; text: string; confirmLabel: string; onCancel(): void; onConfirm(): void }) {
  return (
    <ModalDialog className="wa-modal" label={props.title} onCancel={props.onCancel}>
      <p className="wa-eyebrow">{props.eyebrow}</p>
      <h2>{props.title}</h2>
      <p>{props.text}</p>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" onClick={props.onCancel}>
          Abbrechen
        </button>
        <button type="button" className="wa-button wa-button-dark" onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
      </div>
    </ModalDialog>
  );
}

interface StatementImportCardProps {
  fileName: string;
  busy: boolean;
  step: string;
  line: string;
  status: import("../data/backgroundJobs").BackgroundJobStatus | null;
  permission: string;
  onAllow(): void;
  onConfirm(): void;
}

export function StatementImportCard({ fileName, busy, step, line, status, permission, onAllow, onConfirm }: StatementImportCardProps) {
  const state = status?.status;
  const tone = state === "done" ? "bk-job bk-job-done" : state === "failed" ? "bk-job bk-job-failed" : "bk-job";
  const label = state === "done" ? "Auswertung fertig" : state === "failed" ? "Auswertung nicht abgeschlossen" : "Auswertung angenommen";
  return (
    <section className="wa-panel bk-import-card" aria-label="Importstatus">
      <p className="wa-eyebrow">Importstatus</p>
      <h2>{fileName || "Kontoauszug wird vorbereitet"}</h2>
      <p className="bk-sub">{busy ? step || "Die Datei wird gelesen und die Buchungen werden vorbereitet." : line}</p>
      {busy && (
        <div className="wa-box bk-running">
          <Spinner />
          <strong>Kontoauszuganalyse läuft...</strong>
          <span>Du kannst währenddessen weiterarbeiten. Bei mehrseitigen PDFs oder Fotos kann das etwas dauern.</span>
        </div>
      )}
      {status && (
        <div className={tone}>
          <div>
            <strong>{label}</strong>
            <p>{status.fileName}</p>
            <p>{status.message}</p>
            {(state === "accepted" || state === "running") && (
              <p className="bk-sub">Du kannst in der App weiterarbeiten. Für eine Meldung nach Abschluss muss dieser Browser-Tab offen bleiben.</p>
            )}
          </div>
          <div className="bk-job-side">
            {typeof status.rowCount === "number" && <span>{`${status.rowCount.toLocaleString("de-DE")} Buchungen`}</span>}
            {permission === "default" && (
              <button type="button" className="wa-button wa-button-ghost" onClick={onAllow}>
                Benachrichtigung erlauben
              </button>
            )}
            {permission === "granted" && <span className="bk-badge">Browser-Meldung aktiv</span>}
            {(state === "done" || state === "failed") && (
              <button type="button" className="wa-button" onClick={onConfirm}>
                OK
              </button>
            )}
          </div>
        </div>
      )}
    </section>
  );
}

function ManualBankBookingPanel({ onSave, onClose }: { onSave(): void; onClose(): void }) {
  const { manualBankForm: form, setManualBankForm } = useWorkArea();
  const field = (key: keyof typeof form, label: string, type = "text") => (
    <label className="wa-field">
      <span className="wa-field-label">{label}</span>
      <input type={type} value={form[key]} onChange={(event) => setManualBankForm((current) => ({ ...current, [key]: event.target.value }))} />
    </label>
  );
  return (
    <section className="wa-panel bk-manual" aria-label="Bankbuchung manuell erfassen">
      <h2>Bankbuchung manuell erfassen</h2>
      <div className="bk-manual-grid">
        {field("date", "Datum", "date")}
        {field("bookingText", "Buchungstext")}
        {field("amount", "Betrag")}
        {field("partner", "Zahlungspartner")}
        {field("reference", "Referenz")}
      </div>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-dark" onClick={onSave}>
          Buchung speichern
        </button>
        <button type="button" className="wa-button wa-button-ghost" onClick={onClose}>
          Schließen
        </button>
      </div>
    </section>
  );
}

const SUMMARY_TILES = [
  ["balanced", "Ausgeglichen"],
  ["partial", "Teilweise"],
  ["unchecked", "Ungeprüft"],
  ["missing", "Ohne Beleg"],
  ["no_input_vat", "Ohne Vorsteuer"],
] as const;

export const ReconciliationSummary = memo(function ReconciliationSummary({
  bookings,
  receipts,
}: {
  bookings: readonly BankTransaction[];
  receipts: readonly Receipt[];
}) {
  const rows = useMemo(() => reconciliationRows(bookings, receipts), [bookings, receipts]);
  const counts = reconciliationCounts(rows);
  return (
    <section className="wa-panel bk-reconciliation" aria-label="Bank-Beleg-Abstimmung">
      <h2>Bank-Beleg-Abstimmung</h2>
      <div className="bk-recon-tiles">
        {SUMMARY_TILES.map(([key, label]) => {
          const warn = (key === "partial" || key === "unchecked" || key === "missing") && counts[key] > 0;
          return (
            <div key={key} className={warn ? "bk-recon-tile bk-recon-warn" : "bk-recon-tile"}>
              <span>{label}</span>
              <strong>{counts[key]}</strong>
            </div>
          );
        })}
      </div>
      {rows.length === 0 ? (
        <p className="bk-sub">Keine Ausgangsbuchungen vorhanden.</p>
      ) : (
        <ReconciliationTable rows={rows} />
      )}
    </section>
  );
});

const RECONCILIATION_HEADERS = ["Datum", "Buchung", "Bankbetrag", "Belege", "Belegsumme", "Rest/Differenz", "Status"];

/** One row per outgoing booking; a long month is drawn around the viewport like the bank table. */
function ReconciliationTable({ rows }: { rows: ReturnType<typeof reconciliationRows> }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const keys = useMemo(() => rows.map((row) => row.booking.id), [rows]);
  const drawn = useRowWindow(keys, body, "", "reconciliation");
  const start = drawn?.start ?? 0;
  const end = drawn?.end ?? rows.length;
  return (
    <table className="bk-table bk-recon-table" aria-rowcount={drawn ? rows.length + 1 : undefined}>
      <thead>
        <tr>
          {RECONCILIATION_HEADERS.map((header) => (
            <th key={header} scope="col">
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={body}>
        {drawn && drawn.before > 0 && <SpacerRow columns={RECONCILIATION_HEADERS.length} height={drawn.before} />}
        {rows.slice(start, end).map(({ booking, balance, status }, index) => (
          <tr key={booking.id} data-booking-id={booking.id} aria-rowindex={drawn ? start + index + 2 : undefined}>
            <td>{booking.date}</td>
            <td>{booking.bookingText}</td>
            <td>{formatMoney(Math.abs(amountOf(booking.amount)))}</td>
            <td>{balance.receiptCount}</td>
            <td>{formatMoney(balance.receiptGrossTotal)}</td>
            <td>{formatMoney(balance.remainingAmount)}</td>
            <td>{reconciliationStatusLabel(status)}</td>
          </tr>
        ))}
        {drawn && drawn.after > 0 && <SpacerRow columns={RECONCILIATION_HEADERS.length} height={drawn.after} />}
      </tbody>
    </table>
  );
}

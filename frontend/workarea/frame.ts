// The work area's rules on the document that do not depend on a page: the views and their
// headers, the two guards that refuse changes in the view of all businesses and in a locked month,
// the month status changes with their audit entries, deleting a month's bookings, the check pass
// after loading, following a month chosen in the shell, and the filters read from the address.
// Each change takes a document and gives a new one (or the same one when nothing changes).

import {
  auditChange,
  compactChanges,
  makeAccountingAuditEntry,
  prependAuditEntries,
  prependAuditEntry,
  salesAuditEntry,
  salesChangeList,
} from "../data/audit";
import { dedupeBankIds, normalizeAppData } from "../data/appData";
import { activeBusiness, isAllBusinesses, selectPeriod } from "../data/businesses";
import {
  isPeriodLocked,
  lastDayOfMonth,
  lockPeriod,
  periodStatusLabel,
  unlockPeriod,
  type PeriodSelectionDetail,
} from "../data/periods";
import type { CountryTaxProfile } from "../data/taxProfiles";
import type { KeyValueStore } from "../data/browserStorage";
import { PENDING_RECEIPT_EDIT_KEY } from "../data/storageKeys";
import type { ReceiptInboxEntry } from "../data/storedFiles";
import type { AccountingAuditEntry, AppData, BankTransaction, Period, PeriodStatus, Receipt, SalesEntry } from "../data/types";
import { transactionBalance, receiptsByBooking } from "../rules/allocation";
import { cleanNote } from "../data/cleanNote";
import { isSaleFromBooking, recomputeBankStatus, removeBookingAllocation } from "../rules/bankStatus";
import { formatGermanAmount, formatMoney } from "../data/money";
import type { PeriodSummary } from "../rules/vat";
import { amountOf } from "./figures";
import type { SalesFormInput } from "./formFigures";
import type { BankFilters, ReceiptFilters } from "./lists";
import { activePeriodOf, businessNameInView, type WorkAreaScope } from "./scope";

// ---------------------------------------------------------------------------------------------
// Views and their headers

export type WorkAreaView = "dashboard" | "sales" | "bank" | "receipts" | "ustva" | "closing" | "export";

export const VIEW_TITLES: Record<WorkAreaView, string> = {
  dashboard: "UStVA-Dashboard",
  sales: "Umsätze",
  bank: "Kontoauszüge",
  receipts: "Belege",
  ustva: "UStVA",
  closing: "Monatsabschluss",
  export: "Export und Druckansicht",
};

export function viewTitle(view: WorkAreaView): string {
  return VIEW_TITLES[view];
}

/** The views that only work for a single business, with the label and detail of their notice. */
export const SINGLE_BUSINESS_VIEWS: Partial<Record<WorkAreaView, { label: string; detail: string }>> = {
  sales: { label: "Umsätze", detail: "Umsätze erfassen und bearbeiten" },
  bank: { label: "Kontoauszüge", detail: "Kontoauszüge importieren und prüfen" },
  receipts: { label: "Belege", detail: "Belege hochladen, auslesen und zuordnen" },
  closing: { label: "Monatsabschluss", detail: "Monate abschließen und freigeben" },
};

/** The views with a page header of their own. */
export const VIEWS_WITH_OWN_HEADER: readonly WorkAreaView[] = ["bank", "receipts", "sales"];

export function viewDescription(view: WorkAreaView, scope: Pick<WorkAreaScope, "allBusinesses" | "business">): string {
  const name = businessNameInView(scope);
  if (scope.allBusinesses && SINGLE_BUSINESS_VIEWS[view]) {
    return `Aktive Ansicht: Alle Betriebe zusammen. ${viewTitle(view)} ist nur verfügbar, wenn oben ein einzelner Betrieb ausgewählt ist.`;
  }
  switch (view) {
    case "dashboard":
      return `Überblick für ${name}: Umsätze, Vorsteuer, offene Punkte und nächste Schritte im aktuellen Zeitraum.`;
    case "ustva":
      return `Umsatzsteuer, Vorsteuer, Zahllast und Kennzahlen für ${name} im aktuellen Zeitraum prüfen.`;
    case "closing":
      return "Monat abschließen, offene Punkte prüfen und den Zeitraum für die Ablage vorbereiten.";
    case "export":
      return "Druckmappe, CSV-Dateien und Zusammenfassungen für die Ablage ausgeben.";
    default:
      return "";
  }
}

// ---------------------------------------------------------------------------------------------
// Message lines

export type MessageLine = "statements" | "receiptMatching" | "receipts" | "receiptForBooking" | "export" | "inbox" | "invoiceLink";

export const INITIAL_MESSAGES: Readonly<Record<MessageLine, string>> = {
  statements: "Noch keine Datei ausgelesen.",
  receiptMatching: "Noch kein automatischer Abgleich gestartet.",
  receipts: "",
  receiptForBooking: "Noch kein Beleg ausgelesen.",
  export: "",
  inbox: "Eingangsordner noch nicht geprüft.",
  invoiceLink: "Noch keine Rechnung zugeordnet.",
};

/** The lines a guard's refusal is written into. */
export const GUARD_LINES: readonly MessageLine[] = ["statements", "receiptMatching", "receipts", "receiptForBooking", "export"];

// ---------------------------------------------------------------------------------------------
// Guards

export type GuardResult = { ok: true } | { ok: false; message: string };

export function singleBusinessRefusal(action: string): string {
  return `${action} ist in "Alle Betriebe zusammen" nicht möglich. Bitte oben einen einzelnen Betrieb auswählen.`;
}

export function lockedPeriodRefusal(action: string, period: Pick<Period, "label">): string {
  return `${action} ist nicht möglich, solange ${period.label} abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`;
}

/** Refuses an action in the view of all businesses. */
export function checkSingleBusiness(data: AppData, action: string): GuardResult {
  return isAllBusinesses(data) ? { ok: false, message: singleBusinessRefusal(action) } : { ok: true };
}

/**
 * Refuses an action in the view of all businesses and in a locked month: the active month first,
 * then any other stored month the action writes into (a sale dated in another month, say), so
 * that a locked month never changes behind its lock.
 */
export function checkEditablePeriod(data: AppData, action: string, otherPeriodIds: readonly string[] = []): GuardResult {
  const single = checkSingleBusiness(data, action);
  if (!single.ok) return single;
  const active = activePeriodOf(data);
  const others = otherPeriodIds.map((id) => data.periods.find((period) => period.id === id));
  const locked = [active, ...others].find((period) => period && isPeriodLocked(period));
  return locked ? { ok: false, message: lockedPeriodRefusal(action, locked) } : { ok: true };
}

// ---------------------------------------------------------------------------------------------
// Month status

/** The action name the month status changes pass to the guards. */
export const MONTH_STATUS_ACTION = "Monatsstatus ändern";

function replacePeriod(data: AppData, period: Period): AppData {
  return { ...data, periods: data.periods.map((candidate) => (candidate.id === period.id ? period : candidate)) };
}

function periodAuditEntry(
  period: Period,
  action: "status_changed" | "locked" | "unlocked",
  reason: string,
  changes: ReturnType<typeof compactChanges>,
  now: Date,
) {
  return makeAccountingAuditEntry({
    businessId: period.businessId,
    periodId: period.id,
    entityType: "vat_period",
    entityId: period.id,
    entityLabel: period.label,
    action,
    reason,
    changes,
    timestamp: now.toISOString(),
  });
}

/** The active month with a new status. Nothing changes when the month is missing, locked or has the status already. */
export function setPeriodStatus(data: AppData, status: PeriodStatus, now: Date = new Date()): AppData {
  const period = activePeriodOf(data);
  // The status of a locked month changes only by reopening it.
  if (!period || period.status === status || isPeriodLocked(period)) return data;
  const changed = replacePeriod(data, { ...period, status });
  return prependAuditEntry(
    changed,
    periodAuditEntry(
      period,
      "status_changed",
      "Monatsstatus geändert",
      compactChanges([auditChange("status", "Status", periodStatusLabel(period.status), periodStatusLabel(status))]),
      now,
    ),
  );
}

/** Closes and locks the active month, recording the figures of the summary in view at that moment. */
export function lockActivePeriod(data: AppData, summary: PeriodSummary, now: Date = new Date()): AppData {
  const period = activePeriodOf(data);
  if (!period || isPeriodLocked(period)) return data;
  const changed = replacePeriod(data, lockPeriod(period, now));
  const figure = (field: keyof PeriodSummary, label: string) => auditChange(field, label, "-", formatMoney(summary[field] as number));
  return prependAuditEntry(
    changed,
    periodAuditEntry(
      period,
      "locked",
      "Monat abgeschlossen und gesperrt",
      compactChanges([
        auditChange("status", "Status", periodStatusLabel(period.status), "Abgeschlossen und gesperrt"),
        figure("totalOutputVat", "Umsatzsteuer gesamt"),
        figure("inputVat", "Vorsteuer gesamt"),
        figure("payable", "Zahllast"),
        figure("refund", "Erstattung"),
      ]),
      now,
    ),
  );
}

/** Opens the locked active month for corrections ("in_review"); earlier entries, with the figures of every lock, stay. */
export function reopenActivePeriod(data: AppData, now: Date = new Date()): AppData {
  const period = activePeriodOf(data);
  if (!period || !isPeriodLocked(period)) return data;
  const changed = replacePeriod(data, unlockPeriod(period));
  return prependAuditEntry(
    changed,
    periodAuditEntry(
      period,
      "unlocked",
      "Monat zur Korrektur wieder geöffnet",
      compactChanges([auditChange("status", "Status", periodStatusLabel(period.status), "Offen")]),
      now,
    ),
  );
}

// ---------------------------------------------------------------------------------------------
// Deleting a month's bookings

/** The action name the delete-all confirmation passes to the guard. */
export const DELETE_ALL_ACTION = "Alle Buchungen löschen";

export interface DeleteAllResult {
  data: AppData;
  deletedIds: string[];
}

/**
 * Removes every booking of the month in one change: the receipts lose their links to them, the
 * sales made from them and the month's import batches go, and each booking gets an audit entry.
 */
export function deleteAllBookingsOfPeriod(data: AppData, periodId: string, now: Date = new Date()): DeleteAllResult {
  const doomed = data.bankTransactions.filter((booking) => booking.periodId === periodId);
  if (doomed.length === 0) return { data, deletedIds: [] };
  const ids = new Set(doomed.map((booking) => booking.id));
  const receipts = data.receipts.map((receipt) => {
    let result = receipt;
    const linked = new Set([
      ...(receipt.bankAllocations ?? []).map((allocation) => allocation.bankTransactionId),
      ...(receipt.bankTransactionId ? [receipt.bankTransactionId] : []),
    ]);
    for (const id of linked) if (ids.has(id)) result = removeBookingAllocation(result, id);
    return result;
  });
  const businessId = activeBusiness(data).id;
  const timestamp = now.toISOString();
  const entries = doomed.map((booking) =>
    makeAccountingAuditEntry({
      businessId,
      periodId: booking.periodId,
      entityType: "bank_transaction",
      entityId: booking.id,
      entityLabel: booking.bookingText,
      action: "deleted",
      reason: "Alle Bankbuchungen des Monats gelöscht",
      changes: [{ field: "status", label: "Bankbuchung", before: "Vorhanden", after: "Gelöscht" }],
      timestamp,
    }),
  );
  const isDoomedSale = (entry: SalesEntry) =>
    entry.id.startsWith("sale-bank-") && doomed.some((booking) => isSaleFromBooking(booking.id, entry));
  const doomedSales = data.salesEntries.filter(isDoomedSale);
  const saleEntries = doomedSales.map((entry) =>
    salesAuditEntry(businessId, entry, "deleted", "Alle Bankbuchungen des Monats gelöscht", salesChangeList(entry, undefined), timestamp),
  );
  const changed: AppData = {
    ...data,
    bankTransactions: data.bankTransactions.filter((booking) => !ids.has(booking.id)),
    receipts,
    salesEntries: data.salesEntries.filter((entry) => !isDoomedSale(entry)),
    importBatches: data.importBatches.filter((batch) => batch.periodId !== periodId),
  };
  return { data: prependAuditEntries(changed, [...entries, ...saleEntries]), deletedIds: [...ids] };
}

// ---------------------------------------------------------------------------------------------
// Check pass after loading

const CHECK_PASS_NOTE = "Belegsumme passt zur Bankbuchung";

/**
 * Receipts that the statement import linked to their booking with a fitting sum, and that carry
 * a supplier, a date and an amount, count as checked once the booking is outgoing and balanced
 * within 1 EUR. Receipts and bookings of locked months are never touched.
 */
export function automaticCheckPass(data: AppData): AppData {
  const lockedPeriods = new Set(data.periods.filter(isPeriodLocked).map((period) => period.id));
  const bookingsById = new Map(data.bankTransactions.map((booking) => [booking.id, booking]));
  const linked = receiptsByBooking(data.receipts);
  let changed = false;
  const receipts = data.receipts.map((receipt) => {
    if (receipt.status !== "new" || !receipt.bankTransactionId || lockedPeriods.has(receipt.periodId)) return receipt;
    if (!(receipt.note ?? "").includes(CHECK_PASS_NOTE) || !receipt.supplier || !receipt.invoiceDate) return receipt;
    if (!(amountOf(receipt.grossAmount) > 0)) return receipt;
    const booking = bookingsById.get(receipt.bankTransactionId);
    if (!booking || !(amountOf(booking.amount) < 0)) return receipt;
    if (transactionBalance(booking, linked.get(booking.id) ?? []).delta > 1) return receipt;
    changed = true;
    return { ...receipt, status: "checked" };
  });
  if (!changed) return data;
  const open = (booking: BankTransaction) => !lockedPeriods.has(booking.periodId);
  const recomputed = recomputeBankStatus(data.bankTransactions.filter(open), receipts);
  const byId = new Map(recomputed.map((booking) => [booking.id, booking]));
  const bankTransactions = data.bankTransactions.map((booking) => (open(booking) ? (byId.get(booking.id) ?? booking) : booking));
  return normalizeAppData(dedupeBankIds({ ...data, receipts, bankTransactions }));
}

// ---------------------------------------------------------------------------------------------
// Following the shell's month choice

function isWholeIn(value: unknown, low: number, high: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= low && value <= high;
}

/** The document with the chosen month active; null for an event without a usable month. */
export function selectMonthFromEvent(data: AppData, detail: Partial<PeriodSelectionDetail> | null | undefined): AppData | null {
  if (!detail || !isWholeIn(detail.month, 1, 12) || !isWholeIn(detail.year, 2000, 2999)) return null;
  return selectPeriod(data, detail.year, detail.month, detail.businessId || data.activeBusinessId).data;
}

// ---------------------------------------------------------------------------------------------
// Filters from the address

const BANK_TABS = ["open", "done", "ignored", "all"] as const;
const RECEIPT_STATES = ["open", "assigned", "manual", "private", "all"] as const;

function oneOf<T extends string>(value: string | null, allowed: readonly T[]): T | undefined {
  return allowed.find((candidate) => candidate === value);
}

export function bankFiltersFromAddress(query: URLSearchParams, current: BankFilters): BankFilters {
  return {
    ...current,
    direction: oneOf(query.get("direction"), ["incoming", "outgoing"] as const) ?? current.direction,
    status: oneOf(query.get("status"), BANK_TABS) ?? current.status,
    issue: query.get("issue") === "difference" ? "difference" : null,
  };
}

export function receiptFiltersFromAddress(query: URLSearchParams, current: ReceiptFilters): ReceiptFilters {
  const issue = oneOf(query.get("issue"), ["mixed", "unlinked"] as const) ?? null;
  const state = oneOf(query.get("status"), RECEIPT_STATES) ?? (issue ? "all" : current.state);
  return { ...current, state, issue };
}

// ---------------------------------------------------------------------------------------------
// The sales form

export interface SalesForm extends SalesFormInput {
  /** The stored entry being edited; none for a new entry. */
  editingId?: string;
}

/** A month total for the period, at the profile's standard rate. */
export function emptySalesForm(period: Pick<Period, "year" | "month" | "label"> | undefined, profile: CountryTaxProfile): SalesForm {
  return {
    entryType: "month",
    date: period ? lastDayOfMonth(period.year, period.month) : "",
    description: period ? `Monatsumsatz ${period.label}` : "Monatsumsatz",
    paymentMethod: "Überweisung/Rechnung",
    vatRate: String(profile.standardRate),
    gross: "",
    note: "",
  };
}

// ---------------------------------------------------------------------------------------------
// Change history

const ENTITY_WORDS: Record<string, string> = { receipt: "Beleg", bank_transaction: "Bankbuchung", sales_entry: "Umsatz" };

/** The title of a change card: "Beleg angelegt", "Monat abgeschlossen", "Bankbuchungstatus geändert" … */
export function changeHistoryTitle(entry: Pick<AccountingAuditEntry, "entityType" | "action">): string {
  const word = ENTITY_WORDS[entry.entityType] ?? "Monat";
  switch (entry.action) {
    case "created":
      return `${word} angelegt`;
    case "updated":
      return `${word} geändert`;
    case "deleted":
      return `${word} gelöscht`;
    case "booked":
      return `${word} gebucht`;
    case "unbooked":
      return `${word} zurückgebucht`;
    case "assigned":
      return `${word} zugeordnet`;
    case "unassigned":
      return `${word}: Zuordnung gelöst`;
    case "locked":
      return "Monat abgeschlossen";
    case "unlocked":
      return "Monat wieder geöffnet";
    default:
      return `${word}status geändert`;
  }
}

// ---------------------------------------------------------------------------------------------
// The receipt forms and the receipt state of the page

/** The receipt editor's form; every field is the text as typed. */
export interface ReceiptForm {
  supplier: string;
  date: string;
  invoiceNumber: string;
  gross: string;
  net: string;
  vat: string;
  gross0: string;
  gross7: string;
  gross19: string;
  /** A rate as text, or "mixed". */
  vatRate: string;
  category: string;
  status: string;
  bankTransactionId: string;
  fileName: string;
  attachmentId: string;
  attachmentFingerprint: string;
  note: string;
}

export function emptyReceiptForm(): ReceiptForm {
  return {
    supplier: "",
    date: "",
    invoiceNumber: "",
    gross: "",
    net: "",
    vat: "",
    gross0: "",
    gross7: "",
    gross19: "",
    vatRate: "19",
    category: "Sonstiges",
    status: "checked",
    bankTransactionId: "",
    fileName: "",
    attachmentId: "",
    attachmentFingerprint: "",
    note: "",
  };
}

/** The form of a receipt for one bank booking (the receipt-assign drawer). */
export interface ReceiptAssignForm {
  bankTransactionId: string;
  supplier: string;
  invoiceDate: string;
  invoiceNumber: string;
  gross: string;
  net: string;
  vat: string;
  gross0: string;
  gross7: string;
  gross19: string;
  /** A rate as text, or "mixed". */
  vatRate: string;
  fileName: string;
  attachmentId: string;
  attachmentFingerprint: string;
  status: string;
  note: string;
}

export function emptyReceiptAssignForm(): ReceiptAssignForm {
  return {
    bankTransactionId: "",
    supplier: "",
    invoiceDate: "",
    invoiceNumber: "",
    gross: "",
    net: "",
    vat: "",
    gross0: "",
    gross7: "",
    gross19: "",
    vatRate: "19",
    fileName: "",
    attachmentId: "",
    attachmentFingerprint: "",
    status: "checked",
    note: "",
  };
}

/** What is still to cover of a booking: the rest when receipts are linked to it, else its whole amount. */
export function bookingOpenRest(booking: BankTransaction, receipts: readonly Receipt[]): number {
  const balance = transactionBalance(booking, receipts);
  return balance.receiptCount > 0 ? Math.max(0, balance.remainingAmount) : Math.abs(amountOf(booking.amount));
}

/** The receipt-assign form for a booking: its partner, date, reference and open rest at 19 %. */
export function receiptFormFromBooking(booking: BankTransaction, receipts: readonly Receipt[]): ReceiptAssignForm {
  return {
    ...emptyReceiptAssignForm(),
    bankTransactionId: booking.id,
    supplier: booking.partner || booking.bookingText || "",
    invoiceDate: booking.date || "",
    invoiceNumber: booking.reference || "",
    gross: formatGermanAmount(bookingOpenRest(booking, receipts)),
  };
}

/** The three split fields of a stored split: 7 and 19 % always, 0 % only when not 0. */
export function splitFormFields(split: Receipt["vatSplit"]): Pick<ReceiptForm, "gross0" | "gross7" | "gross19"> | undefined {
  if (!split) return undefined;
  const gross0 = amountOf(split.gross0 ?? 0);
  return {
    gross0: gross0 !== 0 ? formatGermanAmount(gross0) : "",
    gross7: formatGermanAmount(amountOf(split.gross7)),
    gross19: formatGermanAmount(amountOf(split.gross19)),
  };
}

/** The editor form of a stored receipt. */
export function receiptFormFromReceipt(receipt: Receipt): ReceiptForm {
  return {
    ...emptyReceiptForm(),
    supplier: receipt.supplier ?? "",
    date: receipt.invoiceDate ?? "",
    invoiceNumber: receipt.invoiceNumber ?? "",
    gross: formatGermanAmount(amountOf(receipt.grossAmount)),
    net: formatGermanAmount(amountOf(receipt.netAmount)),
    vat: formatGermanAmount(amountOf(receipt.vatAmount)),
    ...splitFormFields(receipt.vatSplit),
    vatRate: String(receipt.vatRate ?? ""),
    category: receipt.category ?? "",
    status: receipt.status ?? "",
    bankTransactionId: receipt.bankTransactionId ?? "",
    fileName: receipt.fileName ?? "",
    attachmentId: receipt.attachmentId ?? "",
    attachmentFingerprint: receipt.attachmentFingerprint ?? "",
    note: cleanNote(receipt.note),
  };
}

/** The receipt editor. Its message is the page's "receipts" message line. */
export interface ReceiptEditorState {
  form: ReceiptForm;
  /** The stored receipt being edited; empty for a new one. */
  editingId: string;
  open: boolean;
  warnings: string[];
  /** While a file is read. */
  busy: boolean;
}

/** The receipt for one bank booking. Its message is the "receiptForBooking" message line. */
export interface ReceiptAssignState {
  form: ReceiptAssignForm;
  warnings: string[];
  /** The booking whose receipt is being read; empty when none. */
  readingBookingId: string;
  busy: boolean;
}

/** The receipts area. Its message is the "receiptMatching" message line. */
export interface ReceiptsAreaState {
  /** While a receipt upload (or an inbox reading being prepared) runs. */
  busy: boolean;
  step: string;
}

/** The month's receipt inbox. Its status line is the "inbox" message line. */
export interface ReceiptInboxState {
  entries: ReceiptInboxEntry[];
  busy: boolean;
}

export interface ReceiptWorkState {
  editor: ReceiptEditorState;
  assign: ReceiptAssignState;
  area: ReceiptsAreaState;
  inbox: ReceiptInboxState;
}

export function initialReceiptWorkState(): ReceiptWorkState {
  return {
    editor: { form: emptyReceiptForm(), editingId: "", open: false, warnings: [], busy: false },
    assign: { form: emptyReceiptAssignForm(), warnings: [], readingBookingId: "", busy: false },
    area: { busy: false, step: "" },
    inbox: { entries: [], busy: false },
  };
}

export const RECEIPT_EDITOR_LOADED = "Beleg geladen. Werte korrigieren und danach speichern.";

/** The editor opened in edit mode on a stored receipt; the caller shows `RECEIPT_EDITOR_LOADED`. */
export function openReceiptEditor(state: ReceiptWorkState, receipt: Receipt): ReceiptWorkState {
  return {
    ...state,
    editor: { ...state.editor, form: receiptFormFromReceipt(receipt), editingId: receipt.id, open: true, warnings: [] },
  };
}

/** The editor closed with an empty form; the caller empties its message. */
export function closeReceiptEditor(state: ReceiptWorkState): ReceiptWorkState {
  return { ...state, editor: { ...state.editor, form: emptyReceiptForm(), editingId: "", open: false, warnings: [] } };
}

export const DELETED_BOOKINGS_FORM_CLOSED = "Alle Bankbuchungen des Monats wurden gelöscht.";

/**
 * After deleting bookings: the receipt-assign form closed (its booking link emptied) when it was
 * open on one of them, with whether it was.
 */
export function closeAssignFormOfDeletedBookings(
  state: ReceiptWorkState,
  deletedIds: readonly string[],
): { state: ReceiptWorkState; closed: boolean } {
  const open = state.assign.form.bankTransactionId;
  if (!open || !deletedIds.includes(open)) return { state, closed: false };
  return { state: { ...state, assign: { ...state.assign, form: { ...state.assign.form, bankTransactionId: "" } } }, closed: true };
}

/**
 * The receipt another page asked to open in the editor: taken out of the per-window storage when
 * it names a stored receipt; an id that names none stays stored.
 */
export function takePendingReceiptEdit(windowStore: KeyValueStore, receipts: readonly Receipt[]): Receipt | undefined {
  const id = windowStore.getItem(PENDING_RECEIPT_EDIT_KEY);
  if (!id) return undefined;
  const receipt = receipts.find((candidate) => candidate.id === id);
  if (receipt) windowStore.removeItem(PENDING_RECEIPT_EDIT_KEY);
  return receipt;
}

/** The key of the quiet inbox check: it runs again whenever this changes while the receipts view shows one business. */
export function inboxCheckKey(view: WorkAreaView, data: AppData): string {
  if (view !== "receipts" || isAllBusinesses(data)) return "";
  const period = activePeriodOf(data);
  return period ? `${activeBusiness(data).id}|${period.year}|${period.month}` : "";
}

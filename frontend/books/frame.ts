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
import type { AccountingAuditEntry, AppData, BankTransaction, Period, PeriodStatus, Receipt, SalesEntry } from "../data/types";
import { transactionBalance, receiptsByBooking } from "../rules/allocation";
import { isSaleFromBooking, recomputeBankStatus, removeBookingAllocation } from "../rules/bankStatus";
import { formatMoney } from "../data/money";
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
  const mayBeChecked = (receipt: Receipt): receipt is Receipt & { bankTransactionId: string } =>
    receipt.status === "new" &&
    Boolean(receipt.bankTransactionId) &&
    !lockedPeriods.has(receipt.periodId) &&
    (receipt.note ?? "").includes(CHECK_PASS_NOTE) &&
    Boolean(receipt.supplier) &&
    Boolean(receipt.invoiceDate) &&
    amountOf(receipt.grossAmount) > 0;
  // Most loads find no receipt to check: the maps of the bookings are made only when there is one.
  if (!data.receipts.some(mayBeChecked)) return data;
  const bookingsById = new Map(data.bankTransactions.map((booking) => [booking.id, booking]));
  const linked = receiptsByBooking(data.receipts);
  let changed = false;
  const receipts = data.receipts.map((receipt) => {
    if (!mayBeChecked(receipt)) return receipt;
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
// The receipts view

/** The key of the quiet inbox check: it runs again whenever this changes while the receipts view shows one business. */
export function inboxCheckKey(view: WorkAreaView, data: AppData): string {
  if (view !== "receipts" || isAllBusinesses(data)) return "";
  const period = activePeriodOf(data);
  return period ? `${activeBusiness(data).id}|${period.year}|${period.month}` : "";
}

// The accounting audit trail of a document: making entries, putting them in front of the log,
// listing and normalising the log, and the change lists of bank bookings and receipts. The trail
// is kept newest first and never loses an entry that a change recorded.

import { formatGermanDate } from "./calendarDate";
import { cleanNote } from "./cleanNote";
import { formatMoney } from "./money";
import { bankStatusLabel, receiptRateLabel, receiptStatusLabel } from "./records";
import type {
  AccountingAuditEntry,
  AppData,
  AuditAction,
  AuditChange,
  AuditEntityType,
  BankTransaction,
  Receipt,
  SalesEntry,
} from "./types";
import { salesEntryVatLines } from "./vatLines";

export interface AuditEntryInput {
  businessId: string;
  periodId: string;
  entityType: AuditEntityType;
  entityId: string;
  entityLabel: string;
  action: AuditAction;
  changes: AuditChange[];
  reason?: string;
  /** ISO time in UTC; the current time when absent. */
  timestamp?: string;
}

// An entry whose label is blank would be dropped by the next load; it gets the kind's name.
const FALLBACK_LABELS: Record<string, string> = {
  vat_period: "Monat",
  bank_transaction: "Bankbuchung",
  receipt: "Beleg",
  sales_entry: "Umsatz",
};

export function makeAccountingAuditEntry(input: AuditEntryInput): AccountingAuditEntry {
  const timestamp = input.timestamp || new Date().toISOString();
  const reason = input.reason?.trim();
  const entityLabel = input.entityLabel?.trim() ? input.entityLabel : (FALLBACK_LABELS[input.entityType] ?? input.entityType);
  return {
    id: `accounting-audit-${input.entityType}-${input.entityId}-${input.action}-${timestamp}`,
    businessId: input.businessId,
    periodId: input.periodId,
    entityType: input.entityType,
    entityId: input.entityId,
    entityLabel,
    action: input.action,
    timestamp,
    ...(reason ? { reason } : {}),
    changes: input.changes,
  };
}

/** An entry about one bank booking of a business, labelled with its booking text. */
export function bankBookingAudit(
  businessId: string,
  booking: BankTransaction,
  action: AuditAction,
  reason: string,
  changes: AuditChange[],
  timestamp: string,
): AccountingAuditEntry {
  return makeAccountingAuditEntry({
    businessId,
    periodId: booking.periodId,
    entityType: "bank_transaction",
    entityId: booking.id,
    entityLabel: booking.bookingText,
    action,
    reason,
    changes,
    timestamp,
  });
}

/** The document with the entries not yet in the log put in front, in their order; unchanged when none is new. */
export function prependAuditEntries<T extends Pick<AppData, "auditLog">>(data: T, entries: readonly AccountingAuditEntry[]): T {
  const log = Array.isArray(data.auditLog) ? data.auditLog : [];
  const known = new Set(log.map((entry) => entry.id));
  const fresh: AccountingAuditEntry[] = [];
  for (const entry of entries) {
    if (known.has(entry.id)) continue;
    known.add(entry.id);
    fresh.push(entry);
  }
  if (fresh.length === 0) return data;
  return { ...data, auditLog: [...fresh, ...log] };
}

export function prependAuditEntry<T extends Pick<AppData, "auditLog">>(data: T, entry: AccountingAuditEntry): T {
  return prependAuditEntries(data, [entry]);
}

function newestFirst(entries: AccountingAuditEntry[]): AccountingAuditEntry[] {
  return entries.sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0));
}

export interface AuditFilter {
  businessId?: string;
  periodId?: string;
  entityType?: string;
  entityId?: string;
}

/** The entries that match every given filter field, newest first. */
export function listAuditEntries(data: Pick<AppData, "auditLog">, filter: AuditFilter = {}): AccountingAuditEntry[] {
  const log = Array.isArray(data.auditLog) ? data.auditLog : [];
  const keys = (["businessId", "periodId", "entityType", "entityId"] as const).filter((key) => filter[key]);
  return newestFirst(log.filter((entry) => keys.every((key) => entry[key] === filter[key])));
}

const REQUIRED_TEXT_FIELDS = [
  "id",
  "businessId",
  "periodId",
  "entityType",
  "entityId",
  "entityLabel",
  "action",
  "timestamp",
] as const;

function isCompleteEntry(value: unknown): value is AccountingAuditEntry {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    REQUIRED_TEXT_FIELDS.every((field) => typeof entry[field] === "string" && entry[field] !== "") &&
    Array.isArray(entry.changes)
  );
}

/** A stored log: only complete entries, newest first; anything but a list gives an empty log. */
export function normalizeAuditLog(log: unknown): AccountingAuditEntry[] {
  if (!Array.isArray(log)) return [];
  return newestFirst(log.filter(isCompleteEntry));
}

/** "-" for absent, null and empty; decimal text of a finite number; "Ja"/"Nein"; else the text. */
export function auditValueText(value: unknown): string {
  if (value === undefined || value === null || value === "") return "-";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "-";
  if (typeof value === "boolean") return value ? "Ja" : "Nein";
  return String(value);
}

/** The change of one field, or nothing when both values read the same. */
export function auditChange(field: string, label: string, before: unknown, after: unknown): AuditChange | undefined {
  const beforeText = auditValueText(before);
  const afterText = auditValueText(after);
  if (beforeText === afterText) return undefined;
  return { field, label, before: beforeText, after: afterText };
}

export function compactChanges(changes: readonly (AuditChange | undefined)[]): AuditChange[] {
  return changes.filter((change): change is AuditChange => change !== undefined);
}

type FieldRule<T> = readonly [field: keyof T & string, label: string, text?: (record: T) => unknown];

function changeList<T>(rules: readonly FieldRule<T>[], before: T, after: T): AuditChange[] {
  return compactChanges(
    rules.map(([field, label, text]) =>
      auditChange(field, label, text ? text(before) : before[field], text ? text(after) : after[field]),
    ),
  );
}

const BANK_FIELDS: readonly FieldRule<BankTransaction>[] = [
  ["date", "Datum"],
  ["bookingText", "Buchungstext"],
  ["amount", "Betrag", (booking) => formatMoney(booking.amount)],
  ["partner", "Zahlungspartner"],
  ["reference", "Referenz"],
  ["status", "Status", (booking) => bankStatusLabel(booking.status)],
  ["note", "Notiz"],
];

/** The fields of a bank booking that differ between two versions. */
export function bankChangeList(before: BankTransaction, after: BankTransaction): AuditChange[] {
  return changeList(BANK_FIELDS, before, after);
}

const RECEIPT_FIELDS: readonly FieldRule<Receipt>[] = [
  ["supplier", "Lieferant"],
  ["invoiceDate", "Rechnungsdatum"],
  ["invoiceNumber", "Rechnungsnummer"],
  ["grossAmount", "Bruttobetrag", (receipt) => formatMoney(receipt.grossAmount)],
  ["netAmount", "Nettobetrag", (receipt) => formatMoney(receipt.netAmount)],
  ["vatAmount", "Umsatzsteuer", (receipt) => formatMoney(receipt.vatAmount)],
  ["vatRate", "Steuersatz", receiptRateLabel],
  ["status", "Status", (receipt) => receiptStatusLabel(receipt.status)],
  ["manualPaymentMethod", "Zahlungsart"],
  ["note", "Notiz", (receipt) => cleanNote(receipt.note)],
];

/** The fields of a receipt that differ between two versions. */
export function receiptChangeList(before: Receipt, after: Receipt): AuditChange[] {
  return changeList(RECEIPT_FIELDS, before, after);
}

/** The rates an entry is booked at, highest first ("19 %", "20 %, 10 %"); "-" for an entry of nothing. */
function salesRateText(entry: SalesEntry): string {
  return salesEntryVatLines(entry)
    .map((line) => `${line.vatRate} %`)
    .join(", ");
}

const SALES_FIELDS: readonly FieldRule<SalesEntry>[] = [
  ["date", "Datum", (entry) => (entry.date ? formatGermanDate(entry.date) : "")],
  ["totalGross", "Bruttobetrag", (entry) => formatMoney(entry.totalGross)],
  ["vatBreakdown", "Steuersatz", salesRateText],
  ["description", "Beschreibung"],
  ["note", "Notiz"],
];

/**
 * The fields of a sales entry that differ between two versions; a new entry has no version
 * before, a deleted one none after, so their lists name every field the entry has.
 */
export function salesChangeList(before: SalesEntry | undefined, after: SalesEntry | undefined): AuditChange[] {
  return compactChanges(
    SALES_FIELDS.map(([field, label, text]) =>
      auditChange(field, label, before && text ? text(before) : before?.[field], after && text ? text(after) : after?.[field]),
    ),
  );
}

/** The audit entry of a sale saved, changed or deleted; the sale's description is its label. */
export function salesAuditEntry(
  businessId: string,
  entry: SalesEntry,
  action: "created" | "updated" | "deleted",
  reason: string,
  changes: AuditChange[],
  timestamp: string,
): AccountingAuditEntry {
  return makeAccountingAuditEntry({
    businessId,
    periodId: entry.periodId,
    entityType: "sales_entry",
    entityId: entry.id,
    entityLabel: entry.description ?? "",
    action,
    reason,
    changes,
    timestamp,
  });
}

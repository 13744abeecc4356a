// The sales form's rules on the document: which month a typed entry belongs to, saving it there
// (the work area moves along), filling the form from a stored entry, deleting, and the cells of
// the month's sales table. Each change takes a document and gives a new one, with an entry in the
// audit trail, so corrections after a month was reopened stay traceable.

import { prependAuditEntry, salesAuditEntry, salesChangeList } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import { randomBase36 } from "../data/ids";
import { lastDayOfMonth, periodForDate } from "../data/periods";
import type { AppData, Period, SalesEntry } from "../data/types";
import { formatGermanAmount, formatMoney } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { salesEntryVatLines } from "../data/vatLines";
import { amountOf } from "./figures";
import type { SalesForm } from "./frame";
import { salesPreview } from "./formFigures";
import { activePeriodOf } from "./scope";

export const SAVE_SALE_ACTION = "Umsatz speichern";
export const EDIT_SALE_ACTION = "Umsatz bearbeiten";
export const DELETE_SALE_ACTION = "Umsatz löschen";

export type SalesEntryType = "month" | "day";

/** The guard's action name of saving the form. */
export function saveSaleAction(form: Pick<SalesForm, "editingId">): string {
  return form.editingId ? EDIT_SALE_ACTION : SAVE_SALE_ACTION;
}

/** The month a sale of the form goes to: that of its date for the active business, else the active month. */
export function salesTargetPeriod(data: AppData, form: Pick<SalesForm, "date">): Period | undefined {
  const business = activeBusiness(data);
  const dated = periodForDate(form.date, business.name, business.id);
  if (!dated) return activePeriodOf(data);
  // A stored month of that id, locked or not, stays as it is.
  return data.periods.find((period) => period.id === dated.id) ?? dated;
}

/**
 * The stored months besides the active one that saving the form writes into: the month of its
 * date and, for an edited entry, the month it is stored in now.
 */
export function monthsWrittenBySave(data: AppData, form: Pick<SalesForm, "date" | "editingId">): string[] {
  const ids = new Set<string>();
  const target = salesTargetPeriod(data, form);
  if (target) ids.add(target.id);
  const edited = form.editingId ? data.salesEntries.find((entry) => entry.id === form.editingId) : undefined;
  if (edited) ids.add(edited.periodId);
  return [...ids];
}

/** "sale-" and the time in milliseconds; random characters follow when a sale of that millisecond exists. */
export function newSaleId(data: Pick<AppData, "salesEntries">, now: Date = new Date()): string {
  const id = `sale-${now.getTime()}`;
  return data.salesEntries.some((entry) => entry.id === id) ? `${id}-${randomBase36(6)}` : id;
}

export interface SavedSale {
  data: AppData;
  period: Period;
  entry: SalesEntry;
}

/**
 * The form's entry stored in the month of its date, which becomes the active month (and is added
 * when the business has none for it). An edited entry keeps its place in the list; a new one goes
 * first. None when the document has no month at all to put it in.
 */
export function saveSale(data: AppData, form: SalesForm, now: Date = new Date()): SavedSale | undefined {
  const period = salesTargetPeriod(data, form);
  if (!period) return undefined;
  const entry = salesPreview(period.id, form, form.editingId || newSaleId(data, now));
  const periods = data.periods.some((candidate) => candidate.id === period.id) ? data.periods : [...data.periods, period];
  // An edited entry that meanwhile went away (deleted on another page) is kept as a new one
  // rather than dropped with what the user typed.
  const before = form.editingId ? data.salesEntries.find((stored) => stored.id === entry.id) : undefined;
  const salesEntries = before
    ? data.salesEntries.map((stored) => (stored.id === entry.id ? entry : stored))
    : [entry, ...data.salesEntries];
  const changed: AppData = { ...data, activePeriodId: period.id, periods, salesEntries };
  const changes = salesChangeList(before, entry);
  // Saving an edit without a difference records nothing.
  if (before && changes.length === 0) return { data: changed, period, entry };
  const audit = salesAuditEntry(
    period.businessId,
    entry,
    before ? "updated" : "created",
    before ? "Umsatz geändert" : "Umsatz erfasst",
    changes,
    now.toISOString(),
  );
  return { data: prependAuditEntry(changed, audit), period, entry };
}

export function deleteSale(data: AppData, id: string, now: Date = new Date()): AppData {
  const doomed = data.salesEntries.find((entry) => entry.id === id);
  if (!doomed) return data;
  const businessId = data.periods.find((period) => period.id === doomed.periodId)?.businessId ?? activeBusiness(data).id;
  const changed = { ...data, salesEntries: data.salesEntries.filter((entry) => entry.id !== id) };
  const audit = salesAuditEntry(businessId, doomed, "deleted", "Umsatz gelöscht", salesChangeList(doomed, undefined), now.toISOString());
  return prependAuditEntry(changed, audit);
}

/**
 * The form filled from a stored entry, at the first of its VAT lines with an amount (highest rate
 * first); an entry without one opens at 19 % and 0,00.
 */
export function salesFormFromEntry(entry: SalesEntry): SalesForm {
  const line = salesEntryVatLines(entry).find((candidate) => candidate.net > 0 || candidate.vat > 0 || candidate.gross > 0);
  return {
    editingId: entry.id,
    entryType: entry.entryType || "day",
    date: entry.date ?? "",
    description: entry.description ?? "",
    paymentMethod: entry.paymentMethod ?? "",
    vatRate: String(line?.vatRate ?? 19),
    gross: formatGermanAmount(line?.gross ?? 0),
    note: entry.note ?? "",
  };
}

/** The form after choosing the entry type; both choices overwrite the description. */
export function chooseEntryType(form: SalesForm, entryType: SalesEntryType, period: Pick<Period, "year" | "month" | "label"> | undefined): SalesForm {
  if (entryType === "day") return { ...form, entryType, description: "Tagesumsatz / Einzelerlös" };
  return {
    ...form,
    entryType,
    date: period ? lastDayOfMonth(period.year, period.month) : form.date,
    description: period ? `Monatsumsatz ${period.label}` : "Monatsumsatz",
  };
}

/** The rate columns of the table: the profile's rates from the lowest up, 0 % last (DE: 7, 19, 0). */
export function salesTableRates(profileRates: readonly number[]): number[] {
  return [...profileRates.filter((rate) => rate !== 0).sort((a, b) => a - b), ...profileRates.filter((rate) => rate === 0)];
}

/**
 * The text headings of the sales table for the rates of the business's profile: net, VAT and
 * gross of each rate, then the totals and the note (the action column follows them).
 */
export function salesTableHeaders(rates: readonly number[]): string[] {
  return [
    "Typ",
    "Datum",
    "Beschreibung",
    ...rates.flatMap((rate) => [`Netto ${rate} %`, `USt ${rate} %`, `Brutto ${rate} %`]),
    "Gesamt netto",
    "Gesamt USt",
    "Gesamt brutto",
    "Notiz",
  ];
}

/** The text cells of an entry's row (the action buttons follow them). Other rates count only in the totals. */
export function salesTableCells(entry: SalesEntry, rates: readonly number[]): string[] {
  const money = (value: unknown) => formatMoney(amountOf(value));
  const lines = salesEntryVatLines(entry);
  return [
    entry.entryType === "month" ? "Monatsumsatz" : "Tages-/Einzeleintrag",
    formatGermanDate(entry.date),
    entry.description ?? "",
    ...rates.flatMap((rate) => {
      const line = lines.find((candidate) => candidate.vatRate === rate);
      return [money(line?.net), money(line?.vat), money(line?.gross)];
    }),
    money(entry.totalNet),
    money(entry.totalVat),
    money(entry.totalGross),
    entry.note ?? "",
  ];
}

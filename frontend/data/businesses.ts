// The businesses of a document and the active selection: listing, the active business and the
// view of all businesses, adding a business with a unique id, removing one with everything booked
// in its months, choosing the active month, and the periods a view shows.

import { normalizeAppData } from "./appData";
import { businessFromCompany } from "./company";
import { makePeriod } from "./periods";
import {
  ALL_BUSINESSES_ID,
  DEFAULT_BUSINESS_ID,
  type AppData,
  type Business,
  type CompanyProfile,
  type Period,
} from "./types";

type BusinessView = Pick<AppData, "company" | "businesses" | "activeBusinessId">;

/** The stored businesses, or the company as the one business "business-default". */
export function listBusinesses(data: Pick<AppData, "company" | "businesses">): Business[] {
  return Array.isArray(data.businesses) && data.businesses.length > 0
    ? data.businesses
    : [businessFromCompany(data.company, DEFAULT_BUSINESS_ID)];
}

export function getActiveBusinessId(data: Pick<AppData, "activeBusinessId">): string {
  return data.activeBusinessId || DEFAULT_BUSINESS_ID;
}

/** Whether the document shows all businesses together. */
export function isAllBusinesses(data: Pick<AppData, "activeBusinessId">): boolean {
  return getActiveBusinessId(data) === ALL_BUSINESSES_ID;
}

/** The active business; the first business in the view of all businesses or when the id is unknown. */
export function activeBusiness(data: BusinessView): Business {
  const businesses = listBusinesses(data);
  const activeId = getActiveBusinessId(data);
  return businesses.find((business) => business.id === activeId) ?? businesses[0];
}

/** The business a month is chosen for: the given one, else the first. */
function targetBusiness(data: BusinessView, businessId: string): Business {
  const businesses = listBusinesses(data);
  if (businessId === ALL_BUSINESSES_ID) return businesses[0];
  return businesses.find((business) => business.id === businessId) ?? businesses[0];
}

const MAX_SLUG_LENGTH = 48;

function slugOf(name: string): string {
  return name
    .trim()
    .toLowerCase()
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, MAX_SLUG_LENGTH);
}

export interface AddBusinessResult {
  business: Business;
  data: AppData;
}

/**
 * Appends a business made of the company profile with the given profile's fields over it. Its id
 * is "business-" and a slug of the name, with "-2", "-3" … when that is taken. The active
 * business and the periods stay; the caller selects the new business's month.
 */
export function addBusiness(stored: unknown, nameOrProfile: string | Partial<CompanyProfile>): AddBusinessResult {
  const data = normalizeAppData(stored);
  const profile = typeof nameOrProfile === "string" ? {} : nameOrProfile;
  const name = typeof nameOrProfile === "string" ? nameOrProfile : (nameOrProfile.name ?? "");
  const businesses = listBusinesses(data);
  const slug = slugOf(name) || `betrieb-${businesses.length + 1}`;
  const taken = new Set(businesses.map((business) => business.id));
  let id = `business-${slug}`;
  for (let counter = 2; taken.has(id); counter += 1) id = `business-${slug}-${counter}`;
  const { id: _ignoredId, ...fields } = profile as Partial<Business>;
  const business: Business = { ...data.company, ...fields, id, name };
  return { business, data: { ...data, businesses: [...businesses, business] } };
}

export type RemoveBusinessResult =
  | { ok: true; data: AppData; removed: Business }
  | { ok: false; data: AppData; error: string };

/**
 * Removes a business with its months and everything booked in them (sales, bank bookings,
 * receipts, import batches) and its audit entries. The main business stays. When no month is
 * left, the current month of the new active business is created.
 */
export function removeBusiness(stored: unknown, businessId: string, now: Date = new Date()): RemoveBusinessResult {
  const data = normalizeAppData(stored);
  const businesses = listBusinesses(data);
  const removed = businesses.find((business) => business.id === businessId);
  if (!removed) return { ok: false, data, error: "Betrieb wurde nicht gefunden." };
  if (businesses.length === 1 || businesses[0].id === businessId) {
    return {
      ok: false,
      data,
      error: "Der Hauptbetrieb bleibt erhalten. Bitte bearbeite ihn stattdessen in den Konto-Daten.",
    };
  }

  const removedPeriodIds = new Set(
    data.periods.filter((period) => (period.businessId || DEFAULT_BUSINESS_ID) === businessId).map((period) => period.id),
  );
  const keep = <T extends { periodId: string }>(records: T[]) =>
    records.filter((record) => !removedPeriodIds.has(record.periodId));
  const remainingBusinesses = businesses.filter((business) => business.id !== businessId);
  const periods = data.periods.filter((period) => !removedPeriodIds.has(period.id));

  const activeId = getActiveBusinessId(data);
  const activeBusinessId =
    activeId === businessId || activeId === ALL_BUSINESSES_ID
      ? (remainingBusinesses[0]?.id ?? DEFAULT_BUSINESS_ID)
      : activeId;
  const activePeriodId = periods.some((period) => period.id === data.activePeriodId)
    ? data.activePeriodId
    : (periods[0]?.id ?? "");

  let result: AppData = {
    ...data,
    businesses: remainingBusinesses,
    periods,
    salesEntries: keep(data.salesEntries),
    bankTransactions: keep(data.bankTransactions),
    receipts: keep(data.receipts),
    importBatches: keep(data.importBatches),
    auditLog: data.auditLog.filter((entry) => entry.businessId !== businessId),
    activeBusinessId,
    activePeriodId,
  };
  if (periods.length === 0) {
    result = selectPeriod(result, now.getFullYear(), now.getMonth() + 1, activeBusinessId).data;
  }
  return { ok: true, data: result, removed };
}

export const BUSINESS_SELECTION_EVENT = "tolmek:business-selection-changed";

/** Announces that the businesses or the active business changed; the shell and the invoicing store reload. */
export function notifyBusinessSelectionChanged(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(BUSINESS_SELECTION_EVENT));
}

export interface SelectPeriodResult {
  period: Period;
  data: AppData;
}

/**
 * Makes a month of a business the active one: a stored period of that month is reused with its
 * status and lock, else a new one is appended. For "all-businesses" the month is the first
 * business's and "all-businesses" stays selected.
 */
export function selectPeriod(stored: unknown, year: number, month: number, businessId?: string): SelectPeriodResult {
  const data = normalizeAppData(stored);
  const chosenId = businessId || getActiveBusinessId(data);
  const target = targetBusiness(data, chosenId);
  const candidate = makePeriod(year, month, target.name, target.id);
  const existing = data.periods.find((period) => period.id === candidate.id);
  const period = existing ?? candidate;
  return {
    period,
    data: {
      ...data,
      periods: existing ? data.periods : [...data.periods, candidate],
      activeBusinessId: chosenId,
      activePeriodId: period.id,
    },
  };
}

/** The ids of the periods a view shows: the same month of every business in the view of all businesses. */
export function periodIdsForView(
  data: Pick<AppData, "activeBusinessId" | "periods">,
  period: Pick<Period, "id" | "year" | "month"> | null | undefined,
): string[] {
  if (!period) return [];
  if (!isAllBusinesses(data)) return [period.id];
  return data.periods
    .filter((candidate) => candidate.year === period.year && candidate.month === period.month)
    .map((candidate) => candidate.id);
}

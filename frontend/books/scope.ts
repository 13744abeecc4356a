// What every view of the work area looks at: the active business and month, the months in view
// (the same month of every business in the view of all businesses), the sales, bookings and
// receipts of those months, and the tax profile. Everything here is read from the document alone.

import { activeBusiness, isAllBusinesses, listBusinesses, periodIdsForView } from "../data/businesses";
import { germanMonthName } from "../data/periods";
import type { ReceiptFolderContext } from "../data/storedFiles";
import { countryTaxProfile, type CountryTaxProfile } from "../data/taxProfiles";
import type { AppData, BankTransaction, Business, Period, Receipt, SalesEntry } from "../data/types";

export interface WorkAreaScope {
  data: AppData;
  /** The period of `activePeriodId`, else the first period; none in a document without periods. */
  activePeriod: Period | undefined;
  periodIds: string[];
  sales: SalesEntry[];
  bookings: BankTransaction[];
  receipts: Receipt[];
  business: Business;
  allBusinesses: boolean;
  taxProfile: CountryTaxProfile;
  /** The profile of the business a record's month belongs to (the view's profile when unknown). */
  profileOfPeriod: (periodId: string) => CountryTaxProfile;
}

export function activePeriodOf(data: Pick<AppData, "periods" | "activePeriodId">): Period | undefined {
  return data.periods.find((period) => period.id === data.activePeriodId) ?? data.periods[0];
}

/** Records of the given months, in their order. */
export function inPeriods<T extends { periodId: string }>(records: readonly T[], periodIds: readonly string[]): T[] {
  if (periodIds.length === 1) {
    const [only] = periodIds;
    return records.filter((record) => record.periodId === only);
  }
  const ids = new Set(periodIds);
  return records.filter((record) => ids.has(record.periodId));
}

function profilesByPeriod(data: AppData, fallback: CountryTaxProfile): (periodId: string) => CountryTaxProfile {
  const profiles = new Map(listBusinesses(data).map((business) => [business.id, countryTaxProfile(business)]));
  const businessOfPeriod = new Map(data.periods.map((period) => [period.id, period.businessId]));
  return (periodId) => profiles.get(businessOfPeriod.get(periodId) ?? "") ?? fallback;
}

export function workAreaScope(data: AppData): WorkAreaScope {
  const activePeriod = activePeriodOf(data);
  const periodIds = periodIdsForView(data, activePeriod);
  const allBusinesses = isAllBusinesses(data);
  const business = activeBusiness(data);
  // The view of all businesses reckons with the main company's profile.
  const taxProfile = countryTaxProfile(allBusinesses ? data.company : business);
  return {
    data,
    activePeriod,
    periodIds,
    sales: inPeriods(data.salesEntries, periodIds),
    bookings: inPeriods(data.bankTransactions, periodIds),
    receipts: inPeriods(data.receipts, periodIds),
    business,
    allBusinesses,
    taxProfile,
    profileOfPeriod: allBusinesses ? profilesByPeriod(data, taxProfile) : () => taxProfile,
  };
}

/** The business name the page headers show: the active business, or all businesses together. */
export function businessNameInView(scope: Pick<WorkAreaScope, "allBusinesses" | "business">): string {
  return scope.allBusinesses ? "Alle Betriebe zusammen" : scope.business.name;
}

export function receiptFolderContext(scope: Pick<WorkAreaScope, "business" | "activePeriod">): ReceiptFolderContext | null {
  const period = scope.activePeriod;
  if (!period) return null;
  return {
    businessId: scope.business.id,
    businessName: scope.business.name,
    year: period.year,
    month: period.month,
    monthLabel: germanMonthName(period.month),
  };
}

/** "März 2026 · Café Nord": the folder context as messages name it. */
export function receiptFolderLabel(context: ReceiptFolderContext): string {
  return `${context.monthLabel} ${context.year} · ${context.businessName}`;
}

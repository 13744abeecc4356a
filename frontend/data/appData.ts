// The application data document as a whole: a new document, the edit of the main business, and
// the load repairs every reader applies (dropping old demo rows, renaming duplicate bank ids,
// normalising businesses, periods and the audit log). Fields this code does not know survive.

import { normalizeAuditLog } from "./audit";
import { businessFromCompany, defaultCompanyProfile } from "./company";
import { makePeriod } from "./periods";
import {
  DEFAULT_BUSINESS_ID,
  isRecord,
  type AppData,
  type BankTransaction,
  type Business,
  type CompanyProfile,
  type Period,
} from "./types";

/** A stored document as read: an object whose fields may be missing or malformed. */
export type StoredAppData = Partial<AppData>;

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter(isRecord) as T[]) : [];
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

/** A new document: the profile as main business and the current local month as its first period. */
export function makeAppData(profile: CompanyProfile, now: Date = new Date()): AppData {
  const period = makePeriod(now.getFullYear(), now.getMonth() + 1, profile.name, DEFAULT_BUSINESS_ID);
  return normalizeAppData({
    company: profile,
    businesses: [businessFromCompany(profile, DEFAULT_BUSINESS_ID)],
    activeBusinessId: DEFAULT_BUSINESS_ID,
    activePeriodId: period.id,
    periods: [period],
    salesEntries: [],
    bankTransactions: [],
    receipts: [],
    menuSplits: [],
    importBatches: [],
    importTestReports: [],
    manualCheckItems: [],
    auditLog: [],
  });
}

/** A document of a stored value that is missing or unreadable: the profile named "Mein Betrieb". */
export function makeFreshAppData(now: Date = new Date()): AppData {
  return makeAppData(defaultCompanyProfile("Mein Betrieb"), now);
}

/**
 * Normalisation on every load: businesses (the company when none is stored), the active business
 * id, periods with their business id and name, and a clean audit log. A field that should hold a
 * list but does not becomes an empty list, so that no view meets a malformed document.
 */
export function normalizeAppData(stored: unknown): AppData {
  const raw: Record<string, unknown> = isRecord(stored) ? stored : {};
  const storedCompany = isRecord(raw.company) ? (raw.company as unknown as CompanyProfile) : undefined;
  const company: CompanyProfile = !storedCompany
    ? defaultCompanyProfile("Mein Betrieb")
    : typeof storedCompany.name === "string"
      ? storedCompany
      : { ...storedCompany, name: "" };

  const storedBusinesses = listOf<Business>(raw.businesses);
  const businesses = storedBusinesses.length > 0 ? storedBusinesses : [businessFromCompany(company)];
  const activeBusinessId = textOr(raw.activeBusinessId, textOr(businesses[0]?.id, DEFAULT_BUSINESS_ID));

  const businessNames = new Map(businesses.map((business) => [business.id, business.name]));
  const periods = listOf<Period>(raw.periods).map((period) => {
    const businessId = textOr(period.businessId, DEFAULT_BUSINESS_ID);
    const businessName = textOr(period.businessName, businessNames.get(businessId) ?? company.name);
    return period.businessId === businessId && period.businessName === businessName
      ? period
      : { ...period, businessId, businessName };
  });

  const data: AppData = {
    ...(raw as Partial<AppData>),
    company,
    businesses,
    activeBusinessId,
    activePeriodId: typeof raw.activePeriodId === "string" ? raw.activePeriodId : "",
    periods,
    salesEntries: listOf(raw.salesEntries),
    bankTransactions: listOf(raw.bankTransactions),
    receipts: listOf(raw.receipts),
    menuSplits: listOf(raw.menuSplits),
    importBatches: listOf(raw.importBatches),
    importTestReports: listOf(raw.importTestReports),
    auditLog: normalizeAuditLog(raw.auditLog),
  };
  if (raw.manualCheckItems !== undefined) {
    if (Array.isArray(raw.manualCheckItems)) data.manualCheckItems = listOf(raw.manualCheckItems);
    else delete data.manualCheckItems;
  }
  return data;
}

/** The document with the main business replaced by the edited profile; its periods take the new name. */
export function updateMainBusiness(stored: unknown, profile: CompanyProfile): AppData {
  const data = normalizeAppData(stored);
  const [main, ...others] = data.businesses;
  const mainId = textOr(main?.id, DEFAULT_BUSINESS_ID);
  const { id: _ignoredId, ...editedProfile } = profile as CompanyProfile & { id?: string };
  // The edited profile is the whole business: a field the user emptied is absent from it and
  // must stay empty rather than come back from the stored one.
  const newMain: Business = { ...editedProfile, id: mainId };
  const periods = data.periods.map((period) =>
    textOr(period.businessId, DEFAULT_BUSINESS_ID) === mainId
      ? { ...period, businessId: mainId, businessName: editedProfile.name }
      : period,
  );
  return normalizeAppData({ ...data, company: editedProfile, businesses: [newMain, ...others], periods });
}

const SEED_BANK_IDS = new Set(Array.from({ length: 14 }, (_, index) => `bank-${String(index + 1).padStart(3, "0")}`));
const SEED_RECEIPT_IDS = new Set(
  Array.from({ length: 13 }, (_, index) => `receipt-${String(index + 1).padStart(3, "0")}`),
);

function idOf(record: unknown): unknown {
  return isRecord(record) ? record.id : undefined;
}

/** Drops the demo rows of earlier versions (bank-001…bank-014, receipt-001…receipt-013). */
export function removeSeedRows<T extends StoredAppData>(data: T): T {
  const bank = Array.isArray(data.bankTransactions) ? data.bankTransactions : [];
  const receipts = Array.isArray(data.receipts) ? data.receipts : [];
  const isSeedBooking = (booking: unknown) => SEED_BANK_IDS.has(idOf(booking) as string);
  const isSeedReceipt = (receipt: unknown) => SEED_RECEIPT_IDS.has(idOf(receipt) as string);
  if (!bank.some(isSeedBooking) && !receipts.some(isSeedReceipt)) return data;
  return {
    ...data,
    ...(Array.isArray(data.bankTransactions) ? { bankTransactions: bank.filter((b) => !isSeedBooking(b)) } : {}),
    ...(Array.isArray(data.receipts) ? { receipts: receipts.filter((r) => !isSeedReceipt(r)) } : {}),
  };
}

const DUPLICATE_ID_NOTE = "Interne Doppel-ID automatisch bereinigt.";

/**
 * Gives the second, third … booking of a repeated id the id "<id>-dup-2", "-dup-3" … and a review
 * note. A new id is never one that some booking already carries ("X", "X", "X-dup-2" gives the
 * second "X" the id "X-dup-3").
 */
export function dedupeBankIds<T extends StoredAppData>(data: T): T {
  if (!Array.isArray(data.bankTransactions)) return data;
  const bookings: BankTransaction[] = data.bankTransactions;
  const taken = new Set(bookings.map((booking) => String(idOf(booking))));
  const seen = new Set<unknown>();
  const lastSuffix = new Map<unknown, number>();
  let changed = false;
  const bankTransactions = bookings.map((booking) => {
    const id = idOf(booking);
    if (!seen.has(id) || !isRecord(booking)) {
      seen.add(id);
      return booking;
    }
    let suffix = lastSuffix.get(id) ?? 1;
    do suffix += 1;
    while (taken.has(`${String(id)}-dup-${suffix}`));
    lastSuffix.set(id, suffix);
    const newId = `${String(id)}-dup-${suffix}`;
    taken.add(newId);
    changed = true;
    const reviewNote = booking.reviewNote ? `${booking.reviewNote} ${DUPLICATE_ID_NOTE}` : DUPLICATE_ID_NOTE;
    return { ...booking, id: newId, reviewNote };
  });
  return changed ? { ...data, bankTransactions } : data;
}

/** The load pipeline of the work area: demo rows out, duplicate bank ids renamed, then normalised. */
export function repairAppData(stored: StoredAppData): AppData {
  return normalizeAppData(dedupeBankIds(removeSeedRows(stored)));
}

/**
 * The same repairs, with a turn of the page between their steps: each step over big books takes
 * long enough on its own, and all three at once would hold the page still while it opens.
 */
export async function repairAppDataInTurns(stored: StoredAppData, nextTurn: () => Promise<void>): Promise<AppData> {
  const withoutSeedRows = removeSeedRows(stored);
  await nextTurn();
  const deduped = dedupeBankIds(withoutSeedRows);
  await nextTurn();
  return normalizeAppData(deduped);
}

// Small documents for the work area's tests: one business (or two) with March 2026 as the active
// month, and whatever sales, bookings and receipts a test names.

import { makeAppData } from "../../data/appData";
import { addBusiness, selectPeriod } from "../../data/businesses";
import { defaultCompanyProfile } from "../../data/company";
import type { AppData, BankTransaction, CompanyProfile, Receipt, SalesEntry } from "../../data/types";
import { makeSalesEntry, vatLinesFromGross } from "../../data/vatLines";

export { allocations, booking, receipt } from "../../rules/test-support/records";

export const MARCH = new Date(2026, 2, 15, 12, 0, 0);

/** A money text as the page writes it: "1.070,00 €" with a non-breaking space before the sign. */
export const euro = (text: string) => text.replace(" ", "\u00a0");

export interface MonthContent {
  sales?: SalesEntry[];
  bookings?: BankTransaction[];
  receipts?: Receipt[];
  profile?: Partial<CompanyProfile>;
}

/** "Mein Betrieb" with March 2026 (id "2026-03") active and the given records. */
export function monthDocument(content: MonthContent = {}): AppData {
  const data = makeAppData({ ...defaultCompanyProfile("Mein Betrieb"), ...content.profile }, MARCH);
  return {
    ...data,
    salesEntries: content.sales ?? [],
    bankTransactions: content.bookings ?? [],
    receipts: content.receipts ?? [],
  };
}

/** A sales entry of gross amounts per rate in a period. */
export function sale(periodId: string, gross: Partial<Record<7 | 19 | 0, number>>, fields: Partial<SalesEntry> = {}): SalesEntry {
  return makeSalesEntry({
    id: fields.id ?? `sale-${periodId}-${Object.values(gross).join("-")}`,
    periodId,
    gross7: gross[7] ?? 0,
    gross19: gross[19] ?? 0,
    gross0: gross[0] ?? 0,
    ...fields,
  });
}

/** A sales entry of gross amounts at any rates, 10, 13 and 20 % included. */
export function saleAtRates(periodId: string, id: string, grossByRate: Record<number, number>): SalesEntry {
  return makeSalesEntry({
    id,
    periodId,
    vatBreakdown: Object.entries(grossByRate).flatMap(([rate, gross]) => vatLinesFromGross(gross, Number(rate))),
  });
}

/**
 * The German month document with a second business "Wiener Beisl" in Austria and its March,
 * viewed as all businesses (or as the Austrian business alone).
 */
export function germanAndAustrianDocument(content: MonthContent = {}, view: "all-businesses" | "business-wiener-beisl" = "all-businesses"): AppData {
  const withVienna = addBusiness(monthDocument(content), { name: "Wiener Beisl", country: "AT", postalCode: "1010", city: "Wien" }).data;
  const viennaMarch = selectPeriod(withVienna, 2026, 3, "business-wiener-beisl").data;
  return selectPeriod(viennaMarch, 2026, 3, view).data;
}

/** The month document with a second business "Café Nord" and its March, viewed as all businesses. */
export function twoBusinessesDocument(content: MonthContent = {}): AppData {
  const withCafe = addBusiness(monthDocument(content), "Café Nord").data;
  const cafeMarch = selectPeriod(withCafe, 2026, 3, "business-cafe-nord").data;
  return selectPeriod(cafeMarch, 2026, 3, "all-businesses").data;
}

// The built-in demo document that readers show when nothing is stored (the shell's pickers, the
// account page, the invoicing module's sender). It is only ever shown: a writer that finds nothing
// stored starts from a fresh document (`makeFreshAppData`), never from this one.

import { normalizeAppData } from "./appData";
import { businessFromCompany, defaultCompanyProfile } from "./company";
import { lastDayOfMonth, makePeriod } from "./periods";
import { DEFAULT_BUSINESS_ID, type AppData, type CompanyProfile } from "./types";
import { makeMenuSplit, makeSalesEntry } from "./vatLines";

/** A demo document for the current local month: a bistro with two sales entries and three menu splits. */
export function seedAppData(now: Date = new Date()): AppData {
  const company: CompanyProfile = {
    ...defaultCompanyProfile("Bistro Beispiel"),
    ownerName: "Alex Beispiel",
    businessType: "Gastronomie",
    street: "Hauptstraße 1",
    postalCode: "10115",
    city: "Berlin",
  };
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  const period = makePeriod(year, month, company.name, DEFAULT_BUSINESS_ID);
  const midMonth = `${period.id}-15`;
  return normalizeAppData({
    company,
    businesses: [businessFromCompany(company, DEFAULT_BUSINESS_ID)],
    activeBusinessId: DEFAULT_BUSINESS_ID,
    activePeriodId: period.id,
    periods: [period],
    salesEntries: [
      makeSalesEntry({
        id: "sale-seed-1",
        periodId: period.id,
        date: midMonth,
        description: "Tagesumsatz Restaurant",
        paymentMethod: "Bar",
        gross7: 642,
        gross19: 238,
      }),
      makeSalesEntry({
        id: "sale-seed-2",
        periodId: period.id,
        entryType: "month",
        date: lastDayOfMonth(year, month),
        description: `Monatsumsatz ${period.label}`,
        paymentMethod: "Überweisung/Rechnung",
        gross19: 1190,
      }),
    ],
    bankTransactions: [],
    receipts: [],
    menuSplits: [
      makeMenuSplit(100),
      makeMenuSplit(250, 80, 20, "Mittagsmenü"),
      makeMenuSplit(40, 50, 50, "Frühstück"),
    ],
    importBatches: [],
    importTestReports: [],
    auditLog: [],
  });
}

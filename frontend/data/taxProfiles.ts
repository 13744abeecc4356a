// The two tax profiles (Germany and Austria) and the country choice of the forms. A business's
// `country` picks its profile; anything but "AT" is the German profile.

import type { CompanyProfile, CountryCode } from "./types";

export interface CountryTaxProfile {
  country: CountryCode;
  countryLabel: string;
  reportName: string;
  filingPortal: string;
  currency: "EUR";
  standardRate: number;
  reducedRates: number[];
  salesVatRates: number[];
  receiptVatRates: number[];
  supportsElster: boolean;
  notes: [string, string];
}

const GERMAN_PROFILE: CountryTaxProfile = {
  country: "DE",
  countryLabel: "Deutschland",
  reportName: "UStVA",
  filingPortal: "Mein ELSTER",
  currency: "EUR",
  standardRate: 19,
  reducedRates: [7],
  salesVatRates: [19, 7, 0],
  receiptVatRates: [19, 7, 0],
  supportsElster: true,
  notes: [
    "Deutschland ist das Standardprofil.",
    "ELSTER-Werte werden als Eingabehilfe vorbereitet, aber nicht direkt übermittelt.",
  ],
};

const AUSTRIAN_PROFILE: CountryTaxProfile = {
  country: "AT",
  countryLabel: "Österreich",
  reportName: "UVA",
  filingPortal: "FinanzOnline",
  currency: "EUR",
  standardRate: 20,
  reducedRates: [13, 10],
  salesVatRates: [20, 13, 10, 0],
  receiptVatRates: [20, 13, 10, 0],
  supportsElster: false,
  notes: [
    "Österreich-Profil mit 20 %, 13 %, 10 % und 0 % vorbereitet.",
    "FinanzOnline-Kennzahlen und direkte Übermittlung sind noch nicht Teil des MVP.",
  ],
};

/** The profile of a business: Austrian for `country` "AT", German otherwise. Callers get a copy. */
export function countryTaxProfile(profile: Pick<CompanyProfile, "country"> | null | undefined): CountryTaxProfile {
  const row = profile?.country === "AT" ? AUSTRIAN_PROFILE : GERMAN_PROFILE;
  return {
    ...row,
    reducedRates: [...row.reducedRates],
    salesVatRates: [...row.salesVatRates],
    receiptVatRates: [...row.receiptVatRates],
    notes: [...row.notes],
  };
}

export const countryOptions: ReadonlyArray<{ value: CountryCode; label: string }> = [
  { value: "DE", label: "Deutschland" },
  { value: "AT", label: "Österreich" },
];

/** A rate as shown in forms and lists: "19 %". */
export function vatRateLabel(rate: number | string): string {
  return `${rate} %`;
}

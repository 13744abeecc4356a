// The customer form's helpers: the contact name as first and last name, the city proposed for a
// German postcode, the city memory of the customer dialog and the intake of a customer read from
// a document.

import { isRecord } from "../data/types";
import type { Customer } from "../data/invoicingTypes";

const POSTCODE_CITIES: Readonly<Record<string, string>> = {
  "01067": "Dresden",
  "04109": "Leipzig",
  "10115": "Berlin",
  "10117": "Berlin",
  "10243": "Berlin",
  "10405": "Berlin",
  "10557": "Berlin",
  "10999": "Berlin",
  "12043": "Berlin",
  "12435": "Berlin",
  "20095": "Hamburg",
  "20354": "Hamburg",
  "20457": "Hamburg",
  "22041": "Hamburg",
  "22765": "Hamburg",
  "28195": "Bremen",
  "30159": "Hannover",
  "33602": "Bielefeld",
  "34117": "Kassel",
  "35390": "Gießen",
  "40210": "Düsseldorf",
  "44135": "Dortmund",
  "45127": "Essen",
  "47051": "Duisburg",
  "48143": "Münster",
  "50667": "Köln",
  "52062": "Aachen",
  "53111": "Bonn",
  "54290": "Trier",
  "55116": "Mainz",
  "56068": "Koblenz",
  "60311": "Frankfurt am Main",
  "63065": "Offenbach am Main",
  "64283": "Darmstadt",
  "65183": "Wiesbaden",
  "68159": "Mannheim",
  "69117": "Heidelberg",
  "70173": "Stuttgart",
  "70469": "Stuttgart",
  "76131": "Karlsruhe",
  "79098": "Freiburg im Breisgau",
  "80331": "München",
  "80539": "München",
  "80636": "München",
  "90402": "Nürnberg",
  "93047": "Regensburg",
  "97070": "Würzburg",
  "99084": "Erfurt",
  // Three more of Potsdam and its neighbour Teltow.
  "14467": "Potsdam",
  "14469": "Potsdam",
  "14482": "Potsdam",
  "14513": "Teltow",
};

/** The city of a German postcode: only digits count, the first five of them; none for fewer or an unknown code. */
export function postcodeCity(postalCode: string | null | undefined): string | undefined {
  const digits = (postalCode ?? "").replace(/\D/g, "").slice(0, 5);
  return digits.length === 5 ? POSTCODE_CITIES[digits] : undefined;
}

export interface ContactNameParts {
  firstName: string;
  lastName: string;
}

/** The last blank-separated word is the last name, the words before it the first name. */
export function splitContactName(contactName: string | null | undefined): ContactNameParts {
  const words = (contactName ?? "").trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return { firstName: "", lastName: "" };
  if (words.length === 1) return { firstName: words[0], lastName: "" };
  return { firstName: words.slice(0, -1).join(" "), lastName: words[words.length - 1] };
}

export function joinContactName(firstName: string, lastName: string): string {
  return [firstName.trim(), lastName.trim()].filter(Boolean).join(" ");
}

/** The dialog's own memory: the city it filled in last and the note about a recognised city. */
export interface CityMemory {
  autoCity: string;
  note: string;
}

export const EMPTY_CITY_MEMORY: CityMemory = { autoCity: "", note: "" };

/**
 * A new postcode: the found city replaces the city only when the field is blank or still holds
 * the city filled in automatically, so a city the user typed survives.
 */
export function withPostcode(customer: Customer, postalCode: string, memory: CityMemory): { customer: Customer; memory: CityMemory } {
  const found = postcodeCity(postalCode);
  const replace = found !== undefined && (!customer.city.trim() || customer.city === memory.autoCity);
  return {
    customer: { ...customer, postalCode, ...(replace ? { city: found } : {}) },
    memory: { autoCity: replace ? found : memory.autoCity, note: found ? `Ort erkannt: ${found}` : "" },
  };
}

/** A typed city; when it is not the automatic one, the memory is cleared so no postcode overwrites it. */
export function withTypedCity(customer: Customer, city: string, memory: CityMemory): { customer: Customer; memory: CityMemory } {
  return { customer: { ...customer, city }, memory: city === memory.autoCity ? memory : { ...memory, autoCity: "" } };
}

const CUSTOMER_TEXT_FIELDS = ["companyName", "contactName", "email", "street", "postalCode", "country", "vatId"] as const;

export interface CustomerIntake {
  customer: Customer;
  /** The city now recognised, for the note and the memory; empty when none. */
  recognisedCity: string;
  warnings: string[];
}

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** The warnings of an extraction that are texts. */
export function extractionWarnings(extraction: Record<string, unknown>): string[] {
  return Array.isArray(extraction.warnings) ? extraction.warnings.filter((warning): warning is string => typeof warning === "string") : [];
}

/**
 * The customer filled from a read recipient: every text the extraction has (an empty one too)
 * replaces the form's, anything that is not a text is ignored; the buyer reference and the
 * payment term stay.
 */
export function applyCustomerExtraction(customer: Customer, extraction: unknown): CustomerIntake {
  const read = isRecord(extraction) ? extraction : {};
  const next: Customer = { ...customer };
  for (const field of CUSTOMER_TEXT_FIELDS) {
    const value = textOrUndefined(read[field]);
    if (value !== undefined) next[field] = value;
  }
  const readCity = textOrUndefined(read.city);
  const readPostcode = textOrUndefined(read.postalCode);
  const city = readCity !== undefined ? readCity : readPostcode ? postcodeCity(readPostcode) : undefined;
  if (city !== undefined) next.city = city;
  return { customer: next, recognisedCity: city ?? "", warnings: extractionWarnings(read) };
}

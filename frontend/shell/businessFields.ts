// The master-data forms of a business on the start page and the account page: the choice buttons,
// the text fields in their order, and the clean-up of an edited business before it is stored.

import type { Business, CompanyProfile } from "../data/types";

export interface Choice {
  value: string;
  label: string;
  description?: string;
}

export type ProfileField = keyof CompanyProfile;

export const BUSINESS_TYPE_CHOICES: Choice[] = ["Handwerk", "Gastronomie", "Makler", "Dienstleistung", "Handel", "Sonstiges"].map(
  (value) => ({ value, label: value }),
);

export const COUNTRY_CHOICES: Choice[] = [
  { value: "DE", label: "Deutschland" },
  { value: "AT", label: "Österreich" },
];

/** The start page's descriptions, shown under the label. */
export const SIGNUP_FILING_CHOICES: Choice[] = [
  { value: "monatlich", label: "Monatlich", description: "für laufende UStVA" },
  { value: "vierteljaehrlich", label: "Vierteljährlich", description: "für Quartalsmeldung" },
  { value: "jaehrlich", label: "Jährlich", description: "für kleine Betriebe" },
];

/** The account page's descriptions, shown as tooltips. */
export const ACCOUNT_FILING_CHOICES: Choice[] = [
  { value: "monatlich", label: "Monatlich", description: "Standard für laufende UStVA" },
  { value: "vierteljaehrlich", label: "Vierteljährlich", description: "Vierteljährliche Voranmeldung" },
  { value: "jaehrlich", label: "Jährlich", description: "Jährliche Meldung für kleine Betriebe" },
];

export const SALUTATION_CHOICES: Choice[] = [
  { value: "neutral", label: "Neutral", description: "Sehr geehrte Damen und Herren" },
  { value: "female", label: "Frau", description: "Sehr geehrte Frau Nachname" },
  { value: "male", label: "Herr", description: "Sehr geehrter Herr Nachname" },
];

export type FormItem =
  | { kind: "text"; field: ProfileField; label: string; type?: "email" | "tel" }
  | { kind: "choice"; field: ProfileField; label: string; choices: Choice[] };

const text = (field: ProfileField, label: string, type?: "email" | "tel"): FormItem => ({ kind: "text", field, label, type });
const choice = (field: ProfileField, label: string, choices: Choice[]): FormItem => ({ kind: "choice", field, label, choices });

const businessType = choice("businessType", "Branche", BUSINESS_TYPE_CHOICES);
const country = choice("country", "Land / Steuerprofil", COUNTRY_CHOICES);
const address = [text("street", "Straße"), text("postalCode", "PLZ"), text("city", "Ort")];
const contactPerson = [
  text("contactFirstName", "Vorname Kontaktperson"),
  text("contactLastName", "Nachname Kontaktperson"),
  text("contactEmail", "Kontakt-E-Mail", "email"),
  text("phone", "Telefon für E-Rechnung", "tel"),
];
/** The tax fields of the account page, each marked "(optional)". */
const optionalTaxFields = [
  text("taxNumber", "Steuernummer (optional)"),
  text("vatId", "USt-ID (optional)"),
  text("taxOffice", "Finanzamt (optional)"),
];

export const SIGNUP_FORM: FormItem[] = [
  text("name", "Firmenname"),
  ...contactPerson,
  text("bankName", "Bank optional"),
  text("iban", "IBAN für E-Rechnung"),
  businessType,
  country,
  ...address,
  text("taxNumber", "Steuernummer optional"),
  text("vatId", "USt-ID optional"),
  text("taxOffice", "Finanzamt optional"),
  choice("filingFrequency", "UStVA-Zeitraum", SIGNUP_FILING_CHOICES),
];

const accountFiling = choice("filingFrequency", "UStVA-Zeitraum", ACCOUNT_FILING_CHOICES);

export const EDITOR_FORM: FormItem[] = [
  text("name", "Firmenname"),
  businessType,
  country,
  ...contactPerson,
  text("bankName", "Bank (optional)"),
  text("iban", "IBAN für E-Rechnung"),
  ...address,
  ...optionalTaxFields,
  accountFiling,
];

/** The box "Steuerberaterdaten (optional)" of the editor and "Steuerberater (optional)" of the dialog. */
export const TAX_ADVISOR_FORM: FormItem[] = [
  text("taxAdvisorName", "Kanzlei / Name"),
  choice("taxAdvisorSalutation", "Anrede", SALUTATION_CHOICES),
  text("taxAdvisorContactFirstName", "Vorname Ansprechpartner"),
  text("taxAdvisorContactLastName", "Nachname Ansprechpartner"),
  text("taxAdvisorEmail", "E-Mail", "email"),
  text("taxAdvisorStreet", "Straße"),
  text("taxAdvisorPostalCode", "PLZ"),
  text("taxAdvisorCity", "Ort"),
];

/** The dialog "Betrieb anlegen": the fields before the tax advisor's box, and those after it. */
export const CREATE_FORM_HEAD: FormItem[] = [
  text("name", "Firmenname"),
  text("contactFirstName", "Vorname (optional)"),
  text("contactLastName", "Nachname (optional)"),
  text("contactEmail", "Kontakt-E-Mail (optional)", "email"),
  text("phone", "Telefon für E-Rechnung (optional)", "tel"),
  text("bankName", "Bank (optional)"),
  text("iban", "IBAN für E-Rechnung (optional)"),
];

export const CREATE_FORM_TAIL: FormItem[] = [
  businessType,
  country,
  ...address,
  ...optionalTaxFields,
  accountFiling,
];

/** The value of each choice while none is set: what a new business starts with and an edited one is stored with. */
const CHOICE_DEFAULTS = {
  businessType: "Sonstiges",
  country: "DE",
  filingFrequency: "monatlich",
  taxAdvisorSalutation: "neutral",
} satisfies Partial<Record<ProfileField, string>>;

/** The start values of the dialog "Betrieb anlegen". */
export function emptyCreateForm(): CompanyProfile {
  const form: CompanyProfile = { name: "" };
  for (const item of [...CREATE_FORM_HEAD, ...TAX_ADVISOR_FORM, ...CREATE_FORM_TAIL]) {
    if (item.kind === "text") (form as unknown as Record<string, string>)[item.field] = "";
  }
  return { ...form, ...CHOICE_DEFAULTS };
}

// Taken from the editor as they stand: the id, the owner (not on the form) and the logo.
const UNTOUCHED_FIELDS = new Set(["id", "ownerName", "logoDataUrl", "logoFileName"]);
/** The tax advisor's contact split from the older single field: the last word is the last name. */
export function splitContactName(combined: string | undefined): { first: string; last: string } {
  const words = (combined ?? "").trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return { first: "", last: "" };
  return { first: words.slice(0, -1).join(" "), last: words[words.length - 1] };
}

/**
 * A stored business as the editor shows it: unset choices on the values they are stored with, and
 * the two contact names derived from the older single field when both are absent.
 */
export function businessForEditor(business: Business): Business {
  const shown: Business = { ...business };
  for (const [field, fallback] of Object.entries(CHOICE_DEFAULTS)) {
    const key = field as ProfileField;
    if (!shown[key]) (shown as unknown as Record<string, string>)[key] = fallback;
  }
  if (business.taxAdvisorContactFirstName !== undefined || business.taxAdvisorContactLastName !== undefined) return shown;
  const { first, last } = splitContactName(business.taxAdvisorContactName);
  return { ...shown, taxAdvisorContactFirstName: first, taxAdvisorContactLastName: last };
}

const CONTACT_FIELDS = new Set(["taxAdvisorContactFirstName", "taxAdvisorContactLastName", "taxAdvisorContactName"]);

/**
 * The editor's values as they are stored: texts trimmed and empty ones left out, the name and the
 * choices defaulted, the tax advisor's contact name rewritten from its two parts.
 */
export function cleanEditedBusiness(edited: Business): Business {
  const cleaned: Record<string, unknown> = {};
  for (const [field, value] of Object.entries(edited)) {
    if (UNTOUCHED_FIELDS.has(field)) {
      if (value !== undefined) cleaned[field] = value;
    } else if (CONTACT_FIELDS.has(field)) {
      continue;
    } else if (typeof value === "string") {
      const trimmed = value.trim();
      if (trimmed) cleaned[field] = trimmed;
    } else if (value !== undefined && value !== null) {
      cleaned[field] = value;
    }
  }
  cleaned.name ??= "Mein Betrieb";
  for (const [field, fallback] of Object.entries(CHOICE_DEFAULTS)) cleaned[field] ??= fallback;

  const derived = splitContactName(edited.taxAdvisorContactName);
  const first = edited.taxAdvisorContactFirstName?.trim() || derived.first;
  const last = edited.taxAdvisorContactLastName?.trim() || derived.last;
  if (first) cleaned.taxAdvisorContactFirstName = first;
  if (last) cleaned.taxAdvisorContactLastName = last;
  const combined = [first, last].filter(Boolean).join(" ") || edited.taxAdvisorContactName?.trim();
  if (combined) cleaned.taxAdvisorContactName = combined;
  return cleaned as unknown as Business;
}

// ---------------------------------------------------------------------------------------------
// Warnings under the fields. They only point at a likely typo: the value is stored as typed, and
// the invoicing module checks again before it writes an e-invoice.

/** ISO 13616: the country letters and check digits moved to the end, letters as 10…35, remainder 1 modulo 97. */
export function hasValidIbanCheckDigits(iban: string): boolean {
  const compact = iban.replace(/\s+/g, "").toUpperCase();
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(compact)) return false;
  const rearranged = compact.slice(4) + compact.slice(0, 4);
  let remainder = 0;
  for (const character of rearranged) {
    const digits = /\d/.test(character) ? character : String(character.charCodeAt(0) - 55);
    for (const digit of digits) remainder = (remainder * 10 + Number(digit)) % 97;
  }
  return remainder === 1;
}

const POSTAL_CODE_FIELDS = new Set<ProfileField>(["postalCode", "taxAdvisorPostalCode"]);
const EMAIL_FIELDS = new Set<ProfileField>(["contactEmail", "taxAdvisorEmail"]);

/** The warning under a business form's field, or none; an empty field never warns. */
export function fieldWarning(field: ProfileField, profile: CompanyProfile): string | undefined {
  const value = profile[field];
  const text = typeof value === "string" ? value.trim() : "";
  if (!text) return undefined;
  if (field === "iban") {
    return hasValidIbanCheckDigits(text) ? undefined : "Die IBAN ist ungültig: Die Prüfziffern stimmen nicht. Bitte prüfen.";
  }
  if (field === "vatId") {
    return /^(?:DE\d{9}|ATU\d{8})$/.test(text.replace(/\s+/g, "").toUpperCase())
      ? undefined
      : "Eine USt-ID besteht aus DE und 9 Ziffern (in Österreich ATU und 8 Ziffern).";
  }
  if (POSTAL_CODE_FIELDS.has(field)) {
    const digits = profile.country === "AT" ? 4 : 5;
    return new RegExp(`^\\d{${digits}}$`).test(text) ? undefined : `Die PLZ besteht aus ${digits} Ziffern.`;
  }
  if (EMAIL_FIELDS.has(field)) return text.includes("@") ? undefined : "Die E-Mail-Adresse enthält kein @.";
  return undefined;
}

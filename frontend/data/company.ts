// Company profiles: the empty profile, the profile a sign-up form produces, and a business made
// from a profile.

import { DEFAULT_BUSINESS_ID, type Business, type CompanyProfile } from "./types";

/** Every text field empty except the trimmed name, with the German profile's defaults. */
export function defaultCompanyProfile(name = ""): CompanyProfile {
  return {
    name: name.trim(),
    ownerName: "",
    contactFirstName: "",
    contactLastName: "",
    contactEmail: "",
    phone: "",
    country: "DE",
    businessType: "Sonstiges",
    street: "",
    postalCode: "",
    city: "",
    taxNumber: "",
    vatId: "",
    taxOffice: "",
    filingFrequency: "monatlich",
    bankName: "",
    iban: "",
    logoDataUrl: "",
    logoFileName: "",
    taxAdvisorName: "",
    taxAdvisorSalutation: "",
    taxAdvisorContactFirstName: "",
    taxAdvisorContactLastName: "",
    taxAdvisorContactName: "",
    taxAdvisorStreet: "",
    taxAdvisorPostalCode: "",
    taxAdvisorCity: "",
    taxAdvisorEmail: "",
  };
}

// Taken from the form only when not blank, trimmed. The tax advisor's fields are not taken.
const FORM_TEXT_FIELDS = [
  "contactFirstName",
  "contactLastName",
  "contactEmail",
  "phone",
  "street",
  "postalCode",
  "city",
  "taxNumber",
  "vatId",
  "taxOffice",
  "bankName",
  "iban",
  "logoDataUrl",
  "logoFileName",
] as const;

/** The profile of a sign-up form: blank fields left out, the default name when the name is blank. */
export function companyFromForm(form: Partial<CompanyProfile>, defaultName = "Mein Betrieb"): CompanyProfile {
  const ownerName =
    form.ownerName?.trim() ||
    [form.contactFirstName, form.contactLastName]
      .map((part) => part?.trim() ?? "")
      .filter(Boolean)
      .join(" ");
  const profile: CompanyProfile = {
    name: form.name?.trim() || defaultName,
    country: form.country || "DE",
  };
  if (form.businessType !== undefined) profile.businessType = form.businessType;
  if (form.filingFrequency !== undefined) profile.filingFrequency = form.filingFrequency;
  if (ownerName) profile.ownerName = ownerName;
  for (const field of FORM_TEXT_FIELDS) {
    const value = form[field]?.trim();
    if (value) profile[field] = value;
  }
  return profile;
}

/** A business made from a profile (the main business unless another id is given). */
export function businessFromCompany(profile: CompanyProfile, id: string = DEFAULT_BUSINESS_ID): Business {
  return { ...profile, id };
}

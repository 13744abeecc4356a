// The prepared e-mail to the tax advisor that goes with a saved print pack: who it goes to, how it
// opens and what it says. The user attaches the pack in the mail program.

import type { Business, CompanyProfile } from "../data/types";

type AdvisorField = "taxAdvisorEmail" | "taxAdvisorSalutation" | "taxAdvisorContactLastName" | "taxAdvisorContactName";

export type TaxAdvisor = Record<AdvisorField, string>;

/** Each field from the active business when it holds one, else from the company profile. */
export function taxAdvisorOf(business: Partial<Business> | undefined, company: CompanyProfile): TaxAdvisor {
  const field = (name: AdvisorField) => (business?.[name]?.trim() ? business[name] : company[name]) ?? "";
  return {
    taxAdvisorEmail: field("taxAdvisorEmail"),
    taxAdvisorSalutation: field("taxAdvisorSalutation"),
    taxAdvisorContactLastName: field("taxAdvisorContactLastName"),
    taxAdvisorContactName: field("taxAdvisorContactName"),
  };
}

export function salutationLine(advisor: TaxAdvisor): string {
  const lastName = advisor.taxAdvisorContactLastName.trim() || advisor.taxAdvisorContactName.trim().split(/\s+/).pop() || "";
  if (lastName && advisor.taxAdvisorSalutation === "female") return `Sehr geehrte Frau ${lastName},`;
  if (lastName && advisor.taxAdvisorSalutation === "male") return `Sehr geehrter Herr ${lastName},`;
  return "Sehr geehrte Damen und Herren,";
}

export function senderName(company: CompanyProfile, businessName: string | undefined): string {
  const contact = [company.contactFirstName, company.contactLastName].map((part) => part?.trim() ?? "").filter(Boolean).join(" ");
  return contact || company.ownerName?.trim() || company.name?.trim() || businessName?.trim() || "TOLMEK";
}

export interface TaxAdvisorMail {
  recipient: string;
  subject: string;
  body: string;
}

export function taxAdvisorMail(company: CompanyProfile, business: Partial<Business> | undefined, periodLabel: string): TaxAdvisorMail {
  const advisor = taxAdvisorOf(business, company);
  const companyName = company.name?.trim();
  return {
    recipient: advisor.taxAdvisorEmail.trim(),
    subject: `TOLMEK Unterlagen ${companyName || "Mandant"} ${periodLabel}`,
    body: [
      salutationLine(advisor),
      "",
      `anbei erhalten Sie die TOLMEK Druckmappe für ${companyName || business?.name?.trim() || "den Betrieb"} im Zeitraum ${periodLabel}.`,
      "",
      "Die PDF enthält die Kontoauszüge, die zugeordneten Belege/Rechnungen und am Ende manuell gebuchte Bar-/Kreditkartenbelege in Ablagereihenfolge.",
      "",
      "Falls Sie zusätzlich CSV-Auswertungen benötigen, kann ich diese separat aus TOLMEK exportieren.",
      "",
      "Mit freundlichen Grüßen",
      senderName(company, business?.name),
    ].join("\n"),
  };
}

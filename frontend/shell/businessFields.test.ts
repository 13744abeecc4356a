import { describe, expect, it } from "vitest";
import type { CompanyProfile } from "../data/types";
import { cleanEditedBusiness, fieldWarning, hasValidIbanCheckDigits, type ProfileField } from "./businessFields";

const IBAN_WARNING = "Die IBAN ist ungültig: Die Prüfziffern stimmen nicht. Bitte prüfen.";
const VAT_ID_WARNING = "Eine USt-ID besteht aus DE und 9 Ziffern (in Österreich ATU und 8 Ziffern).";

describe("field warnings of the business forms", () => {
  it.each<[ProfileField, string, CompanyProfile["country"], string | undefined]>([
    ["iban", "DE89 3704 0044 0532 0130 00", "DE", undefined],
    ["iban", "de89370400440532013000", "DE", undefined],
    ["iban", "AT61 1904 3002 3457 3201", "AT", undefined],
    ["iban", "DE88 3704 0044 0532 0130 00", "DE", IBAN_WARNING],
    ["iban", "DE89 3704", "DE", IBAN_WARNING],
    ["iban", "   ", "DE", undefined],
    ["vatId", "DE123456789", "DE", undefined],
    ["vatId", "ATU12345678", "AT", undefined],
    ["vatId", "de 123 456 789", "DE", undefined],
    ["vatId", "DE12345678", "DE", VAT_ID_WARNING],
    ["vatId", "AT12345678", "AT", VAT_ID_WARNING],
    ["postalCode", "10115", "DE", undefined],
    ["postalCode", "1010", "DE", "Die PLZ besteht aus 5 Ziffern."],
    ["postalCode", "1010", "AT", undefined],
    ["postalCode", "10115", "AT", "Die PLZ besteht aus 4 Ziffern."],
    ["taxAdvisorPostalCode", "D-80331", "DE", "Die PLZ besteht aus 5 Ziffern."],
    ["contactEmail", "anna@example.de", "DE", undefined],
    ["contactEmail", "anna.example.de", "DE", "Die E-Mail-Adresse enthält kein @."],
    ["taxAdvisorEmail", "kanzlei", "AT", "Die E-Mail-Adresse enthält kein @."],
    ["city", "x", "DE", undefined],
  ])("%s %j in %s", (field, value, country, warning) => {
    expect(fieldWarning(field, { name: "Betrieb", country, [field]: value })).toBe(warning);
  });

  it("checks IBAN digits over every country's letters", () => {
    expect(hasValidIbanCheckDigits("GB82 WEST 1234 5698 7654 32")).toBe(true);
    expect(hasValidIbanCheckDigits("GB82 WEST 1234 5698 7654 33")).toBe(false);
  });

  it("still stores a value that warns, as typed", () => {
    const stored = cleanEditedBusiness({ id: "b", name: "Betrieb", iban: " DE00 1234 ", postalCode: "123" });
    expect(stored).toMatchObject({ iban: "DE00 1234", postalCode: "123" });
  });
});

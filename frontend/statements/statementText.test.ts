import { describe, expect, it } from "vitest";
import { seededRandom } from "../rules/test-support/seededRandom";
import {
  cleanStatementText,
  collapse,
  composeBookingText,
  hasReferencePlaceholder,
  isCardTransactionNumber,
  isMeaninglessBookingText,
  isUsefulReference,
  nameEndingInLegalForm,
  normalizeStatementLine,
  partnerFromPurpose,
  statementDateToIso,
} from "./statementText";

describe("collapse", () => {
  // Every run of white space, as "\s" means it, becomes one blank, and the ends are trimmed.
  const expected = (text: string) => text.replace(/\s+/g, " ").trim();

  it("treats every character as white space exactly when \\s does, alone, after a blank and at the ends", () => {
    for (let code = 0; code < 0x10000; code += 1) {
      const char = String.fromCharCode(code);
      for (const text of [`a${char}b`, `a ${char}b`, `a${char} b`, `${char}a${char}`]) {
        if (collapse(text) !== expected(text)) expect([code, collapse(text)]).toEqual([code, expected(text)]);
      }
    }
  });

  it("gives one blank for any run in texts of blanks, tabs, line breaks and letters", () => {
    const random = seededRandom(1902);
    const alphabet = [" ", " ", "\t", "\n", "\r\n", "\u00a0", "x", "ä", "-"];
    for (let count = 0; count < 2000; count += 1) {
      const text = Array.from({ length: Math.floor(random() * 12) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
      expect(collapse(text)).toBe(expected(text));
    }
    expect([collapse(null), collapse(undefined), collapse("  Miete   Büro\t\n")]).toEqual(["", "", "Miete Büro"]);
  });
});

describe("normalizeStatementLine", () => {
  it.each([
    ["05.03.2026 \u2013 Miete \u2014 500,00\u2212", "05.03.2026 - Miete - 500,00-"],
    ["500\u201a00 und 12\uff0c50", "500,00 und 12,50"],
    ["O5.O3.2O26 Kiosk 12,5O", "05.03.2026 Kiosk 12,50"],
    ["OTTO GmbH 1O,OO 2O", "OTTO GmbH 10,OO 20"],
    ["Otto 5O Oma", "Otto 50 Oma"],
    ["|BAN DE90 | Konto", "IBAN DE90 I Konto"],
    ["  Miete \t\t Laden  ", "Miete Laden"],
  ])("%j gives %j", (line, expected) => {
    expect(normalizeStatementLine(line)).toBe(expected);
  });
});

describe("statementDateToIso", () => {
  it.each([
    ["05.03.2026", "2026-03-05"],
    ["05.03.26", "2026-03-05"],
    ["05/03/2026", "2026-03-05"],
    ["05-03-26", "2026-03-05"],
    ["05 03 2026", "2026-03-05"],
    ["2026-03-05", "2026-03-05"],
    ["31.02.2026", ""],
    ["29.02.2025", ""],
    ["29.02.2024", "2024-02-29"],
    ["5.3.2026", "2026-03-05"],
    ["2026-13-01", ""],
    ["2026/03/05", ""],
    ["05.03.202", ""],
  ])("%j gives %j", (text, expected) => {
    expect(statementDateToIso(text)).toBe(expected);
  });
});

describe("cleanStatementText", () => {
  it.each([
    ["Bäckerei Kornblume Kreissparkasse Sankt Ilgenau Vorstand: Dr. Anna Beispiel", "Bäckerei Kornblume"],
    ["Miete Sparkasse Lindhagen Vorstand: Jörg Muster", "Miete"],
    ["Kreissparkasse Zahlung ohne Vorstand", "Kreissparkasse Zahlung ohne Vorstand"],
    ["Gebühr Vorsitzender des Verwaltungsrates: Landrat", "Gebühr"],
    ["Porto SWIFT-Adresse ABCDEFGH", "Porto"],
    ["Entgelt BLZ: 760 509 99", "Entgelt"],
    ["Entgelt BLZ: folgt", "Entgelt BLZ: folgt"],
    ["Zinsen Girokonto 4711 0815", "Zinsen"],
    ["Zinsen Girokonto Plus", "Zinsen Girokonto Plus"],
    ["Miete amtsgericht Ilgenbach HRA 1234", "Miete"],
    ["Gebühr USt-IdNr. DE999999999", "Gebühr"],
    ["Gebühr USt-IdNr DE999999999", "Gebühr USt-IdNr DE999999999"],
    ["Porto Anstalt des öffentlichen Rechts", "Porto"],
    ["Porto Sparkassen-Finanzgruppe", "Porto"],
    ["Porto Der Kontostand kann Beträge enthalten", "Porto"],
    ["Porto Gesamtumsatzsummen 1.234,56", "Porto"],
    ["Porto Hinweise zum Kontoauszug: siehe Rückseite", "Porto"],
    ["Porto Sehr geehrte Kundin, sehr geehrter Kunde", "Porto"],
    ["Porto Bitte beachten Sie die Hinweise zum Kontoauszug", "Porto"],
    ["A Amtsgericht B Vorstand: C", "A"],
    ["Bäckerei DATUM 05.03.2026, 14.25 UHR Filiale", "Bäckerei Filiale"],
    ["Bäckerei datum 5.3.26 14:25uhr", "Bäckerei"],
    ["Kiosk DATUM 05.03.26, Markt", "Kiosk Markt"],
    ["DATUM Kiosk", "Kiosk"],
    ["Kiosk 9.15 Uhr", "Kiosk"],
    ["  - ; Miete\n Laden :, -", "Miete Laden"],
    [null, ""],
  ])("%j gives %j", (text, expected) => {
    expect(cleanStatementText(text)).toBe(expected);
  });
});

describe("booking text judgements", () => {
  it.each([
    ["", true],
    ["05.03.2026 14:25", true],
    ["DATUM 05.03.2026 UHR Wert", true],
    ["Ab", true],
    ["1234/5678-9 (12)", true],
    ["Abc", false],
    ["Kiosk 4711", false],
    ["Café", false],
    ["Bäckerei Kornblume Kreissparkasse Vorstand: X", false],
  ])("isMeaninglessBookingText(%j) is %s", (text, expected) => {
    expect(isMeaninglessBookingText(text)).toBe(expected);
  });

  it.each([
    ["RE 2026-0042", true],
    ["4711", true],
    ["12 34", true],
    ["Abschlag März", true],
    ["12/3", false],
    ["RE", false],
    ["", false],
  ])("isUsefulReference(%j) is %s", (text, expected) => {
    expect(isUsefulReference(text)).toBe(expected);
  });

  it.each([
    ["Rechnung mehrere Rechnungsnummern", true],
    ["MEHRERE\nReferenzen", true],
    ["Zahlung mehrere Belegnummern", true],
    ["mehrereRechnungsnummern", false],
    ["mehrere Rechnungen", false],
  ])("hasReferencePlaceholder(%j) is %s", (text, expected) => {
    expect(hasReferencePlaceholder(text)).toBe(expected);
  });

  it.each([
    ["-1234567-202603051234", true],
    ["1234567-2026030512345", true],
    ["202603051234567", true],
    ["2026 0305 1234 5678", true],
    ["12345678-1234567890", true],
    ["2012345678", false],
    ["1234567-1234567890", false],
    ["RE 202603051234567", false],
  ])("isCardTransactionNumber(%j) is %s", (text, expected) => {
    expect(isCardTransactionNumber(text)).toBe(expected);
  });
});

describe("composeBookingText", () => {
  it("keeps a booking text of its own", () => {
    expect(composeBookingText({ bookingText: " Miete  Büro ", partner: "Immobilien Berger KG" })).toBe("Miete Büro");
  });

  it("puts a useful reference in place of the placeholder", () => {
    expect(composeBookingText({ bookingText: "Rechnung mehrere Rechnungsnummern", reference: "4711, 4712" })).toBe(
      "Rechnung - 4711, 4712",
    );
    expect(composeBookingText({ bookingText: "Zahlung \u2013 mehrere Belegnummern, Rest", reference: "B-2026-17" })).toBe(
      "Zahlung - B-2026-17, Rest",
    );
    expect(composeBookingText({ bookingText: "Zahlung: mehrere Referenzen", reference: "12/3" })).toBe(
      "Zahlung: mehrere Referenzen",
    );
  });

  it("names partner and reference in place of a generic booking type", () => {
    expect(composeBookingText({ bookingText: "SEPA-Lastschrift", partner: "Stadtwerke" })).toBe("Stadtwerke");
    expect(composeBookingText({ bookingText: "Überweisung", partner: "Hofladen", reference: "RE 2026-0040" })).toBe(
      "Hofladen - RE 2026-0040",
    );
    expect(composeBookingText({ bookingText: "Echtzeit-Überweisung", reference: "RE 2026-0040" })).toBe("RE 2026-0040");
  });

  it("takes the bank's line without date, amount and sign words when it is preferred", () => {
    const rawText = "05.03.2026 05.03.26 Kartenzahlung Bäckerei Kornblume DATUM 04.03.2026, 18.42 UHR 1.003,20 - EUR SOLL";
    const parts = { bookingText: "Kartenzahlung", partner: "Kornblume", rawText, date: "2026-03-05", amount: -1003.2 };
    expect(composeBookingText({ ...parts, preferRawText: true })).toBe("Kartenzahlung Bäckerei Kornblume");
    expect(composeBookingText(parts)).toBe("Kornblume");
    expect(composeBookingText({ ...parts, partner: "" })).toBe("Kartenzahlung Bäckerei Kornblume");
  });

  it("removes the amount's point form and keeps at most 180 characters of the line", () => {
    const rawText = `2026-03-05 Sammelposten ${"Position ".repeat(30)}1234.50 € +`;
    const text = composeBookingText({ bookingText: "Lastschrift", rawText, date: "2026-03-05", amount: 1234.5 });
    expect(text).toHaveLength(180);
    expect(text.startsWith("Sammelposten Position")).toBe(true);
    expect(text).not.toContain("1234.50");
  });

  it("falls back to the booking type or, failing everything, the cleaned booking text", () => {
    expect(composeBookingText({ bookingType: "Dauerauftrag", rawText: "05.03.2026 12,00-", date: "2026-03-05", amount: -12 })).toBe(
      "Dauerauftrag",
    );
    expect(composeBookingText({ bookingText: "Lastschrift" })).toBe("Lastschrift");
    expect(composeBookingText({ bookingText: "05.03.2026", bookingType: "Überweisung" })).toBe("Überweisung");
    expect(composeBookingText({ bookingText: " 12.03. " })).toBe("12.03.");
    expect(composeBookingText({})).toBe("");
  });
});

describe("partnerFromPurpose", () => {
  it("takes no label for a name when a reference that looks like an IBAN follows it", () => {
    const lines = ["07.12.2021 Gutschrift 183,68", "07.12.2021", "Referenz: ZV0100323804198500000002"];
    expect(partnerFromPurpose(lines, 183.68)).toBe("");
    expect(partnerFromPurpose(["Gutschrift 183,68", "Muster GmbH DE89370400440532013000"], 183.68)).toBe("Muster GmbH");
  });
});

describe("nameEndingInLegalForm", () => {
  it.each<[string, string, string]>([
    ["a creditor leading the text, its address after it", "Hutchison Drei Austria GmbH BRUENNER STRASSE 52 1210 Wien", "Hutchison Drei Austria GmbH"],
    ["after the booking type, its references after it", "Lastschrift STRATO AG DRP 53430541 61302455", "STRATO AG"],
    ["a legal form with dots", "AMAZON EU S.A.R.L. 305-5085768-7356324 Amazon.de", "AMAZON EU S.A.R.L."],
    ["a partnership with its partner's form", "Muster Bau GmbH & Co. KG Rechnung 12", "Muster Bau GmbH & Co. KG"],
    ["a word in brackets and a comma after the form", "SV (Schweiz) AG, 27956 Zürich ETH-Hö CHE", "SV (Schweiz) AG"],
    ["a small word that joins the name", "Gebrüder Schmidt und Söhne GmbH Rechnung", "Gebrüder Schmidt und Söhne GmbH"],
    ["no country's code as a form", "SPOTIFY STOCKHOLM SE", ""],
    ["no company after a card's amount and time", "POS 8,94 AT K2 18.09. 16:48 Hornbach Baumarkt GmbH Gerasdorf", ""],
    ["no purpose before a company", "Miete Muster GmbH Oktober", ""],
    ["no preposition before a company", "Zahlung an 1&1 Telecom GmbH", ""],
  ])("%s", (_case, text, name) => {
    expect(nameEndingInLegalForm(text, -10)).toBe(name);
  });

  it("takes the name after a booking type of the money's own direction only", () => {
    expect(nameEndingInLegalForm("SEPA-GUTSCHRIFT Kunde AG Rechnung 17", 250)).toBe("Kunde AG");
    expect(nameEndingInLegalForm("SEPA-ÜBERWEISUNG Kunde AG Kundenreferenz: 3", 40)).toBe("");
    expect(nameEndingInLegalForm("Lastschrift Kunde AG Rückgabe", 40)).toBe("");
  });
});

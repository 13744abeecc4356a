import { describe, expect, it } from "vitest";
import { categorizeTransaction } from "./categories";

describe("categorizeTransaction", () => {
  it.each([
    ["Kartenzahlung Umsatz 12.03.", "", -3.2, "Kartenzahlungsanbieter"],
    ["Auszahlung", "SumUp Payments Ltd", 120, "Kartenzahlungsanbieter"],
    ["Lieferando Abrechnung KW 11", "", 250, "Lieferdienst"],
    ["Einkauf Markt 12", "METRO Deutschland GmbH", -312.4, "Wareneinkauf"],
    ["Bestellung 4711", "Würth GmbH", -80, "Wareneinkauf"],
    ["Bestellung 4712", "Adolf Wuerth", -80, "Wareneinkauf"],
    ["Webhosting März", "", -9.99, "Software"],
    ["Toner und Papier", "", -45, "Bürobedarf"],
    ["ARAL Station 123", "", -60, "Fahrzeug"],
    ["Google Ads 123-456", "", -150, "Werbung"],
    ["Seminar Kassenführung", "", -199, "Fortbildung"],
    ["DB Fernverkehr", "", -89.9, "Reisekosten"],
    ["Mobilfunk", "Vodafone GmbH", -39.99, "Telekommunikation"],
    ["Rechnung 55", "Steuerberater Klein", -500, "Beratung"],
    ["Courtage Objekt 7", "", 3000, "Provision"],
    ["Miete April", "", -1200, "Miete"],
    ["Abschlag", "Stadtwerke Gas", -90, "Energie"],
    ["Beitrag", "Allianz Versicherung AG", -45, "Versicherung"],
    ["Kontoführung März", "", -12.9, "Gebühren"],
    ["Umsatzsteuer 03/2026", "Finanzamt Köln", -812, "Steuerzahlung"],
    ["Lohn März", "Anna Schmidt", -2100, "Personal"],
    ["Gutschrift Rechnung RE-4", "Kunde AG", 1190, "Umsatz"],
    ["Überweisung", "Max Mustermann", -20, "Sonstiges"],
    ["Überweisung", "Max Mustermann", 0, "Sonstiges"],
  ] as const)("%j / %j (%s) is %s", (bookingText, partner, amount, expected) => {
    expect(categorizeTransaction({ bookingText, partner, amount })).toBe(expected);
  });

  it("takes the first rule in order and matches keywords inside longer words", () => {
    // "software" (Software) comes before "bank" (Gebühren).
    expect(categorizeTransaction({ bookingText: "Banksoftware Lizenz", amount: -30 })).toBe("Software");
    // "gas" inside "Gastronomiebedarf" gives Energie.
    expect(categorizeTransaction({ bookingText: "Gastronomiebedarf Meier", amount: -30 })).toBe("Energie");
    // "bank" takes an incoming booking that no earlier rule took.
    expect(categorizeTransaction({ bookingText: "Zinsgutschrift", partner: "Sparkasse Bank", amount: 5 })).toBe("Gebühren");
  });

  it("reads a missing partner and booking text as empty", () => {
    expect(categorizeTransaction({ bookingText: "Hotel Adler", partner: undefined, amount: -120 })).toBe("Reisekosten");
    expect(categorizeTransaction({ bookingText: null, partner: null, amount: 10 })).toBe("Umsatz");
  });
});

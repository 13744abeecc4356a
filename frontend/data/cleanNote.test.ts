import { describe, expect, it } from "vitest";
import { cleanNote } from "./cleanNote";

describe("cleanNote", () => {
  it.each([
    ["", ""],
    [undefined, ""],
    ["Tankquittung Dienstwagen", "Tankquittung Dienstwagen"],
    ["  zwei   Blanks  ", "zwei Blanks"],
    ["Tanken OCR-Hinweise: Datum unklar; Betrag geschätzt", "Tanken"],
    ["Büro Beleganalyse-Hinweise: alles Mögliche", "Büro"],
    ["Büro Hinweis: Lieferant geraten", "Büro"],
    ["Belegsumme passt zur Bankbuchung. Kaffee", "Kaffee"],
    ["bankbetrag passt Kaffee", "Kaffee"],
    ["Wieder geschäftlich markiert. Kaffee", "Kaffee"],
    ["Wieder geschaeftlich markiert Kaffee", "Kaffee"],
    ["Bankzuordnung wurde zurückgebucht. Manuelle Buchung entfernt. Rest", "Rest"],
    ["Sammelzahlung noch offen: Rest 1.234,56 € nach diesem Beleg. Miete", "Miete"],
    ["Sammelzahlung noch offen: Differenz 12,00\u00a0€ nach diesem Beleg Miete", "Miete"],
    ["Miete Rest 12,50 €.", "Miete"],
    ["Datei: rechnung-mai.pdf Büro", "Büro"],
    ["Originaldatei: bleibt", "Originaldatei: bleibt"],
    ["Belegordner: 2026/03. Quelle: Upload. Privat markiert: ja. Kaffee", "Kaffee"],
    ["Rechnungseingang: eingang/03. Empfänger: Max. Empfaenger: Moritz. Kaffee", "Kaffee"],
    ["Bankbewegung privat ausgeblendet: x. Bankbewegung wieder geschaeftlich: y. Manuell gebucht: Bar. Kaffee", "Kaffee"],
    ["Teilbeleg angelegt: Seite 2", ""],
    ["E-Rechnung importiert (XRechnung 3.0). Lizenz", "Lizenz"],
    ["Analyse prüfen, Lieferant fehlt. Datum fehlt Brutto fehlt, Steuersatz fehlt Steuer prüfen Nicht lesbar Rechnung prüfen Porto", "Porto"],
    ["Sicherer Treffer mit Bankbuchung zugeordnet. Porto", "Porto"],
    ["Automatisch aus Belegordner zugeordnet Porto", "Porto"],
    ["Manuell aus Kontoauszug-Belegauswahl zugeordnet. Porto", "Porto"],
    ["Porto 1.234,50 € zugeordnet.", "Porto"],
    // Only where a phrase begins a word.
    ["KeinHinweis: bleibt", "KeinHinweis: bleibt"],
  ])("cleanNote(%j) = %j", (note, expected) => {
    expect(cleanNote(note)).toBe(expected);
  });

  it("shortens a note of more than 120 characters to 117 and ...", () => {
    const note = "a".repeat(130);
    expect(cleanNote(note)).toBe(`${"a".repeat(117)}...`);
    expect(cleanNote("b".repeat(120))).toBe("b".repeat(120));
    // The cut is trimmed before the dots.
    expect(cleanNote(`${"c".repeat(116)} ${"d".repeat(10)}`)).toBe(`${"c".repeat(116)}...`);
  });
});

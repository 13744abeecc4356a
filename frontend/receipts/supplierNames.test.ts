import { describe, expect, it } from "vitest";
import { cleanSupplier, isPlaceholderSupplier } from "./supplierNames";

describe("isPlaceholderSupplier", () => {
  it.each<[string, string | undefined, boolean]>([
    ["empty", "  ", false],
    ["absent", undefined, false],
    ["a firm's name", "Tischlerei Abendrot GmbH", false],
    ["Chinese characters", "上海贸易有限公司", true],
    ["Korean characters", "서울상사", true],
    ["a form code", "RE-2026_01", true],
    ["a form code needs a digit", "ABC-DEF", false],
    ["a form code is 3 to 15 characters", "A1234567890123456", false],
    ["a form code is upper case", "Re-2026", false],
    ["page label", "Seite 2", true],
    ["page label with total", "Seite 1 von 3", true],
    ["page label of the receipt", "Beleg Seite 2 von 2", true],
    ["page label of the supplier", "lieferantseite 4", true],
    ["the renderer's page marker", "--- Seite 2 ---", true],
    ["page label within other words", "Seite 2 Impressum", false],
    ["art and nr joined by a hyphen are not the header word", "Art.-Nr. Artikel", false],
    ["table header art nr", "Art. Nr Beschreibung", true],
    ["table header artnr", "artnr preis", true],
    ["table header Menge", "Pos Menge Preis", true],
    ["table header with a legal form", "Einzelpreis Handels GmbH", false],
    ["table header with e.K.", "Bezeichnung Schmidt e.K.", false],
    ["table header with eK", "Bezeichnung Schmidt eK", false],
    ["gesamt only as a word", "Gesamtschule Nord", false],
    ["a label word alone", "Rechnung", true],
    ["a label word and a blank", "Summe netto", true],
    ["a label word glued to more", "Rechnungswesen Kraus", false],
  ])("%s", (_name, value, expected) => {
    expect(isPlaceholderSupplier(value)).toBe(expected);
  });
});

describe("cleanSupplier", () => {
  it.each<[string, string | undefined, string, string | undefined]>([
    ["white space made one blank", "  Kiosk \t Nord ", "", "Kiosk Nord"],
    ["empty gives absent", "   ", "", undefined],
    ["a placeholder gives absent", "Seite 1 von 2", "", undefined],
    ["the corrected name", "METZGEREI TESSMAR & LUEDERSEN", "", "Metzgerei Tessmar & Lüdersen OHG"],
    ["a context the corrections recognise wins", "Filiale 12", "Beleg\nMorvaning  Frischkontor\nSumme", "Morvaning Frischkontor Gastronomiebedarf GmbH & Co. KG"],
    ["a context without a correction leaves the name", "Kiosk Nord", "Rechnung\nSumme 4,00", "Kiosk Nord"],
    ["one surname alone is no correction", "Metzgerei Lüdersen", "", "Metzgerei Lüdersen"],
  ])("%s", (_name, name, context, expected) => {
    expect(cleanSupplier(name, context)).toBe(expected);
  });
});

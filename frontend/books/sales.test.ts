import { describe, expect, it } from "vitest";
import { changeHistoryTitle, emptySalesForm } from "./frame";
import { readGrossAmount } from "./formFigures";
import { deleteSale, newSaleId, saveSale, salesFormFromEntry, salesTableCells, salesTableHeaders, salesTableRates } from "./sales";
import { countryTaxProfile } from "../data/taxProfiles";
import { euro, monthDocument, sale } from "./test-support/documents";

const NOW = new Date("2026-03-20T10:00:00.000Z");

describe("sales entries", () => {
  it("gives the table a column group per rate of the profile; other rates count only in the totals", () => {
    const entry = sale("2026-03", {}, {
      id: "at",
      entryType: "day",
      date: "2026-03-02",
      description: "Heuriger",
      vatBreakdown: [
        { vatRate: 20, net: 100, vat: 20, gross: 120 },
        { vatRate: 10, net: 50, vat: 5, gross: 55 },
      ],
    });
    const german = salesTableRates([19, 7, 0]);
    expect(salesTableHeaders(german).slice(3, 12)).toEqual([
      "Netto 7 %",
      "USt 7 %",
      "Brutto 7 %",
      "Netto 19 %",
      "USt 19 %",
      "Brutto 19 %",
      "Netto 0 %",
      "USt 0 %",
      "Brutto 0 %",
    ]);
    expect(salesTableCells(entry, german)).toEqual([
      "Tages-/Einzeleintrag",
      "02.03.2026",
      "Heuriger",
      ...Array(9).fill(euro("0,00 €")),
      euro("150,00 €"),
      euro("25,00 €"),
      euro("175,00 €"),
      "",
    ]);
    const austrian = salesTableRates([20, 13, 10, 0]);
    expect(austrian).toEqual([10, 13, 20, 0]);
    expect(salesTableHeaders(austrian)).toHaveLength(19);
    expect(salesTableCells(entry, austrian).slice(3)).toEqual([
      ...[euro("50,00 €"), euro("5,00 €"), euro("55,00 €")],
      ...Array(3).fill(euro("0,00 €")),
      ...[euro("100,00 €"), euro("20,00 €"), euro("120,00 €")],
      ...Array(3).fill(euro("0,00 €")),
      euro("150,00 €"),
      euro("25,00 €"),
      euro("175,00 €"),
      "",
    ]);
  });

  it("records saving, changing and deleting a sale in the audit trail", () => {
    const data = monthDocument();
    const form = { ...emptySalesForm(data.periods[0], countryTaxProfile({ country: "DE" })), gross: "119,00" };
    const created = saveSale(data, form, NOW)!;
    const id = created.entry.id;
    const edited = saveSale(created.data, { ...form, editingId: id, gross: "107,00", vatRate: "7", date: "2026-03-15" }, new Date("2026-03-21T10:00:00.000Z"))!;
    const unchanged = saveSale(edited.data, { ...salesFormFromEntry(edited.entry) }, new Date("2026-03-22T10:00:00.000Z"))!;
    const deleted = deleteSale(unchanged.data, id, new Date("2026-03-23T10:00:00.000Z"));
    expect(deleted.salesEntries).toEqual([]);
    expect(
      deleted.auditLog.map((entry) => [entry.entityType, entry.action, entry.entityId, entry.entityLabel, entry.periodId, entry.changes.map((change) => `${change.label}: ${change.before} → ${change.after}`)]),
    ).toEqual([
      ["sales_entry", "deleted", id, "Monatsumsatz März 2026", "2026-03", ["Datum: 15.03.2026 → -", `Bruttobetrag: ${euro("107,00 €")} → -`, "Steuersatz: 7 % → -", "Beschreibung: Monatsumsatz März 2026 → -"]],
      ["sales_entry", "updated", id, "Monatsumsatz März 2026", "2026-03", ["Datum: 31.03.2026 → 15.03.2026", `Bruttobetrag: ${euro("119,00 €")} → ${euro("107,00 €")}`, "Steuersatz: 19 % → 7 %"]],
      ["sales_entry", "created", id, "Monatsumsatz März 2026", "2026-03", ["Datum: - → 31.03.2026", `Bruttobetrag: - → ${euro("119,00 €")}`, "Steuersatz: - → 19 %", "Beschreibung: - → Monatsumsatz März 2026"]],
    ]);
    expect(changeHistoryTitle(deleted.auditLog[2])).toBe("Umsatz angelegt");
    expect(deleteSale(deleted, "nothing")).toBe(deleted);
  });

  it.each([
    ["", undefined],
    ["0", undefined],
    ["0,00", undefined],
    ["0,001", undefined],
    ["abc", undefined],
    ["1e5", undefined],
    ["100 €", undefined],
    ["1,234.56", undefined],
    ["12.5", undefined],
    ["9".repeat(400), undefined],
    ["100", 100],
    [" 1.234,56 ", 1234.56],
    ["1.234", 1234],
    ["-19,99", -19.99],
    ["\u221219,99", -19.99],
    [",5", undefined],
  ])("reads the gross amount %j as %s", (text, amount) => {
    expect(readGrossAmount(text)).toBe(amount);
  });

  it("gives a sale of the same millisecond an id of its own", () => {
    const first = newSaleId({ salesEntries: [] }, NOW);
    expect(first).toBe(`sale-${NOW.getTime()}`);
    const second = newSaleId({ salesEntries: [sale("2026-03", { 19: 1 }, { id: first })] }, NOW);
    expect(second).toMatch(new RegExp(`^${first}-[0-9a-z]{6}$`));
  });

  it("keeps an edited entry that was deleted meanwhile instead of dropping what was typed", () => {
    const data = monthDocument({ sales: [sale("2026-03", { 7: 10.7 }, { id: "other" })] });
    const form = { ...emptySalesForm(data.periods[0], countryTaxProfile({ country: "DE" })), editingId: "gone", gross: "11,90" };
    const saved = saveSale(data, form, NOW)!;
    expect(saved.data.salesEntries.map((entry) => [entry.id, entry.totalGross])).toEqual([
      ["gone", 11.9],
      ["other", 10.7],
    ]);
  });
});

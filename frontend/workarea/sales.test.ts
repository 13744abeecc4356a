import { describe, expect, it } from "vitest";
import { emptySalesForm } from "./frame";
import { newSaleId, saveSale, salesTableCells } from "./sales";
import { countryTaxProfile } from "../data/taxProfiles";
import { euro, monthDocument, sale } from "./test-support/documents";

const NOW = new Date("2026-03-20T10:00:00.000Z");

describe("sales entries", () => {
  it("shows sales at 20, 13 or 10 % only in the totals of the table", () => {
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
    expect(salesTableCells(entry)).toEqual([
      "Tages-/Einzeleintrag",
      "02.03.2026",
      "Heuriger",
      ...Array(9).fill(euro("0,00 €")),
      euro("150,00 €"),
      euro("25,00 €"),
      euro("175,00 €"),
      "",
    ]);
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

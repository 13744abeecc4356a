import { describe, expect, it } from "vitest";
import { defaultCompanyProfile } from "../data/company";
import { pdfText } from "../invoicing/test-support/pdfTools";
import { summarizePeriod, ustvaFigures } from "../rules/vat";
import { sale } from "../books/test-support/documents";
import { buildPrintPack, type PrintPackInput } from "./printPack";

const german = summarizePeriod("2026-03", [sale("2026-03", { 19: 1190 })], []);
const austrian = summarizePeriod("at-2026-03", [{ periodId: "at-2026-03", vatBreakdown: [{ vatRate: 20, net: 1000, vat: 200, gross: 1200 }] }], []);

function input(extra: Partial<PrintPackInput> = {}): PrintPackInput {
  return {
    bookings: [],
    receipts: [],
    invoicing: null,
    company: defaultCompanyProfile("Bistro Sonne"),
    files: new Map(),
    periodLabel: "März 2026",
    summary: german,
    figures: ustvaFigures(german),
    ...extra,
  };
}

const services = { pause: () => Promise.resolve() };

describe("print pack cover", () => {
  it("gives each country of the businesses in the pack its own cover, never one sum", async () => {
    const bytes = await buildPrintPack(
      input({
        countrySummaries: [
          { country: "DE", summary: german, figures: ustvaFigures(german) },
          { country: "AT", summary: austrian, figures: ustvaFigures(austrian) },
        ],
      }),
      { services },
    );
    const pages = pdfText(bytes).split("\f").map((page) => page.replace(/\s+/g, " "));
    expect(pages[0]).toContain("UStVA-Zusammenfassung Deutschland");
    expect(pages[0]).toMatch(/Zahllast 190,00 €/);
    expect(pages[0]).toMatch(/Kz 81 1\.000,00 €/);
    expect(pages[1]).toContain("UVA-Zusammenfassung Österreich");
    expect(pages[1]).toMatch(/Zahllast 200,00 €/);
    expect(pages[1]).not.toContain("Kz 81");
    expect(pdfText(bytes)).not.toContain("390,00");
  });

  it("keeps the one cover of a single country", async () => {
    const pages = pdfText(await buildPrintPack(input(), { services })).split("\f").filter((page) => page.trim());
    expect(pages).toHaveLength(1);
    expect(pages[0]).toContain("UStVA-Zusammenfassung");
    expect(pages[0]).not.toContain("Deutschland");
  });
});

import { describe, expect, it } from "vitest";
import type { PeriodSummary } from "../rules/vat";
import { ustvaFigures } from "../rules/vat";
import { allocations, booking, receipt } from "../rules/test-support/records";
import {
  exportFileName,
  openPoints,
  openPointsText,
  reconciliationCsv,
  recordsCsv,
  storedDownloadName,
  vatSummaryHeading,
  vatSummaryRows,
} from "./exportData";

const march = { year: 2026, month: 3 };

describe("exportFileName", () => {
  it.each([
    ["the company profile's name", { name: "Mein Betrieb" }, "Anderer Betrieb", "monatsdaten Mein Betrieb März 2026.json"],
    ["the business name without a company name", { name: " " }, "Café Nord", "monatsdaten Café Nord März 2026.json"],
    ["TOLMEK without either", { name: "" }, "", "monatsdaten TOLMEK März 2026.json"],
  ])("names the file after %s", (_, company, businessName, expected) => {
    expect(exportFileName("monatsdaten", "json", { company, businessName, period: march })).toBe(expected);
  });

  it("is stored by the desktop under its safe form", () => {
    expect(storedDownloadName(exportFileName("monatsdaten", "json", { company: { name: "Mein Betrieb" }, period: march }))).toBe(
      "monatsdaten-mein-betrieb-m-rz-2026.json",
    );
  });

  it("shortens a long company name with \"...\" so that the stored name keeps its extension", () => {
    const company = { name: "Ö".repeat(40) + " Handels- und Vertriebsgesellschaft für Büro und Haus mbH & Co. KG" };
    expect([...company.name].length).toBeGreaterThan(100);
    for (const [prefix, extension] of [
      ["Druckmappe", "pdf"],
      ["monatsdaten", "json"],
    ]) {
      const name = exportFileName(prefix, extension, { company, period: { year: 2026, month: 12 } });
      const stored = storedDownloadName(name);
      expect(name.startsWith(`${prefix} ÖÖÖ`)).toBe(true);
      expect(name.endsWith(`... Dezember 2026.${extension}`)).toBe(true);
      expect(stored.length).toBeLessThanOrEqual(80);
      expect(stored.length).toBeGreaterThan(76);
      expect(stored.endsWith(`-dezember-2026.${extension}`)).toBe(true);
    }
  });
});

describe("record CSV files", () => {
  it("gives an empty file for a month without records", () => {
    expect(recordsCsv([])).toBe("");
  });

  it("quotes commas and semicolons, disarms formulas and writes nested values as compact JSON", () => {
    const csv = recordsCsv([
      booking({ id: "b1", amount: -950, bookingText: "Miete, Büro" }),
      booking({ id: "b2", amount: -12.5, bookingText: ";" }),
      booking({ id: "b3", amount: -1, bookingText: "=SUMME(A1:A9)", manualInputVat: { grossAmount: 1, netAmount: 0.84, vatAmount: 0.16, vatRate: 19 } as never }),
    ]);
    expect(csv.split("\n")).toEqual([
      "periodId,date,bookingText,status,id,amount,manualInputVat",
      '2026-03,2026-03-15,"Miete, Büro",receipt_missing,b1,-950,',
      '2026-03,2026-03-15,";",receipt_missing,b2,-12.5,',
      `2026-03,2026-03-15,'=SUMME(A1:A9),receipt_missing,b3,-1,"{""grossAmount"":1,""netAmount"":0.84,""vatAmount"":0.16,""vatRate"":19}"`,
    ]);
  });

  it("gives a field that only a later record holds its own column, in order of first appearance", () => {
    expect(recordsCsv([{ id: "a" }, { id: "b", partner: "Stadtwerke" }, { note: "x", id: "c" }])).toBe("id,partner,note\na,,\nb,Stadtwerke,\nc,,x");
  });
});

describe("reconciliationCsv", () => {
  const header =
    "datum,buchungstext,zahlungspartner,notiz,bankbetrag,beleganzahl,belegsumme,vorsteuerAusBelegen,manuelleBankVorsteuer,restOderDifferenz,status,belegnummern,lieferanten";

  it("is empty without outgoing, not ignored bookings", () => {
    expect(reconciliationCsv([booking({ id: "in", amount: 100 }), booking({ id: "ign", amount: -5, status: "ignored" })], [])).toBe("");
  });

  it("lists a supplier once with both receipt numbers, joined by \" | \"", () => {
    const bookings = [booking({ id: "b1", amount: -238, bookingText: "Bürobedarf", partner: "Papier AG", note: "  März   Lieferung " })];
    const receipts = [
      receipt({ id: "r1", grossAmount: 119, vatAmount: 19, supplier: "Papier AG", invoiceNumber: "RE-1", bankTransactionId: "b1" }),
      receipt({ id: "r-other", grossAmount: 50, supplier: "Andere GmbH" }),
      receipt({ id: "r2", grossAmount: 119, vatAmount: 19, supplier: "Papier AG", bankAllocations: allocations(["b1", 119]) }),
    ];
    expect(reconciliationCsv(bookings, receipts)).toBe(
      `${header}\n2026-03-15,Bürobedarf,Papier AG,März Lieferung,238,2,238,38,0,0,ausgeglichen,RE-1 | r2,Papier AG`,
    );
  });

  it.each([
    ["receipts below the booking leave a positive rest", -100, 80, 0, "20", "teilweise / Differenz"],
    ["receipts above the booking give a negative difference", -100, 130, 0, "-30", "teilweise / Differenz"],
    ["manual input VAT counts against the booking", -100, 0, 100, "0", "manuell ohne Beleg gebucht"],
  ])("%s", (_, amount, receiptGross, manualGross, rest, status) => {
    const manual = manualGross ? { manualInputVat: { grossAmount: manualGross, netAmount: 84.03, vatAmount: 15.97, vatRate: 19 } as never } : {};
    const receipts = receiptGross ? [receipt({ id: "r1", grossAmount: receiptGross, vatAmount: 0, supplier: "S", bankTransactionId: "b1" })] : [];
    const [, line] = reconciliationCsv([booking({ id: "b1", amount, bookingText: "T", ...manual })], receipts).split("\n");
    const cells = line.split(",");
    expect(cells[8]).toBe(manualGross ? "15.97" : "0");
    expect(cells[9]).toBe(rest);
    expect(cells[10]).toBe(status);
  });

  it("leaves a review note the program wrote out of the note column", () => {
    const [, line] = reconciliationCsv([booking({ id: "b1", amount: -5, reviewNote: "2 Beleg(e) zugeordnet" })], []).split("\n");
    expect(line.split(",")[3]).toBe("");
  });
});

describe("open points", () => {
  it.each([
    ["every receipt checked or private, every booking covered", ["checked", "not_deductible"], -119, 0, 0],
    ["a new and a missing receipt and an uncovered booking", ["new", "receipt_missing", "checked"], -500, 2, 1],
  ])("counts %s", (_, states, bookingAmount, openReceipts, openBookings) => {
    const receipts = states.map((status, index) => receipt({ id: `r${index}`, grossAmount: 119, status, bankTransactionId: index === 0 ? "b1" : undefined }));
    const points = openPoints([booking({ id: "b1", amount: bookingAmount })], receipts);
    expect(points).toEqual({ receipts: openReceipts, bookings: openBookings });
  });

  it("reads the counts into the yellow box's text", () => {
    expect(openPointsText({ receipts: 3, bookings: 1 })).toBe(
      "Es gibt noch 3 offene Beleg(e) und 1 offene Bankbuchung(en). Die Druckmappe kann trotzdem als Zwischenstand gedruckt werden; offene Punkte erscheinen in der Prüfliste.",
    );
  });
});

describe("VAT summary rows", () => {
  const summary = {
    periodId: "2026-03",
    netSales7: 100,
    vatSales7: 7,
    netSales19: 1000,
    vatSales19: 190,
    totalOutputVat: 197,
    inputVat: 57,
    payable: 140,
    refund: 0,
    vatBreakdown: [
      { vatRate: 19, net: 1000, vat: 190, gross: 1190 },
      { vatRate: 0, net: 50.005, vat: 0, gross: 50.005 },
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
    ],
  } as unknown as PeriodSummary;

  it("gives the German rows with the form's Kz figures", () => {
    expect(vatSummaryHeading({ country: "DE" })).toBe("UStVA-Zusammenfassung");
    expect(vatSummaryRows({ country: "DE" }, summary, ustvaFigures(summary)).map((row) => [row.label, row.amount])).toEqual([
      ["Umsatz 19 % netto", 1000],
      ["Umsatzsteuer 19 %", 190],
      ["Umsatz 7 % netto", 100],
      ["Umsatzsteuer 7 %", 7],
      ["Umsatz 0 % netto", 50.005],
      ["Umsatzsteuer gesamt", 197],
      ["Vorsteuer gesamt", 57],
      ["Zahllast", 140],
      ["Erstattung", 0],
      ["Kz 86", 100],
      ["Kz 81", 1000],
      ["Kz 66", 57],
    ]);
  });

  it("gives the Austrian rows with the portal's sums, nets added to cents step by step", () => {
    expect(vatSummaryHeading({ country: "AT" })).toBe("UVA-Zusammenfassung");
    expect(vatSummaryRows({ country: "AT" }, summary, ustvaFigures(summary)).slice(-2).map((row) => [row.label, row.amount])).toEqual([
      ["FinanzOnline Netto-Umsätze", 1150.01],
      ["FinanzOnline Vorsteuer", 57],
    ]);
  });
});

import { describe, expect, it } from "vitest";
import type { BankTransaction, Receipt, SalesEntry, VatLine } from "../data/types";
import { makeMenuSplit, makeSalesEntry, netFromGross, normalizeRate, salesEntryVatLines, vatFromGross, vatLinesFromGross } from "../data/vatLines";
import { manualInputGrossOf, manualInputVatOf, summarizePeriod, summaryVatLines, ustvaFigures } from "./vat";

describe("net and VAT of a gross amount", () => {
  it.each([
    [119, 19, 100, 19],
    [10, 7, 9.35, 0.65],
    [100, 0, 100, 0],
    [0.01, 19, 0.01, 0],
    [-119, 19, -100, -19],
    [120, 20, 100, 20],
  ])("gross %s at %s %% gives net %s and VAT %s", (gross, rate, net, vat) => {
    expect(netFromGross(gross, rate)).toBe(net);
    expect(vatFromGross(gross, rate)).toBe(vat);
  });

  it.each([
    [16, 19],
    [7, 7],
    ["7", 7],
    [13, 13],
    [99, 19],
    ["mixed", 19],
    [undefined, 19],
  ])("normalizeRate(%j) = %s", (rate, expected) => {
    expect(normalizeRate(rate)).toBe(expected);
  });

  it("makes the VAT lines of a gross amount, none for zero, and books an unknown rate as 19 %", () => {
    expect(vatLinesFromGross(107, 7)).toEqual([{ vatRate: 7, net: 100, vat: 7, gross: 107 }]);
    expect(vatLinesFromGross(116, 16)).toEqual([{ vatRate: 19, net: 97.48, vat: 18.52, gross: 116 }]);
    expect(vatLinesFromGross(0, 19)).toEqual([]);
  });
});

describe("makeSalesEntry", () => {
  it("orders the lines highest rate first and sums them", () => {
    const entry = makeSalesEntry({ periodId: "2026-03", gross7: 107, gross19: 119 });
    expect(entry.vatBreakdown).toEqual([
      { vatRate: 19, net: 100, vat: 19, gross: 119 },
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
    ]);
    expect([entry.totalNet, entry.totalVat, entry.totalGross]).toEqual([200, 26, 226]);
    expect([entry.net7, entry.vat7, entry.gross7, entry.net19, entry.vat19, entry.gross19]).toEqual([100, 7, 107, 100, 19, 119]);
  });

  it.each<[string, Partial<SalesEntry>, { gross7: number; gross19: number; gross0: number; net0: number; totalGross: number }]>([
    ["net only", { net19: 100 }, { gross7: 0, gross19: 119, gross0: 0, net0: 0, totalGross: 119 }],
    ["gross 0 beside net keeps the sales", { gross7: 0, net7: 100 }, { gross7: 107, gross19: 0, gross0: 0, net0: 0, totalGross: 107 }],
    ["0 % from net as gross", { net0: 50 }, { gross7: 0, gross19: 0, gross0: 50, net0: 50, totalGross: 50 }],
    ["gross wins over net", { gross19: 119, net19: 50 }, { gross7: 0, gross19: 119, gross0: 0, net0: 0, totalGross: 119 }],
    ["nothing", {}, { gross7: 0, gross19: 0, gross0: 0, net0: 0, totalGross: 0 }],
  ])("per-rate fields: %s", (_name, fields, expected) => {
    const entry = makeSalesEntry({ periodId: "2026-03", ...fields });
    expect({
      gross7: entry.gross7,
      gross19: entry.gross19,
      gross0: entry.gross0,
      net0: entry.net0,
      totalGross: entry.totalGross,
    }).toEqual(expected);
    expect(entry.vat0).toBe(0);
  });

  // Entries stored before the breakdown existed hold their figures in the per-rate fields; a
  // booked VAT that differs from today's computation (a cent off, a hand-entered split) stays.
  it.each<[string, Partial<SalesEntry>, VatLine[]]>([
    [
      "stored VAT a cent off the computed one",
      { net19: 100, vat19: 19.01, gross19: 119.01 },
      [{ vatRate: 19, net: 100, vat: 19.01, gross: 119.01 }],
    ],
    [
      "both rates, gross missing",
      { net7: 50, vat7: 3.5, net19: 10, vat19: 1.9 },
      [
        { vatRate: 19, net: 10, vat: 1.9, gross: 11.9 },
        { vatRate: 7, net: 50, vat: 3.5, gross: 53.5 },
      ],
    ],
    ["VAT alone", { net19: 0, vat19: 5, gross19: 0 }, [{ vatRate: 19, net: 0, vat: 5, gross: 5 }]],
    ["all zero", { net7: 0, vat7: 0, gross7: 0, net0: 0, gross0: 0 }, []],
    ["0 % from gross alone", { gross0: 40, vat0: 0 }, [{ vatRate: 0, net: 40, vat: 0, gross: 40 }]],
  ])("reads an old entry as stored: %s", (_name, fields, lines) => {
    expect(salesEntryVatLines(fields)).toEqual(lines);
    const entry = makeSalesEntry({ periodId: "2026-03", ...fields });
    expect(entry.vatBreakdown).toEqual(lines);
    expect(entry.totalVat).toBe(lines.reduce((sum, line) => sum + line.vat, 0));
  });

  it("merges a breakdown by normalised rate; 10, 13 and 20 % only reach the breakdown and totals", () => {
    const entry = makeSalesEntry({
      periodId: "2026-03",
      gross19: 999,
      vatBreakdown: [
        { vatRate: 16, net: 10.004, vat: 1.9, gross: 11.904 },
        { vatRate: 19, net: 10, vat: 1.9, gross: 11.9 },
        { vatRate: 20, net: 50, vat: 10, gross: 60 },
        { vatRate: 7, net: 0, vat: 0, gross: 0 },
      ],
    });
    expect(entry.vatBreakdown).toEqual([
      { vatRate: 20, net: 50, vat: 10, gross: 60 },
      { vatRate: 19, net: 20, vat: 3.8, gross: 23.8 },
    ]);
    expect(entry.gross19).toBe(23.8);
    expect(entry.gross7).toBe(0);
    expect([entry.totalNet, entry.totalVat, entry.totalGross]).toEqual([70, 13.8, 83.8]);
  });

  it("fills defaults and keeps given and unknown fields", () => {
    const entry = makeSalesEntry({ periodId: "2026-03", gross19: 119 });
    expect(entry.id).toMatch(/^sale-[0-9a-f-]{36}$/);
    expect(entry).toMatchObject({ entryType: "day", date: "", description: "", paymentMethod: "Bar" });
    expect(entry).not.toHaveProperty("note");
    const kept = makeSalesEntry({ periodId: "p", id: "sale-1", entryType: "month", note: "Aus Bankbuchung übernommen", extra: 1 } as Partial<SalesEntry> & { periodId: string });
    expect(kept).toMatchObject({ id: "sale-1", entryType: "month", note: "Aus Bankbuchung übernommen", extra: 1 });
  });

  it("gives the same entry when normalised twice", () => {
    const once = makeSalesEntry({ periodId: "p", id: "sale-1", gross7: 10.7, net19: 33.33 });
    expect(makeSalesEntry(once)).toEqual(once);
  });
});

describe("makeMenuSplit", () => {
  it.each([
    [100, 70, 30, { foodGross: 70, foodNet: 65.42, foodVat: 4.58, drinkGross: 30, drinkNet: 25.21, drinkVat: 4.79 }],
    [100, 0, 0, { foodGross: 0, foodNet: 0, foodVat: 0, drinkGross: 0, drinkNet: 0, drinkVat: 0 }],
    [33.33, 50, 50, { foodGross: 16.67, foodNet: 15.58, foodVat: 1.09, drinkGross: 16.67, drinkNet: 14.01, drinkVat: 2.66 }],
    [200, 1, 3, { foodGross: 50, foodNet: 46.73, foodVat: 3.27, drinkGross: 150, drinkNet: 126.05, drinkVat: 23.95 }],
  ])("total %s with shares %s/%s", (total, food, drink, expected) => {
    expect(makeMenuSplit(total, food, drink)).toMatchObject({ ...expected, totalGross: total });
  });

  it("uses 70/30 and the default description", () => {
    expect(makeMenuSplit(10)).toMatchObject({ description: "Steuersatz-Aufteilung", foodSharePercent: 70, drinkSharePercent: 30 });
  });
});

function receipt(status: Receipt["status"], vatAmount: number, periodId = "2026-03"): Receipt {
  return { id: `r-${status}-${vatAmount}`, periodId, supplier: "S", invoiceDate: "2026-03-01", grossAmount: 0, netAmount: 0, vatAmount, vatRate: 19, status };
}

function booking(amount: number, vatAmount: number | undefined, status: BankTransaction["status"] = "cleared", periodId = "2026-03"): BankTransaction {
  return {
    id: `b-${amount}`,
    periodId,
    date: "2026-03-02",
    bookingText: "T",
    amount,
    status,
    ...(vatAmount === undefined ? {} : { manualInputVat: { grossAmount: -amount, netAmount: 0, vatAmount, vatRate: 19, bookedAt: "2026-03-02T10:00:00.000Z" } }),
  };
}

describe("manual input VAT of bank bookings", () => {
  it.each([
    ["outgoing", booking(-119, 19.004), 19, 119],
    ["incoming", booking(119, 19), 0, 0],
    ["zero amount", booking(0, 19), 0, 0],
    ["ignored", booking(-119, 19, "ignored"), 0, 0],
    ["without record", booking(-119, undefined), 0, 0],
  ])("%s", (_name, transaction, vat, gross) => {
    expect(manualInputVatOf(transaction)).toBe(vat);
    expect(manualInputGrossOf(transaction)).toBe(gross);
  });
});

describe("summarizePeriod", () => {
  const sales = [
    makeSalesEntry({ periodId: "2026-03", gross7: 107, gross19: 119 }),
    makeSalesEntry({ periodId: "2026-03", gross19: 11.9, gross0: 5 }),
    makeSalesEntry({ periodId: "2026-04", gross19: 1000 }),
  ];

  it("sums output and input VAT of the period and gives the payable amount", () => {
    const summary = summarizePeriod(
      "2026-03",
      sales,
      [receipt("checked", 10), receipt("not_deductible", 50), receipt("new", 3), receipt("checked", 99, "2026-04")],
      [booking(-23.8, 3.8), booking(50, 9), booking(-10, 1, "ignored"), booking(-10, 7, "cleared", "2026-04")],
    );
    expect(summary).toEqual({
      periodId: "2026-03",
      netSales7: 100,
      vatSales7: 7,
      netSales19: 110,
      vatSales19: 20.9,
      vatBreakdown: [
        { vatRate: 19, net: 110, vat: 20.9, gross: 130.9 },
        { vatRate: 7, net: 100, vat: 7, gross: 107 },
        { vatRate: 0, net: 5, vat: 0, gross: 5 },
      ],
      totalOutputVat: 27.9,
      inputVat: 13.8,
      payable: 14.1,
      refund: 0,
      checkedReceipts: 1,
      openReceipts: 2,
    });
  });

  it("gives a refund when the input VAT exceeds the output VAT by 12.5", () => {
    const summary = summarizePeriod("2026-03", [makeSalesEntry({ periodId: "2026-03", gross19: 119 })], [receipt("checked", 31.5)]);
    expect(summary.payable).toBe(0);
    expect(summary.refund).toBe(12.5);
  });

  it("gives zeros for an empty month, and neither payable nor refund when balanced", () => {
    expect(summarizePeriod("2026-05", sales, [])).toMatchObject({ vatBreakdown: [], totalOutputVat: 0, inputVat: 0, payable: 0, refund: 0, netSales7: 0, netSales19: 0 });
    const balanced = summarizePeriod("2026-03", [makeSalesEntry({ periodId: "2026-03", gross19: 119 })], [receipt("checked", 19)]);
    expect([balanced.payable, balanced.refund]).toEqual([0, 0]);
    expect(Object.is(balanced.refund, 0)).toBe(true);
  });

  it("gives the form figures of the German return", () => {
    const summary = summarizePeriod("2026-03", sales, [receipt("checked", 10)]);
    expect(ustvaFigures(summary)).toEqual({
      kz86: 100,
      kz81: 110,
      kz66: 10,
      notes: [
        "Kz 86: steuerpflichtige Umsätze zum Steuersatz von 7 %",
        "Kz 81: steuerpflichtige Umsätze zum Steuersatz von 19 %",
        "Kz 66: abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer",
      ],
    });
  });
});

describe("VAT lines of a month's figures", () => {
  it("takes the breakdown, else a 19 % and a 7 % line from the stored sums", () => {
    const summary = summarizePeriod("2026-03", [makeSalesEntry({ periodId: "2026-03", gross7: 107, gross19: 119 })], []);
    expect(summaryVatLines(summary)).toEqual([
      { vatRate: 19, net: 100, vat: 19, gross: 119 },
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
    ]);
    const withoutBreakdown = { ...summary, vatBreakdown: [], netSales19: 0, vatSales19: 0 };
    expect(summaryVatLines(withoutBreakdown)).toEqual([{ vatRate: 7, net: 100, vat: 7, gross: 107 }]);
  });
});

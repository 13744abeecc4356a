import { describe, expect, it } from "vitest";
import { countryTaxProfile } from "../data/taxProfiles";
import type { AppData, BankTransaction } from "../data/types";
import { selectPeriod } from "../data/businesses";
import { makeSalesEntry } from "../data/vatLines";
import { deriveDocumentFigures, deriveListFigures } from "./derived";
import { balancesOver, makeYearOverviewCache, profileCompleteness, salesByRate, statusText, yearOverview } from "./figures";
import { bankListOf, DEFAULT_BANK_FILTERS, DEFAULT_RECEIPT_FILTERS, type BankFilters } from "./lists";
import {
  allocations,
  booking,
  germanAndAustrianDocument,
  MARCH,
  monthDocument,
  receipt,
  sale,
  saleAtRates,
  twoBusinessesDocument,
} from "./test-support/documents";

const derive = (data: AppData) => deriveDocumentFigures(data, MARCH);

/** A month where everything is done: sales, a statement booking balanced by a checked receipt. */
function finishedMonth(): AppData {
  return monthDocument({
    sales: [sale("2026-03", { 19: 1190 })],
    bookings: [booking({ id: "b1", amount: -50, status: "cleared", importSource: "statement_pdf" })],
    receipts: [receipt({ id: "r1", grossAmount: 50, vatAmount: 7.98, bankAllocations: allocations(["b1", 50]) })],
  });
}

describe("the month's checks, next actions and cockpit", () => {
  it("an empty month: no sales is an error, the first next action and a blocked step", () => {
    const figures = derive(monthDocument());
    expect(figures.checks[0]).toEqual({ label: "Umsätze erfasst", status: "error", detail: "Noch keine Umsätze für diesen Zeitraum erfasst." });
    expect(figures.nextActions[0]).toMatchObject({ key: "sales-missing", label: "Umsätze erfassen", href: "/umsaetze", tone: "error" });
    expect(figures.cockpit.steps[0]).toMatchObject({
      key: "sales",
      status: "blocked",
      detail: "Noch keine Umsätze erfasst. Ohne Monatsumsatz können Zahllast und ELSTER-Kennzahlen nicht plausibel sein.",
    });
    expect(figures.cockpit.headline).toBe("Noch nicht abschlussbereit");
  });

  it("a finished month leaves only the print pack and is ready to close", () => {
    const figures = derive(finishedMonth());
    expect(figures.nextActions.map((action) => action.key)).toEqual(["print-pack"]);
    expect(figures.nextActions[0].detail).toBe(
      "Alle offensichtlichen Arbeitsschritte sind erledigt. Jetzt Druckmappe und ELSTER-Werte final prüfen.",
    );
    expect(figures.checks.every((check) => check.status === "ok")).toBe(true);
    expect(figures.cockpit).toMatchObject({ doneSteps: 10, progressPercent: 100, headline: "Abschlussbereit" });
    expect(figures.cockpit.steps.find((step) => step.key === "sales")?.detail).toBe("1 Umsatzzeile(n), 1.190,00\u00a0€ brutto. USt gesamt: 190,00\u00a0€.");
    expect(figures.cockpit.steps.find((step) => step.key === "ustva")?.detail).toBe(
      "Zahllast aktuell 182,02\u00a0€. Kz 86/81/66 in der UStVA-Seite prüfen.",
    );
  });

  it("counts open work with the texts of each check, action and step", () => {
    const data = monthDocument({
      sales: [sale("2026-03", { 19: 119 }, { entryType: "month" }), sale("2026-03", { 7: 107 }, { note: "Aus Bankbuchung übernommen" })],
      bookings: [
        booking({ id: "b1", amount: -50, status: "receipt_missing" }),
        booking({ id: "b2", amount: -100, status: "receipt_missing" }),
        booking({ id: "b3", amount: 300, status: "new" }),
      ],
      receipts: [
        receipt({ id: "r1", grossAmount: 48, bankAllocations: allocations(["b2", 48]) }),
        receipt({ id: "r2", grossAmount: 30, status: "new", vatRate: "mixed" }),
        receipt({ id: "r3", grossAmount: 20, status: "not_deductible" }),
      ],
    });
    const figures = derive(data);
    expect(figures.checks.map((check) => [check.label, check.status, check.detail])).toEqual([
      ["Umsätze erfasst", "ok", "2 Umsatzzeile(n), gesamt 226,00\u00a0€ brutto."],
      [
        "Doppelte Umsätze vermeiden",
        "warning",
        "Monatsumsatz und Bankeingang-Umsätze sind gleichzeitig vorhanden. Bitte prüfen, ob Umsätze doppelt gezählt werden.",
      ],
      ["Ausgänge mit Beleg", "warning", "2 Ausgangsbuchung(en) haben noch keinen Beleg oder sind noch nicht ohne Vorsteuer abgeschlossen."],
      ["Belege geprüft", "warning", "1 Beleg(e) sind noch nicht geprüft."],
      ["Gemischte Belege", "warning", "1 gemischte Beleg(e) offen, 1 ohne gespeicherte 7-/19-%-Aufteilung."],
      ["Ablage-Druckmappe", "warning", "Noch keine importierten Kontoauszugsbuchungen für die Druckmappe."],
    ]);
    expect(figures.nextActions.map((action) => [action.key, action.detail])).toEqual([
      ["sales-duplicate-risk", "Monatsumsatz und aus Bankeingängen übernommene Umsätze sind gleichzeitig vorhanden."],
      ["open-outgoing", "2 Ausgangsbuchung(en) brauchen noch Beleg, manuelle Klärung oder Abschluss ohne Vorsteuer."],
      ["open-receipts", "1 Beleg(e) sind noch nicht geprüft und zählen nicht zur Vorsteuer."],
      ["mixed-receipts", "1 gemischte Beleg(e) brauchen Prüfung der 7-/19-%-Aufteilung."],
      ["amount-deltas", "1 Beleg(e) weichen von der Bankbuchung ab."],
    ]);
    const steps = Object.fromEntries(figures.cockpit.steps.map((step) => [step.key, [step.status, step.count, step.detail]]));
    expect(steps["sales-source"]).toEqual([
      "warning",
      2,
      "Monatsumsatz und aus Bankeingängen erzeugte Umsätze sind gleichzeitig vorhanden. Bitte prüfen, ob Umsätze doppelt in die UStVA laufen.",
    ]);
    expect(steps.outgoing).toEqual(["blocked", 2, "2 Ausgangsbuchung(en) brauchen noch Beleg, manuelle Prüfung oder Abschluss ohne Vorsteuer."]);
    expect(steps["receipt-status"]).toEqual([
      "warning",
      1,
      "1 Beleg(e) sind noch nicht geprüft und zählen nicht zur Vorsteuer. 1 Beleg(e) zählen bereits.",
    ]);
    expect(steps["receipt-amounts"]).toEqual(["blocked", 1, "1 Buchung(en) haben noch eine Differenz zwischen Bankbetrag und zugeordneten Belegen."]);
    expect(steps["unlinked-receipts"][0]).toBe("warning");
    expect(steps.ustva[0]).toBe("warning");
    expect(figures.cockpit).toMatchObject({ doneSteps: 1, warningSteps: 7, blockedSteps: 2, progressPercent: 10 });
  });

  it("says how many incoming bookings are not counted as sales when no duplicate is in sight", () => {
    const data = monthDocument({ sales: [sale("2026-03", { 19: 119 })], bookings: [booking({ id: "in", amount: 119 })] });
    expect(derive(data).cockpit.steps[1].detail).toBe(
      "1 Eingangsbuchung(en) sind importiert und werden aktuell nicht automatisch als Umsatz gezählt.",
    );
  });

  it("looks only at the active month of the active business", () => {
    const data = twoBusinessesDocument({ sales: [sale("business-cafe-nord-2026-03", { 19: 119 })] });
    expect(derive(data).checks[0].status).toBe("error");
  });
});

describe("bank lists", () => {
  const lists = (data: AppData, filters: Partial<BankFilters>) => {
    const figures = derive(data);
    return deriveListFigures(figures, { ...DEFAULT_BANK_FILTERS, ...filters }, DEFAULT_RECEIPT_FILTERS).bank;
  };

  it("−50 with a checked receipt of 50 is done; with 48 it is open and listed by the difference filter", () => {
    const paid = (amount: number) =>
      monthDocument({
        bookings: [booking({ id: "b1", amount: -50 })],
        receipts: [receipt({ id: "r1", grossAmount: amount, bankAllocations: allocations(["b1", amount]) })],
      });
    expect(lists(paid(50), { status: "done" }).rows.map((b) => b.id)).toEqual(["b1"]);
    expect(lists(paid(48), { status: "open" }).rows.map((b) => b.id)).toEqual(["b1"]);
    expect(lists(paid(48), { status: "all", issue: "difference" }).rows.map((b) => b.id)).toEqual(["b1"]);
    expect(lists(paid(50), { status: "all", issue: "difference" }).rows).toEqual([]);
    expect(derive(paid(50)).sums.reconciledAmount).toBe(50);
  });

  it("puts every booking into exactly one list", () => {
    const bookings: BankTransaction[] = [];
    for (const status of ["new", "receipt_missing", "cleared", "ignored", "unbekannt"]) {
      for (const amount of [-50, 0, 70]) bookings.push(booking({ id: `${status}${amount}`, amount, status }));
    }
    bookings.push(booking({ id: "balanced-new", amount: -30, status: "new" }));
    const data = monthDocument({
      bookings,
      receipts: [receipt({ id: "r", grossAmount: 30, bankAllocations: allocations(["balanced-new", 30]) })],
    });
    const balances = balancesOver(data.receipts);
    const ownLists = bookings.map((b) => bankListOf(b, balances));
    expect(ownLists.filter((list) => list === "ignored")).toHaveLength(3);
    expect(bankListOf(bookings.at(-1)!, balances)).toBe("done");
    for (const direction of ["outgoing", "incoming"] as const) {
      const view = (status: BankFilters["status"]) => lists(data, { direction, status }).rows.map((b) => b.id);
      const parts = [...view("open"), ...view("done"), ...view("ignored")].sort();
      expect(parts).toEqual([...view("all")].sort());
      expect(new Set(parts).size).toBe(parts.length);
    }
  });

  it("counts per direction and list, sums the done and ignored amounts, and searches", () => {
    const data = monthDocument({
      bookings: [
        booking({ id: "a", amount: -20.5, status: "cleared", bookingText: "Tankstelle Nord" }),
        booking({ id: "b", amount: -9.5, status: "ignored", bookingText: "Privat" }),
        booking({ id: "c", amount: 100, status: "new", bookingText: "Kunde Müller" }),
      ],
    });
    const bank = lists(data, { status: "all", search: "tankstele" });
    expect(bank.counts.outgoing).toEqual({ open: 0, done: 1, ignored: 1, all: 2 });
    expect(bank.counts.incoming).toEqual({ open: 1, done: 0, ignored: 0, all: 1 });
    expect(bank.sums.outgoing).toEqual({ done: 20.5, ignored: 9.5 });
    expect(bank.rows.map((b) => b.id)).toEqual(["a"]);
  });
});

describe("receipt lists", () => {
  it("sorts receipts into states and filters by issue before state", () => {
    const data = monthDocument({
      bookings: [booking({ id: "b1", amount: -10 })],
      receipts: [
        receipt({ id: "private", grossAmount: 5, status: "not_deductible" }),
        receipt({ id: "zero", grossAmount: 0, status: "new" }),
        receipt({ id: "assigned", grossAmount: 10, bankAllocations: allocations(["b1", 10]) }),
        receipt({ id: "manual", grossAmount: 12, manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-02T10:00:00.000Z" }),
        receipt({ id: "mixed", grossAmount: 30, vatRate: "mixed", status: "new" }),
      ],
    });
    const figures = derive(data);
    const receipts = (filters: Partial<typeof DEFAULT_RECEIPT_FILTERS>) =>
      deriveListFigures(figures, DEFAULT_BANK_FILTERS, { ...DEFAULT_RECEIPT_FILTERS, ...filters }).receipts;
    expect(receipts({}).counts).toEqual({ open: 2, assigned: 1, manual: 1, private: 1, all: 5 });
    expect(receipts({ state: "private" }).rows.map((r) => r.id)).toEqual(["private"]);
    expect(receipts({ issue: "mixed" }).rows.map((r) => r.id)).toEqual(["mixed"]);
    expect(receipts({ issue: "unlinked" }).rows.map((r) => r.id)).toEqual(["mixed"]);
    expect(receipts({ issue: "unlinked", state: "assigned" }).rows).toEqual([]);
    expect(figures.openForAssignment.map((r) => r.id)).toEqual(["zero", "mixed"]);
    expect(figures.stillToCover).toEqual([]);
  });
});

describe("summary in view", () => {
  it("combines the same month of all businesses, payable from the summed VAT", () => {
    const data = twoBusinessesDocument({
      sales: [sale("2026-03", { 19: 119 }), sale("business-cafe-nord-2026-03", { 7: 107 })],
      receipts: [receipt({ id: "r", periodId: "business-cafe-nord-2026-03", grossAmount: 238, vatAmount: 38 })],
    });
    const figures = derive(data);
    expect(figures.scope.periodIds).toEqual(["2026-03", "business-cafe-nord-2026-03"]);
    expect(figures.summary).toMatchObject({
      periodId: "2026-03+business-cafe-nord-2026-03",
      netSales7: 100,
      netSales19: 100,
      totalOutputVat: 26,
      inputVat: 38,
      payable: 0,
      refund: 12,
      checkedReceipts: 1,
    });
    expect(figures.summary.vatBreakdown.map((line) => line.vatRate)).toEqual([19, 7]);
    expect(figures.ustva).toMatchObject({ kz86: 100, kz81: 100, kz66: 38 });
    expect(figures.donut).toEqual([
      { label: "19 % USt", value: 19, color: "#061426", tone: "dark" },
      { label: "7 % USt", value: 7, color: "#10a99a", tone: "green" },
    ]);
  });

  it("is all zeros without a month in view", () => {
    const data = { ...monthDocument(), periods: [], activePeriodId: "" };
    expect(derive(data).summary).toMatchObject({ periodId: "", totalOutputVat: 0, payable: 0, refund: 0, vatBreakdown: [] });
  });
});

describe("year overview", () => {
  it("shows months without a period as missing with zeros and sums the months that exist", () => {
    const data = monthDocument({
      sales: [sale("2026-03", { 19: 1190 })],
      bookings: [booking({ id: "in", amount: 50, status: "new" }), booking({ id: "out", amount: -20 })],
      receipts: [receipt({ id: "r", grossAmount: 119, vatAmount: 19, status: "new" })],
    });
    const { year, rows } = yearOverview(data, MARCH);
    expect(year).toBe(2026);
    expect(rows).toHaveLength(12);
    expect(rows[4]).toEqual({
      periodId: "2026-05",
      month: 5,
      label: "Mai",
      status: "missing",
      grossSales: 0,
      outputVat: 0,
      inputVat: 0,
      payable: 0,
      refund: 0,
      openItems: 0,
    });
    expect(rows[2]).toMatchObject({ periodId: "2026-03", label: "März", status: "open", grossSales: 1190, outputVat: 190, payable: 190, openItems: 3 });
    expect(statusText("ready_for_elster")).toBe("ready for elster");
  });

  it("gives the same rows from its cache after a change as without it", () => {
    const cache = makeYearOverviewCache();
    const data = selectPeriod(
      monthDocument({
        sales: [sale("2026-03", { 19: 1190 })],
        receipts: [receipt({ id: "r", grossAmount: 119, vatAmount: 19, status: "new" })],
      }),
      2026,
      4,
    ).data;
    yearOverview(data, MARCH, cache);
    const changed = { ...data, receipts: data.receipts.map((r) => ({ ...r, status: "checked" })) };
    expect(yearOverview(changed, MARCH, cache)).toEqual(yearOverview(changed, MARCH));
    expect(yearOverview(changed, MARCH, cache).rows[2]).toMatchObject({ inputVat: 19, payable: 171, openItems: 0 });
    const statusOnly = { ...changed, periods: changed.periods.map((p) => (p.id === "2026-03" ? { ...p, status: "in_review" } : p)) };
    expect(yearOverview(statusOnly, MARCH, cache).rows[2].status).toBe("in_review");
  });

  it("takes the status all months share, else the furthest one reached", () => {
    const data = twoBusinessesDocument();
    const withStatus = (first: string, second: string) => ({
      ...data,
      periods: data.periods.map((period, index) => ({ ...period, status: index === 0 ? first : second })),
    });
    expect(yearOverview(withStatus("submitted", "submitted"), MARCH).rows[2].status).toBe("submitted");
    expect(yearOverview(withStatus("submitted", "in_review"), MARCH).rows[2].status).toBe("in_review");
    expect(yearOverview(withStatus("ready_for_elster", "open"), MARCH).rows[2].status).toBe("ready_for_elster");
  });
});

describe("dashboard sums and sales by rate", () => {
  it("counts open items, reconciled amounts and receipts booked without the bank", () => {
    const data = monthDocument({
      bookings: [
        booking({ id: "cleared", amount: -40, status: "cleared" }),
        booking({ id: "missing", amount: -25 }),
        booking({ id: "ignored", amount: -99, status: "ignored" }),
        booking({ id: "in", amount: 200, status: "new" }),
      ],
      receipts: [receipt({ id: "cash", grossAmount: 15, manualBookedAt: "2026-03-03T09:00:00.000Z", manualPaymentMethod: "Barzahlung" })],
    });
    expect(derive(data).sums).toEqual({
      openReceipts: 0,
      unlinkedReceipts: 0,
      bookingsNeedingReceipt: 1,
      incomingNew: 1,
      openItems: 2,
      reconciledAmount: 55,
      incomingTotal: 200,
      outgoingTotal: 65,
      grossOutgoing: 80,
    });
  });

  // A German business at 19 % and an Austrian one at 20, 13 and 10 % in the same March.
  const viennaSales = [saleAtRates("business-wiener-beisl-2026-03", "at", { 20: 2400, 13: 113, 10: 110 })];
  const bothSales = [sale("2026-03", { 19: 119 }), ...viennaSales];
  it.each<[string, AppData, { total: number; ratesWithSales: number[]; outputVat: number }]>([
    ["all businesses", germanAndAustrianDocument({ sales: bothSales }), { total: 2742, ratesWithSales: [19, 20, 13, 10], outputVat: 442 }],
    ["the Austrian business", germanAndAustrianDocument({ sales: bothSales }, "business-wiener-beisl"), { total: 2623, ratesWithSales: [20, 13, 10], outputVat: 423 }],
  ])("counts every rate of each business's profile in %s", (_name, data, expected) => {
    const figures = derive(data);
    expect(figures.salesByRate.total).toBe(expected.total);
    expect(figures.salesByRate.ratesWithSales).toEqual(expected.ratesWithSales);
    expect(figures.summary.totalOutputVat).toBe(expected.outputVat);
    // The dashboard's total and the year overview's March row are one figure.
    expect(figures.year.rows[2].grossSales).toBe(expected.total);
  });

  it("counts only the profile's sales rates; a 20 % line in a German profile is left out", () => {
    const entries = [
      sale("2026-03", { 19: 119, 7: 107 }),
      makeSalesEntry({ id: "at20", periodId: "2026-03", vatBreakdown: [{ vatRate: 20, net: 100, vat: 20, gross: 120 }] }),
    ];
    expect(salesByRate(entries, countryTaxProfile({ country: "DE" }))).toEqual({
      rates: [
        { rate: 19, gross: 119 },
        { rate: 7, gross: 107 },
        { rate: 0, gross: 0 },
      ],
      total: 226,
      ratesWithSales: [19, 7],
      mixed: true,
    });
    expect(salesByRate(entries, countryTaxProfile({ country: "AT" })).ratesWithSales).toEqual([20]);
  });

  it("rates the profile: 8 of 9 items is 89 %", () => {
    const profile = profileCompleteness({
      name: "Mein Betrieb",
      ownerName: "Alex",
      contactEmail: "a@b.de",
      phone: "030 1",
      street: "Weg 1",
      postalCode: "10115",
      city: "Berlin",
      vatId: "DE123",
      taxOffice: "Mitte",
      iban: "  ",
      logoFileName: "logo.png",
    });
    expect(profile).toMatchObject({ percent: 89, completedCount: 8, totalCount: 9 });
    expect(profile.missingItems.map((item) => item.label)).toEqual(["IBAN"]);
  });
});

import { describe, expect, it } from "vitest";
import { listAuditEntries } from "../data/audit";
import { selectPeriod } from "../data/businesses";
import type { AppData } from "../data/types";
import { summaryInView } from "./figures";
import {
  automaticCheckPass,
  bankFiltersFromAddress,
  checkEditablePeriod,
  checkSingleBusiness,
  deleteAllBookingsOfPeriod,
  emptySalesForm,
  lockActivePeriod,
  receiptFiltersFromAddress,
  reopenActivePeriod,
  selectMonthFromEvent,
  setPeriodStatus,
  viewDescription,
} from "./frame";
import { DEFAULT_BANK_FILTERS, DEFAULT_RECEIPT_FILTERS } from "./lists";
import { workAreaScope } from "./scope";
import { allocations, booking, monthDocument, receipt, sale, twoBusinessesDocument } from "./test-support/documents";
import { countryTaxProfile } from "../data/taxProfiles";

const at = (text: string) => new Date(text);

function lockedMarch(): AppData {
  const data = monthDocument({ sales: [sale("2026-03", { 19: 1190 })], receipts: [receipt({ id: "r", grossAmount: 119, vatAmount: 19 })] });
  const ready = setPeriodStatus(data, "ready_for_elster", at("2026-04-01T08:00:00.000Z"));
  return lockActivePeriod(ready, summaryInView(workAreaScope(ready)), at("2026-04-02T09:00:00.000Z"));
}

describe("guards", () => {
  it("refuses any change in the view of all businesses", () => {
    const data = twoBusinessesDocument();
    const refusal = 'Beleg speichern ist in "Alle Betriebe zusammen" nicht möglich. Bitte oben einen einzelnen Betrieb auswählen.';
    expect(checkSingleBusiness(data, "Beleg speichern")).toEqual({ ok: false, message: refusal });
    expect(checkEditablePeriod(data, "Beleg speichern")).toEqual({ ok: false, message: refusal });
  });

  it("refuses a change of a locked month and allows it again after reopening", () => {
    const locked = lockedMarch();
    expect(checkEditablePeriod(locked, "Umsatz speichern")).toEqual({
      ok: false,
      message: "Umsatz speichern ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    });
    expect(checkSingleBusiness(locked, "Umsatz speichern")).toEqual({ ok: true });
    expect(checkEditablePeriod(reopenActivePeriod(locked), "Umsatz speichern")).toEqual({ ok: true });
  });
});

describe("month status", () => {
  it("marks ready, locks with the figures of that moment and reopens for review, each with its audit entry", () => {
    const locked = lockedMarch();
    const march = locked.periods[0];
    expect(march).toMatchObject({ status: "submitted", lockedAt: "2026-04-02T09:00:00.000Z" });
    const reopened = reopenActivePeriod(locked, at("2026-04-03T10:00:00.000Z"));
    expect(reopened.periods[0]).toEqual({ ...march, status: "in_review", lockedAt: undefined, lockedNote: undefined });
    expect(Object.keys(reopened.periods[0])).not.toContain("lockedAt");

    const history = listAuditEntries(reopened, { businessId: "business-default", periodId: "2026-03" });
    expect(history.map((entry) => [entry.action, entry.reason, entry.changes.map((c) => `${c.label}: ${c.before} → ${c.after}`)])).toEqual([
      ["unlocked", "Monat zur Korrektur wieder geöffnet", ["Status: Abgeschlossen und gesperrt → Offen"]],
      [
        "locked",
        "Monat abgeschlossen und gesperrt",
        [
          "Status: Bereit für ELSTER → Abgeschlossen und gesperrt",
          "Umsatzsteuer gesamt: - → 190,00\u00a0€",
          "Vorsteuer gesamt: - → 19,00\u00a0€",
          "Zahllast: - → 171,00\u00a0€",
          "Erstattung: - → 0,00\u00a0€",
        ],
      ],
      ["status_changed", "Monatsstatus geändert", ["Status: Offen → Bereit für ELSTER"]],
    ]);
    expect(history[0]).toMatchObject({ entityType: "vat_period", entityId: "2026-03", entityLabel: "März 2026" });
  });

  it("does nothing when the status is already set or the month is already locked", () => {
    const locked = lockedMarch();
    expect(lockActivePeriod(locked, summaryInView(workAreaScope(locked)))).toBe(locked);
    expect(setPeriodStatus(locked, "submitted")).toBe(locked);
    const open = monthDocument();
    expect(reopenActivePeriod(open)).toBe(open);
  });

  it("leaves the status of a locked month as it is", () => {
    const locked = lockedMarch();
    expect(setPeriodStatus(locked, "ready_for_elster")).toBe(locked);
    expect(checkEditablePeriod(locked, "Monatsstatus ändern")).toEqual({
      ok: false,
      message: "Monatsstatus ändern ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    });
  });
});

describe("deleting all bookings of a month", () => {
  it("removes the bookings, their links, the sales made from them and the month's import batches, with one entry each", () => {
    const data: AppData = {
      ...monthDocument({
        sales: [sale("2026-03", { 19: 119 }, { id: "sale-bank-b2-19" }), sale("2026-03", { 19: 238 }, { id: "sale-keep" })],
        bookings: [
          booking({ id: "b1", amount: -50, bookingText: "Tankstelle" }),
          booking({ id: "b2", amount: 119, bookingText: "Kunde" }),
          booking({ id: "other", periodId: "2026-04", amount: -5 }),
        ],
        receipts: [
          receipt({ id: "r1", grossAmount: 80, bankAllocations: allocations(["b1", 50], ["other", 5]) }),
          receipt({ id: "r2", grossAmount: 50, bankTransactionId: "b1" }),
        ],
      }),
      importBatches: [
        { id: "import-1", periodId: "2026-03", source: "statement_pdf", fileName: "März.pdf", createdAt: "", transactionIds: ["b1"], rowCount: 1, note: "" },
        { id: "import-2", periodId: "2026-04", source: "statement_pdf", fileName: "April.pdf", createdAt: "", transactionIds: ["other"], rowCount: 1, note: "" },
      ],
    };
    const { data: result, deletedIds } = deleteAllBookingsOfPeriod(data, "2026-03", at("2026-03-20T10:00:00.000Z"));
    expect(deletedIds).toEqual(["b1", "b2"]);
    expect(result.bankTransactions.map((b) => b.id)).toEqual(["other"]);
    expect(result.receipts[0].bankAllocations?.map((a) => a.bankTransactionId)).toEqual(["other"]);
    expect(result.receipts[1]).not.toHaveProperty("bankTransactionId");
    expect(result.receipts[1]).not.toHaveProperty("bankAllocations");
    expect(result.salesEntries.map((entry) => entry.id)).toEqual(["sale-keep"]);
    expect(result.importBatches.map((batch) => batch.id)).toEqual(["import-2"]);
    expect(result.auditLog.map((entry) => [entry.entityId, entry.action, entry.reason, entry.businessId, entry.changes])).toEqual([
      ["b1", "deleted", "Alle Bankbuchungen des Monats gelöscht", "business-default", [{ field: "status", label: "Bankbuchung", before: "Vorhanden", after: "Gelöscht" }]],
      ["b2", "deleted", "Alle Bankbuchungen des Monats gelöscht", "business-default", [{ field: "status", label: "Bankbuchung", before: "Vorhanden", after: "Gelöscht" }]],
      [
        "sale-bank-b2-19",
        "deleted",
        "Alle Bankbuchungen des Monats gelöscht",
        "business-default",
        [
          { field: "totalGross", label: "Bruttobetrag", before: "119,00\u00a0€", after: "-" },
          { field: "vatBreakdown", label: "Steuersatz", before: "19 %", after: "-" },
        ],
      ],
    ]);
    expect(deleteAllBookingsOfPeriod(result, "2026-03").data).toBe(result);
  });
});

describe("check pass after loading", () => {
  const importedPair = (periodId: string, gross: number) => ({
    bookings: [booking({ id: "b", periodId, amount: -100, status: "new" })],
    receipts: [
      receipt({
        id: "r",
        periodId,
        grossAmount: gross,
        status: "new",
        supplier: "Metro",
        bankTransactionId: "b",
        note: "Belegsumme passt zur Bankbuchung.",
      }),
    ],
  });

  it("checks a linked receipt whose sum fits and settles its booking", () => {
    const result = automaticCheckPass(monthDocument(importedPair("2026-03", 100.5)));
    expect(result.receipts[0].status).toBe("checked");
    expect(result.bankTransactions[0].status).toBe("cleared");
  });

  it.each([
    ["the sum differs by more than 1 EUR", (d: AppData) => ({ ...d, receipts: [{ ...d.receipts[0], grossAmount: 98.5 }] })],
    ["the note says nothing of the sum", (d: AppData) => ({ ...d, receipts: [{ ...d.receipts[0], note: "" }] })],
    ["the supplier is missing", (d: AppData) => ({ ...d, receipts: [{ ...d.receipts[0], supplier: "" }] })],
    ["the booking is incoming", (d: AppData) => ({ ...d, bankTransactions: [{ ...d.bankTransactions[0], amount: 100 }] })],
    ["the month is locked", (d: AppData) => ({ ...d, periods: [{ ...d.periods[0], status: "submitted" }] })],
  ])("leaves the document alone when %s", (_case, change) => {
    const data = change(monthDocument(importedPair("2026-03", 100)));
    expect(automaticCheckPass(data)).toBe(data);
  });
});

describe("following the month chosen in the shell", () => {
  it("selects and creates the month, for the given business or the active one", () => {
    const data = monthDocument();
    const april = selectMonthFromEvent(data, { year: 2026, month: 4, businessId: "" })!;
    expect(april.activePeriodId).toBe("2026-04");
    expect(april.periods.map((period) => period.id)).toEqual(["2026-03", "2026-04"]);
  });

  it.each([[null], [{ year: 1999, month: 3 }], [{ year: 2026, month: 13 }], [{ year: 2026.5, month: 3 }], [{ year: "2026", month: 3 }]])(
    "ignores %j",
    (detail) => {
      expect(selectMonthFromEvent(monthDocument(), detail as never)).toBeNull();
    },
  );

  it("starts the sales form as a month total at the profile's standard rate", () => {
    const period = selectPeriod(monthDocument(), 2028, 2).period;
    expect(emptySalesForm(period, countryTaxProfile({ country: "AT" }))).toEqual({
      entryType: "month",
      date: "2028-02-29",
      description: "Monatsumsatz Februar 2028",
      paymentMethod: "Überweisung/Rechnung",
      vatRate: "20",
      gross: "",
      note: "",
    });
  });
});

describe("filters from the address", () => {
  it.each([
    ["direction=outgoing&status=all&issue=difference", { direction: "outgoing", status: "all", issue: "difference" }],
    ["direction=incoming&status=ignored", { direction: "incoming", status: "ignored", issue: null }],
    ["status=quatsch&issue=quatsch", { direction: "outgoing", status: "open", issue: null }],
  ])("bank view ?%s", (query, expected) => {
    expect(bankFiltersFromAddress(new URLSearchParams(query), { ...DEFAULT_BANK_FILTERS, issue: "difference" })).toMatchObject(expected);
  });

  it.each([
    ["status=private", { state: "private", issue: null }],
    ["issue=mixed", { state: "all", issue: "mixed" }],
    ["status=open&issue=unlinked", { state: "open", issue: "unlinked" }],
    ["", { state: "manual", issue: null }],
  ])("receipts view ?%s", (query, expected) => {
    expect(receiptFiltersFromAddress(new URLSearchParams(query), { ...DEFAULT_RECEIPT_FILTERS, state: "manual" })).toMatchObject(expected);
  });
});

describe("page headers", () => {
  it("names the business, or says that a view needs a single business", () => {
    expect(viewDescription("ustva", workAreaScope(monthDocument()))).toBe(
      "Umsatzsteuer, Vorsteuer, Zahllast und Kennzahlen für Mein Betrieb im aktuellen Zeitraum prüfen.",
    );
    const all = workAreaScope(twoBusinessesDocument());
    expect(viewDescription("dashboard", all)).toBe(
      "Überblick für Alle Betriebe zusammen: Umsätze, Vorsteuer, offene Punkte und nächste Schritte im aktuellen Zeitraum.",
    );
    expect(viewDescription("closing", all)).toBe(
      "Aktive Ansicht: Alle Betriebe zusammen. Monatsabschluss ist nur verfügbar, wenn oben ein einzelner Betrieb ausgewählt ist.",
    );
  });
});

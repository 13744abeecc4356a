import { describe, expect, it } from "vitest";
import { lockPeriod } from "../data/periods";
import type { AppData } from "../data/types";
import { checkEditablePeriod } from "../books/frame";
import { allocations, booking, monthDocument, receipt, saleAtRates } from "../books/test-support/documents";
import { bankEditFormFromBooking, bankEditPeriods, saveBankEdit, type BankEditForm } from "./bankEdit";

const NOW = new Date("2026-03-20T09:00:00.000Z");
const euro = (text: string) => text.replace(/ €/g, "\u00a0€");
const credit = booking({ id: "b-in", amount: 119, date: "2026-03-10", bookingText: "Gutschrift Meier", partner: "Meier GmbH", status: "cleared", category: "Umsatz" });
const single = saleAtRates("2026-03", "sale-bank-b-in-19", { 19: 119 });
const mixed = saleAtRates("2026-03", "sale-bank-b-in-mixed", { 19: 100, 7: 19 });

function saved(data: AppData, form: Partial<BankEditForm>, id = "b-in") {
  const stored = data.bankTransactions.find((candidate) => candidate.id === id)!;
  const result = saveBankEdit(data, id, { ...bankEditFormFromBooking(stored, data.salesEntries), ...form }, NOW);
  if (!result.ok) throw new Error(result.message);
  return result.data;
}

describe("bankEditFormFromBooking", () => {
  it.each([
    ["a single rate", [single], { incomeVatRate: "19", incomeGross19: "119,00", incomeGross7: "", incomeGross0: "" }],
    ["a mix", [mixed], { incomeVatRate: "mixed", incomeGross19: "100,00", incomeGross7: "19,00", incomeGross0: "" }],
    ["no sales entry", [], { incomeVatRate: "", incomeGross19: "", incomeGross7: "", incomeGross0: "" }],
  ])("fills the income fields from %s", (_case, sales, expected) => {
    expect(bankEditFormFromBooking(credit, sales)).toEqual({
      date: "2026-03-10",
      bookingText: "Gutschrift Meier",
      amount: "119,00",
      partner: "Meier GmbH",
      iban: "",
      reference: "",
      category: "Umsatz",
      status: "cleared",
      note: "",
      reviewNote: "",
      ...expected,
    });
  });

  it("shows a note the user wrote in the review note, but not the program's own status text", () => {
    expect(bankEditFormFromBooking({ ...credit, reviewNote: "Vom Kunden telefonisch bestätigt" }, []).note).toBe("Vom Kunden telefonisch bestätigt");
    expect(bankEditFormFromBooking({ ...credit, reviewNote: "Manuell als Umsatz mit 19 % übernommen." }, []).note).toBe("");
    expect(bankEditFormFromBooking({ ...credit, amount: -42.5, category: undefined, bookingText: "Miete Büro" }, []).amount).toBe("-42,50");
  });
});

describe("saving the bank edit", () => {
  const document = monthDocument({ bookings: [credit], sales: [single] });

  it.each(["", "abc", "0", "0,00"])("refuses the amount %j and changes nothing", (amount) => {
    expect(saveBankEdit(document, "b-in", { ...bankEditFormFromBooking(credit, [single]), amount }, NOW)).toEqual({
      ok: false,
      message: "Bitte einen gültigen Betrag eingeben.",
    });
  });

  it("rebuilds the derived sale for a new amount, text and rate, and records the change", () => {
    const data = saved(document, { amount: "107,00", bookingText: "Gutschrift Meier 2", incomeVatRate: "7", note: "geprüft" });
    const [entry] = data.salesEntries;
    expect(entry).toMatchObject({
      id: "sale-bank-b-in-19",
      periodId: "2026-03",
      date: "2026-03-10",
      description: "Umsatz aus Bankeingang: Gutschrift Meier 2",
      paymentMethod: "Bar",
      vatBreakdown: [{ vatRate: 7, net: 100, vat: 7, gross: 107 }],
    });
    expect(entry.note).toBe("Über Bankbuchung bearbeiten aktualisiert.");
    expect(data.bankTransactions[0]).toMatchObject({ amount: 107, direction: "incoming", note: "geprüft", partner: "Meier GmbH" });
    expect(data.auditLog[0]).toMatchObject({
      entityType: "bank_transaction",
      action: "updated",
      reason: "Bankbuchung manuell bearbeitet",
      entityLabel: "Gutschrift Meier 2",
      periodId: "2026-03",
    });
    expect(data.auditLog[0].changes.map((change) => change.field)).toEqual(["bookingText", "amount", "note"]);
  });

  it("keeps the old lines with an empty rate and books a mix from the three gross fields", () => {
    const kept = saved(monthDocument({ bookings: [credit], sales: [mixed] }), { incomeVatRate: "" });
    expect(kept.salesEntries[0].vatBreakdown).toEqual(mixed.vatBreakdown);
    const mix = saved(document, { amount: "226,00", incomeVatRate: "mixed", incomeGross0: "0", incomeGross7: "107,00", incomeGross19: "119,00" });
    expect(mix.salesEntries[0].vatBreakdown).toEqual([
      { vatRate: 19, net: 100, vat: 19, gross: 119 },
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
    ]);
  });

  it("moves the sale into the month of the new date, adding that month", () => {
    const data = saved(document, { date: "2026-04-02" });
    expect(data.salesEntries[0]).toMatchObject({ periodId: "2026-04", date: "2026-04-02" });
    expect(data.periods.map((period) => period.id)).toContain("2026-04");
    expect(data.bankTransactions[0].periodId).toBe("2026-03");
  });

  it("removes the sale for a negative amount; the recompute then settles the booking as outgoing", () => {
    const linked = receipt({ id: "r-1", grossAmount: 50, bankAllocations: allocations(["b-in", 50]) });
    const data = saved(monthDocument({ bookings: [credit], sales: [single], receipts: [linked] }), { amount: "-119,00" });
    expect(data.salesEntries).toEqual([]);
    expect(data.bankTransactions[0]).toMatchObject({ amount: -119, direction: "outgoing", status: "receipt_missing", receiptId: "r-1" });
  });

  it.each([
    ["a written invoice", { linkedInvoiceId: "rv-inv-1", linkedInvoiceNumber: "RE-2026-001", incomeDocumentSource: "rechnungsvardon" }],
    ["an external invoice", { linkedInvoiceNumber: "EXT-7", incomeDocumentSource: "upload", incomeDocumentAttachmentId: "doc-1", incomeDocumentFileName: "rechnung.pdf" }],
  ])("drops the link to %s when the payment turns outgoing, and records it", (_case, link) => {
    const document = monthDocument({ bookings: [{ ...credit, ...link }], sales: [single] });
    const data = saved(document, { amount: "-119,00" });
    const stored = data.bankTransactions[0];
    for (const key of ["linkedInvoiceId", "linkedInvoiceNumber", "incomeDocumentSource", "incomeDocumentAttachmentId", "incomeDocumentFileName"]) {
      expect(stored).not.toHaveProperty(key);
    }
    expect(data.auditLog[0].changes).toContainEqual({ field: "linkedInvoiceNumber", label: "Rechnung", before: link.linkedInvoiceNumber, after: "-" });

    expect(saved(document, { amount: "120,00" }).bankTransactions[0]).toMatchObject(link);
  });

  it("writes no audit entry when nothing the trail records changed", () => {
    expect(saved(document, { iban: "DE02120300000000202051" }).auditLog).toEqual([]);
  });

  it("names the sale's month and the target month for the guard, which refuses a locked one", () => {
    const april = { ...saved(document, { date: "2026-04-02" }) };
    expect(bankEditPeriods(april, "b-in", { date: "2026-05-01" })).toEqual(["2026-04", "2026-05"]);
    expect(bankEditPeriods(document, "b-in", { date: "2026-03-11" })).toEqual(["2026-03"]);
    expect(bankEditPeriods(monthDocument({ bookings: [credit] }), "b-in", { date: "2026-04-01" })).toEqual([]);

    const lockedApril = { ...april, periods: april.periods.map((period) => (period.id === "2026-04" ? lockPeriod(period, NOW) : period)) };
    expect(checkEditablePeriod(lockedApril, "Bankbuchung bearbeiten", bankEditPeriods(lockedApril, "b-in", { date: "2026-03-10" }))).toEqual({
      ok: false,
      message: "Bankbuchung bearbeiten ist nicht möglich, solange April 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    });
  });

  it("shows the money of the recorded amount change in the money format", () => {
    const data = saved(document, { amount: "120,00" });
    expect(data.auditLog[0].changes).toEqual([{ field: "amount", label: "Betrag", before: euro("119,00 €"), after: euro("120,00 €") }]);
  });
});

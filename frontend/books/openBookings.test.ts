// A bank booking that loses what settled it is open again on every page: the bank list, the
// month's checks and cockpit, the receipts page's tile and the automatic matching all see it, and
// the month's input VAT is that of the receipts left.

import { describe, expect, it } from "vitest";
import type { AppData } from "../data/types";
import { recomputeBankStatus } from "../rules/bankStatus";
import { deleteReceipt, unlinkReceiptFromBooking } from "../receipts/receiptEditing";
import { receiptTiles } from "../receipts/receiptFigures";
import { isMatchableBooking } from "../statements/autoMatching";
import { bankEditFormFromBooking, saveBankEdit } from "../statements/bankEdit";
import { closeWithoutReceipt } from "../statements/bankRules";
import { bookIncomingAsSales } from "../statements/incomingPayments";
import { deriveDocumentFigures } from "./derived";
import { bankListOf } from "./lists";
import { allocations, booking, MARCH, monthDocument, receipt, sale } from "./test-support/documents";

const NOW = new Date("2026-03-20T09:00:00.000Z");

// A fee of 119 € paid by card, balanced by its checked receipt with 19 € input VAT, and 1.190 € of sales.
const fee = booking({ id: "b-fee", amount: -119, bookingText: "Kartenzahlung Bürobedarf" });
const invoice = receipt({ id: "r-fee", supplier: "Büro Kaiser", grossAmount: 119, netAmount: 100, vatAmount: 19, bankAllocations: allocations(["b-fee", 119]) });

function balancedMonth(): AppData {
  const data = monthDocument({ sales: [sale("2026-03", { 19: 1190 })], bookings: [fee], receipts: [invoice] });
  return { ...data, bankTransactions: recomputeBankStatus(data.bankTransactions, data.receipts) };
}

function openFigures(data: AppData, bookingId: string) {
  const figures = deriveDocumentFigures(data, MARCH);
  const stored = data.bankTransactions.find((entry) => entry.id === bookingId)!;
  return {
    status: stored.status,
    list: bankListOf(stored, figures.balances),
    outgoingOpen: figures.month.outgoingOpen,
    openDebits: receiptTiles(figures.scope.receipts, figures.scope.bookings, figures.balances).openDebits,
    matchable: isMatchableBooking(stored, data.receipts),
    kz66: figures.ustva.kz66,
    outgoingCheck: figures.checks.find((check) => check.label === "Ausgänge mit Beleg")?.status,
  };
}

describe("a booking that loses its last receipt", () => {
  it("starts balanced and closed", () => {
    expect(openFigures(balancedMonth(), "b-fee")).toEqual({
      status: "cleared",
      list: "done",
      outgoingOpen: 0,
      openDebits: 0,
      matchable: false,
      kz66: 19,
      outgoingCheck: "ok",
    });
  });

  it.each([
    ["deleting its receipt", (data: AppData) => deleteReceipt(data, "r-fee", NOW), 0, "Beleg wurde gelöscht."],
    ["unlinking its only receipt", (data: AppData) => unlinkReceiptFromBooking(data, "r-fee", "b-fee", NOW), 19, "Belegzuordnung wurde gelöst."],
  ])("is open again after %s", (_road, road, kz66, noteEnd) => {
    const after = road(balancedMonth());
    expect(openFigures(after, "b-fee")).toEqual({
      status: "receipt_missing",
      list: "open",
      outgoingOpen: 1,
      openDebits: 1,
      matchable: true,
      kz66,
      outgoingCheck: "warning",
    });
    expect(after.bankTransactions[0].reviewNote).toBe(
      `Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen. ${noteEnd}`,
    );
  });

  it("is open after a booked incoming payment is edited to a negative amount", () => {
    const credit = booking({ id: "b-in", amount: 119, bookingText: "Gutschrift Meier" });
    const booked = bookIncomingAsSales(monthDocument({ bookings: [credit] }), "b-in", { vatRate: "19", gross0: "", gross7: "", gross19: "" }, NOW);
    if (!booked?.ok) throw new Error(booked ? booked.message : "nicht gebucht");
    expect(booked.data.bankTransactions[0].status).toBe("cleared");
    const stored = booked.data.bankTransactions[0];
    const edited = saveBankEdit(booked.data, "b-in", { ...bankEditFormFromBooking(stored, booked.data.salesEntries), amount: "-119,00" }, NOW);
    if (!edited.ok) throw new Error(edited.message);
    expect(edited.data.salesEntries).toEqual([]);
    expect(openFigures(edited.data, "b-in")).toMatchObject({ status: "receipt_missing", list: "open", outgoingOpen: 1, openDebits: 1, matchable: true });
  });

  it("keeps the user's own decision: closed without input VAT stays closed when its receipt goes", () => {
    const closed = closeWithoutReceipt(balancedMonth(), "b-fee", NOW)!;
    const after = deleteReceipt(closed, "r-fee", NOW);
    expect(openFigures(after, "b-fee")).toMatchObject({ status: "cleared", list: "done", outgoingOpen: 0, openDebits: 0, matchable: false });
  });
});

describe("incoming payments counted as sales", () => {
  const credits = [119, 238, 357].map((amount, index) => booking({ id: `b-in-${index + 1}`, amount, bookingText: `Gutschrift ${index + 1}` }));
  const unbooked = booking({ id: "b-in-open", amount: 50, bookingText: "Gutschrift offen" });

  function bookedMonth(): AppData {
    let data = monthDocument({ bookings: [...credits, unbooked] });
    for (const credit of credits) {
      const booked = bookIncomingAsSales(data, credit.id, { vatRate: "19", gross0: "", gross7: "", gross19: "" }, NOW);
      if (!booked?.ok) throw new Error("nicht gebucht");
      data = booked.data;
    }
    return data;
  }

  it("counts only the payment not booked as sales in the cockpit, the dashboard and the year overview", () => {
    const data = bookedMonth();
    const figures = deriveDocumentFigures(data, MARCH);
    expect(figures.cockpit.steps.find((step) => step.key === "sales-source")?.detail).toBe(
      "1 Eingangsbuchung(en) sind importiert und werden aktuell nicht automatisch als Umsatz gezählt.",
    );
    const openOnBankPage = data.bankTransactions.filter((entry) => bankListOf(entry, figures.balances) === "open").length;
    expect(openOnBankPage).toBe(1);
    expect(figures.sums.incomingNew).toBe(openOnBankPage);
    expect(figures.year.rows[2].openItems).toBe(openOnBankPage);
  });

  it("says nothing about uncounted payments once all are booked", () => {
    const data = bookedMonth();
    const withoutOpen = { ...data, bankTransactions: data.bankTransactions.filter((entry) => entry.id !== "b-in-open") };
    expect(deriveDocumentFigures(withoutOpen, MARCH).cockpit.steps.find((step) => step.key === "sales-source")?.detail).toBe(
      "Keine Hinweise auf doppelt gezählte Umsätze.",
    );
  });
});

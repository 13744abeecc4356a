import { describe, expect, it } from "vitest";
import { emptyReceiptAssignForm, receiptFormFromBooking, type ReceiptAssignForm } from "../receipts/receiptWork";
import { allocations, booking, monthDocument, receipt } from "../books/test-support/documents";
import { bookWithoutReceipt, ignoreDebit, receiptAssignFigures, withoutReceiptRefusal } from "./receiptAssign";

const NOW = new Date("2026-03-20T09:00:00.000Z");
const euro = (text: string) => text.replace(/ €/g, "\u00a0€");
const debit = booking({ id: "b-1", amount: -100, bookingText: "Lastschrift Papier", status: "receipt_missing", note: "alte Notiz" });
const sixty = receipt({ id: "r-60", grossAmount: 60, supplier: "Papier AG", bankAllocations: allocations(["b-1", 60]) });

const form = (fields: Partial<ReceiptAssignForm>): ReceiptAssignForm => ({ ...receiptFormFromBooking(debit, []), ...fields });

describe("the receipt-assign figures", () => {
  it("prefills the rest of a booking with 60 € linked, and over-allocates it with 50", () => {
    expect(receiptFormFromBooking(debit, [sixty]).gross).toBe("40,00");
    const over = receiptAssignFigures(form({ gross: "50" }), debit, [sixty]);
    expect(over).toMatchObject({ linkedTotal: 60, bookingReceiptTotal: 110, rest: 10, overAllocated: true, ready: false });
  });

  it.each([
    ["35 against the rest of 40", [sixty], "35", { rest: 5, overAllocated: false, ready: true }],
    ["120 on a booking without receipts", [], "120", { rest: 20, overAllocated: false, ready: true }],
    ["nothing typed", [], "", { ready: false }],
  ])("%s", (_case, receipts, gross, expected) => {
    expect(receiptAssignFigures(form({ gross }), debit, receipts)).toMatchObject(expected);
  });

  it("refuses to book by hand what does not add up or leaves a rest", () => {
    expect(withoutReceiptRefusal(receiptAssignFigures(form({ gross: "35" }), debit, [sixty]))).toEqual({
      message: euro("Bitte Betrag prüfen. Bankbetrag und manuelle Buchung weichen um 5,00 € ab."),
      issues: [euro("Differenz 5,00 €")],
    });
    const mixedWithoutSplit = form({ gross: "100", vatRate: "mixed", net: "50", vat: "10" });
    expect(withoutReceiptRefusal(receiptAssignFigures(mixedWithoutSplit, debit, []))).toEqual({
      message: "Bitte Netto, Umsatzsteuer und Brutto prüfen. Die manuelle Buchung ist rechnerisch nicht plausibel.",
      issues: ["Rechnung unplausibel"],
    });
    expect(withoutReceiptRefusal(receiptAssignFigures(form({ gross: "100,50" }), debit, []))).toBeUndefined();
  });
});

describe("booking an outgoing booking without a receipt", () => {
  const debit119 = { ...debit, amount: -119 };
  const document = monthDocument({ bookings: [debit119] });

  it.each([
    ["19", "Manuell ohne Beleg mit 19 % gebucht. Vorsteuer 19,00 €.", 19, "19 %"],
    ["0", "Manuell ohne Beleg gebucht. Keine Vorsteuer.", 0, "0 %"],
  ])("at %s %% books the input VAT with its review note and audit entry", (vatRate, reviewNote, vatAmount, rateText) => {
    const data = bookWithoutReceipt(document, "b-1", { ...emptyReceiptAssignForm(), bankTransactionId: "b-1", gross: "119,00", vatRate }, NOW);
    const [stored] = data.bankTransactions;
    expect(stored).toMatchObject({
      status: "cleared",
      note: "alte Notiz",
      reviewNote: euro(reviewNote),
      manualInputVat: { grossAmount: 119, vatAmount, vatRate: Number(vatRate), bookedAt: NOW.toISOString() },
    });
    expect(stored.manualInputVat?.vatSplit).toBeUndefined();
    expect(data.auditLog[0]).toMatchObject({ action: "booked", reason: "Manuell ohne Beleg gebucht" });
    expect(data.auditLog[0].changes.slice(-2)).toEqual([
      { field: "vatRate", label: "Steuersatz", before: "-", after: rateText },
      { field: "vatAmount", label: "Vorsteuer", before: "-", after: euro(`${vatAmount},00 €`) },
    ]);
  });

  it("keeps a mix's split and the form's note", () => {
    const mix = { ...emptyReceiptAssignForm(), vatRate: "mixed", gross0: "", gross7: "10,70", gross19: "108,30", note: "Kasse" };
    const [stored] = bookWithoutReceipt(document, "b-1", mix, NOW).bankTransactions;
    expect(stored.note).toBe("Kasse");
    expect(stored.manualInputVat).toMatchObject({ grossAmount: 119, vatRate: "mixed", note: "Kasse", vatSplit: { gross7: 10.7, gross19: 108.3 } });
    expect(stored.reviewNote).toBe(euro("Manuell ohne Beleg gebucht. Mix: 0 % 0,00 €, 7 % 10,70 €, 19 % 108,30 €. Vorsteuer 17,99 €."));
  });

  it("loses the manual input VAT of a partly covered booking at the next recompute, as the rules keep it", async () => {
    const { recomputeBankStatus } = await import("../rules/bankStatus");
    const data = bookWithoutReceipt(monthDocument({ bookings: [debit], receipts: [sixty] }), "b-1", form({ gross: "40,00" }), NOW);
    expect(data.bankTransactions[0].manualInputVat?.grossAmount).toBe(40);
    const [after] = recomputeBankStatus(data.bankTransactions, data.receipts);
    expect(after.manualInputVat).toBeUndefined();
    expect(after.status).toBe("receipt_missing");
  });
});

describe("ignoring an outgoing booking", () => {
  it("makes its receipts not deductible, keeps their links and records the status change", () => {
    const noted = { ...sixty, note: "  " };
    const other = receipt({ id: "r-other", grossAmount: 10 });
    const data = ignoreDebit(monthDocument({ bookings: [debit], receipts: [noted, other] }), "b-1", NOW);
    expect(data.receipts[0]).toMatchObject({ status: "not_deductible", bankAllocations: sixty.bankAllocations });
    expect(data.receipts[0]).not.toHaveProperty("note");
    expect(data.receipts[1]).toBe(other);
    expect(data.bankTransactions[0]).toMatchObject({
      status: "ignored",
      reviewNote: "Bewusst ignoriert: privat, doppelt oder nicht betriebsrelevant. Zugeordnete Belege werden nicht für die Vorsteuer genutzt.",
    });
    expect(data.auditLog[0]).toMatchObject({
      action: "status_changed",
      reason: "Bankbuchung bewusst ignoriert",
      changes: [{ field: "status", label: "Status", before: "Beleg fehlt", after: "Ignoriert" }],
    });
  });
});

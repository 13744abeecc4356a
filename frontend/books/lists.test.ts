import { describe, expect, it } from "vitest";
import { editorHasContent, receiptBankLinks, receiptForBookingState, receiptFormFigures, salesPreview } from "./formFigures";
import { invoiceCandidates, type CandidateInvoice } from "./lists";
import { allocations, booking, receipt } from "./test-support/documents";

const invoice = (fields: Partial<CandidateInvoice> & { id: string; gross: number }): CandidateInvoice => ({
  customerId: "c1",
  invoiceNumber: "RE-2026-001",
  invoiceDate: "2026-03-01",
  status: "sent",
  items: [{ quantity: 1, unitPrice: fields.gross / 1.19, vatRate: 19 }],
  ...fields,
});

describe("written invoices for an incoming payment", () => {
  const payment = booking({ id: "in", amount: 1190, date: "2026-03-04", bookingText: "Gutschrift", reference: "RE-2026-004" });
  const customers = [{ id: "c1", companyName: "Kaffee Rösterei GmbH", contactName: "Jana Berg", email: "jana@roesterei.de" }];

  it("scores number, amount, date and status: 42 + 40 + 8 + 5, plus the customer's share of 28", () => {
    const [best, other] = invoiceCandidates(
      payment,
      [invoice({ id: "x", gross: 500, invoiceNumber: "RE-2026-001" }), invoice({ id: "inv4", gross: 1190, invoiceNumber: "RE-2026-004" })],
      customers,
    );
    expect(best).toMatchObject({ score: 95, amountDelta: 0, reasons: ["Rechnungsnummer erkannt", "Betrag passt", "Zahlung nach Rechnung"] });
    expect(best.invoice.id).toBe("inv4");
    expect(other.invoice.id).toBe("x");

    const named = { ...payment, partner: "KAFFEE ROESTEREI GMBH INH J BERG" };
    expect(invoiceCandidates(named, [invoice({ id: "inv4", gross: 1190, invoiceNumber: "RE-2026-004" })], customers)[0]).toMatchObject({
      score: 100,
      reasons: ["Rechnungsnummer erkannt", "Betrag passt", "Kunde passt", "Zahlung nach Rechnung"],
    });
  });

  it("names a near amount, and ranks by search score when searching", () => {
    const near = invoiceCandidates(payment, [invoice({ id: "near", gross: 1180, invoiceNumber: "A-1" })], customers)[0];
    expect(near.reasons).toContain("Betrag nahe dran (10,00\u00a0€ Diff.)");
    const found = invoiceCandidates(payment, [invoice({ id: "a", gross: 20 }), invoice({ id: "b", gross: 30, customerId: "none" })], customers, "röster");
    expect(found.map((candidate) => candidate.invoice.id)).toEqual(["a"]);
    expect(found[0]).toMatchObject({ matchedText: "Kaffee Rösterei GmbH" });
  });
});

describe("running figures of the receipt forms", () => {
  it("takes the split for a mixed receipt and the rate otherwise", () => {
    const mixed = receiptFormFigures({ vatRate: "mixed", gross: "", net: "", vat: "", split: { gross0: "10", gross7: "10,70", gross19: "11,90" } });
    expect(mixed).toMatchObject({ rate: "mixed", effectiveGross: 32.6, net: 30, vat: 2.6, arithmeticDifference: 0 });
    const typed = receiptFormFigures({ vatRate: "mixed", gross: "50", net: "40", vat: "5", split: {} });
    expect(typed).toMatchObject({ effectiveGross: 50, net: 40, vat: 5, arithmeticDifference: 5 });
    expect(receiptFormFigures({ vatRate: "19", gross: "1.190,00", net: "", vat: "" })).toMatchObject({ rate: 19, net: 1000, vat: 190 });
  });

  it("adds the receipt to what the booking already has, leaving out the edited receipt", () => {
    const out = booking({ id: "b", amount: -100 });
    const stored = [receipt({ id: "r1", grossAmount: 60, bankAllocations: allocations(["b", 60]) })];
    const forBooking = receiptFormFigures({ vatRate: "19", gross: "45", net: "", vat: "" }, out, stored);
    expect(forBooking).toMatchObject({ bookingReceiptTotal: 105, bookingDifference: -5 });
    expect(receiptForBookingState(forBooking, out, stored, "", [])).toEqual({ overAllocated: true, ready: false, needsManualReview: false });
    const fits = receiptFormFigures({ vatRate: "19", gross: "40", net: "", vat: "" }, out, stored);
    expect(receiptForBookingState(fits, out, stored, "", ["Lieferant nicht sicher"])).toEqual({
      overAllocated: false,
      ready: true,
      needsManualReview: true,
    });
    expect(receiptFormFigures({ vatRate: "19", gross: "70", net: "", vat: "" }, out, stored, "r1").bookingReceiptTotal).toBe(70);
  });

  it("lists the bookings of an edited receipt, the older link included", () => {
    const bookings = [booking({ id: "b1", amount: -30 }), booking({ id: "b2", amount: -20 })];
    const links = receiptBankLinks(receipt({ id: "r", grossAmount: 50, bankAllocations: allocations(["b1", 30]), bankTransactionId: "gone" }), bookings);
    expect(links.map((link) => [link.bankTransactionId, link.amount, Boolean(link.booking)])).toEqual([
      ["b1", 30, true],
      ["gone", 50, false],
    ]);
    expect(editorHasContent({}, receiptFormFigures({ vatRate: "19", gross: "", net: "", vat: "" }))).toBe(false);
    expect(editorHasContent({ supplier: "Metro" }, receiptFormFigures({ vatRate: "19", gross: "", net: "", vat: "" }))).toBe(true);
  });

  it("previews the sales entry of the sales form", () => {
    const entry = salesPreview("2026-03", {
      entryType: "month",
      date: "2026-03-31",
      description: "Monatsumsatz März 2026",
      paymentMethod: "Bar",
      vatRate: "7",
      gross: "1.070,00",
      note: "",
    });
    expect(entry).toMatchObject({ periodId: "2026-03", entryType: "month", net7: 1000, vat7: 70, totalGross: 1070 });
  });
});

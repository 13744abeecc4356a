import { describe, expect, it } from "vitest";
import type { BankTransaction, ManualInputVat, SalesEntry } from "../data/types";
import { transactionBalance } from "./allocation";
import {
  allocateReceipt,
  bookingNeedsReceipt,
  customerNameSimilarity,
  isSaleFromBooking,
  recomputeBankStatus,
  reconciliationStatus,
  reconciliationStatusLabel,
  removeBookingAllocation,
  saleOfBooking,
} from "./bankStatus";
import { allocations, booking, receipt } from "./test-support/records";

const manualInputVat: ManualInputVat = { grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19, bookedAt: "2026-03-20T09:00:00.000Z" };

describe("reconciliationStatusLabel", () => {
  it.each([
    ["balanced", "ausgeglichen"],
    ["unchecked", "Beleg noch ungeprüft"],
    ["partial", "teilweise / Differenz"],
    ["manual_bank_booking", "manuell ohne Beleg gebucht"],
    ["no_input_vat", "ohne Vorsteuer abgeschlossen"],
    ["missing", "Beleg fehlt"],
  ] as const)("reconciliation status %s reads %s", (status, label) => {
    expect(reconciliationStatusLabel(status)).toBe(label);
  });
});

describe("recomputeBankStatus", () => {
  const recomputeOne = (entry: BankTransaction, receipts: Parameters<typeof recomputeBankStatus>[1]) => {
    const [result] = recomputeBankStatus([entry], receipts);
    return { result, reconciliation: reconciliationStatus(result, transactionBalance(result, receipts)) };
  };

  it.each([
    [
      [["checked", 99.5]],
      "cleared",
      "1 Beleg(e) zugeordnet. Summe 99,50\u00a0€ passt zur Bankbuchung.",
      "balanced",
    ],
    [
      [["checked", 98.9]],
      "receipt_missing",
      "1 Beleg(e) zugeordnet: 98,90\u00a0€ von 100,00\u00a0€. Rest/Differenz 1,10\u00a0€.",
      "partial",
    ],
    [
      [["checked", 60], ["new", 40]],
      "new",
      "2 Beleg(e) zugeordnet. Summe passt, aber mindestens ein Beleg ist noch nicht geprüft.",
      "unchecked",
    ],
    [
      [["checked", 70], ["not_deductible", 50]],
      "receipt_missing",
      "2 Beleg(e) zugeordnet: 120,00\u00a0€ von 100,00\u00a0€. Rest/Differenz -20,00\u00a0€.",
      "partial",
    ],
    [
      [["new", 70], ["checked", 50]],
      "receipt_missing",
      "2 Beleg(e) zugeordnet: 120,00\u00a0€ von 100,00\u00a0€. Rest/Differenz -20,00\u00a0€.",
      "unchecked",
    ],
  ] as const)("receipts %j on a booking of -100 give %s", (linked, status, reviewNote, reconciliation) => {
    const receipts = linked.map(([receiptStatus, amount], index) =>
      receipt({ id: `r${index + 1}`, grossAmount: amount, status: receiptStatus, bankAllocations: allocations(["b1", amount]) }),
    );
    const entry = booking({ id: "b1", amount: -100, status: "cleared", receiptId: "gone", manualInputVat });
    const outcome = recomputeOne(entry, receipts);
    expect(outcome.result).toEqual({ ...booking({ id: "b1", amount: -100 }), status, reviewNote, receiptId: "r1" });
    expect(outcome.reconciliation).toBe(reconciliation);
  });

  it("asks for a receipt when none is linked", () => {
    const entry = booking({ id: "b1", amount: -100, status: "new", receiptId: "gone", reviewNote: "Manuell erfasst." });
    const outcome = recomputeOne(entry, [receipt({ id: "r1", grossAmount: 100, bankAllocations: allocations(["b2", 100]) })]);
    expect(outcome.result).toEqual({
      ...booking({ id: "b1", amount: -100 }),
      status: "receipt_missing",
      reviewNote: "Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen.",
    });
    expect(outcome.reconciliation).toBe("missing");
  });

  it("keeps a booking closed without input VAT or booked by hand cleared until a receipt is linked", () => {
    const closed = booking({
      id: "b1",
      amount: -100,
      status: "cleared",
      reviewNote: "Bewusst ohne Vorsteuer abgeschlossen. Kein Beleg/Vorsteuerabzug für die UStVA. Belegzuordnung wurde gelöst.",
    });
    const byHand = booking({ id: "b2", amount: -119, status: "cleared", reviewNote: "Manuell gebucht.", manualInputVat });
    let bookings = recomputeBankStatus(recomputeBankStatus([closed, byHand], []), []);
    expect(bookings).toEqual([closed, byHand]);
    expect(bookings.map((entry) => reconciliationStatus(entry, transactionBalance(entry, [])))).toEqual(["no_input_vat", "manual_bank_booking"]);

    const receipts = [receipt({ id: "r1", grossAmount: 119, bankAllocations: allocations(["b2", 119]) })];
    bookings = recomputeBankStatus(bookings, receipts);
    expect(bookings[1]).not.toHaveProperty("manualInputVat");
    expect(bookings[1]).toMatchObject({ status: "cleared", receiptId: "r1" });
  });

  it.each([
    ["cleared by its receipts", { receiptId: "r1", reviewNote: "1 Beleg(e) zugeordnet. Summe 100,00\u00a0€ passt zur Bankbuchung." }],
    ["booked as sales before its amount turned negative", { reviewNote: "Manuell als Umsatz mit 19 % übernommen." }],
    ["cleared without any note", {}],
  ])("opens a booking %s again once it has no receipt", (_case, fields) => {
    const [result] = recomputeBankStatus([booking({ id: "b1", amount: -100, status: "cleared", ...fields })], []);
    expect(result).toMatchObject({
      status: "receipt_missing",
      reviewNote: "Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen.",
    });
    expect(result).not.toHaveProperty("receiptId");
    expect(bookingNeedsReceipt(result, [])).toBe(true);
  });

  it("leaves incoming and ignored bookings as they are, whatever receipts point to them", () => {
    const incoming = booking({ id: "in", amount: 500, status: "new" });
    const ignored = booking({ id: "ign", amount: -80, status: "ignored", reviewNote: "Privat." });
    const receipts = [
      receipt({ id: "r1", grossAmount: 500, bankAllocations: allocations(["in", 500]) }),
      receipt({ id: "r2", grossAmount: 80, bankTransactionId: "ign" }),
    ];
    const result = recomputeBankStatus([incoming, ignored], receipts);
    expect(result[0]).toBe(incoming);
    expect(result[1]).toBe(ignored);
  });

  it("links the first receipt in receipt-list order and counts the older single link", () => {
    const receipts = [
      receipt({ id: "r-other", grossAmount: 10, bankAllocations: allocations(["b9", 10]) }),
      receipt({ id: "r-legacy", grossAmount: 30, bankTransactionId: "b1" }),
      receipt({ id: "r-new", grossAmount: 70, bankAllocations: allocations(["b1", 70]) }),
    ];
    const [result] = recomputeBankStatus([booking({ id: "b1", amount: -100 })], receipts);
    expect(result).toMatchObject({ status: "cleared", receiptId: "r-legacy" });
  });
});

describe("bookingNeedsReceipt", () => {
  const checked100 = receipt({ id: "r1", grossAmount: 100, bankAllocations: allocations(["b1", 100]) });
  const unchecked100 = { ...checked100, status: "new" };

  it.each([
    ["incoming", booking({ id: "b1", amount: 100 }), [], false],
    ["zero", booking({ id: "b1", amount: 0 }), [], false],
    ["cleared without receipt", booking({ id: "b1", amount: -100, status: "cleared" }), [], false],
    ["ignored", booking({ id: "b1", amount: -100, status: "ignored" }), [], false],
    ["without receipt", booking({ id: "b1", amount: -100 }), [], true],
    ["balanced", booking({ id: "b1", amount: -100, status: "new" }), [checked100], false],
    ["with an unchecked receipt", booking({ id: "b1", amount: -100, status: "new" }), [unchecked100], true],
    ["short by 1.01", booking({ id: "b1", amount: -101.01 }), [checked100], true],
  ])("%s: %s", (_case, entry, receipts, expected) => {
    expect(bookingNeedsReceipt(entry, receipts)).toBe(expected);
  });
});

describe("allocateReceipt", () => {
  const NOTE = "Automatisch mit Kontoauszug abgeglichen.";
  const now = new Date("2026-03-20T08:30:00.000Z");

  it("spreads a receipt of 50 over two bookings of -30 as 30 and 20", () => {
    const first = booking({ id: "b1", amount: -30 });
    const second = booking({ id: "b2", amount: -30 });
    const original = receipt({ id: "r1", grossAmount: 50, status: "new" });
    const once = allocateReceipt(original, first, [original], NOTE, now);
    expect(once.bankAllocations).toEqual([
      { id: expect.stringMatching(/^receipt-bank-allocation-b1-1773995400000-[0-9a-z]{5}$/), bankTransactionId: "b1", amount: 30, createdAt: "2026-03-20T08:30:00.000Z", note: NOTE },
    ]);
    expect(once.status).toBe("checked");
    const twice = allocateReceipt(once, second, [once], NOTE, now);
    expect(twice.bankAllocations?.map((entry) => [entry.bankTransactionId, entry.amount])).toEqual([
      ["b1", 30],
      ["b2", 20],
    ]);
    expect(original).not.toHaveProperty("bankAllocations");
  });

  it("adds to the one allocation when the same booking is allocated twice", () => {
    const outgoing = booking({ id: "b1", amount: -30 });
    const once = allocateReceipt(receipt({ id: "r1", grossAmount: 50 }), outgoing, [], "erst", now);
    const twice = allocateReceipt(once, outgoing, [once], "dann", now);
    expect(twice.bankAllocations).toEqual([{ ...once.bankAllocations?.[0], amount: 50, note: "dann" }]);
  });

  it("allocates the booking's open rest when other receipts cover part of it", () => {
    const outgoing = booking({ id: "b1", amount: -100 });
    const other = receipt({ id: "r-other", grossAmount: 60, bankAllocations: allocations(["b1", 60]) });
    const next = receipt({ id: "r-next", grossAmount: 80 });
    const result = allocateReceipt(next, outgoing, [other, next], NOTE, now);
    expect(result.bankAllocations?.map((entry) => entry.amount)).toEqual([40]);
  });

  it("keeps not deductible, drops the older link and leaves nothing to allocate unchanged", () => {
    const outgoing = booking({ id: "b1", amount: -40 });
    const privateReceipt = receipt({ id: "r1", grossAmount: 40, status: "not_deductible", bankTransactionId: "b-old" });
    const result = allocateReceipt(privateReceipt, outgoing, [privateReceipt], NOTE, now);
    expect(result.status).toBe("not_deductible");
    expect(result).not.toHaveProperty("bankTransactionId");
    expect(result.bankAllocations?.map((entry) => [entry.bankTransactionId, entry.amount])).toEqual([["b1", 40]]);

    const empty = receipt({ id: "r2", grossAmount: 0, status: "new" });
    expect(allocateReceipt(empty, outgoing, [empty], NOTE, now)).toBe(empty);
  });
});

describe("removeBookingAllocation", () => {
  it.each([
    [
      "drops every allocation to the booking and keeps the others",
      receipt({ id: "r", grossAmount: 90, bankAllocations: allocations(["b1", 30], ["b2", 30], ["b1", 30]) }),
      { bankAllocations: [allocations(["b1", 30], ["b2", 30])[1]] },
    ],
    [
      "removes the list when nothing is left",
      receipt({ id: "r", grossAmount: 30, bankAllocations: allocations(["b1", 30]) }),
      {},
    ],
    ["removes the older link to the booking", receipt({ id: "r", grossAmount: 30, bankTransactionId: "b1" }), {}],
    ["keeps the older link to another booking", receipt({ id: "r", grossAmount: 30, bankTransactionId: "b2" }), { bankTransactionId: "b2" }],
  ])("%s", (_case, original, links) => {
    const { bankAllocations: _allocations, bankTransactionId: _link, ...rest } = original;
    expect(removeBookingAllocation({ ...original, status: "checked" }, "b1")).toEqual({ ...rest, status: "checked", ...links });
  });
});

describe("sales entries from a booking", () => {
  const entry = (id: string) => ({ id }) as SalesEntry;

  it.each([
    ["sale-bank-b1-document", true],
    ["sale-bank-b1-invoice-rv-inv-1773532800000", true],
    ["sale-bank-b1-19", true],
    ["sale-bank-b1-mixed", true],
    ["sale-bank-b1-dup-2-document", false],
    ["sale-bank-b10-document", false],
    ["sale-bank-b1-", false],
    ["sale-1773532800000", false],
  ])("%s belongs to booking b1: %s", (id, expected) => {
    expect(isSaleFromBooking("b1", entry(id))).toBe(expected);
  });

  it("finds the first entry of the booking", () => {
    const entries = [entry("sale-1"), entry("sale-bank-b1-dup-2-7"), entry("sale-bank-b1-7"), entry("sale-bank-b1-document")];
    expect(saleOfBooking("b1", entries)).toBe(entries[2]);
    expect(saleOfBooking("b2", entries)).toBeUndefined();
  });
});

describe("customerNameSimilarity", () => {
  it.each([
    ["Kaffee Rösterei GmbH", "Lastschrift KAFFEE ROESTEREI 12", 2 / 3],
    ["Müller", "SEPA MUELLERBAU", 1],
    ["AB CD", "AB CD", 0],
    ["Kaffee Rösterei", "", 0],
    ["", "Kaffee", 0],
  ])("%j in %j is %s", (name, text, expected) => {
    expect(customerNameSimilarity(name, text)).toBeCloseTo(expected, 10);
  });
});

import { describe, expect, it } from "vitest";
import {
  allocatedAmount,
  isAllocatedTo,
  isFullyAllocated,
  openReceiptAmount,
  receiptsByBooking,
  transactionBalance,
} from "./allocation";
import { allocations, booking, receipt } from "./test-support/records";

describe("allocated and open amounts of a receipt", () => {
  it("counts negative allocations as 0 and lets allocations override the older link", () => {
    const split = receipt({ id: "r", grossAmount: 100, bankTransactionId: "b-old", bankAllocations: allocations(["b1", 60], ["b2", -5]) });
    expect(allocatedAmount(split, "b1")).toBe(60);
    expect(allocatedAmount(split, "b2")).toBe(0);
    expect(isAllocatedTo(split, "b2")).toBe(false);
    expect(allocatedAmount(split, "b-old")).toBe(0);
    expect(openReceiptAmount(split)).toBe(40);
    expect(isFullyAllocated(split)).toBe(false);
  });

  it("reads the older single link as the whole gross when there are no allocations", () => {
    for (const bankAllocations of [undefined, []]) {
      const linked = receipt({ id: "r", grossAmount: 49.9, bankTransactionId: "b1", bankAllocations });
      expect(allocatedAmount(linked, "b1")).toBe(49.9);
      expect(allocatedAmount(linked, "b2")).toBe(0);
      expect(openReceiptAmount(linked)).toBe(0);
      expect(isFullyAllocated(linked)).toBe(true);
    }
    expect(openReceiptAmount(receipt({ id: "r", grossAmount: 49.9 }))).toBe(49.9);
  });

  it("sums the allocations of one booking and rounds to cents", () => {
    const twice = receipt({ id: "r", grossAmount: 0.3, bankAllocations: allocations(["b1", 0.1], ["b1", 0.2]) });
    expect(allocatedAmount(twice, "b1")).toBe(0.3);
    expect(openReceiptAmount(twice)).toBe(0);
  });

  it.each([
    [99.99, true],
    [99.98, false],
    [100, true],
    [120, true],
  ])("a receipt of 100 with %s allocated is fully allocated: %s", (amount, expected) => {
    expect(isFullyAllocated(receipt({ id: "r", grossAmount: 100, bankAllocations: allocations(["b1", amount]) }))).toBe(expected);
  });

  it("never gives a negative open amount", () => {
    expect(openReceiptAmount(receipt({ id: "r", grossAmount: 100, bankAllocations: allocations(["b1", 120]) }))).toBe(0);
  });
});

describe("transactionBalance", () => {
  const outgoing = booking({ id: "b1", amount: -100 });

  it.each([
    ["checked", 100.9, 0.9, -0.9, true],
    ["checked", 101, 1, -1, true],
    ["checked", 101.01, 1.01, -1.01, false],
    ["checked", 99, 1, 1, true],
    ["checked", 98.99, 1.01, 1.01, false],
    ["not_deductible", 100, 0, 0, true],
    ["new", 100, 0, 0, false],
  ])("a %s receipt allocated %s: delta %s, remaining %s, balanced %s", (status, amount, delta, remaining, balanced) => {
    const linked = receipt({ id: "r1", grossAmount: amount, status, bankAllocations: allocations(["b1", amount]) });
    const balance = transactionBalance(outgoing, [linked]);
    expect(balance).toMatchObject({ delta, remainingAmount: remaining, isBalanced: balanced, receiptCount: 1 });
    expect(balance.hasUncheckedReceipts).toBe(status === "new");
  });

  it("is not balanced without receipts", () => {
    expect(transactionBalance(outgoing, [])).toEqual({
      transactionId: "b1",
      receiptIds: [],
      receiptCount: 0,
      receiptGrossTotal: 0,
      receiptVatTotal: 0,
      delta: 100,
      remainingAmount: 100,
      hasUncheckedReceipts: false,
      isBalanced: false,
    });
  });

  it("takes the input VAT share of each allocated part and none of private receipts", () => {
    const receipts = [
      receipt({ id: "other", grossAmount: 50, vatAmount: 5, bankAllocations: allocations(["b2", 50]) }),
      // 59.50 of 119 with 19 VAT: half the VAT.
      receipt({ id: "half", grossAmount: 119, vatAmount: 19, bankAllocations: allocations(["b1", 59.5]) }),
      receipt({ id: "private", grossAmount: 30, vatAmount: 4.79, status: "not_deductible", bankAllocations: allocations(["b1", 30]) }),
      // More allocated than the gross still counts the VAT once.
      receipt({ id: "over", grossAmount: 10, vatAmount: 1.6, bankAllocations: allocations(["b1", 12]) }),
      receipt({ id: "legacy", grossAmount: 0.5, vatAmount: 0.08, bankTransactionId: "b1" }),
    ];
    const balance = transactionBalance(outgoing, receipts);
    expect(balance.receiptIds).toEqual(["half", "private", "over", "legacy"]);
    expect(balance.receiptGrossTotal).toBe(102);
    expect(balance.receiptVatTotal).toBe(11.18);
    expect(balance.remainingAmount).toBe(-2);
    expect(balance.isBalanced).toBe(false);
  });

  it("gives the same balances over the index of receipts by booking as over the whole list", () => {
    const receipts = [
      receipt({ id: "a", grossAmount: 80, bankAllocations: allocations(["b1", 30], ["b2", 20], ["b1", 30]) }),
      receipt({ id: "b", grossAmount: 20, status: "new", bankTransactionId: "b2" }),
      receipt({ id: "c", grossAmount: 40, bankTransactionId: "b3", bankAllocations: allocations(["b1", 40]) }),
    ];
    const index = receiptsByBooking(receipts);
    expect(index.get("b1")?.map((entry) => entry.id)).toEqual(["a", "c"]);
    expect(index.has("b3")).toBe(false);
    for (const id of ["b1", "b2", "b3"]) {
      const entry = booking({ id, amount: -100 });
      expect(transactionBalance(entry, index.get(id) ?? [])).toEqual(transactionBalance(entry, receipts));
    }
  });
});

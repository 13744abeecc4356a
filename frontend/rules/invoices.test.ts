import { describe, expect, it } from "vitest";
import { addDays, effectiveInvoiceStatus, invoiceTotals, openInvoiceTotal, openInvoices, type InvoiceDueFigures } from "./invoices";

describe("invoiceTotals", () => {
  it.each([
    [[], { net: 0, vat: 0, gross: 0 }],
    [[{ quantity: 2, unitPrice: 50, vatRate: 19 }], { net: 100, vat: 19, gross: 119 }],
    [
      [
        { quantity: 3, unitPrice: 0.333, vatRate: 19 },
        { quantity: 1, unitPrice: 10, vatRate: 7 },
      ],
      // Line amounts stay unrounded: 0.999 net, 0.18981 VAT; each running sum is rounded.
      { net: 11, vat: 0.89, gross: 11.89 },
    ],
    [[{ quantity: 1, unitPrice: 0.125, vatRate: 0 }], { net: 0.13, vat: 0, gross: 0.13 }],
    [[{ quantity: -1, unitPrice: 100, vatRate: 19 }], { net: -100, vat: -19, gross: -119 }],
  ])("items %j give %j", (items, expected) => {
    expect(invoiceTotals(items)).toEqual(expected);
  });
});

describe("addDays", () => {
  it.each([
    ["2026-03-01", 14, "2026-03-15"],
    ["2026-03-28", 1, "2026-03-29"],
    // The daylight-saving change in Berlin (29 March 2026) moves no day.
    ["2026-03-29", 1, "2026-03-30"],
    ["2026-10-24", 2, "2026-10-26"],
    ["2028-02-28", 1, "2028-02-29"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-15", -15, "2026-02-28"],
    ["2026-03-15", 0, "2026-03-15"],
    ["2026-03-15T10:00:00.000Z", 1, "2026-03-16"],
    ["2026-02-30", 1, ""],
    ["kein Datum", 3, ""],
    ["", 3, ""],
  ])("addDays(%j, %s) = %j", (date, days, expected) => {
    expect(addDays(date, days)).toBe(expected);
  });
});

function invoice(status: string, invoiceDate = "2026-03-01", paymentTermsDays = 14, gross = 119): InvoiceDueFigures {
  return { status, invoiceDate, paymentTermsDays, items: [{ quantity: 1, unitPrice: gross / 1.19, vatRate: 19 }] };
}

describe("effectiveInvoiceStatus", () => {
  it.each([
    // Due 2026-03-15: overdue from local midnight after it (23:00 UTC in winter time).
    ["2026-03-15T22:59:59.999Z", "sent"],
    ["2026-03-15T23:00:00.000Z", "overdue"],
    ["2026-03-01T00:00:00.000Z", "sent"],
  ])("a sent invoice of 2026-03-01 with 14 days at %s is %s", (now, expected) => {
    expect(effectiveInvoiceStatus(invoice("sent"), new Date(now))).toBe(expected);
  });

  it("uses local midnight on a daylight-saving day", () => {
    // Due 2026-03-29 (clocks go forward); the next local midnight is 22:00 UTC in summer time.
    const sent = invoice("sent", "2026-03-15", 14);
    expect(effectiveInvoiceStatus(sent, new Date("2026-03-29T21:59:59.999Z"))).toBe("sent");
    expect(effectiveInvoiceStatus(sent, new Date("2026-03-29T22:00:00.000Z"))).toBe("overdue");
  });

  it.each(["paid", "draft", "finalized", "cancelled"])("keeps %s however late", (status) => {
    expect(effectiveInvoiceStatus(invoice(status), new Date("2030-01-01T00:00:00Z"))).toBe(status);
  });

  it("keeps a sent invoice whose date cannot be read", () => {
    expect(effectiveInvoiceStatus(invoice("sent", ""), new Date("2030-01-01T00:00:00Z"))).toBe("sent");
  });
});

describe("open invoices", () => {
  it("takes sent and overdue invoices and sums their gross", () => {
    const now = new Date("2026-03-20T12:00:00Z");
    const invoices = [
      invoice("sent", "2026-03-18", 14, 119),
      invoice("sent", "2026-02-01", 14, 238),
      invoice("paid", "2026-03-01", 14, 1000),
      invoice("draft", "2026-03-01", 14, 1000),
      invoice("cancelled", "2026-03-01", 14, 1000),
    ];
    expect(openInvoices(invoices, now)).toEqual([invoices[0], invoices[1]]);
    expect(openInvoiceTotal(invoices, now)).toBe(357);
  });
});

import { describe, expect, it } from "vitest";
import { allBusinessFigures, filterCustomers, filterQuotes, officeFigures, officeTasks, pickerCustomers } from "./officeFigures";
import { customer, invoice, item, quote } from "./test-support/documentFixtures";
import { emptyInvoicingData, type Customer, type Invoice } from "../data/invoicingTypes";

// 20 March 2026, noon local time.
const now = new Date(2026, 2, 20, 12, 0, 0);
const lines = [item("Beratung", 1, 100)];

function sentOn(day: string, number: string, changes: Partial<Invoice> = {}): Invoice {
  return invoice(lines, { id: `inv-${number}`, invoiceNumber: number, invoiceDate: day, status: "sent", paymentTermsDays: 14, ...changes });
}

describe("office figures", () => {
  it("counts an overdue invoice as unpaid, overdue and open amount, a draft only as draft", () => {
    const invoices = [
      sentOn("2026-03-01", "RE-2026-001"), // due 15 March: overdue
      sentOn("2026-03-10", "RE-2026-002"), // due 24 March: open
      invoice(lines, { id: "draft", status: "draft", invoiceNumber: "ENT-2026-1" }),
      invoice(lines, { id: "paid", status: "paid", invoiceNumber: "RE-2026-003" }),
    ];
    expect(officeFigures(invoices, 3, now)).toEqual({ openCount: 2, draftCount: 1, overdueCount: 1, openTotal: 238, customerCount: 3 });
  });

  it("sums the businesses and keeps one row per business in their order", () => {
    const a = { ...emptyInvoicingData(), invoices: [sentOn("2026-03-01", "RE-2026-001")], customers: [customer] };
    const b = { ...emptyInvoicingData(), invoices: [sentOn("2026-03-12", "RE-2026-001"), invoice(lines, { status: "draft" })] };
    const { rows, total } = allBusinessFigures(
      [
        { businessId: "b1", businessName: "Café Nord", data: a },
        { businessId: "b2", businessName: "Bistro Süd", data: b },
      ],
      now,
    );
    expect(rows.map((row) => [row.businessName, row.openCount, row.draftCount, row.overdueCount, row.openTotal, row.customerCount])).toEqual([
      ["Café Nord", 1, 0, 1, 119, 1],
      ["Bistro Süd", 1, 1, 0, 119, 0],
    ]);
    expect(total).toEqual({ openCount: 2, draftCount: 1, overdueCount: 1, openTotal: 238, customerCount: 1 });
  });
});

describe("next steps", () => {
  const customers: Customer[] = [customer];

  it("orders by priority, then due date, then title, with each rule's texts", () => {
    const tasks = officeTasks(
      [
        sentOn("2026-03-18", "RE-2026-005"), // sent, due 1 April
        invoice(lines, { id: "fin", status: "finalized", invoiceNumber: "RE-2026-004" }),
        invoice(lines, { id: "d1", status: "draft", invoiceNumber: "ENT-2026-2", customerId: "gone" }),
        sentOn("2026-03-01", "RE-2026-001"),
        invoice(lines, { id: "paid", status: "paid" }),
        invoice(lines, { id: "cancelled", status: "cancelled" }),
      ],
      [quote(lines, { validUntil: "2026-03-31", convertedInvoiceId: "inv-x" })],
      customers,
      now,
    );
    expect(tasks.map((task) => [task.priority, task.title, task.description, task.href])).toEqual([
      [1, "Zahlungserinnerung für Rechnung RE-2026-001 vorbereiten.", "Fällig seit 15.03.2026. Offener Betrag: 119,00\u00a0€.", "/rechnungsvardon/rechnungen"],
      [2, "Rechnung ENT-2026-2 für Kunde prüfen.", "Entwurf fertigstellen, bevor er versendet wird.", "/rechnungsvardon/rechnungen"],
      [3, "Rechnung RE-2026-004 versenden.", "Die Rechnung ist finalisiert und gegen Änderungen gesperrt.", "/rechnungsvardon/rechnungen"],
      // A converted quote is still followed up.
      [4, "Angebot 2026-007 nachfassen.", "Bei Zusage kann daraus direkt eine Rechnung angelegt werden.", "/rechnungsvardon/angebote"],
      [5, "Zahlung für Rechnung RE-2026-005 beobachten.", "Noch nicht fällig. Fällig am 01.04.2026.", "/rechnungsvardon/rechnungen"],
    ]);
  });

  it("names the customer of a draft and breaks ties by due date, then by German collation", () => {
    const drafts = [
      invoice(lines, { id: "z", status: "draft", invoiceNumber: "ENT-Ärger", invoiceDate: "2026-03-05" }),
      invoice(lines, { id: "a", status: "draft", invoiceNumber: "ENT-Zebra", invoiceDate: "2026-03-05" }),
      invoice(lines, { id: "e", status: "draft", invoiceNumber: "ENT-Early", invoiceDate: "2026-03-02" }),
    ];
    const quotes = [quote(lines, { id: "q1", quoteNumber: "2026-002", validUntil: "" }), quote(lines, { id: "q2", quoteNumber: "2026-009" })];
    const titles = officeTasks(drafts, quotes, customers, now).map((task) => task.title);
    expect(titles).toEqual([
      "Rechnung ENT-Early für Müller & Söhne (Nord) KG prüfen.",
      "Rechnung ENT-Ärger für Müller & Söhne (Nord) KG prüfen.",
      "Rechnung ENT-Zebra für Müller & Söhne (Nord) KG prüfen.",
      "Angebot 2026-009 nachfassen.",
      // Without a due date after those with one.
      "Angebot 2026-002 nachfassen.",
    ]);
  });

  it("with seven overdue invoices the first six are those that fell due first", () => {
    const invoices = [7, 3, 1, 6, 2, 5, 4].map((day) => sentOn(`2026-03-0${day}`, `RE-2026-00${day}`, { paymentTermsDays: 7 }));
    const six = officeTasks(invoices, [], customers, now).slice(0, 6);
    expect(six.every((task) => task.priority === 1)).toBe(true);
    expect(six.map((task) => task.title.split(" ")[3])).toEqual(["RE-2026-001", "RE-2026-002", "RE-2026-003", "RE-2026-004", "RE-2026-005", "RE-2026-006"]);
  });
});

describe("searches", () => {
  const munich: Customer = { ...customer, id: "m", companyName: "Brauhaus", city: "München", postalCode: "80331", contactName: "", email: "" };
  const berlin: Customer = { ...customer, id: "b", companyName: "Spree GmbH", city: "Berlin", postalCode: "10115", contactName: "", email: "" };

  it("finds a customer when one field holds the whole query", () => {
    const customers = [munich, berlin];
    expect(filterCustomers(customers, "muenchen")).toEqual([munich]);
    expect(filterCustomers(customers, "MÜNCHEN")).toEqual([munich]);
    expect(filterCustomers(customers, "Berlin 10115")).toEqual([]);
    expect(filterCustomers(customers, "04011000")).toEqual(customers);
    expect(filterCustomers(customers, "  ")).toEqual(customers);
  });

  it("shows at most eight customers in the editors' picker, in list order", () => {
    const many = Array.from({ length: 12 }, (_, index) => ({ ...customer, id: `c${index}`, companyName: `Kunde ${index}` }));
    expect(pickerCustomers(many, "kunde").map((found) => found.id)).toEqual(["c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"]);
    expect(pickerCustomers(many, "Hamburg Jana")).toEqual([]);
    expect(pickerCustomers(many, "jana mueller")).toHaveLength(8);
  });

  it("finds quotes by every word across number, customer, amount, dates and the converted invoice's number", () => {
    const data = {
      customers: [customer],
      invoices: [invoice(lines, { id: "inv-1", invoiceNumber: "ENT-2026-007" })],
    };
    const quotes = [quote(lines, { convertedInvoiceId: "inv-1" }), quote([item("X", 1, 1000)], { id: "q2", quoteNumber: "2026-008", customerId: "" })];
    const numbers = (query: string) => filterQuotes(quotes, data, query).map((found) => found.quoteNumber);
    expect(numbers("")).toEqual(["2026-007", "2026-008"]);
    expect(numbers("hamburg 119,00")).toEqual(["2026-007"]);
    expect(numbers("1.190,00")).toEqual(["2026-008"]);
    expect(numbers("31.03.2026 ENT-2026-007")).toEqual(["2026-007"]);
    expect(numbers("hamburg 1190")).toEqual([]);
  });
});

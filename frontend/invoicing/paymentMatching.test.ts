import { describe, expect, it } from "vitest";
import {
  makeTestStatement,
  matchIncomingPaymentRows,
  matchIncomingPayments,
  statementLineAmount,
  type PaymentMatch,
} from "./paymentMatching";
import type { Customer, Invoice, InvoiceStatus } from "../data/invoicingTypes";

// Berlin time: 20 March 2026; an invoice of 1 March with 14 days is overdue, one of 15 March is not.
const NOW = new Date("2026-03-20T10:00:00+01:00");

function customer(id: string, companyName: string, contactName = ""): Customer {
  return {
    id,
    companyName,
    contactName,
    email: "",
    street: "",
    postalCode: "",
    city: "",
    country: "Deutschland",
    paymentTermsDays: 14,
  };
}

/** An invoice whose gross total is `gross` (one line at 0 % VAT). */
function invoice(number: string, gross: number, fields: Partial<Invoice> = {}): Invoice {
  return {
    id: `rv-inv-${number}`,
    customerId: "",
    invoiceNumber: number,
    invoiceDate: "2026-03-15",
    serviceDate: "2026-03-15",
    paymentTermsDays: 14,
    status: "sent",
    note: "",
    items: [{ id: `rv-item-${number}`, description: "Leistung", quantity: 1, unitPrice: gross, vatRate: 0 }],
    ...fields,
  };
}

const MUELLER = customer("rv-cust-1", "Müller Bau GmbH", "Jana Müller");
const SONNE = customer("rv-cust-2", "Café Sonne");

function summary(matches: PaymentMatch[]) {
  return matches.map((match) => [match.invoice.invoiceNumber, match.statementPosition, match.confidence, match.reason]);
}

describe("statementLineAmount", () => {
  it.each([
    ["03.03.2026 GUTSCHRIFT Müller Bau Rechnung RE-2026-001 +1.190,00 EUR", 1190],
    ["Überweisung Kunde +478.98 EUR", 478.98],
    ["Gutschrift EUR 1.234,56", 1234.56],
    ["Gutschrift 1234,56 €", 1234.56],
    ["Gutschrift 12,50 eur", 12.5],
    ["Sammelgutschrift +1.000,00 + 250,00 EUR Gebühr 5,00 EUR", 1000],
    ["+ 99,90 (Zahlung)", 99.9],
    ["Rückzahlung Rechnung RE-2026-001 -1.190,00 EUR", undefined],
    ["Rückzahlung \u22121.190,00 €", undefined],
    ["2026-03-03;Müller Bau GmbH;RE-2026-001;1190,00", undefined],
    ["Gutschrift +0,00 EUR", undefined],
    ["Menge +12.345 Stück", undefined],
  ])("%s", (line, amount) => {
    expect(statementLineAmount(line)).toBe(amount);
  });
});

describe("matching a statement text", () => {
  it("matches by number (high), by customer (medium) and by unique amount, with the line's position", () => {
    const invoices = [
      invoice("RE-2026-001", 1190, { customerId: MUELLER.id }),
      invoice("RE-2026-002", 595, { customerId: SONNE.id }),
      invoice("RE-2026-003", 321.5),
    ];
    const text = [
      "Kontoauszug März",
      "",
      "  03.03.2026 GUTSCHRIFT Müller Bau GmbH Rechnung RE-2026-001 +1.190,00 EUR  ",
      "04.03.2026 GUTSCHRIFT CAFE SONNE Zahlung Projekt +595,00 EUR",
      "05.03.2026 GUTSCHRIFT Überweisung +321,50 EUR",
    ].join("\r\n");
    const matches = matchIncomingPayments(text, invoices, [MUELLER, SONNE], NOW);
    expect(summary(matches)).toEqual([
      ["RE-2026-001", 2, "high", "Rechnungsnummer + Betrag"],
      ["RE-2026-002", 3, "medium", "Kunde + Betrag"],
      ["RE-2026-003", 4, "medium", "Eindeutiger Betrag"],
    ]);
    expect(matches[0]).toMatchObject({
      id: "payment-match-rv-inv-RE-2026-001-1",
      line: "03.03.2026 GUTSCHRIFT Müller Bau GmbH Rechnung RE-2026-001 +1.190,00 EUR",
      amount: 1190,
      customer: MUELLER,
    });
    expect(matches[2].customer).toBeUndefined();
  });

  it.each([
    ["an amount more than a cent off, whatever the line names", [invoice("RE-2026-001", 1190, { customerId: MUELLER.id })], "Müller Bau Rechnung RE-2026-001 +1.190,02 EUR", []],
    ["an amount within a cent", [invoice("RE-2026-001", 1190)], "Rechnung RE-2026-001 +1.190,01 EUR", ["RE-2026-001"]],
    ["two open invoices of the same total and a line without number or name", [invoice("RE-2026-001", 250), invoice("RE-2026-002", 250)], "Gutschrift +250,00 EUR", []],
    ["a unique amount on a line naming another invoice", [invoice("RE-2026-001", 480)], "Gutschrift Rechnung 2026-9999 +480,00 EUR", []],
    ["the number spelled without blanks or dashes", [invoice("RE-2026-007", 99, { customerId: "x" }), invoice("RE-2026-008", 99)], "Verwendungszweck RE2026007 +99,00 EUR", ["RE-2026-007"]],
    ["the number's last digits alone", [invoice("RE-2026-042", 60), invoice("RE-2026-043", 60)], "Zahlung zu 042 vom Kunden +60,00 EUR", ["RE-2026-042"]],
    ["a customer with an empty firm name", [invoice("RE-2026-001", 70, { customerId: "rv-cust-empty" }), invoice("RE-2026-002", 70)], "GUTSCHRIFT  +70,00 EUR", []],
  ])("%s", (_case, invoices, line, expected) => {
    const customers = [MUELLER, customer("rv-cust-empty", "")];
    expect(matchIncomingPayments(line, invoices, customers, NOW).map((match) => match.invoice.invoiceNumber)).toEqual(expected);
  });

  it("gives an invoice only its first line, even when a later line names its number", () => {
    const invoices = [invoice("RE-2026-001", 500, { customerId: SONNE.id })];
    const text = "Café Sonne Abschlag +500,00 EUR\nRechnung RE-2026-001 +500,00 EUR";
    expect(summary(matchIncomingPayments(text, invoices, [SONNE], NOW))).toEqual([["RE-2026-001", 1, "medium", "Kunde + Betrag"]]);
  });

  it("lets one line match several invoices", () => {
    const invoices = [invoice("RE-2026-001", 100, { customerId: SONNE.id }), invoice("RE-2026-002", 100, { customerId: SONNE.id })];
    expect(summary(matchIncomingPayments("Café Sonne +100,00 EUR", invoices, [SONNE], NOW))).toEqual([
      ["RE-2026-001", 1, "medium", "Kunde + Betrag"],
      ["RE-2026-002", 1, "medium", "Kunde + Betrag"],
    ]);
  });

  it("matches only sent and overdue invoices", () => {
    const states: InvoiceStatus[] = ["draft", "finalized", "sent", "paid", "cancelled"];
    const invoices = states.map((status, index) => invoice(`RE-2026-10${index}`, 100 + index, { status }));
    invoices.push(invoice("RE-2026-200", 200, { invoiceDate: "2026-03-01" }));
    const text = invoices.map((entry) => `Rechnung ${entry.invoiceNumber} +${(100 + invoices.indexOf(entry)).toFixed(2)} EUR`);
    text[5] = "Rechnung RE-2026-200 +200,00 EUR";
    const matches = matchIncomingPayments(text.join("\n"), invoices, [], NOW);
    expect(matches.map((match) => [match.invoice.invoiceNumber, match.invoice.status])).toEqual([
      ["RE-2026-102", "sent"],
      ["RE-2026-200", "sent"],
    ]);
  });

  it("does not take a refund to the customer for a payment", () => {
    const invoices = [invoice("RE-2026-001", 1190)];
    expect(matchIncomingPayments("Rückzahlung Rechnung RE-2026-001 -1.190,00 EUR", invoices, [], NOW)).toEqual([]);
  });
});

describe("matching the provider's rows", () => {
  it("skips rows without a positive number as amount and keeps each row's position", () => {
    const invoices = [invoice("RE-2026-001", 1190, { customerId: MUELLER.id }), invoice("RE-2026-002", 595)];
    const rows = [
      { date: "2026-03-03", partner: "Müller Bau GmbH", bookingText: "Rechnung RE-2026-001" },
      { date: "2026-03-03", partner: "Müller Bau GmbH", bookingText: "Rechnung RE-2026-001", amount: "1190,00" },
      { date: "2026-03-04", partner: "Müller Bau GmbH", bookingText: "Rückzahlung RE-2026-001", amount: -1190 },
      null,
      { date: "2026-03-05", partner: "Müller Bau GmbH", bookingText: "Überweisung", reference: "RE-2026-001", amount: 1190 },
      { date: "2026-03-05", partner: 7, bookingText: "Gutschrift", amount: 595 },
    ];
    const matches = matchIncomingPaymentRows(rows, invoices, [MUELLER], NOW);
    expect(matches.map((match) => [match.invoice.invoiceNumber, match.statementPosition, match.line, match.reason])).toEqual([
      ["RE-2026-001", 5, "2026-03-05 Müller Bau GmbH Überweisung RE-2026-001 1190.00", "Rechnungsnummer + Betrag"],
      ["RE-2026-002", 6, "2026-03-05 Gutschrift 595.00", "Eindeutiger Betrag"],
    ]);
  });
});

describe("the test statement", () => {
  const customers = [MUELLER, SONNE, customer("rv-cust-3", "Nordwind Reisen"), customer("rv-cust-4", "Atelier Kranich")];
  const totals = [1190, 595, 250, 250, 1234.56, 99.9, 480, 75, 320, 150];
  const invoices = totals.map((gross, index) =>
    invoice(`RE-2026-${String(index + 1).padStart(3, "0")}`, gross, { customerId: customers[index % customers.length].id }),
  );

  it("matches every listed invoice (the first eight) and none of its three extra lines", () => {
    const text = makeTestStatement(invoices, customers, NOW);
    const lines = text.split("\n");
    expect(text.endsWith("\n")).toBe(true);
    expect(lines[3]).toBe("20.03.2026 GUTSCHRIFT Müller Bau GmbH Rechnung RE-2026-001 +1.190,00 €");
    expect(lines[4]).toBe("21.03.2026 GUTSCHRIFT Café Sonne Zahlung Projekt 2 +595,00 €");

    const matches = matchIncomingPayments(text, invoices, customers, NOW);
    expect(matches.map((match) => match.invoice.invoiceNumber).sort()).toEqual(invoices.slice(0, 8).map((entry) => entry.invoiceNumber));
    expect(new Set(matches.map((match) => match.statementPosition))).toEqual(new Set([3, 4, 5, 6, 7, 8, 9, 10]));
    expect(lines.slice(11, 14).every((line) => line.includes("GUTSCHRIFT"))).toBe(true);
  });

  it("keeps its extra lines off invoices whose totals they would otherwise hit", () => {
    // Totals chosen where the extra lines' preferred amounts lie; the two named "Kunde" have no customer.
    const awkward = [invoice("RE-2026-001", 300), invoice("RE-2026-002", 150), invoice("RE-2026-003", 987.65)];
    const matches = matchIncomingPayments(makeTestStatement(awkward, [], NOW), awkward, [], NOW);
    expect(summary(matches)).toEqual([
      ["RE-2026-001", 3, "high", "Rechnungsnummer + Betrag"],
      ["RE-2026-002", 4, "medium", "Eindeutiger Betrag"],
      ["RE-2026-003", 5, "high", "Rechnungsnummer + Betrag"],
    ]);
  });
});

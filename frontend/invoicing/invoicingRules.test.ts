import { describe, expect, it } from "vitest";
import type { Period } from "../data/types";
import { normalizeSearchText } from "../rules/search";
import { normalizeInvoicingData } from "./invoicingData";
import {
  amountSearchForms,
  cancelCreditNote,
  cancelInvoice,
  cancellationNumberFor,
  convertQuoteToInvoice,
  creditNoteDate,
  customerSearchFields,
  deleteDraftInvoice,
  deleteQuote,
  documentDateForPeriod,
  documentDateOrFallback,
  effectiveInvoiceStatus,
  finalizeCreditNote,
  finalizeInvoiceNumber,
  formatFormAmount,
  invoicesInPeriod,
  makeCustomer,
  makeDraftInvoice,
  makeQuote,
  matchesAllTerms,
  parseFormAmount,
  sendCreditNote,
  setInvoiceStatus,
  upsertInvoice,
} from "./invoicingRules";
import type { CreditNote, Invoice, InvoiceStatus, InvoicingData, Quote } from "./types";

const STAMP = "2026-05-28T10:00:00.000Z";

function invoice(id: string, status: InvoiceStatus, invoiceNumber: string, overrides: Partial<Invoice> = {}): Invoice {
  return {
    id,
    customerId: "",
    invoiceNumber,
    invoiceDate: "2026-05-28",
    serviceDate: "2026-05-28",
    paymentTermsDays: 14,
    status,
    note: "",
    items: [{ id: "i", description: "Arbeit", quantity: 1, unitPrice: 100, vatRate: 19 }],
    ...overrides,
  };
}

function quote(id: string, quoteNumber: string, overrides: Partial<Quote> = {}): Quote {
  return { id, quoteNumber, customerId: "", quoteDate: "2026-05-01", validUntil: "2026-05-31", note: "", items: [{ id: "rv-item-quote-1", description: "Leistung / Produkt", quantity: 2, unitPrice: 50, vatRate: 19 }], ...overrides };
}

function documentWith(invoices: Invoice[], quotes: Quote[] = [], creditNotes: CreditNote[] = []): InvoicingData {
  return { customers: [], invoices, quotes, documents: [], creditNotes, auditLog: [] };
}

const issued = [invoice("a", "finalized", "RE-2026-001"), invoice("b", "cancelled", "RE-2026-002"), invoice("d", "draft", "ENT-2026-123456")];

describe("numbers", () => {
  it.each([
    ["the next number of the year: cancelled ones count, drafts do not", issued, "2026-05-28", "RE-2026-003"],
    ["a new year starts again", issued, "2027-01-04", "RE-2027-001"],
    ["from 1000 on the number is written in full", [invoice("x", "paid", "RE-2026-999")], "2026-05-28", "RE-2026-1000"],
    ["numbers whose rest is no digit are skipped", [invoice("x", "paid", "RE-2026-A7")], "2026-05-28", "RE-2026-001"],
  ])("%s", (_name, invoices, date, number) => {
    const draft = invoice("new", "draft", "ENT-2026-123456", { invoiceDate: date, draftNumber: "ENT-2026-123456" });
    const finalized = finalizeInvoiceNumber(draft, invoices, STAMP);
    expect(finalized).toMatchObject({ invoiceNumber: number, draftNumber: "ENT-2026-123456", status: "finalized", finalizedAt: STAMP });
  });

  it("leaves an issued invoice unchanged when finalising", () => {
    expect(finalizeInvoiceNumber(issued[0], issued, STAMP)).toBe(issued[0]);
  });

  it("numbers quotes per year of the quote date, converted and typed ones counting", () => {
    const quotes = [quote("q1", "2026-001"), quote("q2", "2026-009", { convertedInvoiceId: "x" }), quote("q3", "Sonderangebot")];
    expect(makeQuote(null, quotes, "2026-06-02").quoteNumber).toBe("2026-010");
    expect(makeQuote(null, quotes, "2027-01-02")).toMatchObject({ quoteNumber: "2027-001", validUntil: "2027-02-01" });
  });

  it.each([
    ["re-2026-003", "ST-2026-003"],
    [" RE-2026-004 ", "ST-2026-004"],
    ["2026-17", "ST-2026-17"],
  ])("cancellation number of %j is %s", (number, expected) => {
    expect(cancellationNumberFor(number)).toBe(expected);
  });

  it("makes new records with their defaults", () => {
    const now = new Date(1780000123456);
    const customer = { ...makeCustomer(now), paymentTermsDays: 30 };
    expect(makeCustomer(now)).toMatchObject({ id: "rv-cust-1780000123456", country: "Deutschland", paymentTermsDays: 14 });
    expect(makeDraftInvoice(customer, "2026-05-31", now)).toMatchObject({
      id: "rv-inv-1780000123456",
      customerId: "rv-cust-1780000123456",
      invoiceNumber: "ENT-2026-123456",
      draftNumber: "ENT-2026-123456",
      paymentTermsDays: 30,
      status: "draft",
      items: [{ id: "rv-item-1780000123456", description: "Dienstleistung", quantity: 1, unitPrice: 450, vatRate: 19 }],
    });
  });
});

describe("converting a quote", () => {
  it("makes a draft numbered from the quote, and converting again gives the same invoice", () => {
    const start = documentWith([], [quote("q7", "2026-007")]);
    const first = convertQuoteToInvoice(start, "q7", "2026-05-31");
    expect(first.invoice).toMatchObject({
      id: "rv-inv-from-q7",
      invoiceNumber: "ENT-2026-007",
      invoiceDate: "2026-05-31",
      sourceQuoteId: "q7",
      items: [{ id: "from-rv-item-quote-1", quantity: 2, unitPrice: 50 }],
    });
    expect(first.data.quotes[0].convertedInvoiceId).toBe("rv-inv-from-q7");
    const again = convertQuoteToInvoice(first.data, "q7", "2026-06-30");
    expect(again.data).toBe(first.data);
    expect(again.invoice).toBe(first.invoice);
  });

  it("numbers a quote without digits 001 and refuses an unknown quote", () => {
    expect(convertQuoteToInvoice(documentWith([], [quote("q", "Angebot")]), "q", "2026-05-31").invoice.invoiceNumber).toBe("ENT-2026-001");
    expect(() => convertQuoteToInvoice(documentWith([]), "nope")).toThrow("Angebot nicht gefunden.");
  });

  it("clears the links: deleting the draft frees the quote, deleting the quote frees the invoice", () => {
    const converted = convertQuoteToInvoice(documentWith([], [quote("q7", "2026-007")]), "q7", "2026-05-31").data;
    const withCredit = { ...converted, creditNotes: [{ id: "c", invoiceId: "rv-inv-from-q7" } as CreditNote] };
    const withoutDraft = deleteDraftInvoice(withCredit, "rv-inv-from-q7");
    expect(withoutDraft.invoices).toEqual([]);
    expect(withoutDraft.creditNotes).toEqual([]);
    expect(withoutDraft.quotes[0]).not.toHaveProperty("convertedInvoiceId");
    const withoutQuote = deleteQuote(converted, "q7");
    expect(withoutQuote.quotes).toEqual([]);
    expect(withoutQuote.invoices[0]).not.toHaveProperty("sourceQuoteId");
  });

  it("deletes drafts only", () => {
    const data = documentWith(issued);
    expect(deleteDraftInvoice(data, "a")).toBe(data);
    expect(deleteDraftInvoice(data, "unknown")).toBe(data);
    expect(deleteDraftInvoice(data, "d").invoices.map((entry) => entry.id)).toEqual(["a", "b"]);
  });
});

describe("state changes", () => {
  const data = normalizeInvoicingData(documentWith([invoice("draft", "draft", "ENT-2026-001"), invoice("fin", "finalized", "RE-2026-001"), invoice("sent", "sent", "RE-2026-002"), invoice("paid", "paid", "RE-2026-003")]));

  it.each([
    ["draft", "finalized", "Entwurf", "Ausgestellt"],
    ["fin", "sent", "Ausgestellt", "Versendet"],
    ["sent", "paid", "Versendet", "Bezahlt"],
  ] as const)("allows %s to %s with an audit entry", (id, status, before, after) => {
    const next = setInvoiceStatus(data, id, status, STAMP);
    expect(next.invoices.find((entry) => entry.id === id)?.status).toBe(status);
    expect(next.auditLog[0]).toMatchObject({ entityId: id, action: status, timestamp: STAMP, changes: [{ field: "status", label: "Status", before, after }] });
    expect(next.auditLog[0]).not.toHaveProperty("reason");
  });

  it.each([
    ["draft", "paid"],
    ["paid", "sent"],
    ["fin", "finalized"],
    ["sent", "cancelled"],
    ["unknown", "sent"],
  ] as const)("refuses %s to %s", (id, status) => {
    expect(setInvoiceStatus(data, id, status, STAMP)).toBe(data);
  });

  it("locks issued invoices and writes the finalising entry when a draft is stored finalised", () => {
    const changed = { ...data.invoices[2], note: "geändert" };
    expect(upsertInvoice(data, changed)).toBe(data);
    const finalized = finalizeInvoiceNumber(data.invoices[0], data.invoices, STAMP);
    const next = upsertInvoice(data, finalized);
    expect(next.invoices[0]).toMatchObject({ invoiceNumber: "RE-2026-004", status: "finalized" });
    expect(next.auditLog[0]).toMatchObject({
      action: "finalized",
      timestamp: STAMP,
      reason: "Erste endgültige Ausgabe",
      documentNumber: "RE-2026-004",
      changes: [
        { field: "status", label: "Status", before: "Entwurf", after: "Ausgestellt" },
        { field: "invoiceNumber", label: "Rechnungsnummer", before: "ENT-2026-001", after: "RE-2026-004" },
      ],
    });
  });

  it("cancels an issued invoice with its number, date, trimmed reason and audit entry", () => {
    const next = cancelInvoice(data, "sent", "2026-06-01", "  Doppelt berechnet ", STAMP);
    expect(next.invoices[2]).toMatchObject({ status: "cancelled", cancellationNumber: "ST-2026-002", cancellationDate: "2026-06-01", cancellationReason: "Doppelt berechnet", cancelledAt: STAMP });
    expect(next.auditLog[0]).toMatchObject({
      action: "cancelled",
      reason: "Doppelt berechnet",
      changes: [
        { field: "status", label: "Status", before: "Versendet", after: "Storniert" },
        { field: "cancellationNumber", label: "Stornonummer", before: "-", after: "ST-2026-002" },
      ],
    });
  });

  it.each([
    ["a German date", "sent", "28.05.2026", "Grund"],
    ["a day that does not exist", "sent", "2026-06-31", "Grund"],
    ["a blank reason", "sent", "2026-06-01", "   "],
    ["a draft", "draft", "2026-06-01", "Grund"],
    ["an unknown invoice", "none", "2026-06-01", "Grund"],
  ])("refuses to cancel with %s", (_name, id, date, reason) => {
    expect(cancelInvoice(data, id, date, reason, STAMP)).toBe(data);
  });

  it("refuses to cancel a cancelled invoice again", () => {
    const cancelled = cancelInvoice(data, "fin", "2026-06-01", "Grund", STAMP);
    expect(cancelInvoice(cancelled, "fin", "2026-06-02", "noch einmal", STAMP)).toBe(cancelled);
  });

  it("is 'sent' until 23:59:59 local time of the due date and 'overdue' from midnight", () => {
    const sent = invoice("s", "sent", "RE-2026-001", { invoiceDate: "2026-05-01", paymentTermsDays: 14 });
    expect(effectiveInvoiceStatus(sent, new Date(2026, 4, 15, 23, 59, 59))).toBe("sent");
    expect(effectiveInvoiceStatus(sent, new Date(2026, 4, 16, 0, 0, 0))).toBe("overdue");
  });

  it("moves credit notes through their states", () => {
    const draft = { id: "c", invoiceId: "a", creditNoteNumber: "GS-1", draft: { gross: "", vatRate: "19", reason: "" }, status: "draft", sent: false } as CreditNote;
    const finalized = finalizeCreditNote(draft, STAMP);
    expect(finalized).toMatchObject({ status: "finalized", finalizedAt: STAMP, sent: false });
    expect(finalizeCreditNote(finalized, "later")).toBe(finalized);
    expect(sendCreditNote(draft, STAMP)).toMatchObject({ status: "sent", sent: true, finalizedAt: STAMP });
    expect(cancelCreditNote(draft, "2026-06-01", "Grund")).toBe(draft);
    expect(cancelCreditNote(finalized, "2026-06-01", " Grund ", STAMP)).toMatchObject({ status: "cancelled", cancellationNumber: "ST-GS-1", cancellationReason: "Grund" });
    const cancelled = cancelCreditNote(finalized, "2026-06-01", "Grund", STAMP);
    expect(sendCreditNote(cancelled)).toBe(cancelled);
  });
});

describe("months", () => {
  const may: Period = { id: "2026-05", businessId: "b", businessName: "B", label: "Mai 2026", year: 2026, month: 5, status: "open" };

  it("places invoices and credit notes in their month; without a period everything belongs", () => {
    const invoices = [invoice("a", "sent", "1", { invoiceDate: "2026-05-31" }), invoice("b", "sent", "2", { invoiceDate: "2026-06-01" }), invoice("c", "sent", "3", { invoiceDate: "31.05.2026" })];
    expect(invoicesInPeriod(invoices, may).map((entry) => entry.id)).toEqual(["a"]);
    expect(invoicesInPeriod(invoices, null)).toHaveLength(3);
    expect(creditNoteDate({ invoiceId: "a" } as CreditNote, invoices)).toBe("2026-05-31");
    expect(creditNoteDate({ invoiceId: "gone" } as CreditNote, invoices)).toBe("");
  });

  it("dates new documents on the month's last day, else the given date, else today", () => {
    const now = new Date(2026, 6, 4, 12);
    expect(documentDateForPeriod(may, now)).toBe("2026-05-31");
    expect(documentDateForPeriod(null, now)).toBe("2026-07-04");
    expect(documentDateOrFallback(null, "2026-02-03", now)).toBe("2026-02-03");
    expect(documentDateOrFallback(null, undefined, now)).toBe("2026-07-04");
  });
});

describe("form amounts and search", () => {
  it.each([
    ["1.234,50", 1234.5],
    ["12,5", 12.5],
    ["12.5", 12.5],
    [" 1 234,50 ", 1234.5],
    ["-3,10", -3.1],
    ["", undefined],
    ["abc", undefined],
    ["12,5,0", undefined],
    ["Infinity", undefined],
  ])("parseFormAmount(%j) is %s", (input, expected) => {
    expect(parseFormAmount(input)).toBe(expected);
  });

  it.each([
    [1234.5, "1234,50"],
    [1.005, "1,01"],
    [0, "0,00"],
    [Number.NaN, ""],
  ])("formatFormAmount(%s) is %j", (value, expected) => {
    expect(formatFormAmount(value)).toBe(expected);
  });

  it("finds a record only when every word of the query is in one of its values", () => {
    const customer = { ...makeCustomer(new Date(1)), companyName: "Müller & Söhne GmbH", city: "Köln", vatId: undefined };
    const fields = customerSearchFields(customer);
    expect(matchesAllTerms(fields, normalizeSearchText("müller köln"))).toBe(true);
    expect(matchesAllTerms(fields, normalizeSearchText("mueller bonn"))).toBe(false);
    expect(matchesAllTerms(fields, "")).toBe(true);
    expect(customerSearchFields(undefined)).toEqual([]);
  });

  it.each(["1190,00", "1190.00", "1.190,00 €", "1190"])("finds 1190 by %j", (query) => {
    expect(matchesAllTerms(amountSearchForms(1190), normalizeSearchText(query))).toBe(true);
  });
});

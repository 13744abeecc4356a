import { describe, expect, it } from "vitest";
import {
  appendAuditEntry,
  baselineAuditLog,
  invoiceHistory,
  invoiceStatusLabel,
  makeInvoiceAuditEntry,
  normalizeInvoicingData,
  senderFromCompany,
} from "./invoicingData";
import type { CreditNote, Invoice } from "../data/invoicingTypes";

const NOW = new Date("2026-05-28T10:00:00.000Z");

function stored(overrides: Partial<Invoice>): Invoice {
  return {
    id: "rv-inv-1748426400123",
    customerId: "",
    invoiceNumber: "RE-2026-001",
    invoiceDate: "2026-03-02",
    serviceDate: "2026-03-02",
    paymentTermsDays: 14,
    status: "finalized",
    note: "",
    items: [],
    ...overrides,
  };
}

function creditNote(overrides: Partial<CreditNote>): CreditNote {
  return {
    id: "rv-credit-1",
    invoiceId: "rv-inv-1748426400123",
    creditNoteNumber: "GS-2026-001",
    draft: { gross: "10,00", vatRate: "19", reason: "" },
    ...overrides,
  } as CreditNote;
}

describe("reading a stored invoicing document", () => {
  it.each([
    ["a draft with a final-looking number takes the draft form", { status: "draft", invoiceNumber: "RE-2025-017", invoiceDate: "2025-03-02" }, "ENT-2025-017"],
    ["a draft number is kept as it is", { status: "draft", invoiceNumber: "ENT-2026-123456" }, "ENT-2026-123456"],
    ["without trailing digits the id's last six digits are taken", { status: "draft", invoiceNumber: "Entwurf", invoiceDate: "2026-01-09" }, "ENT-2026-400123"],
    ["without any digits it is 001, in the current year when the date is unreadable", { status: "draft", id: "rv-inv-x", invoiceNumber: "", invoiceDate: "" }, "ENT-2026-001"],
  ] as const)("%s", (_name, overrides, number) => {
    const [invoice] = normalizeInvoicingData({ invoices: [stored(overrides as Partial<Invoice>)] }, NOW).invoices;
    expect(invoice.invoiceNumber).toBe(number);
    expect(invoice.draftNumber).toBe(number);
  });

  it("reads a stored 'overdue' as 'sent' and recomputes cancellation numbers", () => {
    const data = normalizeInvoicingData(
      {
        invoices: [
          stored({ id: "a", status: "overdue" as Invoice["status"] }),
          stored({ id: "b", status: "cancelled", invoiceNumber: "RE-2026-004", cancellationNumber: "ST-9999", cancelledAt: "2026-04-01T00:00:00.000Z" }),
        ],
      },
      NOW,
    );
    expect(data.invoices.map((invoice) => invoice.status)).toEqual(["sent", "cancelled"]);
    expect(data.invoices[1].cancellationNumber).toBe("ST-2026-004");
  });

  it("drops 'ANG-' from old quote numbers and the two sample quotes", () => {
    const data = normalizeInvoicingData({
      invoices: [],
      quotes: [
        { id: "rv-quote-001", quoteNumber: "2026-001" },
        { id: "rv-quote-002", quoteNumber: "2026-002" },
        { id: "q1", quoteNumber: "ANG-2026-3" },
        { id: "q2", quoteNumber: "ANG-26-3" },
      ],
    });
    expect(data.quotes.map((quote) => [quote.id, quote.quoteNumber])).toEqual([
      ["q1", "2026-3"],
      ["q2", "ANG-26-3"],
    ]);
  });

  it("derives credit-note states and issue dates", () => {
    const data = normalizeInvoicingData({
      invoices: [stored({})],
      creditNotes: [
        creditNote({ id: "c1", cancelledAt: "2026-04-02T00:00:00.000Z", sent: true }),
        creditNote({ id: "c2", sent: true }),
        creditNote({ id: "c3", finalizedAt: "2026-04-01T00:00:00.000Z" }),
        creditNote({ id: "c4", issueDate: "2026-04-09" }),
        creditNote({ id: "c5", status: "sent", sent: false }),
      ],
    });
    expect(data.creditNotes.map((note) => [note.status, note.sent, note.issueDate])).toEqual([
      ["cancelled", true, "2026-03-02"],
      ["sent", true, "2026-03-02"],
      ["finalized", false, "2026-03-02"],
      ["draft", false, "2026-04-09"],
      ["sent", true, "2026-03-02"],
    ]);
  });

  it("keeps exactly the six lists, passes unknown record fields through, and gives empty lists for junk", () => {
    const data = normalizeInvoicingData({ extra: 1, customers: "none", documents: [{ old: true }], invoices: [stored({ id: "a", custom: "x" } as Partial<Invoice>)] });
    expect(Object.keys(data).sort()).toEqual(["auditLog", "creditNotes", "customers", "documents", "invoices", "quotes"]);
    expect(data.customers).toEqual([]);
    expect(data.documents).toEqual([{ old: true }]);
    expect((data.invoices[0] as unknown as Record<string, unknown>).custom).toBe("x");
    expect(normalizeInvoicingData(null)).toEqual({ customers: [], invoices: [], quotes: [], documents: [], creditNotes: [], auditLog: [] });
  });

  it("gives issued invoices and all credit notes a baseline entry, and normalising twice equals once", () => {
    const raw = {
      invoices: [
        stored({ id: "fin", finalizedAt: "2026-03-03T08:00:00.000Z" }),
        stored({ id: "draft", status: "draft", invoiceNumber: "RE-2025-017" }),
        stored({ id: "old", status: "paid", invoiceDate: "2026-01-15" }),
      ],
      creditNotes: [creditNote({ id: "c-draft", issueDate: undefined, invoiceId: "gone" })],
      auditLog: [{ id: "broken" }],
    };
    const once = normalizeInvoicingData(raw, NOW);
    expect(once.auditLog.map((entry) => [entry.entityId, entry.action, entry.timestamp, entry.reason, entry.changes])).toEqual([
      ["fin", "baseline", "2026-03-03T08:00:00.000Z", "Bestand übernommen", [{ field: "status", label: "Status", before: "-", after: "Ausgestellt" }]],
      ["old", "baseline", "2026-01-15T00:00:00.000Z", "Bestand übernommen", [{ field: "status", label: "Status", before: "-", after: "Bezahlt" }]],
      ["c-draft", "baseline", "2000-01-01T00:00:00.000Z", "Bestand übernommen", [{ field: "status", label: "Status", before: "-", after: "Entwurf" }]],
    ]);
    expect(once.auditLog[0].id).toBe("invoice-audit-fin-baseline-2026-03-03T08:00:00.000Z");
    expect(once.auditLog[2].id).toBe("credit-note-audit-c-draft-baseline-2000-01-01T00:00:00.000Z");
    expect(normalizeInvoicingData(JSON.parse(JSON.stringify(once)), NOW)).toEqual(once);
  });

  it("leaves the audit log empty when the invoices are no list", () => {
    expect(normalizeInvoicingData({ auditLog: [makeInvoiceAuditEntry(stored({}), "sent", "2026-01-01T00:00:00.000Z", [])] }).auditLog).toEqual([]);
  });
});

describe("audit log", () => {
  it("appends once per id, trims the reason and lists an invoice's history newest first", () => {
    const invoice = stored({ id: "a" });
    const first = makeInvoiceAuditEntry(invoice, "sent", "2026-04-01T00:00:00.000Z", [], "  ");
    const second = makeInvoiceAuditEntry(invoice, "paid", "2026-04-05T00:00:00.000Z", [], " bezahlt ");
    expect(first.reason).toBeUndefined();
    expect(second.reason).toBe("bezahlt");
    let data = normalizeInvoicingData({ invoices: [] });
    data = appendAuditEntry(appendAuditEntry(data, second), first);
    expect(appendAuditEntry(data, first)).toBe(data);
    expect(invoiceHistory(data, "a").map((entry) => entry.action)).toEqual(["paid", "sent"]);
    expect(baselineAuditLog(data.auditLog, [invoice], [])).toEqual(invoiceHistory(data, "a"));
  });
});

describe("labels and sender", () => {
  it("labels invoice states, unknown ones as cancelled", () => {
    expect(["draft", "finalized", "sent", "paid", "cancelled", "whatever"].map(invoiceStatusLabel)).toEqual([
      "Entwurf",
      "Ausgestellt",
      "Versendet",
      "Bezahlt",
      "Storniert",
      "Storniert",
    ]);
  });

  it("takes the sender's e-mail from the contact e-mail", () => {
    const profile = senderFromCompany({ name: "Café Sonne", contactEmail: "info@sonne.example", iban: "DE89" });
    expect(profile).toMatchObject({ name: "Café Sonne", email: "info@sonne.example", iban: "DE89", phone: "" });
  });
});

// The invoices page's operations without the page: a document and the page state in plain holders,
// the operations made again after every step as the page makes them on every render.

import { describe, expect, it } from "vitest";
import type { Period } from "../data/types";
import { createInvoiceOperations, initialInvoicesPage, type InvoicesPageState } from "./invoiceOperations";
import { invoiceHistory } from "./invoicingData";
import type { InvoicingChange } from "./invoicingPageStore";
import { customer, invoice, item, sender } from "./test-support/documentFixtures";
import { emptyInvoicingData, type Invoice, type InvoicingData } from "./types";

const march: Period = { id: "2026-03", businessId: "b1", businessName: "Werkstatt", label: "März 2026", year: 2026, month: 3, status: "open" };

function page(options: { invoices?: Invoice[]; writable?: boolean } = {}) {
  let data: InvoicingData = { ...emptyInvoicingData(), customers: [customer], invoices: options.invoices ?? [] };
  let state: InvoicesPageState = initialInvoicesPage("");
  const notices: string[] = [];
  const writes: InvoicingChange[] = [];
  const ops = () =>
    createInvoiceOperations({
      data,
      readData: () => data,
      setData: (change) => {
        writes.push(change);
        if (options.writable === false) return false;
        data = typeof change === "function" ? change(data) : change;
        return true;
      },
      setNotice: (text) => notices.push(text),
      sender,
      activePeriod: march,
      page: state,
      setPage: (update) => {
        state = update(state);
      },
      busy: { current: false },
    });
  return { ops, notices, writes, data: () => data, state: () => state };
}

const draft = invoice([item("Beratung", 2, 100)], { id: "rv-inv-draft", invoiceNumber: "ENT-2026-000001", status: "draft" });
const finalized = invoice([item("Beratung", 1, 250)], { id: "rv-inv-final", invoiceNumber: "RE-2026-014", status: "finalized" });

describe("invoice operations refuse what the invoice's state does not allow", () => {
  it("keeps a finalized invoice out of the editor and out of deletion, and a stored draft's output waits for confirmation", () => {
    const book = page({ invoices: [draft, finalized] });

    book.ops().openEditor(finalized);
    expect(book.state().editor).toBeNull();
    expect(book.notices.at(-1)).toBe("Rechnung RE-2026-014 ist nach der endgültigen Ausgabe gesperrt.");

    book.ops().update({ deleting: finalized });
    book.ops().confirmDelete();
    expect(book.state().deleting).toBeNull();
    expect(book.writes).toEqual([]);
    expect(book.notices.at(-1)).toBe("Rechnung RE-2026-014 ist nach der endgültigen Ausgabe gesperrt und kann nicht gelöscht werden.");

    book.ops().requestInvoiceOutput(draft, "pdf");
    expect(book.state().pending).toEqual({ invoiceId: draft.id, action: "pdf" });
  });

  it("asks for an unsaved draft to be saved before any output", () => {
    const book = page();
    book.ops().requestInvoiceOutput(draft, "xml");
    expect(book.state().pending).toBeNull();
    expect(book.notices).toEqual(["Rechnungsentwurf bitte zuerst speichern."]);
  });

  it("refuses a status step out of order", () => {
    const book = page({ invoices: [finalized] });
    book.ops().markInvoiceStatus(finalized, "paid");
    expect(book.writes).toEqual([]);
  });
});

describe("invoice operations change the document, write the history and tell the user", () => {
  it("marks a finalized invoice as sent with a history entry and updates the open editor", () => {
    const book = page({ invoices: [finalized] });
    book.ops().update({ editor: { invoice: finalized, mode: "edit" } });
    book.ops().markInvoiceStatus(finalized, "sent");
    expect(book.data().invoices[0].status).toBe("sent");
    expect(invoiceHistory(book.data(), finalized.id)).toHaveLength(1);
    expect(book.state().editor?.invoice.status).toBe("sent");
  });

  it("saves a new invoice with a new customer, closes the editor and says both were saved", () => {
    const book = page();
    book.ops().update({ editor: { invoice: draft, mode: "new" } });
    book.ops().saveEditor({ ...customer, id: "rv-cust-new", companyName: "  Neukunde GmbH ", paymentTermsDays: 30 });
    expect(book.data().customers.map((entry) => entry.companyName)).toContain("Neukunde GmbH");
    expect(book.data().invoices[0]).toMatchObject({ id: draft.id, customerId: "rv-cust-new", paymentTermsDays: 30, status: "draft" });
    expect(book.state().editor).toBeNull();
    expect(book.notices).toEqual(["Kunde und Rechnung gespeichert."]);
  });

  it("deletes a draft and tells so; a write that fails keeps the editor open and says nothing", () => {
    const book = page({ invoices: [draft] });
    book.ops().update({ deleting: draft });
    book.ops().confirmDelete();
    expect(book.data().invoices).toEqual([]);
    expect(book.notices).toEqual(["Rechnung ENT-2026-000001 wurde gelöscht."]);

    const full = page({ invoices: [draft], writable: false });
    full.ops().update({ editor: { invoice: draft, mode: "edit" } });
    full.ops().saveEditor();
    expect(full.state().editor?.invoice.id).toBe(draft.id);
    expect(full.notices).toEqual([]);
  });

  it("asks for an invoice of the month before a new e-credit note", () => {
    const book = page();
    book.ops().openNewCreditNote();
    expect(book.state().creditForm).toBeNull();
    expect(book.notices).toEqual(["Bitte zuerst eine Rechnung für März 2026 erstellen. Danach kann eine E-Gutschrift angelegt werden."]);
  });
});

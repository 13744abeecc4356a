import { describe, expect, it, vi } from "vitest";
import { writeAppData } from "../data/appDataStore";
import { lockPeriod } from "../data/periods";
import { memoryStore } from "../data/test-support/memoryStore";
import type { LocalAttachment } from "../data/storageService";
import type { AppData } from "../data/types";
import { emptyInvoicingData, type Invoice, type InvoicingData } from "../data/invoicingTypes";
import { createStateCell } from "../receipts/receiptOperations";
import type { ReceiptExtractionResult } from "../receipts/receiptPipeline";
import { checkEditablePeriod, GUARD_LINES, INITIAL_MESSAGES, type MessageLine } from "../books/frame";
import { initialReceiptWorkState, receiptFormFromBooking } from "../receipts/receiptWork";
import { booking, monthDocument, germanAndAustrianDocument } from "../books/test-support/documents";
import { WorkAreaStore } from "../books/workAreaStore";
import { createBankDrawerOperations, initialBankDrawerState } from "./bankDrawerOperations";

const KEY = "ustva-vardon-local-account-data-v1:konto-1";
const NOW = new Date("2026-03-20T09:00:00.000Z");
const credit = (fields = {}) => booking({ id: "b-in", amount: 119, date: "2026-03-12", bookingText: "Gutschrift", status: "new", ...fields });
const debit = booking({ id: "b-out", amount: -119, date: "2026-03-12", bookingText: "Lastschrift", status: "receipt_missing" });
const pdf = new File(["%PDF"], "kunde.pdf", { type: "application/pdf" });
const written: Invoice = {
  id: "inv-1",
  customerId: "",
  invoiceNumber: "RE-2026-001",
  invoiceDate: "2026-03-01",
  serviceDate: "2026-03-01",
  paymentTermsDays: 14,
  status: "sent",
  note: "",
  items: [{ id: "i", description: "Leistung", quantity: 1, unitPrice: 100, vatRate: 19 }],
};

function setup(document: AppData, reading: () => Promise<ReceiptExtractionResult> = async () => ({ extracted: {}, warnings: [], provider: "lokaler OCR" })) {
  const store = memoryStore();
  writeAppData(store, document, KEY);
  const workArea = new WorkAreaStore(store, NOW);
  workArea.load(KEY, NOW);
  const messages: Record<MessageLine, string> = { ...INITIAL_MESSAGES };
  let invoicing: InvoicingData = { ...emptyInvoicingData(), invoices: [written] };
  const stored: LocalAttachment[] = [];
  const receiptWork = createStateCell(initialReceiptWorkState());
  const state = createStateCell(initialBankDrawerState({ standardRate: 19 }));
  const extract = vi.fn(reading);
  const operations = createBankDrawerOperations({
    document: workArea,
    state,
    receiptWork,
    receiptOperations: { saveReceiptForBooking: vi.fn(() => true) },
    setMessage: (line, text) => {
      messages[line] = text;
    },
    guard: (action, others) => {
      const result = checkEditablePeriod(workArea.getSnapshot().data, action, others);
      if (result.ok) return null;
      for (const line of GUARD_LINES) messages[line] = result.message;
      return result.message;
    },
    invoicing: () => invoicing,
    storeInvoicingData: (next) => {
      invoicing = next;
    },
    storeWorkAreaFile: async (file) => {
      const attachment = { id: `doc-${file.name}`, kind: "document", fileName: file.name, mimeType: file.type, size: file.size, createdAt: NOW.toISOString(), dataUrl: "" } as LocalAttachment;
      stored.push(attachment);
      return attachment;
    },
    services: { extractReceipt: extract, askReceiptProviderConsent: () => false, now: () => NOW },
  });
  return { operations, state, receiptWork, messages, stored, extract, data: () => workArea.getSnapshot().data, invoicing: () => invoicing };
}

const locked = (data: AppData): AppData => ({ ...data, periods: data.periods.map((period) => lockPeriod(period, NOW)) });

describe("the incoming-payment drawer", () => {
  it("opens with its start line and closes after linking a fitting invoice, which turns paid", () => {
    const { operations, state, messages, data, invoicing } = setup(monthDocument({ bookings: [credit()] }));
    operations.open({ kind: "incomingPayment", bookingId: "b-in" });
    expect(state.get().incoming).toMatchObject({ bookingId: "b-in", search: "", form: { vatRate: "19", gross7: "" } });
    expect(messages.invoiceLink).toBe("Wähle eine geschriebene Rechnung aus allen Monaten aus oder lade eine externe Rechnung hoch.");
    operations.assignInvoice("inv-1");
    expect(data().bankTransactions[0]).toMatchObject({ status: "cleared", linkedInvoiceId: "inv-1" });
    expect(invoicing().invoices[0].status).toBe("paid");
    expect(state.get().incoming.bookingId).toBe("");
  });

  it("books an Austrian invoice of 120 with 20 VAT at 20 %, read locally without asking", async () => {
    const document = germanAndAustrianDocument({}, "business-wiener-beisl");
    const period = document.activePeriodId;
    const { operations, data, extract, stored } = setup(
      { ...document, bankTransactions: [credit({ amount: 120, periodId: period })] },
      async () => ({ extracted: { grossAmount: 120, vatAmount: 20, invoiceNumber: "W-1" }, warnings: [], provider: "lokaler OCR" }),
    );
    operations.open({ kind: "incomingPayment", bookingId: "b-in" });
    operations.startInvoiceUpload();
    await operations.bookExternalInvoice(pdf);
    expect(extract).toHaveBeenCalledWith(pdf, false);
    expect(stored.map((file) => file.kind)).toEqual(["document"]);
    expect(data().salesEntries[0].vatBreakdown).toEqual([{ vatRate: 20, net: 100, vat: 20, gross: 120 }]);
    expect(data().bankTransactions[0]).toMatchObject({ incomeDocumentAttachmentId: "doc-kunde.pdf", linkedInvoiceNumber: "W-1" });
  });

  it.each([
    ["a reading that fails", async () => Promise.reject(new Error("PDF-Text konnte lokal nicht gelesen werden: kaputt")), "PDF-Text konnte lokal nicht gelesen werden: kaputt Bitte Rechnung prüfen oder den Zahlungseingang ohne Rechnung manuell buchen."],
    ["figures without VAT", async () => ({ extracted: { grossAmount: 119, vatAmount: 12 }, warnings: [], provider: "lokaler OCR" }), "Rechnung konnte nicht sicher als Umsatz gebucht werden. Betrag oder Umsatzsteuer fehlt."],
  ])("keeps the stored file and changes nothing after %s", async (_case, reading, message) => {
    const { operations, data, stored, messages, state } = setup(monthDocument({ bookings: [credit()] }), reading as () => Promise<ReceiptExtractionResult>);
    const before = data();
    operations.open({ kind: "incomingPayment", bookingId: "b-in" });
    await operations.bookExternalInvoice(pdf);
    expect(data()).toEqual(before);
    expect(stored).toHaveLength(1);
    expect(messages.invoiceLink).toBe(message);
    expect(state.get().incoming).toMatchObject({ busy: false, uploadBookingId: "", bookingId: "b-in" });
  });
});

describe("every drawer action in a locked month", () => {
  const refusal = (action: string) => `${action} ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`;

  it("is refused with the guard text, in the drawer that asked", async () => {
    const { operations, data, state, messages, receiptWork, extract } = setup(locked(monthDocument({ bookings: [credit(), debit] })));
    const before = data();
    operations.open({ kind: "bankEdit", bookingId: "b-in" });
    operations.updateBankEditForm({ amount: "120,00" });
    operations.saveBankEdit();
    expect(state.get().bankEdit.message).toBe(refusal("Bankbuchung bearbeiten"));

    operations.open({ kind: "incomingPayment", bookingId: "b-in" });
    operations.assignInvoice("inv-1");
    expect(messages.invoiceLink).toBe(refusal("Rechnung mit Zahlungseingang verknüpfen"));
    operations.bookIncoming();
    expect(messages.invoiceLink).toBe(refusal("Bankeingang als Umsatz übernehmen"));
    await operations.bookExternalInvoice(pdf);
    expect(extract).not.toHaveBeenCalled();
    operations.unlinkIncome("b-in");
    expect(messages.invoiceLink).toBe(refusal("Rechnungszuordnung lösen"));

    receiptWork.set((current) => ({ ...current, assign: { ...current.assign, form: { ...receiptFormFromBooking(debit, []) } } }));
    operations.saveAssign();
    expect(messages.receiptForBooking).toBe(refusal("Bankbuchung ohne Beleg buchen"));
    operations.ignoreAssignBooking();
    expect(messages.receiptForBooking).toBe(refusal("Bankbuchung ignorieren"));
    expect(data()).toEqual(before);
  });
});

describe("the bank-edit drawer", () => {
  it("keeps the drawer open with the message for a blank amount, and closes after a save", () => {
    const { operations, state, data } = setup(monthDocument({ bookings: [debit] }));
    operations.open({ kind: "bankEdit", bookingId: "b-out" });
    operations.updateBankEditForm({ amount: " " });
    operations.saveBankEdit();
    expect(state.get().bankEdit).toMatchObject({ bookingId: "b-out", message: "Bitte einen gültigen Betrag eingeben." });
    expect(data().bankTransactions[0].amount).toBe(-119);
    operations.updateBankEditForm({ amount: "-120,00" });
    operations.saveBankEdit();
    expect(state.get().bankEdit).toMatchObject({ bookingId: "", message: "" });
    expect(data().bankTransactions[0].amount).toBe(-120);
  });
});

import { describe, expect, it } from "vitest";
import { countryTaxProfile } from "../data/taxProfiles";
import type { AppData } from "../data/types";
import type { Invoice, InvoiceItem } from "../data/invoicingTypes";
import { emptyInvoicingData } from "../data/invoicingTypes";
import { invoiceCandidates } from "../books/lists";
import { booking, germanAndAustrianDocument, monthDocument } from "../books/test-support/documents";
import {
  assignWrittenInvoice,
  bookExternalInvoice,
  bookIncomingAsSales,
  emptyIncomeSplit,
  externalInvoiceLines,
  invoiceSalesLines,
  markInvoicePaid,
  unlinkIncomeInvoice,
  type IncomeSplitForm,
} from "./incomingPayments";

const NOW = new Date("2026-03-20T09:00:00.000Z");
const euro = (text: string) => text.replace(/ €/g, "\u00a0€");
const GERMANY = countryTaxProfile({ country: "DE" });
const AUSTRIA = countryTaxProfile({ country: "AT" });

const item = (net: number, vatRate: number, quantity = 1): InvoiceItem => ({ id: `i-${net}-${vatRate}`, description: "Leistung", quantity, unitPrice: net, vatRate });
const invoice = (id: string, items: InvoiceItem[], fields: Partial<Invoice> = {}): Invoice => ({
  id,
  customerId: "c-1",
  invoiceNumber: `RE-2026-${id}`,
  invoiceDate: "2026-03-01",
  serviceDate: "2026-03-01",
  paymentTermsDays: 14,
  status: "sent",
  note: "",
  items,
  ...fields,
});
const credit = (amount: number) => booking({ id: "b-in", amount, date: "2026-03-12", bookingText: "Gutschrift Kunde", status: "new" });
const document = (amount: number, extra: Partial<AppData> = {}) => ({ ...monthDocument({ bookings: [credit(amount)] }), ...extra });
const derived = (data: AppData) => data.salesEntries.filter((entry) => entry.id.startsWith("sale-bank-b-in-"));

describe("invoiceSalesLines", () => {
  it("sums the items per rate, counts an odd rate as 19 % and drops empty rates", () => {
    const lines = invoiceSalesLines([
      item(100, 0),
      item(100, 7),
      item(100, 10),
      item(100, 13),
      item(50, 19, 2),
      item(100, 20),
      item(10, 16),
      item(0, 5),
      item(0.333, 19, 3),
    ]);
    expect(lines).toEqual([
      { vatRate: 20, net: 100, vat: 20, gross: 120 },
      { vatRate: 19, net: 111, vat: 21.09, gross: 132.09 },
      { vatRate: 13, net: 100, vat: 13, gross: 113 },
      { vatRate: 10, net: 100, vat: 10, gross: 110 },
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
      { vatRate: 0, net: 100, vat: 0, gross: 100 },
    ]);
  });
});

describe("candidates for an incoming payment", () => {
  it("ranks the fitting invoice first, strong enough for the badge", () => {
    const [best, other] = invoiceCandidates(credit(119), [invoice("2", [item(500, 19)]), invoice("1", [item(100, 19)])], []);
    expect(best.invoice.id).toBe("1");
    expect(best.score).toBeGreaterThanOrEqual(40);
    expect(best.reasons).toContain("Betrag passt");
    expect(other.score).toBeLessThan(40);
  });
});

describe("linking a written invoice", () => {
  it.each([
    ["0,80 €", 119.8, "cleared", "Rechnung RE-2026-1 zugeordnet. Bankbetrag passt zur Rechnung.", true],
    ["1,50 €", 120.5, "new", "Rechnung RE-2026-1 zugeordnet. Differenz 1,50 € bitte prüfen.", false],
  ])("with a difference of %s", (_case, amount, status, reviewNote, fits) => {
    const result = assignWrittenInvoice(document(amount), "b-in", invoice("1", [item(100, 19)]), { companyName: "Meier GmbH" }, NOW)!;
    expect(result.fits).toBe(fits);
    expect(result.data.bankTransactions[0]).toMatchObject({
      status,
      category: "Umsatz",
      linkedInvoiceId: "1",
      linkedInvoiceNumber: "RE-2026-1",
      incomeDocumentSource: "rechnungsvardon",
      reviewNote: euro(reviewNote),
    });
    expect(result.data.salesEntries[0]).toMatchObject({
      id: "sale-bank-b-in-invoice-1",
      date: "2026-03-12",
      entryType: "day",
      description: "Zahlungseingang Rechnung RE-2026-1 - Meier GmbH",
      paymentMethod: "Überweisung/Rechnung",
      note: "Aus Bankbuchung übernommen: Zahlungseingang mit Rechnung RE-2026-1 verknüpft.",
      totalGross: 119,
    });
    expect(result.data.auditLog[0]).toMatchObject({ action: "assigned", reason: "Rechnung RE-2026-1 zugeordnet" });
    expect(result.data.auditLog[0].changes.at(-1)).toEqual({ field: "linkedInvoiceNumber", label: "Rechnung", before: "-", after: "RE-2026-1" });
  });

  it("replaces the one derived entry when another invoice is linked, and notes a mix", () => {
    const first = assignWrittenInvoice(document(226), "b-in", invoice("1", [item(100, 19)]), undefined, NOW)!.data;
    const second = assignWrittenInvoice(first, "b-in", invoice("2", [item(100, 19), item(100, 7)]), undefined, NOW)!.data;
    expect(derived(second).map((entry) => entry.id)).toEqual(["sale-bank-b-in-invoice-2"]);
    expect(second.bankTransactions[0].reviewNote).toBe(
      "Rechnung RE-2026-2 zugeordnet. Bankbetrag passt zur Rechnung. Gemischte Umsatzsteuer aus Rechnungspositionen übernommen.",
    );
  });

  it("does nothing for an outgoing booking, and marks an invoice paid only once", () => {
    expect(assignWrittenInvoice(document(-119), "b-in", invoice("1", [item(100, 19)]), undefined, NOW)).toBeNull();
    const invoicing = { ...emptyInvoicingData(), invoices: [invoice("1", [])] };
    const paid = markInvoicePaid(invoicing, "1");
    expect(paid.invoices[0].status).toBe("paid");
    expect(markInvoicePaid(paid, "1")).toBe(paid);
  });
});

describe("the rate of an external invoice", () => {
  it.each([
    ["DE", 119, 19, 19],
    ["DE", 107, 7, 7],
    ["DE", 100, 0, 0],
    ["AT", 120, 20, 20],
    ["AT", 113, 13, 13],
    ["AT", 110, 10, 10],
  ])("%s: gross %d with VAT %d is booked at %d %%", (country, grossAmount, vatAmount, rate) => {
    const result = externalInvoiceLines({ grossAmount, vatAmount }, country === "AT" ? AUSTRIA : GERMANY);
    expect(result).toEqual({ ok: true, lines: [expect.objectContaining({ vatRate: rate, gross: grossAmount })] });
  });

  it.each([
    ["a VAT no rate fits", { grossAmount: 119, vatAmount: 12 }],
    ["no gross", { vatAmount: 19, vatRate: 19 }],
    ["no VAT and no rate", { grossAmount: 119 }],
  ])("refuses %s", (_case, values) => {
    expect(externalInvoiceLines(values, GERMANY)).toEqual({
      ok: false,
      message: "Rechnung konnte nicht sicher als Umsatz gebucht werden. Betrag oder Umsatzsteuer fehlt.",
    });
  });

  it("takes a read rate, a gross from net and VAT, and a mix only with its split", () => {
    expect(externalInvoiceLines({ netAmount: 100, vatAmount: 7, vatRate: 7 }, GERMANY)).toEqual({ ok: true, lines: [{ vatRate: 7, net: 100, vat: 7, gross: 107 }] });
    expect(externalInvoiceLines({ vatRate: "mixed", grossAmount: 226 }, GERMANY)).toEqual({
      ok: false,
      message: "Gemischte Rechnung erkannt, aber ohne sichere 7-/19-%-Aufteilung. Bitte Rechnung manuell prüfen.",
    });
    const split = { gross0: 5, net0: 5, vat0: 0, gross7: 107, net7: 100, vat7: 7, gross19: 0, net19: 0, vat19: 0 };
    expect(externalInvoiceLines({ vatRate: "mixed", vatSplit: split }, GERMANY)).toEqual({
      ok: true,
      lines: [
        { vatRate: 0, net: 5, vat: 0, gross: 5 },
        { vatRate: 7, net: 100, vat: 7, gross: 107 },
      ],
    });
  });
});

describe("booking an external invoice", () => {
  it("books the read figures, links number and file, and records the assignment", () => {
    const lines = [{ vatRate: 19, net: 100, vat: 19, gross: 119 }];
    const read = { fileName: "meier.pdf", attachmentId: "doc-1", values: { invoiceNumber: "M-77" }, warnings: ["Datum fehlt"], provider: "lokaler OCR", lines };
    const data = bookExternalInvoice(document(119), "b-in", read, NOW)!;
    expect(data.bankTransactions[0]).toMatchObject({
      status: "cleared",
      linkedInvoiceNumber: "M-77",
      incomeDocumentSource: "upload",
      incomeDocumentAttachmentId: "doc-1",
      incomeDocumentFileName: "meier.pdf",
    });
    expect(data.bankTransactions[0]).not.toHaveProperty("linkedInvoiceId");
    expect(data.bankTransactions[0].reviewNote).toMatch(
      /^Externe Rechnung meier\.pdf zugeordnet\. Rechnungsnummer M-77\. lokaler OCR\. Bankbetrag passt zur Rechnung\. Hinweis: /,
    );
    expect(data.salesEntries[0]).toMatchObject({
      id: "sale-bank-b-in-document",
      description: "Zahlungseingang externe Rechnung M-77",
      note: "Aus Bankbuchung übernommen: externe Rechnung meier.pdf zugeordnet.",
    });
    expect(data.auditLog[0]).toMatchObject({ entityType: "bank_transaction", entityId: "b-in", action: "assigned", reason: "Externe Rechnung zugeordnet" });
    expect(data.auditLog[0].changes.at(-1)).toEqual({ field: "linkedInvoiceNumber", label: "Rechnung", before: "-", after: "M-77" });

    const unnumbered = bookExternalInvoice(document(119), "b-in", { ...read, values: {} }, NOW)!;
    expect(unnumbered.auditLog[0].changes.at(-1)?.after).toBe("meier.pdf");
    expect(unnumbered.salesEntries[0].description).toBe("Zahlungseingang externe Rechnung meier.pdf");
  });
});

describe("booking an incoming payment by hand", () => {
  const mix = (gross19: string, gross7: string, gross0 = ""): IncomeSplitForm => ({ vatRate: "mixed", gross0, gross7, gross19 });

  it.each([
    ["700,50 €", 700.5, true, ""],
    ["702,00 €", 702, false, "Die Mix-Aufteilung passt nicht zum Bankeingang. Differenz 2,00 € bitte korrigieren."],
  ])("takes a mix of 500 and 200 against %s only within 1 EUR", (_case, amount, ok, message) => {
    const result = bookIncomingAsSales(document(amount), "b-in", mix("500", "200"), NOW)!;
    if (!ok) {
      expect(result).toEqual({ ok: false, message: euro(message) });
      return;
    }
    if (!result.ok) throw new Error(result.message);
    expect(result.data.salesEntries[0]).toMatchObject({ id: "sale-bank-b-in-mixed", totalGross: 700, paymentMethod: "Sonstiges", description: "Umsatz aus Bankeingang: Gutschrift Kunde" });
    expect(result.data.salesEntries[0].note).toBe(
      euro("Manuell aus Bankeingang übernommen. Gemischte Umsatzsteuer: 0 % 0,00 €, 7 % 200,00 €, 19 % 500,00 €. Bitte prüfen, damit Monatsumsatz nicht doppelt erfasst wird."),
    );
    expect(result.data.bankTransactions[0]).toMatchObject({ status: "cleared", reviewNote: "Manuell als Umsatz mit gemischter Umsatzsteuer übernommen." });
    expect(result.data.auditLog[0]).toMatchObject({ action: "booked", reason: "Zahlungseingang mit gemischter Umsatzsteuer gebucht" });
  });

  it("keeps the mix at 0/7/19 % for an Austrian business, while a chosen rate is one of its own", () => {
    const vienna = germanAndAustrianDocument({}, "business-wiener-beisl");
    const document = { ...vienna, bankTransactions: [credit(700.5)].map((stored) => ({ ...stored, periodId: vienna.activePeriodId })) };
    const mixed = bookIncomingAsSales(document, "b-in", mix("500", "200"), NOW)!;
    if (!mixed.ok) throw new Error(mixed.message);
    expect(mixed.data.salesEntries[0].vatBreakdown.map((line) => line.vatRate)).toEqual([19, 7]);
    expect(emptyIncomeSplit(AUSTRIA)).toEqual({ vatRate: "20", gross0: "", gross7: "", gross19: "" });
    const reduced = bookIncomingAsSales(document, "b-in", { ...emptyIncomeSplit(AUSTRIA), vatRate: "13" }, NOW)!;
    if (!reduced.ok) throw new Error(reduced.message);
    expect(reduced.data.salesEntries[0].vatBreakdown).toEqual([{ vatRate: 13, net: 619.91, vat: 80.59, gross: 700.5 }]);
  });

  it("refuses an empty mix", () => {
    expect(bookIncomingAsSales(document(100), "b-in", mix("", ""), NOW)).toEqual({
      ok: false,
      message: "Bitte bei Mix mindestens einen Bruttoanteil für 0 %, 7 % oder 19 % eintragen.",
    });
  });

  it("books one rate over a written invoice's link and hands back that invoice to reopen", () => {
    const linked = assignWrittenInvoice(document(120), "b-in", invoice("1", [item(100, 20)]), undefined, NOW)!.data;
    const result = bookIncomingAsSales(linked, "b-in", { vatRate: "20", gross0: "", gross7: "", gross19: "" }, NOW)!;
    if (!result.ok) throw new Error(result.message);
    expect(result.reopenInvoiceId).toBe("1");
    expect(derived(result.data)).toEqual([expect.objectContaining({ id: "sale-bank-b-in-20", vatBreakdown: [{ vatRate: 20, net: 100, vat: 20, gross: 120 }] })]);
    expect(result.data.bankTransactions[0]).not.toHaveProperty("linkedInvoiceId");
    expect(result.data.bankTransactions[0].reviewNote).toBe("Manuell als Umsatz mit 20 % übernommen.");
    expect(result.data.auditLog[0].reason).toBe("Zahlungseingang mit 20 % gebucht");
  });
});

describe("removing an invoice link", () => {
  it("sets an incoming booking back to new, removes its sale and records the old number", () => {
    const linked = assignWrittenInvoice(document(119), "b-in", invoice("1", [item(100, 19)]), undefined, NOW)!.data;
    const data = unlinkIncomeInvoice(linked, "b-in", NOW)!;
    expect(data.bankTransactions[0]).toMatchObject({ status: "new", reviewNote: "Rechnungszuordnung wurde gelöst. Eingang bitte erneut prüfen." });
    expect(data.bankTransactions[0]).not.toHaveProperty("incomeDocumentSource");
    expect(derived(data)).toEqual([]);
    expect(data.auditLog[0]).toMatchObject({ action: "unassigned", reason: "Rechnungszuordnung gelöst" });
    expect(data.auditLog[0].changes.at(-1)).toEqual({ field: "linkedInvoiceNumber", label: "Rechnung", before: "RE-2026-1", after: "-" });
  });

  it("keeps the status of an outgoing booking", () => {
    const data = monthDocument({ bookings: [booking({ id: "b-out", amount: -50, status: "cleared", incomeDocumentSource: "upload" })] });
    expect(unlinkIncomeInvoice(data, "b-out", NOW)!.bankTransactions[0].status).toBe("cleared");
  });
});

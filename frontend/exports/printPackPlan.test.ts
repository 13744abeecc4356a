import { describe, expect, it } from "vitest";
import type { LocalAttachment } from "../data/storageService";
import { allocations, booking, receipt } from "../rules/test-support/records";
import {
  assignStatementPages,
  isImageAttachment,
  isManualReceipt,
  isPdfAttachment,
  manualReceiptTitle,
  manualReceiptsInOrder,
  manualTotalLines,
  normalizePageText,
  pageScore,
  paymentMethodLines,
  shortenText,
  type StatementReading,
} from "./printPackPlan";

function stored(id: string, fileName: string, mimeType = "application/pdf"): LocalAttachment {
  return { id, kind: "statement", fileName, mimeType, size: 1, createdAt: "2026-03-31T10:00:00Z", dataUrl: `asset://${id}` };
}

const files = new Map([
  ["f1", stored("f1", "auszug-maerz.pdf")],
  ["f2", stored("f2", "auszug-april.pdf")],
]);

const pagesOf = (entries: ReturnType<typeof assignStatementPages>) =>
  entries.map((entry) => [entry.key, entry.pageLabel, entry.transactions.map((transaction) => transaction.id)]);

describe("assignStatementPages", () => {
  it("spreads six unpaged, unmatched bookings evenly over three pages", () => {
    const bookings = ["a", "b", "c", "d", "e", "f"].map((id) => booking({ id, amount: -1, statementAttachmentId: "f1" }));
    const readings = new Map<string, StatementReading>([["f1", { pageCount: 3, texts: ["x", "y", "z"] }]]);
    expect(pagesOf(assignStatementPages(bookings, files, readings))).toEqual([
      ["f1-page-1", "Seite 1", ["a", "b"]],
      ["f1-page-2", "Seite 2", ["c", "d"]],
      ["f1-page-3", "Seite 3", ["e", "f"]],
    ]);
  });

  it("gives a booking on page 5 of a three-page file five pages", () => {
    const bookings = [booking({ id: "late", amount: -1, statementAttachmentId: "f1", statementPage: 5 })];
    const entries = assignStatementPages(bookings, files, new Map([["f1", { pageCount: 3, texts: [] }]]));
    expect(entries.map((entry) => entry.page)).toEqual([1, 2, 3, 4, 5]);
    expect(entries[4].transactions.map((transaction) => transaction.id)).toEqual(["late"]);
  });

  it("places a booking on the page whose text matches it", () => {
    const pages = [
      "Kontoauszug 3/2026 Seite 1 Gehalt 2.000,00",
      "02.03.2026 Stadtwerke Musterstadt Abschlag Strom -84,90 Kundennr. 4711",
      "Telekom Rechnung 39,99",
    ];
    const electricity = booking({ id: "strom", amount: -84.9, date: "2026-03-02", bookingText: "Stadtwerke Musterstadt", reference: "Abschlag Strom" });
    const entries = assignStatementPages(
      [booking({ id: "gehalt", amount: 2000, statementAttachmentId: "f1" }), { ...electricity, statementAttachmentId: "f1" }],
      files,
      new Map([["f1", { pageCount: 3, texts: pages }]]),
    );
    expect(entries[1].transactions.map((transaction) => transaction.id)).toEqual(["strom"]);
    // Date 5, amount 8, and the words "stadtwerke", "musterstadt", "abschlag", "strom".
    expect(pageScore(normalizePageText(pages[1]), electricity)).toBe(17);
    // The amount with a few words is not enough without the date.
    expect(pageScore(normalizePageText("Stadtwerke 84,90"), electricity)).toBe(9);
  });

  it("orders files by name in German order, then page, then list position; names a group by its statement file", () => {
    const bookings = [
      booking({ id: "march-2", amount: -1, statementAttachmentId: "f1", statementFileName: "Öffentliche Bank März.pdf", statementPage: 2 }),
      booking({ id: "april", amount: -1, statementAttachmentId: "f2", statementFileName: "Zahlungen April.pdf", statementPage: 1 }),
      booking({ id: "march-1", amount: -1, statementAttachmentId: "f1", statementFileName: "Öffentliche Bank März.pdf", statementPage: 1 }),
    ];
    const entries = assignStatementPages(bookings, files, new Map([["f1", { pageCount: 2, texts: [] }], ["f2", { pageCount: 1, texts: [] }]]));
    // "Ö" sorts with "O", before "Z" (a code point order would put it last).
    expect(entries.map((entry) => [entry.fileName, entry.page, entry.transactions.map((transaction) => transaction.id)])).toEqual([
      ["Öffentliche Bank März.pdf", 1, ["march-1"]],
      ["Öffentliche Bank März.pdf", 2, ["march-2"]],
      ["Zahlungen April.pdf", 1, ["april"]],
    ]);
  });
});

describe("normalizePageText", () => {
  it.each([
    ["Straße  Müller-Lüdenscheidt", "strasse muller ludenscheidt"],
    ["  1.234,56 €\nÉTÉ ", "1.234,56 ete"],
  ])("%j reads %j", (text, normalized) => {
    expect(normalizePageText(text)).toBe(normalized);
  });
});

describe("file kinds", () => {
  it.each([
    [{ mimeType: "application/pdf", dataUrl: "asset://x", fileName: "a" }, true, false],
    [{ mimeType: "", dataUrl: "data:application/pdf;base64,AA", fileName: "a" }, true, false],
    [{ mimeType: "", dataUrl: "asset://x", fileName: "AUSZUG.PDF" }, true, false],
    [{ mimeType: "image/png", dataUrl: "asset://x", fileName: "a" }, false, true],
    [{ mimeType: "", dataUrl: "asset://x", fileName: "Foto.JPEG" }, false, true],
    [{ mimeType: "text/plain", dataUrl: "asset://x", fileName: "notiz.txt" }, false, false],
  ])("%j is a PDF: %s, an image: %s", (file, pdf, image) => {
    expect(isPdfAttachment(file)).toBe(pdf);
    expect(isImageAttachment(file)).toBe(image);
  });
});

describe("manual receipts", () => {
  it.each([
    ["booked by hand with a method", { manualPaymentMethod: "Barzahlung" }, true],
    ["booked by hand with a date only", { manualBookedAt: "2026-03-04" }, true],
    ["linked to a booking", { manualPaymentMethod: "Barzahlung", bankTransactionId: "b1" }, false],
    ["allocated to a booking", { manualPaymentMethod: "Kreditkarte", bankAllocations: allocations(["b1", 10]) }, false],
    ["with an allocation of 0 only", { manualPaymentMethod: "Kreditkarte", bankAllocations: allocations(["b1", 0]) }, true],
    ["not booked by hand", {}, false],
  ])("a receipt %s is manual: %s", (_, fields, manual) => {
    expect(isManualReceipt(receipt({ id: "r", grossAmount: 10, ...fields }))).toBe(manual);
  });

  it("sorts by method, date and supplier and titles each receipt", () => {
    const receipts = [
      receipt({ id: "3", grossAmount: 30, manualPaymentMethod: "Kreditkarte", invoiceDate: "2026-03-02", supplier: "Bahn" }),
      receipt({ id: "2", grossAmount: 20, manualPaymentMethod: "Barzahlung", invoiceDate: "2026-03-09", supplier: "Bäcker", invoiceNumber: "K-7" }),
      receipt({ id: "1", grossAmount: 10.5, manualPaymentMethod: "Barzahlung", invoiceDate: "2026-03-09", supplier: "Apotheke" }),
      receipt({ id: "4", grossAmount: 5, manualBookedAt: "2026-03-01", supplier: "", fileName: "quittung.jpg" }),
    ];
    const ordered = manualReceiptsInOrder(receipts);
    expect(ordered.map((entry, index) => manualReceiptTitle(entry, index + 1))).toEqual([
      "1. Manuelle Zahlung 5,00\u00a0€: quittung.jpg",
      "2. Barzahlung 10,50\u00a0€: Apotheke",
      "3. Barzahlung 20,00\u00a0€: K-7",
      "4. Kreditkarte 30,00\u00a0€: Bahn",
    ]);
    expect(manualTotalLines(ordered)).toEqual({ count: "4 Beleg(e)", total: "Gesamtbetrag: 65,50\u00a0€" });
    expect(paymentMethodLines(ordered)).toEqual(["Barzahlung: 2 Beleg(e) - 30,50\u00a0€", "Kreditkarte: 1 Beleg(e) - 30,00\u00a0€"]);
  });

  it("shows one method line when every receipt was paid otherwise", () => {
    const receipts = [1, 2].map((index) => receipt({ id: `r${index}`, grossAmount: 7, manualPaymentMethod: "Sonstiges" }));
    expect(paymentMethodLines(receipts)).toEqual(["Sonstiges: 2 Beleg(e) - 14,00\u00a0€"]);
  });
});

describe("shortenText", () => {
  it.each([
    ["  Mein   Betrieb ", 34, "Mein Betrieb"],
    ["abcdefghij", 10, "abcdefghij"],
    ["abcdefghijk", 10, "abcdefg..."],
  ])("%j at %i characters reads %j", (text, length, shortened) => {
    expect(shortenText(text, length)).toBe(shortened);
  });
});

import { describe, expect, it } from "vitest";
import type { AppData, BankTransaction, Receipt } from "../data/types";
import { emptyInvoicingData, type Invoice } from "../data/invoicingTypes";
import { allocations, booking, monthDocument, receipt } from "../books/test-support/documents";
import { bankListFigures, DEFAULT_BANK_FILTERS } from "../books/lists";
import { balancesOver } from "../books/figures";
import { applyAutomaticMatching, matchingMessage } from "./autoMatching";
import {
  addManualBooking,
  bankGroupOf,
  bankRowTitle,
  closeWithoutReceipt,
  displayNote,
  EMPTY_MANUAL_BOOKING,
  ignoreAllIncoming,
  isProgramNote,
  linkReceipt,
  receiptPickerCandidates,
  reopenPaidInvoices,
  togglePrivate,
  undoIncoming,
  undoOutgoing,
} from "./bankRules";
import { reconciliationCounts, reconciliationRows } from "../books/reconciliation";

const NOW = new Date("2026-03-20T10:00:00.000Z");

function doc(bookings: BankTransaction[], receipts: Receipt[] = [], extra: Partial<AppData> = {}): AppData {
  return { ...monthDocument({ bookings, receipts }), ...extra };
}

const find = (data: AppData, id: string) => data.bankTransactions.find((item) => item.id === id)!;
const findReceipt = (data: AppData, id: string) => data.receipts.find((item) => item.id === id)!;

describe("groups and directions", () => {
  it("puts a 0 booking nowhere and a balanced receipt_missing booking under done unless a receipt is unchecked", () => {
    const zero = booking({ id: "zero", amount: 0, status: "new" });
    const balanced = booking({ id: "b", amount: -100, status: "receipt_missing" });
    const unchecked = booking({ id: "u", amount: -50, status: "receipt_missing" });
    const receipts = [
      receipt({ id: "r1", grossAmount: 100, bankAllocations: allocations(["b", 100]) }),
      receipt({ id: "r2", grossAmount: 50, status: "new", bankAllocations: allocations(["u", 50]) }),
    ];
    expect(bankGroupOf(balanced, receipts)).toBe("done");
    expect(bankGroupOf(unchecked, receipts)).toBe("open");
    const lists = bankListFigures([zero, balanced, unchecked], { ...DEFAULT_BANK_FILTERS, status: "all" }, balancesOver(receipts));
    expect(lists.rows.map((row) => row.id)).toEqual(["b", "u"]);
    expect(lists.counts.outgoing).toMatchObject({ all: 2, done: 1, open: 1 });
    expect(lists.counts.incoming.all).toBe(0);
  });

  it("lists only search hits of at least 55 points, best first, with their scores", () => {
    const rows = [
      booking({ id: "a", amount: -10, bookingText: "Tankstelle" }),
      booking({ id: "b", amount: -800, bookingText: "Miete Büro März" }),
      booking({ id: "c", amount: -20, bookingText: "Mietwagen", partner: "Autovermietung" }),
    ];
    const lists = bankListFigures(rows, { ...DEFAULT_BANK_FILTERS, search: "miete" }, balancesOver([]));
    expect(lists.rows[0].id).toBe("b");
    expect(lists.rows.map((row) => row.id)).not.toContain("a");
    expect(lists.searchResults?.every((result) => result.score >= 55)).toBe(true);
    expect(lists.beforeSearch).toBe(3);
  });
});

describe("notes and titles", () => {
  it.each([
    [{ note: "  Bar   bezahlt ", reviewNote: "Eigene Prüfung" }, "Bar bezahlt"],
    [{ note: " ", reviewNote: "Mit  Steuerberater klären" }, "Mit Steuerberater klären"],
    [{ reviewNote: "Ausgang erkannt. Beleg und Steuersatz müssen geklärt werden." }, ""],
    [{ reviewNote: "2 BELEG(E) ZUGEORDNET. Summe passt" }, ""],
    [{}, ""],
  ])("displayNote of %j is %j", (fields, expected) => {
    expect(displayNote(fields)).toBe(expected);
  });

  it("knows the program's own notes", () => {
    expect(isProgramNote("Privat markiert: wird ignoriert.")).toBe(true);
    expect(isProgramNote("Rechnung RE-1 zugeordnet")).toBe(true);
    expect(isProgramNote("Rückfrage beim Lieferanten")).toBe(false);
  });

  it.each([
    [{ bookingText: "  Miete   Büro " }, "Miete Büro"],
    [{ bookingText: "  ", partner: "Stadtwerke Köln", reference: "RE-2026-0042" }, "Stadtwerke Köln - RE-2026-0042"],
    [{ bookingText: "Lastschrift" }, "Lastschrift"],
  ])("bankRowTitle of %j", (fields, expected) => {
    expect(bankRowTitle(fields)).toBe(expected);
  });
});

describe("receipt picker", () => {
  it("offers the rest: 40,50 € first with a rest match for −100 with 60 linked", () => {
    const target = booking({ id: "t", amount: -100, bookingText: "Lastschrift Bürohaus" });
    const receipts = [
      receipt({ id: "linked", grossAmount: 60, bankAllocations: allocations(["t", 60]) }),
      receipt({ id: "far", grossAmount: 75, supplier: "Bürohaus" }),
      receipt({ id: "near", grossAmount: 40.5, supplier: "Zeta" }),
      receipt({ id: "private", grossAmount: 40, status: "not_deductible" }),
      receipt({ id: "cash", grossAmount: 40, manualBookedAt: "2026-03-02" }),
    ];
    const candidates = receiptPickerCandidates(target, 40, receipts);
    expect(candidates.map((candidate) => candidate.receipt.id)).toEqual(["near", "far"]);
    expect(candidates[0]).toMatchObject({ restMatch: true, difference: 0.5, openAmount: 40.5 });
  });

  it("orders equal differences by the share of supplier words in the booking, then by supplier", () => {
    const target = booking({ id: "t", amount: -30, bookingText: "Kartenzahlung KAFFEE ROESTEREI" });
    const receipts = [
      receipt({ id: "b", grossAmount: 30, supplier: "Bäckerei" }),
      receipt({ id: "a", grossAmount: 30, supplier: "Apotheke" }),
      receipt({ id: "k", grossAmount: 30, supplier: "Kaffee Rösterei GmbH" }),
    ];
    expect(receiptPickerCandidates(target, 30, receipts).map((candidate) => candidate.receipt.id)).toEqual(["k", "a", "b"]);
  });

  it("keeps the picker open after linking 30 of a 40 rest and closes it after 40", () => {
    const target = booking({ id: "t", amount: -100, bookingText: "Bürohaus" });
    const linked = receipt({ id: "linked", grossAmount: 60, bankAllocations: allocations(["t", 60]) });
    const thirty = receipt({ id: "thirty", grossAmount: 30, supplier: "A" });
    const forty = receipt({ id: "forty", grossAmount: 40, supplier: "B", invoiceNumber: "RE-40" });
    const data = doc([target], [linked, thirty, forty]);
    const partial = linkReceipt(data, "t", "thirty", NOW)!;
    expect(partial.keepPickerOpen).toBe(true);
    const full = linkReceipt(data, "t", "forty", NOW)!;
    expect(full.keepPickerOpen).toBe(false);
    expect(find(full.data, "t").status).toBe("cleared");
    expect(full.data.auditLog[0]).toMatchObject({ action: "assigned", reason: "Beleg manuell zugeordnet", changes: [{ after: "RE-40" }] });
    expect(linkReceipt(data, "gone", "forty", NOW)).toBeNull();
  });
});

describe("row actions", () => {
  it("closes without receipt, keeps links, and the next recompute finds the link again", () => {
    const target = booking({ id: "t", amount: -100, receiptId: "linked" });
    const linked = receipt({ id: "linked", grossAmount: 60, bankAllocations: allocations(["t", 60]) });
    const closed = closeWithoutReceipt(doc([target], [linked]), "t", NOW)!;
    expect(find(closed, "t")).toMatchObject({ status: "cleared", reviewNote: "Bewusst ohne Vorsteuer abgeschlossen. Kein Beleg/Vorsteuerabzug für die UStVA." });
    expect(find(closed, "t").receiptId).toBeUndefined();
    expect(findReceipt(closed, "linked").bankAllocations).toHaveLength(1);
    const other = receipt({ id: "other", grossAmount: 5 });
    const relinked = linkReceipt({ ...closed, receipts: [...closed.receipts, other] }, "x", "other", NOW);
    expect(relinked).toBeNull();
  });

  it("hides a booking as private and shows it again: receipts not deductible, then checked; cleared again by the recompute", () => {
    const target = booking({ id: "t", amount: -100, status: "cleared" });
    const linked = receipt({ id: "r", grossAmount: 100, status: "new", bankAllocations: allocations(["t", 100]) });
    const sale = { id: "sale-bank-t-19", periodId: "2026-03" } as AppData["salesEntries"][number];
    const hidden = togglePrivate(doc([target], [linked], { salesEntries: [sale] }), "t", NOW)!;
    expect(find(hidden, "t")).toMatchObject({ status: "ignored", reviewNote: "Privat markiert: wird für Buchhaltung, Belegpflicht und UStVA ignoriert." });
    expect(findReceipt(hidden, "r").status).toBe("not_deductible");
    expect(hidden.salesEntries).toEqual([]);
    const shown = togglePrivate(hidden, "t", new Date(NOW.getTime() + 1000))!;
    expect(findReceipt(shown, "r").status).toBe("checked");
    expect(find(shown, "t").status).toBe("cleared");
    expect(shown.auditLog.map((entry) => entry.reason)).toEqual(["Bankbewegung wieder geschäftlich markiert", "Bankbewegung ignoriert"]);
  });

  it("hiding an incoming booking unlinks its invoice; undoing a booked one reopens a paid invoice", () => {
    const paid = booking({ id: "in", amount: 119, status: "cleared", linkedInvoiceId: "inv-1", linkedInvoiceNumber: "RE-1", incomeDocumentSource: "rechnungsvardon" });
    const hidden = togglePrivate(doc([paid]), "in", NOW)!;
    expect(find(hidden, "in").linkedInvoiceId).toBeUndefined();
    const undone = undoIncoming(doc([paid]), "in", NOW)!;
    expect(find(undone.data, "in")).toMatchObject({ status: "new", category: "Umsatz", reviewNote: "Buchung zurückgesetzt. Eingang bitte erneut zuordnen oder buchen." });
    expect(find(undone.data, "in").incomeDocumentSource).toBeUndefined();
    expect(undone.invoiceId).toBe("inv-1");
    const invoicing = { ...emptyInvoicingData(), invoices: [{ id: "inv-1", status: "paid" } as Invoice, { id: "inv-2", status: "paid" } as Invoice] };
    expect(reopenPaidInvoices(invoicing, [undone.invoiceId]).invoices.map((invoice) => invoice.status)).toEqual(["sent", "paid"]);
    expect(undoIncoming(doc([booking({ id: "out", amount: -5 })]), "out", NOW)).toBeNull();
  });

  it("undoes an outgoing booking: links removed, receipt_missing, manual VAT gone", () => {
    const target = booking({ id: "t", amount: -100, status: "cleared", receiptId: "r", manualInputVat: { vatRate: 19, vatAmount: 15.97 } as BankTransaction["manualInputVat"] });
    const linked = receipt({ id: "r", grossAmount: 100, bankAllocations: allocations(["t", 100], ["other", 5]) });
    const undone = undoOutgoing(doc([target], [linked]), "t", NOW)!;
    expect(find(undone, "t")).toMatchObject({ status: "receipt_missing" });
    expect(find(undone, "t").manualInputVat).toBeUndefined();
    expect(findReceipt(undone, "r").bankAllocations?.map((allocation) => allocation.bankTransactionId)).toEqual(["other"]);
    expect(undone.auditLog[0]).toMatchObject({ action: "unbooked", reason: "Ausgangsbuchung zurückgebucht" });
  });

  it("saves a manual booking with an empty amount as 0 and twice as two bookings", () => {
    const once = addManualBooking(doc([]), "2026-03", { ...EMPTY_MANUAL_BOOKING, bookingText: "Barentnahme" }, NOW);
    const twice = addManualBooking(once, "2026-03", { ...EMPTY_MANUAL_BOOKING, bookingText: "Barentnahme" }, NOW);
    expect(twice.bankTransactions.map((item) => [item.amount, item.status, item.importSource])).toEqual([
      [0, "new", "manual"],
      [0, "new", "manual"],
    ]);
    expect(new Set(twice.bankTransactions.map((item) => item.id)).size).toBe(2);
    expect(once.auditLog[0]).toMatchObject({ action: "created", reason: "Bankbuchung manuell angelegt", changes: [{ before: "-" }] });
  });

  it("ignores all incoming bookings of the month, removing their links and sales", () => {
    const a = booking({ id: "a", amount: 50, linkedInvoiceId: "inv-1", incomeDocumentSource: "rechnungsvardon" });
    const b = booking({ id: "b", amount: 20, status: "ignored" });
    const c = booking({ id: "c", amount: -20 });
    const sale = { id: "sale-bank-a-invoice-inv-1", periodId: "2026-03" } as AppData["salesEntries"][number];
    const result = ignoreAllIncoming(doc([a, b, c], [], { salesEntries: [sale] }), "2026-03", NOW)!;
    expect(result.ignoredIds).toEqual(["a"]);
    expect(result.invoiceIds).toEqual(["inv-1"]);
    expect(find(result.data, "a")).toMatchObject({ status: "ignored" });
    expect(find(result.data, "a").linkedInvoiceId).toBeUndefined();
    expect(find(result.data, "c").status).toBe("receipt_missing");
    expect(result.data.salesEntries).toEqual([]);
    expect(ignoreAllIncoming(result.data, "2026-03", NOW)).toBeNull();
  });
});

describe("reconciliation summary", () => {
  it("counts no tile for bookings booked by hand and shows nothing without outgoing bookings", () => {
    expect(reconciliationRows([booking({ id: "in", amount: 10 })], [])).toEqual([]);
    const rows = reconciliationRows(
      [
        booking({ id: "m", amount: -10, status: "cleared", manualInputVat: { vatRate: 19, vatAmount: 1.6 } as BankTransaction["manualInputVat"] }),
        booking({ id: "n", amount: -10, status: "cleared" }),
        booking({ id: "x", amount: -10 }),
      ],
      [],
    );
    expect(reconciliationCounts(rows)).toEqual({ balanced: 0, partial: 0, unchecked: 0, missing: 1, no_input_vat: 1 });
  });
});

describe("automatic matching", () => {
  const month = (bookings: BankTransaction[], receipts: Receipt[]) => doc(bookings, receipts);

  it("assigns nothing for two 50 € receipts without a sure supplier and counts the candidates", () => {
    const run = applyAutomaticMatching(
      month([booking({ id: "b", amount: -50, bookingText: "Kartenzahlung" })], [
        receipt({ id: "r1", grossAmount: 50, supplier: "Alpha" }),
        receipt({ id: "r2", grossAmount: 50, supplier: "Beta" }),
      ]),
      NOW,
    );
    expect(run.taken).toBe(0);
    expect(matchingMessage(run).message).toBe("2 mögliche Treffer gefunden, aber keiner war sicher genug. Offene Zeilen bleiben sichtbar.");
  });

  it("takes a receipt that is best for two bookings only once", () => {
    const run = applyAutomaticMatching(
      month(
        [
          booking({ id: "b1", amount: -42.5, bookingText: "Lastschrift Stadtwerke Köln", date: "2026-03-05" }),
          booking({ id: "b2", amount: -42.5, bookingText: "Lastschrift Stadtwerke Köln", date: "2026-03-25" }),
        ],
        [receipt({ id: "r", grossAmount: 42.5, supplier: "Stadtwerke Köln", invoiceDate: "2026-03-04" })],
      ),
      NOW,
    );
    expect(run.taken).toBe(1);
    const linkedTo = findReceipt(run.data, "r").bankAllocations?.map((allocation) => allocation.bankTransactionId);
    expect(linkedTo).toEqual(["b1"]);
    expect(find(run.data, "b2").status).toBe("receipt_missing");
    expect(run.data.auditLog[0]).toMatchObject({ reason: "Beleg automatisch mit Kontoauszug abgeglichen", changes: [{ before: "Nicht zugeordnet", after: "Stadtwerke Köln" }] });
    expect(matchingMessage(run).message).toBe("1 Beleg(e) automatisch zugeordnet. Offene Kontoauszugszeilen sind weiterhin im Reiter Offen sichtbar.");
  });

  it("matches a half-covered booking on its rest and leaves a cleared booking alone", () => {
    const half = booking({ id: "half", amount: -100, bookingText: "Überweisung Druckerei Weber" });
    const cleared = booking({ id: "cleared", amount: -40, status: "cleared", bookingText: "Druckerei Weber", manualInputVat: { vatRate: 19, vatAmount: 6.39 } as BankTransaction["manualInputVat"] });
    const receipts = [
      receipt({ id: "first", grossAmount: 60, supplier: "Druckerei Weber", bankAllocations: allocations(["half", 60]) }),
      receipt({ id: "rest", grossAmount: 40, supplier: "Druckerei Weber", invoiceNumber: "W-2" }),
    ];
    const run = applyAutomaticMatching(month([half, cleared], receipts), NOW);
    expect(run.taken).toBe(1);
    expect(findReceipt(run.data, "rest").bankAllocations?.[0]).toMatchObject({ bankTransactionId: "half", amount: 40 });
    expect(find(run.data, "half").status).toBe("cleared");
    expect(find(run.data, "cleared")).toEqual(cleared);
  });
});

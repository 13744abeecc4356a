import { describe, expect, it } from "vitest";
import type { AppData, Receipt } from "../data/types";
import { emptyReceiptForm } from "./receiptWork";
import { allocations, booking, monthDocument, receipt } from "../books/test-support/documents";
import {
  bookReceiptManually,
  deleteReceipt,
  removeManualBooking,
  saveEditorReceipt,
  toggleReceiptPrivate,
  unlinkReceiptFromBooking,
  type ReceiptEditorFields,
} from "./receiptEditing";

const NOW = new Date("2026-03-20T10:00:00.000Z");

function form(fields: Partial<ReceiptEditorFields> = {}): ReceiptEditorFields {
  return { ...emptyReceiptForm(), supplier: "Bürobedarf Nord", date: "2026-03-12", ...fields };
}

function saved(data: AppData, fields: Partial<ReceiptEditorFields>, editedId = "") {
  const result = saveEditorReceipt(data, form(fields), editedId, NOW);
  if (!result.ok) throw new Error(result.message);
  return result;
}

const receiptOf = (data: AppData, id: string) => data.receipts.find((candidate) => candidate.id === id);

describe("saving the editor", () => {
  it("stores 119,00 at 19 % as 100,00 net and 19,00 VAT, checked, with a created entry", () => {
    const { data, receipt: stored } = saved(monthDocument(), { gross: "119,00", invoiceNumber: " RE-7 " });
    expect(stored).toMatchObject({
      id: `receipt-${NOW.getTime()}`,
      periodId: "2026-03",
      source: "manual",
      invoiceNumber: "RE-7",
      grossAmount: 119,
      netAmount: 100,
      vatAmount: 19,
      vatRate: 19,
      status: "checked",
    });
    expect(stored).not.toHaveProperty("vatSplit");
    expect(stored).not.toHaveProperty("note");
    expect(data.receipts[0]).toBe(stored);
    expect(data.auditLog[0]).toMatchObject({
      entityType: "receipt",
      entityId: stored.id,
      entityLabel: "RE-7",
      action: "created",
      reason: "Beleg manuell gespeichert",
      periodId: "2026-03",
      changes: [{ field: "receipt", label: "Beleg", before: "-", after: "Manuell gespeichert" }],
    });
  });

  it("stores a mixed receipt of 10,70 at 7 % and 11,90 at 19 % with its split", () => {
    const { receipt: stored } = saved(monthDocument(), { vatRate: "mixed", gross7: "10,70", gross19: "11,90" });
    expect(stored).toMatchObject({ grossAmount: 22.6, netAmount: 20, vatAmount: 2.6, vatRate: "mixed", status: "checked" });
    expect(stored.vatSplit).toEqual({ gross0: 0, net0: 0, vat0: 0, gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 });
  });

  it("keeps a receipt whose typed amounts do not add up open, unless it was booked without the bank", () => {
    const typed = { vatRate: "mixed", gross: "100,00", net: "50,00", vat: "10,00" };
    expect(saved(monthDocument(), typed).receipt.status).toBe("new");
    const manual = receipt({ id: "r-cash", grossAmount: 100, manualBookedAt: "2026-03-10T09:00:00.000Z", manualPaymentMethod: "Barzahlung" });
    const edited = saved(monthDocument({ receipts: [manual] }), typed, "r-cash").receipt;
    expect(edited).toMatchObject({ status: "checked", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-10T09:00:00.000Z" });
  });

  it.each([
    ["no supplier", { supplier: " " }],
    ["no date", { date: "" }],
    ["no gross", { gross: "" }],
    ["an amount that is no number", { gross: "zwölf" }],
    ["a gross of 0,00", { gross: "0,00" }],
  ])("refuses %s with the required-fields message", (_case, fields) => {
    const data = monthDocument();
    expect(saveEditorReceipt(data, form({ gross: "50", ...fields }), "", NOW)).toEqual({
      ok: false,
      message: "Bitte mindestens Lieferant, Rechnungsdatum und Bruttobetrag erfassen.",
      warnings: ["Pflichtfelder fehlen: Lieferant, Rechnungsdatum oder Bruttobetrag."],
    });
  });

  it("refuses another receipt's file, and an edited receipt is never its own duplicate", () => {
    const other = receipt({ id: "r-other", grossAmount: 50, supplier: "Tankstelle", fileName: "tank.pdf", attachmentFingerprint: "fp-1" });
    const mine = receipt({ id: "r-mine", grossAmount: 20, supplier: "Bäcker", fileName: "brot.jpg", attachmentFingerprint: "fp-2" });
    const data = monthDocument({ receipts: [other, mine] });
    const result = saveEditorReceipt(data, form({ gross: "20", fileName: "tank.pdf", attachmentId: "file-1", attachmentFingerprint: "fp-1" }), "", NOW);
    const message = "Beleg nicht gespeichert: Bereits vorhanden (tank.pdf). Grund: identische Originaldatei.";
    expect(result).toEqual({ ok: false, message, warnings: [message] });

    const edit = { supplier: "Bäcker", gross: "20,00", fileName: "brot.jpg", attachmentFingerprint: "fp-2" };
    const first = saved(data, { ...edit, note: "Frühstück" }, "r-mine");
    const second = saved(first.data, { ...edit, note: "Frühstück Team" }, "r-mine");
    expect(receiptOf(second.data, "r-mine")?.note).toBe("Frühstück Team");
    expect(second.data.receipts).toHaveLength(2);
  });

  it("writes no entry for an unchanged edit and an updated entry with the changed fields otherwise", () => {
    const stored = receipt({ id: "r-1", grossAmount: 119, netAmount: 100, vatAmount: 19, supplier: "Bürobedarf Nord", invoiceDate: "2026-03-12", category: "Sonstiges", source: "manual" });
    const data = monthDocument({ receipts: [stored] });
    const same = saved(data, { gross: "119,00" }, "r-1");
    expect(same.data.auditLog).toEqual(data.auditLog);

    const changed = saved(data, { gross: "238,00" }, "r-1");
    expect(changed.data.auditLog[0]).toMatchObject({
      action: "updated",
      reason: "Belegwerte manuell geändert",
      entityLabel: "Bürobedarf Nord",
      changes: [
        { field: "grossAmount", label: "Bruttobetrag", before: "119,00\u00a0€", after: "238,00\u00a0€" },
        { field: "netAmount", label: "Nettobetrag", before: "100,00\u00a0€", after: "200,00\u00a0€" },
        { field: "vatAmount", label: "Umsatzsteuer", before: "19,00\u00a0€", after: "38,00\u00a0€" },
      ],
    });
    expect(changed.data.receipts).toHaveLength(1);
  });

  it("keeps an inbox receipt's flag and its allocations on an edit", () => {
    const inbox = receipt({ id: "receipt-inbox-1", grossAmount: 50, supplier: "Post", bankAllocations: allocations(["b-1", 50]) });
    const data = monthDocument({ receipts: [inbox], bookings: [booking({ id: "b-1", amount: -50 })] });
    const edited = saved(data, { supplier: "Post", gross: "50" }, "receipt-inbox-1").receipt;
    expect(edited.inbox).toBe(true);
    expect(edited.bankAllocations).toEqual(inbox.bankAllocations);
  });
});

describe("booking without the bank", () => {
  const open = receipt({ id: "r-1", grossAmount: 30, supplier: "Kiosk", status: "new", note: "Quittung", bankTransactionId: "b-1" });
  const document = () => monthDocument({ receipts: [open], bookings: [booking({ id: "b-1", amount: -30 })] });

  it("books with the method, joins the notes and drops the single link", () => {
    const data = bookReceiptManually(document(), "r-1", "Barzahlung", " Kasse ", NOW);
    const booked = receiptOf(data, "r-1")!;
    expect(booked).toMatchObject({ status: "checked", manualPaymentMethod: "Barzahlung", manualBookedAt: NOW.toISOString(), note: "Quittung Kasse" });
    expect(booked).not.toHaveProperty("bankTransactionId");
    expect(data.bankTransactions[0].status).toBe("receipt_missing");
    expect(data.auditLog[0]).toMatchObject({ action: "booked", reason: "Manuell als Barzahlung gebucht", entityLabel: "Kiosk" });
    expect(data.auditLog[0].changes.map((change) => change.field)).toEqual(["status", "manualPaymentMethod", "note"]);
  });

  it("takes the booking back to an open receipt", () => {
    const booked = bookReceiptManually(document(), "r-1", "Kreditkarte", "", NOW);
    const data = removeManualBooking(booked, "r-1", NOW);
    const back = receiptOf(data, "r-1")!;
    expect(back.status).toBe("new");
    expect(back).not.toHaveProperty("manualPaymentMethod");
    expect(back).not.toHaveProperty("manualBookedAt");
    expect(data.auditLog[0]).toMatchObject({ action: "unbooked", reason: "Manuelle Belegbuchung entfernt" });
  });

  it("marks a booked receipt private without method and time, and business again as checked", () => {
    const booked = bookReceiptManually(document(), "r-1", "Barzahlung", "", NOW);
    const privateData = toggleReceiptPrivate(booked, "r-1", NOW);
    const privateReceipt = receiptOf(privateData, "r-1")!;
    expect(privateReceipt.status).toBe("not_deductible");
    expect(privateReceipt).not.toHaveProperty("manualPaymentMethod");
    expect(privateReceipt).not.toHaveProperty("manualBookedAt");
    expect(privateData.auditLog[0]).toMatchObject({ action: "status_changed", reason: "Als privat markiert" });

    const later = new Date(NOW.getTime() + 1000);
    const business = toggleReceiptPrivate(privateData, "r-1", later);
    expect(receiptOf(business, "r-1")).toMatchObject({ status: "checked" });
    expect(receiptOf(business, "r-1")).not.toHaveProperty("manualPaymentMethod");
    expect(business.auditLog[0]).toMatchObject({ action: "status_changed", reason: "Wieder geschäftlich markiert" });
  });
});

describe("unlinking and deleting", () => {
  const linked: Receipt = receipt({
    id: "r-1",
    grossAmount: 80,
    supplier: "Werkstatt",
    invoiceNumber: "W-12",
    bankTransactionId: "b-1",
    bankAllocations: allocations(["b-1", 50], ["b-2", 30]),
  });
  const document = () =>
    monthDocument({
      receipts: [linked],
      bookings: [
        booking({ id: "b-1", amount: -50, bookingText: "Werkstatt Teil 1", reviewNote: "Vom Kunden bestätigt." }),
        booking({ id: "b-2", amount: -30, bookingText: "Werkstatt Teil 2" }),
      ],
    });

  it("loosens one link, notes it on the booking and records the booking text", () => {
    const data = unlinkReceiptFromBooking(document(), "r-1", "b-1", NOW);
    expect(receiptOf(data, "r-1")?.bankAllocations?.map((allocation) => allocation.bankTransactionId)).toEqual(["b-2"]);
    expect(receiptOf(data, "r-1")).not.toHaveProperty("bankTransactionId");
    expect(data.bankTransactions[0].reviewNote).toMatch(/ Belegzuordnung wurde gelöst\.$/);
    expect(data.auditLog[0]).toMatchObject({
      action: "unassigned",
      reason: "Bankzuordnung gelöst",
      entityLabel: "W-12",
      changes: [{ field: "bankTransactionId", label: "Bankbuchung", before: "Werkstatt Teil 1", after: "Nicht zugeordnet" }],
    });
  });

  it("deletes a receipt linked to two bookings and notes it on both", () => {
    const data = deleteReceipt(document(), "r-1", NOW);
    expect(data.receipts).toEqual([]);
    expect(data.bankTransactions.map((entry) => entry.reviewNote)).toEqual([
      "Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen. Beleg wurde gelöscht.",
      "Noch kein Beleg zugeordnet. Bitte Beleg hochladen, manuell erfassen oder ohne Vorsteuer abschließen. Beleg wurde gelöscht.",
    ]);
    expect(data.auditLog[0]).toMatchObject({
      action: "deleted",
      reason: "Beleg gelöscht",
      entityLabel: "W-12",
      changes: [{ field: "status", label: "Beleg", before: "Vorhanden", after: "Gelöscht" }],
    });
  });

  it("names a deleted receipt without number or supplier by its file, else as a receipt", () => {
    const unnamed = receipt({ id: "r-2", grossAmount: 0, fileName: "scan.jpg" });
    expect(deleteReceipt(monthDocument({ receipts: [unnamed] }), "r-2", NOW).auditLog[0].entityLabel).toBe("scan.jpg");
    const bare = receipt({ id: "r-3", grossAmount: 0 });
    expect(deleteReceipt(monthDocument({ receipts: [bare] }), "r-3", NOW).auditLog[0].entityLabel).toBe("Beleg");
  });
});

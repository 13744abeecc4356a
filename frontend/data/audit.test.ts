import { describe, expect, it } from "vitest";
import {
  auditChange,
  auditValueText,
  bankChangeList,
  compactChanges,
  listAuditEntries,
  makeAccountingAuditEntry,
  normalizeAuditLog,
  prependAuditEntries,
  prependAuditEntry,
  receiptChangeList,
  type AuditEntryInput,
} from "./audit";
import type { AccountingAuditEntry, BankTransaction, Receipt } from "./types";

function input(overrides: Partial<AuditEntryInput> = {}): AuditEntryInput {
  return {
    businessId: "business-default",
    periodId: "2026-03",
    entityType: "bank_transaction",
    entityId: "bank-manual-1",
    entityLabel: "Miete März",
    action: "created",
    changes: [{ field: "amount", label: "Betrag", before: "-", after: "-800,00\u00a0€" }],
    timestamp: "2026-03-10T09:15:00.000Z",
    ...overrides,
  };
}

describe("makeAccountingAuditEntry", () => {
  it("builds the id from kind, entity, action and time and trims the reason", () => {
    expect(makeAccountingAuditEntry(input({ reason: "  Bankbuchung manuell angelegt " }))).toEqual({
      id: "accounting-audit-bank_transaction-bank-manual-1-created-2026-03-10T09:15:00.000Z",
      businessId: "business-default",
      periodId: "2026-03",
      entityType: "bank_transaction",
      entityId: "bank-manual-1",
      entityLabel: "Miete März",
      action: "created",
      timestamp: "2026-03-10T09:15:00.000Z",
      reason: "Bankbuchung manuell angelegt",
      changes: [{ field: "amount", label: "Betrag", before: "-", after: "-800,00\u00a0€" }],
    });
    expect(makeAccountingAuditEntry(input({ reason: "   " }))).not.toHaveProperty("reason");
  });

  it("takes the current time as an ISO text in UTC when none is given", () => {
    const entry = makeAccountingAuditEntry(input({ timestamp: undefined }));
    expect(entry.timestamp).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });

  it.each([
    ["bank_transaction", "Bankbuchung"],
    ["receipt", "Beleg"],
    ["vat_period", "Monat"],
  ] as const)("gives a blank %s label the kind's name, so the next load keeps it", (entityType, label) => {
    const entry = makeAccountingAuditEntry(input({ entityType, entityLabel: "  " }));
    expect(entry.entityLabel).toBe(label);
    expect(normalizeAuditLog([entry])).toEqual([entry]);
  });
});

describe("the log", () => {
  const older = makeAccountingAuditEntry(input({ entityId: "a", timestamp: "2026-03-01T08:00:00.000Z" }));
  const newer = makeAccountingAuditEntry(input({ entityId: "b", timestamp: "2026-03-02T08:00:00.000Z", businessId: "business-cafe", periodId: "business-cafe-2026-03" }));
  const newest = makeAccountingAuditEntry(input({ entityId: "c", entityType: "receipt", timestamp: "2026-03-03T08:00:00.000Z" }));

  it("puts new entries in front in their order and leaves a known id out", () => {
    const data = { auditLog: [older], other: 1 };
    const next = prependAuditEntries(data, [newest, older, newer]);
    expect(next.auditLog).toEqual([newest, newer, older]);
    expect(next.other).toBe(1);
    expect(prependAuditEntry(data, older)).toBe(data);
    expect(prependAuditEntries(data, [])).toBe(data);
  });

  it("lists entries by filter, newest first", () => {
    const data = { auditLog: [older, newest, newer] };
    expect(listAuditEntries(data).map((entry) => entry.entityId)).toEqual(["c", "b", "a"]);
    expect(listAuditEntries(data, { businessId: "business-default" }).map((entry) => entry.entityId)).toEqual(["c", "a"]);
    expect(listAuditEntries(data, { businessId: "business-default", entityType: "receipt" }).map((entry) => entry.entityId)).toEqual(["c"]);
    expect(listAuditEntries(data, { periodId: "business-cafe-2026-03", entityId: "b" })).toEqual([newer]);
    expect(listAuditEntries(data, { entityId: "zzz" })).toEqual([]);
  });

  it("normalises a stored log: only complete entries, newest first", () => {
    const incomplete = (field: keyof AccountingAuditEntry, value: unknown) => ({ ...newer, id: `x-${field}`, [field]: value });
    const stored = [
      older,
      incomplete("entityLabel", undefined),
      incomplete("timestamp", ""),
      incomplete("changes", null),
      incomplete("businessId", 5),
      "kein Eintrag",
      null,
      newest,
    ];
    expect(normalizeAuditLog(stored)).toEqual([newest, older]);
    expect(normalizeAuditLog(undefined)).toEqual([]);
    expect(normalizeAuditLog({ 0: older })).toEqual([]);
  });
});

describe("changes", () => {
  it.each([
    [undefined, "-"],
    [null, "-"],
    ["", "-"],
    [5, "5"],
    [5.0, "5"],
    [-12.5, "-12.5"],
    [Number.NaN, "-"],
    [Number.POSITIVE_INFINITY, "-"],
    [true, "Ja"],
    [false, "Nein"],
    ["Text", "Text"],
  ])("auditValueText(%j) = %s", (value, text) => {
    expect(auditValueText(value)).toBe(text);
  });

  it("records a change only when the texts differ", () => {
    expect(auditChange("amount", "Betrag", 5, 5.0)).toBeUndefined();
    expect(auditChange("note", "Notiz", "", null)).toBeUndefined();
    expect(auditChange("flag", "Flag", true, false)).toEqual({ field: "flag", label: "Flag", before: "Ja", after: "Nein" });
    expect(compactChanges([undefined, auditChange("a", "A", 1, 2), undefined])).toEqual([{ field: "a", label: "A", before: "1", after: "2" }]);
  });

  const booking: BankTransaction = {
    id: "b1",
    periodId: "2026-03",
    date: "2026-03-02",
    bookingText: "Miete",
    amount: -800,
    partner: "Vermieter",
    status: "receipt_missing",
  };

  it("lists the changed bank fields in order with money text and status labels", () => {
    const edited: BankTransaction = {
      ...booking,
      date: "2026-03-03",
      amount: -800.004,
      reference: "März",
      status: "cleared",
      note: "bezahlt",
      iban: "DE00",
    };
    expect(bankChangeList(booking, edited)).toEqual([
      { field: "date", label: "Datum", before: "2026-03-02", after: "2026-03-03" },
      { field: "reference", label: "Referenz", before: "-", after: "März" },
      { field: "status", label: "Status", before: "Beleg fehlt", after: "Gebucht" },
      { field: "note", label: "Notiz", before: "-", after: "bezahlt" },
    ]);
    expect(bankChangeList(booking, { ...booking, amount: -1234.5, status: "mystery" })).toEqual([
      { field: "amount", label: "Betrag", before: "-800,00\u00a0€", after: "-1.234,50\u00a0€" },
      { field: "status", label: "Status", before: "Beleg fehlt", after: "Offen" },
    ]);
    expect(bankChangeList(booking, { ...booking })).toEqual([]);
  });

  const receipt: Receipt = {
    id: "r1",
    periodId: "2026-03",
    supplier: "Bürobedarf",
    invoiceDate: "2026-03-05",
    grossAmount: 119,
    netAmount: 100,
    vatAmount: 19,
    vatRate: 19,
    status: "new",
    note: "Papier Belegsumme passt zur Bankbuchung.",
  };

  it("lists the changed receipt fields in order, with rate label and cleaned note", () => {
    const edited: Receipt = {
      ...receipt,
      invoiceNumber: "RE-7",
      grossAmount: 22.6,
      netAmount: 20,
      vatAmount: 2.6,
      vatRate: "mixed",
      vatSplit: { gross0: 0, net0: 0, vat0: 0, gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 },
      status: "not_deductible",
      manualPaymentMethod: "Barzahlung",
      note: "Papier",
    };
    expect(receiptChangeList(receipt, edited)).toEqual([
      { field: "invoiceNumber", label: "Rechnungsnummer", before: "-", after: "RE-7" },
      { field: "grossAmount", label: "Bruttobetrag", before: "119,00\u00a0€", after: "22,60\u00a0€" },
      { field: "netAmount", label: "Nettobetrag", before: "100,00\u00a0€", after: "20,00\u00a0€" },
      { field: "vatAmount", label: "Umsatzsteuer", before: "19,00\u00a0€", after: "2,60\u00a0€" },
      { field: "vatRate", label: "Steuersatz", before: "19 %", after: "Mix: 0 % 0,00\u00a0€, 7 % 10,70\u00a0€, 19 % 11,90\u00a0€" },
      { field: "status", label: "Status", before: "Offen", after: "Privat / nicht abziehbar" },
      { field: "manualPaymentMethod", label: "Zahlungsart", before: "-", after: "Barzahlung" },
    ]);
    expect(receiptChangeList(receipt, { ...receipt, supplier: "Papierladen", invoiceDate: "2026-03-06", status: "checked" })).toEqual([
      { field: "supplier", label: "Lieferant", before: "Bürobedarf", after: "Papierladen" },
      { field: "invoiceDate", label: "Rechnungsdatum", before: "2026-03-05", after: "2026-03-06" },
      { field: "status", label: "Status", before: "Offen", after: "Gebucht" },
    ]);
  });
});

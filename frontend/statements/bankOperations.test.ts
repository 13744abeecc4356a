import { describe, expect, it, vi } from "vitest";
import type { AppData } from "../data/types";
import { emptyInvoicingData } from "../invoicing/types";
import { initialReceiptWorkState, type MessageLine, type ReceiptWorkState } from "../workarea/frame";
import { booking, monthDocument, receipt } from "../workarea/test-support/documents";
import type { BankFilters } from "../workarea/lists";
import { EMPTY_MANUAL_BOOKING } from "./bankRules";
import { createBankOperations, NO_IMPORT_CARD, runningFlag, type BankOperationsContext, type StatementImportCardState } from "./bankOperations";

/** The operations over a document held here, with a guard that refuses when `locked`. */
function harness(start: AppData, options: { locked?: boolean; pickerId?: string; receiptWork?: ReceiptWorkState; importBusy?: boolean } = {}) {
  let data = start;
  const messages: Array<[MessageLine, string]> = [];
  const guarded: string[] = [];
  let pickerId = options.pickerId ?? "";
  let filters = { status: "all" } as BankFilters;
  let receiptWork = options.receiptWork ?? initialReceiptWorkState();
  let card: StatementImportCardState = NO_IMPORT_CARD;
  const pending: Array<() => void> = [];
  const startStatementImport = vi.fn(async () => undefined);
  const context = (): BankOperationsContext => ({
    document: { data, dataKey: "data" },
    scope: { bookings: data.bankTransactions, receipts: data.receipts, activePeriod: { id: "2026-03" } },
    dataStore: { getItem: () => null, setItem: () => undefined, removeItem: () => undefined } as unknown as BankOperationsContext["dataStore"],
    change(update) {
      data = update(data);
      return true;
    },
    requireEditablePeriod(action) {
      guarded.push(action);
      return !options.locked;
    },
    setMessage: (line, text) => messages.push([line, text]),
    setBankFilters: (update) => (filters = update(filters)),
    setOpenPickerId: (update) => (pickerId = typeof update === "function" ? update(pickerId) : update),
    invoicing: emptyInvoicingData(),
    storeInvoicingData: () => undefined,
    receiptWork,
    updateReceiptWork: (update) => (receiptWork = update(receiptWork)),
    manualBankForm: { ...EMPTY_MANUAL_BOOKING, date: "2026-03-20", bookingText: "Barkasse", amount: "-12,50" },
    statementImportBusy: options.importBusy ?? false,
    setImportCard: (update) => (card = update(card)),
    matching: flag,
    later: (work) => void pending.push(work),
    startStatementImport: startStatementImport as unknown as BankOperationsContext["startStatementImport"],
    now: () => new Date("2026-03-20T10:00:00Z"),
  });
  const flag = runningFlag(() => undefined);
  return {
    operations: () => createBankOperations(context()),
    data: () => data,
    messages,
    guarded,
    picker: () => pickerId,
    filters: () => filters,
    receiptWork: () => receiptWork,
    card: () => card,
    pending,
    startStatementImport,
  };
}

const month = () =>
  monthDocument({
    bookings: [booking({ id: "out", amount: -40, bookingText: "Druckerei Weber", receiptId: "r1" })],
    receipts: [receipt({ id: "r1", grossAmount: 40, supplier: "Druckerei Weber" })],
  });

describe("bank operations", () => {
  it.each([
    ["linkReceipt", "Offenen Beleg mit Bankbewegung verknüpfen", (ops: ReturnType<typeof createBankOperations>) => ops.linkReceipt("out", "r1")],
    ["noReceiptRequired", "Bankbuchung ohne Vorsteuer abschließen", (ops: ReturnType<typeof createBankOperations>) => ops.noReceiptRequired("out")],
    ["togglePrivate", "Bankbewegung als privat ausblenden", (ops: ReturnType<typeof createBankOperations>) => ops.togglePrivate("out")],
    ["undoOutgoing", "Ausgangsbuchung zurückbuchen", (ops: ReturnType<typeof createBankOperations>) => ops.undoOutgoing("out")],
    ["saveManualBooking", "Manuelle Bankbuchung speichern", (ops: ReturnType<typeof createBankOperations>) => ops.saveManualBooking()],
  ])("%s in a locked month asks the guard and leaves the document as it was", (_name, action, run) => {
    const start = month();
    const bank = harness(start, { locked: true });
    run(bank.operations());
    expect(bank.guarded).toEqual([action]);
    expect(bank.data()).toBe(start);
  });

  it("undoing an outgoing booking writes its audit entry and frees the receipt form that held it", () => {
    const work = initialReceiptWorkState();
    const holding = { ...work, assign: { ...work.assign, form: { ...work.assign.form, bankTransactionId: "out" } } };
    const bank = harness(month(), { pickerId: "out", receiptWork: holding });
    bank.operations().undoOutgoing("out");
    expect(bank.data().auditLog[0]).toMatchObject({ entityId: "out", action: "unbooked", reason: "Ausgangsbuchung zurückgebucht" });
    expect(bank.data().bankTransactions[0].receiptId).toBeUndefined();
    expect(bank.picker()).toBe("");
    expect(bank.receiptWork().assign.form.bankTransactionId).toBe("");
    expect(bank.messages).toEqual([["receiptForBooking", "Ausgangsbuchung wurde zurückgebucht. Der Beleg ist nicht mehr zugeordnet."]]);
  });

  it("matching without bookings says so and shows the open bookings, without asking the guard", () => {
    const bank = harness(monthDocument());
    bank.operations().runMatching();
    expect(bank.messages).toEqual([["receiptMatching", "Noch kein Kontoauszug im aktiven Monat vorhanden."]]);
    expect(bank.filters().status).toBe("open");
    expect(bank.guarded).toEqual([]);
  });

  it("a second matching run waits for the first, which changes the document only once the page has shown it", () => {
    const data = monthDocument({
      bookings: [booking({ id: "out", amount: -40, bookingText: "Druckerei Weber", partner: "Druckerei Weber", date: "2026-03-14" })],
      receipts: [receipt({ id: "r1", grossAmount: 40, supplier: "Druckerei Weber", status: "open" })],
    });
    const bank = harness(data);
    bank.operations().runMatching();
    bank.operations().runMatching();
    expect(bank.guarded).toEqual(["Belege automatisch mit Kontoauszug abgleichen"]);
    expect(bank.pending).toHaveLength(1);
    expect(bank.data()).toBe(data);
    bank.pending[0]();
    expect(bank.data().bankTransactions[0].status).toBe("cleared");
    expect(bank.data().auditLog).toHaveLength(1);
    expect(bank.filters().status).toBe("open");
    // Finished: the next click runs again (and finds nothing open left).
    bank.operations().runMatching();
    expect(bank.messages.map(([, text]) => text)).toEqual([
      "Belege werden mit Kontoauszügen abgeglichen...",
      "1 Beleg(e) automatisch zugeordnet. Offene Kontoauszugszeilen sind weiterhin im Reiter Offen sichtbar.",
      "Keine offenen Belege im aktuellen Monat vorhanden. Lade zuerst Belege hoch.",
    ]);
  });

  it("a statement file picked while an import runs is not started", () => {
    const bank = harness(month(), { importBusy: true });
    bank.operations().importStatementFile(new File(["x"], "maerz.csv"));
    expect(bank.startStatementImport).not.toHaveBeenCalled();
    expect(bank.card()).toEqual(NO_IMPORT_CARD);
    expect(bank.messages).toEqual([["statements", "Es läuft bereits eine Kontoauszuganalyse. Bitte warte kurz, bis sie fertig ist."]]);
  });
});

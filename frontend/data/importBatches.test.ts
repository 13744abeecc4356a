import { describe, expect, it } from "vitest";
import { makeImportBatch } from "./importBatches";
import type { BankTransaction } from "./types";

function booking(id: string, importSource?: string): BankTransaction {
  return { id, periodId: "2026-03", date: "2026-03-02", bookingText: id, amount: -5, status: "new", ...(importSource ? { importSource } : {}) };
}

describe("makeImportBatch", () => {
  it("records the bookings in import order and marks each with the batch", () => {
    const { batch, transactions } = makeImportBatch({
      transactions: [booking("b1"), booking("b2", "manual")],
      periodId: "2026-03",
      source: "statement_pdf",
      fileName: "auszug-maerz.pdf",
      note: "Originaldatei lokal gespeichert: file-1",
      id: "import-statement_pdf-1",
      createdAt: "2026-03-20T10:00:00.000Z",
    });
    expect(batch).toEqual({
      id: "import-statement_pdf-1",
      periodId: "2026-03",
      source: "statement_pdf",
      fileName: "auszug-maerz.pdf",
      createdAt: "2026-03-20T10:00:00.000Z",
      transactionIds: ["b1", "b2"],
      rowCount: 2,
      note: "Originaldatei lokal gespeichert: file-1",
    });
    expect(transactions.map((item) => [item.importBatchId, item.importSource])).toEqual([
      ["import-statement_pdf-1", "statement_pdf"],
      ["import-statement_pdf-1", "manual"],
    ]);
  });

  it("makes the id from source and time, the time now, and names a nameless statement", () => {
    const before = Date.now();
    const { batch } = makeImportBatch({ transactions: [], periodId: "2026-03", source: "statement_pdf", fileName: "", note: "Kontoauszug-Import" });
    const millis = Number(batch.id.replace("import-statement_pdf-", ""));
    expect(millis).toBeGreaterThanOrEqual(before);
    expect(Date.parse(batch.createdAt)).toBe(millis);
    expect(batch).toMatchObject({ fileName: "Kontoauszug", rowCount: 0, transactionIds: [] });
  });
});

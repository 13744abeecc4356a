// The record of one statement import: the batch with the ids of the bookings it brought, and the
// bookings marked with the batch.

import type { BankTransaction, ImportBatch } from "./types";

export interface ImportBatchInput<T extends BankTransaction> {
  transactions: readonly T[];
  periodId: string;
  source: string;
  fileName: string;
  note: string;
  id?: string;
  createdAt?: string;
}

export function makeImportBatch<T extends BankTransaction>(input: ImportBatchInput<T>): { batch: ImportBatch; transactions: T[] } {
  const now = Date.now();
  const id = input.id || `import-${input.source}-${now}`;
  const batch: ImportBatch = {
    id,
    periodId: input.periodId,
    source: input.source,
    fileName: input.fileName || "Kontoauszug",
    createdAt: input.createdAt || new Date(now).toISOString(),
    transactionIds: input.transactions.map((transaction) => transaction.id),
    rowCount: input.transactions.length,
    note: input.note,
  };
  const transactions = input.transactions.map((transaction) => ({
    ...transaction,
    importBatchId: id,
    importSource: transaction.importSource || input.source,
  }));
  return { batch, transactions };
}

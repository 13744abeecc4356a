// Filtering and searching the receipts page over a month of 2,000 receipts: the list figures the
// page derives on every keystroke (state counts, closing filter, state filter, then the fuzzy
// search over supplier, invoice number, date, status, source, file name, note, booking link and
// the three amounts). Target: under 50 ms per keystroke.
// Not part of `make test`. Run from the checkout's root:
//
//   cd frontend && npx vitest bench --run --dir ../bench/frontend receiptSearch
//
// The month is made up but shaped like a real one: suppliers with legal forms and umlauts, invoice
// numbers, file names of scans and photos, notes on some receipts, a few mixed and private ones.
// The same seed gives the same month on every run.

import { bench, describe } from "vitest";
import type { Receipt } from "../../frontend/data/types";
import { receiptListFigures, DEFAULT_RECEIPT_FILTERS, type ReceiptFilters } from "../../frontend/books/lists";
import { randomSource } from "./randomSource";

const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Schreinerei", "Büroservice", "Gebäudereinigung", "Autohaus", "Steuerbüro", "Blumen"];
const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Becker", "Hoffmann", "Krüger", "Schröder", "Neumann", "Zimmermann", "Braun", "Hartmann", "Lange", "Weiß"];
const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "KG", "", "OHG"];
const NOTES = ["Barzahlung Kasse", "Rechnungseingang: Scan", "Werte konnten nicht sicher gelesen werden", "Skonto abgezogen", ""];

function month(size: number, seed = 20261201): Receipt[] {
  const random = randomSource(seed + size);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const cents = (value: number) => Math.round(value * 100) / 100;
  const receipts: Receipt[] = [];
  for (let index = 0; index < size; index += 1) {
    const gross = cents(3 + random() ** 2 * 2500);
    const mixed = random() < 0.08;
    const net = cents(gross / 1.19);
    const note = pick(NOTES);
    receipts.push({
      id: `receipt-${1796000000000 + index}`,
      periodId: "2026-12",
      source: random() < 0.6 ? "upload" : "manual",
      fileName: random() < 0.7 ? `scan-${index}-${pick(NAMES).toLowerCase()}.${random() < 0.5 ? "pdf" : "jpg"}` : undefined,
      supplier: `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim(),
      invoiceDate: `2026-12-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
      invoiceNumber: random() < 0.8 ? `RE-2026-${String(Math.floor(random() * 10000)).padStart(4, "0")}` : undefined,
      grossAmount: gross,
      netAmount: net,
      vatAmount: cents(gross - net),
      vatRate: mixed ? "mixed" : 19,
      status: random() < 0.05 ? "not_deductible" : random() < 0.5 ? "checked" : "new",
      bankTransactionId: random() < 0.3 ? `bank-statement-2026-12-1-${index}` : undefined,
      ...(note ? { note } : {}),
    });
  }
  return receipts;
}

const receipts = month(2000);
const filters = (fields: Partial<ReceiptFilters>): ReceiptFilters => ({ ...DEFAULT_RECEIPT_FILTERS, ...fields });

describe("receipts page: 2,000 receipts per keystroke", () => {
  bench("no search, all receipts", () => {
    receiptListFigures(receipts, filters({}));
  });
  // The keystrokes of typing a supplier: each prefix is one derivation.
  const typed = "Schreinerei Krüger";
  bench("typing a supplier, one keystroke (mean over the prefixes)", () => {
    for (let length = 1; length <= typed.length; length += 1) receiptListFigures(receipts, filters({ search: typed.slice(0, length) }));
  });
  bench("an amount", () => {
    receiptListFigures(receipts, filters({ search: "119,00" }));
  });
  bench("an invoice number with the open filter", () => {
    receiptListFigures(receipts, filters({ search: "RE-2026-04", state: "open" }));
  });
  bench("a misspelt supplier with the unlinked closing filter", () => {
    receiptListFigures(receipts, filters({ search: "Zimmerman Gebaeude", issue: "unlinked" }));
  });
});

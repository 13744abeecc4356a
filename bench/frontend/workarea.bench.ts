// The work area's figures after a change: everything the views show (summary, checks, next
// actions, cockpit, year overview, dashboard sums, bank and receipt lists) for a month of 2,000
// bookings and 2,000 receipts in a year of twelve such months (target: under 100 ms per change).
// Not part of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs workarea
//
// Each month is shaped like a busy real one: most outgoing bookings paid by one receipt of the
// same amount, some by two, some with a difference or without a receipt, a few ignored or closed
// without input VAT; incoming payments; daily sales at 7 % and 19 %; receipts booked in cash,
// private ones and mixed ones. The same seed gives the same year on every run.

import { bench, describe } from "vitest";
import { makeAppData } from "../../frontend/data/appData";
import { selectPeriod } from "../../frontend/data/businesses";
import { defaultCompanyProfile } from "../../frontend/data/company";
import type { AppData, BankTransaction, Receipt, SalesEntry } from "../../frontend/data/types";
import { makeSalesEntry } from "../../frontend/data/vatLines";
import { deriveDocumentFigures, deriveListFigures, makeDerivationCache } from "../../frontend/books/derived";
import { DEFAULT_BANK_FILTERS, DEFAULT_RECEIPT_FILTERS } from "../../frontend/books/lists";
import { randomSource } from "./randomSource";

const SUPPLIERS = ["Metro Großhandel", "Bäckerei Müller", "Stadtwerke", "Druckerei Weber", "Getränke Schäfer", "Büroservice Köhler", "Tankstelle Nord"];
const cents = (value: number) => Math.round(value * 100) / 100;

function monthRecords(year: number, month: number, size: number, random: () => number) {
  const periodId = `${year}-${String(month).padStart(2, "0")}`;
  const day = () => `${periodId}-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`;
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  const sales: SalesEntry[] = [];
  for (let index = 0; index < size; index += 1) {
    const supplier = SUPPLIERS[Math.floor(random() * SUPPLIERS.length)];
    const incoming = random() < 0.15;
    const amount = cents(5 + random() ** 2 * 1500);
    const id = `bank-statement-${periodId}-1-${index + 1}-${amount.toFixed(2)}`;
    const roll = random();
    bookings.push({
      id,
      periodId,
      date: day(),
      bookingText: `SEPA ${supplier.toUpperCase()} RE-${year}-${index}`,
      partner: supplier,
      amount: incoming ? amount : -amount,
      status: incoming ? "new" : roll < 0.05 ? "ignored" : roll < 0.1 ? "cleared" : "receipt_missing",
      importSource: "statement_pdf",
    });
    const kind = random();
    const gross = incoming ? cents(10 + random() * 300) : kind < 0.7 ? amount : kind < 0.8 ? cents(amount - 3) : cents(10 + random() * 300);
    const linked = !incoming && kind < 0.8;
    receipts.push({
      id: `receipt-${periodId}-${index}`,
      periodId,
      supplier,
      invoiceDate: day(),
      invoiceNumber: `RE-${year}-${index}`,
      grossAmount: gross,
      netAmount: cents(gross / 1.19),
      vatAmount: cents(gross - gross / 1.19),
      vatRate: kind > 0.97 ? "mixed" : 19,
      status: random() < 0.85 ? "checked" : random() < 0.5 ? "new" : "not_deductible",
      ...(linked ? { bankAllocations: [{ id: `alloc-${index}`, bankTransactionId: id, amount: gross, createdAt: `${periodId}-28T10:00:00.000Z` }] } : {}),
      ...(!linked && random() < 0.3 ? { manualBookedAt: `${periodId}-28T10:00:00.000Z`, manualPaymentMethod: "Barzahlung" } : {}),
    });
  }
  for (let dayOfMonth = 1; dayOfMonth <= 28; dayOfMonth += 1) {
    sales.push(
      makeSalesEntry({
        id: `sale-${periodId}-${dayOfMonth}`,
        periodId,
        date: `${periodId}-${String(dayOfMonth).padStart(2, "0")}`,
        gross7: cents(300 + random() * 900),
        gross19: cents(100 + random() * 400),
      }),
    );
  }
  return { bookings, receipts, sales };
}

function busyYear(size: number): AppData {
  const random = randomSource(20260315);
  let data = makeAppData(defaultCompanyProfile("Bistro Beispiel"), new Date(2026, 0, 15));
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  const sales: SalesEntry[] = [];
  for (let month = 1; month <= 12; month += 1) {
    data = selectPeriod(data, 2026, month).data;
    const records = monthRecords(2026, month, size, random);
    bookings.push(...records.bookings);
    receipts.push(...records.receipts);
    sales.push(...records.sales);
  }
  data = selectPeriod(data, 2026, 6).data;
  return { ...data, bankTransactions: bookings, receipts, salesEntries: sales };
}

describe("work-area figures after a change", () => {
  const year = busyYear(2000);
  const filters = { bank: DEFAULT_BANK_FILTERS, receipts: DEFAULT_RECEIPT_FILTERS };
  const active = year.activePeriodId;
  const inActive = year.receipts.map((receipt, index) => (receipt.periodId === active ? index : -1)).filter((index) => index >= 0);

  // What the page does on a change: the new document replaces one receipt of the active month,
  // and the figures are derived from it with what the last derivation left.
  const cache = makeDerivationCache();
  deriveDocumentFigures(year, undefined, cache);
  let turn = 0;
  bench("a change of one receipt: all figures and default lists (12 × 2,000 bookings and receipts)", () => {
    turn += 1;
    const at = inActive[turn % inActive.length];
    const receipts = year.receipts.slice();
    receipts[at] = { ...receipts[at], status: turn % 2 ? "checked" : "new" };
    const figures = deriveDocumentFigures({ ...year, receipts }, undefined, cache);
    deriveListFigures(figures, filters.bank, filters.receipts);
  });

  bench("the first derivation of the page: nothing to reuse", () => {
    const figures = deriveDocumentFigures({ ...year, auditLog: [...year.auditLog] });
    deriveListFigures(figures, filters.bank, filters.receipts);
  });

  const figures = deriveDocumentFigures(year);
  bench("a search in both lists (2,000 bookings, 2,000 receipts)", () => {
    deriveListFigures(figures, { ...DEFAULT_BANK_FILTERS, status: "all", search: "druckerei" }, { ...DEFAULT_RECEIPT_FILTERS, search: "müller" });
  });

  bench("a filter change of the lists", () => {
    deriveListFigures(figures, { ...DEFAULT_BANK_FILTERS, issue: "difference", status: "all" }, { ...DEFAULT_RECEIPT_FILTERS, issue: "unlinked" });
  });
});

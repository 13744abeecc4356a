// The search of the invoice list over a busy month: 2,000 invoices dated in one month with 500
// customers, each keystroke of a two-word query filtering the month again (target: under 50 ms
// per keystroke). Not part of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs invoiceList
//
// Each typing round types the whole query, one filtering per keystroke; the time per keystroke is
// the round's mean divided by the query's length.

import { bench, describe } from "vitest";
import { listedInvoices, searchInvoices } from "../../frontend/invoicing/invoiceList";
import type { Invoice } from "../../frontend/data/invoicingTypes";
import type { Period } from "../../frontend/data/types";
import { invoicingRecords } from "./invoicingRecords";
import { randomSource } from "./randomSource";

const random = randomSource(20260531);
const { pick, customers: makeCustomers, items } = invoicingRecords(random);
const STATUSES = ["draft", "finalized", "sent", "paid", "cancelled"] as const;
const customers = makeCustomers(500);

const invoices: Invoice[] = Array.from({ length: 2000 }, (_, index) => {
  const day = String(1 + (index % 28)).padStart(2, "0");
  return {
    id: `rv-inv-${index}`,
    customerId: pick(customers).id,
    invoiceNumber: `RE-2026-${String(index + 1).padStart(3, "0")}`,
    invoiceDate: `2026-05-${day}`,
    serviceDate: `2026-05-${day}`,
    paymentTermsDays: 14,
    status: pick(STATUSES),
    note: index % 5 === 0 ? "Rückfrage zur Lieferung" : "",
    items: items(String(index)),
  };
});

const period = { id: "2026-05", year: 2026, month: 5, label: "Mai 2026" } as Period;
const month = listedInvoices(invoices, period);

function typeQuery(query: string): void {
  for (let length = 1; length <= query.length; length += 1) searchInvoices(month, customers, query.slice(0, length));
}

describe(`invoice search, ${month.length} listed invoices of a month`, () => {
  bench('typing "brauhaus muenchen" (17 keystrokes)', () => typeQuery("brauhaus muenchen"));
  bench('typing "weber 1.234" (11 keystrokes)', () => typeQuery("weber 1.234"));
});

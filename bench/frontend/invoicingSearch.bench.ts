// The searches of the customers list and the quotes list over a busy month: 2,000 customers and
// 2,000 quotes dated in one month, each keystroke of a typed query filtering the whole list again
// (target: under 30 ms per keystroke). Not part of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs invoicingSearch
//
// Each typing round types a whole query, one filtering per keystroke; the time per keystroke is
// the round's mean divided by the query's length. The lists build their search index once when
// their records change (measured on its own), not per keystroke.

import { bench, describe } from "vitest";
import { quotesInPeriod } from "../../frontend/invoicing/invoicingRules";
import { customerSearchIndex, quoteSearchIndex, searchCustomers, searchQuotes } from "../../frontend/invoicing/officeFigures";
import type { Quote } from "../../frontend/data/invoicingTypes";
import type { Period } from "../../frontend/data/types";
import { invoicingRecords } from "./invoicingRecords";
import { randomSource } from "./randomSource";

const random = randomSource(20260320);
const { pick, customers: makeCustomers, items } = invoicingRecords(random);
const customers = makeCustomers(2000, true);

const quotes: Quote[] = Array.from({ length: 2000 }, (_, index) => {
  const day = String(1 + (index % 28)).padStart(2, "0");
  return {
    id: `rv-quote-${index}`,
    quoteNumber: `2026-${String(index + 1).padStart(3, "0")}`,
    customerId: pick(customers).id,
    quoteDate: `2026-03-${day}`,
    validUntil: `2026-04-${day}`,
    note: index % 5 === 0 ? "Rückfrage zur Lieferung" : "",
    items: items(String(index)),
  };
});

const period = { id: "2026-03", year: 2026, month: 3, label: "März 2026" } as Period;
const data = { customers, invoices: [] };

/** Filters once per keystroke of the query. */
function typeQuery(query: string, search: (prefix: string) => unknown[]): void {
  for (let length = 1; length <= query.length; length += 1) search(query.slice(0, length));
}

const customerIndex = customerSearchIndex(customers);
const quoteIndex = quoteSearchIndex(quotesInPeriod(quotes, period), data);

describe("customer search, 2,000 customers", () => {
  bench("typing \"muenchen\" (8 keystrokes)", () => typeQuery("muenchen", (text) => searchCustomers(customerIndex, text)));
  bench("typing \"Brauhaus\" (8 keystrokes)", () => typeQuery("Brauhaus", (text) => searchCustomers(customerIndex, text)));
  bench("building the index", () => void customerSearchIndex(customers));
});

describe("quotes search, 2,000 quotes of a month", () => {
  bench("typing \"Brauhaus\" (8 keystrokes)", () => typeQuery("Brauhaus", (text) => searchQuotes(quoteIndex, text)));
  bench("typing \"2026-15 m\" (9 keystrokes)", () => typeQuery("2026-15 m", (text) => searchQuotes(quoteIndex, text)));
  bench("building the index", () => void quoteSearchIndex(quotesInPeriod(quotes, period), data));
});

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
import type { Customer, InvoiceItem, Quote } from "../../frontend/invoicing/types";
import type { Period } from "../../frontend/data/types";
import { randomSource } from "./randomSource";

const random = randomSource(20260320);
const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
const FIRMS = ["Bäckerei", "Brauhaus", "Café", "Metzgerei", "Gasthof", "Weinhandel", "Rösterei", "Konditorei"];
const NAMES = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Becker", "Wagner", "Hoffmann"];
const CITIES = [
  ["80331", "München"],
  ["50667", "Köln"],
  ["10115", "Berlin"],
  ["20457", "Hamburg"],
  ["70173", "Stuttgart"],
] as const;

const customers: Customer[] = Array.from({ length: 2000 }, (_, index) => {
  const [postalCode, city] = pick(CITIES);
  const name = pick(NAMES);
  return {
    id: `rv-cust-${index}`,
    companyName: `${pick(FIRMS)} ${name} ${index}`,
    contactName: `Jana ${name}`,
    email: `kontakt${index}@${name.toLowerCase()}.de`,
    street: `Hauptstraße ${index % 200}`,
    postalCode,
    city,
    country: "Deutschland",
    vatId: `DE${100000000 + index}`,
    buyerReference: index % 10 === 0 ? `04011000-${index}-12` : "",
    paymentTermsDays: 14,
  };
});

function items(prefix: string): InvoiceItem[] {
  return Array.from({ length: 1 + Math.floor(random() * 6) }, (_, index) => ({
    id: `rv-item-${prefix}-${index}`,
    description: "Leistung",
    quantity: 1 + Math.floor(random() * 10),
    unitPrice: Math.round(random() * 100000) / 100,
    vatRate: random() < 0.7 ? 19 : 7,
  }));
}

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

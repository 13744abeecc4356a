// Matching a long statement against a busy month: 1,000 open invoices of 400 customers and a
// statement of 1,000 lines (half naming an invoice number, a quarter a customer, a quarter
// unrelated), once as text and once as the provider's rows (target: under 200 ms each). Not part
// of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs paymentMatching

import { bench, describe } from "vitest";
import { matchIncomingPaymentRows, matchIncomingPayments } from "../../frontend/invoicing/paymentMatching";
import type { Customer, Invoice } from "../../frontend/data/invoicingTypes";
import { randomSource } from "./randomSource";

const random = randomSource(20260320);
const NOW = new Date("2026-03-28T10:00:00+01:00");
const FIRMS = ["Bäckerei", "Brauhaus", "Café", "Metzgerei", "Gasthof", "Weinhandel", "Rösterei", "Konditorei"];
const NAMES = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Becker", "Wagner", "Hoffmann"];

const customers: Customer[] = Array.from({ length: 400 }, (_, index) => ({
  id: `rv-cust-${index}`,
  companyName: `${FIRMS[index % FIRMS.length]} ${NAMES[Math.floor(random() * NAMES.length)]} ${index}`,
  contactName: "",
  email: "",
  street: "",
  postalCode: "",
  city: "",
  country: "Deutschland",
  paymentTermsDays: 14,
}));

const invoices: Invoice[] = Array.from({ length: 1000 }, (_, index) => {
  const day = String(1 + (index % 27)).padStart(2, "0");
  return {
    id: `rv-inv-${index}`,
    customerId: customers[index % customers.length].id,
    invoiceNumber: `RE-2026-${String(index + 1).padStart(4, "0")}`,
    invoiceDate: `2026-03-${day}`,
    serviceDate: `2026-03-${day}`,
    paymentTermsDays: 14,
    status: "sent",
    note: "",
    items: [{ id: `rv-item-${index}`, description: "Leistung", quantity: 1 + Math.floor(random() * 4), unitPrice: Math.round(random() * 200000) / 100, vatRate: 19 }],
  };
});

const gross = (invoice: Invoice) => Math.round(invoice.items[0].quantity * invoice.items[0].unitPrice * 1.19 * 100) / 100;
const german = (amount: number) => amount.toFixed(2).replace(".", ",").replace(/\B(?=(\d{3})+(?!\d))/g, ".");

const rows = invoices.map((invoice, index) => {
  const customer = customers[index % customers.length];
  const kind = index % 4;
  const amount = kind === 3 ? Math.round(random() * 50000) / 100 : gross(invoice);
  const bookingText = kind < 2 ? `Rechnung ${invoice.invoiceNumber}` : kind === 2 ? `${customer.companyName} Zahlung` : "Umbuchung Tagesgeld";
  return { date: "2026-03-27", partner: kind === 2 ? customer.companyName : "Kunde", bookingText, reference: "", amount };
});
const text = rows.map((row) => `27.03.2026 GUTSCHRIFT ${row.partner} ${row.bookingText} +${german(row.amount)} EUR`).join("\n");

describe("payment matching: 1,000 open invoices, 1,000 statement lines", () => {
  bench("statement text", () => {
    matchIncomingPayments(text, invoices, customers, NOW);
  });
  bench("provider rows", () => {
    matchIncomingPaymentRows(rows, invoices, customers, NOW);
  });
});

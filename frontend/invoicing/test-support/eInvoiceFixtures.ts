// Sender, customer and invoices for the e-invoice tests, and random invoices from a fixed seed.

import type { Customer, Invoice, InvoiceItem, SenderProfile } from "../../data/invoicingTypes";
import { seededRandom } from "../../rules/test-support/seededRandom";

export { seededRandom };

export function sender(overrides: Partial<SenderProfile> = {}): SenderProfile {
  return {
    name: "Werkstatt Sonnenschein GmbH",
    ownerName: "Erika Sonnenschein",
    street: "Hauptstraße 12a",
    postalCode: "10115",
    city: "Berlin",
    email: "rechnung@sonnenschein.example",
    phone: "030 1234567",
    taxNumber: "",
    vatId: "DE123456789",
    taxOffice: "Finanzamt Mitte",
    bankName: "Berliner Sparkasse",
    iban: "DE89 3704 0044 0532 0130 00",
    logoDataUrl: "",
    logoFileName: "",
    ...overrides,
  };
}

export function customer(overrides: Partial<Customer> = {}): Customer {
  return {
    id: "rv-cust-1",
    companyName: "Stadtverwaltung Kiel",
    contactName: "Jonas Weber",
    email: "einkauf@kiel.example",
    street: "Fleethörn 9",
    postalCode: "24103",
    city: "Kiel",
    country: "Deutschland",
    buyerReference: "04011000-12345-67",
    paymentTermsDays: 14,
    ...overrides,
  };
}

export function item(quantity: number, unitPrice: number, vatRate: number, description = "Dienstleistung"): InvoiceItem {
  return { id: `rv-item-${quantity}-${unitPrice}-${vatRate}`, description, quantity, unitPrice, vatRate };
}

export function invoice(items: InvoiceItem[], overrides: Partial<Invoice> = {}): Invoice {
  return {
    id: "rv-inv-1780000000000",
    customerId: "rv-cust-1",
    invoiceNumber: "RE-2026-001",
    draftNumber: "ENT-2026-000000",
    invoiceDate: "2026-05-28",
    serviceDate: "2026-05-20",
    paymentTermsDays: 14,
    status: "finalized",
    note: "",
    items,
    ...overrides,
  };
}


const RATES = [0, 7, 7.5, 19];

/**
 * A random invoice of 1 to 12 lines: whole or quarter-hour quantities, prices entered net (cents)
 * or gross (cents divided by 1 + rate, unrounded, as the editors store them), rates 0, 7, 7.5, 19 %.
 */
export function randomInvoice(random: () => number, index: number): Invoice {
  const count = 1 + Math.floor(random() * 12);
  const items: InvoiceItem[] = [];
  for (let line = 0; line < count; line += 1) {
    const rate = RATES[Math.floor(random() * RATES.length)];
    const quantity = random() < 0.5 ? 1 + Math.floor(random() * 40) : (1 + Math.floor(random() * 60)) / 4;
    const cents = 1 + Math.floor(random() ** 2 * 250000);
    const unitPrice = random() < 0.5 ? cents / 100 : cents / 100 / (1 + rate / 100);
    items.push({ id: `rv-item-${index}-${line}`, description: `Position ${line + 1}`, quantity, unitPrice, vatRate: rate });
  }
  return invoice(items, { id: `rv-inv-random-${index}`, invoiceNumber: `RE-2026-${String(index + 1).padStart(3, "0")}` });
}

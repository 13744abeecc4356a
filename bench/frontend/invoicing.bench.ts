// The invoicing module's heavy moments: writing an XRechnung of 500 lines (target: under 50 ms),
// reading 5 MB of unclosed ID tags as a received e-invoice (target: under a second), and the store of a busy business (2,000 invoices, 500 quotes, 300 customers, 6,000 audit
// entries) loaded from browser storage with its repairs, and normalised and written back (each
// under 50 ms). Not part of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs invoicing
//
// The store is shaped like years of real use: most invoices issued and paid, some drafts, a few
// cancelled; three to five audit entries per issued invoice; quotes partly converted. The same
// seed gives the same store on every run.

import { bench, describe } from "vitest";
import { makeAppData } from "../../frontend/data/appData";
import { defaultCompanyProfile } from "../../frontend/data/company";
import type { KeyValueStore } from "../../frontend/data/browserStorage";
import { normalizeInvoicingData } from "../../frontend/invoicing/invoicingData";
import { loadInvoicingData, saveInvoicingData } from "../../frontend/invoicing/invoicingStore";
import type { Customer, Invoice, InvoiceAuditEntry, InvoiceItem, InvoicingData, Quote, SenderProfile } from "../../frontend/data/invoicingTypes";
import { readUblInvoice } from "../../frontend/documents/ublReader";
import { writeXRechnungInvoice } from "../../frontend/invoicing/xrechnung";
import { randomSource } from "./randomSource";

const random = randomSource(20260528);
const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
const RATES = [19, 19, 19, 7, 0];
const WORDS = ["Beratung", "Montage", "Wartung", "Material", "Anfahrt", "Schulung", "Lizenz", "Reparatur"];

function items(count: number, prefix: string): InvoiceItem[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `rv-item-${prefix}-${index}`,
    description: `${pick(WORDS)} ${index + 1}`,
    quantity: random() < 0.5 ? 1 + Math.floor(random() * 20) : (1 + Math.floor(random() * 40)) / 4,
    unitPrice: Math.round(random() * 200000) / 100,
    vatRate: pick(RATES),
  }));
}

function store(values: Map<string, string>): KeyValueStore {
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
    keys: () => [...values.keys()],
  };
}

const customers: Customer[] = Array.from({ length: 300 }, (_, index) => ({
  id: `rv-cust-${1700000000000 + index}`,
  companyName: `Kunde ${index} GmbH`,
  contactName: "Anna Beispiel",
  email: `kunde${index}@example.de`,
  street: `Hauptstraße ${index + 1}`,
  postalCode: "10115",
  city: "Berlin",
  country: "Deutschland",
  paymentTermsDays: 14,
}));

const invoices: Invoice[] = [];
const auditLog: InvoiceAuditEntry[] = [];
for (let index = 0; index < 2000; index += 1) {
  const year = 2023 + Math.floor(index / 600);
  const date = `${year}-${String(1 + (index % 12)).padStart(2, "0")}-${String(1 + (index % 28)).padStart(2, "0")}`;
  const roll = random();
  const status = roll < 0.05 ? "draft" : roll < 0.08 ? "cancelled" : roll < 0.7 ? "paid" : roll < 0.9 ? "sent" : "finalized";
  const id = `rv-inv-${1700000000000 + index}`;
  const number = status === "draft" ? `ENT-${year}-${String(index).padStart(6, "0")}` : `RE-${year}-${String(index + 1).padStart(3, "0")}`;
  invoices.push({
    id,
    customerId: pick(customers).id,
    invoiceNumber: number,
    draftNumber: `ENT-${year}-${String(index).padStart(6, "0")}`,
    invoiceDate: date,
    serviceDate: date,
    paymentTermsDays: 14,
    status,
    note: "",
    items: items(1 + Math.floor(random() * 6), String(index)),
    ...(status !== "draft" ? { finalizedAt: `${date}T09:00:00.000Z` } : {}),
    ...(status === "cancelled" ? { cancelledAt: `${date}T12:00:00.000Z`, cancellationReason: "Doppelt", cancellationDate: date } : {}),
  });
  if (status === "draft") continue;
  for (const [offset, action] of (["finalized", "sent", "paid"] as const).entries()) {
    if (auditLog.length >= 6000) break;
    const timestamp = `${date}T1${offset}:00:00.000Z`;
    auditLog.push({
      id: `invoice-audit-${id}-${action}-${timestamp}`,
      entityType: "invoice",
      entityId: id,
      documentNumber: number,
      action,
      timestamp,
      changes: [{ field: "status", label: "Status", before: "Entwurf", after: "Ausgestellt" }],
    });
  }
}
while (auditLog.length < 6000) {
  const invoice = pick(invoices.filter((entry) => entry.status !== "draft"));
  const timestamp = `2026-01-01T00:00:${String(auditLog.length).padStart(5, "0")}Z`;
  auditLog.push({ id: `invoice-audit-${invoice.id}-sent-${timestamp}`, entityType: "invoice", entityId: invoice.id, documentNumber: invoice.invoiceNumber, action: "sent", timestamp, changes: [] });
}
auditLog.sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0));

const quotes: Quote[] = Array.from({ length: 500 }, (_, index) => ({
  id: `rv-quote-${1700000000000 + index}`,
  quoteNumber: `${2023 + Math.floor(index / 150)}-${String(index + 1).padStart(3, "0")}`,
  customerId: pick(customers).id,
  quoteDate: "2026-03-01",
  validUntil: "2026-03-31",
  note: "",
  items: items(1 + Math.floor(random() * 4), `q${index}`),
}));

const busyStore: InvoicingData = { customers, invoices, quotes, documents: [], creditNotes: [], auditLog };
const storedText = JSON.stringify(busyStore);
const appData = JSON.stringify(makeAppData(defaultCompanyProfile("Werkstatt Sonnenschein"), new Date("2026-05-28T10:00:00Z")));
const businessKey = "ustva-vardon-data-v1:rechnungsvardon:business-default";
const values = new Map([
  ["ustva-vardon-data-v1", appData],
  [businessKey, storedText],
]);
const browser = store(values);
const loaded = loadInvoicingData(browser, "business-default");
if (loaded.invoices.length !== 2000 || loaded.auditLog.length < 6000) throw new Error("the store was not read whole");

const sender: SenderProfile = {
  name: "Werkstatt Sonnenschein GmbH",
  ownerName: "Erika Sonnenschein",
  street: "Hauptstraße 12a",
  postalCode: "10115",
  city: "Berlin",
  email: "rechnung@sonnenschein.example",
  phone: "030 1234567",
  taxNumber: "",
  vatId: "DE123456789",
  taxOffice: "",
  bankName: "Berliner Sparkasse",
  iban: "DE89370400440532013000",
  logoDataUrl: "",
  logoFileName: "",
};
const longInvoice: Invoice = { ...invoices[1], status: "finalized", items: items(500, "long") };
if (!writeXRechnungInvoice(longInvoice, customers[0], sender).ok) throw new Error("the 500-line invoice was refused");

describe("XRechnung", () => {
  bench("write an invoice of 500 lines", () => {
    writeXRechnungInvoice(longInvoice, customers[0], sender);
  });
});

const unclosedTags = "<Invoice>" + "<cbc:ID>".repeat(Math.ceil((5 * 1024 * 1024) / 8));

describe("received e-invoice", () => {
  bench("read 5 MB of unclosed ID tags", () => {
    readUblInvoice(unclosedTags);
  });
});

describe(`invoicing store (${(storedText.length / 1e6).toFixed(1)} MB)`, () => {
  bench("load and normalise 2,000 invoices, 500 quotes, 300 customers, 6,000 audit entries", () => {
    loadInvoicingData(browser, "business-default");
  });

  bench("normalise and write the same store", () => {
    saveInvoicingData(browser, normalizeInvoicingData(loaded), "business-default");
  });
});

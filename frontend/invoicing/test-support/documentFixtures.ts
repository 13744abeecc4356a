// Records for the document tests: a complete sender and customer, and invoices built from a few
// items. Every field is fixed so that written files are the same on every run.

import type { Customer, Invoice, InvoiceItem, Quote, SenderProfile } from "../../data/invoicingTypes";

export const sender: SenderProfile = {
  name: "Werkstatt Sonnenberg GmbH",
  ownerName: "Katrin Sonnenberg",
  street: "Hauptstraße 12a",
  postalCode: "10115",
  city: "Berlin",
  email: "rechnung@sonnenberg-werkstatt.de",
  phone: "+49 30 1234567",
  taxNumber: "27/123/45678",
  vatId: "DE123456789",
  taxOffice: "Finanzamt Berlin-Mitte",
  bankName: "Berliner Sparkasse",
  iban: "DE89 3704 0044 0532 0130 00",
  logoDataUrl: "",
  logoFileName: "",
};

export const customer: Customer = {
  id: "rv-cust-1767225600000",
  companyName: "Müller & Söhne (Nord) KG",
  contactName: "Jana Müller",
  email: "einkauf@mueller-soehne.de",
  street: "Am Hafen 3",
  postalCode: "20457",
  city: "Hamburg",
  country: "Deutschland",
  vatId: "DE987654321",
  buyerReference: "04011000-12345-67",
  paymentTermsDays: 14,
};

export function item(description: string, quantity: number, unitPrice: number, vatRate = 19, id = description): InvoiceItem {
  return { id: `rv-item-${id}`, description, quantity, unitPrice, vatRate };
}

export function invoice(items: InvoiceItem[], changes: Partial<Invoice> = {}): Invoice {
  return {
    id: "rv-inv-1767225600000",
    customerId: customer.id,
    invoiceNumber: "RE-2026-014",
    invoiceDate: "2026-03-15",
    serviceDate: "2026-03-10",
    paymentTermsDays: 14,
    status: "finalized",
    note: "intern: nicht drucken",
    items,
    ...changes,
  };
}

export function quote(items: InvoiceItem[], changes: Partial<Quote> = {}): Quote {
  return {
    id: "rv-quote-1767225600000",
    quoteNumber: "2026-007",
    customerId: customer.id,
    quoteDate: "2026-03-01",
    validUntil: "2026-03-31",
    note: "intern",
    items,
    ...changes,
  };
}

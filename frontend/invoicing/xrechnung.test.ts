import { describe, expect, it } from "vitest";
import { validateEInvoice } from "./eInvoiceValidation";
import { UBL_INVOICE_NAMESPACE } from "../documents/ublNamespaces";
import { customer, invoice, item, sender } from "./test-support/eInvoiceFixtures";
import { writeXRechnungCreditNote, writeXRechnungInvoice } from "./xrechnung";
import { buyerCountryCode, cleanIban, isValidIban, splitStreetNumber, xmlFileNamePart, xmlPrice, xmlQuantity } from "./xmlText";

describe("checks before writing", () => {
  it("reports every rule in its order", () => {
    const blankCustomer = customer({ companyName: " ", street: "", postalCode: "", city: "", email: "", buyerReference: undefined });
    const blankSender = sender({ name: "", street: "", postalCode: "", city: "", vatId: "", taxNumber: " ", email: "", phone: "", iban: "" });
    const issues = validateEInvoice({ invoiceNumber: " ", invoiceDate: "", serviceDate: "", items: [] }, blankCustomer, blankSender);
    expect(issues.map((issue) => [issue.severity, issue.field, issue.message])).toEqual([
      ["error", "Rechnungsnummer", "Rechnungsnummer fehlt."],
      ["error", "Rechnungsdatum", "Rechnungsdatum fehlt."],
      ["error", "Leistungsdatum", "Leistungsdatum fehlt."],
      ["error", "Positionen", "Mindestens eine Rechnungsposition ist erforderlich."],
      ["error", "Kunde", "Kundenname fehlt."],
      ["error", "Kundenadresse", "Straße des Kunden fehlt."],
      ["error", "Kundenadresse", "PLZ des Kunden fehlt."],
      ["error", "Kundenadresse", "Ort des Kunden fehlt."],
      ["error", "Absender", "Firmenname fehlt."],
      ["error", "Absenderadresse", "Straße des Absenders fehlt."],
      ["error", "Absenderadresse", "PLZ des Absenders fehlt."],
      ["error", "Absenderadresse", "Ort des Absenders fehlt."],
      ["error", "Steuerdaten", "Steuernummer oder USt-ID fehlt."],
      ["error", "Absenderkontakt", "E-Mail des Absenders fehlt."],
      ["error", "Absenderkontakt", "Telefonnummer des Absenders fehlt."],
      ["error", "Kundenkontakt", "E-Mail des Kunden fehlt."],
      ["error", "IBAN", "IBAN fehlt. Für SEPA-Zahlung in der XRechnung ist ein Zahlungskonto erforderlich."],
      ["warning", "BuyerReference", "Leitweg-ID/Buyer Reference fehlt. Für Behördenkunden oft erforderlich."],
    ]);
  });

  it("reports a missing customer once, without the customer's own rules", () => {
    const issues = validateEInvoice(invoice([item(1, 10, 19)]), null, sender());
    expect(issues).toEqual([{ severity: "error", field: "Kunde", message: "Kunde ist nicht vorhanden." }]);
  });

  it.each([
    ["a blank description", { description: "  " }],
    ["a quantity of 0", { quantity: 0 }],
    ["a negative price", { unitPrice: -1 }],
    ["a negative rate", { vatRate: -7 }],
    ["a quantity that is no number", { quantity: Number.NaN }],
    ["a price that is no number", { unitPrice: Number.POSITIVE_INFINITY }],
    ["a rate that is no number", { vatRate: undefined as unknown as number }],
  ])("refuses an item with %s", (_name, change) => {
    const issues = validateEInvoice(invoice([item(1, 10, 19), { ...item(1, 10, 19), ...change }]), customer(), sender());
    expect(issues).toEqual([{ severity: "error", field: "Positionen", message: "Eine Position ist unvollständig oder ungültig." }]);
  });

  it.each([
    [" de89 3704 0044 0532 0130 00 ", true],
    ["DE89370400440532013000", true],
    ["DE00" + "1".repeat(18), false],
    ["DE89 3704", false],
    ["AT611904300234573201", true],
  ])("checks the IBAN %j", (iban, valid) => {
    expect(isValidIban(cleanIban(iban))).toBe(valid);
    const issues = validateEInvoice(invoice([item(1, 10, 19)]), customer(), sender({ iban }));
    expect(issues.map((issue) => issue.message)).toEqual(valid ? [] : ["IBAN ist formal ungültig. Bitte die IBAN aus den Firmendaten prüfen."]);
  });
});

describe("text helpers", () => {
  it.each([
    ["Hauptstraße 12a", "Hauptstraße", "12a"],
    ["  Lange Straße ", "Lange Straße", undefined],
    ["Am Markt", "Am", "Markt"],
    ["Weg 3/1", "Weg", "3/1"],
    ["12a", "12a", undefined],
    ["", "", undefined],
  ])("splits %j into street and number", (street, name, number) => {
    expect(splitStreetNumber(street)).toEqual(number === undefined ? { street: name } : { street: name, number });
  });

  it.each([
    ["RE/2026/001", "RE-2026-001"],
    ["  //  ", "rechnung"],
    ["Gutschrift ä 1", "Gutschrift-1"],
  ])("file-name part of %j is %s", (value, part) => {
    expect(xmlFileNamePart(value)).toBe(part);
  });

  it.each([
    [undefined, "DE"],
    ["Deutschland", "DE"],
    ["BUNDESREPUBLIK DEUTSCHLAND", "DE"],
    ["Österreich", "DE"],
    ["at", "AT"],
    ["NL", "NL"],
  ])("country %j is written %s", (country, code) => {
    expect(buyerCountryCode(country)).toBe(code);
  });

  it.each([
    [3, "3.0000"],
    [0.25, "0.2500"],
    [1 / 3, "0.333333"],
  ])("quantity %s is written %s", (quantity, text) => {
    expect(xmlQuantity(quantity)).toBe(text);
  });

  it.each([
    [19.99, "19.99"],
    [450, "450.00"],
    [10.05 / 1.19, "8.445378"],
    [0.1 + 0.2, "0.30"],
  ])("price %s is written %s", (price, text) => {
    expect(xmlPrice(price)).toBe(text);
  });
});

describe("the XRechnung invoice", () => {
  it("writes 3 x 19.99 at 19 % with its totals", () => {
    const result = writeXRechnungInvoice(invoice([item(3, 19.99, 19)]), customer(), sender());
    expect(result).toMatchObject({ ok: true, fileName: "xrechnung-RE-2026-001.xml", issues: [] });
    const xml = result.xml;
    expect(xml).toContain('<cbc:InvoicedQuantity unitCode="C62">3.0000</cbc:InvoicedQuantity>');
    expect(xml).toContain('<cbc:LineExtensionAmount currencyID="EUR">59.97</cbc:LineExtensionAmount>');
    expect(xml).toContain('<cbc:TaxableAmount currencyID="EUR">59.97</cbc:TaxableAmount>');
    expect(xml).toContain('<cbc:TaxAmount currencyID="EUR">11.39</cbc:TaxAmount>');
    expect(xml).toContain('<cbc:TaxInclusiveAmount currencyID="EUR">71.36</cbc:TaxInclusiveAmount>');
    expect(xml).toContain('<cac:Price><cbc:PriceAmount currencyID="EUR">19.99</cbc:PriceAmount></cac:Price>');
    expect(xml).toContain("<cbc:Percent>19.00</cbc:Percent>");
    expect(xml).toContain("<cbc:DueDate>2026-06-11</cbc:DueDate>");
    expect(xml).toContain("<cac:PaymentTerms><cbc:Note>Zahlbar bis 2026-06-11</cbc:Note></cac:PaymentTerms>");
    expect(xml).toContain("<cac:Delivery>\n    <cbc:ActualDeliveryDate>2026-05-20</cbc:ActualDeliveryDate>\n  </cac:Delivery>");
    expect(xml).toContain("<cbc:ID>DE89370400440532013000</cbc:ID>");
    expect(xml.startsWith(`<?xml version="1.0" encoding="UTF-8"?>\n<Invoice xmlns="${UBL_INVOICE_NAMESPACE}"`)).toBe(true);
  });

  it("puts the 19 % group before the 7 % group whatever the item order", () => {
    const xml = writeXRechnungInvoice(invoice([item(1, 156.01, 7), item(1, 48.5, 19)]), customer(), sender()).xml;
    const percents = [...xml.split("<cac:InvoiceLine>")[0].matchAll(/<cbc:Percent>([\d.]+)</g)].map((match) => match[1]);
    expect(percents).toEqual(["19.00", "7.00"]);
    // The running rounding would state 20.13 beside groups of 10.92 + 9.22.
    expect(xml).toContain('<cac:TaxTotal>\n    <cbc:TaxAmount currencyID="EUR">20.14</cbc:TaxAmount>');
  });

  it.each([
    [{ buyerReference: "04011000-1" }, "04011000-1", 0],
    [{ buyerReference: "" }, "Stadtverwaltung Kiel", 1],
  ])("takes the buyer reference, else the company name (%j)", (change, reference, warnings) => {
    const result = writeXRechnungInvoice(invoice([item(1, 10, 19)]), customer(change), sender());
    expect(result.xml).toContain(`<cbc:BuyerReference>${reference}</cbc:BuyerReference>`);
    expect(result.issues.filter((issue) => issue.severity === "warning")).toHaveLength(warnings);
  });

  it("writes the tax number as the seller's tax registration when there is no VAT id", () => {
    const xml = writeXRechnungInvoice(invoice([item(1, 10, 0)]), customer(), sender({ vatId: "", taxNumber: "27/123/45678" })).xml;
    expect(xml).toContain("<cac:PartyTaxScheme><cbc:CompanyID>27/123/45678</cbc:CompanyID><cac:TaxScheme><cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>");
    expect(xml).toContain("<cbc:ID>Z</cbc:ID>");
  });

  it("writes nothing but the issues when a check fails, named after the id without a number", () => {
    const result = writeXRechnungInvoice(invoice([item(1, 10, 19)], { invoiceNumber: "" }), customer(), sender());
    expect(result).toEqual({
      ok: false,
      fileName: "xrechnung-rv-inv-1780000000000.xml",
      xml: "",
      issues: [{ severity: "error", field: "Rechnungsnummer", message: "Rechnungsnummer fehlt." }],
    });
  });
});

describe("the XRechnung credit note", () => {
  it("numbers it GS- and the invoice number, dates it today (UTC) and leaves out the note without reason", () => {
    const result = writeXRechnungCreditNote(invoice([item(1, 10, 19)]), customer(), sender(), {}, new Date("2026-06-30T23:30:00.000Z"));
    expect(result).toMatchObject({ ok: true, fileName: "xgutschrift-GS-RE-2026-001.xml" });
    expect(result.xml).toContain("<cbc:ID>GS-RE-2026-001</cbc:ID>\n  <cbc:IssueDate>2026-06-30</cbc:IssueDate>\n  <cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>\n  <cbc:DocumentCurrencyCode>");
    expect(result.xml).not.toContain("<cbc:Note>");
    expect(result.xml).not.toContain("DueDate");
    expect(result.xml).toContain("<cac:InvoiceDocumentReference>\n      <cbc:ID>RE-2026-001</cbc:ID>\n      <cbc:IssueDate>2026-05-28</cbc:IssueDate>");
    expect(result.xml).toContain('<cbc:CreditedQuantity unitCode="C62">1.0000</cbc:CreditedQuantity>');
  });

  it("writes the reason as the note", () => {
    const result = writeXRechnungCreditNote(invoice([item(1, 10, 19)]), customer(), sender(), { creditNoteNumber: " GS/7 ", reason: "Rabatt & Skonto" });
    expect(result.fileName).toBe("xgutschrift-GS-7.xml");
    expect(result.xml).toContain("<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>\n  <cbc:Note>Rabatt &amp; Skonto</cbc:Note>");
  });
});

import { describe, expect, it } from "vitest";
import { seededRandom } from "./test-support/eInvoiceFixtures";
import { readUblInvoice } from "./ublReader";

function ubl(totals: string, extra = ""): string {
  return `<?xml version="1.0"?>
<ubl:Invoice xmlns:ubl="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2">
  <CBC:ID>RE-7</CBC:ID>
  <cbc:IssueDate>2026-04-01</cbc:IssueDate>
  <cbc:BuyerReference>991-1</cbc:BuyerReference>
  <cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Liefer &amp;lt;GmbH&amp;gt;</cbc:Name></cac:PartyName></cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name> Käufer &amp; Co </cbc:Name></cac:PartyName></cac:Party></cac:AccountingCustomerParty>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">19.00</cbc:TaxAmount></cac:TaxTotal>
  <cac:LegalMonetaryTotal>${totals}</cac:LegalMonetaryTotal>
  ${extra}
  <cac:InvoiceLine><cbc:ID>1</cbc:ID></cac:InvoiceLine>
  <cac:invoiceline id="2"><cbc:ID>2</cbc:ID></cac:invoiceline>
</ubl:Invoice>`;
}

describe("reading a received UBL invoice", () => {
  it("reads the header figures with any prefix and letter case, decoding entities once", () => {
    const read = readUblInvoice(ubl('<cbc:TaxExclusiveAmount currencyID="EUR">100.00</cbc:TaxExclusiveAmount><cbc:PayableAmount currencyID="EUR">119.004</cbc:PayableAmount>'));
    expect(read).toEqual({
      format: "xrechnung-ubl",
      invoiceNumber: "RE-7",
      invoiceDate: "2026-04-01",
      sellerName: "Liefer &lt;GmbH&gt;",
      buyerName: "Käufer & Co",
      buyerReference: "991-1",
      netAmount: 100,
      vatAmount: 19,
      grossAmount: 119,
      currency: "EUR",
      lineCount: 2,
      issues: [],
    });
  });

  it.each([
    ["the tax-inclusive amount without an amount due", "<cbc:TaxInclusiveAmount>119.00</cbc:TaxInclusiveAmount>", 119],
    ["a decimal comma", "<cbc:PayableAmount>1234,56</cbc:PayableAmount>", 1234.56],
    ["a grouped German amount as no amount", "<cbc:PayableAmount>1.234,56</cbc:PayableAmount>", undefined],
    ["a currency sign dropped", "<cbc:PayableAmount>EUR -12.345</cbc:PayableAmount>", -12.34],
  ])("reads the gross amount from %s", (_name, totals, gross) => {
    const read = readUblInvoice(ubl(totals));
    expect(read.grossAmount).toBe(gross);
    expect(read.issues).toEqual(gross === undefined ? [{ severity: "warning", field: "Brutto", message: "Bruttobetrag wurde nicht gefunden." }] : []);
  });

  it("reads a credit note, also when the text mentions an invoice, and counts its lines", () => {
    const read = readUblInvoice(
      '<CreditNote><cbc:ID>GS-1</cbc:ID><cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>RE-1</cbc:ID></cac:InvoiceDocumentReference></cac:BillingReference><cac:CreditNoteLine/><cac:CreditNoteLine>x</cac:CreditNoteLine></CreditNote>',
    );
    expect(read).toMatchObject({ format: "xrechnung-credit-note-ubl", invoiceNumber: "GS-1", lineCount: 2 });
    expect(read.issues.map((issue) => issue.message)).toEqual(["Rechnungsdatum wurde nicht gefunden.", "Bruttobetrag wurde nicht gefunden."]);
  });

  it("gives 'unknown' with one error for anything that is no UBL document", () => {
    const unknown = {
      format: "unknown",
      currency: "EUR",
      lineCount: 0,
      issues: [{ severity: "error", field: "Format", message: "Keine UBL-XRechnung oder UBL-Gutschrift erkannt." }],
    };
    expect(readUblInvoice("<rsm:CrossIndustryDocument/>")).toEqual(unknown);
    expect(readUblInvoice("")).toEqual(unknown);
  });

  it("warns about what it does not find", () => {
    expect(readUblInvoice("<Invoice><cbc:ID>  </cbc:ID></Invoice>").issues.map((issue) => issue.field)).toEqual(["Rechnungsnummer", "Rechnungsdatum", "Brutto"]);
  });
});

describe("reading broken or hostile text", () => {
  it("never throws on truncated, binary or random text", () => {
    const whole = ubl('<cbc:PayableAmount currencyID="EUR">119.00</cbc:PayableAmount>');
    const random = seededRandom(7);
    const samples: string[] = [];
    for (let cut = 0; cut < whole.length; cut += 7) samples.push(whole.slice(0, cut));
    for (let index = 0; index < 200; index += 1) {
      const length = Math.floor(random() * 400);
      samples.push("<Invoice" + Array.from({ length }, () => String.fromCharCode(Math.floor(random() * 0x3000))).join(""));
      samples.push(Array.from({ length }, () => "<>/:&;aID ="[Math.floor(random() * 12)]).join("") + "<Invoice");
    }
    for (const sample of samples) expect(() => readUblInvoice(sample)).not.toThrow();
    expect(readUblInvoice(whole.slice(0, whole.indexOf("<cac:TaxTotal>") + 20))).toMatchObject({ invoiceNumber: "RE-7", lineCount: 0 });
  });

  // Its speed is measured in the benchmarks; a scan that went back over the text for every tag
  // would run for minutes here and hit the test's time limit.
  it("reads 5 MB of unclosed ID tags and of tags never closed by '>'", () => {
    const unclosed = readUblInvoice("<Invoice>" + "<cbc:ID>".repeat(Math.ceil((5 * 1024 * 1024) / 8)));
    expect(unclosed).toMatchObject({ format: "xrechnung-ubl", lineCount: 0 });
    expect(unclosed.invoiceNumber).toBeUndefined();
    expect(readUblInvoice("<Invoice " + "<cbc:ID <cac:InvoiceLine ".repeat(200000)).lineCount).toBe(200000);
  });
});

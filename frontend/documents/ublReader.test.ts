import { describe, expect, it } from "vitest";
import { buildFacturXXml } from "../invoicing/facturX";
import { customer, invoice, item, seededRandom, sender } from "../invoicing/test-support/eInvoiceFixtures";
import { UBL_AGGREGATE_NAMESPACE, UBL_BASIC_NAMESPACE, UBL_INVOICE_NAMESPACE } from "./ublNamespaces";
import { MAX_EINVOICE_BYTES, readUblInvoice, readUblInvoiceInTurns } from "./ublReader";

const NAMESPACES = `xmlns:cac="${UBL_AGGREGATE_NAMESPACE}" xmlns:cbc="${UBL_BASIC_NAMESPACE}"`;

function ubl(totals: string, extra = "", header = ""): string {
  return `<?xml version="1.0"?>
<ubl:Invoice xmlns:ubl="${UBL_INVOICE_NAMESPACE}" ${NAMESPACES} xmlns:CBC="${UBL_BASIC_NAMESPACE}">
  <ext:UBLExtensions xmlns:ext="urn:ext"><ext:UBLExtension><cbc:ID>signature-1</cbc:ID></ext:UBLExtension></ext:UBLExtensions>
  <CBC:ID>RE-7</CBC:ID>
  <cbc:IssueDate>2026-04-01</cbc:IssueDate>
  ${header}
  <cbc:BuyerReference>991-1</cbc:BuyerReference>
  <cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Liefer &amp;lt;GmbH&amp;gt;</cbc:Name></cac:PartyName>
    <cac:PartyTaxScheme><cbc:CompanyID>DE 111 222 333</cbc:CompanyID></cac:PartyTaxScheme></cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name> Käufer &amp; Co </cbc:Name></cac:PartyName></cac:Party></cac:AccountingCustomerParty>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">19.00</cbc:TaxAmount></cac:TaxTotal>
  <cac:LegalMonetaryTotal>${totals}</cac:LegalMonetaryTotal>
  ${extra}
  <cac:InvoiceLine><cbc:ID>1</cbc:ID></cac:InvoiceLine>
  <cac:invoiceline><cbc:ID>2</cbc:ID></cac:invoiceline>
</ubl:Invoice>`;
}

const NOT_UBL = "Keine UBL-XRechnung oder UBL-Gutschrift erkannt.";

describe("reading a received UBL invoice", () => {
  it("reads the header figures with any prefix and letter case, decoding entities once", () => {
    const read = readUblInvoice(ubl('<cbc:TaxExclusiveAmount currencyID="EUR">100.00</cbc:TaxExclusiveAmount><cbc:PayableAmount currencyID="EUR">119.004</cbc:PayableAmount>'));
    expect(read).toEqual({
      format: "xrechnung-ubl",
      invoiceNumber: "RE-7",
      invoiceDate: "2026-04-01",
      sellerName: "Liefer &lt;GmbH&gt;",
      sellerTaxIds: ["DE 111 222 333"],
      buyerName: "Käufer & Co",
      buyerReference: "991-1",
      netAmount: 100,
      vatAmount: 19,
      grossAmount: 119,
      payableAmount: 119,
      currency: "EUR",
      lineCount: 2,
      issues: [],
    });
  });

  it("decodes numeric character references and CDATA sections", () => {
    const read = readUblInvoice(
      ubl("<cbc:PayableAmount>1.00</cbc:PayableAmount>").replace("Liefer &amp;lt;GmbH&amp;gt;", "M&#252;ller &#x26; S&#xF6;hne GmbH").replace(" Käufer &amp; Co ", "<![CDATA[Käufer <Nord> & Co]]>"),
    );
    expect(read).toMatchObject({ sellerName: "Müller & Söhne GmbH", buyerName: "Käufer <Nord> & Co" });
  });

  it.each([
    ["the tax-inclusive amount without an amount due", "<cbc:TaxInclusiveAmount>119.00</cbc:TaxInclusiveAmount>", 119],
    ["the amount due without a tax-inclusive amount", "<cbc:PayableAmount>119.00</cbc:PayableAmount>", 119],
    ["a decimal comma", "<cbc:TaxInclusiveAmount>1234,56</cbc:TaxInclusiveAmount>", 1234.56],
    ["a grouped German amount as no amount", "<cbc:TaxInclusiveAmount>1.234,56</cbc:TaxInclusiveAmount>", undefined],
    ["a currency sign dropped", "<cbc:TaxInclusiveAmount>EUR -12.345</cbc:TaxInclusiveAmount>", -12.34],
  ])("reads the gross amount from %s", (_name, totals, gross) => {
    const read = readUblInvoice(ubl(totals));
    expect(read.grossAmount).toBe(gross);
    expect(read.issues).toEqual(gross === undefined ? [{ severity: "warning", field: "Brutto", message: "Bruttobetrag wurde nicht gefunden." }] : []);
  });

  it("takes the invoice total as gross and names an amount due that differs, as after a prepayment", () => {
    const read = readUblInvoice(
      ubl(
        '<cbc:TaxExclusiveAmount currencyID="EUR">676.35</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID="EUR">804.86</cbc:TaxInclusiveAmount>' +
          '<cbc:PrepaidAmount currencyID="EUR">1030.00</cbc:PrepaidAmount><cbc:PayableAmount currencyID="EUR">-225.14</cbc:PayableAmount>',
      ),
    );
    expect(read).toMatchObject({ grossAmount: 804.86, payableAmount: -225.14, netAmount: 676.35 });
    expect(read.issues).toEqual([
      {
        severity: "warning",
        field: "Zahlbetrag",
        message: "Abweichung: Zahlbetrag -225,14\u00a0€ statt Rechnungsbetrag 804,86\u00a0€ (z. B. nach Anzahlung). Als Beleg zählt der Rechnungsbetrag; bitte prüfen.",
      },
    ]);
  });

  it.each([
    ["the document currency code", "<cbc:DocumentCurrencyCode>nok</cbc:DocumentCurrencyCode>", "EUR", "NOK"],
    ["the amounts' currency without a code", "", "CHF", "CHF"],
    ["euro", "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>", "EUR", "EUR"],
  ])("reads the currency from %s and warns about any but euro", (_name, header, amountCurrency, currency) => {
    const read = readUblInvoice(ubl(`<cbc:TaxInclusiveAmount currencyID="${amountCurrency}">1190.00</cbc:TaxInclusiveAmount>`, "", header));
    expect(read).toMatchObject({ currency, grossAmount: 1190 });
    expect(read.issues).toEqual(
      currency === "EUR" ? [] : [{ severity: "warning", field: "Währung", message: `Fremdwährung ${currency}: Die Beträge sind nicht in Euro umgerechnet. Bitte in Euro erfassen.` }],
    );
  });

  it("reads a credit note, also when the text mentions an invoice, and counts its lines", () => {
    const read = readUblInvoice(
      '<CreditNote><cbc:ID xmlns:cbc="urn:cbc">GS-1</cbc:ID><BillingReference><InvoiceDocumentReference><ID>RE-1</ID></InvoiceDocumentReference></BillingReference><CreditNoteLine/><creditnoteline>x</creditnoteline></CreditNote>',
    );
    expect(read).toMatchObject({ format: "xrechnung-credit-note-ubl", invoiceNumber: "GS-1", lineCount: 2 });
    expect(read.issues.map((issue) => issue.message)).toEqual(["Rechnungsdatum wurde nicht gefunden.", "Bruttobetrag wurde nicht gefunden."]);
  });

  it("gives 'unknown' with one error for anything whose root is no UBL invoice or credit note", () => {
    const unknown = (message: string) => ({ format: "unknown", currency: "EUR", lineCount: 0, issues: [{ severity: "error", field: "Format", message }] });
    // The XML of a hybrid invoice names ":Invoice" in many element names and the EN 16931 id as its first ID.
    const cii = buildFacturXXml(invoice([item(2, 50, 19)]), customer(), sender());
    expect(cii).toContain("ram:InvoiceCurrencyCode");
    for (const text of [cii, "<Bestellung><Invoice/></Bestellung>", '<Invoice xmlns="urn:other:Invoice"/>', "<x:CrossIndustryDocument xmlns:x='urn:x'/>", "", "Rechnung 123"]) {
      expect(readUblInvoice(text), text.slice(0, 40)).toEqual(unknown(text.startsWith("<") || text === "" ? NOT_UBL : `Die Datei ist kein gültiges XML. ${NOT_UBL}`));
    }
  });

  it("warns about what it does not find", () => {
    expect(readUblInvoice("<Invoice><ID>  </ID></Invoice>").issues.map((issue) => issue.field)).toEqual(["Rechnungsnummer", "Rechnungsdatum", "Brutto"]);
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
      samples.push("<Invoice>" + Array.from({ length }, () => String.fromCharCode(Math.floor(random() * 0x3000))).join(""));
      samples.push(Array.from({ length }, () => "<>/:&;aID =#x"[Math.floor(random() * 13)]).join("") + "<Invoice>");
    }
    for (const sample of samples) {
      const read = readUblInvoice(sample);
      if (sample !== whole) expect(read.format, sample.slice(0, 60)).toBe("unknown");
    }
  });

  it.each([
    [
      "entities that expand a billion times",
      '<?xml version="1.0"?><!DOCTYPE Invoice [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;"><!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">]><Invoice><ID>&i;</ID></Invoice>',
    ],
    ["an external entity", '<?xml version="1.0"?><!DOCTYPE Invoice [<!ENTITY x SYSTEM "file:///etc/passwd">]><Invoice><ID>&x;</ID></Invoice>'],
    ["a document type in lower case", '<!doctype Invoice SYSTEM "http://127.0.0.1:9/x.dtd"><Invoice><ID>1</ID></Invoice>'],
  ])("refuses %s without reading it", (_name, text) => {
    expect(readUblInvoice(text)).toEqual({
      format: "unknown",
      currency: "EUR",
      lineCount: 0,
      issues: [{ severity: "error", field: "Format", message: "Die XML-Datei enthält eine Dokumenttyp-Deklaration und wird aus Sicherheitsgründen nicht gelesen." }],
    });
  });

  it("reads the nesting of an e-invoice, refuses far deeper nesting at once, and refuses text over the size limit", () => {
    const nested = (depth: number) => `<Invoice><ID>RE-9</ID>${"<a>".repeat(depth)}<InvoiceLine/>${"</a>".repeat(depth)}</Invoice>`;
    expect(readUblInvoice(nested(150))).toMatchObject({ format: "xrechnung-ubl", invoiceNumber: "RE-9", lineCount: 1 });
    const started = Date.now();
    const deep = readUblInvoice(nested(1_000_000));
    expect(Date.now() - started).toBeLessThan(5000);
    expect(deep.format).toBe("unknown");
    expect(deep.issues[0].message).toBe("Die XML-Datei ist zu tief verschachtelt und wird nicht als E-Rechnung gelesen.");
    const huge = readUblInvoice("<Invoice>" + " ".repeat(MAX_EINVOICE_BYTES) + "</Invoice>");
    expect(huge.format).toBe("unknown");
    expect(huge.issues[0].message).toMatch(/^E-Rechnung ist größer als 10 MB/);
  });

  it("reads a large file in turns, letting other work run between them, to the same figures", async () => {
    const lines = Array.from({ length: 40000 }, (_, index) => `<cac:InvoiceLine><cbc:ID>${index + 1}</cbc:ID><cbc:Note>${"Text ".repeat(20)}</cbc:Note></cac:InvoiceLine>`);
    const large = ubl('<cbc:TaxInclusiveAmount currencyID="EUR">119.00</cbc:TaxInclusiveAmount>', lines.join("\n"));
    let turns = 0;
    const ticker = setInterval(() => (turns += 1), 0);
    const read = await readUblInvoiceInTurns(large);
    clearInterval(ticker);
    expect(turns).toBeGreaterThan(0);
    expect(read).toEqual(readUblInvoice(large));
    expect(read).toMatchObject({ format: "xrechnung-ubl", lineCount: 40002, grossAmount: 119 });
  });
});

// Every XRechnung file these tests write goes through the offline validator kit in one call and
// must come back without errors; the written figures must add up in their written decimals; and
// the reader must read each table file back.

import { describe, expect, it } from "vitest";
import { customer, invoice, item, randomInvoice, seededRandom, sender } from "./test-support/eInvoiceFixtures";
import { validateWithKit, type KitReport } from "./test-support/validatorKit";
import type { Customer, Invoice, SenderProfile } from "../data/invoicingTypes";
import { readUblInvoice } from "../documents/ublReader";
import { writeXRechnungCreditNote, writeXRechnungInvoice, type EInvoiceXmlResult } from "./xrechnung";

interface TableCase {
  name: string;
  invoice: Invoice;
  customer?: Customer;
  sender?: SenderProfile;
  creditNote?: { creditNoteNumber?: string; issueDate?: string; reason?: string };
  /** What the reader must find. */
  expected: { number: string; date: string; seller: string; buyer: string; net: number; vat: number; gross: number; lines: number };
}

const taxNumberOnly = sender({ vatId: "", taxNumber: "27/123/45678" });
const longDescription = "Wartung der Heizungsanlage inkl. Anfahrt, ".repeat(25).slice(0, 1000);
const longCustomerName = "Gemeinnützige Wohnungsbaugesellschaft Nord ".repeat(5).slice(0, 200);
const manyLines = Array.from({ length: 500 }, (_, index) => item(1 + (index % 4) * 0.25, 12.34 + index / 100, index % 3 === 0 ? 7 : 19, `Teil ${index + 1}`));

const table: TableCase[] = [
  {
    name: "one rate: 3 x 19.99 at 19 %",
    invoice: invoice([item(3, 19.99, 19)]),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 59.97, vat: 11.39, gross: 71.36, lines: 1 },
  },
  {
    name: "two rates whose running VAT would not match its groups",
    invoice: invoice([item(1, 156.01, 7), item(1, 48.5, 19)]),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 204.51, vat: 20.14, gross: 224.65, lines: 2 },
  },
  {
    name: "line nets whose running net would be a cent off, at 0 %",
    invoice: invoice([item(1, 100, 0), item(2.25, 85.3, 0)]),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 291.93, vat: 0, gross: 291.93, lines: 2 },
  },
  {
    name: "sender with a tax number only, 19 %",
    invoice: invoice([item(2, 250, 19)]),
    sender: taxNumberOnly,
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 500, vat: 95, gross: 595, lines: 1 },
  },
  {
    name: "small business with a tax number only, 0 %",
    invoice: invoice([item(4, 45, 0)]),
    sender: taxNumberOnly,
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 180, vat: 0, gross: 180, lines: 1 },
  },
  {
    name: "0 % to an Austrian customer with VAT id and country at",
    invoice: invoice([item(10, 95, 0)]),
    customer: customer({ companyName: "Alpenholz GmbH", country: "at", vatId: "ATU12345678", street: "Mariahilfer Straße 1", postalCode: "1060", city: "Wien", buyerReference: "" }),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Alpenholz GmbH", net: 950, vat: 0, gross: 950, lines: 1 },
  },
  {
    name: "quarter-hour quantities and prices entered gross",
    invoice: invoice([item(100, 10.05 / 1.19, 19), item(1.75, 95, 19), item(0.25, 11.9 / 1.07, 7)]),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 1013.57, vat: 192.24, gross: 1205.81, lines: 3 },
  },
  {
    name: "credit note with a reason",
    invoice: invoice([item(1, 120, 19)]),
    creditNote: { creditNoteNumber: "GS-2026-004", issueDate: "2026-06-03", reason: "Preisnachlass wegen verspäteter Lieferung" },
    expected: { number: "GS-2026-004", date: "2026-06-03", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 120, vat: 22.8, gross: 142.8, lines: 1 },
  },
  {
    name: "credit note without reason and number",
    invoice: invoice([item(2, 30, 7), item(1, 10, 19)]),
    creditNote: { issueDate: "2026-06-04" },
    expected: { number: "GS-RE-2026-001", date: "2026-06-04", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 70, vat: 6.1, gross: 76.1, lines: 2 },
  },
  {
    name: "umlauts, ß, Łódź, the five XML specials and a form feed",
    invoice: invoice([item(1, 80, 19, 'Übergröße "Spezial" & <Zubehör> für \'Łódź\'\fLieferung')]),
    customer: customer({ companyName: "Müller & Söhne <Łódź> \"Groß\" 'KG'", street: "Große Straße 5", city: "Łódź", country: "PL" }),
    sender: sender({ name: "Bäckerei Weiß & Co.", ownerName: "Jürgen Weiß" }),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Bäckerei Weiß & Co.", buyer: "Müller & Söhne <Łódź> \"Groß\" 'KG'", net: 80, vat: 15.2, gross: 95.2, lines: 1 },
  },
  {
    name: "a 1,000-character description and a 200-character customer name",
    invoice: invoice([item(1, 999.99, 19, longDescription)]),
    customer: customer({ companyName: longCustomerName }),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: longCustomerName.trim(), net: 999.99, vat: 190, gross: 1189.99, lines: 1 },
  },
  {
    name: "500 lines",
    invoice: invoice(manyLines),
    expected: { number: "RE-2026-001", date: "2026-05-28", seller: "Werkstatt Sonnenschein GmbH", buyer: "Stadtverwaltung Kiel", net: 0, vat: 0, gross: 0, lines: 500 },
  },
];

function written(entry: TableCase): EInvoiceXmlResult {
  const buyer = entry.customer ?? customer();
  const issuer = entry.sender ?? sender();
  return entry.creditNote
    ? writeXRechnungCreditNote(entry.invoice, buyer, issuer, entry.creditNote)
    : writeXRechnungInvoice(entry.invoice, buyer, issuer);
}

/** The decimal amounts of the elements of a name, in document order, in cents. */
function centsOf(xml: string, element: string): number[] {
  const pattern = new RegExp(`<cbc:${element} currencyID="EUR">(-?\\d+\\.\\d{2})</cbc:${element}>`, "g");
  return [...xml.matchAll(pattern)].map((match) => Math.round(Number(match[1]) * 100));
}

interface WrittenFigures {
  lineNets: number[];
  lineCheck: Array<{ quantity: number; price: number; net: number }>;
  groups: Array<{ taxable: number; tax: number; percent: number }>;
  headerNet: number;
  taxExclusive: number;
  headerVat: number;
  taxInclusive: number;
  payable: number;
}

/** The figures as the file states them, read from its text. */
function figuresOf(xml: string): WrittenFigures {
  const linesStart = xml.search(/<cac:(Invoice|CreditNote)Line>/);
  const head = xml.slice(0, linesStart);
  const body = xml.slice(linesStart);
  const groups = [...head.matchAll(/<cac:TaxSubtotal>([\s\S]*?)<\/cac:TaxSubtotal>/g)].map((match) => ({
    taxable: centsOf(match[1], "TaxableAmount")[0],
    tax: centsOf(match[1], "TaxAmount")[0],
    percent: Number(/<cbc:Percent>([\d.]+)<\/cbc:Percent>/.exec(match[1])![1]),
  }));
  const lineCheck = [...body.matchAll(/<cac:(?:Invoice|CreditNote)Line>([\s\S]*?)<\/cac:(?:Invoice|CreditNote)Line>/g)].map((match) => ({
    quantity: Number(/Quantity unitCode="C62">([\d.]+)</.exec(match[1])![1]),
    price: Number(/<cbc:PriceAmount currencyID="EUR">([\d.]+)</.exec(match[1])![1]),
    net: centsOf(match[1], "LineExtensionAmount")[0],
  }));
  const tax = /<cac:TaxTotal>\s*<cbc:TaxAmount currencyID="EUR">(-?[\d.]+)</.exec(head)!;
  return {
    lineNets: lineCheck.map((line) => line.net),
    lineCheck,
    groups,
    headerNet: centsOf(head, "LineExtensionAmount")[0],
    taxExclusive: centsOf(head, "TaxExclusiveAmount")[0],
    headerVat: Math.round(Number(tax[1]) * 100),
    taxInclusive: centsOf(head, "TaxInclusiveAmount")[0],
    payable: centsOf(head, "PayableAmount")[0],
  };
}

/** The sums the receiver's validator checks, as a list of broken ones (empty when all hold). */
function brokenSums(xml: string): string[] {
  const figures = figuresOf(xml);
  const broken: string[] = [];
  const sum = (values: number[]) => values.reduce((total, value) => total + value, 0);
  if (sum(figures.lineNets) !== figures.headerNet) broken.push("line nets vs header net");
  if (figures.taxExclusive !== figures.headerNet) broken.push("tax-exclusive vs header net");
  if (sum(figures.groups.map((group) => group.taxable)) !== figures.headerNet) broken.push("group taxable vs header net");
  if (sum(figures.groups.map((group) => group.tax)) !== figures.headerVat) broken.push("groups vs header VAT");
  if (figures.headerNet + figures.headerVat !== figures.taxInclusive) broken.push("net + VAT vs tax-inclusive");
  if (figures.taxInclusive !== figures.payable) broken.push("tax-inclusive vs payable");
  for (const group of figures.groups) {
    if (Math.abs(group.tax - (group.taxable * group.percent) / 100) >= 100) broken.push(`group ${group.percent} % tax vs taxable`);
  }
  figures.lineCheck.forEach((line, index) => {
    if (Math.abs(line.quantity * line.price * 100 - line.net) > 2 + 1e-6) broken.push(`line ${index + 1}: quantity x price vs net`);
  });
  return broken;
}

const random = seededRandom(20260528);
const randomInvoices = Array.from({ length: 3000 }, (_, index) => randomInvoice(random, index));

function writeRandom(entry: Invoice, index: number): EInvoiceXmlResult {
  return index % 5 === 4
    ? writeXRechnungCreditNote(entry, customer(), sender(), { creditNoteNumber: `GS-2026-${index}`, issueDate: "2026-06-01" })
    : writeXRechnungInvoice(entry, customer(), sender());
}

const tableFiles = table.map((entry, index) => ({ entry, name: `table-${String(index + 1).padStart(2, "0")}.xml`, result: written(entry) }));

describe("XRechnung files", () => {
  it("writes every table case", () => {
    for (const file of tableFiles) expect(file.result, file.entry.name).toMatchObject({ ok: true });
  });

  it("passes the validator kit without errors: the table and 200 random invoices and credit notes", { timeout: 180000 }, () => {
    const kit: KitReport = validateWithKit([
      ...tableFiles.map((file) => ({ name: file.name, xml: file.result.xml })),
      ...randomInvoices.slice(0, 200).map((entry, index) => ({ name: `random-${index}.xml`, xml: writeRandom(entry, index).xml })),
    ]);
    expect(kit.files.size, kit.output).toBe(tableFiles.length + 200);
    const invalid = [...kit.files].filter(([, verdict]) => !verdict.valid).map(([name, verdict]) => `${name}\n${verdict.text}`);
    expect(invalid).toEqual([]);
  });

  it("reads every table file back", () => {
    for (const { entry, result } of tableFiles) {
      const read = readUblInvoice(result.xml);
      const expected = entry.expected;
      expect(read, entry.name).toMatchObject({
        format: entry.creditNote ? "xrechnung-credit-note-ubl" : "xrechnung-ubl",
        invoiceNumber: expected.number,
        invoiceDate: expected.date,
        sellerName: expected.seller,
        buyerName: expected.buyer,
        lineCount: expected.lines,
        issues: [],
      });
      if (expected.lines !== 500) {
        expect({ net: read.netAmount, vat: read.vatAmount, gross: read.grossAmount }, entry.name).toEqual({
          net: expected.net,
          vat: expected.vat,
          gross: expected.gross,
        });
      }
    }
  });

  it("keeps the form feed out of the file and the specials escaped", () => {
    const xml = tableFiles[9].result.xml;
    expect(xml).not.toContain("\f");
    expect(xml).toContain("Übergröße &quot;Spezial&quot; &amp; &lt;Zubehör&gt; für &apos;Łódź&apos;Lieferung");
  });
});

describe("written figures add up", () => {
  // Thousands of files: on a busy machine this takes longer than the default five seconds.
  it("in a few thousand random invoices: line nets to the header net, groups to the header VAT, net + VAT to the amount due", () => {
    const failures: string[] = [];
    randomInvoices.forEach((entry, index) => {
      const result = writeRandom(entry, index);
      if (!result.ok) failures.push(`${index}: not written`);
      const broken = brokenSums(result.xml);
      if (broken.length) failures.push(`${index}: ${broken.join(", ")}`);
    });
    expect(failures).toEqual([]);
  }, 60_000);

  it("in the table files, 500 lines included", () => {
    for (const { entry, result } of tableFiles) expect(brokenSums(result.xml), entry.name).toEqual([]);
  });
});

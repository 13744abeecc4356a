// Every Factur-X file these tests write, the CII text alone and the PDF/A-3 file around it, goes
// through the offline validator kit in one call and must come back valid; and the figures of the
// CII text must add up in a few thousand random invoices.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setDocumentAssetReader } from "./documentAssets";
import { renderCancellationPdf, renderCreditNoteCancellationPdf, renderCreditNotePdf, renderInvoicePdf } from "./documentPdf";
import {
  buildFacturXXml,
  writeFacturXCreditNote,
  writeFacturXCreditNoteCancellation,
  writeFacturXInvoice,
  type FacturXResult,
} from "./facturX";
import { customer, invoice, item, randomInvoice, seededRandom, sender } from "./test-support/eInvoiceFixtures";
import { validateFacturXFiles, type FacturXKitReport, type KitFile } from "./test-support/facturXKit";
import { readPackageAsset, usePackageAssets } from "./test-support/packageAssets";
import type { Customer, Invoice, SenderProfile } from "../data/invoicingTypes";

interface Row {
  name: string;
  invoice: Invoice;
  customer?: Customer;
  sender?: SenderProfile;
}

const taxNumberOnly = sender({ vatId: "", taxNumber: "27/123/45678" });
const rows: Row[] = [
  { name: "one-rate", invoice: invoice([item(3, 19.99, 19)]) },
  { name: "two-rates", invoice: invoice([item(1, 156.01, 7), item(1, 48.5, 19), item(2, 12.5, 7)]) },
  { name: "tax-number-19", invoice: invoice([item(2, 250, 19)]), sender: taxNumberOnly },
  { name: "small-business-0", invoice: invoice([item(4, 45, 0)]), sender: taxNumberOnly },
  {
    name: "austria-0",
    invoice: invoice([item(10, 95, 0)]),
    customer: customer({ companyName: "Alpenholz GmbH", country: "at", vatId: "ATU12345678", street: "Mariahilfer Straße 1", postalCode: "1060", city: "Wien", buyerReference: "" }),
  },
  { name: "quarter-hours-gross", invoice: invoice([item(100, 10.05 / 1.19, 19), item(1.75, 95, 19), item(0.25, 11.9 / 1.07, 7), item(1.5, 10.07, 19)]) },
  {
    name: "special-characters",
    invoice: invoice([item(1, 80, 19, 'Übergröße "Spezial" & <Zubehör> für \'Łódź\'\u0001\fLieferung')]),
    customer: customer({ companyName: "Müller & Söhne <Łódź> \"Groß\" 'KG'", contactName: "Zoltán Győri", street: "Große Straße 5", city: "Łódź", country: "PL" }),
    sender: sender({ name: "Bäckerei Weiß & Co.", ownerName: "Jürgen Weiß" }),
  },
  { name: "long-description", invoice: invoice([item(1, 999.99, 19, "Wartung der Heizungsanlage inkl. Anfahrt, ".repeat(25).slice(0, 1000))]) },
  {
    name: "200-lines",
    invoice: invoice(Array.from({ length: 200 }, (_, index) => ({ ...item(1 + (index % 4) * 0.25, 12.34 + index / 100, index % 3 === 0 ? 7 : 19, `Teil ${index + 1}`), id: `rv-item-${index}` }))),
  },
];

const clock = new Date("2026-06-05T09:30:00Z");
const profile = readPackageAsset("/color/sRGB2014.icc");

interface ReadablePdfs {
  invoicePdf: Uint8Array;
  creditPdf: Uint8Array;
  cancellationPdf: Uint8Array;
  creditCancellationPdf: Uint8Array;
}

/** The readable PDFs of the four kinds, drawn from one row (drawing takes longer than embedding). */
async function readablePdfs(row: Row): Promise<ReadablePdfs> {
  const buyer = row.customer ?? customer();
  const issuer = row.sender ?? sender();
  const source = row.invoice;
  const cancelled = { ...source, cancellationNumber: "ST-RE-2026-001", cancellationDate: "2026-06-03", cancellationReason: "Doppelt berechnet" };
  return {
    invoicePdf: await renderInvoicePdf(source, buyer, issuer, { mode: "hybrid-einvoice" }),
    creditPdf: await renderCreditNotePdf(source, buyer, issuer, "GS-2026-007", { mode: "hybrid-credit-note", issueDate: "2026-06-02" }),
    cancellationPdf: await renderCancellationPdf(cancelled, buyer, issuer),
    creditCancellationPdf: await renderCreditNoteCancellationPdf(source, buyer, issuer, "ST-GS-2026-007", "GS-2026-007", "2026-06-02", "2026-06-04", "Betrag falsch"),
  };
}

/** The four documents of a row: invoice, e-credit note, invoice cancellation and credit-note cancellation. */
async function documentsOf(row: Row, readable: ReadablePdfs): Promise<Array<{ kind: string; result: FacturXResult }>> {
  const buyer = row.customer ?? customer();
  const issuer = row.sender ?? sender();
  const source = row.invoice;
  const { invoicePdf, creditPdf, cancellationPdf, creditCancellationPdf } = readable;
  return [
    { kind: "invoice", result: await writeFacturXInvoice(invoicePdf, source, buyer, issuer, profile, clock) },
    {
      kind: "credit-note",
      result: await writeFacturXCreditNote(creditPdf, source, buyer, issuer, profile, {
        creditNoteNumber: "GS-2026-007",
        issueDate: "2026-06-02",
        reason: "Preisnachlass",
        originalInvoiceNumber: source.invoiceNumber,
        originalInvoiceDate: source.invoiceDate,
      }, clock),
    },
    {
      kind: "invoice-cancellation",
      result: await writeFacturXCreditNote(cancellationPdf, source, buyer, issuer, profile, {
        creditNoteNumber: "ST-RE-2026-001",
        issueDate: "2026-06-03",
        reason: "Doppelt berechnet",
        originalInvoiceNumber: source.invoiceNumber,
        originalInvoiceDate: source.invoiceDate,
        documentLabel: "E-Stornorechnung",
      }, clock),
    },
    {
      kind: "credit-note-cancellation",
      result: await writeFacturXCreditNoteCancellation(creditCancellationPdf, source, buyer, issuer, profile, {
        cancellationNumber: "ST-GS-2026-007",
        issueDate: "2026-06-04",
        reason: "Betrag falsch",
        originalCreditNoteNumber: "GS-2026-007",
        originalCreditNoteDate: "2026-06-02",
      }, clock),
    },
  ];
}

/** The one-line CII text's figures as written, in cents. */
function figuresOf(xml: string) {
  const cents = (text: string) => Math.round(Number(text) * 100);
  const amount = (name: string, within = xml) => [...within.matchAll(new RegExp(`<ram:${name}(?: [^>]*)?>(-?\\d+\\.\\d{2})</ram:${name}>`, "g"))].map((match) => cents(match[1]));
  const lines = [...xml.matchAll(/<ram:IncludedSupplyChainTradeLineItem>(.*?)<\/ram:IncludedSupplyChainTradeLineItem>/g)].map((match) => ({
    rate: Number(/<ram:RateApplicablePercent>([\d.]+)</.exec(match[1])![1]),
    total: amount("LineTotalAmount", match[1])[0],
  }));
  const header = xml.slice(xml.indexOf("<ram:ApplicableHeaderTradeSettlement>"));
  const groups = [...header.matchAll(/<ram:ApplicableTradeTax>(.*?)<\/ram:ApplicableTradeTax>/g)].map((match) => ({
    rate: Number(/<ram:RateApplicablePercent>([\d.]+)</.exec(match[1])![1]),
    basis: amount("BasisAmount", match[1])[0],
    tax: amount("CalculatedAmount", match[1])[0],
  }));
  const summation = /<ram:SpecifiedTradeSettlementHeaderMonetarySummation>(.*?)<\/ram:SpecifiedTradeSettlementHeaderMonetarySummation>/.exec(xml)![1];
  const [lineTotal] = amount("LineTotalAmount", summation);
  const [basisTotal] = amount("TaxBasisTotalAmount", summation);
  const [taxTotal] = amount("TaxTotalAmount", summation);
  const [grand] = amount("GrandTotalAmount", summation);
  const [due] = amount("DuePayableAmount", summation);
  return { lines, groups, lineTotal, basisTotal, taxTotal, grand, due };
}

/** The sums the EN 16931 rules check, as a list of the broken ones. */
function brokenSums(xml: string): string[] {
  const figures = figuresOf(xml);
  const sum = (values: number[]) => values.reduce((total, value) => total + value, 0);
  const broken: string[] = [];
  if (sum(figures.lines.map((line) => line.total)) !== figures.lineTotal) broken.push("lines vs LineTotalAmount");
  if (figures.basisTotal !== figures.lineTotal) broken.push("TaxBasisTotalAmount vs LineTotalAmount");
  if (sum(figures.groups.map((group) => group.tax)) !== figures.taxTotal) broken.push("groups vs TaxTotalAmount");
  if (figures.grand !== figures.lineTotal + figures.taxTotal) broken.push("GrandTotalAmount vs net + VAT");
  if (figures.due !== figures.grand) broken.push("DuePayableAmount vs GrandTotalAmount");
  for (const group of figures.groups) {
    const lines = figures.lines.filter((line) => line.rate === group.rate);
    if (sum(lines.map((line) => line.total)) !== group.basis) broken.push(`group ${group.rate}: lines vs BasisAmount`);
    if (Math.abs(group.tax - (group.basis * group.rate) / 100) >= 100) broken.push(`group ${group.rate}: tax vs basis × rate`);
  }
  if (new Set(figures.groups.map((group) => group.rate)).size !== figures.groups.length) broken.push("a rate in two groups");
  return broken;
}

const random = seededRandom(20260605);
const randomInvoices = Array.from({ length: 3000 }, (_, index) => randomInvoice(random, index));

describe("Factur-X files in the validator kit", () => {
  const files: KitFile[] = [];

  beforeAll(async () => {
    usePackageAssets();
    const readable = await readablePdfs(rows.find((row) => row.name === "special-characters")!);
    for (const row of rows) {
      for (const { kind, result } of await documentsOf(row, readable)) {
        files.push({ name: `${row.name}-${kind}.xml`, content: result.xml }, { name: `${row.name}-${kind}.pdf`, content: result.pdf });
      }
    }
    randomInvoices.slice(0, 100).forEach((entry, index) => files.push({ name: `random-${index}.xml`, content: buildFacturXXml(entry, customer(), sender()) }));
  }, 300000);

  afterAll(() => setDocumentAssetReader());

  it("finds every table file and 100 random invoices valid, PDFs with their containers", { timeout: 300000 }, () => {
    expect(files).toHaveLength(rows.length * 4 * 2 + 100);
    const report: FacturXKitReport = validateFacturXFiles(files);
    expect(report.checked, report.output).toBe(files.length);
    expect(report.failures).toEqual([]);
    expect(report.status, report.output).toBe(0);
  });

  it("adds up the sums of every table file", () => {
    for (const file of files.filter((entry) => entry.name.endsWith(".xml"))) expect(brokenSums(file.content as string), file.name).toEqual([]);
  });
});

describe("CII figures add up", { timeout: 30000 }, () => {
  it("in a few thousand random invoices: lines to the header net, groups to the header VAT, net + VAT to the amount due", () => {
    const failures: string[] = [];
    randomInvoices.forEach((entry, index) => {
      const broken = brokenSums(buildFacturXXml(entry, customer(), sender()));
      if (broken.length) failures.push(`${index}: ${broken.join(", ")}`);
    });
    expect(failures).toEqual([]);
  });
});

// The three outputs of one invoice (the readable PDF, the XML embedded in its Factur-X file and the
// XRechnung file) must state the same net, VAT and gross to the cent. Thousands of random invoices
// are compared in-process; a sample is written in full, its printed totals read back from the PDF
// and its files checked by the validator kit in one call.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { formatEuro } from "../data/money";
import { invoiceTotals } from "../rules/invoices";
import { setDocumentAssetReader } from "./documentAssets";
import { renderInvoicePdf } from "./documentPdf";
import { buildFacturXXml, writeFacturXInvoice } from "./facturX";
import { customer, invoice, seededRandom, sender } from "./test-support/eInvoiceFixtures";
import { validateFacturXFiles, type KitFile } from "./test-support/facturXKit";
import { readPackageAsset, usePackageAssets } from "./test-support/packageAssets";
import { pdfText } from "./test-support/pdfTools";
import type { Invoice, InvoiceItem } from "./types";
import { writeXRechnungInvoice } from "./xrechnung";

const RATES = [0, 7, 19];

/** 1 to 8 lines at 0, 7 or 19 %, whole or quarter quantities, prices typed net or gross (stored net, unrounded). */
function randomInvoice(random: () => number, index: number): Invoice {
  const items: InvoiceItem[] = Array.from({ length: 1 + Math.floor(random() * 8) }, (_, line) => {
    const vatRate = RATES[Math.floor(random() * RATES.length)];
    const quantity = random() < 0.4 ? 1 + Math.floor(random() * 20) : (1 + Math.floor(random() * 80)) / 4;
    const cents = 1 + Math.floor(random() ** 2 * 200000);
    const unitPrice = random() < 0.5 ? cents / 100 : cents / 100 / (1 + vatRate / 100);
    return { id: `rv-item-${index}-${line}`, description: `Leistung ${line + 1}`, quantity, unitPrice, vatRate };
  });
  return invoice(items, { id: `rv-inv-${index}`, invoiceNumber: `RE-2026-${String(index + 1).padStart(4, "0")}` });
}

function cents(text: string | undefined): number {
  if (text === undefined) throw new Error("amount missing");
  return Math.round(Number(text) * 100);
}

function firstValue(xml: string, element: string): string | undefined {
  return new RegExp(`<${element}(?: [^>]*)?>(-?\\d+\\.\\d{2})</${element}>`).exec(xml)?.[1];
}

function ciiFigures(xml: string) {
  const summation = /<ram:SpecifiedTradeSettlementHeaderMonetarySummation>(.*?)<\/ram:SpecifiedTradeSettlementHeaderMonetarySummation>/.exec(xml)![1];
  return { net: cents(firstValue(summation, "ram:TaxBasisTotalAmount")), vat: cents(firstValue(summation, "ram:TaxTotalAmount")), gross: cents(firstValue(summation, "ram:GrandTotalAmount")) };
}

function ublFigures(xml: string) {
  const monetary = /<cac:LegalMonetaryTotal>([\s\S]*?)<\/cac:LegalMonetaryTotal>/.exec(xml)![1];
  const taxTotal = /<cac:TaxTotal>([\s\S]*?)<\/cac:TaxTotal>/.exec(xml)![1];
  return { net: cents(firstValue(monetary, "cbc:TaxExclusiveAmount")), vat: cents(firstValue(taxTotal, "cbc:TaxAmount")), gross: cents(firstValue(monetary, "cbc:TaxInclusiveAmount")) };
}

function shownFigures(entry: Invoice) {
  const totals = invoiceTotals(entry.items);
  return { net: Math.round(totals.net * 100), vat: Math.round(totals.vat * 100), gross: Math.round(totals.gross * 100) };
}

const random = seededRandom(38);
const invoices = Array.from({ length: 4000 }, (_, index) => randomInvoice(random, index));

describe("one invoice, three outputs, the same figures", () => {
  it("in 4000 random invoices the shown totals, the Factur-X XML and the XRechnung file agree to the cent", () => {
    const differing: string[] = [];
    for (const entry of invoices) {
      const shown = shownFigures(entry);
      const cii = ciiFigures(buildFacturXXml(entry, customer(), sender()));
      const written = writeXRechnungInvoice(entry, customer(), sender());
      expect(written.ok).toBe(true);
      const ubl = ublFigures(written.xml);
      if (JSON.stringify(cii) !== JSON.stringify(shown) || JSON.stringify(ubl) !== JSON.stringify(shown) || shown.gross !== shown.net + shown.vat) {
        differing.push(`${entry.invoiceNumber}: shown ${JSON.stringify(shown)}, CII ${JSON.stringify(cii)}, UBL ${JSON.stringify(ubl)}`);
      }
    }
    expect(differing.slice(0, 5)).toEqual([]);
  });

  describe("a sample written in full", () => {
    const sample = invoices.filter((entry) => entry.items.some((item) => !Number.isInteger(item.unitPrice * 100))).slice(0, 40);
    const files: KitFile[] = [];
    const printed = new Map<string, string>();

    beforeAll(async () => {
      usePackageAssets();
      const profile = readPackageAsset("/color/sRGB2014.icc");
      // Drawing a PDF and the kit's check of its container take far longer than an XML: a few
      // whole files, the XML of every invoice of the sample.
      for (const [index, entry] of sample.entries()) {
        if (index < 5) {
          const readable = await renderInvoicePdf(entry, customer(), sender(), { mode: "hybrid-einvoice" });
          const hybrid = await writeFacturXInvoice(readable, entry, customer(), sender(), profile, new Date("2026-06-05T09:30:00Z"));
          printed.set(entry.invoiceNumber, pdfText(hybrid.pdf));
          files.push({ name: `${entry.invoiceNumber}.pdf`, content: hybrid.pdf });
        }
        files.push(
          { name: `${entry.invoiceNumber}-factur-x.xml`, content: buildFacturXXml(entry, customer(), sender()) },
          { name: `${entry.invoiceNumber}-xrechnung.xml`, content: writeXRechnungInvoice(entry, customer(), sender()).xml },
        );
      }
    }, 120000);

    afterAll(() => setDocumentAssetReader());

    it("prints the files' totals on the page", () => {
      expect(printed.size).toBe(5);
      for (const entry of sample.filter((candidate) => printed.has(candidate.invoiceNumber))) {
        const totals = invoiceTotals(entry.items);
        const text = printed.get(entry.invoiceNumber)!;
        for (const [label, amount] of [["Netto", totals.net], ["Umsatzsteuer", totals.vat], ["Brutto", totals.gross]] as const) {
          expect(text.replace(/\s+/g, " "), `${entry.invoiceNumber} ${label}`).toContain(`${label} ${formatEuro(amount).replace("\u00a0", " ")}`);
        }
      }
    });

    it("keeps every Factur-X file and XRechnung file valid in the validator kit", () => {
      const report = validateFacturXFiles(files);
      expect(report.checked, report.output).toBe(files.length);
      expect(report.failures).toEqual([]);
    });
  });
});

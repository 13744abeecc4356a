// A printed quote, invoice or credit note shows every position: a long item table continues on
// further pages with the table head repeated, the running total carried over, the totals and the
// note after the last position and "Seite n von m" on every page.

import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { formatEuro } from "../data/money";
import { invoiceTotals } from "../rules/invoices";
import { setDocumentAssetReader } from "./documentAssets";
import { renderCreditNotePdf, renderInvoicePdf, renderQuotePdf } from "./documentPdf";
import { layoutItemTable } from "./itemTable";
import { writeFacturXInvoice } from "./facturX";
import { customer, invoice, item, quote, sender } from "./test-support/documentFixtures";
import { validateFacturXFiles, type KitFile } from "./test-support/facturXKit";
import { readPackageAsset, usePackageAssets } from "./test-support/packageAssets";
import { pdfText, qpdfCheck } from "./test-support/pdfTools";
import type { InvoiceItem } from "./types";

function positions(count: number): InvoiceItem[] {
  return Array.from({ length: count }, (_, index) => {
    // Every seventh text is long enough to wrap onto two or three lines.
    const text = index % 7 === 3 ? `Position ${index + 1}: Wartung und Prüfung der Anlage im Obergeschoss inklusive Material und Anfahrt` : `Position ${index + 1} Leistung`;
    return item(text, 1 + (index % 4) * 0.25, 10 + index / 100, index % 3 === 0 ? 7 : 19, String(index));
  });
}

/** The text of each page (pdftotext separates them by form feeds), white space collapsed. */
function pageTexts(bytes: Uint8Array): string[] {
  return pdfText(bytes)
    .split("\f")
    .filter((page) => page.trim())
    .map((page) => page.replace(/\s+/g, " "));
}

const euro = (amount: number) => formatEuro(amount).replace("\u00a0", " ");

describe("documents of many positions", { timeout: 120000 }, () => {
  const rendered = new Map<string, { bytes: Uint8Array; items: InvoiceItem[] }>();
  const kitFiles: KitFile[] = [];

  beforeAll(async () => {
    usePackageAssets();
    const profile = readPackageAsset("/color/sRGB2014.icc");
    for (const count of [30, 200]) {
      const items = positions(count);
      const source = invoice(items);
      const invoicePdf = await renderInvoicePdf(source, customer, sender, { mode: "hybrid-einvoice" });
      rendered.set(`invoice-${count}`, { bytes: invoicePdf, items });
      rendered.set(`quote-${count}`, { bytes: await renderQuotePdf(quote(items), customer, sender), items });
      rendered.set(`credit-note-${count}`, { bytes: await renderCreditNotePdf(source, customer, sender, "GS-RE-2026-014", { mode: "hybrid-credit-note", issueDate: "2026-03-20" }), items });
      const hybrid = await writeFacturXInvoice(invoicePdf, source, customer, sender, profile, new Date("2026-03-15T10:00:00Z"));
      kitFiles.push({ name: `invoice-${count}.pdf`, content: hybrid.pdf });
    }
  }, 120000);

  afterAll(() => setDocumentAssetReader());

  it.each(["invoice-30", "quote-30", "credit-note-30", "invoice-200", "quote-200", "credit-note-200"])(
    "%s lists every position once, in order, with the table head, the running total and the page number on every page",
    async (name) => {
      const { bytes, items } = rendered.get(name)!;
      const pages = pageTexts(bytes);
      const count = (await PDFDocument.load(bytes)).getPageCount();
      expect(pages).toHaveLength(count);
      expect(count).toBeGreaterThan(1);
      const whole = pages.join(" ");
      let at = 0;
      for (const entry of items) {
        const start = whole.indexOf(entry.description.includes(":") ? `${entry.description.split(":")[0]}:` : `${entry.description} `, at);
        expect(start, entry.description).toBeGreaterThanOrEqual(at);
        at = start;
      }
      // The wrapped texts end on their own line: every one is there to its last word.
      expect(whole.match(/Material und Anfahrt/g)).toHaveLength(items.filter((entry) => entry.description.includes(":")).length);
      let carried = 0;
      let placed = 0;
      pages.forEach((text, index) => {
        expect(text).toContain("POSITION MENGE EINZELPREIS UST GESAMT");
        expect(text).toContain(`Seite ${index + 1} von ${count}`);
        if (index > 0) expect(text).toContain(`Übertrag ${euro(carried / 100)}`);
        const onPage = items.filter((entry) => text.includes(entry.description.includes(":") ? entry.description.split(" Wartung")[0] : `${entry.description} `));
        placed += onPage.length;
        carried += onPage.reduce((sum, entry) => sum + Math.round(invoiceTotals([entry]).gross * 100), 0);
        if (index < count - 1) {
          expect(text).toContain(`Übertrag ${euro(carried / 100)}`);
          expect(text).not.toContain("Brutto");
        }
      });
      expect(placed).toBe(items.length);
      const totals = invoiceTotals(items);
      expect(carried).toBe(Math.round(totals.gross * 100));
      expect(pages.at(-1)).toContain(`Netto ${euro(totals.net)}`);
      expect(pages.at(-1)).toContain(`Brutto ${euro(totals.gross)}`);
      expect(qpdfCheck(bytes)).toMatchObject({ status: 0 });
      expect(qpdfCheck(bytes).output).not.toMatch(/WARNING/i);
    },
  );

  it("keeps the Factur-X files of 30 and 200 positions valid in the validator kit", () => {
    const report = validateFacturXFiles(kitFiles);
    expect(report.checked, report.output).toBe(2);
    expect(report.failures).toEqual([]);
  });

  it("splits a description taller than a page between its lines and keeps the totals after it", () => {
    const tall = item("x", 1, 10);
    const lines = Array.from({ length: 120 }, (_, index) => `Zeile ${index + 1}`);
    const pages = layoutItemTable([item("a", 1, 1), tall], [["a"], lines], 499, 290);
    expect(pages.length).toBeGreaterThanOrEqual(3);
    const placedLines = pages.flatMap((page) => page.rows.filter((row) => row.item === tall).flatMap((row) => row.lines));
    expect(placedLines).toEqual(lines);
    expect(pages.flatMap((page) => page.rows).filter((row) => row.amounts)).toHaveLength(2);
    for (const page of pages.slice(0, -1)) expect(page.bottom).toBeGreaterThanOrEqual(150);
    expect(pages.at(-1)!.bottom).toBeGreaterThanOrEqual(290);
  });
});

import { execFileSync } from "node:child_process";
import { PDFDocument } from "pdf-lib";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { INTER_BOLD_ASSET, INTER_REGULAR_ASSET, setDocumentAssetReader } from "./documentAssets";
import {
  embedDocumentFonts,
  fitText,
  renderCancellationPdf,
  renderCreditNoteCancellationPdf,
  renderCreditNotePdf,
  renderInvoicePdf,
  renderQuotePdf,
  wrapText,
} from "./documentPdf";
import { customer, invoice, item, quote, sender } from "./test-support/documentFixtures";
import { usePackageAssets } from "./test-support/packageAssets";
import { pdfFonts, pdfText, tempFile } from "./test-support/pdfTools";

/** The words of the page with their boxes, as poppler reads them. */
function words(bytes: Uint8Array): { text: string; height: number }[] {
  const html = execFileSync("pdftotext", ["-bbox", tempFile(bytes), "-"], { encoding: "utf8" });
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((match) => ({
    text: match[5],
    height: Number(match[4]) - Number(match[2]),
  }));
}

// Drawing a page, embedding the font subsets and reading the file back with poppler takes a second
// or two; on a busy machine several times that.
describe("document PDFs", { timeout: 30000 }, () => {
  beforeEach(() => usePackageAssets());
  afterEach(() => setDocumentAssetReader());

  it("draws nine items on one page with their totals, in embedded Inter subsets only", async () => {
    const items = Array.from({ length: 9 }, (_, index) => item(`Leistung Nummer ${index + 1}`, 1, 10 * (index + 1), 19, String(index)));
    const bytes = await renderQuotePdf(quote(items), customer, sender);
    const reloaded = await PDFDocument.load(bytes);
    expect(reloaded.getPageCount()).toBe(1);
    expect(reloaded.getPage(0).getSize()).toEqual({ width: 595, height: 842 });
    const text = pdfText(bytes);
    for (let number = 1; number <= 9; number += 1) expect(text).toContain(`Leistung Nummer ${number} `);
    expect(text).not.toContain("Seite 1");
    expect(text).toMatch(new RegExp("Netto +450,00 €"));
    expect(text).toMatch(new RegExp("Brutto +535,50 €"));
    // The quote's own footer: no mode line, the bank in the tax line, the IBAN alone.
    expect(text).toContain("Steuernummer: 27/123/45678 · Finanzamt: Finanzamt Berlin-Mitte · Bank: Berliner Sparkasse");
    expect(text).toMatch(/^\s*IBAN: DE89 3704 0044 0532 0130 00\s*$/m);
    expect(text).not.toContain("PDF-Druckansicht");
    const fonts = pdfFonts(bytes);
    expect(fonts.map((font) => font.name.replace(/^[A-Z]{6}\+/, "")).sort()).toEqual(["Inter-Bold", "Inter-Regular"]);
    expect(fonts.every((font) => font.embedded && font.subset)).toBe(true);
  });

  it.each([
    ["Inter", []],
    ["Helvetica", [INTER_REGULAR_ASSET, INTER_BOLD_ASSET]],
  ])("wraps a long description onto further lines of its item in %s, cutting nothing", async (_font, missing) => {
    const description = "Montage und Inbetriebnahme der Lüftungsanlage im Erdgeschoss, Wartungsvertrag Nr. 2026/0815-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 inklusive Anfahrt";
    usePackageAssets(missing);
    const document = await PDFDocument.create();
    const regular = (await embedDocumentFonts(document)).regular;
    const lines = wrapText(description, regular, 9, 180);
    expect(lines.length).toBeGreaterThan(3);
    expect(lines.every((line) => regular.widthOf(line, 9) <= 180)).toBe(true);
    expect(lines.join(" ").replace(/\s/g, "")).toBe(description.replace(/\s/g, ""));
    const text = pdfText(await renderInvoicePdf(invoice([item(description, 1, 10), item("Zweite Position", 2, 5)]), customer, sender));
    for (const line of lines) expect(text).toContain(line);
    // The second item's row lies below the last line of the first.
    expect(text.indexOf("Zweite Position")).toBeGreaterThan(text.indexOf(lines.at(-1)!));
  });

  it.each([
    ["white space only", "   \n\t ", 100, ""],
    ["runs of white space", "Zwei\t\tWörter\n", 100, "Zwei Wörter"],
    ["too narrow for anything", "Beschreibung", 5, ""],
  ])("fits %s", async (_, input, width, expected) => {
    const fonts = await embedDocumentFonts(await PDFDocument.create());
    expect(fitText(input, fonts.regular, 9, width)).toBe(expected);
  });

  it("shows a cancellation of 100 € at 19 % in negative amounts", async () => {
    const cancelled = invoice([item("Wartung", 1, 100)], { cancellationNumber: "ST-RE-2026-014", cancellationDate: "2026-04-02", cancellationReason: "Doppelt" });
    const text = pdfText(await renderCancellationPdf(cancelled, customer, sender));
    expect(text).toContain("Stornorechnung");
    expect(text).toContain("Stornodatum: 02.04.2026");
    expect(text).toContain("Zur Rechnung: RE-2026-014");
    expect(text).toMatch(new RegExp("Netto +-100,00 €"));
    expect(text).toMatch(new RegExp("Umsatzsteuer +-19,00 €"));
    expect(text).toMatch(new RegExp("Brutto +-119,00 €"));
    expect(text).toContain("Storno zur Rechnung RE-2026-014 vom 15.03.2026. Grund: Doppelt");
    expect(text).toContain("ZUGFeRD/Factur-X-E-Stornorechnung mit eingebetteter EN16931-XML.");
  });

  it("titles the credit-note cancellation Storno zur Gutschrift in 23-point type", async () => {
    const bytes = await renderCreditNoteCancellationPdf(invoice([item("Gutschrift", 1, 50)]), customer, sender, "ST-GS-2026-003", "GS-2026-003", "2026-04-01", "2026-04-05", "");
    const text = pdfText(bytes);
    expect(text).toContain("Storno zur Gutschrift");
    expect(text).toContain("Stornodatum: 05.04.2026");
    expect(text).toContain("Zur E-Gutschrift: GS-2026-003");
    expect(text).toContain("Storno zur E-Gutschrift GS-2026-003 vom 01.04.2026. Grund: -");
    // Title and number are both set in bold Inter: their heights stand as 23 to 12.
    const found = words(bytes);
    const title = found.find((word) => word.text === "Gutschrift");
    const number = found.find((word) => word.text === "ST-GS-2026-003");
    expect(title!.height / number!.height).toBeCloseTo(23 / 12, 2);
    const invoiceWords = words(await renderInvoicePdf(invoice([item("x", 1, 1)]), customer, sender));
    const invoiceTitle = invoiceWords.find((word) => word.text === "Rechnung");
    expect(invoiceTitle!.height / number!.height).toBeCloseTo(30 / 12, 2);
  });

  it.each([
    [{ mode: "hybrid-credit-note" as const, issueDate: "2026-04-01" }, "E-Gutschrift", "Gutschriftdatum: 01.04.2026", "ZUGFeRD/Factur-X-PDF mit eingebetteter EN16931-XML."],
    [{ issueDate: "2026-04-01" }, "Gutschrift", "Gutschriftdatum: 01.04.2026", "PDF-Druckansicht."],
  ])("writes the credit note %j", async (options, title, dateLine, mode) => {
    const text = pdfText(await renderCreditNotePdf(invoice([item("Nachlass", 1, 20)]), customer, sender, "GS-2026-003", options));
    expect(text).toMatch(new RegExp(`\\b${title}\\b`));
    expect(text).toContain(dateLine);
    expect(text).toContain("Zur Rechnung: RE-2026-014");
    expect(text).toContain("Gutschrift zur Rechnung RE-2026-014 vom 15.03.2026.");
    expect(text).toContain(mode);
  });

  it("writes the e-invoice with its due date, customer VAT id and mode line", async () => {
    const text = pdfText(await renderInvoicePdf(invoice([item("Beratung", 2.5, 80, 7)]), customer, sender, { mode: "hybrid-einvoice" }));
    expect(text).toContain("E-Rechnung");
    expect(text).toContain("USt-ID: DE987654321");
    expect(text).toMatch(new RegExp("Beratung +2,5 +80,00 € +7% +214,00 €"));
    expect(text).toContain("Fällig bis 29.03.2026.");
    expect(text).toContain("ZUGFeRD/Factur-X-PDF mit eingebetteter EN16931-XML.");
  });

  it("keeps every letter it can and loses none to a crash, in Inter and in Helvetica", async () => {
    const special = { ...customer, companyName: "Müller & Söhne – Łódź", contactName: "Zoltán Győri → Einkauf" };
    const inter = pdfText(await renderInvoicePdf(invoice([item("Łódź ő", 1, 1)]), special, sender));
    expect(inter).toContain("Müller & Söhne – Lódz");
    expect(inter).toContain("Zoltán Gyori Einkauf");

    usePackageAssets([INTER_BOLD_ASSET]);
    const bytes = await renderInvoicePdf(invoice([item("Łódź ő", 1, 1)]), special, sender);
    expect(pdfFonts(bytes).map((font) => [font.name, font.embedded]).sort()).toEqual([
      ["Helvetica", false],
      ["Helvetica-Bold", false],
    ]);
    const helvetica = pdfText(bytes);
    expect(helvetica).toContain("Müller & Söhne – Lódz");
    expect(helvetica).toContain("Zoltán Gyori Einkauf");
    expect(helvetica).toContain("Lódz o");
  });

  it("falls back to Helvetica when a font file is no font", async () => {
    usePackageAssets([], { [INTER_REGULAR_ASSET]: new TextEncoder().encode("<!doctype html>") });
    const names = pdfFonts(await renderInvoicePdf(invoice([item("x", 1, 1)]), customer, sender)).map((font) => font.name);
    expect(names.sort()).toEqual(["Helvetica", "Helvetica-Bold"]);
  });

  it("draws a PNG logo from a data URL and leaves out one it cannot use", async () => {
    // Two by one pixels.
    const png = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADklEQVR4nGP4z8DAwMAAAwgBADb8ZeYAAAAASUVORK5CYII=";
    const withLogo = await renderInvoicePdf(invoice([item("x", 1, 1)]), customer, { ...sender, logoDataUrl: `data:image/png;base64,${png}` });
    const images = execFileSync("pdfimages", ["-list", tempFile(withLogo)], { encoding: "utf8" });
    expect(images.split("\n").filter((row) => /^\s+1\s/.test(row))).toHaveLength(1);
    // With a logo the firm name is not drawn large; the sender block moves below the logo.
    expect(words(withLogo).filter((word) => word.text === "Werkstatt")).toHaveLength(1);

    const broken = await renderInvoicePdf(invoice([item("x", 1, 1)]), customer, { ...sender, logoDataUrl: "data:image/png;base64,AAAA" });
    expect(execFileSync("pdfimages", ["-list", tempFile(broken)], { encoding: "utf8" }).split("\n").filter((row) => /^\s+1\s/.test(row))).toHaveLength(0);
    expect(words(broken).filter((word) => word.text === "Werkstatt")).toHaveLength(2);
  });
});

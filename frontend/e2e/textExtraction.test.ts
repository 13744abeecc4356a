// Document text extraction in Chromium with the bundled renderer and recognition engine, on a test
// page served from loopback with every request that leaves its origin blocked.
import type { Browser, BrowserContext } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { scanLikePdf, textPdf } from "../receipts/test-support/pdfFixtures";
import { extractInPage, openHarnessPage, printedImage, serveExtractionHarness, type ServedHarness } from "./harness/harness";
import { launchChromium } from "./support/chromium";
import type { FakeHandler } from "./support/fakeHost";

const NO_PDF_TEXT = "Aus dem PDF konnte kein Text gelesen werden. Wahrscheinlich ist es ein Scan ohne Textschicht.";

describe("document text extraction in Chromium", () => {
  let harness: ServedHarness;
  let browser: Browser;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    harness = await serveExtractionHarness();
    browser = await launchChromium();
  });

  afterAll(async () => {
    for (const context of contexts) await context.close();
    await browser?.close();
    await harness?.stop();
  });

  async function openPage(commands?: Record<string, FakeHandler>) {
    const opened = await openHarnessPage(browser, harness.origin, commands);
    contexts.push(opened.context);
    return opened;
  }

  const invoicePdf = () => textPdf([["Tischlerei Abendrot", "Rechnung Nr. 2026-0815"], ["Summe 1.190,00"]]);
  const rendererText = "--- Seite 1 ---\nTischlerei Abendrot\nRechnung Nr. 2026-0815\n--- Seite 2 ---\nSumme 1.190,00";

  it("reads a text PDF through the renderer, each page opened by its marker line", async () => {
    const { page, outside } = await openPage();
    expect(await extractInPage(page, await invoicePdf(), "application/pdf", "rechnung.pdf")).toEqual({ text: rendererText, warnings: [] });
    expect(outside).toEqual([]);
  });

  it("in the desktop window takes the host's text without markers, and falls through when the host refuses", async () => {
    const pdf = await invoicePdf();
    let refuse = false;
    const { page } = await openPage({
      extract_pdf_text: (args) => {
        if (refuse) throw "PDF-Text konnte lokal nicht gelesen werden: Datei beschädigt";
        expect(args.bytes).toEqual(Array.from(pdf));
        return { text: "Tischlerei Abendrot\r\nRechnung Nr. 2026-0815\n\nSumme   1.190,00", warnings: [] };
      },
    });
    expect(await extractInPage(page, pdf, "application/pdf", "rechnung.pdf")).toEqual({
      text: "Tischlerei Abendrot\n\nRechnung Nr. 2026-0815\n\nSumme 1.190,00",
      warnings: [],
    });
    refuse = true;
    expect(await extractInPage(page, pdf, "application/pdf", "rechnung.pdf")).toEqual({
      text: rendererText,
      warnings: ["Die PDF-Textauslesung der Desktop-App konnte nicht gestartet werden."],
    });
  });

  it("recognises pages 1 to 3 of a scanned five-page PDF with the bundled engine, nothing fetched from outside", async () => {
    const { page, outside } = await openPage();
    const pageText = [["Bäckerei Sonnenkorn", "Summe 7,90"], [], ["Rechnung 4711"], ["Vierte Seite"], ["Fünfte Seite"]];
    const images: Uint8Array[] = [];
    for (const lines of pageText) images.push(await printedImage(page, lines, 600, 300, 40));
    const scan = await scanLikePdf(images, [300, 150]);

    const result = await extractInPage(page, scan, "application/pdf", "scan.pdf");
    expect(result.text).toMatch(/Sonnenkorn[\s\S]*Summe 7,90[\s\S]*4711/);
    expect(result.text).not.toMatch(/Vierte|Fünfte/);
    expect(result.warnings).toEqual([NO_PDF_TEXT, "Seite 2: Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."]);
    expect(outside).toEqual([]);
  });

  it("reads a photo of a printed receipt with the bundled engine, nothing fetched from outside", async () => {
    const { page, outside } = await openPage();
    const photo = await printedImage(page, ["Tankstelle Nordring", "Summe 76,12 EUR"], 760, 260, 44);
    const result = await extractInPage(page, photo, "image/png", "kassenbon.png");
    expect(result.text).toContain("Tankstelle Nordring");
    expect(result.text).toContain("76,12");
    expect(result.warnings).toEqual([]);
    expect(outside).toEqual([]);
  });
});

// The receipt roads in Chromium with the bundled renderer and recognition engine and a fake desktop
// host: what goes to a configured provider, the local road without one, and a photo the page
// cannot decode. Every request that leaves the test page's origin is blocked and recorded.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { scanLikePdf, textPdf } from "../receipts/test-support/pdfFixtures";
import { openHarnessPage, printedImage, serveExtractionHarness, type ServedHarness } from "./harness/harness";
import type { ExtractionHarness, HarnessFile } from "./harness/main";
import { launchChromium } from "./support/chromium";
import type { FakeHandler } from "./support/fakeHost";

const PROVIDER_URL_KEY = "tolmek.desktopProviderUrl";
const INVOICE_LINES = ["Tischlerei Abendrot GmbH", "Rechnung Nr. 2026-0815", "Datum 14.03.2026", "Netto 100,00 EUR", "MwSt 19 % 19,00 EUR", "Gesamtbetrag 119,00 EUR"];

function asHarnessFile(bytes: Uint8Array, name: string, type: string): HarnessFile {
  return { base64: Buffer.from(bytes).toString("base64"), name, type };
}

/** The data folder as the fake host keeps it: each stored file answered with its record. */
function vaultCommands(): Record<string, FakeHandler> {
  return {
    save_local_vault_file: (args) => ({
      id: String(args.id),
      kind: String(args.kind),
      file_name: String(args.fileName),
      mime_type: String(args.mimeType),
      size: Array.isArray(args.bytes) ? args.bytes.length : 0,
      created_at: String(args.createdAt),
      rel_path: `Belege/${String(args.fileName)}`,
      absolute_path: `/daten/Belege/${String(args.fileName)}`,
      fingerprint: `fp-${String(args.fileName)}`,
    }),
    // The host's text layer is empty here, so the page's own renderer reads the PDF.
    extract_pdf_text: () => ({ text: "", warnings: [] }),
  };
}

/** Calls one of the test page's operations with arguments that travel as JSON. */
function callHarness<K extends keyof ExtractionHarness>(
  page: Page,
  method: K,
  ...args: Parameters<ExtractionHarness[K]>
): Promise<Awaited<ReturnType<ExtractionHarness[K]>>> {
  return page.evaluate(
    ([name, values]) => {
      const target = (window as unknown as { extractionHarness: Record<string, (...a: unknown[]) => unknown> }).extractionHarness;
      return target[name](...values);
    },
    [method, args] as [string, unknown[]],
  ) as Promise<Awaited<ReturnType<ExtractionHarness[K]>>>;
}

describe("receipt roads in Chromium", () => {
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

  async function openPage(commands: Record<string, FakeHandler>) {
    const opened = await openHarnessPage(browser, harness.origin, commands);
    contexts.push(opened.context);
    const dialogs: string[] = [];
    opened.page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    return { ...opened, dialogs };
  }

  it("sends a one-page scan to the configured provider as a JPEG of its page with the OCR text as hint", async () => {
    const requests: Array<Record<string, unknown>> = [];
    const { page, outside, dialogs } = await openPage({
      ...vaultCommands(),
      post_desktop_provider_request: (args) => {
        requests.push(args.request as Record<string, unknown>);
        return {
          ok: true,
          status: 200,
          payload: {
            ok: true,
            provider: "openai",
            extraction: { supplier: "Bäckerei Sonnenkorn", invoiceDate: "2026-03-10", grossAmount: 7.9, netAmount: 7.38, vatAmount: 0.52, vatRate: 7 },
          },
        };
      },
    });
    await callHarness(page, "storeValue", PROVIDER_URL_KEY, "https://belege.example.test/api");
    const image = await printedImage(page, ["Bäckerei Sonnenkorn", "Brötchen 7,90", "Summe 7,90 EUR"], 1240, 700, 56);
    const scan = await scanLikePdf([image], [595, 336]);

    const outcome = await callHarness(page, "extractReceipt", asHarnessFile(scan, "Bon März.pdf", "application/pdf"));
    expect(outcome).toMatchObject({ ok: true, result: { provider: "OpenAI", extracted: { supplier: "Bäckerei Sonnenkorn", grossAmount: 7.9 } } });
    expect(requests).toHaveLength(1);
    const payload = (requests[0].payload as { feature: string; payload: { fields: Record<string, string>; files: Array<Record<string, unknown>> } });
    expect(payload.feature).toBe("receiptExtraction");
    expect(payload.payload.files).toEqual([expect.objectContaining({ field: "file", fileName: "Bon März-seite-1.jpg", mimeType: "image/jpeg" })]);
    expect(payload.payload.fields.textHint).toMatch(/Sonnenkorn[\s\S]*7,90/);
    expect(dialogs).toEqual([]);
    expect(outside).toEqual([]);
  });

  it("without an endpoint reads a text PDF locally: no question, no relay call", async () => {
    const relayed: unknown[] = [];
    const { page, outside, dialogs } = await openPage({ ...vaultCommands(), post_desktop_provider_request: (args) => relayed.push(args) });
    await callHarness(page, "seedMonth", 0);
    const pdf = await textPdf([INVOICE_LINES]);
    const run = await callHarness(page, "uploadReceipts", [asHarnessFile(pdf, "abendrot.pdf", "application/pdf")]);

    expect(run.receipts).toEqual([
      expect.objectContaining({ supplier: "Tischlerei Abendrot GmbH", grossAmount: 119, status: "new", source: "extracted", fileName: "abendrot.pdf" }),
    ]);
    expect(run.statuses.at(-1)).toMatchObject({
      status: "done",
      message: "1 Beleg(e) im aktuellen Monat gespeichert. Jetzt im Kontoauszug automatisch zuordnen.",
    });
    const requested = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name));
    expect(requested.some((name) => name.includes("/api/"))).toBe(false);
    expect(relayed).toEqual([]);
    expect(dialogs).toEqual([]);
    expect(outside).toEqual([]);
  });

  it("keeps a HEIC photo as the placeholder with the reading's warning, and ends the job", async () => {
    const { page, outside } = await openPage(vaultCommands());
    await callHarness(page, "seedMonth", 0);
    const heic = new Uint8Array([0, 0, 0, 24, 102, 116, 121, 112, 104, 101, 105, 99, 0, 0, 0, 0]);
    const direct = await callHarness(page, "extractReceipt", asHarnessFile(heic, "IMG_0042.HEIC", "image/heic"));
    expect(direct).toEqual({ ok: false, message: "Belegauslesung unplausibel: lokale OCR ist für automatische Belegdaten zu unsicher" });
    const text = await callHarness(page, "extract", Buffer.from(heic).toString("base64"), "", "IMG_0042.HEIC");
    expect(text.warnings).toEqual([
      "Foto-OCR konnte nicht gestartet werden. Bitte Internetverbindung für OCR-Sprachdaten prüfen oder Belegdaten manuell erfassen.",
    ]);

    const run = await callHarness(page, "uploadReceipts", [asHarnessFile(heic, "IMG_0042.HEIC", "image/heic")]);
    expect(run.receipts).toEqual([expect.objectContaining({ supplier: "Nicht ausgelesen", grossAmount: 0, fileName: "IMG_0042.HEIC", attachmentId: expect.stringContaining("receipt-") })]);
    expect(run.statuses.at(-1)).toMatchObject({
      status: "done",
      warningCount: 1,
      message: "1 Beleg(e) im aktuellen Monat gespeichert. Hinweis: IMG_0042.HEIC: Belegauslesung unplausibel: lokale OCR ist für automatische Belegdaten zu unsicher",
    });
    expect(outside).toEqual([]);
  });
});

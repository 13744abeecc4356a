// Recognition of one scanned A4 page in Chromium: a PDF whose only page is an image of a
// printed invoice goes the whole scanned-PDF road of `extractFileText` (no text found, the page
// drawn at scale 2, one engine started with the German and English data, recognised, stopped).
// Not part of `make test`. Run from the checkout's root:
//
//   cd frontend && npx vitest bench --run --dir ../bench/frontend ocrPage
//
// The figure to read is the mean time per page in seconds.

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { extractInPage, openHarnessPage, printedImage, serveExtractionHarness, type HarnessPage, type ServedHarness } from "../../frontend/e2e/harness/harness";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { scanLikePdf } from "../../frontend/receipts/test-support/pdfFixtures";

const A4 = { width: 595, height: 842 };

/** Forty lines of an invoice, as much text as a full page carries. */
const INVOICE_LINES = [
  "Malerbetrieb Friedhelm Asmus · Gartenweg 9 · 53111 Bonn",
  "Rechnung Nr. R-2026-047          Rechnungsdatum: 18.05.2026",
  "",
  ...Array.from({ length: 32 }, (_, index) => `${String(index + 1).padStart(2, "0")}  Wandfläche spachteln und streichen  ${(12 + index).toFixed(2).replace(".", ",")} m²  ${(9.5 * (12 + index)).toFixed(2).replace(".", ",")}`),
  "",
  "Netto 1.104,40   MwSt 19 % 209,84   Gesamtbetrag 1.314,24",
  "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
];

let harness: ServedHarness;
let browser: Browser;
let opened: HarnessPage;
let scan: Uint8Array;

beforeAll(async () => {
  harness = await serveExtractionHarness();
  browser = await launchChromium();
  opened = await openHarnessPage(browser, harness.origin);
  // A page scanned at 200 dpi: 1654 × 2339 pixels.
  const image = await printedImage(opened.page, INVOICE_LINES, 1654, 2339, 34);
  scan = await scanLikePdf([image], [A4.width, A4.height]);
}, 120_000);

afterAll(async () => {
  await opened?.context.close();
  await browser?.close();
  await harness?.stop();
});

describe("scanned A4 page", () => {
  bench(
    "extractFileText of a one-page scan (render at scale 2 + recognition)",
    async () => {
      const result = await extractInPage(opened.page, scan, "application/pdf", "scan.pdf");
      if (!result.text.includes("Gesamtbetrag")) throw new Error(`page not recognised: ${result.text.slice(0, 200)}`);
    },
    { iterations: 5, warmupIterations: 1, time: 0, warmupTime: 0 },
  );
});

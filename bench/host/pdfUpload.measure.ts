// A two-page invoice PDF from upload to stored receipt in the desktop window, on the local road
// (no provider): the file saved into the data folder through the bridge, its text read by the
// host (extract_pdf_text: the reader program started for the file), parsed, and the receipt
// written into browser storage by the upload road of the receipts page. Printed as a table, with
// the host's reading alone and the renderer's page lines in the window for comparison.
// Not a test; `make test` does not run it:
//   make build && cd frontend && npx vitest run --config ../bench/host/vitest.config.ts pdfUpload
import { rmSync } from "node:fs";
import { startPrivateDisplay, type PrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome } from "../../frontend/e2e/support/host";
import { extractionHarnessScript, pdfRoadsScript } from "../../frontend/e2e/support/pageScripts";
import { bakeryInvoice } from "../../frontend/e2e/support/samplePdfs";
import { startWindowDriver, type WindowDriver, type WindowSession } from "../../frontend/e2e/support/webdriver";

const RUNS = 15;
const rows: Array<[string, string]> = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values: number[]) =>
  `${Math.round(median(values))} (min ${Math.round(Math.min(...values))}, max ${Math.round(Math.max(...values))})`;

let display: PrivateDisplay;
let driver: WindowDriver;
let window: WindowSession;
let home: string;

beforeAll(async () => {
  display = await startPrivateDisplay();
  home = makeHome();
  driver = await startWindowDriver({ ...hostEnv(home), ...display.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" });
  window = await driver.open(hostBinary);
  await window.waitFor("document.readyState === 'complete'");
  for (const script of await Promise.all([extractionHarnessScript(), pdfRoadsScript()])) await window.run(script);
});
afterAll(async () => {
  await window?.close().catch(() => undefined);
  await driver?.stop();
  await display?.stop();
  rmSync(home, { recursive: true, force: true });
  console.log(`\n${rows.map(([what, figure]) => `${what.padEnd(66)} ${figure}`).join("\n")}\n`);
});

it("a two-page invoice from upload to stored receipt in the window", async () => {
  const base64 = Buffer.from(await bakeryInvoice()).toString("base64");
  const times = await window.run<Array<{ total: number; save: number; road: number; host: number; renderer: number; stored: string }>>(
    `
    const [base64, runs] = args;
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const picked = { base64, type: "application/pdf", name: "baeckerei-schmidt.pdf" };
    const harness = window.extractionHarness;
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      harness.seedMonth(0);
      const started = performance.now();
      await window.__TOLMEK__.invoke("save_local_vault_file", {
        id: "beleg-" + run, kind: "receipt", fileName: "baeckerei-schmidt.pdf", mimeType: "application/pdf",
        createdAt: String(Date.now()), bytes,
      });
      const saved = performance.now();
      const result = await harness.uploadReceipts([picked]);
      const total = performance.now() - started;
      const hostStarted = performance.now();
      await window.__TOLMEK__.invoke("extract_pdf_text", { bytes });
      const host = performance.now() - hostStarted;
      const rendererStarted = performance.now();
      await window.__tolmekPdfRoads.browserText(base64);
      const renderer = performance.now() - rendererStarted;
      const receipt = result.receipts[0];
      times.push({ total, save: saved - started, road: result.durationMs, host, renderer, stored: receipt.supplier + ", " + receipt.grossAmount });
    }
    return times;`,
    base64,
    RUNS,
  );
  expect(new Set(times.map((time) => time.stored))).toEqual(new Set(["Bäckerei Schmidt GmbH, 119"]));
  rows.push([`upload to stored receipt (ms, median of ${RUNS}; first ${Math.round(times[0].total)})`, figures(times.map((t) => t.total))]);
  rows.push(["  of which the file saved into the data folder (ms)", figures(times.map((t) => t.save))]);
  rows.push(["  of which the upload road: read, parse, store the receipt (ms)", figures(times.map((t) => t.road))]);
  rows.push(["extract_pdf_text alone, bridge round trip (ms)", figures(times.map((t) => t.host))]);
  rows.push(["the renderer's page lines in the window, for comparison (ms)", figures(times.map((t) => t.renderer))]);
  expect(median(times.map((t) => t.total))).toBeLessThan(1000);
});

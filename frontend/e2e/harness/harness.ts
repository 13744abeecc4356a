// The node side of the extraction test page: builds it with the product's Vite configuration into
// a temporary folder (so it carries the same library files as the product), serves it on loopback
// and opens it in Chromium with every request that leaves its origin blocked and recorded.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import type { ExtractOptions, ExtractedText } from "../../receipts/textExtraction";
import { installFakeHost, type FakeHandler } from "../support/fakeHost";
import { serveStatic } from "../support/host";
import type { ExtractionHarness } from "./main";

const frontend = resolve(import.meta.dirname, "../..");

export interface ServedHarness {
  origin: string;
  stop(): Promise<void>;
}

export async function serveExtractionHarness(): Promise<ServedHarness> {
  const outDir = mkdtempSync(join(tmpdir(), "tolmek-extraction-page-"));
  await build({
    configFile: join(frontend, "vite.config.ts"),
    root: join(frontend, "e2e", "harness"),
    cacheDir: join(frontend, ".vite-cache"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true },
  });
  const server = await serveStatic(outDir);
  const address = server.address();
  return {
    origin: `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`,
    stop: () =>
      new Promise<void>((done) => {
        server.close(() => {
          rmSync(outDir, { recursive: true, force: true });
          done();
        });
        server.closeAllConnections();
      }),
  };
}

export interface HarnessPage {
  page: Page;
  context: BrowserContext;
  /** Every request that the page or its workers sent anywhere but the page's own origin. */
  outside: string[];
}

/** Opens the page in a fresh context; with `commands`, a fake desktop host answers them. */
export async function openHarnessPage(browser: Browser, origin: string, commands?: Record<string, FakeHandler>): Promise<HarnessPage> {
  const context = await browser.newContext();
  const outside: string[] = [];
  context.on("request", (request) => {
    const url = new URL(request.url());
    if (!["blob:", "data:"].includes(url.protocol) && url.origin !== origin) outside.push(request.url());
  });
  await context.route("**/*", (route) =>
    new URL(route.request().url()).origin === origin ? route.continue() : route.abort("blockedbyclient"),
  );
  const page = await context.newPage();
  if (commands) await installFakeHost(page, { commands });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.title === "bereit");
  return { page, context, outside };
}

export function extractInPage(page: Page, bytes: Uint8Array, type: string, name: string, options?: ExtractOptions): Promise<ExtractedText> {
  return page.evaluate(
    ([data, fileType, fileName, extractOptions]) =>
      (window as unknown as { extractionHarness: ExtractionHarness }).extractionHarness.extract(data, fileType, fileName, extractOptions),
    [Buffer.from(bytes).toString("base64"), type, name, options] as const,
  );
}

/** A PNG image of black text lines on white paper, drawn in the page. */
export async function printedImage(page: Page, lines: string[], width: number, height: number, fontSize: number): Promise<Uint8Array> {
  const base64 = await page.evaluate(
    ([text, w, h, size]) => (window as unknown as { extractionHarness: ExtractionHarness }).extractionHarness.printedImage(text, w, h, size),
    [lines, width, height, fontSize] as const,
  );
  return new Uint8Array(Buffer.from(base64, "base64"));
}

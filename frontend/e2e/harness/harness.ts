// The node side of the extraction test page: built and served like every test page of its own, and
// opened in Chromium with every request that leaves its origin blocked and recorded.
import type { Browser, BrowserContext, Page } from "playwright-core";
import type { ExtractOptions, ExtractedText } from "../../documents/textExtraction";
import { installFakeHost, type FakeHandler } from "../support/fakeHost";
import { serveTestPage, type ServedHarness } from "../support/testPage";
import type { ExtractionHarness } from "./main";

export type { ServedHarness };

export function serveExtractionHarness(): Promise<ServedHarness> {
  return serveTestPage("harness");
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

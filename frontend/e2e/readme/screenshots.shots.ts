// The README's pictures: the dashboard and the receipts page of a small business, taken from the
// program in serve mode (build/tolmek) in Chromium at the window's size. Run by scripts/screenshots,
// which writes them into docs/; not part of the tests.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { textPdf } from "../../receipts/test-support/pdfFixtures";
import { openAppPage, signUpAndSetUp } from "../support/appPages";
import { launchChromium } from "../support/chromium";
import { repoRoot, startHost, type RunningHost } from "../support/host";

const target = process.env.TOLMEK_README_SHOTS ?? join(repoRoot, "docs");

let browser: Browser;
let host: RunningHost;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  mkdirSync(target, { recursive: true });
  [host, browser] = await Promise.all([startHost(), launchChromium()]);
  if (!host.native) throw new Error("build/tolmek is missing: run `make build` first");
  context = await browser.newContext({ reducedMotion: "reduce", locale: "de-DE", timezoneId: "Europe/Berlin" });
  page = await openAppPage(context, host);
  await signUpAndSetUp(page, host.baseUrl, "Werkstatt Lindenhof");
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
});

const url = (path: string) => new URL(path, host.baseUrl).toString();

async function bookSale(gross: string): Promise<void> {
  await page.getByLabel("Bruttobetrag").fill(gross);
  const rows = await page.locator(".wa-sales-table tbody tr").count();
  await page.getByRole("button", { name: "Umsatz speichern" }).click();
  await page.waitForFunction((count) => document.querySelectorAll(".wa-sales-table tbody tr").length > count, rows);
}

it("takes the dashboard and the receipts page", { timeout: 300_000 }, async () => {
  await page.goto(url("/umsaetze"));
  await page.getByRole("heading", { name: "Umsatz erfassen" }).waitFor();
  for (const gross of ["1.190,00", "642,60", "2.380,00"]) await bookSale(gross);

  await page.goto(url("/belege"));
  const receipts = [
    ["Papierhaus Lindner", "Rechnung Nr. 2026-118", "Rechnungsdatum 03.12.2026", "Summe 119,00 EUR", "MwSt 19 % 19,00"],
    ["Baumarkt Kessler", "Rechnung Nr. 4471", "Rechnungsdatum 08.12.2026", "Summe 238,00 EUR", "MwSt 19 % 38,00"],
    ["Stadtwerke Nordheim", "Rechnung Nr. 88-2026", "Rechnungsdatum 10.12.2026", "Summe 96,30 EUR", "MwSt 7 % 6,30"],
  ];
  await page.locator('input[aria-label="Belege hochladen"]').setInputFiles(
    await Promise.all(
      receipts.map(async (lines, index) => ({ name: `beleg-${index + 1}.pdf`, mimeType: "application/pdf", buffer: Buffer.from(await textPdf([lines])) })),
    ),
  );
  await page.locator(".rc-upload-running").waitFor();
  await page.locator(".rc-upload-running").waitFor({ state: "detached", timeout: 120_000 });
  await page.locator("table tbody tr").first().waitFor();
  // Scrolled down to the month's figures and the list.
  await page.locator(".rc-filter").first().evaluate((element) => {
    element.scrollIntoView({ block: "start" });
    window.scrollBy(0, -100);
  });
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(target, "receipts.png") });

  await page.goto(url("/dashboard"));
  await page.locator("main h1").waitFor();
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(target, "dashboard.png") });
});

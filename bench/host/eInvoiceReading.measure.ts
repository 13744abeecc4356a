// A received e-invoice of 9.5 MB (just under the size the receipts page reads) in Chromium against
// the native host in serve mode: the main-thread tasks of 100 ms or more while the page stores the
// same bytes as a PDF e-invoice (stored, not read) and while it stores and reads them as XML. The
// reading is meant to add no such task to those of storing. Printed, not asserted;
// `make test` does not run it:
//   make build && cd frontend && npx vitest run --config ../bench/host/vitest.config.ts eInvoiceReading
import type { Browser, BrowserContext, Page } from "playwright-core";
import { openAppPage, signUpAndSetUp } from "../../frontend/e2e/support/appPages";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { startHost, type RunningHost } from "../../frontend/e2e/support/host";
import { UBL_INVOICE_NAMESPACE, ublRootDeclarations } from "../../frontend/documents/ublNamespaces";

const NAMESPACES = ublRootDeclarations(UBL_INVOICE_NAMESPACE);

function largeInvoice(number: string): string {
  const lines: string[] = [];
  let size = 0;
  for (let index = 1; size < 9.5 * 1024 * 1024; index += 1) {
    const line = `<cac:InvoiceLine><cbc:ID>${index}</cbc:ID><cbc:InvoicedQuantity unitCode="C62">1</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID="EUR">1.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Teil ${index}</cbc:Name></cac:Item><cac:Price><cbc:PriceAmount currencyID="EUR">1.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>`;
    lines.push(line);
    size += line.length;
  }
  return `<?xml version="1.0" encoding="UTF-8"?>
<Invoice ${NAMESPACES}>
  <cbc:ID>${number}</cbc:ID>
  <cbc:IssueDate>2026-12-03</cbc:IssueDate>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Lieferant GmbH</cbc:Name></cac:PartyName></cac:Party></cac:AccountingSupplierParty>
  <cac:LegalMonetaryTotal><cbc:TaxInclusiveAmount currencyID="EUR">804.86</cbc:TaxInclusiveAmount></cac:LegalMonetaryTotal>
  ${lines.join("\n")}
</Invoice>`;
}

let host: RunningHost;
let browser: Browser;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  [host, browser] = await Promise.all([startHost(), launchChromium()]);
  context = await browser.newContext({ reducedMotion: "reduce", locale: "de-DE", timezoneId: "Europe/Berlin" });
  page = await openAppPage(context, host);
  await signUpAndSetUp(page, host.baseUrl, "Werkstatt Ost");
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await host?.stop();
});

it("prints the long tasks of storing and of reading a 9.5 MB e-invoice", async () => {
  await page.goto(new URL("/belege", host.baseUrl).toString());
  await page.getByRole("heading", { name: "Belege und Rechnungen", level: 1 }).waitFor();
  await page.evaluate(() => {
    const tasks: number[] = [];
    (window as unknown as { __longTasks: number[] }).__longTasks = tasks;
    new PerformanceObserver((list) => list.getEntries().forEach((entry) => tasks.push(entry.duration))).observe({ type: "longtask", buffered: false });
  });
  const longTasks = async () =>
    (await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks.splice(0))).filter((duration) => duration >= 100);
  const input = page.locator('input[aria-label="E-Rechnung hochladen"]');
  const message = page.locator(".rc-area-message");
  for (let round = 1; round <= 3; round += 1) {
    const xml = largeInvoice(`RE-${9000 + round}`);
    await input.setInputFiles({ name: `gross-${round}.pdf`, mimeType: "application/pdf", buffer: Buffer.from(`${xml}<!-- pdf -->`) });
    await message.filter({ hasText: /^PDF-E-Rechnung wurde gespeichert/ }).waitFor({ timeout: 60_000 });
    const storing = await longTasks();
    await input.setInputFiles({ name: `gross-${round}.xml`, mimeType: "application/xml", buffer: Buffer.from(xml) });
    await message.filter({ hasText: `E-Rechnung "gross-${round}.xml" wurde als Beleg angelegt.` }).waitFor({ timeout: 60_000 });
    const reading = await longTasks();
    const shown = (tasks: number[]) => (tasks.length ? tasks.map(Math.round).join(", ") : "none");
    console.log(`round ${round}, ${(xml.length / 1024 / 1024).toFixed(1)} MB: tasks of 100 ms or more while storing ${shown(storing)} ms; while storing and reading ${shown(reading)} ms`);
  }
});

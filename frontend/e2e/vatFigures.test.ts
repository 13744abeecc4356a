// The month's VAT figures as a user meets them in Chromium against the host in serve mode: a
// receipt deleted on the receipts page reopens its bank booking and leaves Kz 66 with what is left,
// the view of all businesses keeps German and Austrian figures apart, and the receipts and sales
// tables keep every column in reach at 1280 × 840 and 1920 × 1080. Screenshots land in
// TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { addBusiness, selectPeriod } from "../data/businesses";
import type { AppData } from "../data/types";
import { recomputeBankStatus } from "../rules/bankStatus";
import { allocations, booking, receipt, sale, saleAtRates } from "../books/test-support/documents";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-vat-shots-"));
const euro = (text: string) => text.replace(" ", "\u00a0");

/** The active month of the German business with 1.190,00 € of sales and a fee of 119,00 € balanced by its receipt (19,00 € VAT). */
function germanMonth(data: AppData): AppData {
  const periodId = data.activePeriodId;
  const [year, month] = periodId.split("-");
  const date = `${year}-${month}-05`;
  const fee = booking({ id: "b-fee", periodId, date, amount: -119, bookingText: "Kartenzahlung Büro Kaiser", importSource: "statement_pdf" });
  const receipts = [
    receipt({
      id: "r-fee",
      periodId,
      invoiceDate: date,
      supplier: "Büro Kaiser",
      invoiceNumber: "BK-7781",
      grossAmount: 119,
      netAmount: 100,
      vatAmount: 19,
      bankAllocations: allocations(["b-fee", 119]),
    }),
  ];
  return {
    ...data,
    salesEntries: [sale(periodId, { 19: 1190 }, { id: "sale-de", description: "Tagesumsatz", date })],
    bankTransactions: recomputeBankStatus([fee], receipts),
    receipts,
  };
}

/** Adds "Wiener Beisl" (Austria) with 1.200,00 € at 20 % and a receipt of 20,00 € VAT in the same month. */
function withViennaMonth(data: AppData, view: string): AppData {
  const active = data.periods.find((period) => period.id === data.activePeriodId)!;
  const withVienna = addBusiness(data, { name: "Wiener Beisl", country: "AT", postalCode: "1010", city: "Wien" }).data;
  const viennaData = selectPeriod(withVienna, active.year, active.month, "business-wiener-beisl").data;
  const viennaPeriod = viennaData.activePeriodId;
  const shown = selectPeriod(viennaData, active.year, active.month, view).data;
  return {
    ...shown,
    salesEntries: [...shown.salesEntries, saleAtRates(viennaPeriod, "sale-at", { 20: 1200 })],
    receipts: [...shown.receipts, receipt({ id: "r-at", periodId: viennaPeriod, supplier: "Großmarkt Wien", grossAmount: 120, netAmount: 100, vatAmount: 20, vatRate: 20 })],
  };
}

const kennzahl = (page: Page, scope: Page | Locator, name: string) =>
  scope.locator(".wa-input-aid tbody tr").filter({ has: page.locator("td", { hasText: new RegExp(`^${name}$`) }) }).locator("td").last();

/** Every header cell and every cell of the first rows lies inside the table's box and is not covered. */
async function unreachableCells(page: Page, table: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const box = document.querySelector<HTMLElement>(selector)!;
    const problems: string[] = [];
    const rows = [...box.querySelectorAll<HTMLTableRowElement>("tr")].slice(0, 4);
    for (const row of rows) {
      for (const cell of row.querySelectorAll<HTMLTableCellElement>("th, td")) {
        if (!cell.textContent?.trim()) continue;
        // Scroll the cell into view as a user would, then see whether it shows and is on top.
        cell.scrollIntoView({ block: "nearest", inline: "nearest" });
        const rect = cell.getBoundingClientRect();
        const frame = box.getBoundingClientRect();
        const label = `${row.rowIndex}:${cell.cellIndex} ${cell.textContent.trim().slice(0, 24)}`;
        if (rect.left < frame.left - 1 || rect.right > frame.right + 1 || rect.right > window.innerWidth + 1) {
          problems.push(`${label} außerhalb`);
          continue;
        }
        const x = rect.left + Math.min(rect.width / 2, 12);
        const y = rect.top + rect.height / 2;
        const hit = document.elementFromPoint(x, y);
        if (!hit || !cell.contains(hit)) problems.push(`${label} verdeckt`);
        // A wide cell may also be covered near its right edge (a sticky column over amounts).
        const right = document.elementFromPoint(rect.right - 4, y);
        if (!right || !cell.contains(right)) problems.push(`${label} rechts verdeckt`);
      }
    }
    box.scrollLeft = 0;
    return problems;
  }, table);
}

describe("VAT figures and tables in Chromium", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let start: AppData;

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce", viewport: { width: 1280, height: 840 } });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Bistro Sonne");
    start = await readAccountData<AppData>(page);
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  const url = (path: string) => new URL(path, host.baseUrl).toString();

  async function openUstva(): Promise<void> {
    await page.goto(url("/ustva"));
    await page.locator(".wa-input-aid").first().waitFor();
  }

  it("deleting the receipt of a balanced booking on the receipts page reopens the booking; Kz 66 keeps what is left", async () => {
    await writeAccountData(page, germanMonth(start));
    await openUstva();
    expect(await kennzahl(page, page, "Kz 66").textContent()).toBe(euro("19,00 €"));

    await page.goto(url("/belege"));
    const row = page.locator(".rc-table tbody tr", { hasText: "Büro Kaiser" });
    page.once("dialog", (dialog) => void dialog.accept());
    await row.getByRole("button", { name: "Löschen" }).click();
    await row.waitFor({ state: "detached" });
    expect(await page.locator(".wa-kpi", { hasText: "Offene Abbuchungen" }).locator(".wa-kpi-value").textContent()).toBe("1");

    const stored = await readAccountData<AppData>(page);
    expect(stored.bankTransactions[0]).toMatchObject({ id: "b-fee", status: "receipt_missing" });

    await openUstva();
    expect(await kennzahl(page, page, "Kz 66").textContent()).toBe(euro("0,00 €"));
    await expect
      .poll(() => page.locator(".wa-check", { hasText: "Ausgänge mit Beleg" }).textContent())
      .toContain("1 Ausgangsbuchung(en) haben noch keinen Beleg");
    await page.goto(url("/kontoauszuege?direction=outgoing&status=open"));
    await page.locator("tr.bk-row", { hasText: "Kartenzahlung Büro Kaiser" }).waitFor();
  });

  it("shows German and Austrian figures apart in the view of all businesses, and each business alone", async () => {
    await writeAccountData(page, withViennaMonth(germanMonth(start), "all-businesses"));
    await openUstva();
    const german = page.locator('section[aria-label="UStVA Deutschland"]');
    const austrian = page.locator('section[aria-label="UVA Österreich"]');
    expect(await kennzahl(page, german, "Kz 81").textContent()).toBe(euro("1.000,00 €"));
    expect(await kennzahl(page, german, "Kz 66").textContent()).toBe(euro("19,00 €"));
    expect(await kennzahl(page, austrian, "Vorsteuer").textContent()).toBe(euro("20,00 €"));
    expect(await german.locator(".wa-kpi", { hasText: "Zahllast" }).locator(".wa-kpi-value").textContent()).toBe(euro("171,00 €"));
    expect(await austrian.locator(".wa-kpi", { hasText: "Zahllast" }).locator(".wa-kpi-value").textContent()).toBe(euro("180,00 €"));
    // 351,00 € would be the two returns added into one.
    expect(await page.locator("main").textContent()).not.toContain(euro("351,00 €"));
    await page.screenshot({ path: join(screenshotDir, "ustva-all-businesses.png"), fullPage: true });

    for (const [view, name] of [
      ["business-wiener-beisl", "ustva-austrian-business.png"],
      ["business-default", "ustva-german-business.png"],
    ] as const) {
      const data = await readAccountData<AppData>(page);
      const active = data.periods.find((period) => period.id === data.activePeriodId)!;
      await writeAccountData(page, selectPeriod(data, active.year, active.month, view).data);
      await openUstva();
      expect(await page.locator("section.wa-country-figures").count()).toBe(0);
      await page.screenshot({ path: join(screenshotDir, name), fullPage: true });
    }
  });

  it.each([
    [1280, 840],
    [1920, 1080],
  ])("keeps every column of the receipts and sales tables in reach at %i × %i", async (width, height) => {
    await page.setViewportSize({ width, height });
    const data = germanMonth(start);
    const periodId = data.activePeriodId;
    const receipts = [
      ...data.receipts,
      receipt({ id: "r-long", periodId, supplier: "Großhandel für Gastronomiebedarf Müller-Lüdenscheidt GmbH & Co. KG", invoiceNumber: "GH-2026-000123", grossAmount: 1234.56, netAmount: 1037.44, vatAmount: 197.12, note: "Lieferung Geschirr und Besteck für den Saal, Teilrechnung 2 von 3" }),
      // Names without a place to break: a scanner's file name and a long invoice number.
      receipt({ id: "r-scan", periodId, supplier: "Apotheke am Markt", fileName: "apotheke_23042020_01_01990_kassenbon.jpg", grossAmount: 19.9, netAmount: 16.72, vatAmount: 3.18 }),
      receipt({ id: "r-number", periodId, supplier: "Autovermietung Nord", invoiceNumber: "9314110911/00/M/00/N/2026", grossAmount: 340.96, netAmount: 286.52, vatAmount: 54.44 }),
    ];
    const sales = [
      ...data.salesEntries,
      sale(periodId, { 7: 12345.67, 19: 23456.78, 0: 345.6 }, { id: "sale-mixed", description: "Wochenumsatz Kasse 1 mit Außer-Haus-Verkauf", paymentMethod: "Bar" }),
    ];
    await writeAccountData(page, { ...data, receipts, salesEntries: sales });

    await page.goto(url("/belege"));
    await page.locator(".rc-table tbody tr").first().waitFor();
    await page.locator(".rc-table").screenshot({ path: join(screenshotDir, `receipts-table-${width}x${height}.png`) });
    // The receipts table fits the window: its actions show without scrolling sideways.
    const receiptsBox = await page.locator(".rc-table").evaluate((box) => ({ scrollWidth: box.scrollWidth, clientWidth: box.clientWidth }));
    expect(receiptsBox.scrollWidth).toBeLessThanOrEqual(receiptsBox.clientWidth);
    expect(await unreachableCells(page, ".rc-table")).toEqual([]);

    await page.goto(url("/umsaetze"));
    await page.locator(".wa-sales-table tbody tr").first().waitFor();
    // A full-HD window shows the whole sales table; at 1280 pixels it scrolls under its sticky actions.
    const salesBox = await page.locator(".wa-sales-table").evaluate((box) => ({ scrollWidth: box.scrollWidth, clientWidth: box.clientWidth }));
    if (width >= 1920) expect(salesBox.scrollWidth).toBeLessThanOrEqual(salesBox.clientWidth);
    await page.locator(".wa-sales-table").screenshot({ path: join(screenshotDir, `sales-start-${width}x${height}.png`) });
    await page.locator(".wa-sales-table").evaluate((box) => (box.scrollLeft = box.scrollWidth));
    await page.locator(".wa-sales-table").screenshot({ path: join(screenshotDir, `sales-end-${width}x${height}.png`) });
    expect(await unreachableCells(page, ".wa-sales-table")).toEqual([]);
    await page.locator(".wa-sales-table").screenshot({ path: join(screenshotDir, `sales-${width}x${height}.png`) });
    await page.setViewportSize({ width: 1280, height: 840 });
  });

  it("at 1280 pixels the column that starts under the sticky actions fades out before them: no figure runs up to the buttons", async () => {
    const data = germanMonth(start);
    const mixed = sale(data.activePeriodId, { 7: 12345.67, 19: 23456.78, 0: 345.6 }, { id: "sale-mixed", description: "Wochenumsatz Kasse 1", paymentMethod: "Bar" });
    await writeAccountData(page, { ...data, salesEntries: [...data.salesEntries, mixed] });
    await page.goto(url("/umsaetze"));
    await page.locator(".wa-sales-table tbody tr").first().waitFor();
    const band = await page.locator(".wa-sales-table").evaluate((box) => {
      const actions = box.querySelector("th:last-child")!.getBoundingClientRect();
      const rows = box.querySelector("table")!.getBoundingClientRect();
      return { x: actions.left - 4, y: rows.top, width: 4, height: rows.height, scrolls: box.scrollWidth > box.clientWidth };
    });
    expect(band.scrolls).toBe(true);
    await page.locator(".wa-sales-table").screenshot({ path: join(screenshotDir, "sales-edge-1280x840.png") });
    const shot = await page.screenshot({ clip: { x: band.x, y: band.y, width: band.width, height: band.height } });
    // The darkest pixel of the band just left of the actions: paper or the edge line, no lettering.
    const darkest = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const drawing = canvas.getContext("2d")!;
      drawing.drawImage(image, 0, 0);
      const pixels = drawing.getImageData(0, 0, canvas.width, canvas.height).data;
      let least = 255;
      for (let index = 0; index < pixels.length; index += 4) least = Math.min(least, pixels[index], pixels[index + 1], pixels[index + 2]);
      return least;
    }, shot.toString("base64"));
    expect(darkest).toBeGreaterThan(200);
  });
});

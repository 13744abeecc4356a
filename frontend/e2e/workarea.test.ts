// The work area in Chromium: a month of sales at 7 % and 19 % and a checked receipt on the
// dashboard and in the UStVA view, the Austrian input aid, closing, locking and reopening the
// month with a sale refused while it is locked, the sales page, and the month chosen in the
// header. The account is made on the start page; its sales and receipt are written into browser
// storage the way the sales and receipts views store them. Screenshots of the views land in
// TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

interface StoredData {
  activePeriodId: string;
  periods: Array<{ id: string; year: number; month: number; status: string; label: string; businessId: string; lockedAt?: string }>;
  businesses: Array<Record<string, unknown>>;
  salesEntries: Array<{ periodId: string }>;
  receipts: unknown[];
  auditLog: Array<{ action: string }>;
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-workarea-shots-"));
const euro = (text: string) => text.replace(" ", "\u00a0");

function salesEntry(id: string, periodId: string, rate: number, net: number, vat: number) {
  const gross = Math.round((net + vat) * 100) / 100;
  const at = (r: number) => (rate === r ? { net, vat, gross } : { net: 0, vat: 0, gross: 0 });
  return {
    id,
    periodId,
    entryType: "day",
    date: "",
    description: `Umsatz ${rate} %`,
    paymentMethod: "Bar",
    net7: at(7).net,
    vat7: at(7).vat,
    gross7: at(7).gross,
    net19: at(19).net,
    vat19: at(19).vat,
    gross19: at(19).gross,
    net0: 0,
    vat0: 0,
    gross0: 0,
    vatBreakdown: [{ vatRate: rate, net, vat, gross }],
    totalNet: net,
    totalVat: vat,
    totalGross: gross,
  };
}

/** The active month with 1.070,00 € at 7 %, 1.190,00 € at 19 % and a checked receipt with 38,00 € VAT. */
async function seedSalesMonth(page: Page): Promise<string> {
  const data = await readAccountData<StoredData>(page);
  const periodId = data.activePeriodId;
  await writeAccountData(page, {
    ...data,
    salesEntries: [salesEntry("sale-e2e-7", periodId, 7, 1000, 70), salesEntry("sale-e2e-19", periodId, 19, 1000, 190)],
    receipts: [
      {
        id: "receipt-e2e-1",
        periodId,
        supplier: "Metro Großhandel",
        invoiceDate: `${periodId}-05`,
        grossAmount: 238,
        netAmount: 200,
        vatAmount: 38,
        vatRate: 19,
        status: "checked",
        manualBookedAt: "2026-01-05T10:00:00.000Z",
        manualPaymentMethod: "Barzahlung",
      },
    ],
  });
  return periodId;
}

const salesRows = (page: Page) => page.locator(".wa-sales-table tbody tr");

async function storedSalesOfMonth(page: Page, periodId: string) {
  return (await readAccountData<StoredData>(page)).salesEntries.filter((entry) => entry.periodId === periodId);
}

/** Types a gross amount into the sales form and saves it. */
async function saveSale(page: Page, gross: string): Promise<void> {
  await page.getByLabel("Bruttobetrag").fill(gross);
  await page.getByRole("button", { name: "Umsatz speichern" }).click();
}

const tile = (page: Page, label: string) =>
  page.locator(".wa-kpi").filter({ has: page.locator(".wa-kpi-label", { hasText: new RegExp(`^${label}$`) }) }).locator(".wa-kpi-value");

describe("work area", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let periodId: string;

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Bistro Sonne");
    periodId = await seedSalesMonth(page);
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  const url = (path: string) => new URL(path, host.baseUrl).toString();

  it("dashboard: per-rate tiles and the payment to the tax office, final at once under reduced motion", async () => {
    await page.goto(url("/dashboard"));
    await page.getByRole("heading", { name: "UStVA-Dashboard", level: 1 }).waitFor();
    // No waiting for an animation: the first reading is the final value.
    expect(await tile(page, "USt-Zahlung ans Finanzamt").textContent()).toBe(euro("222,00 €"));
    expect(await tile(page, "Bruttoumsatz 7 %").textContent()).toBe(euro("1.070,00 €"));
    expect(await tile(page, "Bruttoumsatz 19 %").textContent()).toBe(euro("1.190,00 €"));
    expect(await tile(page, "Umsatzsteuer gesamt").textContent()).toBe(euro("260,00 €"));
    expect(await page.locator(".wa-year-table tr.is-active .wa-badge-active").textContent()).toBe("aktiv");
    await page.screenshot({ path: join(screenshotDir, "dashboard.png"), fullPage: true });
  });

  it("dashboard: counts up to the same value when motion is allowed", async () => {
    const moving = await browser.newContext({ reducedMotion: "no-preference" });
    const other = await openAppPage(moving, host);
    // The new browser profile gets the signed-in account and its books from the snapshot file.
    await other.goto(url("/dashboard"));
    const payment = tile(other, "USt-Zahlung ans Finanzamt");
    await payment.waitFor();
    expect(await payment.textContent()).not.toBe(euro("222,00 €"));
    await expect.poll(() => payment.textContent(), { timeout: 5000 }).toBe(euro("222,00 €"));
    await moving.close();
  });

  it("UStVA view: Kz 86, Kz 81 and Kz 66", async () => {
    await page.goto(url("/ustva"));
    const rows = page.locator(".wa-input-aid tbody tr");
    await rows.first().waitFor();
    expect(await rows.allTextContents()).toEqual([
      `Kz 86steuerpflichtige Umsätze zum Steuersatz von 7 %${euro("1.000,00 €")}`,
      `Kz 81steuerpflichtige Umsätze zum Steuersatz von 19 %${euro("1.000,00 €")}`,
      `Kz 66abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer${euro("38,00 €")}`,
    ]);
    expect(await page.getByRole("heading", { name: "UStVA-Eingabehilfe" }).count()).toBe(1);
    await page.screenshot({ path: join(screenshotDir, "ustva.png"), fullPage: false });
  });

  it("an Austrian business shows the UVA input aid with its rate table", async () => {
    const data = await readAccountData<StoredData>(page);
    const month = data.periods.find((period) => period.id === periodId)!;
    const viennaPeriod = { ...month, id: `business-wien-${periodId}`, businessId: "business-wien", status: "open" };
    await writeAccountData(page, {
      ...data,
      businesses: [...data.businesses, { ...data.businesses[0], id: "business-wien", name: "Heuriger Wien", country: "AT" }],
      periods: [...data.periods, viennaPeriod],
      salesEntries: [...data.salesEntries, { ...salesEntry("sale-e2e-at", viennaPeriod.id, 20, 500, 100), vatBreakdown: [{ vatRate: 20, net: 500, vat: 100, gross: 600 }] }],
    });
    await page.goto(url("/ustva"));
    await page.locator("[data-tour=business] .picker-button").click();
    await page.getByRole("button", { name: /Heuriger Wien/ }).click();
    await page.getByRole("heading", { name: "UVA-Eingabehilfe" }).waitFor();
    expect(await page.locator(".wa-input-aid thead th").allTextContents()).toEqual(["Steuersatz", "Netto-Umsatz", "Umsatzsteuer"]);
    expect(await page.locator(".wa-input-aid tbody tr").allTextContents()).toEqual([
      `20 %${euro("500,00 €")}${euro("100,00 €")}`,
      `VorsteuerBelege und manuelle Bankbuchungen${euro("0,00 €")}`,
    ]);
    expect(await page.getByText("Bitte Werte vor Übermittlung in FinanzOnline prüfen. Dieses Tool ersetzt keine Steuerberatung.").count()).toBe(1);
    await page.screenshot({ path: join(screenshotDir, "ustva-austria.png"), fullPage: true });
    // Back to the main business for the closing.
    await page.locator("[data-tour=business] .picker-button").click();
    await page.getByRole("button", { name: /Bistro Sonne/ }).click();
    await page.getByRole("heading", { name: "UStVA-Eingabehilfe" }).waitFor();
  });

  it("closing: ready after the hints are confirmed, locked, reopened, with the change history", async () => {
    await page.goto(url("/abschluss"));
    const ready = page.getByRole("button", { name: "Bereit markieren" });
    const lock = page.getByRole("button", { name: "Abschließen & sperren" });
    await ready.waitFor();
    expect(await ready.isDisabled()).toBe(true);
    expect(await lock.isDisabled()).toBe(true);
    await page.screenshot({ path: join(screenshotDir, "closing-open.png"), fullPage: true });
    await page.getByLabel("Ich habe die offenen Hinweise geprüft und möchte den Monat trotzdem als bereit für die ELSTER-Eingabe markieren.").check();
    expect(await ready.isEnabled()).toBe(true);
    await ready.click();
    await page.getByText("Aktueller Status: ready for elster").waitFor();
    await lock.click();
    await page.getByText("Monat ist abgeschlossen und gesperrt.").waitFor();
    const locked = (await readAccountData<StoredData>(page)).periods.find((period) => period.id === periodId)!;
    expect(locked.status).toBe("submitted");
    expect(locked.lockedAt).toBeTruthy();
    await page.screenshot({ path: join(screenshotDir, "closing.png"), fullPage: false });

    // A change in the locked month is refused with the guard's text, and nothing is stored.
    const refusal = `Umsatz speichern ist nicht möglich, solange ${locked.label} abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`;
    await page.goto(url("/umsaetze"));
    await saveSale(page, "595,00");
    expect(await page.locator(".wa-notice").textContent()).toBe(refusal);
    expect(await storedSalesOfMonth(page, periodId)).toHaveLength(2);
    expect(await salesRows(page).count()).toBe(2);
    expect(await page.getByLabel("Bruttobetrag").inputValue()).toBe("595,00");
    await page.screenshot({ path: join(screenshotDir, "sales-locked.png"), fullPage: false });

    await page.goto(url("/abschluss"));
    await page.getByRole("button", { name: "Sperre lösen" }).click();
    const dialog = page.getByRole("dialog", { name: `${locked.label} wieder öffnen?` });
    await dialog.waitFor();
    await page.screenshot({ path: join(screenshotDir, "closing-reopen.png"), fullPage: false });
    await dialog.getByRole("button", { name: "Monat öffnen" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Aktueller Status: in review").waitFor();
    expect(await page.locator(".wa-history-card > strong").allTextContents()).toEqual([
      "Monat wieder geöffnet",
      "Monat abgeschlossen",
      "Monatstatus geändert",
    ]);
    expect(await page.locator(".wa-history-card").first().locator(".wa-history-changes").textContent()).toBe(
      "Status: Abgeschlossen und gesperrt → Offen",
    );
    expect(await page.locator(".wa-history-card").nth(1).locator(".wa-history-changes li").allTextContents()).toEqual([
      "Status: Bereit für ELSTER → Abgeschlossen und gesperrt",
      `Umsatzsteuer gesamt: - → ${euro("260,00 €")}`,
      `Vorsteuer gesamt: - → ${euro("38,00 €")}`,
      `Zahllast: - → ${euro("222,00 €")}`,
      `Erstattung: - → ${euro("0,00 €")}`,
    ]);
    await page.getByRole("region", { name: "Änderungsverlauf" }).screenshot({ path: join(screenshotDir, "closing-history.png") });

    // Reopened, the same save goes through.
    await page.goto(url("/umsaetze"));
    await saveSale(page, "595,00");
    await expect.poll(() => salesRows(page).count()).toBe(3);
    expect(await page.locator(".wa-notice").count()).toBe(0);
    expect(await salesRows(page).first().locator("td").nth(14).textContent()).toBe(euro("595,00 €"));
    expect(await storedSalesOfMonth(page, periodId)).toHaveLength(3);
  });

  it("sales: net, VAT and gross while typing, then save, edit and delete an entry", async () => {
    await page.goto(url("/umsaetze"));
    await page.getByRole("heading", { name: "Umsatz erfassen" }).waitFor();
    const figures = page.locator(".wa-sales-save p");
    expect(await figures.textContent()).toBe("Gib einen Bruttobetrag ein, dann berechnet TOLMEK Netto und Umsatzsteuer.");
    await page.getByRole("button", { name: /^Tages-\/Einzeleintrag/ }).click();
    expect(await page.getByLabel("Beschreibung").inputValue()).toBe("Tagesumsatz / Einzelerlös");
    await page.getByLabel("Datum", { exact: true }).fill(`${periodId}-14`);
    await page.getByLabel("Beschreibung").fill("Wochenmarkt");
    await page.getByRole("button", { name: "Steuersatz 7 Prozent" }).click();
    await page.getByLabel("Bruttobetrag").fill("100");
    expect(await figures.textContent()).toBe(`Netto: ${euro("93,46 €")}USt: ${euro("6,54 €")}Brutto: ${euro("100,00 €")}`);
    await page.getByLabel("Bruttobetrag").fill("1.190,00");
    await page.getByRole("button", { name: "Steuersatz 19 Prozent" }).click();
    expect(await figures.textContent()).toBe(`Netto: ${euro("1.000,00 €")}USt: ${euro("190,00 €")}Brutto: ${euro("1.190,00 €")}`);
    await page.getByRole("button", { name: "Umsatz speichern" }).click();
    await expect.poll(() => salesRows(page).count()).toBe(4);
    const market = salesRows(page).filter({ hasText: "Wochenmarkt" });
    const [, month, year] = [...(await market.locator("td").nth(1).textContent())!.split(".")];
    expect(`${year}-${month}`).toBe(periodId);
    await page.screenshot({ path: join(screenshotDir, "sales.png"), fullPage: true });

    await market.getByRole("button", { name: "Bearbeiten" }).click();
    await page.getByRole("heading", { name: "Umsatz bearbeiten" }).waitFor();
    expect(await page.getByLabel("Bruttobetrag").inputValue()).toBe("1.190,00");
    await page.getByLabel("Bruttobetrag").fill("238");
    await page.getByRole("button", { name: "Änderungen speichern" }).click();
    await page.getByRole("heading", { name: "Umsatz erfassen" }).waitFor();
    expect(await market.locator("td").nth(14).textContent()).toBe(euro("238,00 €"));
    expect(await salesRows(page).count()).toBe(4);

    await market.getByRole("button", { name: "Löschen" }).click();
    await expect.poll(() => salesRows(page).count()).toBe(3);
    expect(await storedSalesOfMonth(page, periodId)).toHaveLength(3);
  });

  it("the month chosen in the header is created, selected, and still selected after a reload", async () => {
    await page.goto(url("/dashboard"));
    const periodTile = tile(page, "Voranmeldungszeitraum");
    await periodTile.waitFor();
    const before = await readAccountData<StoredData>(page);
    const current = before.periods.find((period) => period.id === periodId)!;
    const next = current.month === 12 ? { year: current.year + 1, month: 1 } : { year: current.year, month: current.month + 1 };
    const nextId = `${next.year}-${String(next.month).padStart(2, "0")}`;
    expect(before.periods.some((period) => period.id === nextId)).toBe(false);

    await page.getByRole("button", { name: "Nächster Monat" }).click();
    await expect.poll(() => periodTile.textContent()).toMatch(new RegExp(`\\n${next.year}$`));
    const after = await readAccountData<StoredData>(page);
    expect(after.activePeriodId).toBe(nextId);
    expect(after.periods.find((period) => period.id === nextId)).toMatchObject({ year: next.year, month: next.month, status: "open" });
    expect(await tile(page, "USt-Zahlung ans Finanzamt").count()).toBe(0);
    expect(await tile(page, "Voraussichtliche Erstattung").textContent()).toBe(euro("0,00 €"));

    await page.reload();
    await periodTile.waitFor();
    expect(await periodTile.textContent()).toBe(`${(await page.locator(".month-name").textContent())!}\n${next.year}`);
    expect((await readAccountData<StoredData>(page)).activePeriodId).toBe(nextId);
  });
});

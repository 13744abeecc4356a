// Everyday use in Chromium against the host in serve mode: amounts the sales form refuses, a
// double click, a sale booked into the previous month, a locked month, the account page keeping
// emptied fields and the month chosen in the header, Escape on every dialog and picker, the
// sales table's actions at two window sizes, and a German and an Austrian business together.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { flushStoredValues, openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

interface StoredPeriod {
  id: string;
  year: number;
  month: number;
  status: string;
  label: string;
  businessId: string;
  businessName: string;
  lockedAt?: string;
}

interface StoredData {
  activePeriodId: string;
  activeBusinessId: string;
  periods: StoredPeriod[];
  businesses: Array<Record<string, unknown> & { id: string; name: string }>;
  company: Record<string, unknown>;
  salesEntries: Array<{ id: string; periodId: string; totalGross: number }>;
  auditLog: Array<{ entityType: string; action: string }>;
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-everyday-shots-"));
const euro = (text: string) => text.replace(" ", "\u00a0");
const GERMAN_MONTHS = ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"];

const salesRows = (page: Page) => page.locator(".wa-sales-table tbody tr");
const tile = (page: Page, label: string) =>
  page.locator(".wa-kpi").filter({ has: page.locator(".wa-kpi-label", { hasText: new RegExp(`^${label}$`) }) }).locator(".wa-kpi-value");

/** Whether the element can be clicked where it stands: inside the window and not covered or cut off. */
async function reachable(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const inside = box.right <= window.innerWidth && box.x >= 0 && box.width > 0;
    const hit = document.elementFromPoint(x, y);
    return inside && hit !== null && (hit === element || element.contains(hit));
  });
}

/** A sale of gross amounts per rate, stored the way the sales view stores it. */
function storedSale(id: string, periodId: string, grossByRate: Record<number, number>) {
  const lines = Object.entries(grossByRate).map(([rate, gross]) => {
    const net = Math.round((gross / (1 + Number(rate) / 100)) * 100) / 100;
    return { vatRate: Number(rate), net, vat: Math.round((gross - net) * 100) / 100, gross };
  });
  const sum = (pick: (line: (typeof lines)[number]) => number) => Math.round(lines.reduce((total, line) => total + pick(line), 0) * 100) / 100;
  const at = (rate: number) => lines.find((line) => line.vatRate === rate) ?? { net: 0, vat: 0, gross: 0 };
  return {
    id,
    periodId,
    entryType: "month",
    date: "",
    description: `Umsatz ${id}`,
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
    vatBreakdown: lines.sort((a, b) => b.vatRate - a.vatRate),
    totalNet: sum((line) => line.net),
    totalVat: sum((line) => line.vat),
    totalGross: sum((line) => line.gross),
  };
}

describe("everyday use", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Bistro Sonne");
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const stored = () => readAccountData<StoredData>(page);

  /** The account page once it shows the signed-in account's main business (not the demo data it starts with). */
  async function openAccount(reload = false): Promise<void> {
    if (reload) {
      await flushStoredValues(page);
      await page.reload();
    }
    else await page.goto(url("/konto"));
    await expect.poll(() => page.getByLabel("Firmenname").inputValue()).toBe("Bistro Sonne");
    await expect.poll(() => page.getByRole("button", { name: "Betrieb speichern" }).isEnabled()).toBe(true);
  }

  async function openSales(): Promise<void> {
    await page.goto(url("/umsaetze"));
    await page.getByRole("heading", { name: "Umsatz erfassen" }).waitFor();
  }

  it("sales: refuses bad amounts with a message and leaves the table as it is; a double click saves one row", async () => {
    await openSales();
    const save = page.getByRole("button", { name: "Umsatz speichern" });
    for (const gross of ["", "0", "abc", "1e5", "100 €", "1,234.56"]) {
      await page.getByLabel("Bruttobetrag").fill(gross);
      await save.click();
      expect(await page.locator(".wa-field-error").textContent(), gross).toBe("Bitte einen gültigen Bruttobetrag eingeben.");
      expect(await salesRows(page).count(), gross).toBe(0);
      expect((await stored()).salesEntries, gross).toEqual([]);
    }
    await page.getByLabel("Bruttobetrag").fill("119,00");
    expect(await page.locator(".wa-field-error").count()).toBe(0);
    await save.dblclick();
    await expect.poll(() => salesRows(page).count()).toBe(1);
    await page.waitForTimeout(300);
    expect(await salesRows(page).count()).toBe(1);
    expect(await page.locator(".wa-field-error").count()).toBe(0);
    const data = await stored();
    expect(data.salesEntries.map((entry) => entry.totalGross)).toEqual([119]);
    expect(data.auditLog.map((entry) => [entry.entityType, entry.action])).toEqual([["sales_entry", "created"]]);
  });

  it("sales: the row's Löschen can be reached at 1280 × 840 and at 1920 × 1080 without scrolling sideways", async () => {
    await openSales();
    const remove = salesRows(page).first().getByRole("button", { name: "Löschen" });
    expect(await reachable(remove)).toBe(true);
    await page.setViewportSize({ width: 1920, height: 1080 });
    expect(await reachable(remove)).toBe(true);
    await page.setViewportSize({ width: 1280, height: 840 });
  });

  it("sales: a sale dated into the previous month moves the page and the header's month together", async () => {
    await openSales();
    const before = await stored();
    const active = before.periods.find((period) => period.id === before.activePeriodId)!;
    const previous = active.month === 1 ? { year: active.year - 1, month: 12 } : { year: active.year, month: active.month - 1 };
    const previousId = `${previous.year}-${String(previous.month).padStart(2, "0")}`;
    await page.getByRole("button", { name: /^Tages-\/Einzeleintrag/ }).click();
    await page.getByLabel("Datum", { exact: true }).fill(`${previousId}-15`);
    await page.getByLabel("Bruttobetrag").fill("50");
    await page.getByRole("button", { name: "Umsatz speichern" }).click();
    await expect.poll(() => page.locator(".month-name").textContent()).toBe(GERMAN_MONTHS[previous.month - 1]);
    expect(await page.locator(".month-year").textContent()).toBe(String(previous.year));
    expect(await page.getByLabel("Monatsabschluss").inputValue()).toMatch(new RegExp(`^${previousId}-`));
    expect(await salesRows(page).allTextContents()).toHaveLength(1);
    expect(await salesRows(page).first().locator("td").nth(1).textContent()).toBe(`15.${previousId.slice(5)}.${previous.year}`);
    expect((await stored()).activePeriodId).toBe(previousId);

    // Back to the month the other tests work in.
    await page.getByRole("button", { name: "Nächster Monat" }).click();
    await expect.poll(async () => (await stored()).activePeriodId).toBe(active.id);
  });

  it("closing: a locked month offers no Bereit markieren; Escape closes the reopen dialog and gives the focus back", async () => {
    const data = await stored();
    await writeAccountData(page, {
      ...data,
      periods: data.periods.map((period) =>
        period.id === data.activePeriodId ? { ...period, status: "submitted", lockedAt: "2026-01-02T09:00:00.000Z" } : period,
      ),
    });
    await page.goto(url("/abschluss"));
    await page.getByText("Monat ist abgeschlossen und gesperrt.").waitFor();
    const ready = page.getByRole("button", { name: "Bereit markieren" });
    const tick = page.locator(".wa-tick input");
    if (await tick.count()) await tick.check();
    expect(await ready.isDisabled()).toBe(true);

    const unlock = page.getByRole("button", { name: "Sperre lösen" });
    await unlock.click();
    const dialog = page.locator("dialog.wa-modal");
    await dialog.waitFor();
    expect(await dialog.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await unlock.evaluate((element) => element === document.activeElement)).toBe(true);
    expect((await stored()).periods.find((period) => period.id === data.activePeriodId)?.status).toBe("submitted");

    await unlock.click();
    await dialog.getByRole("button", { name: "Monat öffnen" }).click();
    await page.getByText("Aktueller Status: in review").waitFor();
  });

  it("account: an emptied city stays empty after a reload; a field warning leaves the value stored as typed", async () => {
    await openAccount();
    const city = page.getByLabel("Ort", { exact: true }).first();
    const save = page.getByRole("button", { name: "Betrieb speichern" });
    await city.fill("Köln");
    await save.click();
    await expect.poll(async () => (await stored()).businesses[0].city).toBe("Köln");
    await city.fill("");
    await save.click();
    await expect.poll(async () => (await stored()).businesses[0].city).toBeUndefined();
    await openAccount(true);
    expect(await page.getByLabel("Ort", { exact: true }).first().inputValue()).toBe("");
    expect((await stored()).company.city).toBeUndefined();

    await page.getByLabel("PLZ", { exact: true }).first().fill("123");
    await page.getByLabel("IBAN für E-Rechnung").fill("DE88 3704 0044 0532 0130 00");
    expect(await page.locator(".business-editor .field-warning").allTextContents()).toEqual([
      "Die IBAN ist ungültig: Die Prüfziffern stimmen nicht. Bitte prüfen.",
      "Die PLZ besteht aus 5 Ziffern.",
    ]);
    await page.locator(".business-editor").screenshot({ path: join(screenshotDir, "account-field-warning.png") });
    await page.screenshot({ path: join(screenshotDir, "account-page.png"), fullPage: false });
    await save.click();
    await expect.poll(async () => (await stored()).businesses[0].postalCode).toBe("123");
    expect((await stored()).businesses[0].iban).toBe("DE88 3704 0044 0532 0130 00");
  });

  it("account: a month chosen in the header while the page is open stays chosen after saving a business", async () => {
    await openAccount();
    const before = (await stored()).activePeriodId;
    await page.getByRole("button", { name: "Vorheriger Monat" }).click();
    await expect.poll(async () => (await stored()).activePeriodId).not.toBe(before);
    const chosen = (await stored()).activePeriodId;
    await page.getByLabel("Telefon für E-Rechnung").first().fill("030 123456");
    await page.getByRole("button", { name: "Betrieb speichern" }).click();
    await expect.poll(async () => (await stored()).businesses[0].phone).toBe("030 123456");
    const after = await stored();
    expect(after.activePeriodId).toBe(chosen);
    expect(after.periods.some((period) => period.id === chosen)).toBe(true);
    await page.getByRole("button", { name: "Nächster Monat" }).click();
    await expect.poll(async () => (await stored()).activePeriodId).toBe(before);
  });

  it("Escape closes the dialog to create a business and every picker of the header", async () => {
    await openAccount();
    const create = page.getByRole("button", { name: "Betrieb anlegen" });
    await create.click();
    const dialog = page.getByRole("dialog", { name: "Betrieb anlegen" });
    await dialog.waitFor();
    await page.screenshot({ path: join(screenshotDir, "account-create-dialog.png"), fullPage: false });
    expect(await dialog.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await create.evaluate((element) => element === document.activeElement)).toBe(true);

    for (const [opener, panel] of [
      [page.locator(".month-name"), page.getByRole("dialog", { name: "Monat wählen" })],
      [page.locator(".month-year"), page.getByRole("dialog", { name: "Jahr wählen" })],
      [page.locator("[data-tour=business] .picker-button"), page.getByRole("dialog", { name: "Betrieb wählen" })],
    ] as const) {
      await opener.click();
      await panel.waitFor();
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
    }
  });

  it("start page and storage choice: switching forms clears the message; without a folder dialog the folder is typed", async () => {
    // A host of its own: signing another account in here must not sign out the books the other
    // tests work on, which share the first host's saved values.
    const ownHost = await startHost();
    const other = await browser.newContext({ reducedMotion: "reduce" });
    try {
      const fresh = await openAppPage(other, ownHost);
      await fresh.goto(new URL("/", ownHost.baseUrl).href);
      await fresh.locator(".auth-form").waitFor();
      // A failed sign-in's message does not stay on the other form.
      await fresh.getByRole("button", { name: "Einloggen und Dashboard öffnen" }).click();
      await fresh.locator(".start-message").waitFor();
      await fresh.getByRole("button", { name: "Konto anlegen", exact: true }).click();
      expect(await fresh.locator(".start-message").count()).toBe(0);
      await fresh.getByLabel("Firmenname").fill("Ablage GmbH");
      await fresh.getByLabel("E-Mail", { exact: true }).fill(`ablage-${Date.now()}@example.de`);
      await fresh.getByLabel("Passwort", { exact: true }).fill("geheim1");
      await fresh.getByRole("button", { name: "Konto anlegen und starten" }).click();
      const dialog = fresh.getByRole("dialog", { name: "Speicherort einrichten" });
      await dialog.getByRole("button", { name: /Selbst wählen/ }).click();
      await dialog.getByRole("button", { name: "Ordner auswählen" }).click();
      const folder = dialog.getByLabel("Gewünschter Speicherordner");
      await expect.poll(() => folder.isEditable()).toBe(true);
      expect(await dialog.getByRole("alert").textContent()).toContain("Bitte den Ordner stattdessen in das Feld eintragen.");
      await folder.fill(ownHost.home);
      await dialog.getByRole("button", { name: "Speicherort verwenden" }).click();
      await dialog.waitFor({ state: "detached" });
      const vault = (await readAccountData<{ localVault: { mode: string; displayPath: string } }>(fresh)).localVault;
      expect(vault.mode).toBe("custom");
      expect(vault.displayPath.startsWith(ownHost.home)).toBe(true);
    } finally {
      await other.close();
      await ownHost.stop();
    }
  });

  it("a German and an Austrian business: every rate counts in the view of all businesses; the Austrian sales table has its own rates", async () => {
    const data = await stored();
    const month = data.periods.find((period) => period.id === data.activePeriodId)!;
    const viennaPeriod = { ...month, id: `business-wien-${month.id}`, businessId: "business-wien", businessName: "Heuriger Wien", status: "open" };
    const { lockedAt: _lockedAt, ...openVienna } = viennaPeriod;
    await writeAccountData(page, {
      ...data,
      businesses: [...data.businesses, { ...data.businesses[0], id: "business-wien", name: "Heuriger Wien", country: "AT", postalCode: "1010", city: "Wien" }],
      periods: [...data.periods, openVienna],
      salesEntries: [
        storedSale("at-1", openVienna.id, { 20: 2400, 13: 113, 10: 110 }),
        storedSale("at-2", openVienna.id, { 20: 240 }),
        ...data.salesEntries,
      ],
    });
    const germanGross = (await stored()).salesEntries.filter((entry) => entry.periodId === month.id).reduce((sum, entry) => sum + entry.totalGross, 0);

    await page.goto(url("/dashboard"));
    await page.locator("[data-tour=business] .picker-button").click();
    await page.getByRole("button", { name: /Alle Betriebe/ }).click();
    await expect.poll(() => tile(page, "Bruttoumsatz gesamt").textContent()).toBe(euro(`${(2863 + germanGross).toLocaleString("de-DE", { minimumFractionDigits: 2 })} €`));
    expect(await tile(page, "Bruttoumsatz 20 %").textContent()).toBe(euro("2.640,00 €"));
    expect(await tile(page, "Bruttoumsatz 13 %").textContent()).toBe(euro("113,00 €"));
    expect(await tile(page, "Bruttoumsatz 10 %").textContent()).toBe(euro("110,00 €"));
    // The year overview stands per country (their returns are never one sum); the gross of both adds up to the tile.
    const activeRows = await page.locator(".wa-year-table tr.is-active").evaluateAll((rows) => rows.map((row) => row.querySelectorAll("td")[2].textContent ?? ""));
    expect(activeRows).toHaveLength(2);
    const gross = activeRows.reduce((sum, text) => sum + Number(text.replace(/[^\d,]/g, "").replace(",", ".")), 0);
    expect(euro(`${gross.toLocaleString("de-DE", { minimumFractionDigits: 2 })} €`)).toBe(await tile(page, "Bruttoumsatz gesamt").textContent());
    await page.screenshot({ path: join(screenshotDir, "dashboard-all-businesses.png"), fullPage: true });

    await page.locator("[data-tour=business] .picker-button").click();
    await page.getByRole("button", { name: /Heuriger Wien/ }).click();
    await openSales();
    expect(await page.locator(".wa-sales-table thead th").allTextContents()).toEqual([
      "Typ",
      "Datum",
      "Beschreibung",
      ...[10, 13, 20, 0].flatMap((rate) => [`Netto ${rate} %`, `USt ${rate} %`, `Brutto ${rate} %`]),
      "Gesamt netto",
      "Gesamt USt",
      "Gesamt brutto",
      "Notiz",
      "Aktion",
    ]);
    const first = salesRows(page).filter({ hasText: "Umsatz at-1" });
    expect(await first.locator("td").nth(10).textContent()).toBe(euro("400,00 €"));
    expect(await first.locator("td").nth(17).textContent()).toBe(euro("2.623,00 €"));
    expect(await reachable(first.getByRole("button", { name: "Löschen" }))).toBe(true);
    await page.screenshot({ path: join(screenshotDir, "sales-austria.png"), fullPage: false });
  });
});

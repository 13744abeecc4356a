// The bank statements page in Chromium against the native host in serve mode (a test HOME): a CSV
// statement imported into the month and again, a PDF read by a test provider on 127.0.0.1, the
// notification offer, the filters from the address and the search, the receipt picker and the
// row actions, "Belege zuordnen", the manual booking, both bulk confirmations, and a locked month.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { existsSync, mkdirSync, mkdtempSync, readdirSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { textPdf } from "../receipts/test-support/pdfFixtures";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

interface StoredData {
  activePeriodId: string;
  periods: Array<Record<string, unknown> & { id: string; year: number; month: number; label: string }>;
  receipts: Array<Record<string, unknown> & { id: string }>;
  bankTransactions: Array<Record<string, unknown> & { id: string; amount: number; status: string }>;
  salesEntries: unknown[];
  [field: string]: unknown;
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-bank-shots-"));

function filesBelow(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name).slice(folder.length + 1));
}

const CSV = [
  "Buchungstag;Verwendungszweck;Betrag",
  "02.{m}.{y};Miete Büro Königstraße;-800,00",
  "03.{m}.{y};Bäckerei Müller Brötchen;-12,40",
  "04.{m}.{y};Druckerei Weber Flyer;-100,00",
  "05.{m}.{y};Kundenzahlung Rechnung 2026-17;250,00",
].join("\n");

/** A provider answering every statement request with two rows on page 2. */
function startProvider(rows: (year: number, month: number) => unknown[], period: { year: number; month: number }): Promise<{ server: Server; url: string; hits: () => number }> {
  let hits = 0;
  const server = createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      hits += 1;
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ ok: true, provider: "test", extraction: { transactions: rows(period.year, period.month) } }));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/statement`, hits: () => hits })),
  );
}

const NOTIFICATION_STUB = (permission: string) => `
  window.__notifications = [];
  class RecordedNotification {
    static permission = ${JSON.stringify(permission)};
    static requestPermission() { RecordedNotification.permission = "granted"; return Promise.resolve("granted"); }
    constructor(title, options) { window.__notifications.push({ title, body: options && options.body }); }
  }
  Object.defineProperty(window, "Notification", { value: RecordedNotification, configurable: true, writable: true });
`;

describe("bank statements page against the native host", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let data: StoredData;
  let period: { year: number; month: number; label: string; id: string };

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const rows = () => page.locator(".bk-table:not(.bk-recon-table) tbody tr");
  const titles = () => rows().locator(".bk-text strong").allTextContents();
  const stored = () => readAccountData<StoredData>(page);
  const openBank = async (path = "/kontoauszuege") => {
    await page.goto(url(path));
    await page.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();
  };
  const csvFile = () => {
    const m = String(period.month).padStart(2, "0");
    return Buffer.from(CSV.replaceAll("{m}", m).replaceAll("{y}", String(period.year)), "utf-8");
  };
  const importFile = (name: string, mimeType: string, buffer: Buffer) =>
    page.locator('input[aria-label="Kontoauszug wählen"]').setInputFiles({ name, mimeType, buffer });
  const date = (day: number) => `${period.year}-${String(period.month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
  const tab = (name: RegExp) => page.getByRole("tab", { name });

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    context = await browser.newContext({ reducedMotion: "reduce" });
    await context.addInitScript({ content: NOTIFICATION_STUB("granted") });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Atelier Süd");
    data = await stored();
    const active = data.periods.find((candidate) => candidate.id === data.activePeriodId)!;
    period = { year: active.year, month: active.month, label: active.label, id: active.id };
  }, 90_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("imports a semicolon CSV with umlauts, and the same file again is skipped", async () => {
    await openBank();
    await importFile("märz-auszug.csv", "text/csv", csvFile());
    const card = page.getByRole("region", { name: "Importstatus" });
    await card.waitFor();
    expect(await card.locator("h2").textContent()).toBe("märz-auszug.csv");
    await expect.poll(() => card.locator(".bk-job strong").first().textContent(), { timeout: 60_000 }).toBe("Auswertung fertig");
    expect(await card.locator(".bk-job").textContent()).toContain("4 Buchung(en) wurden ausgewertet und automatisch importiert.");
    expect(await card.locator(".bk-job").textContent()).toContain("4 Buchungen");
    expect(await card.getByText("Browser-Meldung aktiv").count()).toBe(1);
    const notifications = await page.evaluate(() => (window as unknown as { __notifications: unknown[] }).__notifications);
    expect(notifications).toEqual([{ title: "Kontoauszug fertig ausgewertet", body: "4 Buchung(en) wurden ausgewertet und automatisch importiert." }]);
    // The tab switched to "Alle" when the data arrived.
    expect(await tab(/^Alle/).getAttribute("aria-selected")).toBe("true");
    expect(await titles()).toEqual(["Miete Büro Königstraße", "Bäckerei Müller Brötchen", "Druckerei Weber Flyer"]);
    expect(await page.locator(".wa-kpi-tile, .wa-kpi").count()).toBeGreaterThan(0);
    await page.screenshot({ path: join(screenshotDir, "bank-import-finished.png") });
    expect(filesBelow(host.home).some((name) => /\/kontoauszuege\/statement-.*\.csv$/.test(name))).toBe(true);

    await card.getByRole("button", { name: "OK" }).click();
    await importFile("märz-auszug.csv", "text/csv", csvFile());
    await expect
      .poll(() => page.locator(".bk-job").textContent().catch(() => ""), { timeout: 60_000 })
      .toContain("Keine neuen Buchungen importiert. 4 Buchung(en) waren bereits vorhanden.");
    expect((await stored()).bankTransactions).toHaveLength(4);
  }, 120_000);

  it("reads a PDF through the configured provider and shows its page", async () => {
    const provider = await startProvider(
      (year, month) => [
        { date: `${year}-${String(month).padStart(2, "0")}-21`, bookingText: "Tankstelle Ringstraße", amount: -61.2, statementPage: 2 },
        { date: `${year}-${String(month).padStart(2, "0")}-22`, bookingText: "Telefonanbieter Rechnung", amount: -39.9, statementPage: 2 },
      ],
      period,
    );
    try {
      await page.evaluate(
        (endpoint) => (window as unknown as { __tolmekData: { storeValue(k: string, v: string): Promise<void> } }).__tolmekData.storeValue("tolmek.desktopProviderUrl", endpoint),
        provider.url,
      );
      await openBank();
      const pdf = Buffer.from(await textPdf([["Kontoauszug"], ["Seite 2"]]));
      await importFile("auszug.pdf", "application/pdf", pdf);
      await page.locator(".bk-running").waitFor();
      await page.screenshot({ path: join(screenshotDir, "bank-import-running.png") });
      await expect.poll(() => page.locator(".bk-job strong").first().textContent(), { timeout: 90_000 }).toBe("Auswertung fertig");
      expect(provider.hits()).toBeGreaterThan(0);
      const row = rows().filter({ hasText: "Tankstelle Ringstraße" });
      expect(await row.locator(".bk-date .bk-sub").textContent()).toBe("S. 2");
    } finally {
      await page.evaluate(() => (window as unknown as { __tolmekData: { storeValue(k: string, v: string): Promise<void> } }).__tolmekData.storeValue("tolmek.desktopProviderUrl", ""));
      provider.server.close();
    }
  }, 120_000);

  it("refuses a CSV over 10 MB with a message naming the sizes, and keeps the books as they were", async () => {
    await openBank();
    const before = (await stored()).bankTransactions.length;
    const row = "02.01.2026;Kiosk Nord Zeitungen und Zeitschriften;-3,20\n";
    const big = Buffer.from("Buchungstag;Verwendungszweck;Betrag\n" + row.repeat(Math.ceil((10.5 * 1024 * 1024) / row.length)), "utf-8");
    await importFile("umsaetze-2025.csv", "text/csv", big);
    const card = page.getByRole("region", { name: "Importstatus" });
    await expect.poll(() => card.locator(".bk-job strong").first().textContent(), { timeout: 60_000 }).toBe("Auswertung nicht abgeschlossen");
    expect(await card.locator(".bk-job").textContent()).toContain(
      'Die Datei "umsaetze-2025.csv" ist 10,5 MB groß. Kontoauszüge als CSV- oder Textdatei werden bis 10 MB gelesen.',
    );
    await page.screenshot({ path: join(screenshotDir, "bank-import-too-large.png") });
    expect((await stored()).bankTransactions).toHaveLength(before);
    await card.getByRole("button", { name: "OK" }).click();
  }, 120_000);

  it("offers the notification permission while it is undecided", async () => {
    const other = await browser.newContext({ reducedMotion: "reduce" });
    await other.addInitScript({ content: NOTIFICATION_STUB("default") });
    const second = await openAppPage(other, host);
    await second.goto(url("/kontoauszuege"));
    await second.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();
    await second.locator('input[aria-label="Kontoauszug wählen"]').setInputFiles({ name: "leer.csv", mimeType: "text/csv", buffer: Buffer.from("Saldo;0\n") });
    await second.getByRole("button", { name: "Benachrichtigung erlauben" }).waitFor();
    await other.close();
  }, 60_000);

  it("takes the filters from the address and searches", async () => {
    await openBank("/kontoauszuege?direction=incoming&status=all&issue=difference");
    expect(await page.getByRole("button", { name: /^Eingang/ }).getAttribute("aria-pressed")).toBe("true");
    expect(await tab(/^Alle/).getAttribute("aria-selected")).toBe("true");
    expect(await page.locator(".bk-difference").textContent()).toContain("Abschlussfilter aktiv");
    await page.getByRole("button", { name: "Filter aufheben" }).click();
    expect(await titles()).toEqual(["Kundenzahlung Rechnung 2026-17"]);

    await openBank("/kontoauszuege?direction=outgoing&status=all");
    await page.getByRole("searchbox", { name: "Transaktionen suchen" }).fill("miete");
    expect(await page.locator(".bk-hits").textContent()).toBe("1 Treffer in Ausgängen / Alle.");
    expect(await titles()).toEqual(["Miete Büro Königstraße"]);
    expect(await rows().first().locator(".bk-score strong").textContent()).toMatch(/^Suche \d+ %$/);
  });

  it("links receipts through the picker, closes without receipt, hides as private and undoes", async () => {
    const current = await stored();
    const druck = current.bankTransactions.find((booking) => booking.amount === -100)!;
    const receipt = (id: string, gross: number, supplier: string) => ({
      id,
      periodId: period.id,
      supplier,
      invoiceDate: date(3),
      grossAmount: gross,
      netAmount: 0,
      vatAmount: 0,
      vatRate: 19,
      status: "checked",
    });
    await writeAccountData(page, {
      ...current,
      receipts: [
        { ...receipt("r60", 60, "Druckerei Weber"), bankAllocations: [{ id: "a60", bankTransactionId: druck.id, amount: 60, createdAt: new Date().toISOString() }] },
        receipt("r30", 30, "Papierladen"),
        receipt("r10", 10, "Kopierladen"),
      ],
    });
    await openBank("/kontoauszuege?direction=outgoing&status=open");
    const row = rows().filter({ hasText: "Druckerei Weber Flyer" });
    await row.getByRole("button", { name: "+ Rest zuordnen" }).click();
    const picker = page.getByRole("dialog", { name: "Beleg manuell zuordnen" });
    expect(await picker.locator(".bk-picker-rest").textContent()).toBe("Offener Rest40,00\u00a0€");
    await page.screenshot({ path: join(screenshotDir, "bank-outgoing-picker.png") });
    await picker.getByRole("button", { name: /Papierladen/ }).click();
    expect(await picker.locator(".bk-picker-rest").textContent()).toBe("Offener Rest10,00\u00a0€");
    await picker.getByRole("button", { name: /Kopierladen/ }).click();
    await picker.waitFor({ state: "detached" });
    expect((await stored()).bankTransactions.find((booking) => booking.id === druck.id)?.status).toBe("cleared");

    const bakery = rows().filter({ hasText: "Bäckerei Müller" });
    await bakery.getByRole("button", { name: "Beleg fehlt" }).click();
    await page.getByRole("button", { name: /Kein Beleg erforderlich/ }).click();
    await tab(/^Gebucht/).click();
    await rows().filter({ hasText: "Bäckerei Müller" }).getByRole("button", { name: "Rückgängig" }).click();
    await tab(/^Offen/).click();
    await rows().filter({ hasText: "Bäckerei Müller" }).getByRole("button", { name: "-", exact: true }).click();
    await tab(/^Ignoriert/).click();
    await rows().filter({ hasText: "Bäckerei Müller" }).getByTitle("Wieder geschäftlich anzeigen").click();
    expect((await stored()).bankTransactions.find((booking) => booking.bookingText === "Bäckerei Müller Brötchen")?.status).toBe("receipt_missing");
  }, 60_000);

  it("undoes a booked incoming payment and sets its paid invoice back to sent", async () => {
    const current = await stored();
    const incoming = current.bankTransactions.find((booking) => booking.amount === 250)!;
    await writeAccountData(page, {
      ...current,
      bankTransactions: current.bankTransactions.map((booking) =>
        booking.id === incoming.id ? { ...booking, status: "cleared", linkedInvoiceId: "inv-1", linkedInvoiceNumber: "RE-2026-17", incomeDocumentSource: "rechnungsvardon" } : booking,
      ),
    });
    const invoicing = { customers: [], invoices: [{ id: "inv-1", customerId: "", invoiceNumber: "RE-2026-17", invoiceDate: date(1), serviceDate: date(1), paymentTermsDays: 14, status: "paid", note: "", items: [{ id: "i", description: "Leistung", quantity: 1, unitPrice: 250, vatRate: 0 }] }], quotes: [], documents: [], creditNotes: [], auditLog: [] };
    const invoicingKey = await page.evaluate(async (json) => {
      const values = (window as unknown as { __tolmekData: { storedValue(k: string): string | null; storeValue(k: string, v: string): Promise<void> } }).__tolmekData;
      const dataKey = `ustva-vardon-local-account-data-v1:${JSON.parse(values.storedValue("ustva-vardon-local-session-v1")!).userId}`;
      const key = `${dataKey}:rechnungsvardon:${JSON.parse(values.storedValue(dataKey)!).activeBusinessId}`;
      await values.storeValue(key, json);
      return key;
    }, JSON.stringify(invoicing));
    await openBank("/kontoauszuege?direction=incoming&status=done");
    const row = rows().filter({ hasText: "Kundenzahlung" });
    await row.getByRole("button", { name: "Rückgängig" }).click();
    expect((await stored()).bankTransactions.find((booking) => booking.id === incoming.id)).toMatchObject({ status: "new" });
    const invoice = await page.evaluate(
      (key) => JSON.parse((window as unknown as { __tolmekData: { storedValue(k: string): string | null } }).__tolmekData.storedValue(key)!).invoices[0],
      invoicingKey,
    );
    expect(invoice.status).toBe("sent");
  }, 60_000);

  it("assigns a safe pair automatically, saves a manual booking, and runs both bulk confirmations", async () => {
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      receipts: [
        ...current.receipts,
        { id: "r-miete", periodId: period.id, supplier: "Miete Büro Königstraße", invoiceDate: date(1), grossAmount: 800, netAmount: 800, vatAmount: 0, vatRate: 0, status: "checked" },
      ],
    });
    await openBank("/kontoauszuege?direction=outgoing&status=open");
    await page.getByRole("button", { name: "Belege zuordnen" }).click();
    await expect.poll(() => page.locator(".bk-line-good").textContent().catch(() => "")).toBe(
      "1 Beleg(e) automatisch zugeordnet. Offene Kontoauszugszeilen sind weiterhin im Reiter Offen sichtbar.",
    );

    await page.getByRole("button", { name: "Manuelle Buchung" }).click();
    const manual = page.getByRole("region", { name: "Bankbuchung manuell erfassen" });
    await manual.getByLabel("Datum").fill(date(9));
    await manual.getByLabel("Buchungstext").fill("Barauszahlung Kasse");
    await manual.getByLabel("Betrag").fill("-50,00");
    await manual.getByRole("button", { name: "Buchung speichern" }).click();
    expect((await stored()).bankTransactions[0]).toMatchObject({ bookingText: "Barauszahlung Kasse", amount: -50, status: "new", importSource: "manual" });

    await page.screenshot({ path: join(screenshotDir, "bank-reconciliation.png"), fullPage: true });

    await page.getByRole("button", { name: /^Eingang/ }).click();
    await page.getByRole("button", { name: "Alle Buchungen ignorieren" }).click();
    const ignore = page.getByRole("dialog", { name: /Alle Eingänge von .* ignorieren\?/ });
    expect(await ignore.textContent()).toContain("1 Eingangsbuchung(en) über zusammen 250,00");
    await ignore.getByRole("button", { name: "Abbrechen" }).click();
    expect((await stored()).bankTransactions.find((booking) => booking.amount === 250)?.status).toBe("new");
    await page.getByRole("button", { name: "Alle Buchungen ignorieren" }).click();
    await page.getByRole("button", { name: "Alle ignorieren" }).click();
    expect(await page.getByText("1 Eingangsbuchung(en) wurden ignoriert.").count()).toBeGreaterThan(0);
    expect(await tab(/^Ignoriert/).getAttribute("aria-selected")).toBe("true");

    const count = (await stored()).bankTransactions.length;
    await page.getByRole("button", { name: "Alle Buchungen löschen" }).click();
    const remove = page.getByRole("dialog", { name: /Alle Buchungen von .* löschen\?/ });
    expect(await remove.textContent()).toContain(`${count} Bankbuchung(en)`);
    await remove.getByRole("button", { name: "Alle löschen" }).click();
    await expect.poll(async () => (await stored()).bankTransactions.length).toBe(0);
  }, 60_000);

  it("imports into a locked month and refuses every other change there", async () => {
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      periods: current.periods.map((candidate) => (candidate.id === period.id ? { ...candidate, status: "submitted", lockedAt: new Date().toISOString() } : candidate)),
    });
    await openBank("/kontoauszuege?direction=outgoing&status=all");
    await importFile("gesperrt.csv", "text/csv", csvFile());
    await expect.poll(async () => (await stored()).bankTransactions.length, { timeout: 60_000 }).toBe(4);
    await rows().first().getByRole("button", { name: "-", exact: true }).click();
    await expect
      .poll(() => page.locator(".bk-line").first().textContent())
      .toBe(`Bankbewegung als privat ausblenden ist nicht möglich, solange ${period.label} abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`);
    expect((await stored()).bankTransactions.every((booking) => booking.status !== "ignored")).toBe(true);
  }, 90_000);

  it("draws a long month around the viewport: search, scrolling and the keyboard reach every row", async () => {
    const current = await stored();
    const long = Array.from({ length: 300 }, (_, index) => ({
      id: `bank-long-${index + 1}`,
      periodId: period.id,
      date: date(1 + (index % 28)),
      bookingText: `Lastschrift Lieferant ${String(index + 1).padStart(3, "0")}`,
      amount: -(10 + index),
      status: "receipt_missing",
      importSource: "statement_pdf",
    }));
    await writeAccountData(page, { ...current, bankTransactions: long, receipts: [] });
    await openBank("/kontoauszuege?direction=outgoing&status=all");
    const drawnIds = () => rows().evaluateAll((found) => found.map((row) => row.getAttribute("data-booking-id")).filter(Boolean));
    const table = page.locator(".bk-table:not(.bk-recon-table)");
    expect(await table.getAttribute("aria-rowcount")).toBe("301");
    const first = await drawnIds();
    expect(first[0]).toBe("bank-long-1");
    expect(first.length).toBeLessThan(100);

    // The search finds the last booking although its row was never drawn.
    const search = page.getByRole("searchbox", { name: "Transaktionen suchen" });
    await search.fill("Lieferant 300");
    expect(await rows().first().getAttribute("data-booking-id")).toBe("bank-long-300");
    await search.fill("");

    // Scrolled to the end of the table, the last rows are drawn where the viewport shows them.
    await page.evaluate(() => window.scrollTo(0, document.querySelector(".bk-table-panel")!.getBoundingClientRect().bottom + window.scrollY - window.innerHeight));
    await expect.poll(async () => (await drawnIds()).includes("bank-long-300")).toBe(true);
    expect(await rows().filter({ hasText: "Lieferant 300" }).isVisible()).toBe(true);
    expect(await drawnIds()).not.toContain("bank-long-1");

    // Tabbing down from the first row leaves the first drawn rows behind and keeps the focus in view.
    await page.evaluate(() => window.scrollTo(0, 0));
    await expect.poll(async () => (await drawnIds())[0]).toBe("bank-long-1");
    await rows().first().getByRole("button", { name: "Bearbeiten" }).focus();
    for (let press = 0; press < 160; press += 1) await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => {
      const row = document.activeElement?.closest("tr");
      const box = document.activeElement!.getBoundingClientRect();
      return { index: Number(row?.getAttribute("aria-rowindex")), inView: box.top >= 0 && box.bottom <= window.innerHeight };
    });
    expect(focused.index).toBeGreaterThan(first.length + 1);
    expect(focused.inView).toBe(true);
  }, 60_000);
});

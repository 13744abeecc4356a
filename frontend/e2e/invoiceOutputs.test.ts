// The invoices view in Chromium against the native host in serve mode, on a fixed clock (20 March
// 2026): a draft finalised by its first XML, the issued invoice's PDF and e-mail, sent and paid,
// the search, an e-credit note written, cancelled and its cancellation written, an invoice
// cancelled and its cancellation invoice written, a refused Downloads command, a mail draft that
// cannot be opened, and new invoices through the editor (by hand, and read by a test provider on
// 127.0.0.1). The files land lower-cased in the test HOME's Downloads and all of them go through
// the validator kit in one call at the end. Mail drafts are caught at the command that opens them.
// Screenshots land in TOLMEK_SCREENSHOT_DIR.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page, Route } from "playwright-core";
import { validateFacturXFiles } from "../invoicing/test-support/facturXKit";
import { openAppPage, readAccountData, readStoredValue, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-invoices-shots-"));
const NOW = new Date("2026-03-20T10:00:00+01:00");

type StoredValues = { storedValue(key: string): string | null; storeValue(key: string, value: string): Promise<void> };

const COMPANY = {
  name: "Café Nord",
  ownerName: "Erika Nord",
  contactEmail: "rechnung@cafe-nord.example",
  phone: "040 1234567",
  street: "Hafenstraße 3",
  postalCode: "20457",
  city: "Hamburg",
  vatId: "DE123456789",
  bankName: "Hamburger Sparkasse",
  iban: "DE89 3704 0044 0532 0130 00",
};

function customer(id: string, companyName: string) {
  return {
    id,
    companyName,
    contactName: "Jonas Weber",
    email: "einkauf@kaiser.example",
    street: "Hauptstraße 1",
    postalCode: "20457",
    city: "Hamburg",
    country: "Deutschland",
    buyerReference: "04011000-12345-67",
    paymentTermsDays: 14,
  };
}

function draft(id: string, customerId: string, invoiceDate: string, unitPrice: number) {
  return {
    id,
    customerId,
    invoiceNumber: `ENT-2026-${id}`,
    invoiceDate,
    serviceDate: invoiceDate,
    paymentTermsDays: 14,
    status: "draft",
    note: "",
    items: [{ id: `item-${id}`, description: "Catering", quantity: 1.25, unitPrice, vatRate: 19 }] /* a gross-entered price, a quarter-hour quantity */,
  };
}

/** A provider that reads every document as `extraction`, on 127.0.0.1; the host's relay reaches it. */
function startProvider(extraction: unknown): Promise<{ server: Server; url: string; hits: () => number }> {
  let hits = 0;
  const server = createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      hits += 1;
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ ok: true, provider: "test", extraction }));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/invoice`, hits: () => hits })),
  );
}

describe("invoices view", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  const mails: string[] = [];
  let invoicingKey = "";

  const downloads = () => join(host.home, "Downloads");
  const downloaded = () => (existsSync(downloads()) ? readdirSync(downloads()).sort() : []);

  async function readInvoicing() {
    return JSON.parse((await readStoredValue(page, invoicingKey)) ?? "null");
  }

  async function writeInvoicing(value: unknown) {
    await page.evaluate(
      async ([key, json]) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue(key, json),
      [invoicingKey, JSON.stringify(value)] as const,
    );
  }

  async function openInvoices() {
    await page.goto(new URL("/rechnungsvardon/rechnungen", host.baseUrl).toString());
    await page.getByRole("region", { name: "Rechnungsliste" }).waitFor();
  }

  const notice = (text: string) => page.getByText(text, { exact: true }).waitFor();
  // The font library has a file of its own, loaded with the first PDF that embeds Inter.
  const fontLibraryRequests: string[] = [];
  const row = (number: string) => page.getByRole("row", { name: `Rechnung ${number}` });

  async function waitForFile(name: string) {
    for (let attempt = 0; attempt < 100 && !downloaded().includes(name); attempt += 1) await page.waitForTimeout(100);
    expect(downloaded()).toContain(name);
  }

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce", locale: "de-DE", timezoneId: "Europe/Berlin" });
    page = await openAppPage(context, host);
    await page.clock.setFixedTime(NOW);
    page.on("request", (request) => {
      if (/\/assets\/fontkit\b[^/]*\.js$/.test(new URL(request.url()).pathname)) fontLibraryRequests.push(request.url());
    });
    await page.route("**/__tolmek/invoke/open_external_target", async (route) => {
      mails.push(JSON.parse(route.request().postData() ?? "{}").target);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: true }) });
    });
    await signUpAndSetUp(page, host.baseUrl, "Café Nord");
    const account = await readAccountData<Record<string, unknown> & { company?: Record<string, unknown> }>(page);
    await writeAccountData(page, { ...account, company: { ...(account.company ?? {}), ...COMPANY } });
    const userId = await page.evaluate(() => {
      const stored = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
      return JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null").userId as string;
    });
    invoicingKey = `ustva-vardon-local-account-data-v1:${userId}:rechnungsvardon:business-default`;
    await writeInvoicing({
      customers: [customer("c-1", "Brauhaus Kaiser")],
      invoices: [draft("000002", "c-1", "2026-03-12", 100), draft("000001", "c-1", "2026-03-02", 987.648 / 1.19)],
      quotes: [],
      documents: [],
      creditNotes: [],
      auditLog: [],
    });
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("finalises a draft by its first XML: the file, the final number, the lock and the history entry", async () => {
    expect(host.native).toBe(true);
    await openInvoices();
    expect(fontLibraryRequests).toEqual([]);
    await page.screenshot({ path: join(screenshotDir, "invoices-view.png"), fullPage: true });
    await row("ENT-2026-000001").getByRole("button", { name: "XML", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "ENT-2026-000001 endgültig ausgeben?" });
    await dialog.getByText("TOLMEK vergibt jetzt die nächste endgültige Rechnungsnummer.", { exact: false }).waitFor();
    await page.screenshot({ path: join(screenshotDir, "invoices-finalize-dialog.png") });
    await dialog.getByRole("button", { name: "XML erzeugen" }).click();
    await notice("Rechnung RE-2026-001 wurde finalisiert und als XML gespeichert.");
    await waitForFile("xrechnung-re-2026-001.xml");
    const issued = row("RE-2026-001");
    await issued.getByRole("img", { name: "Rechnung ist gesperrt" }).waitFor();
    expect(await issued.getByRole("button", { name: "Rechnung bearbeiten" }).count()).toBe(0);
    expect(await issued.locator(".rv-badge").textContent()).toBe("Ausgestellt");
    await issued.getByRole("button", { name: "Änderungsverlauf der Rechnung anzeigen" }).click();
    const history = page.getByRole("dialog", { name: "Änderungsverlauf Rechnung RE-2026-001" });
    await history.getByText("Rechnung ausgestellt").waitFor();
    await history.getByText("Dokument RE-2026-001").waitFor();
    await page.screenshot({ path: join(screenshotDir, "invoices-history.png") });
    await history.getByRole("button", { name: "Änderungsverlauf schließen" }).click();

    await row("ENT-2026-000002").getByRole("button", { name: "Rechnung als PDF speichern" }).click();
    await page.getByRole("dialog", { name: "ENT-2026-000002 endgültig ausgeben?" }).getByRole("button", { name: "PDF erzeugen" }).click();
    await notice("Rechnung RE-2026-002 wurde finalisiert, gespeichert und gesperrt.");
    await waitForFile("e-rechnung-re-2026-002.pdf");
    expect(fontLibraryRequests).toHaveLength(1);
    const stored = await readInvoicing();
    expect(stored.invoices.map((entry: { invoiceNumber: string; status: string }) => [entry.invoiceNumber, entry.status])).toEqual([
      ["RE-2026-002", "finalized"],
      ["RE-2026-001", "finalized"],
    ]);
    expect(stored.auditLog.filter((entry: { action: string }) => entry.action === "finalized")).toHaveLength(2);
  });

  it("writes the issued invoice's PDF without dialog or entry, hands one mail over, marks it sent and paid", async () => {
    const entriesBefore = (await readInvoicing()).auditLog.length;
    const issued = row("RE-2026-001");
    await issued.getByRole("button", { name: "Rechnung als PDF speichern" }).click();
    await notice("E-Rechnung-PDF e-rechnung-RE-2026-001.pdf wurde gespeichert.");
    await waitForFile("e-rechnung-re-2026-001.pdf");
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect((await readInvoicing()).auditLog).toHaveLength(entriesBefore);

    await page.waitForTimeout(1600); // past the mail guard of an earlier draft
    await issued.getByRole("button", { name: "E-Mail", exact: true }).click();
    await notice("E-Rechnung-PDF e-rechnung-RE-2026-001.pdf wurde gespeichert. E-Mail wird geöffnet, Datei bitte anhängen.");
    for (let attempt = 0; attempt < 50 && mails.length === 0; attempt += 1) await page.waitForTimeout(100);
    expect(mails).toHaveLength(1);
    const mail = new URL(mails[0]);
    expect(mail.protocol).toBe("mailto:");
    expect(decodeURIComponent(mail.pathname)).toBe("einkauf@kaiser.example");
    expect(mail.searchParams.get("subject")).toBe("E-Rechnung RE-2026-001");
    expect(mail.searchParams.get("body")).toContain("WICHTIG VOR DEM SENDEN:\nDie E-Rechnung-PDF wurde gerade heruntergeladen: e-rechnung-RE-2026-001.pdf");

    const sent = issued.getByRole("button", { name: "Versendet", exact: true });
    const paid = issued.getByRole("button", { name: "Bezahlt", exact: true });
    expect(await paid.isDisabled()).toBe(true);
    await sent.click();
    // Dated 2 March with 14 days: due on the 16th, so overdue on the 20th, and "Versendet" stays highlighted.
    await issued.locator(".rv-badge", { hasText: "Überfällig" }).waitFor();
    expect(await sent.isDisabled()).toBe(true);
    expect(await sent.getAttribute("class")).toContain("rv-button-on");
    await paid.click();
    await issued.locator(".rv-badge", { hasText: "Bezahlt" }).waitFor();
    expect(await paid.getAttribute("class")).toContain("rv-button-on");

    // RE-2026-002 sent, due on 26 March: overdue from the 27th.
    await row("RE-2026-002").getByRole("button", { name: "Versendet", exact: true }).click();
    await row("RE-2026-002").locator(".rv-badge", { hasText: "Versendet" }).waitFor();
    await page.clock.setFixedTime(new Date("2026-03-27T00:00:01+01:00"));
    await openInvoices();
    await row("RE-2026-002").locator(".rv-badge", { hasText: "Überfällig" }).waitFor();
    await page.clock.setFixedTime(NOW);
  });

  it("finds the amount 1.234,56 € however it is typed", async () => {
    await openInvoices();
    for (const text of ["1234,56", "1234.56", "1.234,56"]) {
      await page.getByLabel("Rechnungen suchen").fill(text);
      await notice("1 von 2 Rechnungen in März 2026 gefunden.");
      expect(await page.locator(".rv-invoice-table tbody tr td:first-child").allTextContents()).toEqual(["RE-2026-001"]);
    }
    await page.getByLabel("Rechnungen suchen").fill("");
  });

  it("creates an e-credit note, writes it as XML and PDF, cancels it and writes its cancellation", async () => {
    await page.getByRole("button", { name: "Neue E-Gutschrift" }).click();
    const dialog = page.getByRole("dialog", { name: "Neue E-Gutschrift erstellen" });
    await dialog.getByRole("button", { name: /RE-2026-001/ }).click();
    await dialog.getByLabel("Gutschriftsbetrag brutto").fill("119,00");
    await dialog.getByLabel("Grund / Beschreibung").fill("Rabatt Catering");
    await dialog.getByRole("button", { name: "E-Gutschrift speichern" }).click();
    await notice("E-Gutschrift GS-RE-2026-001 gespeichert.");
    const noteRow = page.getByRole("row", { name: "E-Gutschrift GS-RE-2026-001" });
    await noteRow.getByRole("button", { name: "XML", exact: true }).click();
    await notice("XML xgutschrift-GS-RE-2026-001.xml wurde gespeichert.");
    await noteRow.getByRole("button", { name: "E-Gutschrift als PDF speichern" }).click();
    await notice("E-Gutschrift-PDF e-gutschrift-GS-RE-2026-001.pdf wurde gespeichert.");
    await waitForFile("e-gutschrift-gs-re-2026-001.pdf");
    expect(downloaded()).toContain("xgutschrift-gs-re-2026-001.xml");
    expect(await noteRow.getByRole("button", { name: "E-Gutschrift bearbeiten" }).isDisabled()).toBe(true);

    await noteRow.getByRole("button", { name: "E-Gutschrift stornieren" }).click();
    const cancel = page.getByRole("dialog", { name: "GS-RE-2026-001 wirklich stornieren?" });
    const confirm = cancel.getByRole("button", { name: "E-Gutschrift stornieren" });
    await cancel.getByLabel("Stornogrund").fill("   ");
    expect(await confirm.isDisabled()).toBe(true);
    await cancel.getByLabel("Stornogrund").fill("Irrtümlich ausgestellt");
    await page.screenshot({ path: join(screenshotDir, "invoices-cancel-dialog.png") });
    await confirm.click();
    await notice("E-Gutschrift wurde mit ST-GS-RE-2026-001 storniert.");
    const stornoRow = page.getByRole("row", { name: "Storno ST-GS-RE-2026-001" });
    await stornoRow.getByRole("button", { name: "Storno zur E-Gutschrift als PDF speichern" }).click();
    await notice("E-Storno e-storno-gutschrift-ST-GS-RE-2026-001.pdf wurde gespeichert.");
    await waitForFile("e-storno-gutschrift-st-gs-re-2026-001.pdf");
  });

  it("cancels an invoice to ST-2026-001 and writes its cancellation invoice", async () => {
    await row("RE-2026-001").getByRole("button", { name: "Stornoanfrage öffnen" }).click();
    const cancel = page.getByRole("dialog", { name: "RE-2026-001 wirklich stornieren?" });
    expect(await cancel.getByLabel("Stornodatum").inputValue()).toBe("2026-03-31");
    await cancel.getByLabel("Stornogrund").fill("Auftrag wurde aufgehoben.");
    await cancel.getByRole("button", { name: "Rechnung stornieren" }).click();
    await notice("Rechnung RE-2026-001 wurde mit ST-2026-001 storniert.");
    expect(await row("RE-2026-001").count()).toBe(0);
    const stornoRow = page.getByRole("row", { name: "Storno ST-2026-001" });
    expect(await stornoRow.locator("td").nth(4).textContent()).toBe("-1.234,56\u00a0€");
    await stornoRow.getByRole("button", { name: "Stornorechnung als PDF speichern" }).click();
    await notice("E-Stornorechnung e-stornorechnung-ST-2026-001.pdf wurde gespeichert.");
    await waitForFile("e-stornorechnung-st-2026-001.pdf");
    await page.screenshot({ path: join(screenshotDir, "invoices-cancellations.png"), fullPage: true });
  });

  it("refuses the outputs of a credit note whose invoice is still a draft", async () => {
    const data = await readInvoicing();
    await writeInvoicing({
      ...data,
      invoices: [draft("000003", "c-1", "2026-03-18", 50), ...data.invoices],
      creditNotes: [
        {
          id: "rv-credit-draft",
          invoiceId: "000003",
          creditNoteNumber: "GS-ENT-2026-000003",
          issueDate: "2026-03-31",
          draft: { gross: "10,00", vatRate: "19", reason: "Test" },
          sent: false,
          status: "draft",
        },
        ...data.creditNotes,
      ],
    });
    await openInvoices();
    const before = downloaded();
    await page.getByRole("row", { name: "E-Gutschrift GS-ENT-2026-000003" }).getByRole("button", { name: "XML", exact: true }).click();
    await notice("Die Rechnung zu dieser E-Gutschrift ist noch ein Entwurf. Bitte zuerst die Rechnung endgültig ausgeben.");
    expect(downloaded()).toEqual(before);
  });

  it("previews and deletes drafts; a deleted customer or a missing IBAN keeps a draft a draft", async () => {
    const data = await readInvoicing();
    await writeInvoicing({ ...data, invoices: [draft("000004", "c-deleted", "2026-03-19", 80), ...data.invoices] });
    await openInvoices();
    const orphan = row("ENT-2026-000004");
    expect(await orphan.locator("td").nth(1).textContent()).toBe("Unbekannt");
    await orphan.getByRole("button", { name: "Rechnungsvorschau öffnen" }).click();
    const frame = page.locator('iframe[title="Rechnungsentwurf ENT-2026-000004"]');
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-modals");
    await page.getByRole("button", { name: "Vorschau schließen" }).click();
    const before = downloaded();
    await orphan.getByRole("button", { name: "XML", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "ENT-2026-000004 endgültig ausgeben?" });
    await dialog.getByRole("button", { name: "XML erzeugen" }).click();
    await page.getByText(/^E-Rechnung noch nicht bereit: .*Kunde ist nicht vorhanden\./).waitFor();
    expect(await dialog.isVisible()).toBe(true);
    await dialog.getByRole("button", { name: "Abbrechen" }).click();

    // The sender without an IBAN: the frame reads the company when it opens.
    const account = await readAccountData<Record<string, unknown> & { company: Record<string, unknown> }>(page);
    await writeAccountData(page, { ...account, company: { ...account.company, iban: "" } });
    await openInvoices();
    await row("ENT-2026-000003").getByRole("button", { name: "XML", exact: true }).click();
    const noIban = page.getByRole("dialog", { name: "ENT-2026-000003 endgültig ausgeben?" });
    await noIban.getByRole("button", { name: "XML erzeugen" }).click();
    await page.getByText(/^E-Rechnung noch nicht bereit: IBAN fehlt\./).waitFor();
    expect(await noIban.isVisible()).toBe(true);
    await noIban.getByRole("button", { name: "Abbrechen" }).click();
    expect(downloaded()).toEqual(before);
    await writeAccountData(page, account);

    await orphan.getByRole("button", { name: "Rechnung löschen" }).click();
    await page.getByRole("dialog", { name: "Rechnung ENT-2026-000004 wirklich löschen?" }).getByRole("button", { name: "Löschen" }).click();
    await notice("Rechnung ENT-2026-000004 wurde gelöscht.");
    const stored = await readInvoicing();
    expect(stored.invoices.map((entry: { invoiceNumber: string; status: string }) => [entry.invoiceNumber, entry.status])).toEqual([
      ["ENT-2026-000003", "draft"],
      ["RE-2026-002", "sent"],
      ["RE-2026-001", "cancelled"],
    ]);
  });

  it("a refused Downloads command ends the XML in its notice: no file, the draft stays, and a retry issues it", async () => {
    const before = downloaded();
    const asked: string[] = [];
    const refuse = "**/__tolmek/invoke/write_download_text_file";
    await page.route(refuse, async (route) => {
      asked.push(JSON.parse(route.request().postData() ?? "{}").fileName);
      await route.fulfill({
        status: 200,
        contentType: "application/json",
        body: JSON.stringify({ ok: false, error: "Datei konnte nicht gespeichert werden: Keine Berechtigung" }),
      });
    });
    await openInvoices();
    await row("ENT-2026-000003").getByRole("button", { name: "XML", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "ENT-2026-000003 endgültig ausgeben?" });
    await dialog.getByRole("button", { name: "XML erzeugen" }).click();
    await notice("XML konnte nicht gespeichert werden. Bitte erneut versuchen.");
    expect(asked).toEqual(["xrechnung-RE-2026-003.xml"]);
    expect(await dialog.isVisible()).toBe(true);
    await page.screenshot({ path: join(screenshotDir, "invoices-xml-failed-dialog.png") });
    await dialog.getByRole("button", { name: "Abbrechen" }).click();
    await page.screenshot({ path: join(screenshotDir, "invoices-xml-failed.png") });
    expect(downloaded()).toEqual(before);
    expect(await row("ENT-2026-000003").locator(".rv-badge").textContent()).toBe("Entwurf");
    const stored = await readInvoicing();
    expect(stored.invoices.find((entry: { id: string }) => entry.id === "000003")).toMatchObject({ invoiceNumber: "ENT-2026-000003", status: "draft" });
    const entriesOf = (log: Array<{ entityId: string; action: string }>) => log.filter((entry) => entry.entityId === "000003").map((entry) => entry.action);
    expect(entriesOf(stored.auditLog)).toEqual([]);

    await page.unroute(refuse);
    await row("ENT-2026-000003").getByRole("button", { name: "XML", exact: true }).click();
    await dialog.getByRole("button", { name: "XML erzeugen" }).click();
    await notice("Rechnung RE-2026-003 wurde finalisiert und als XML gespeichert.");
    await waitForFile("xrechnung-re-2026-003.xml");
    expect(entriesOf((await readInvoicing()).auditLog)).toEqual(["finalized"]);
  });

  it("says so when neither the host nor its opener opens the mail draft", async () => {
    const refused = { status: 200, contentType: "application/json", body: JSON.stringify({ ok: false, error: "Kein Programm für mailto: gefunden" }) };
    const command = "**/__tolmek/invoke/open_external_target";
    const opener = "**/__tolmek/host/openUrl";
    let tried = 0;
    const refuse = async (route: Route) => {
      tried += 1;
      await route.fulfill(refused);
    };
    await page.route(command, refuse);
    await page.route(opener, refuse);
    try {
      await row("RE-2026-003").getByRole("button", { name: "E-Mail", exact: true }).click();
      await notice("E-Rechnung-PDF e-rechnung-RE-2026-003.pdf wurde gespeichert. E-Mail-Entwurf konnte nicht geöffnet werden, Datei bitte selbst per E-Mail senden.");
      expect(tried).toBe(2);
      await waitForFile("e-rechnung-re-2026-003.pdf");
    } finally {
      await page.unroute(command, refuse);
      await page.unroute(opener, refuse);
    }
  });

  it("saves a new invoice with a customer made on the spot, a gross price and a quarter-hour quantity", async () => {
    await openInvoices();
    await page.getByRole("button", { name: "Neue Rechnung" }).click();
    const editor = page.getByRole("dialog", { name: "Neue Rechnung erstellen" });
    await editor.getByRole("button", { name: "+ Kunde direkt erstellen" }).click();
    await editor.getByLabel("Firma / Name").fill("Hafenkontor Lüders");
    await editor.getByLabel("E-Mail").fill("buchhaltung@hafenkontor.example");
    await editor.getByLabel("Straße").fill("Kehrwieder 2");
    await editor.getByLabel("PLZ").fill("20457");
    expect(await editor.getByLabel("Ort").inputValue()).toBe("Hamburg");
    const position = editor.getByRole("group", { name: "Position 1" });
    await position.getByLabel("Beschreibung").fill("Beratung");
    await position.getByLabel("Menge").fill("1.25");
    await position.getByLabel("Preisart").selectOption("gross");
    await position.getByLabel("Einzelpreis brutto").fill("119,00");
    await editor.getByRole("button", { name: "Kunde und Rechnung speichern" }).click();
    await notice("Kunde und Rechnung gespeichert.");

    const created = page.getByRole("row").filter({ hasText: "Hafenkontor Lüders" });
    expect(await created.locator("td").nth(4).textContent()).toBe("148,75\u00a0€");
    expect(await created.locator(".rv-badge").textContent()).toBe("Entwurf");
    const stored = await readInvoicing();
    const customer = stored.customers.find((entry: { companyName: string }) => entry.companyName === "Hafenkontor Lüders");
    expect(customer).toMatchObject({ city: "Hamburg", email: "buchhaltung@hafenkontor.example" });
    const invoice = stored.invoices.find((entry: { customerId: string }) => entry.customerId === customer.id);
    expect(invoice.items).toMatchObject([{ description: "Beratung", quantity: 1.25, unitPrice: 100, vatRate: 19 }]);
  });

  it("a read document naming an unknown customer pre-fills the customer made on the spot, in the error colour", async () => {
    const provider = await startProvider({
      customerName: "Werft Petersen GmbH",
      customerEmail: "rechnung@werft-petersen.example",
      customerStreet: "Kiellinie 9",
      customerPostalCode: "24105",
      items: [{ description: "Montage", quantity: 2, unitPrice: 80, vatRate: 19 }],
    });
    try {
      await page.evaluate(
        (endpoint) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue("tolmek.desktopProviderUrl", endpoint),
        provider.url,
      );
      await openInvoices();
      await page.getByRole("button", { name: "Neue Rechnung" }).click();
      const editor = page.getByRole("dialog", { name: "Neue Rechnung erstellen" });
      await editor.getByLabel("Datei auslesen").setInputFiles({ name: "auftrag.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4\n%%EOF\n") });
      const status = editor.locator(".rv-status");
      await status.getByText("Rechnung vorbefüllt. Bitte Kunde, Positionen und Steuer kurz prüfen.").waitFor();
      expect(await status.getAttribute("class")).toContain("rv-status-error");
      expect(provider.hits()).toBe(1);
      await editor.locator(".rv-quick-on").waitFor();
      expect(await editor.getByLabel("Firma / Name").inputValue()).toBe("Werft Petersen GmbH");
      expect(await editor.getByLabel("PLZ").inputValue()).toBe("24105");
      expect(await editor.getByRole("group", { name: "Position 1" }).getByLabel("Beschreibung").inputValue()).toBe("Montage");
      await page.screenshot({ path: join(screenshotDir, "invoices-editor-read.png") });
      await editor.getByRole("button", { name: "Abbrechen" }).click();
    } finally {
      await page.evaluate(() => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue("tolmek.desktopProviderUrl", ""));
      provider.server.close();
    }
  });

  it("every written file passes the validator kit", () => {
    const files = downloaded();
    expect(files).toEqual([
      "e-gutschrift-gs-re-2026-001.pdf",
      "e-rechnung-re-2026-001.pdf",
      "e-rechnung-re-2026-002.pdf",
      "e-rechnung-re-2026-003.pdf",
      "e-storno-gutschrift-st-gs-re-2026-001.pdf",
      "e-stornorechnung-st-2026-001.pdf",
      "xgutschrift-gs-re-2026-001.xml",
      "xrechnung-re-2026-001.xml",
      "xrechnung-re-2026-003.xml",
    ]);
    const report = validateFacturXFiles(files.map((name) => ({ name, content: readFileSync(join(downloads(), name)) })));
    expect(report.checked, report.output).toBe(files.length);
    expect(report.failures).toEqual([]);
  }, 120_000);
});

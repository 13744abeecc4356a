// The invoicing pages in Chromium against the native host in serve mode, on a fixed clock
// (20 March 2026): the loading text and the office dashboard, the view of all businesses,
// customers with the postcode lookup, searching and deleting, a customer read from a photo, and a
// quote with a new customer through preview, PDF, e-mail (also one that cannot be opened) and
// conversion into a draft invoice.
// Provider answers are faked by routing the relay command, mail drafts are caught at the command
// that opens them. Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page, Route } from "playwright-core";
import { openAppPage, readAccountData, readStoredValue, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-invoicing-shots-"));
const NOW = new Date("2026-03-20T10:00:00+01:00");
const PHOTO = { name: "adresse.jpg", mimeType: "image/jpeg", buffer: Buffer.from([0xff, 0xd8, 0xff, 0xd9]) };

type StoredValues = { storeValue(key: string, value: string): Promise<void> };

interface StoredAccount {
  activeBusinessId: string;
  businesses: Array<Record<string, unknown> & { id: string; name: string }>;
}

type RelayFake = (route: Route) => Promise<void>;

function relayReply(value: unknown): RelayFake {
  return (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value }) });
}

function customer(id: string, companyName: string, changes: Record<string, unknown> = {}) {
  return {
    id,
    companyName,
    contactName: "",
    email: "",
    street: "Hauptstraße 1",
    postalCode: "20457",
    city: "Hamburg",
    country: "Deutschland",
    buyerReference: "",
    paymentTermsDays: 14,
    ...changes,
  };
}

function invoiceRecord(id: string, customerId: string, status: string, invoiceDate: string) {
  const number = status === "draft" ? `ENT-2026-${id}` : `RE-2026-${id}`;
  return {
    id,
    customerId,
    invoiceNumber: number,
    draftNumber: `ENT-2026-${id}`,
    invoiceDate,
    serviceDate: invoiceDate,
    paymentTermsDays: 14,
    status,
    note: "",
    items: [{ id: `item-${id}`, description: "Catering", quantity: 1, unitPrice: 100, vatRate: 19 }],
  };
}

describe("invoicing pages", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let relay: RelayFake = relayReply({ ok: false, status: 500, payload: {} });
  const mails: string[] = [];
  const alerts: string[] = [];

  const url = (path: string) => new URL(path, host.baseUrl).toString();

  async function writeStore(key: string, value: unknown) {
    await page.evaluate(
      ([name, json]) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue(name, json),
      [key, typeof value === "string" ? value : JSON.stringify(value)] as const,
    );
  }

  async function invoicingKey(businessId: string): Promise<string> {
    const session = JSON.parse((await readStoredValue(page, "ustva-vardon-local-session-v1")) ?? "null");
    return `ustva-vardon-local-account-data-v1:${session.userId}:rechnungsvardon:${businessId}`;
  }

  async function readInvoicing(businessId = "business-default") {
    const key = await invoicingKey(businessId);
    return JSON.parse((await readStoredValue(page, key)) ?? "null");
  }

  async function openView(path: string) {
    await page.goto(url(path));
    await page.locator(".rv-header h1").waitFor();
  }

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce", locale: "de-DE" });
    page = await openAppPage(context, host);
    await page.clock.setFixedTime(NOW);
    page.on("dialog", (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    await page.route("**/__tolmek/invoke/post_desktop_provider_request", (route) => relay(route));
    await page.route("**/__tolmek/invoke/open_external_target", async (route) => {
      mails.push(JSON.parse(route.request().postData() ?? "{}").target);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: true }) });
    });
    await signUpAndSetUp(page, host.baseUrl, "Café Nord");
    await writeStore("tolmek.desktopProviderUrl", "https://provider.example/api");
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("shows the loading text, then the dashboard with the month's figures and next steps", async () => {
    expect(host.native).toBe(true);
    const key = await invoicingKey("business-default");
    await writeStore(key, {
      customers: [customer("c-1", "Brauhaus Kaiser")],
      invoices: [
        invoiceRecord("001", "c-1", "sent", "2026-03-02"), // due 16 March: overdue
        invoiceRecord("002", "c-1", "draft", "2026-03-10"),
      ],
      quotes: [],
      documents: [],
      creditNotes: [],
      auditLog: [],
    });
    // Notes whether the loading text was ever in the page before the dashboard replaced it.
    await page.addInitScript(() => {
      const seen = { loading: false };
      (window as unknown as { invoicingLoading: typeof seen }).invoicingLoading = seen;
      new MutationObserver(() => {
        if (document.body?.textContent?.includes("RechnungsVardon wird geladen...")) seen.loading = true;
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(url("/rechnungsvardon"));
    await page.getByRole("heading", { name: "Office-Dashboard", level: 1 }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { invoicingLoading: { loading: boolean } }).invoicingLoading.loading)).toBe(true);
    expect(await page.getByText("RechnungsVardon wird geladen...").count()).toBe(0);
    const tiles = await page.locator(".rv-tile").evaluateAll((nodes) =>
      nodes.map((node) => [node.querySelector(".rv-tile-label")?.textContent, node.querySelector(".rv-tile-value")?.textContent]),
    );
    expect(tiles).toEqual([
      ["Nicht bezahlt", "1"],
      ["Rechnungen Entwurf", "1"],
      ["Überfällig", "1"],
      ["Offener Betrag", "119,00\u00a0€"],
      ["Kunden", "1"],
    ]);
    expect(await page.locator(".rv-task-badge").allTextContents()).toEqual(["Dringend", "Vor Versand"]);
    await page.screenshot({ path: join(screenshotDir, "invoicing-dashboard.png") });
  });

  it("in the view of all businesses shows one row per business and keeps the customers per business", async () => {
    const account = await readAccountData<StoredAccount>(page);
    const second = { ...account.businesses[0], id: "business-zwei", name: "Bäckerei Süd" };
    await writeAccountData(page, { ...account, businesses: [...account.businesses, second], activeBusinessId: "all-businesses" });
    await writeStore(await invoicingKey("business-zwei"), {
      customers: [customer("c-9", "Mühle"), customer("c-10", "Hof")],
      invoices: [invoiceRecord("009", "c-9", "sent", "2026-03-18")],
      quotes: [],
      documents: [],
      creditNotes: [],
      auditLog: [],
    });
    await openView("/rechnungsvardon/kunden");
    await page.getByRole("heading", { name: "Kunden ist nur pro Betrieb verfügbar" }).waitFor();
    expect(await page.getByRole("button", { name: "Neuer Kunde" }).count()).toBe(0);

    await openView("/rechnungsvardon");
    const rows = await page.locator(".rv-table tbody tr").evaluateAll((nodes) => nodes.map((row) => [...row.children].map((cell) => cell.textContent)));
    expect(rows).toEqual([
      [account.businesses[0].name, "1", "1", "1", "119,00\u00a0€", "1"],
      ["Bäckerei Süd", "1", "0", "0", "119,00\u00a0€", "2"],
    ]);
    await writeAccountData(page, { ...(await readAccountData<StoredAccount>(page)), activeBusinessId: "business-default" });
  });

  it("recognises the city of a postcode, saves the customer and finds it by muenchen", async () => {
    await openView("/rechnungsvardon/kunden");
    await page.getByRole("button", { name: "Neuer Kunde" }).click();
    const dialog = page.getByRole("dialog", { name: "Neuen Kunden anlegen" });
    await dialog.getByLabel("Firma", { exact: true }).fill("Weißwurst Manufaktur");
    await dialog.getByLabel("Vorname Kontaktperson").fill("Jana Luise");
    await dialog.getByLabel("Nachname Kontaktperson").fill("Roth");
    await dialog.getByLabel("PLZ").fill("80331");
    await dialog.getByText("Ort erkannt: München").waitFor();
    expect(await dialog.getByLabel("Ort").inputValue()).toBe("München");
    await page.screenshot({ path: join(screenshotDir, "invoicing-customer-dialog.png") });
    await dialog.getByRole("button", { name: "Kunden speichern" }).click();
    await page.getByText("Kunde gespeichert. Er ist sofort in Rechnungen auswählbar.").waitFor();
    expect(await page.getByRole("dialog").count()).toBe(0);

    await page.getByLabel("Kunden suchen").fill("muenchen");
    await page.getByText("1 von 2 Kunden gefunden.").waitFor();
    expect(await page.locator(".rv-table tbody tr td:first-child").allTextContents()).toEqual(["Weißwurst Manufaktur"]);
    expect(await page.locator(".rv-table tbody tr td:nth-child(2)").allTextContents()).toEqual(["Jana Luise Roth"]);
    const stored = await readInvoicing();
    expect(stored.customers[0]).toMatchObject({ companyName: "Weißwurst Manufaktur", contactName: "Jana Luise Roth", city: "München", postalCode: "80331" });
  });

  it("names the documents of a customer before deleting it and keeps them", async () => {
    const key = await invoicingKey("business-default");
    const data = await readInvoicing();
    await writeStore(key, {
      ...data,
      invoices: [...data.invoices, invoiceRecord("003", "c-1", "paid", "2026-03-05")],
      quotes: [{ id: "q-1", quoteNumber: "2025-050", customerId: "c-1", quoteDate: "2025-12-10", validUntil: "2026-01-09", note: "", items: [] }],
    });
    await openView("/rechnungsvardon/kunden");
    await page.getByRole("button", { name: "Brauhaus Kaiser löschen" }).click();
    const dialog = page.getByRole("dialog", { name: "Brauhaus Kaiser wirklich löschen?" });
    await dialog
      .getByText(
        "Dieser Kunde ist noch mit 3 Rechnung(en) und 1 Angebot(en) verknüpft. Diese Dokumente bleiben erhalten, zeigen danach aber keinen passenden Kunden mehr.",
      )
      .waitFor();
    await dialog.getByRole("button", { name: "Löschen" }).click();
    await page.getByText("Kunde gelöscht.").waitFor();
    const stored = await readInvoicing();
    expect(stored.customers.map((entry: { id: string }) => entry.id)).not.toContain("c-1");
    expect(stored.invoices).toHaveLength(3);
    expect(stored.quotes).toHaveLength(1);
  });

  it("pre-fills a customer read from a photo with warnings, in the error colour", async () => {
    relay = relayReply({
      ok: true,
      status: 200,
      payload: {
        ok: true,
        extraction: { companyName: "Kaffeerösterei Bohne", email: "info@bohne.de", postalCode: "10115", warnings: ["Hausnummer unleserlich"] },
      },
    });
    await openView("/rechnungsvardon/kunden");
    await page.getByRole("button", { name: "Neuer Kunde" }).click();
    const dialog = page.getByRole("dialog", { name: "Neuen Kunden anlegen" });
    await dialog.locator('input[type="file"]').setInputFiles(PHOTO);
    const status = dialog.locator(".rv-status");
    await status.getByText("Kundendaten vorbefüllt. Bitte markierte Hinweise prüfen.").waitFor();
    expect(await status.getAttribute("class")).toContain("rv-status-error");
    expect(await dialog.getByLabel("Firma", { exact: true }).inputValue()).toBe("Kaffeerösterei Bohne");
    expect(await dialog.getByLabel("Ort").inputValue()).toBe("Berlin");
    await dialog.getByText("Ort erkannt: Berlin").waitFor();
  });

  it.each([
    ["an answer that is no JSON", relayReply({ ok: true, status: 200, payload: "<html>Wartung</html>" })],
    ["an HTTP 500", relayReply({ ok: false, status: 500, payload: { ok: false, message: "Internal Server Error" } })],
    [
      "a time-out",
      (route: Route) =>
        route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: false, error: "Provider konnte nicht erreicht werden: Timeout was reached" }) }),
    ],
  ])("leaves the customer form as it was after %s", async (_, fake) => {
    relay = fake;
    await openView("/rechnungsvardon/kunden");
    await page.getByRole("button", { name: "Neuer Kunde" }).click();
    const dialog = page.getByRole("dialog", { name: "Neuen Kunden anlegen" });
    await dialog.getByLabel("Firma", { exact: true }).fill("Von Hand GmbH");
    await dialog.locator('input[type="file"]').setInputFiles(PHOTO);
    await dialog.getByText("Kundendaten konnten nicht gelesen werden. Bitte manuell eintragen.").waitFor();
    expect(await dialog.getByLabel("Firma", { exact: true }).inputValue()).toBe("Von Hand GmbH");
    expect(await dialog.getByLabel("Ort").inputValue()).toBe("");
  });

  it("saves a quote with a new customer, previews it isolated, writes its PDF and mails it", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    await openView("/rechnungsvardon/angebote");
    await page.getByText("Keine Angebote in März 2026.").waitFor();
    await page.getByRole("button", { name: "Neues Angebot" }).click();
    const editor = page.getByRole("dialog", { name: "Neues Angebot erstellen" });
    await editor.getByRole("button", { name: "+ Kunde direkt erstellen" }).click();
    await editor.getByLabel("Firma / Name").fill(hostile);
    await editor.getByLabel("E-Mail").fill("einkauf@kunde.de");
    await editor.getByLabel("PLZ").fill("50667");
    expect(await editor.getByLabel("Ort").inputValue()).toBe("Köln");
    expect(await editor.getByLabel("Angebotsnummer").inputValue()).toBe("2026-001");
    await page.screenshot({ path: join(screenshotDir, "invoicing-quote-editor.png") });
    await editor.locator(".rv-dialog-scroll").evaluate((scroll) => scroll.scrollTo(0, scroll.scrollHeight));
    await page.screenshot({ path: join(screenshotDir, "invoicing-quote-editor-items.png") });
    await editor.getByRole("button", { name: "Kunde und Angebot speichern" }).click();
    await page.getByText("Kunde und Angebot wurden gespeichert.").waitFor();

    const card = page.getByRole("listitem", { name: "Angebot 2026-001" });
    await card.getByText(`${hostile} · gültig bis 30.04.2026`).waitFor();
    await card.getByRole("button", { name: "Vorschau" }).click();
    const frame = page.locator("iframe.rv-preview-frame");
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-modals");
    expect(await frame.getAttribute("title")).toBe("Angebot 2026-001");
    const body = frame.contentFrame().locator("body");
    await body.getByText(hostile).first().waitFor();
    expect(await frame.contentFrame().locator("img[src=x]").count()).toBe(0);
    expect(alerts).toEqual([]);
    await page.screenshot({ path: join(screenshotDir, "invoicing-quote-preview.png") });

    await page.getByRole("dialog", { name: "Angebot 2026-001" }).getByRole("button", { name: "Drucken / PDF" }).click();
    await page.getByText("PDF angebot-2026-001.pdf wurde gespeichert.").waitFor();
    const pdfPath = join(host.home, "Downloads", "angebot-2026-001.pdf");
    expect(existsSync(pdfPath)).toBe(true);
    const text = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" });
    expect(text).toContain("2026-001");
    expect(text).toContain("Köln");
    await page.getByRole("button", { name: "Vorschau schließen" }).click();

    await card.getByRole("button", { name: "E-Mail" }).click();
    await page.getByText("PDF Angebot-2026-001.pdf wurde heruntergeladen. E-Mail wird geöffnet, bitte PDF anhängen.").waitFor();
    await expect.poll(() => mails.length, { timeout: 10_000 }).toBe(1);
    const mail = new URL(mails[0]);
    expect(mail.protocol).toBe("mailto:");
    expect(decodeURIComponent(mail.pathname)).toBe("einkauf@kunde.de");
    expect(mail.searchParams.get("subject")).toBe("Angebot 2026-001");
    expect(mail.searchParams.get("body")).toContain("anbei erhalten Sie unser Angebot 2026-001 über 535,50\u00a0€.");
    expect([...mail.searchParams.keys()]).toEqual(["subject", "body"]);
  });

  it("keeps a recipient with a query in it as one encoded address", async () => {
    const key = await invoicingKey("business-default");
    const data = await readInvoicing();
    const quote = data.quotes[0];
    await writeStore(key, {
      ...data,
      customers: data.customers.map((entry: { id: string }) => (entry.id === quote.customerId ? { ...entry, email: "a@b.de?cc=c@d.de" } : entry)),
    });
    await openView("/rechnungsvardon/angebote");
    await page.getByRole("listitem", { name: "Angebot 2026-001" }).getByRole("button", { name: "E-Mail" }).click();
    await page.locator(".rv-notice").waitFor();
    await expect.poll(() => mails.length, { timeout: 10_000 }).toBe(2);
    expect(mails[1].startsWith("mailto:a%40b.de%3Fcc%3Dc%40d.de?subject=")).toBe(true);
    const mail = new URL(mails[1]);
    expect([...mail.searchParams.keys()]).toEqual(["subject", "body"]);
  });

  it("says so when neither the host nor its opener opens the quote's mail draft", async () => {
    const refused = { status: 200, contentType: "application/json", body: JSON.stringify({ ok: false, error: "Kein Programm für mailto: gefunden" }) };
    const command = "**/__tolmek/invoke/open_external_target";
    const opener = "**/__tolmek/host/openUrl";
    const refuse = (route: Route) => route.fulfill(refused);
    await page.route(command, refuse);
    await page.route(opener, refuse);
    try {
      await page.waitForTimeout(1600); // past the mail guard of the draft before
      await openView("/rechnungsvardon/angebote");
      await page.getByRole("listitem", { name: "Angebot 2026-001" }).getByRole("button", { name: "E-Mail" }).click();
      await page.getByText("PDF Angebot-2026-001.pdf wurde heruntergeladen. E-Mail-Entwurf konnte nicht geöffnet werden. PDF bitte selbst per E-Mail senden.").waitFor();
    } finally {
      await page.unroute(command, refuse);
      await page.unroute(opener, refuse);
    }
  });

  it("converts the quote into the draft ENT-2026-001 and offers it again after the draft is gone", async () => {
    await openView("/rechnungsvardon/angebote");
    const card = page.getByRole("listitem", { name: "Angebot 2026-001" });
    await card.getByRole("button", { name: "In Rechnung umwandeln" }).click();
    await page.getByText("Angebot 2026-001 wurde als Rechnung ENT-2026-001 angelegt.").waitFor();
    await card.getByText("Dieses Angebot wurde in Rechnung ENT-2026-001 umgewandelt.").waitFor();
    expect(await card.getByRole("button", { name: "Rechnung wurde erstellt" }).isDisabled()).toBe(true);
    await card.getByText("Umgewandelt", { exact: true }).waitFor();
    const stored = await readInvoicing();
    const draft = stored.invoices.find((invoice: { invoiceNumber: string }) => invoice.invoiceNumber === "ENT-2026-001");
    expect(draft).toMatchObject({ status: "draft", invoiceDate: "2026-03-31", sourceQuoteId: stored.quotes[0].id });
    await page.screenshot({ path: join(screenshotDir, "invoicing-quotes.png") });

    // The draft is deleted from the invoice list; the quote then counts as open again.
    await writeStore(await invoicingKey("business-default"), {
      ...stored,
      invoices: stored.invoices.filter((invoice: { id: string }) => invoice.id !== draft.id),
    });
    await openView("/rechnungsvardon/angebote");
    await card.getByText("Noch offen", { exact: true }).waitFor();
    expect(await card.getByRole("button", { name: "In Rechnung umwandeln" }).isEnabled()).toBe(true);
  });
});

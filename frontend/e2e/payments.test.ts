// The payments view and the payment reminders in Chromium against the native host in serve mode,
// on a fixed clock (20 March 2026): the test statement written into the Downloads folder and read
// back, sure matches marked paid, a match whose invoice was cancelled meanwhile, PDF statements
// read by the provider (matched, slow, damaged), and reminders mailed and copied.
// Provider answers are faked by routing the relay command, mail drafts are caught at the command
// that opens them. Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import type { Browser, BrowserContext, Page, Route } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openAppPage, readStoredValue, signUpAndSetUp } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-payments-shots-"));
const NOW = new Date("2026-03-20T10:00:00+01:00");
const TEMPLATES_KEY = "tolmek.rechnungsvardon.reminderTemplates.v1";

type StoredValues = { storedValue(key: string): string | null; storeValue(key: string, value: string): Promise<void> };

interface RelayRequest {
  fields: Record<string, unknown>;
  files: Array<{ fileName: string }>;
}

type ProviderFake = (request: RelayRequest) => Promise<unknown> | unknown;

const answer = (payload: unknown, status = 200) => ({ ok: status < 300, status, payload, message: null });
const rowsAnswer = (transactions: unknown[]) => answer({ ok: true, extraction: { transactions } });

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

/** A sent invoice of the given net amount at 19 %. */
function invoice(sequence: string, customerId: string, net: number, invoiceDate: string, changes: Record<string, unknown> = {}) {
  return {
    id: `rv-inv-${sequence}`,
    customerId,
    invoiceNumber: `RE-2026-${sequence}`,
    draftNumber: `ENT-2026-${sequence}`,
    invoiceDate,
    serviceDate: invoiceDate,
    paymentTermsDays: 14,
    status: "sent",
    finalizedAt: `${invoiceDate}T09:00:00.000Z`,
    note: "",
    items: [{ id: `rv-item-${sequence}`, description: "Catering", quantity: 1, unitPrice: net, vatRate: 19 }],
    ...changes,
  };
}

const KAISER = customer("rv-cust-1", "Brauhaus Kaiser", { email: "buchhaltung@kaiser.example", contactName: "Jana Kaiser" });
const KRANICH = customer("rv-cust-2", "Atelier Kranich");

async function blankPdf(): Promise<Buffer> {
  const document = await PDFDocument.create();
  document.addPage([595, 842]);
  return Buffer.from(await document.save());
}

describe("payments view and reminders", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let provider: ProviderFake = () => answer({ ok: false, message: "Kein Kontoauszug." }, 422);
  const providerRequests: RelayRequest[] = [];
  const mails: string[] = [];

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const banner = () => page.locator('.job-banner[data-job="paymentMatch"]');
  const notice = () => page.locator(".rv-header .rv-notice");
  const info = () => page.locator(".pv-info");
  const fileInput = () => page.locator('input[type="file"][accept=".pdf,.jpg,.jpeg,.png,.csv,.txt"]');

  const stored = (key: string) => readStoredValue(page, key);
  const store = (key: string, value: unknown) =>
    page.evaluate(
      ([name, json]) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue(name, json),
      [key, typeof value === "string" ? value : JSON.stringify(value)] as const,
    );

  async function invoicingKey(): Promise<string> {
    const session = JSON.parse((await stored("ustva-vardon-local-session-v1")) ?? "null");
    return `ustva-vardon-local-account-data-v1:${session.userId}:rechnungsvardon:business-default`;
  }

  async function readInvoicing() {
    return JSON.parse((await stored(await invoicingKey())) ?? "null");
  }

  async function writeInvoices(invoices: unknown[]) {
    await store(await invoicingKey(), { customers: [KAISER, KRANICH], invoices, quotes: [], documents: [], creditNotes: [], auditLog: [] });
  }

  async function storedMatches() {
    return JSON.parse((await stored(`${await invoicingKey()}:payment-matches`)) ?? "null");
  }

  async function openPayments() {
    await page.goto(url("/rechnungsvardon/zahlungen"));
    await page.getByRole("heading", { name: "Zahlungseingänge prüfen" }).waitFor();
  }

  async function tabTexts(name: string) {
    await page.getByRole("tab", { name: new RegExp(`^${name}`) }).click();
    return page.locator('[role="tabpanel"] tbody tr').allInnerTexts();
  }

  async function shoot(name: string) {
    await page.screenshot({ path: join(screenshotDir, name) });
  }

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce" });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(host.baseUrl).origin });
    page = await openAppPage(context, host);
    await page.clock.setFixedTime(NOW);
    await page.route("**/__tolmek/invoke/post_desktop_provider_request", async (route: Route) => {
      const request = JSON.parse(route.request().postData() ?? "{}").request.payload.payload as RelayRequest;
      providerRequests.push(request);
      const value = await provider(request);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value }) });
    });
    await page.route("**/__tolmek/invoke/open_external_target", async (route) => {
      mails.push(JSON.parse(route.request().postData() ?? "{}").target);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: true }) });
    });
    await signUpAndSetUp(page, host.baseUrl, "Café Nord");
    await store("tolmek.desktopProviderUrl", "https://provider.example/api");
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("writes the test statement, matches it back, and marks exactly the sure matches paid", async () => {
    expect(host.native).toBe(true);
    await writeInvoices([
      invoice("001", KAISER.id, 1000, "2026-03-02"), // 1.190,00 €, due 16 March: overdue
      invoice("002", KRANICH.id, 500, "2026-03-10"), // 595,00 €
      invoice("003", KAISER.id, 200, "2026-03-12"), // 238,00 €
      invoice("009", KAISER.id, 100, "2026-03-12", { status: "finalized" }),
    ]);
    await openPayments();
    const tiles = await page.locator(".pv-tiles .rv-tile").evaluateAll((nodes) =>
      nodes.map((node) => [node.querySelector(".rv-tile-label")?.textContent, node.querySelector(".rv-tile-value")?.textContent]),
    );
    expect(tiles).toEqual([
      ["Nicht bezahlt", "3"],
      ["Überfällig", "1"],
      ["Offener Betrag", "2.023,00\u00a0€"],
    ]);
    await shoot("payments-open.png");

    await page.getByRole("button", { name: "Testdatei erzeugen" }).click();
    await expect.poll(() => notice().textContent()).toBe(
      "Test-Kontoauszug wurde erzeugt. Diese Datei kannst du direkt wieder bei Kontoauszug abgleichen hochladen.",
    );
    const testFile = join(host.home, "Downloads", "tolmek-zahlungseingaenge-test.txt");
    await expect.poll(() => existsSync(testFile)).toBe(true);
    const statement = readFileSync(testFile, "utf8");
    expect(statement).toContain("20.03.2026 GUTSCHRIFT Brauhaus Kaiser Rechnung RE-2026-001 +1.190,00 €\n");
    expect(statement).not.toContain("RE-2026-009");

    await fileInput().setInputFiles(testFile);
    expect(await info().textContent()).toBe(
      'Zahlungsabgleich für "tolmek-zahlungseingaenge-test.txt" wurde gestartet. Du kannst in der App weiterarbeiten.',
    );
    await banner().getByText("Zahlungseingänge geprüft").waitFor();
    expect(await banner().innerText()).toContain("3 mögliche Zahlungseingänge gefunden.");
    await page.locator('[role="tabpanel"] tbody tr').nth(2).waitFor();
    const rows = await page.locator('[role="tabpanel"] tbody tr').allInnerTexts();
    expect(rows.map((row) => row.replace(/\s+/g, " ").trim())).toEqual([
      expect.stringMatching(/^Position 3 .*Rechnung RE-2026-001 \+1\.190,00 € passt zu Rechnung RE-2026-001 Brauhaus Kaiser 16\.03\.2026 1\.190,00 € Rechnungsnummer \+ Betrag als bezahlt markieren$/),
      expect.stringMatching(/^Position 4 .*Atelier Kranich Zahlung Projekt 2 \+595,00 € passt zu Rechnung RE-2026-002 Atelier Kranich 24\.03\.2026 595,00 € Kunde \+ Betrag/),
      expect.stringMatching(/^Position 5 .*passt zu Rechnung RE-2026-003 .* Rechnungsnummer \+ Betrag/),
    ]);
    await shoot("payments-matches.png");

    // Invoice 003 is paid elsewhere before the user confirms: only 001 changes state.
    const before = await readInvoicing();
    before.invoices[2].status = "paid";
    await store(await invoicingKey(), before);
    await openPayments();
    expect(await page.getByRole("tab", { name: /^Gefundene Treffer/ }).getAttribute("aria-selected")).toBe("true");
    await page.getByRole("button", { name: "sichere Treffer als bezahlt markieren" }).click();
    await expect.poll(() => notice().textContent()).toBe("1 sichere Zahlungseingänge wurden als bezahlt markiert.");
    expect((await tabTexts("Bezahlt")).map((row) => row.split("\t")[0])).toEqual(["RE-2026-001", "RE-2026-003"]);
    await shoot("payments-paid.png");
    const after = await readInvoicing();
    expect(after.invoices.map((entry: { status: string }) => entry.status)).toEqual(["paid", "sent", "paid", "finalized"]);
    expect(after.auditLog[0]).toMatchObject({ action: "paid", entityId: "rv-inv-001" });
    expect((await storedMatches()).map((match: { invoice: { id: string } }) => match.invoice.id)).toEqual(["rv-inv-002"]);
  });

  it("removes a match whose invoice was cancelled meanwhile and says it was not marked paid", async () => {
    const data = await readInvoicing();
    Object.assign(data.invoices[1], { status: "cancelled", cancellationDate: "2026-03-19", cancellationReason: "Doppelt", cancelledAt: "2026-03-19T10:00:00.000Z" });
    await store(await invoicingKey(), data);
    await openPayments();
    await page.getByRole("button", { name: "als bezahlt markieren", exact: true }).click();
    await expect.poll(() => notice().textContent()).toBe("Rechnung RE-2026-002 ist nicht mehr offen und wurde nicht als bezahlt markiert.");
    expect(await storedMatches()).toEqual([]);
    expect((await readInvoicing()).invoices[1].status).toBe("cancelled");
    expect(await page.locator('[role="tabpanel"] tbody tr').innerText()).toBe("Noch kein Kontoauszug abgeglichen oder keine Treffer gefunden.");
  });

  it("matches a PDF statement by the provider's rows, refuses a second upload while one is read, and fails on a damaged PDF", async () => {
    await writeInvoices([invoice("004", KRANICH.id, 300, "2026-03-18"), invoice("005", KAISER.id, 150, "2026-03-19")]);
    await openPayments();
    const pdf = await blankPdf();
    let release: () => void = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    provider = async (request) => {
      const name = request.files[0]?.fileName;
      if (name === "kaputt.pdf") return answer({ ok: false, message: "Die Datei ist kein lesbares PDF." }, 422);
      if (name === "langsam.pdf") await released;
      return rowsAnswer([
        { date: "2026-03-19", partner: "Atelier Kranich", bookingText: "Überweisung", reference: "RE-2026-004", amount: 357 },
        { date: "2026-03-19", partner: "Atelier Kranich", bookingText: "Rückzahlung", amount: -357 },
      ]);
    };

    await fileInput().setInputFiles({ name: "auszug-maerz.pdf", mimeType: "application/pdf", buffer: pdf });
    await banner().getByText("1 mögliche Zahlungseingänge gefunden.").waitFor();
    expect(providerRequests.at(-1)?.files.map((file) => file.fileName)).toEqual(["auszug-maerz.pdf"]);
    expect((await page.locator('[role="tabpanel"] tbody tr').innerText()).replace(/\s+/g, " ")).toMatch(
      /^Position 1 2026-03-19 Atelier Kranich Überweisung RE-2026-004 357\.00 passt zu Rechnung RE-2026-004/,
    );

    await fileInput().setInputFiles({ name: "langsam.pdf", mimeType: "application/pdf", buffer: pdf });
    await banner().getByText("Zahlungseingänge werden geprüft").waitFor();
    await fileInput().setInputFiles({ name: "zweiter.csv", mimeType: "text/csv", buffer: Buffer.from("Rechnung RE-2026-005 +178,50 EUR\n") });
    expect(await info().textContent()).toBe(
      'Es läuft bereits ein Zahlungsabgleich. "zweiter.csv" wurde nicht gestartet; bitte nach dem Abschluss erneut hochladen.',
    );
    expect(await page.locator('[role="tabpanel"] tbody tr').innerText()).toBe("Noch kein Kontoauszug abgeglichen oder keine Treffer gefunden.");
    release();
    await banner().getByText("Zahlungseingänge geprüft").waitFor();
    expect(await banner().innerText()).toContain("langsam.pdf");
    await page.getByText("passt zu Rechnung RE-2026-004").waitFor();

    const invoicingBefore = await stored(await invoicingKey());
    await fileInput().setInputFiles({ name: "kaputt.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.7\nkaputt") });
    await banner().getByText("Zahlungsabgleich fehlgeschlagen").waitFor();
    expect(await banner().innerText()).toContain("Die Datei ist kein lesbares PDF.");
    expect(await storedMatches()).toEqual([]);
    expect(await page.locator('[role="tabpanel"] tbody tr').innerText()).toBe("Noch kein Kontoauszug abgeglichen oder keine Treffer gefunden.");
    expect(await stored(await invoicingKey())).toBe(invoicingBefore);
    await banner().getByRole("button", { name: "Zahlungsabgleich-Meldung schließen" }).click();
  });

  it("mails, copies and saves payment reminders", async () => {
    await openPayments();
    const reminders = page.getByRole("region", { name: "Rechnungen verwalten" });
    const rows = reminders.locator("tbody tr");
    expect(await rows.count()).toBe(2);
    await rows.nth(1).focus();
    await page.keyboard.press("Enter");
    await rows.nth(1).getByText("Textvorschau aktiv").waitFor();
    await reminders.getByRole("button", { name: "Letzte Mahnung" }).click();
    expect(await rows.nth(0).locator("td").nth(4).innerText()).toBe("Letzte Mahnung");

    const text = reminders.getByLabel("Erinnerungstext");
    const generated = await text.inputValue();
    expect(generated).toContain("leider konnten wir für Rechnung RE-2026-005 über 178,50\u00a0€, fällig am 02.04.2026, noch keinen Zahlungseingang feststellen.");
    const edited = `${generated}\n\nPS: Bitte überweisen Sie bis Freitag, Frau Kaiser.`;
    await text.fill(edited);

    await rows.nth(1).getByRole("button", { name: "E-Mail" }).click();
    await expect.poll(() => notice().textContent()).toBe("E-Mail für RE-2026-005 wurde vorbereitet.");
    const first = new URL(mails.at(-1)!);
    expect(decodeURIComponent(first.pathname)).toBe("buchhaltung@kaiser.example");
    expect(first.searchParams.get("subject")).toBe("Zahlungserinnerung RE-2026-005");
    expect(first.searchParams.get("body")).toBe(edited);

    // The clock stands still: the guard against double clicks swallows the next draft.
    const mailCount = mails.length;
    await rows.nth(0).getByRole("button", { name: "E-Mail" }).click();
    await expect.poll(() => notice().textContent()).toBe("Es wurde gerade ein E-Mail-Entwurf geöffnet. Bitte kurz warten und erneut versuchen.");
    expect(mails).toHaveLength(mailCount);
    await page.clock.setFixedTime(new Date(NOW.getTime() + 2000));
    await rows.nth(0).getByRole("button", { name: "E-Mail" }).click();
    await expect.poll(() => notice().textContent()).toBe("E-Mail für RE-2026-004 wurde ohne Empfänger vorbereitet.");
    const second = new URL(mails.at(-1)!);
    expect(second.pathname).toBe("");
    expect(second.searchParams.get("body")).toContain("leider konnten wir für Rechnung RE-2026-004 über 357,00\u00a0€, fällig am 01.04.2026,");
    expect(second.searchParams.get("body")).not.toContain("PS:");
    await rows.nth(1).getByText("Textvorschau aktiv").waitFor();
    expect(await text.inputValue()).toBe(edited);

    await reminders.getByRole("button", { name: "Text kopieren" }).click();
    await expect.poll(() => notice().textContent()).toBe("Zahlungserinnerung wurde kopiert.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(edited);
    // The panel's top just under the shell's bar.
    await reminders.evaluate((panel) => window.scrollBy(0, panel.getBoundingClientRect().top - 90));
    await shoot("payments-reminders.png");

    await reminders.getByRole("button", { name: "geänderten Text speichern" }).click();
    await expect.poll(() => notice().textContent()).toBe("Letzte Mahnung-Vorlage wurde gespeichert.");
    const templates = JSON.parse((await stored(TEMPLATES_KEY)) ?? "null");
    expect(Object.keys(templates)).toEqual(["friendly", "firm", "final"]);
    expect(templates.final).toContain("leider konnten wir für Rechnung {{rechnungsnummer}} über {{betrag}}, fällig am {{faelligkeit}},");
    expect(templates.final.endsWith("PS: Bitte überweisen Sie bis Freitag, Frau Kaiser.")).toBe(true);
    expect(await text.inputValue()).toBe(edited);
  });
  it("reads an ordinary bank CSV by its columns and finds the invoice it names", async () => {
    await writeInvoices([invoice("001", KAISER.id, 1000, "2026-03-02")]);
    await openPayments();
    const csv = [
      "Buchungstag;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Betrag;Währung",
      "20.03.2026;20.03.2026;Brauhaus Kaiser;Gutschrift;RE-2026-001;1.190,00;EUR",
      "21.03.2026;21.03.2026;Stadtwerke;Lastschrift;Strom März;-84,00;EUR",
    ].join("\r\n");
    await fileInput().setInputFiles({ name: "umsaetze-maerz.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
    await banner().getByText("Zahlungseingänge geprüft").waitFor();
    expect(await banner().innerText()).toContain("1 mögliche Zahlungseingänge gefunden.");
    const row = (await page.locator('[role="tabpanel"] tbody tr').allInnerTexts()).map((text) => text.replace(/\s+/g, " ").trim());
    expect(row).toEqual([expect.stringMatching(/^Position 1 .*passt zu Rechnung RE-2026-001 Brauhaus Kaiser .* Rechnungsnummer \+ Betrag/)]);
    await banner().getByRole("button", { name: "Zahlungsabgleich-Meldung schließen" }).click();
  });
});

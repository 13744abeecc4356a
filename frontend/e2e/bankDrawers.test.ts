// The bank page's drawers in Chromium against the native host in serve mode (a test HOME, no
// provider endpoint): receipts for outgoing bookings read locally or attached as proof, the
// preview and the editor it leads to, unlinking, incoming payments linked to a written invoice,
// booked from an external invoice file or as a mix, the bank edit, and a locked month.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { textPdf } from "../receipts/test-support/pdfFixtures";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

type Row = Record<string, unknown> & { id: string };
interface StoredData {
  activePeriodId: string;
  periods: Array<Row & { year: number; month: number; label: string }>;
  receipts: Row[];
  bankTransactions: Array<Row & { amount: number; status: string }>;
  salesEntries: Array<Row & { vatBreakdown: unknown[] }>;
  auditLog: Row[];
  [field: string]: unknown;
}
type StoredValues = { storedValue(key: string): string | null; storeValue(key: string, value: string): Promise<void> };

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-drawer-shots-"));
const euro = (text: string) => text.replace(/ €/g, "\u00a0€");

describe("the bank page's drawers against the native host", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let period: { year: number; month: number; label: string; id: string };
  let invoicingKey = "";

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const stored = () => readAccountData<StoredData>(page);
  const booking = async (id: string) => (await stored()).bankTransactions.find((candidate) => candidate.id === id)!;
  const date = (day: number) => `${period.year}-${String(period.month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
  const row = (text: string) => page.locator(".bk-table:not(.bk-recon-table) tbody tr").filter({ hasText: text });
  const drawer = (id: string): Locator => page.locator(`#${id}`);
  const openBank = async (query = "") => {
    await page.goto(url(`/kontoauszuege${query}`));
    await page.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();
  };
  const invoicing = () =>
    page.evaluate((key) => JSON.parse((window as unknown as { __tolmekData: StoredValues }).__tolmekData.storedValue(key)!), invoicingKey);
  const pdfFile = async (name: string, lines: string[]) => ({ name, mimeType: "application/pdf", buffer: Buffer.from(await textPdf([lines])) });

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Atelier Süd");
    const data = await stored();
    const active = data.periods.find((candidate) => candidate.id === data.activePeriodId)!;
    period = { year: active.year, month: active.month, label: active.label, id: active.id };
    const bank = (id: string, amount: number, bookingText: string, fields: Record<string, unknown> = {}) => ({
      id,
      periodId: period.id,
      date: date(14),
      bookingText,
      amount,
      status: amount < 0 ? "receipt_missing" : "new",
      ...fields,
    });
    await writeAccountData(page, {
      ...data,
      bankTransactions: [
        bank("b-abendrot", -119, "Lastschrift Abendrot", { partner: "Tischlerei Abendrot GmbH" }),
        bank("b-papier", -100, "Lastschrift Papier", { receiptId: "r-60" }),
        bank("b-kasse", -50, "Kartenzahlung Kasse"),
        bank("b-meier", 119, "Gutschrift Meier RE-2026-001", { partner: "Meier GmbH" }),
        bank("b-extern", 107, "Gutschrift Lindner"),
        bank("b-mix", 700.5, "Gutschrift Sammelkasse"),
      ],
      receipts: [
        {
          id: "r-60",
          periodId: period.id,
          supplier: "Papier AG",
          invoiceDate: date(10),
          grossAmount: 60,
          netAmount: 50.42,
          vatAmount: 9.58,
          vatRate: 19,
          status: "checked",
          bankAllocations: [{ id: "a-60", bankTransactionId: "b-papier", amount: 60, createdAt: new Date().toISOString() }],
        },
      ],
    });
    const invoicingData = {
      customers: [{ id: "c-meier", companyName: "Meier GmbH", contactName: "", email: "", street: "", postalCode: "", city: "", country: "Deutschland", paymentTermsDays: 14 }],
      invoices: [
        { id: "inv-1", customerId: "c-meier", invoiceNumber: "RE-2026-001", invoiceDate: date(2), serviceDate: date(2), paymentTermsDays: 14, status: "sent", note: "", items: [{ id: "i", description: "Beratung", quantity: 1, unitPrice: 100, vatRate: 19 }] },
        { id: "inv-2", customerId: "c-meier", invoiceNumber: "RE-2026-002", invoiceDate: date(3), serviceDate: date(3), paymentTermsDays: 14, status: "sent", note: "", items: [{ id: "j", description: "Material", quantity: 2, unitPrice: 200, vatRate: 7 }] },
      ],
      quotes: [],
      documents: [],
      creditNotes: [],
      auditLog: [],
    };
    // Written under the business's invoicing key, the way the invoicing store keeps it.
    invoicingKey = await page.evaluate(async (json) => {
      const values = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
      const dataKey = `ustva-vardon-local-account-data-v1:${JSON.parse(values.storedValue("ustva-vardon-local-session-v1")!).userId}`;
      const key = `${dataKey}:rechnungsvardon:${JSON.parse(values.storedValue(dataKey)!).activeBusinessId}`;
      await values.storeValue(key, json);
      return key;
    }, JSON.stringify(invoicingData));
  }, 90_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("reads a text PDF receipt locally for an outgoing booking and saves it at once", async () => {
    await openBank("?direction=outgoing&status=open");
    await row("Lastschrift Abendrot").getByRole("button", { name: "Manuell buchen" }).click();
    const assign = drawer("beleg-zu-abbuchung");
    await assign.waitFor();
    expect(await assign.getByLabel("Gesamtbetrag").inputValue()).toBe("119,00");
    const receipt = await pdfFile("abendrot.pdf", [
      "Tischlerei Abendrot GmbH",
      "Rechnung Nr. 2026-0815",
      `Datum 14.${String(period.month).padStart(2, "0")}.${period.year}`,
      "Netto 100,00 EUR",
      "MwSt 19 % 19,00 EUR",
      "Gesamtbetrag 119,00 EUR",
    ]);
    await assign.locator("label", { hasText: "+ Beleg" }).locator("input").setInputFiles(receipt);
    await assign.waitFor({ state: "detached", timeout: 60_000 });
    const data = await stored();
    expect(data.receipts[0]).toMatchObject({ fileName: "abendrot.pdf", grossAmount: 119, vatRate: 19, status: "checked" });
    expect((await booking("b-abendrot")).status).toBe("cleared");
    expect(data.auditLog[0]).toMatchObject({ entityType: "receipt", action: "created", reason: "Beleg zu Bankbuchung gespeichert" });
  }, 90_000);

  it("over-allocates a rest, then attaches a proof file and assigns the rest", async () => {
    await openBank("?direction=outgoing&status=open");
    await row("Lastschrift Papier").getByRole("button", { name: "+ Rest zuordnen" }).click();
    await page.getByRole("button", { name: /Neuen Beleg für Rest erfassen/ }).click();
    const assign = drawer("beleg-zu-abbuchung");
    const gross = assign.getByLabel("Gesamtbetrag");
    expect(await gross.inputValue()).toBe("40,00");
    await gross.fill("50");
    await assign.getByText(/Mit diesem neuen Beleg wäre die Bankbuchung überdeckt/).waitFor();
    expect(await assign.getByRole("button", { name: "Ohne Beleg buchen" }).isDisabled()).toBe(true);
    expect(await assign.locator(".bd-figures .bd-bad").textContent()).toBe(euro("Restbetrag: 10,00 €"));
    await page.screenshot({ path: join(screenshotDir, "receipt-assign-over-allocated.png") });

    await gross.fill("40,00");
    await assign.locator("label", { hasText: "Nachweis anhängen ohne KI" }).locator("input").setInputFiles(await pdfFile("quittung.pdf", ["Quittung Papier AG 40,00"]));
    await assign.getByText("Datei für Druckmappe: quittung.pdf").waitFor();
    await assign.getByText('Nachweis "quittung.pdf" wurde gespeichert. Werte bitte manuell prüfen und zuordnen.').first().waitFor();
    await assign.getByRole("button", { name: "Beleg zuordnen" }).click();
    await assign.waitFor({ state: "detached" });
    expect((await booking("b-papier")).status).toBe("cleared");
    expect((await stored()).receipts[0]).toMatchObject({ fileName: "quittung.pdf", grossAmount: 40 });
  }, 60_000);

  it("books an outgoing booking by hand without a receipt", async () => {
    await openBank("?direction=outgoing&status=open");
    await row("Kartenzahlung Kasse").getByRole("button", { name: "Manuell buchen" }).click();
    const assign = drawer("beleg-zu-abbuchung");
    await assign.getByRole("button", { name: "Ohne Beleg buchen" }).click();
    await assign.waitFor({ state: "detached" });
    expect(await booking("b-kasse")).toMatchObject({ status: "cleared", reviewNote: euro("Manuell ohne Beleg mit 19 % gebucht. Vorsteuer 7,98 €.") });
  }, 60_000);

  it("unlinks a receipt in the bank edit, and previews another which leads to its editor", async () => {
    await openBank("?direction=outgoing&status=all");
    await row("Lastschrift Papier").getByRole("button", { name: "Bearbeiten" }).click();
    const edit = drawer("bankbuchung-bearbeiten");
    await edit.getByText("Zugeordnete Belege").waitFor();
    await edit.locator(".bd-row").filter({ hasText: "Papier AG" }).first().getByRole("button", { name: "Zuordnung lösen" }).click();
    await expect.poll(async () => (await stored()).receipts.find((receipt) => receipt.id === "r-60")?.bankAllocations).toBeUndefined();
    expect((await booking("b-papier")).reviewNote).toContain("Belegzuordnung wurde gelöst.");
    await edit.getByRole("button", { name: "Abbrechen" }).click();

    await row("Lastschrift Abendrot").getByRole("button", { name: "Bearbeiten" }).click();
    await edit.locator(".bd-row").filter({ hasText: "abendrot.pdf" }).getByRole("button", { name: "Anzeigen" }).click();
    const preview = page.getByRole("dialog", { name: "Belegvorschau" });
    await preview.waitFor();
    await preview.getByRole("button", { name: "Bearbeiten" }).click();
    await page.waitForURL(url("/belege"));
    await page.locator("#beleg-formular").waitFor();
  }, 60_000);

  it("links a written invoice, shows it in the cell and under Gebucht, marks it paid, and unlinks it with ×", async () => {
    await openBank("?direction=incoming&status=open");
    await row("Gutschrift Meier").getByRole("button", { name: "Rechnung zuordnen" }).click();
    const incoming = drawer("rechnung-zu-eingang");
    await incoming.getByText("Wähle eine geschriebene Rechnung aus allen Monaten aus oder lade eine externe Rechnung hoch.").waitFor();
    const first = incoming.locator(".bd-candidate").first();
    expect(await first.textContent()).toContain("Vorschlag");
    expect(await first.textContent()).toContain("RE-2026-001");
    await page.screenshot({ path: join(screenshotDir, "incoming-payment-candidates.png") });
    await first.click();
    await incoming.waitFor({ state: "detached" });
    await page.getByRole("tab", { name: /^Gebucht/ }).click();
    await row("Gutschrift Meier").getByText(euro("RE-2026-001 (119,00 €)")).waitFor();
    expect((await invoicing()).invoices[0].status).toBe("paid");

    await row("Gutschrift Meier").getByRole("button", { name: "Zuordnung lösen" }).click();
    await expect.poll(async () => (await booking("b-meier")).status).toBe("new");
    expect((await booking("b-meier")).linkedInvoiceId).toBeUndefined();
    expect((await invoicing()).invoices[0].status).toBe("paid");
  }, 60_000);

  it("books an external text PDF invoice at its rate, and a payment as a mix", async () => {
    await openBank("?direction=incoming&status=open");
    await row("Gutschrift Lindner").getByRole("button", { name: "Rechnung zuordnen" }).click();
    const incoming = drawer("rechnung-zu-eingang");
    const chooser = page.waitForEvent("filechooser");
    await incoming.getByRole("button", { name: "Rechnung hochladen" }).click();
    await (await chooser).setFiles(
      await pdfFile("lindner.pdf", ["Atelier Süd", "Rechnung Nr. L-42", `Datum 12.${String(period.month).padStart(2, "0")}.${period.year}`, "Netto 100,00 EUR", "MwSt 7 % 7,00 EUR", "Gesamtbetrag 107,00 EUR"]),
    );
    await incoming.waitFor({ state: "detached", timeout: 60_000 });
    const data = await stored();
    expect(data.salesEntries.find((entry) => entry.id === "sale-bank-b-extern-document")?.vatBreakdown).toEqual([{ vatRate: 7, net: 100, vat: 7, gross: 107 }]);
    expect(await booking("b-extern")).toMatchObject({ status: "cleared", incomeDocumentSource: "upload", incomeDocumentFileName: "lindner.pdf" });

    await row("Gutschrift Sammelkasse").getByRole("button", { name: "Manuell buchen" }).click();
    await incoming.getByRole("button", { name: "Mix", exact: true }).click();
    await incoming.getByLabel("Brutto 19 %").fill("500");
    await incoming.getByLabel("Brutto 7 %").fill("200");
    await incoming.getByText(euro("Mix-Summe 700,00 € · Bankeingang 700,50 € · Differenz 0,50 €")).waitFor();
    await incoming.getByRole("button", { name: "Zahlungseingang buchen" }).click();
    await incoming.waitFor({ state: "detached" });
    expect((await stored()).salesEntries.find((entry) => entry.id === "sale-bank-b-mix-mixed")?.vatBreakdown).toHaveLength(2);
  }, 90_000);

  it("shows an incoming booking's sales rate in the bank edit and refuses a blank amount", async () => {
    await openBank("?direction=incoming&status=all");
    await row("Gutschrift Lindner").getByRole("button", { name: "Bearbeiten" }).click();
    const edit = drawer("bankbuchung-bearbeiten");
    await edit.waitFor();
    expect(await edit.getByRole("button", { name: "7 %", exact: true }).getAttribute("aria-pressed")).toBe("true");
    await page.screenshot({ path: join(screenshotDir, "bank-edit-incoming.png") });
    await edit.getByLabel("Betrag").fill("");
    await edit.getByRole("button", { name: "Änderungen speichern" }).click();
    await edit.getByText("Bitte einen gültigen Betrag eingeben.").waitFor();
    expect((await booking("b-extern")).amount).toBe(107);
  }, 60_000);

  it("drops the invoice link of a payment edited into an outgoing one, as a removed link; the invoice keeps its status", async () => {
    const current = await stored();
    const vogel = { id: "b-vogel", periodId: period.id, date: date(15), bookingText: "Gutschrift Vogel RE-2026-002", amount: 428, status: "new", partner: "Meier GmbH" };
    await writeAccountData(page, { ...current, bankTransactions: [...current.bankTransactions, vogel] });
    await openBank("?direction=incoming&status=open");
    await row("Gutschrift Vogel").getByRole("button", { name: "Rechnung zuordnen" }).click();
    const incoming = drawer("rechnung-zu-eingang");
    await incoming.getByPlaceholder("Rechnungsnummer, Kunde, Betrag...").fill("RE-2026-002");
    await incoming.locator(".bd-candidate").filter({ hasText: "RE-2026-002" }).first().click();
    await incoming.waitFor({ state: "detached" });
    expect(await booking("b-vogel")).toMatchObject({ linkedInvoiceId: "inv-2", incomeDocumentSource: "rechnungsvardon", status: "cleared" });
    expect((await invoicing()).invoices[1].status).toBe("paid");

    await openBank("?direction=incoming&status=all");
    await row("Gutschrift Vogel").getByRole("button", { name: "Bearbeiten" }).click();
    const edit = drawer("bankbuchung-bearbeiten");
    await edit.getByLabel("Betrag").fill("-428,00");
    await edit.getByRole("button", { name: "Änderungen speichern" }).click();
    await edit.waitFor({ state: "detached" });
    const edited = await booking("b-vogel");
    expect(edited).toMatchObject({ amount: -428, status: "receipt_missing" });
    for (const field of ["linkedInvoiceId", "linkedInvoiceNumber", "incomeDocumentSource"]) expect(edited).not.toHaveProperty(field);
    expect((await stored()).salesEntries.some((entry) => entry.id.startsWith("sale-bank-b-vogel-"))).toBe(false);
    expect((await invoicing()).invoices[1].status).toBe("paid");
    await openBank("?direction=outgoing&status=all");
    await row("Gutschrift Vogel").getByRole("button", { name: "Beleg fehlt" }).waitFor();
    await page.screenshot({ path: join(screenshotDir, "bank-edit-turned-outgoing.png") });
  }, 60_000);

  it("refuses every drawer action in a locked month with the guard text", async () => {
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      periods: current.periods.map((candidate) => (candidate.id === period.id ? { ...candidate, status: "submitted", lockedAt: new Date().toISOString() } : candidate)),
    });
    const refusal = (action: string) => `${action} ist nicht möglich, solange ${period.label} abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`;
    await openBank("?direction=incoming&status=all");
    await row("Gutschrift Meier").getByRole("button", { name: "Bearbeiten" }).click();
    const edit = drawer("bankbuchung-bearbeiten");
    await edit.getByRole("button", { name: "Änderungen speichern" }).click();
    await edit.getByText(refusal("Bankbuchung bearbeiten")).waitFor();
    await edit.getByRole("button", { name: "Abbrechen" }).click();

    await row("Gutschrift Meier").getByRole("button", { name: "Manuell buchen" }).click();
    const incoming = drawer("rechnung-zu-eingang");
    await incoming.getByRole("button", { name: "Zahlungseingang buchen" }).click();
    await incoming.getByText(refusal("Bankeingang als Umsatz übernehmen")).waitFor();
    await incoming.locator(".bd-candidate").first().click();
    await incoming.getByText(refusal("Rechnung mit Zahlungseingang verknüpfen")).waitFor();
    await incoming.getByRole("button", { name: "Schließen" }).click();

    await openBank("?direction=outgoing&status=all");
    await row("Lastschrift Papier").getByRole("button", { name: "Manuell buchen" }).click();
    const assign = drawer("beleg-zu-abbuchung");
    await assign.getByRole("button", { name: "Abbuchung ignorieren" }).click();
    await assign.getByText(refusal("Bankbuchung ignorieren")).first().waitFor();
    expect(await stored()).toMatchObject({ bankTransactions: current.bankTransactions });
  }, 60_000);
});

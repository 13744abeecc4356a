// E-invoices in Chromium against the native host in serve mode: received files uploaded on the
// receipts page (the XML of a hybrid invoice in CII syntax, a UBL invoice after a prepayment, a
// large file read without holding up the page, one over the limit refused), and a written invoice
// with gross prices whose Factur-X PDF, embedded XML and XRechnung file state the same cents.
// Screenshots land in TOLMEK_SCREENSHOT_DIR.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildFacturXXml } from "../invoicing/facturX";
import { customer as fixtureCustomer, invoice as fixtureInvoice, item, sender } from "../invoicing/test-support/eInvoiceFixtures";
import { invoiceTotals } from "../rules/invoices";
import { formatEuro } from "../data/money";
import { openAppPage, readAccountData, readStoredValue, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";
import { UBL_INVOICE_NAMESPACE, ublRootDeclarations } from "../documents/ublNamespaces";

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-einvoice-shots-"));

type StoredValues = { storedValue(key: string): string | null; storeValue(key: string, value: string): Promise<void> };

interface StoredReceipt {
  fileName?: string;
  supplier: string;
  status: string;
  grossAmount: number;
  netAmount: number;
  vatAmount: number;
  invoiceNumber?: string;
}

const UBL_NAMESPACES = ublRootDeclarations(UBL_INVOICE_NAMESPACE);

function ublInvoice(number: string, totals: string, lines = ""): string {
  return `<?xml version="1.0" encoding="UTF-8"?>
<Invoice ${UBL_NAMESPACES}>
  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>
  <cbc:ID>${number}</cbc:ID>
  <cbc:IssueDate>2026-12-03</cbc:IssueDate>
  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>M&#252;ller <![CDATA[& Partner]]> GmbH</cbc:Name></cac:PartyName></cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>Werkstatt Ost</cbc:Name></cac:PartyName></cac:Party></cac:AccountingCustomerParty>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">128.51</cbc:TaxAmount></cac:TaxTotal>
  <cac:LegalMonetaryTotal>${totals}</cac:LegalMonetaryTotal>
  ${lines}
</Invoice>`;
}

const PREPAID_TOTALS =
  '<cbc:LineExtensionAmount currencyID="EUR">676.35</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID="EUR">676.35</cbc:TaxExclusiveAmount>' +
  '<cbc:TaxInclusiveAmount currencyID="EUR">804.86</cbc:TaxInclusiveAmount><cbc:PrepaidAmount currencyID="EUR">1030.00</cbc:PrepaidAmount>' +
  '<cbc:PayableAmount currencyID="EUR">-225.14</cbc:PayableAmount>';

describe("e-invoices in the browser", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const areaMessage = () => page.locator(".rc-area-message");
  const upload = (name: string, content: string | Buffer) =>
    page.locator('input[aria-label="E-Rechnung hochladen"]').setInputFiles({ name, mimeType: "application/xml", buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) });
  const storedReceipt = async (fileName: string) =>
    (await readAccountData<{ receipts: StoredReceipt[] }>(page)).receipts.find((entry) => entry.fileName === fileName);
  const openReceipts = async () => {
    await page.goto(url("/belege"));
    await page.getByRole("heading", { name: "Belege und Rechnungen", level: 1 }).waitFor();
  };

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    context = await browser.newContext({ reducedMotion: "reduce", locale: "de-DE", timezoneId: "Europe/Berlin" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Werkstatt Ost");
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("keeps the XML of a hybrid invoice (CII syntax) as an open receipt instead of a receipt of 0,00 €", async () => {
    await openReceipts();
    const cii = buildFacturXXml(fixtureInvoice([item(2, 50, 19)], { invoiceNumber: "RE-2026-031" }), fixtureCustomer(), sender());
    await upload("factur-x.xml", cii);
    await expect.poll(() => areaMessage().textContent()).toBe("E-Rechnung konnte nicht sicher gelesen werden. Datei wurde als offener Beleg gespeichert.");
    const kept = await storedReceipt("factur-x.xml");
    expect(kept).toMatchObject({ supplier: "Nicht ausgelesen", status: "new" });
    expect(kept?.invoiceNumber).toBeUndefined();
  });

  it("books an invoice after a prepayment at its total, names the amount due and leaves it to be checked", async () => {
    await upload("anzahlung.xml", ublInvoice("RE-8841", PREPAID_TOTALS));
    await expect
      .poll(() => areaMessage().textContent())
      .toBe(
        'E-Rechnung "anzahlung.xml" wurde als Beleg angelegt. Bitte prüfen: Abweichung: Zahlbetrag -225,14\u00a0€ statt Rechnungsbetrag 804,86\u00a0€ (z. B. nach Anzahlung). Als Beleg zählt der Rechnungsbetrag; bitte prüfen.',
      );
    expect(await storedReceipt("anzahlung.xml")).toMatchObject({
      supplier: "Müller & Partner GmbH",
      invoiceNumber: "RE-8841",
      grossAmount: 804.86,
      netAmount: 676.35,
      vatAmount: 128.51,
      status: "new",
    });
    await page.screenshot({ path: join(screenshotDir, "einvoice-prepaid.png"), fullPage: true });
  });

  it("reads an e-invoice just under the size limit, and refuses a larger one", async () => {
    const line = (index: number) =>
      `<cac:InvoiceLine><cbc:ID>${index}</cbc:ID><cbc:InvoicedQuantity unitCode="C62">1</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID="EUR">1.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Teil ${index}</cbc:Name></cac:Item><cac:Price><cbc:PriceAmount currencyID="EUR">1.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>`;
    const lines: string[] = [];
    let size = 0;
    for (let index = 1; size < 9.5 * 1024 * 1024; index += 1) {
      lines.push(line(index));
      size += lines[lines.length - 1].length;
    }
    await openReceipts();
    // How long the page is held up while reading is measured in bench/, not here.
    const large = ublInvoice("RE-9000", '<cbc:TaxInclusiveAmount currencyID="EUR">804.86</cbc:TaxInclusiveAmount>', lines.join("\n"));
    await upload("gross.xml", large);
    await expect.poll(() => areaMessage().textContent(), { timeout: 60_000 }).toBe('E-Rechnung "gross.xml" wurde als Beleg angelegt.');
    expect(await storedReceipt("gross.xml")).toMatchObject({ grossAmount: 804.86, invoiceNumber: "RE-9000" });

    await upload("riesig.xml", Buffer.alloc(10 * 1024 * 1024 + 1, 0x20));
    await expect.poll(() => areaMessage().textContent()).toMatch(/^E-Rechnung ist größer als 10 MB und wird nicht gelesen\./);
    expect(await storedReceipt("riesig.xml")).toBeUndefined();
  });

  describe("a written invoice with gross prices", () => {
    // 1,25 × 200,01 € and 2 × 49,90 € typed gross at 19 %: the VAT groups from rounded line nets
    // came to 55,86 €, the printed page and the XRechnung file to 55,85 €.
    const items = [
      { id: "item-1", description: "Catering", quantity: 1.25, unitPrice: 200.01 / 1.19, vatRate: 19 },
      { id: "item-2", description: "Getränke", quantity: 2, unitPrice: 49.9 / 1.19, vatRate: 19 },
    ];
    const totals = invoiceTotals(items);
    const downloads = () => join(host.home, "Downloads");
    const downloaded = () => (existsSync(downloads()) ? readdirSync(downloads()).sort() : []);
    const waitForFile = async (name: string) => {
      for (let attempt = 0; attempt < 100 && !downloaded().includes(name); attempt += 1) await page.waitForTimeout(100);
      expect(downloaded()).toContain(name);
    };

    it("states the same net, VAT and gross in its PDF, its embedded XML and its XRechnung file", async () => {
      expect(totals).toEqual({ net: 293.96, vat: 55.85, gross: 349.81 });
      const account = await readAccountData<Record<string, unknown> & { company?: Record<string, unknown> }>(page);
      await writeAccountData(page, {
        ...account,
        company: {
          ...(account.company ?? {}),
          ownerName: "Erika Ost",
          contactEmail: "rechnung@werkstatt-ost.example",
          phone: "030 1234567",
          street: "Hauptstraße 12a",
          postalCode: "10115",
          city: "Berlin",
          vatId: "DE123456789",
          bankName: "Berliner Sparkasse",
          iban: "DE89 3704 0044 0532 0130 00",
        },
      });
      const userId = await page.evaluate(() => {
        const stored = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
        return JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null").userId as string;
      });
      const key = `ustva-vardon-local-account-data-v1:${userId}:rechnungsvardon:business-default`;
      expect(await readStoredValue(page, key)).not.toBeUndefined();
      const invoicing = {
        customers: [{ ...fixtureCustomer(), id: "c-1" }],
        invoices: ["000001", "000002"].map((id) => ({
          id,
          customerId: "c-1",
          invoiceNumber: `ENT-2026-${id}`,
          invoiceDate: "2026-12-02",
          serviceDate: "2026-12-02",
          paymentTermsDays: 14,
          status: "draft",
          note: "",
          items,
        })),
        quotes: [],
        documents: [],
        creditNotes: [],
        auditLog: [],
      };
      await page.evaluate(async ([storageKey, json]) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storeValue(storageKey, json), [key, JSON.stringify(invoicing)] as const);
      await page.goto(url("/rechnungsvardon/rechnungen"));
      await page.getByRole("region", { name: "Rechnungsliste" }).waitFor();

      await page.getByRole("row", { name: "Rechnung ENT-2026-000001" }).getByRole("button", { name: "Rechnung als PDF speichern" }).click();
      await page.getByRole("dialog", { name: "ENT-2026-000001 endgültig ausgeben?" }).getByRole("button", { name: "PDF erzeugen" }).click();
      await waitForFile("e-rechnung-re-2026-001.pdf");
      await page.getByRole("row", { name: "Rechnung ENT-2026-000002" }).getByRole("button", { name: "XML", exact: true }).click();
      await page.getByRole("dialog", { name: "ENT-2026-000002 endgültig ausgeben?" }).getByRole("button", { name: "XML erzeugen" }).click();
      await waitForFile("xrechnung-re-2026-002.xml");

      const pdfPath = join(downloads(), "e-rechnung-re-2026-001.pdf");
      const printed = execFileSync("pdftotext", ["-layout", pdfPath, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
      const euro = (amount: number) => formatEuro(amount).replace("\u00a0", " ");
      expect(printed).toContain(`Netto ${euro(totals.net)}`);
      expect(printed).toContain(`Umsatzsteuer ${euro(totals.vat)}`);
      expect(printed).toContain(`Brutto ${euro(totals.gross)}`);

      const folder = mkdtempSync(join(tmpdir(), "tolmek-facturx-"));
      execFileSync("pdfdetach", ["-saveall", "-o", folder, pdfPath]);
      const embedded = readFileSync(join(folder, "factur-x.xml"), "utf8");
      const value = (xml: string, name: string) => new RegExp(`<${name}(?: [^>]*)?>([^<]*)</${name}>`).exec(xml)?.[1];
      expect([value(embedded, "ram:TaxBasisTotalAmount"), value(embedded, "ram:TaxTotalAmount"), value(embedded, "ram:GrandTotalAmount")]).toEqual(["293.96", "55.85", "349.81"]);

      const xrechnung = readFileSync(join(downloads(), "xrechnung-re-2026-002.xml"), "utf8");
      expect([value(xrechnung, "cbc:TaxExclusiveAmount"), value(xrechnung, "cbc:TaxAmount"), value(xrechnung, "cbc:TaxInclusiveAmount")]).toEqual(["293.96", "55.85", "349.81"]);
    });
  });
});

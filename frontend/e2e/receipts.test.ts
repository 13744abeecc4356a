// The receipts page in Chromium against the native host in serve mode (a test HOME, no provider
// endpoint): filters from the address, uploading receipts into the month's folder, the month's
// inbox, an e-invoice PDF, the editor with a mixed receipt and a duplicate, the previews of stored
// originals (never run, never navigated to), the pending edit from another page and the view of
// all businesses; then the browser road without a host, where originals open from Blob addresses.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { textPdf } from "../receipts/test-support/pdfFixtures";
import { decideAllTours, openAppPage, readAccountData, readStoredValue, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { dataHarnessScript } from "./support/pageScripts";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

interface StoredReceipt {
  id: string;
  periodId: string;
  supplier: string;
  status: string;
  fileName?: string;
  attachmentId?: string;
  attachmentFingerprint?: string;
  [field: string]: unknown;
}

interface StoredData {
  activePeriodId: string;
  activeBusinessId: string;
  periods: Array<{ id: string; year: number; month: number; businessId: string; label: string }>;
  businesses: Array<Record<string, unknown> & { id: string; name: string }>;
  receipts: StoredReceipt[];
  bankTransactions: unknown[];
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-receipts-shots-"));

const MONTH_SLUGS = ["januar", "februar", "maerz", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "dezember"];

/** Every file below a folder, as paths relative to it; none when the folder is missing. */
function filesBelow(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name).slice(folder.length + 1))
    .sort();
}

function receipt(periodId: string, fields: Partial<StoredReceipt> & { id: string; supplier: string }): StoredReceipt {
  return {
    periodId,
    invoiceDate: "",
    grossAmount: 0,
    netAmount: 0,
    vatAmount: 0,
    vatRate: 19,
    status: "new",
    ...fields,
  };
}

/** A PNG of printed lines, drawn by the page itself. */
async function printedPng(page: Page, lines: string[]): Promise<Buffer> {
  const base64 = await page.evaluate((text) => {
    const canvas = document.createElement("canvas");
    canvas.width = 720;
    canvas.height = 80 + text.length * 60;
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = "#000";
    context.font = "40px sans-serif";
    text.forEach((line, index) => context.fillText(line, 30, 70 + index * 60));
    return canvas.toDataURL("image/png").split(",")[1];
  }, lines);
  return Buffer.from(base64, "base64");
}

const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="#0c8a7e"/><script>document.title="ran"</script></svg>';

describe("receipts page against the native host", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let periodId: string;
  let monthFolder: (leaf: string) => string;

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const rows = () => page.locator(".rc-table tbody tr");
  const areaMessage = () => page.locator(".rc-area-message");
  const openReceipts = async (path = "/belege") => {
    await page.goto(url(path));
    await page.getByRole("heading", { name: "Belege und Rechnungen", level: 1 }).waitFor();
  };
  const stored = async () => readAccountData<StoredData>(page);

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Werkstatt Ost");
    const data = await stored();
    periodId = data.activePeriodId;
    const period = data.periods.find((candidate) => candidate.id === periodId)!;
    const root = (await readStoredValue(page, "tolmek.desktopVaultRoot")) ?? "";
    expect(root).not.toBe("");
    const month = `${String(period.month).padStart(2, "0")}-${MONTH_SLUGS[period.month - 1]}`;
    monthFolder = (leaf) => join(root, "betriebe", "werkstatt-ost", "belege", leaf, String(period.year), month);
  }, 60_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("reads the state and closing filters from the address", async () => {
    await writeAccountData(page, {
      ...(await stored()),
      receipts: [
        receipt(periodId, { id: "r-private", supplier: "Kino", grossAmount: 12, status: "not_deductible" }),
        receipt(periodId, { id: "r-mixed", supplier: "Großmarkt", grossAmount: 30, vatRate: "mixed" }),
        receipt(periodId, { id: "r-open", supplier: "Werkzeughandel", grossAmount: 50, netAmount: 42.02, vatAmount: 7.98 }),
      ],
    });
    await openReceipts("/belege?status=private");
    expect(await rows().locator("td:nth-child(2) strong").allTextContents()).toEqual(["Kino"]);
    expect(await page.locator('.rc-filter[aria-pressed="true"]').textContent()).toBe("Privat1");

    await openReceipts("/belege?issue=mixed");
    const notice = page.locator(".rc-closing-filter");
    expect(await notice.locator("span").textContent()).toBe(
      "Abschlussfilter aktiv: Es werden nur gemischte Belege ohne abgeschlossene fachliche Prüfung oder vollständige Steueraufteilung gezeigt.",
    );
    expect(await page.locator('.rc-filter[aria-pressed="true"]').textContent()).toBe("Alle Belege3");
    expect(await rows().locator("td:nth-child(2) strong").allTextContents()).toEqual(["Großmarkt"]);
    await page.locator(".rc-filter", { hasText: /^Offen/ }).click();
    await notice.waitFor({ state: "detached" });
    expect(await rows().count()).toBe(2);
  });

  it("uploads receipts into the month's folder and skips a file uploaded twice", async () => {
    await writeAccountData(page, { ...(await stored()), receipts: [] });
    await openReceipts();
    const pdf = Buffer.from(await textPdf([["Papierhaus Lindner", "Rechnung Nr. 2026-118", "Rechnungsdatum 03.12.2026", "Summe 119,00 EUR", "MwSt 19 % 19,00"]]));
    const photo = await printedPng(page, ["Baumarkt Kessler", "Summe 23,80 EUR"]);
    await page.locator('input[aria-label="Belege hochladen"]').setInputFiles([
      { name: "lindner.pdf", mimeType: "application/pdf", buffer: pdf },
      { name: "kessler.png", mimeType: "image/png", buffer: photo },
      { name: "lindner-nochmal.pdf", mimeType: "application/pdf", buffer: pdf },
    ]);
    await page.locator(".rc-upload-running").waitFor();
    expect(await page.locator(".rc-upload-running strong").textContent()).toBe("Belege werden gelesen...");
    await page.locator(".job-banner").first().waitFor();
    await page.screenshot({ path: join(screenshotDir, "receipts-upload-running.png") });
    await expect.poll(() => areaMessage().textContent(), { timeout: 90_000 }).toContain(" 1 bereits vorhandene Beleg(e) wurden übersprungen.");
    await page.locator(".rc-upload-running").waitFor({ state: "detached" });
    expect((await stored()).receipts).toHaveLength(2);
    expect(await rows().count()).toBe(2);
    const processed = filesBelow(monthFolder("verarbeitet"));
    expect(processed.some((name) => name.endsWith(".pdf"))).toBe(true);
    expect(processed.some((name) => name.endsWith(".png"))).toBe(true);
  }, 120_000);

  it("lists files put into the month's inbox and reads them into the processed or error folder", async () => {
    const inbox = monthFolder("eingang");
    mkdirSync(inbox, { recursive: true });
    writeFileSync(join(inbox, "tankstelle.pdf"), await textPdf([["Tankstelle Nordring", "Rechnung 77-12", "Datum 04.12.2026", "Summe 64,26 EUR"]]));
    writeFileSync(join(inbox, "quittung.pdf"), await textPdf([["Kiosk am Markt", "Beleg 5511", "Datum 05.12.2026", "Summe 7,14 EUR"]]));
    await openReceipts();
    await page.getByRole("button", { name: "Neue Belege prüfen" }).click();
    await expect.poll(() => page.locator(".rc-inbox-files").textContent().catch(() => "")).toMatch(/^(quittung|tankstelle)\.pdf \(\d+ KB\) · (quittung|tankstelle)\.pdf \(\d+ KB\)$/);
    // The file list may show a moment before the status line has caught up on a busy machine.
    await expect.poll(() => page.locator(".rc-inbox").getAttribute("class")).toContain("is-waiting");
    await expect.poll(() => page.locator(".rc-inbox-status").textContent()).toMatch(/^2 neue Datei\(en\) im Eingangsordner für .+ · Werkstatt Ost gefunden\.$/);
    await page.screenshot({ path: join(screenshotDir, "receipts-inbox-waiting.png") });

    const before = (await stored()).receipts.length;
    await page.getByRole("button", { name: "Jetzt auslesen" }).click();
    await expect.poll(async () => (await stored()).receipts.length, { timeout: 90_000 }).toBe(before + 2);
    await expect.poll(() => filesBelow(inbox), { timeout: 30_000 }).toEqual([]);
    const moved = [...filesBelow(monthFolder("verarbeitet")), ...filesBelow(monthFolder("fehler"))];
    expect(moved.filter((name) => /tankstelle|quittung/.test(name))).toHaveLength(2);
    await expect.poll(() => page.locator(".rc-inbox-status").textContent(), { timeout: 30_000 }).toMatch(/^Keine neuen Dateien im Eingangsordner/);
  }, 150_000);

  it("shows a file of the inbox that cannot be read with its reason and leaves it there", async () => {
    const inbox = monthFolder("eingang");
    mkdirSync(inbox, { recursive: true });
    const elsewhere = mkdtempSync(join(tmpdir(), "tolmek-receipts-elsewhere-"));
    writeFileSync(join(elsewhere, "fremd.pdf"), await textPdf([["Fremder Beleg", "Summe 1,00 EUR"]]));
    // A link planted in the inbox is never followed.
    symlinkSync(join(elsewhere, "fremd.pdf"), join(inbox, "verknuepft.pdf"));
    try {
      await openReceipts();
      await page.getByRole("button", { name: "Neue Belege prüfen" }).click();
      const warnings = page.getByRole("list", { name: "Nicht lesbare Dateien" }).locator("li");
      await expect.poll(() => warnings.allTextContents()).toEqual([
        "verknuepft.pdf: Beleg-Datei konnte nicht gelesen werden: Too many levels of symbolic links",
      ]);
      expect(await page.getByRole("button", { name: "Jetzt auslesen" }).isDisabled()).toBe(true);
      await page.locator(".rc-inbox").screenshot({ path: join(screenshotDir, "receipts-inbox-unreadable.png") });
    } finally {
      rmSync(join(inbox, "verknuepft.pdf"));
      rmSync(elsewhere, { recursive: true, force: true });
    }
  });

  it("keeps an e-invoice PDF as an open receipt and shows the open ones", async () => {
    await openReceipts();
    const pdf = Buffer.from(await textPdf([["E-Rechnung Stadtwerke", "Summe 59,50"]]));
    await page.locator('input[aria-label="E-Rechnung hochladen"]').setInputFiles({ name: "stadtwerke.pdf", mimeType: "application/pdf", buffer: pdf });
    await expect
      .poll(() => areaMessage().textContent())
      .toBe("PDF-E-Rechnung wurde gespeichert. Eingebettete XML bitte aktuell separat hochladen oder den Beleg manuell prüfen.");
    expect(await page.locator('.rc-filter[aria-pressed="true"]').textContent()).toMatch(/^Offen\d+$/);
    const kept = (await stored()).receipts.find((entry) => entry.fileName === "stadtwerke.pdf");
    expect(kept).toMatchObject({ status: "new", source: "upload" });
  });

  it("edits a mixed receipt with its pre-save check and refuses a duplicate", async () => {
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      receipts: [
        receipt(periodId, { id: "r-bistro", supplier: "Bistro Hafen", invoiceNumber: "B-77", invoiceDate: "2026-12-02", grossAmount: 22.6, netAmount: 20, vatAmount: 2.6, vatRate: "mixed", status: "checked" }),
        ...current.receipts,
      ],
    });
    await openReceipts();
    await page.getByRole("button", { name: "+ Manuell erfassen" }).click();
    const editor = page.locator("#beleg-formular");
    await editor.getByLabel("Lieferant").fill("Bistro Hafen");
    await editor.getByLabel("Rechnungsdatum").fill("2026-12-02");
    await editor.getByLabel("Rechnungsnummer optional").fill("B-77");
    await editor.getByRole("button", { name: "Mix" }).click();
    await editor.getByLabel("Brutto 7 %").fill("10,70");
    await editor.getByLabel("Brutto 19 %").fill("11,90");
    expect(await editor.locator(".rc-split-line").allTextContents()).toEqual([
      "0 % Anteil: 0,00\u00a0€",
      "7 % Anteil: 10,00\u00a0€ netto + 0,70\u00a0€ USt = 10,70\u00a0€",
      "19 % Anteil: 10,00\u00a0€ netto + 1,90\u00a0€ USt = 11,90\u00a0€",
    ]);
    expect(await editor.locator(".rc-check .wa-badge").textContent()).toBe("manuell bestätigt");
    await editor.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(screenshotDir, "receipts-editor-mixed.png") });
    await editor.getByRole("button", { name: "Beleg speichern" }).click();
    expect(await editor.locator(".rc-editor-message").textContent()).toBe(
      "Beleg nicht gespeichert: Bereits vorhanden (B-77). Grund: gleiche Rechnungsnummer, gleicher Lieferant, gleiches Datum und gleicher Bruttobetrag.",
    );
    await editor.getByLabel("Rechnungsnummer optional").fill("B-78");
    await editor.getByRole("button", { name: "Beleg speichern" }).click();
    await editor.waitFor({ state: "detached" });
    const saved = (await stored()).receipts.find((entry) => entry.invoiceNumber === "B-78");
    expect(saved).toMatchObject({ grossAmount: 22.6, netAmount: 20, vatAmount: 2.6, vatRate: "mixed", status: "checked" });
  });

  it("books a receipt without the bank in the manual booking drawer", async () => {
    await openReceipts();
    const row = rows().filter({ hasText: "B-78" });
    await row.getByRole("button", { name: "B", exact: true }).click();
    const drawer = page.getByRole("dialog", { name: "Eingangsrechnung buchen" });
    await drawer.getByRole("button", { name: /Kreditkarte/ }).click();
    await drawer.getByLabel("Notiz optional").fill("Firmenkarte");
    await page.screenshot({ path: join(screenshotDir, "receipts-manual-booking.png") });
    await drawer.getByRole("button", { name: "Buchen" }).click();
    await drawer.waitFor({ state: "detached" });
    expect(await areaMessage().textContent()).toBe("Beleg wurde als Kreditkarte gebucht.");
    expect(await row.locator("td").first().textContent()).toBe("Manuell gebucht");
  });

  it("previews stored originals as images or a page image and hands other files to the host", async () => {
    const root = await readStoredValue(page, "tolmek.desktopVaultRoot");
    const pdf = Array.from(await textPdf([["Originalrechnung Seite 1", "Summe 10,00"]]));
    const photo = Array.from(await printedPng(page, ["WEBP"]));
    const webp = Array.from(
      Buffer.from(
        await page.evaluate(async () => {
          const canvas = document.createElement("canvas");
          canvas.width = 160;
          canvas.height = 90;
          const context = canvas.getContext("2d")!;
          context.fillStyle = "#d2452c";
          context.fillRect(0, 0, 160, 90);
          return canvas.toDataURL("image/webp").split(",")[1];
        }),
        "base64",
      ),
    );
    expect(photo.length).toBeGreaterThan(0);
    const files = [
      { name: "foto.webp", mimeType: "", bytes: webp },
      { name: "logo.svg", mimeType: "image/svg+xml", bytes: Array.from(Buffer.from(SVG)) },
      { name: "original.pdf", mimeType: "application/pdf", bytes: pdf },
      { name: "vertrag.docx", mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document", bytes: Array.from(Buffer.from("PK\u0003\u0004docx")) },
    ];
    const records: Array<{ id: string; file_name: string; absolute_path: string }> = [];
    for (const file of files) {
      records.push(
        await page.evaluate(
          ([args]) => (window as unknown as { __TOLMEK__: { invoke(name: string, args: unknown): Promise<never> } }).__TOLMEK__.invoke("save_local_vault_file", args),
          [
            {
              rootPath: root,
              receiptContext: null,
              id: `receipt-e2e-${file.name.replace(/\W/g, "-")}`,
              kind: "receipt",
              fileName: file.name,
              mimeType: file.mimeType,
              createdAt: new Date().toISOString(),
              bytes: file.bytes,
            },
          ] as const,
        ),
      );
    }
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      receipts: [
        ...records.map((record) => receipt(periodId, { id: `r-${record.id}`, supplier: `Vorschau ${record.file_name}`, fileName: record.file_name, attachmentId: record.id, grossAmount: 10 })),
        ...current.receipts,
      ],
    });
    const opened: unknown[] = [];
    await page.route("**/__tolmek/invoke/open_file_path", async (route) => {
      opened.push(route.request().postDataJSON());
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: true }) });
    });
    await openReceipts();
    const startUrl = page.url();
    const preview = page.getByRole("dialog", { name: "Belegvorschau" });
    const openPreview = async (fileName: string) => {
      await rows().filter({ hasText: `Vorschau ${fileName}` }).getByRole("button", { name: "Beleg ansehen" }).click();
      await preview.waitFor();
    };
    const closePreview = async () => {
      await preview.getByRole("button", { name: "Belegvorschau schließen" }).click();
      await preview.waitFor({ state: "detached" });
    };
    const imageWidth = (selector: string) =>
      preview.locator(selector).evaluate(async (image: HTMLImageElement) => {
        await image.decode().catch(() => undefined);
        return image.naturalWidth;
      });

    for (const name of ["foto.webp", "logo.svg"]) {
      await openPreview(name);
      expect(await imageWidth("img.rc-original-image")).toBeGreaterThan(0);
      await closePreview();
    }
    expect(await page.title()).not.toBe("ran");

    await openPreview("original.pdf");
    await preview.locator("img.rc-original-page").waitFor({ timeout: 30_000 });
    expect(await imageWidth("img.rc-original-page")).toBeGreaterThan(0);
    expect(await preview.locator("img.rc-original-page").getAttribute("src")).toMatch(/^blob:/);
    await page.screenshot({ path: join(screenshotDir, "receipts-preview-pdf.png") });
    await closePreview();

    await openPreview("vertrag.docx");
    expect(await preview.locator("img, object, iframe, embed").count()).toBe(0);
    await preview.getByRole("button", { name: "Originaldatei herunterladen" }).click();
    await expect.poll(() => opened.length).toBe(1);
    const docx = records.find((record) => record.file_name === "vertrag.docx")!;
    expect(opened).toEqual([{ path: docx.absolute_path }]);
    await closePreview();
    expect(page.url()).toBe(startUrl);
    expect(context.pages()).toHaveLength(1);
  }, 90_000);

  it("opens the editor of the receipt another page asked for", async () => {
    const current = await stored();
    const target = current.receipts.find((entry) => entry.invoiceNumber === "B-77")!;
    await page.evaluate((id) => sessionStorage.setItem("tolmek:pending-receipt-edit-id", id), target.id);
    await openReceipts();
    const editor = page.locator("#beleg-formular");
    await editor.waitFor();
    expect(await editor.getByLabel("Rechnungsnummer optional").inputValue()).toBe("B-77");
    expect(await editor.locator(".rc-editor-message").textContent()).toBe("Beleg geladen. Werte korrigieren und danach speichern.");
    expect(await page.evaluate(() => sessionStorage.getItem("tolmek:pending-receipt-edit-id"))).toBeNull();
  });

  it("shows the single-business notice in the view of all businesses", async () => {
    const current = await stored();
    const second = { ...current.businesses[0], id: "business-lager", name: "Lager Süd" };
    const month = current.periods.find((period) => period.id === periodId)!;
    await writeAccountData(page, {
      ...current,
      businesses: [...current.businesses, second],
      periods: [...current.periods, { ...month, id: `business-lager-${periodId}`, businessId: "business-lager" }],
      activeBusinessId: "all-businesses",
    });
    await page.goto(url("/belege"));
    await page.getByRole("heading", { name: "Belege ist in der Gesamtansicht gesperrt." }).waitFor();
    expect(await page.locator(".rc-page").count()).toBe(0);
    await writeAccountData(page, current);
  });
});

describe("receipts page in a browser without host", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    [host, browser] = await Promise.all([startHost({ staticOnly: true }), launchChromium()]);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.addInitScript({ content: await dataHarnessScript() });
    await page.goto(new URL("/", host.baseUrl).toString());
    await page.getByRole("button", { name: "Konto anlegen", exact: true }).click();
    await page.getByLabel("Firmenname").fill("Atelier West");
    await page.getByLabel("E-Mail", { exact: true }).fill(`browser-${Date.now()}@example.de`);
    await page.getByLabel("Passwort", { exact: true }).fill("geheim1");
    await page.getByRole("button", { name: "Konto anlegen und starten" }).click();
    await page.waitForURL(/\/dashboard$/);
    const dialog = page.getByRole("dialog", { name: "Speicherort einrichten" });
    await dialog.waitFor();
    await decideAllTours(page);
    await dialog.getByRole("button", { name: /Empfohlen/ }).click();
    await page.getByRole("button", { name: "Speicherort verwenden" }).click();
    await dialog.waitFor({ state: "detached" });
  }, 60_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("opens an image and a PDF from Blob addresses in a new tab", async () => {
    const png = (await printedPng(page, ["Original"])).toString("base64");
    const pdf = Buffer.from(await textPdf([["Rechnung im Browser"]])).toString("base64");
    await page.evaluate(
      async (records) => {
        const database = await new Promise<IDBDatabase>((resolve, reject) => {
          const request = indexedDB.open("ustva-vardon-files", 1);
          request.onupgradeneeded = () => request.result.createObjectStore("attachments", { keyPath: "id" });
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        const transaction = database.transaction("attachments", "readwrite");
        for (const record of records) transaction.objectStore("attachments").put(record);
        await new Promise((resolve) => (transaction.oncomplete = resolve));
        database.close();
      },
      [
        { id: "receipt-browser-png", kind: "receipt", fileName: "beleg.png", mimeType: "image/png", size: 100, createdAt: "2026-12-01T10:00:00.000Z", dataUrl: `data:image/png;base64,${png}` },
        { id: "receipt-browser-pdf", kind: "receipt", fileName: "beleg.pdf", mimeType: "application/pdf", size: 100, createdAt: "2026-12-01T10:00:00.000Z", dataUrl: `data:application/pdf;base64,${pdf}` },
      ],
    );
    const data = await readAccountData<StoredData>(page);
    await writeAccountData(page, {
      ...data,
      receipts: [
        receipt(data.activePeriodId, { id: "r-png", supplier: "Bild", fileName: "beleg.png", attachmentId: "receipt-browser-png", grossAmount: 5 }),
        receipt(data.activePeriodId, { id: "r-pdf", supplier: "Dokument", fileName: "beleg.pdf", attachmentId: "receipt-browser-pdf", grossAmount: 5 }),
      ],
    });
    await page.goto(new URL("/belege", host.baseUrl).toString());
    const preview = page.getByRole("dialog", { name: "Belegvorschau" });
    for (const supplier of ["Bild", "Dokument"]) {
      await page.locator(".rc-table tbody tr").filter({ hasText: supplier }).getByRole("button", { name: "Beleg ansehen" }).click();
      const [tab] = await Promise.all([context.waitForEvent("page"), preview.getByRole("button", { name: "Original öffnen" }).click()]);
      expect(tab.url()).toMatch(/^blob:http:\/\/127\.0\.0\.1:\d+\//);
      await tab.close();
      await preview.getByRole("button", { name: "Belegvorschau schließen" }).click();
      await preview.waitFor({ state: "detached" });
    }
    expect(page.url()).toMatch(/\/belege$/);
  });
});

// The export view in Chromium against the native host in serve mode (a test HOME): each CSV and the
// JSON file written into Downloads, the print pack refused without statements and then built from a
// PDF statement imported on the bank page, the mail to the tax advisor handed to the system's mail
// program, and the CSVs of the view of all businesses.
// Screenshots land in TOLMEK_SCREENSHOT_DIR (a temporary folder unless set).
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { addBusiness, selectPeriod } from "../data/businesses";
import type { AppData, BankTransaction, Receipt, SalesEntry } from "../data/types";
import { reconciliationCsv, recordsCsv } from "../exports/exportData";
import { textPdf } from "../receipts/test-support/pdfFixtures";
import { openAppPage, readAccountData, signUpAndSetUp, writeAccountData } from "./support/appPages";
import { launchChromium } from "./support/chromium";
import { startHost, type RunningHost } from "./support/host";

// The name the host stores a download under: lower case, umlauts and "ß" spelt out, every other
// character but "a".."z", "0".."9", ".", "_" and "-" a "-".
function storedName(name: string): string {
  return name
    .toLowerCase()
    .replace(/ä/g, "ae")
    .replace(/ö/g, "oe")
    .replace(/ü/g, "ue")
    .replace(/ß/g, "ss")
    .replace(/[^a-z0-9._-]/g, "-");
}

const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-export-shots-"));

/** A default program for mail addresses and PDF files that only notes what it was given. */
function installRecordingOpener(home: string): string {
  const record = join(home, "opened.txt");
  const script = join(home, "opener.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = join(home, ".local/share/applications");
  mkdirSync(applications, { recursive: true });
  const types = ["x-scheme-handler/mailto", "application/pdf", "inode/directory"];
  writeFileSync(
    join(applications, "tolmek-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Opener\nExec=${script} %u\nNoDisplay=true\nMimeType=${types.join(";")};\n`,
  );
  writeFileSync(join(home, ".config/mimeapps.list"), `[Default Applications]\n${types.map((type) => `${type}=tolmek-test-opener.desktop`).join("\n")}\n`);
  return record;
}

/** A statement provider answering every request with two bookings on page 1 of the file. */
function startProvider(year: number, month: number): Promise<{ server: Server; url: string }> {
  const day = (d: number) => `${year}-${String(month).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
  const server = createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      response.writeHead(200, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          ok: true,
          provider: "test",
          extraction: {
            transactions: [
              { date: day(3), bookingText: "Papierladen Nord Büromaterial", amount: -59.5, statementPage: 1 },
              { date: day(9), bookingText: "Kundenzahlung Rechnung 2026-04", amount: 476, statementPage: 1 },
            ],
          },
        }),
      );
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/statement` })));
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("export view against the native host", () => {
  let browser: Browser;
  let host: RunningHost;
  let context: BrowserContext;
  let page: Page;
  let opened: string;
  let period: { year: number; month: number; label: string; id: string };

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const downloads = () => join(host.home, "Downloads");
  const stored = () => readAccountData<AppData>(page);
  const openExport = async () => {
    await page.goto(url("/export"));
    await page.getByRole("heading", { name: "Export und Druckansicht", level: 1 }).waitFor();
  };
  const click = (label: string) => page.getByRole("button", { name: label, exact: true }).click();
  const statusLine = () => page.locator(".ex-status").textContent();
  async function downloaded(name: string): Promise<string> {
    const path = join(downloads(), name);
    await expect.poll(() => existsSync(path), { timeout: 20_000 }).toBe(true);
    // The host writes the file in one step; a moment more lets a slow disk settle.
    await sleep(50);
    return readFileSync(path, "utf8");
  }

  const records = (periodId: string) => {
    const bookings: BankTransaction[] = [
      { id: `${periodId}-b1`, periodId, date: "2026-01-02", bookingText: "Miete, Büro", amount: -800, status: "receipt_missing" },
      { id: `${periodId}-b2`, periodId, date: "2026-01-05", bookingText: "Bäckerei", amount: -238, status: "cleared", partner: "Bäckerei Korn" },
    ];
    const receipts: Receipt[] = [
      { id: `${periodId}-r1`, periodId, supplier: "Bäckerei Korn", invoiceDate: "2026-01-05", invoiceNumber: "K-1", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19, status: "checked", bankTransactionId: `${periodId}-b2` },
      { id: `${periodId}-r2`, periodId, supplier: "Bäckerei Korn", invoiceDate: "2026-01-05", invoiceNumber: "K-2", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19, status: "new", bankTransactionId: `${periodId}-b2` },
    ];
    const sales: SalesEntry[] = [];
    return { bookings, receipts, sales };
  };

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    [host, browser] = await Promise.all([startHost(), launchChromium()]);
    expect(host.native).toBe(true);
    opened = installRecordingOpener(host.home);
    context = await browser.newContext({ reducedMotion: "reduce" });
    page = await openAppPage(context, host);
    await signUpAndSetUp(page, host.baseUrl, "Atelier Süd");
    const data = await stored();
    const active = data.periods.find((candidate) => candidate.id === data.activePeriodId)!;
    period = { year: active.year, month: active.month, label: active.label, id: active.id };
  }, 90_000);

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  it("writes each CSV and the JSON file into Downloads, and shows the open points", async () => {
    const current = await stored();
    const own = records(period.id);
    await writeAccountData(page, { ...current, bankTransactions: own.bookings, receipts: own.receipts });
    await openExport();
    const data = await stored();

    expect(await page.locator(".ex-open-points").textContent()).toBe(
      "Druck trotz offener Punkte möglich.Es gibt noch 1 offene Beleg(e) und 1 offene Bankbuchung(en). Die Druckmappe kann trotzdem als Zwischenstand gedruckt werden; offene Punkte erscheinen in der Prüfliste.",
    );
    expect(await page.getByRole("region", { name: "UStVA-Zusammenfassung" }).locator("dt").allTextContents()).toContain("Kz 66");
    await page.screenshot({ path: join(screenshotDir, "export-view-open-points.png") });

    await click("Bankbuchungen CSV");
    expect(await downloaded("bankbuchungen.csv")).toBe(recordsCsv(data.bankTransactions));
    expect(await downloaded("bankbuchungen.csv")).toContain('"Miete, Büro"');
    await click("Belege CSV");
    expect(await downloaded("belege.csv")).toBe(recordsCsv(data.receipts));
    // "umsätze.csv" is stored under its safe name; a month without sales gives an empty file.
    await click("Umsätze CSV");
    expect(await downloaded("umsaetze.csv")).toBe("");
    await click("Abstimmung CSV");
    const reconciliation = await downloaded("bank-beleg-abstimmung.csv");
    expect(reconciliation).toBe(reconciliationCsv(data.bankTransactions, data.receipts));
    expect(reconciliation.split("\n")[2]).toContain("K-1 | K-2,Bäckerei Korn");

    await click("Monatsdaten JSON");
    const monthName = period.label.split(" ")[0];
    const jsonName = storedName(`monatsdaten Atelier Süd ${monthName} ${period.year}.json`);
    expect(JSON.parse(await downloaded(jsonName))).toEqual(await stored());
    // The exports set no status line.
    expect(await page.locator(".ex-status").count()).toBe(0);
  }, 120_000);

  it("refuses the print pack and the mail without statements", async () => {
    await openExport();
    await click("Druckmappe PDF");
    expect(await statusLine()).toBe("Keine hochgeladenen Kontoauszugsseiten in der Druckmappe vorhanden. Bitte zuerst einen Kontoauszug hochladen und importieren.");
    await click("An Steuerberater senden");
    expect(await statusLine()).toBe("Steuerberater-E-Mail nicht vorbereitet: Bitte zuerst mindestens einen Kontoauszug importieren.");
  });

  it("builds the pack from a PDF statement imported on the bank page, then prepares the mail", async () => {
    const current = await stored();
    await writeAccountData(page, {
      ...current,
      bankTransactions: [],
      receipts: [],
      company: {
        ...current.company,
        contactFirstName: "Mara",
        contactLastName: "Süd",
        taxAdvisorEmail: "kanzlei@example.de",
        taxAdvisorSalutation: "female",
        taxAdvisorContactName: "Dr. Hanna Berg",
      },
    });
    const provider = await startProvider(period.year, period.month);
    try {
      await page.evaluate(
        (endpoint) => (window as unknown as { __tolmekData: { storeValue(k: string, v: string): Promise<void> } }).__tolmekData.storeValue("tolmek.desktopProviderUrl", endpoint),
        provider.url,
      );
      await page.goto(url("/kontoauszuege"));
      await page.getByRole("heading", { name: "Kontoauszüge", level: 1 }).waitFor();
      const pdf = Buffer.from(await textPdf([["Kontoauszug Blatt 1", "Papierladen Nord Büromaterial -59,50"], ["Blatt 2"]]));
      await page.locator('input[aria-label="Kontoauszug wählen"]').setInputFiles({ name: "auszug.pdf", mimeType: "application/pdf", buffer: pdf });
      await expect.poll(() => page.locator(".bk-job strong").first().textContent(), { timeout: 90_000 }).toBe("Auswertung fertig");
    } finally {
      await page.evaluate(() => (window as unknown as { __tolmekData: { storeValue(k: string, v: string): Promise<void> } }).__tolmekData.storeValue("tolmek.desktopProviderUrl", ""));
      provider.server.close();
    }
    expect((await stored()).bankTransactions.every((booking) => booking.statementAttachmentId)).toBe(true);

    await openExport();
    // The progress line may show only for a moment: every text it shows is noted.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __progress: string[] }).__progress = seen;
      new MutationObserver(() => {
        const text = document.querySelector(".ex-progress")?.textContent;
        if (text && seen.at(-1) !== text) seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await click("Druckmappe PDF");
    await expect.poll(statusLine, { timeout: 60_000 }).toMatch(/^PDF-Druckmappe gespeichert und geöffnet: /);
    const packPath = (await statusLine())!.slice("PDF-Druckmappe gespeichert und geöffnet: ".length);
    expect(packPath).toBe(join(downloads(), storedName(`druckmappe-atelier-süd-${period.label}.pdf`)));
    // Two statement pages; the documents have no stored files.
    expect(await page.evaluate(() => (window as unknown as { __progress: string[] }).__progress)).toEqual([
      "Dokument 1 von 2 eingefügt.",
      "Dokument 2 von 2 eingefügt.",
    ]);
    expect(execFileSync("qpdf", ["--check", packPath], { encoding: "utf8" })).toContain("No syntax or stream encoding errors found");
    expect(execFileSync("qpdf", ["--show-npages", packPath], { encoding: "utf8" }).trim()).toBe("3");
    await expect.poll(() => (existsSync(opened) ? readFileSync(opened, "utf8") : ""), { timeout: 20_000 }).toContain(packPath);

    await click("An Steuerberater senden");
    await expect.poll(statusLine, { timeout: 60_000 }).toMatch(/^Druckmappe für den Steuerberater gespeichert: /);
    expect(await statusLine()).toBe(`Druckmappe für den Steuerberater gespeichert: ${packPath}. Bitte diese PDF an die geöffnete E-Mail anhängen.`);
    await expect.poll(() => readFileSync(opened, "utf8").split("\n").filter((line) => line.startsWith("mailto:")).length, { timeout: 20_000 }).toBe(1);
    const mailto = readFileSync(opened, "utf8").split("\n").find((line) => line.startsWith("mailto:"))!;
    const address = new URL(mailto);
    expect(decodeURIComponent(address.pathname)).toBe("kanzlei@example.de");
    expect(address.searchParams.get("subject")).toBe(`TOLMEK Unterlagen Atelier Süd ${period.label}`);
    expect(address.searchParams.get("body")).toBe(
      [
        "Sehr geehrte Frau Berg,",
        "",
        `anbei erhalten Sie die TOLMEK Druckmappe für Atelier Süd im Zeitraum ${period.label}.`,
        "",
        "Die PDF enthält die Kontoauszüge, die zugeordneten Belege/Rechnungen und am Ende manuell gebuchte Bar-/Kreditkartenbelege in Ablagereihenfolge.",
        "",
        "Falls Sie zusätzlich CSV-Auswertungen benötigen, kann ich diese separat aus TOLMEK exportieren.",
        "",
        "Mit freundlichen Grüßen",
        "Mara Süd",
      ].join("\n"),
    );
    await page.screenshot({ path: join(screenshotDir, "export-view-mail.png") });
  }, 180_000);

  it("writes every business's month into the CSVs of the view of all businesses", async () => {
    const current = await stored();
    const withCafe = addBusiness(current, "Café Nord").data;
    const cafeMonth = selectPeriod(withCafe, period.year, period.month, "business-cafe-nord").data;
    const cafePeriod = cafeMonth.activePeriodId;
    expect(cafePeriod).not.toBe(period.id);
    const own = records(period.id);
    const cafe = records(cafePeriod);
    const all = selectPeriod(
      { ...cafeMonth, bankTransactions: [...own.bookings, ...cafe.bookings], receipts: [...own.receipts, ...cafe.receipts] },
      period.year,
      period.month,
      "all-businesses",
    ).data;
    await writeAccountData(page, all);
    await openExport();
    await click("Bankbuchungen CSV");
    await expect.poll(() => readFileSync(join(downloads(), "bankbuchungen.csv"), "utf8").split("\n").length, { timeout: 20_000 }).toBe(5);
    const lines = readFileSync(join(downloads(), "bankbuchungen.csv"), "utf8");
    expect(lines).toContain(`${cafePeriod}-b1`);
    expect(lines).toContain(`${period.id}-b1`);
  }, 120_000);
});

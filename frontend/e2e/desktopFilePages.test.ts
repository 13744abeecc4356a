// The user's own files in the desktop window, through the pages as a user meets them: a new account
// in the real window under a private X display, no reading provider set, three real receipt PDFs
// uploaded on the receipts page, a real statement PDF and a real export with a planned and a booked
// section imported on the bank page. The values the app stores are compared with those written by
// hand from each document. With TOLMEK_SCREENSHOT_DIR set (and ImageMagick's `import` on the
// machine), screenshots of the private display land there, to be looked at.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TUNED_PDFS, type RealReceipt, type StoredReceiptFigures, sellerIsRight, vatOf } from "../receipts/test-support/realReceipts";
import { REAL_STATEMENTS } from "../statements/test-support/realStatements";
import { startPrivateDisplay, type PrivateDisplay } from "./support/display";
import { hostBinary, hostEnv, makeHome } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";
import { closeWindowAndWait, startWindowDriver, type WindowDriver, type WindowSession } from "./support/webdriver";

const canRun = existsSync(hostBinary) && existsSync("/usr/bin/WebKitWebDriver");
const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR;
const receiptFolder = new URL("../receipts/test-support/real/", import.meta.url);
const statementFolder = new URL("../statements/test-support/real/", import.meta.url);

// A till's e-receipt paid in cash (the cash handed over is no total), a craftsman's invoice without
// VAT and a hotel bill with two rates.
const RECEIPTS = ["pdf/kassenbon-rewe-aachen-bar.txt", "pdf/handwerkerrechnung-photovoltaik.txt", "pdf/hotelrechnung-berlin-11102025.txt"].map(
  (file) => TUNED_PDFS.find((receipt) => receipt.file === file)!,
);
const STATEMENT_PDF = REAL_STATEMENTS.find((statement) => statement.file === "postbank-kontoauszug-muster.pdf")!;
const STATEMENT_CSV = REAL_STATEMENTS.find((statement) => statement.file === "postbank-umsatzauskunft.csv")!;

interface StoredBooking {
  statementFileName?: string;
  date: string;
  amount: number;
  partner?: string;
}

interface PickedFile {
  name: string;
  type: string;
  base64: string;
}

const receiptFile = (receipt: RealReceipt): PickedFile => {
  const path = receipt.file.replace(/\.txt$/, ".pdf");
  return { name: path.slice(path.lastIndexOf("/") + 1), type: "application/pdf", base64: readFileSync(new URL(path, receiptFolder)).toString("base64") };
};
const statementFile = (name: string, type: string): PickedFile => ({ name, type, base64: readFileSync(new URL(name, statementFolder)).toString("base64") });

// Page helpers, run in the window: a field by its label, a button by its words, and files handed
// to a file input as the system's file chooser hands them.
const PAGE_HELPERS = String.raw`
  const visible = (element) => element.getClientRects().length > 0;
  const button = (words) => [...document.querySelectorAll("button")].find((element) => visible(element) && element.textContent.trim().startsWith(words));
  const field = (label) => [...document.querySelectorAll("input")].find((input) =>
    input.getAttribute("aria-label") === label || [...(input.labels ?? [])].some((element) => element.textContent.trim().startsWith(label)));
  const fill = (label, value) => {
    const input = field(label);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const pick = (label, files) => {
    const input = field(label);
    const transfer = new DataTransfer();
    for (const file of files) {
      const bytes = Uint8Array.from(atob(file.base64), (character) => character.charCodeAt(0));
      transfer.items.add(new File([bytes], file.name, { type: file.type }));
    }
    input.files = transfer.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const accountData = () => {
    const stored = window.__tolmekData;
    const session = JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null");
    return JSON.parse(stored.storedValue("ustva-vardon-local-account-data-v1:" + session.userId) ?? "null");
  };
`;

describe.runIf(canRun)("the user's own files in the desktop window", () => {
  let display: PrivateDisplay;
  let driver: WindowDriver;
  let window: WindowSession;
  let home: string;
  let harness: string;

  const inPage = <T>(body: string, ...args: unknown[]) => window.run<T>(PAGE_HELPERS + body, ...args);
  const until = async (condition: string, ms: number) => {
    const end = Date.now() + ms;
    while (!(await inPage<boolean>(`return Boolean(${condition});`))) {
      if (Date.now() > end) {
        await shoot("window-timed-out.png");
        throw new Error(`timed out waiting for ${condition} (the window as it was: window-timed-out.png)`);
      }
      await new Promise((done) => setTimeout(done, 200));
    }
  };
  /** Opens a page of the work area by its link in the navigation, as a user clicks it. */
  const openPage = async (path: string, heading: string) => {
    await inPage(`document.querySelector('a[href="${path}"]').click();`);
    await until(`[...document.querySelectorAll("h1")].some((element) => element.textContent.trim() === ${JSON.stringify(heading)})`, 20_000);
  };
  // The window as the user sees it on the private display, its frame included.
  const shoot = async (name: string) => {
    if (!screenshotDir) return;
    await window.run(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
    execFileSync("import", ["-window", "root", join(screenshotDir, name)], { env: { ...process.env, ...display.env } });
  };

  beforeAll(async () => {
    if (screenshotDir) mkdirSync(screenshotDir, { recursive: true });
    harness = await dataHarnessScript();
    display = await startPrivateDisplay();
    home = makeHome();
    driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
    window = await driver.open(hostBinary);
    await window.waitFor("document.readyState === 'complete'", 30_000);
    await window.setWindowRect({ width: 1440, height: 1000 });
    await window.run(harness);

    // A new local account, the recommended storage folder, every guided tour dismissed.
    await until(`document.querySelector(".auth-form")`, 30_000);
    await inPage(`button("Konto anlegen").click();`);
    await until(`field("Firmenname")`, 10_000);
    await inPage(`fill("Firmenname", "Werkstatt Ost"); fill("E-Mail", "fenster@example.de"); fill("Passwort", "geheim1");`);
    await inPage(`button("Konto anlegen und starten").click();`);
    await until(`button("Speicherort verwenden")`, 30_000);
    await inPage(`
      const stored = window.__tolmekData;
      const session = JSON.parse(stored.storedValue("ustva-vardon-local-session-v1"));
      const decision = JSON.stringify({ status: "dismissed", updatedAt: new Date().toISOString() });
      await stored.storeValue("tolmek-setup-tour-v1:" + session.userId, decision);
      for (const area of ["sales", "receipts", "statements"]) await stored.storeValue("tolmek-contextual-tour-v1:" + session.userId + ":" + area, decision);
      button("Empfohlen").click();
      await new Promise((done) => setTimeout(done, 100));
      button("Speicherort verwenden").click();`);
    await until(`!button("Speicherort verwenden")`, 30_000);
  }, 180_000);

  afterAll(async () => {
    await closeWindowAndWait(window, hostBinary);
    await driver?.stop();
    await display?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it("stores three real receipt PDFs uploaded on the receipts page with the documents' own values", async () => {
    await openPage("/belege", "Belege und Rechnungen");
    await inPage(`pick("Belege hochladen", args[0]);`, RECEIPTS.map(receiptFile));
    await until(`document.querySelector(".rc-upload-running")`, 20_000);
    await until(`!document.querySelector(".rc-upload-running")`, 120_000);
    await shoot("window-receipts.png");
    await inPage(`document.querySelector(".rc-table").scrollIntoView({ block: "start" }); window.scrollBy(0, -90);`);
    await shoot("window-receipts-table.png");
    // The editor of the cash receipt, as the user opens it to check the values read.
    await inPage(`[...document.querySelectorAll(".rc-table tbody tr")].find((row) => row.textContent.includes("REWE"))
      .querySelector(".rc-action-wide").click();`);
    await new Promise((done) => setTimeout(done, 500));
    await shoot("window-receipt-editor.png");
    await inPage(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);

    const stored = (await inPage<{ receipts: StoredReceiptFigures[] }>(`return accountData();`)).receipts;
    for (const receipt of RECEIPTS) {
      const found = stored.find((candidate) => candidate.fileName === receiptFile(receipt).name);
      expect(found, receipt.file).toMatchObject({ source: "extracted", invoiceDate: receipt.date, grossAmount: receipt.gross, vatAmount: vatOf(receipt) });
      expect(sellerIsRight(found!.supplier, receipt), found!.supplier).toBe(true);
    }
  }, 180_000);

  it("imports a real statement PDF and a real export with a planned section on the bank page", async () => {
    await openPage("/kontoauszuege", "Kontoauszüge");
    for (const [statement, type] of [
      [STATEMENT_PDF, "application/pdf"],
      [STATEMENT_CSV, "text/csv"],
    ] as const) {
      await inPage(`pick("Kontoauszug wählen", [args[0]]);`, statementFile(statement.file, type));
      const state = `document.querySelector('[aria-label="Importstatus"] .bk-job strong')?.textContent ?? ""`;
      await until(`/^Auswertung (?:fertig|nicht abgeschlossen)$/.test(${state})`, 120_000);
      await shoot(`window-bank-${statement.file.replace(/\.\w+$/, "")}.png`);
      await inPage(`document.querySelector("table").scrollIntoView({ block: "start" }); window.scrollBy(0, -90);`);
      await shoot(`window-bank-${statement.file.replace(/\.\w+$/, "")}-table.png`);
      await inPage(`window.scrollTo(0, 0); document.querySelector("main")?.scrollTo?.(0, 0);`);

      const stored = (await inPage<{ bankTransactions: StoredBooking[] }>(`return accountData();`)).bankTransactions.filter(
        (booking) => booking.statementFileName === statement.file,
      );
      const read = (bookings: ReadonlyArray<{ date: string; amount: number; partner?: string }>) =>
        bookings.map(({ date, amount, partner }) => ({ date, amount, partner })).sort((a, b) => a.date.localeCompare(b.date) || a.amount - b.amount);
      expect(read(stored), statement.file).toEqual(read(statement.bookings));
      await inPage(`[...document.querySelectorAll('[aria-label="Importstatus"] button')].find((element) => element.textContent.trim() === "OK").click();`);
    }
  }, 300_000);
});

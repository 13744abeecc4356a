// The start page, the routes and the application frame in Chromium: against the native host in
// serve mode when it is built, else against the fake host (with the local store's commands and a
// data folder command of its own). Commands are read from the fake host's log or, for the native
// host, from the page's requests.
import { rmSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/chromium";
import { installFakeHost, type FakeHostCall } from "./support/fakeHost";
import { fakeLocalStore } from "./support/fakeLocalStore";
import { decideAllTours, fakePrepareLocalVault, readAccountData, readStoredValue } from "./support/appPages";
import { makeHome, startHost, type RunningHost } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";

const PREPARING = "TOLMEK wird vorbereitet...";
const FRAMED_ADDRESSES = [
  "/dashboard",
  "/umsaetze",
  "/kontoauszuege",
  "/belege",
  "/ustva",
  "/abschluss",
  "/export",
  "/konto",
  "/rechnungsvardon",
  "/rechnungsvardon/angebote",
  "/rechnungsvardon/kunden",
  "/rechnungsvardon/rechnungen",
  "/rechnungsvardon/zahlungen",
];
const FORWARDS: Array<[string, string]> = [
  ["/einstellungen", "/konto"],
  ["/pruefung", "/konto"],
  ["/rechnungseingang", "/belege"],
  ["/rechnungsvardon/dokumente", "/rechnungsvardon/rechnungen"],
  ["/rechnungsvardon/rechnungscheck", "/rechnungsvardon/rechnungen"],
  ["/rechnungsvardon/mahnungen", "/rechnungsvardon/zahlungen"],
];

let accountCounter = 0;
function newEmail(): string {
  accountCounter += 1;
  return `nutzer${accountCounter}-${Date.now()}@example.de`;
}

describe("start page, routes and application frame", () => {
  let browser: Browser;
  let host: RunningHost;
  let home: string;

  beforeAll(async () => {
    home = makeHome();
    [host, browser] = await Promise.all([startHost({ home }), launchChromium()]);
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  const url = (path: string) => new URL(path, host.baseUrl).toString();
  const pathOf = (page: Page) => new URL(page.url()).pathname;

  interface AppPage {
    page: Page;
    /** The commands the page sent, with their arguments, in order. */
    calls: FakeHostCall[];
  }

  /** A page with the host it needs; `holdLoad` keeps the snapshot load waiting until it settles. */
  async function openPage(context: BrowserContext, holdLoad?: Promise<void>): Promise<AppPage> {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.addInitScript({ content: await dataHarnessScript() });
    if (host.native) {
      const calls: FakeHostCall[] = [];
      page.on("request", (request) => {
        const match = /\/__tolmek\/invoke\/([a-z_]+)$/.exec(new URL(request.url()).pathname);
        if (match) calls.push({ command: match[1], args: (request.postDataJSON() ?? {}) as Record<string, unknown> });
      });
      if (holdLoad) {
        await page.route("**/__tolmek/invoke/load_desktop_storage_snapshot", async (route) => {
          await holdLoad;
          await route.continue();
        });
      }
      return { page, calls };
    }
    const commands = fakeLocalStore(home);
    const load = commands.load_desktop_storage_snapshot;
    if (holdLoad) commands.load_desktop_storage_snapshot = async (args) => (await holdLoad, load(args));
    commands.prepare_local_vault = fakePrepareLocalVault(home);
    const fake = await installFakeHost(page, { commands, pickFolder: () => "/mnt/daten/Buchhaltung" });
    return { page, calls: fake.calls };
  }

  /** The start page, signed out: the tests share one installation, whose snapshot keeps the last sign-in. */
  async function signedOutStart(page: Page): Promise<void> {
    await page.goto(url("/"));
    await page.locator(".auth-form, .signed-in").first().waitFor();
    await page.waitForTimeout(300);
    if (await page.locator(".signed-in").count()) {
      await page.getByRole("button", { name: "Abmelden" }).click();
      await page.locator(".auth-form").waitFor();
    }
  }

  async function signUp(page: Page, company: string): Promise<string> {
    const email = newEmail();
    await signedOutStart(page);
    await page.getByRole("button", { name: "Konto anlegen", exact: true }).click();
    await page.getByLabel("Firmenname").fill(company);
    await page.getByLabel("E-Mail", { exact: true }).fill(`  ${email.toUpperCase()} `);
    await page.getByLabel("Passwort", { exact: true }).fill("geheim1");
    await page.getByRole("button", { name: "Konto anlegen und starten" }).click();
    await page.waitForURL(url("/dashboard"));
    return email;
  }

  const storageDialog = (page: Page) => page.getByRole("dialog", { name: "Speicherort einrichten" });

  async function confirmRecommended(page: Page): Promise<void> {
    await storageDialog(page).getByRole("button", { name: /Empfohlen/ }).click();
    await page.getByRole("button", { name: "Speicherort verwenden" }).click();
    await storageDialog(page).waitFor({ state: "detached" });
  }

  /** A page of its own for a new account, past the storage dialog. */
  async function setUpAccount(company: string): Promise<{ context: BrowserContext; page: Page }> {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await signUp(page, company);
    await storageDialog(page).waitFor();
    await decideAllTours(page);
    await confirmRecommended(page);
    return { context, page };
  }

  it("shows nothing but the preparing line before the snapshot is loaded", async () => {
    const context = await browser.newContext();
    let release = () => {};
    const { page } = await openPage(context, new Promise<void>((done) => (release = done)));
    await page.goto(url("/belege"));
    await page.getByText(PREPARING, { exact: true }).waitFor();
    await page.waitForTimeout(300);
    expect(await page.getByText("Login wird geprüft...").count()).toBe(0);
    expect(await page.locator(".shell, .centred-panel, main").count()).toBe(0);
    expect(await page.title()).toBe("TOLMEK");
    release();
    await page.waitForURL(url("/"));
    await page.getByRole("heading", { name: "UStVA ohne Excel-Chaos." }).waitFor();
    await context.close();
  });

  it("signed out: a gated address lands on the start page with its history entry replaced; /konto shows without selectors", async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await signedOutStart(page);
    const entries = await page.evaluate(() => history.length);
    await page.goto(url("/belege"));
    await page.waitForURL(url("/"));
    await page.getByRole("button", { name: "Einloggen und Dashboard öffnen" }).waitFor();
    // The visit of "/belege" added one entry, and the redirect took its place.
    expect(await page.evaluate(() => history.length)).toBe(entries + 1);
    await page.goBack();
    expect(pathOf(page)).toBe("/");

    await page.goto(url("/konto"));
    await page.getByRole("heading", { name: "Mehrere Betriebe vorbereiten" }).waitFor();
    expect(await page.locator("[data-tour=business], [data-tour=period]").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Betrieb anlegen" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Betrieb speichern" }).isDisabled()).toBe(true);
    expect(await storageDialog(page).count()).toBe(0);
    await context.close();
  });

  it("a new account lands on the dashboard with one business, the current month and the storage dialog, which only a choice closes", async () => {
    const context = await browser.newContext();
    const { page, calls } = await openPage(context);
    const email = await signUp(page, "Café Sonne");
    await storageDialog(page).waitFor();

    const data = await readAccountData(page);
    const now = new Date();
    expect((data.businesses as unknown[]).length).toBe(1);
    expect(data.activePeriodId).toBe(`${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`);
    expect(await readStoredValue(page, "ustva-vardon-local-accounts-v1")).toContain(`"email":"${email}"`);
    await expect.poll(() => page.locator("[data-tour=business] .picker-value").textContent()).toBe("Café Sonne");

    // Nothing closes it but a stored choice: not Escape, not a click beside it; it covers the
    // navigation, never opens on "/konto" and is there again on the next gated page.
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 830);
    expect(await storageDialog(page).isVisible()).toBe(true);
    expect(await storageDialog(page).evaluate((dialog) => {
      const link = document.querySelector(".nav-column a[href='/konto']")!.getBoundingClientRect();
      return dialog.contains(document.elementFromPoint(link.x + 5, link.y + 5));
    })).toBe(true);
    await page.goto(url("/konto"));
    await page.getByRole("heading", { name: "Mehrere Betriebe vorbereiten" }).waitFor();
    await page.waitForTimeout(500);
    expect(await storageDialog(page).count()).toBe(0);
    await page.goto(url("/ustva"));
    await storageDialog(page).waitFor();

    const before = calls.length;
    await confirmRecommended(page);
    const prepare = calls.slice(before).filter((call) => call.command === "prepare_local_vault");
    expect(prepare).toHaveLength(1);
    expect(prepare[0].args.rootPath ?? null).toBeNull();
    const root = await readStoredValue(page, "tolmek.desktopVaultRoot");
    expect(root).toBeTruthy();
    expect((await readAccountData(page)).localVault).toMatchObject({ status: "configured", mode: "recommended", displayPath: root });

    await page.reload();
    await page.locator(".shell").waitFor();
    await page.waitForTimeout(500);
    expect(await storageDialog(page).count()).toBe(0);
    await context.close();
  });

  it("brings every address of the table up inside the frame, forwards without a history entry, and shows 404 elsewhere", async () => {
    const { context, page } = await setUpAccount("Routen GmbH");

    for (const address of FRAMED_ADDRESSES) {
      await page.goto(url(address));
      await page.locator(".shell-header").waitFor();
      expect(pathOf(page), address).toBe(address);
      expect(await page.locator(".nav-column .nav-entry.active").getAttribute("href"), address).toBe(address);
      expect(await page.title()).toBe("TOLMEK");
    }

    for (const [from, to] of FORWARDS) {
      await page.goto(url("/dashboard"));
      await page.locator(".shell-header").waitFor();
      await page.goto(url(from));
      await page.waitForURL(url(to));
      await page.locator(".shell-header").waitFor();
      expect(await page.title()).toBe("TOLMEK");
      await page.goBack();
      await page.waitForURL(url("/dashboard"));
    }

    for (const address of ["/gibt-es-nicht", "/monate", "/rechnungsvardon/unbekannt"]) {
      await page.goto(url(address));
      await page.getByText("This page could not be found.", { exact: true }).waitFor();
      expect(await page.getByRole("heading", { name: "404", exact: true }).count()).toBe(1);
      expect(await page.title()).toBe("404: This page could not be found.");
      expect(await page.locator("a").count()).toBe(0);
    }
    await context.close();
  });

  it("steps the month from December to January of the next year and announces it", async () => {
    const { context, page } = await setUpAccount("Monat & Co");
    await page.evaluate(() => {
      const seen: unknown[] = [];
      (window as unknown as { periodEvents: unknown[] }).periodEvents = seen;
      window.addEventListener("ustva-period-selection-change", (event) => seen.push((event as CustomEvent).detail));
    });
    const picker = page.locator("[data-tour=period]");
    const year = Number(await picker.locator(".month-year").textContent());
    await picker.locator(".month-name").click();
    await page.getByRole("dialog", { name: "Monat wählen" }).getByRole("button", { name: "Dezember" }).click();
    await picker.getByRole("button", { name: "Nächster Monat" }).click();
    expect(await picker.locator(".month-name").textContent()).toBe("Januar");
    expect(await picker.locator(".month-year").textContent()).toBe(String(year + 1));
    expect(await page.evaluate(() => (window as unknown as { periodEvents: unknown[] }).periodEvents)).toEqual([
      { year, month: 12, businessId: "business-default" },
      { year: year + 1, month: 1, businessId: "business-default" },
    ]);
    expect((await readAccountData(page)).activePeriodId).toBe(`${year + 1}-01`);
    await context.close();
  });

  it("offers all businesses together first once a second business is added on /konto", async () => {
    const { context, page } = await setUpAccount("Café Sonne");
    await page.getByRole("link", { name: "Konto", exact: true }).first().click();
    await page.getByRole("button", { name: "Betrieb anlegen" }).click();
    const dialog = page.getByRole("dialog", { name: "Betrieb anlegen" });
    await dialog.getByLabel("Firmenname").fill("Bäckerei Mond");
    await dialog.getByRole("button", { name: "Betrieb speichern" }).click();
    await page.getByText("Bäckerei Mond wurde angelegt und oben als Betrieb auswählbar gemacht.").waitFor();

    const picker = page.locator("[data-tour=business]");
    expect(await picker.locator(".picker-value").textContent()).toBe("Bäckerei Mond");
    await picker.locator(".picker-button").click();
    const entries = picker.locator(".business-entry-name");
    expect(await entries.allTextContents()).toEqual(["Alle Betriebe zusammen", "Café Sonne", "Bäckerei Mond"]);
    await entries.first().click();
    expect(await picker.locator(".picker-value").textContent()).toBe("Alle Betriebe");
    expect((await readAccountData(page)).activeBusinessId).toBe("all-businesses");
    await context.close();
  });

  it("keeps a finished job banner with its OK across page changes until OK is pressed", async () => {
    const { context, page } = await setUpAccount("Banner KG");
    await page.evaluate(() => {
      type Slot = { set(status: unknown): void };
      const slots = (globalThis as unknown as Record<symbol, Record<string, Slot>>)[Symbol.for("tolmek.backgroundJobSlots")];
      slots.statementImport.set({
        id: "statement-import-1",
        status: "done",
        acceptedAt: new Date().toISOString(),
        fileName: "Auszug März.pdf",
        message: "12 Buchungen importiert.",
        rowCount: 12,
      });
    });
    const banner = page.locator("[data-job=statementImport]");
    await banner.getByText("Kontoauszug importiert").waitFor();
    expect(await banner.getByText("12 Buchungen", { exact: true }).count()).toBe(1);
    await page.getByRole("link", { name: "Belege", exact: true }).first().click();
    await page.waitForURL(url("/belege"));
    await banner.getByRole("button", { name: "Importmeldung schließen" }).click();
    expect(await banner.count()).toBe(0);
    await context.close();
  });

  it("stays signed out after Abmelden on the start page and a reload", async () => {
    const context = await browser.newContext();
    const { page } = await openPage(context);
    await signUp(page, "Abmelde GmbH");
    // The sign-up counts once the page shows its changes saved: a reload while they are still on
    // their way to the host may lose them, as the page's status says.
    await page.waitForFunction(() => document.documentElement.dataset.storage === "saved");
    await page.goto(url("/"));
    await page.getByText("Eingeloggt als").waitFor();
    await page.getByRole("button", { name: "Abmelden" }).click();
    await page.getByText("Du bist abgemeldet. Bitte einloggen, bevor du die Buchhaltung öffnest.").waitFor();
    await page.reload();
    await page.getByRole("button", { name: "Einloggen und Dashboard öffnen" }).waitFor();
    // The second check, after the browser-database copy is merged, must not sign anyone back in.
    await page.waitForTimeout(1500);
    expect(await page.getByText("Eingeloggt als").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Einloggen und Dashboard öffnen" }).count()).toBe(1);
    await page.goto(url("/dashboard"));
    await page.waitForURL(url("/"));
    await context.close();
  });
});

// Opening the application in a browser test as a user meets it: a page at 1280 × 840 with the
// host it needs (the native host in serve mode when it is built, else the fake host keeping the
// local store under the test's HOME), a new local account made on the start page, the first-start
// storage choice, and the account's application data read and written in the page's stored values.
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { installFakeHost, type FakeHandler } from "./fakeHost";
import { fakeLocalStore } from "./fakeLocalStore";
import type { RunningHost } from "./host";
import { dataHarnessScript } from "./pageScripts";

export async function openAppPage(context: BrowserContext, host: RunningHost): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 840 });
  await page.addInitScript({ content: await dataHarnessScript() });
  if (host.native) return page;
  const commands = fakeLocalStore(host.home);
  commands.prepare_local_vault = fakePrepareLocalVault(host.home);
  await installFakeHost(page, { commands });
  return page;
}

type StoredValues = {
  storedValue(key: string): string | null;
  storeValue(key: string, value: string): Promise<void>;
  flushStoredValues(): Promise<void>;
};

/** A stored value of the page (needs the data harness, which `openAppPage` installs). */
export function readStoredValue(page: Page, key: string): Promise<string | null> {
  return page.evaluate((key) => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.storedValue(key), key);
}

/** The fake host's data-folder command: the chosen folder, else the default one under HOME. */
export function fakePrepareLocalVault(home: string): FakeHandler {
  return (args) => ({
    configured: true,
    root_path: typeof args.rootPath === "string" ? args.rootPath : join(home, ".local", "share", "app", "TOLMEK"),
    folders: ["betriebe"],
    message: "Datenordner ist bereit.",
  });
}

let accountCounter = 0;

/**
 * Stores the signed-in account's decisions for every guided tour, so that no invitation covers
 * the page in tests about other things. Call it before the tours come up (while the storage dialog
 * is open): they read their decisions when they come up.
 */
export async function decideAllTours(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const stored = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
    const session = JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null");
    const decision = JSON.stringify({ status: "dismissed", updatedAt: new Date().toISOString() });
    await stored.storeValue(`tolmek-setup-tour-v1:${session.userId}`, decision);
    for (const area of ["sales", "receipts", "statements"]) await stored.storeValue(`tolmek-contextual-tour-v1:${session.userId}:${area}`, decision);
  });
}

/** Makes a new local account on the start page and stops at the first-start storage dialog. */
export async function signUpToStorageDialog(page: Page, baseUrl: string, company: string): Promise<void> {
  accountCounter += 1;
  const email = `konto${accountCounter}-${Date.now()}@example.de`;
  await page.goto(new URL("/", baseUrl).toString());
  await page.locator(".auth-form, .signed-in").first().waitFor();
  if (await page.locator(".signed-in").count()) {
    await page.getByRole("button", { name: "Abmelden" }).click();
    await page.locator(".auth-form").waitFor();
  }
  await page.getByRole("button", { name: "Konto anlegen", exact: true }).click();
  await page.getByLabel("Firmenname").fill(company);
  await page.getByLabel("E-Mail", { exact: true }).fill(email);
  await page.getByLabel("Passwort", { exact: true }).fill("geheim1");
  await page.getByRole("button", { name: "Konto anlegen und starten" }).click();
  await page.waitForURL(new URL("/dashboard", baseUrl).toString());
  await page.getByRole("dialog", { name: "Speicherort einrichten" }).waitFor();
}

/** Answers the first-start storage dialog with the recommended folder. */
export async function confirmRecommendedStorage(page: Page): Promise<void> {
  const dialog = page.getByRole("dialog", { name: "Speicherort einrichten" });
  await dialog.getByRole("button", { name: /Empfohlen/ }).click();
  await page.getByRole("button", { name: "Speicherort verwenden" }).click();
  await dialog.waitFor({ state: "detached" });
}

/**
 * Makes a new local account on the start page and lands on the dashboard with the storage dialog
 * answered; the guided tours are decided unless `keepTours` is set.
 */
export async function signUpAndSetUp(page: Page, baseUrl: string, company: string, options: { keepTours?: boolean } = {}): Promise<void> {
  await signUpToStorageDialog(page, baseUrl, company);
  if (!options.keepTours) await decideAllTours(page);
  await confirmRecommendedStorage(page);
}

/** The signed-in account's application data as stored. */
export async function readAccountData<T = Record<string, unknown>>(page: Page): Promise<T> {
  return page.evaluate(() => {
    const stored = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
    const session = JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null");
    return JSON.parse(stored.storedValue(`ustva-vardon-local-account-data-v1:${session.userId}`) ?? "null");
  });
}

/** Resolves once the page has persisted every value it stored (a reload before that may lose the last change). */
export async function flushStoredValues(page: Page): Promise<void> {
  await page.evaluate(() => (window as unknown as { __tolmekData: StoredValues }).__tolmekData.flushStoredValues());
}

/** Replaces the signed-in account's application data, and waits until it is persisted. */
export async function writeAccountData(page: Page, data: unknown): Promise<void> {
  await page.evaluate(async (json) => {
    const stored = (window as unknown as { __tolmekData: StoredValues }).__tolmekData;
    const session = JSON.parse(stored.storedValue("ustva-vardon-local-session-v1") ?? "null");
    await stored.storeValue(`ustva-vardon-local-account-data-v1:${session.userId}`, json);
  }, JSON.stringify(data));
}

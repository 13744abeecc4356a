// The storage bootstrap, the snapshot file and the storage service in Chromium: against the native
// host in serve mode when it is built, else against the fake host, whose local store keeps its
// snapshot file in the same place. Assertions about the native snapshot file's own fields run only
// against the native host.
import { readFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/chromium";
import { installFakeHost } from "./support/fakeHost";
import { fakeLocalStore, snapshotPath, snapshotValues } from "./support/fakeLocalStore";
import { makeHome, startHost, type RunningHost } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";
import { testBytes } from "./support/testBytes";
import type { DataHarness } from "./support/dataHarness";
import { startHarnessedHost, type HarnessedHost } from "./support/harnessedHost";

const PREPARING = "TOLMEK wird vorbereitet...";
const screenshotDir = process.env.TOLMEK_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), "tolmek-storage-shots-"));

async function appShown(page: Page): Promise<void> {
  await page.locator("main h1").waitFor();
}

function harness(page: Page) {
  return {
    call<K extends keyof DataHarness>(name: K, ...args: Parameters<DataHarness[K]>) {
      return page.evaluate(
        ([name, args]) => {
          const api = (window as unknown as { __tolmekData: Record<string, (...a: unknown[]) => unknown> }).__tolmekData;
          return api[name as string](...(args as unknown[]));
        },
        [name, args] as const,
      ) as Promise<Awaited<ReturnType<DataHarness[K]>>>;
    },
  };
}

describe("desktop storage mirroring and stored files", () => {
  let setup: HarnessedHost;
  let browser: Browser;
  let host: RunningHost;
  let home: string;
  let script: string;

  beforeAll(async () => {
    setup = await startHarnessedHost();
    ({ browser, host, home, script } = setup);
  });
  afterAll(async () => {
    // The tests restart the host: the one running now need not be the one the set-up started.
    if (host && host !== setup?.host) await host.stop();
    await setup?.stop();
  });

  /** A page of the app with the host it needs: the native host's own object, or the fake host. */
  async function openPage(context: BrowserContext, holdLoad?: Promise<void>, pageHost = host, pageHome = home): Promise<Page> {
    const page = await context.newPage();
    if (!pageHost.native) {
      const commands = fakeLocalStore(pageHome);
      const load = commands.load_desktop_storage_snapshot;
      if (holdLoad) commands.load_desktop_storage_snapshot = async (args) => (await holdLoad, load(args));
      await installFakeHost(page, { commands });
    } else if (holdLoad) {
      await page.route("**/__tolmek/invoke/load_desktop_storage_snapshot", async (route) => {
        await holdLoad;
        await route.continue();
      });
    }
    await page.addInitScript({ content: script });
    return page;
  }

  /** A page of the app, shown once the bootstrap let it mount. */
  async function openApp(context: BrowserContext): Promise<Page> {
    const page = await openPage(context);
    await page.goto(host.baseUrl);
    await appShown(page);
    return page;
  }

  it("shows the preparing panel until the snapshot is loaded, then the page", async () => {
    const context = await browser.newContext();
    let release = () => {};
    const page = await openPage(context, new Promise<void>((done) => (release = done)));
    await page.goto(host.baseUrl);
    await page.getByText(PREPARING, { exact: true }).waitFor();
    expect(await page.locator("main").count()).toBe(0);
    release();
    await appShown(page);
    expect(await page.getByText(PREPARING).count()).toBe(0);
    await context.close();
  });

  it("writes a changed value into the snapshot file and brings it back on reload and after a restart", async () => {
    const context = await browser.newContext();
    const page = await openApp(context);
    // Resolves once the change is persisted: the file holds it by then.
    await harness(page).call("storeValue", "ustva-e2e-wert", "Grüße € 1");
    await harness(page).call("storeValue", "tolmek:nicht-gespiegelt", "x");
    expect(snapshotValues(home)?.["ustva-e2e-wert"]).toBe("Grüße € 1");
    expect(snapshotValues(home)).not.toHaveProperty("tolmek:nicht-gespiegelt");

    await page.reload();
    await appShown(page);
    expect(await harness(page).call("storedValue", "ustva-e2e-wert")).toBe("Grüße € 1");
    expect(await harness(page).call("storedValue", "tolmek:nicht-gespiegelt")).toBe("x");

    await harness(page).call("storeValue", "tolmek.desktopProviderUrl", "https://provider.example/api/tolmek-provider");
    expect(snapshotValues(home)?.["tolmek.desktopProviderUrl"]).toBeDefined();
    if (host.native) {
      const snapshot = JSON.parse(readFileSync(snapshotPath(home), "utf8"));
      expect(snapshot).toMatchObject({ version: 1, installationId: expect.any(String), updatedAt: expect.stringMatching(/^\d+$/) });
      expect(existsSync(snapshotPath(home).replace(/\.json$/, ".json.backup"))).toBe(true);
    }
    await context.close();

    // The program is stopped and started again; the new browser profile holds nothing.
    await host.stop();
    host = await startHost({ home });
    const freshContext = await browser.newContext();
    const freshPage = await openApp(freshContext);
    expect([
      await harness(freshPage).call("storedValue", "ustva-e2e-wert"),
      await harness(freshPage).call("storedValue", "tolmek.desktopProviderUrl"),
    ]).toEqual(["Grüße € 1", "https://provider.example/api/tolmek-provider"]);
    await freshContext.close();
  });

  it("saves books written in parts exactly as JSON.stringify writes them, and brings them back after a restart", async () => {
    const context = await browser.newContext();
    const page = await openApp(context);
    const key = "ustva-vardon-local-account-data-v1:local-e2e-buecher";
    const expected = await harness(page).call("storeBooks", key, 5);
    expect(snapshotValues(home)?.[key]).toBe(expected);
    await context.close();

    await host.stop();
    host = await startHost({ home });
    const freshContext = await browser.newContext();
    const freshPage = await openApp(freshContext);
    expect(await harness(freshPage).call("storedValue", key)).toBe(expected);
    await harness(freshPage).call("storeValue", key, "{}");
    await freshContext.close();
  });

  it("keeps a value of 20 MB across a reload and a restart of the host", async () => {
    const size = 20 * 1000 * 1000;
    const context = await browser.newContext();
    const page = await openApp(context);
    await harness(page).call("storeRepeated", "ustva-e2e-gross", "Beleg 12,34 € Müller; ", size);
    expect(snapshotValues(home)?.["ustva-e2e-gross"]?.length).toBe(size);
    await page.reload();
    await appShown(page);
    expect(await harness(page).call("repeatedValue", "ustva-e2e-gross", "Beleg 12,34 € Müller; ")).toEqual({ length: size, same: true });

    await host.stop();
    host = await startHost({ home });
    const next = await openApp(context);
    expect(await harness(next).call("repeatedValue", "ustva-e2e-gross", "Beleg 12,34 € Müller; ")).toEqual({ length: size, same: true });
    // Smaller again for the tests that follow.
    await harness(next).call("storeValue", "ustva-e2e-gross", "klein");
    await context.close();
  });

  it("shows a message while saving fails, keeps the change, and saves it on the retry", async () => {
    const context = await browser.newContext();
    const page = await openApp(context);
    const failing = "**/__tolmek/invoke/save_desktop_storage_snapshot";
    await page.route(failing, (route) =>
      route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({ ok: false, error: "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: No space left on device" }),
      }),
    );
    await page.evaluate(() => {
      void (window as unknown as { __tolmekData: DataHarness }).__tolmekData.storeValue("ustva-e2e-voll", "Januar 2027");
    });
    const message = page.getByText("Änderungen konnten nicht dauerhaft gespeichert werden (Speicher voll oder nicht erreichbar).", { exact: false });
    await message.waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.storage)).toBe("failed");
    expect(snapshotValues(home)).not.toHaveProperty("ustva-e2e-voll");
    await page.screenshot({ path: join(screenshotDir, "speichern-fehlgeschlagen.png") });

    await page.unroute(failing);
    await message.waitFor({ state: "detached", timeout: 20_000 });
    expect(await page.evaluate(() => document.documentElement.dataset.storage)).toBe("saved");
    expect(snapshotValues(home)?.["ustva-e2e-voll"]).toBe("Januar 2027");
    await context.close();
  });

  it("takes an account whose books sit in the former browser storage over once, with every value", async () => {
    // The account of an earlier version, in the page's own storage of an installation without a
    // snapshot file, as that version kept it.
    const formerValues: Record<string, string> = {
      "ustva-vardon-local-accounts-v1": JSON.stringify([
        { id: "local-alt-1", email: "alt@example.de", displayName: "Alt", passwordHash: "x", createdAt: "2025-01-01T00:00:00.000Z" },
      ]),
      "ustva-vardon-local-active-account-v1": "local-alt-1",
      "ustva-vardon-local-account-data-v1:local-alt-1": JSON.stringify({ company: { name: "Altbetrieb Weber" }, periods: [] }),
      "tolmek.rechnungsvardon.reminderTemplates.v1": "[\"Erinnerung\"]",
    };
    const otherHome = makeHome();
    const otherHost = await startHost({ home: otherHome });
    try {
      const former = await browser.newContext();
      await former.addInitScript((values) => {
        if (location.pathname === "/" && !sessionStorage.getItem("e2e-former")) {
          sessionStorage.setItem("e2e-former", "1");
          for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
        }
      }, formerValues);
      const first = await openPage(former, undefined, otherHost, otherHome);
      await first.goto(otherHost.baseUrl);
      await first.locator(".signed-in").waitFor();
      for (const [key, value] of Object.entries(formerValues)) expect(await harness(first).call("storedValue", key)).toBe(value);
      await expect.poll(() => first.evaluate(() => Object.keys(localStorage))).toEqual(["tolmek:storage-taken-over-v1"]);
      if (otherHost.native) expect(snapshotValues(otherHome)?.["ustva-vardon-local-account-data-v1:local-alt-1"]).toBeDefined();
      const dashboard = new URL("/dashboard", otherHost.baseUrl).toString();
      await first.goto(dashboard);
      await first.getByText("Altbetrieb Weber").first().waitFor();

      // A second start takes nothing over again: a value put back into the former storage stays unused.
      await first.evaluate(() => localStorage.setItem("ustva-vardon-local-active-account-v1", "gibt-es-nicht"));
      await first.reload();
      await appShown(first);
      expect(await harness(first).call("storedValue", "ustva-vardon-local-active-account-v1")).toBe("local-alt-1");
      await former.close();
    } finally {
      await otherHost.stop();
      rmSync(otherHome, { recursive: true, force: true });
    }
  });

  it("loses no change acknowledged as saved when the host is killed right after it (20 times)", async () => {
    // The fake host's store has no process to kill.
    if (!host.native) return;
    const context = await browser.newContext();
    for (let cycle = 1; cycle <= 20; cycle += 1) {
      const page = await openApp(context);
      if (cycle > 1) expect(await harness(page).call("storedValue", "ustva-e2e-kill")).toBe(`Stand ${cycle - 1}`);
      await harness(page).call("storeValue", "ustva-e2e-kill", `Stand ${cycle}`);
      await host.kill();
      await page.close();
      expect(snapshotValues(home)?.["ustva-e2e-kill"]).toBe(`Stand ${cycle}`);
      host = await startHost({ home });
    }
    await context.close();
  });

  it("stores a 10 MB file in the data folder byte for byte", async () => {
    const context = await browser.newContext();
    const page = await openApp(context);
    const size = 10 * 1024 * 1024;
    const saved = await harness(page).call("saveTestFile", size, "Großer Scan.pdf", "document");
    expect(saved).toMatchObject({ kind: "document", fileName: "Großer Scan.pdf", mimeType: "application/pdf", size });
    expect(saved.id).toMatch(/^document-\d+-[0-9a-z]{6}-gro-er-scan\.pdf$/);
    const assetPrefix = "/__tolmek/asset/";
    const addressPath = new URL(saved.dataUrl, host.baseUrl).pathname;
    expect(addressPath.startsWith(assetPrefix)).toBe(true);
    const stored = readFileSync(decodeURIComponent(addressPath.slice(assetPrefix.length)));
    expect(stored.length).toBe(size);
    expect(stored.equals(testBytes(size))).toBe(true);
    if (host.native) expect(saved.fingerprint).toMatch(/^10485760-[0-9a-f]{16}$/);
    await context.close();
  });
});

describe("a page without the desktop host", () => {
  let browser: Browser;
  let host: RunningHost;
  let script: string;

  beforeAll(async () => {
    [host, browser, script] = await Promise.all([startHost({ staticOnly: true }), launchChromium(), dataHarnessScript()]);
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  /** A page of the app in a plain browser, with every request to a host address noted. */
  async function openPlainApp(hostRequests: string[] = [], context?: BrowserContext): Promise<Page> {
    const page = await (context ?? browser).newPage();
    page.on("request", (request) => {
      if (new URL(request.url()).pathname.startsWith("/__tolmek/")) hostRequests.push(request.url());
    });
    await page.addInitScript({ content: script });
    await page.goto(host.baseUrl);
    await appShown(page);
    return page;
  }

  it("sends no command and keeps stored files in the browser database", async () => {
    const hostRequests: string[] = [];
    const page = await openPlainApp(hostRequests);
    expect(await page.evaluate(() => "__TOLMEK__" in window)).toBe(false);

    await harness(page).call("storeValue", "ustva-vardon-data-v1", "{}");
    const saved = await harness(page).call("saveTestFile", 6, "Rechnung März 2026.pdf", "receipt");
    expect(saved).toMatchObject({ size: 6, mimeType: "application/pdf", fingerprint: expect.stringMatching(/^6-[0-9a-f]{8}$/) });
    expect(saved.id).toMatch(/^receipt-\d+-[0-9a-z]{6}-rechnung-m-rz-2026-pdf$/);
    expect(saved.dataUrl.startsWith("data:application/pdf;base64,")).toBe(true);
    expect(await harness(page).call("listFiles")).toEqual([saved]);
    // Past the mirror's 2000 ms timer: still nothing may have been sent.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 2200)));
    expect(hostRequests).toEqual([]);
    await page.close();
  });

  it("keeps the values in the browser database: a value of 20 MB survives a reload and a new page", async () => {
    const size = 20 * 1000 * 1000;
    const context = await browser.newContext();
    const page = await openPlainApp([], context);
    await harness(page).call("storeRepeated", "ustva-e2e-gross", "Beleg 12,34 € Müller; ", size);
    await page.reload();
    await appShown(page);
    expect(await harness(page).call("repeatedValue", "ustva-e2e-gross", "Beleg 12,34 € Müller; ")).toEqual({ length: size, same: true });
    await page.close();
    const next = await openPlainApp([], context);
    expect(await harness(next).call("repeatedValue", "ustva-e2e-gross", "Beleg 12,34 € Müller; ")).toEqual({ length: size, same: true });
    await context.close();
  });

  it("scales a picked logo of 1000 by 1000 pixels down to 260 by 260", async () => {
    const page = await openPlainApp();
    expect(await harness(page).call("prepareSquareLogo", 1000)).toEqual({ width: 260, height: 260, type: "image/webp" });
    await page.close();
  });
});

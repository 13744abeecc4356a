// The storage bootstrap, the snapshot file and the storage service in Chromium: against the native
// host in serve mode when it is built, else against the fake host, whose local store keeps its
// snapshot file in the same place. Assertions about the native snapshot file's own fields run only
// against the native host.
import { readFileSync, existsSync, rmSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/chromium";
import { installFakeHost } from "./support/fakeHost";
import { fakeLocalStore, snapshotPath, snapshotValues } from "./support/fakeLocalStore";
import { makeHome, startHost, type RunningHost } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";
import { testBytes } from "./support/testBytes";
import type { DataHarness } from "./support/dataHarness";

const PREPARING = "TOLMEK wird vorbereitet...";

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
  let browser: Browser;
  let host: RunningHost;
  let home: string;
  let script: string;

  beforeAll(async () => {
    home = makeHome();
    [host, browser, script] = await Promise.all([startHost({ home }), launchChromium(), dataHarnessScript()]);
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  /** A page of the app with the host it needs: the native host's own object, or the fake host. */
  async function openPage(context: BrowserContext, holdLoad?: Promise<void>): Promise<Page> {
    const page = await context.newPage();
    if (!host.native) {
      const commands = fakeLocalStore(home);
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
    await page.evaluate(() => {
      localStorage.setItem("ustva-e2e-wert", "Grüße € 1");
      localStorage.setItem("tolmek:nicht-gespiegelt", "x");
    });
    await expect.poll(() => snapshotValues(home)?.["ustva-e2e-wert"], { timeout: 10_000 }).toBe("Grüße € 1");
    expect(snapshotValues(home)).not.toHaveProperty("tolmek:nicht-gespiegelt");

    await page.reload();
    await appShown(page);
    expect(await page.evaluate(() => localStorage.getItem("ustva-e2e-wert"))).toBe("Grüße € 1");

    await page.evaluate(() => localStorage.setItem("tolmek.desktopProviderUrl", "https://provider.example/api/tolmek-provider"));
    await expect.poll(() => snapshotValues(home)?.["tolmek.desktopProviderUrl"], { timeout: 10_000 }).toBeDefined();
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
    expect(
      await freshPage.evaluate(() => [localStorage.getItem("ustva-e2e-wert"), localStorage.getItem("tolmek.desktopProviderUrl")]),
    ).toEqual(["Grüße € 1", "https://provider.example/api/tolmek-provider"]);
    await freshContext.close();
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
  async function openPlainApp(hostRequests: string[] = []): Promise<Page> {
    const page = await browser.newPage();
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

    await page.evaluate(() => localStorage.setItem("ustva-vardon-data-v1", "{}"));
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

  it("scales a picked logo of 1000 by 1000 pixels down to 260 by 260", async () => {
    const page = await openPlainApp();
    expect(await harness(page).call("prepareSquareLogo", 1000)).toEqual({ width: 260, height: 260, type: "image/webp" });
    await page.close();
  });
});

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "./support/chromium";
import { installFakeHost } from "./support/fakeHost";
import { startHost, type RunningHost } from "./support/host";

describe("browser harness", () => {
  let browser: Browser;
  let host: RunningHost;

  beforeAll(async () => {
    host = await startHost({ staticOnly: true });
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  it("serves the built page under any address", async () => {
    const page = await browser.newPage();
    const response = await page.goto(`${host.baseUrl}rechnungsvardon/kunden`);
    expect(response?.status()).toBe(200);
    expect(await page.title()).toBe("TOLMEK");
    // An address without a page still gets the app, which shows its own not-found page.
    const unknown = await page.goto(`${host.baseUrl}irgendwo/tief`);
    expect(unknown?.status()).toBe(200);
    await page.getByText("This page could not be found.", { exact: true }).waitFor();
    await page.close();
  });

  it("lets the page reach the fake host: a reply, a plain-text rejection and an unknown command", async () => {
    const page = await browser.newPage();
    const fake = await installFakeHost(page, {
      commands: {
        read_local_binary_file: (args) => (args.path === "/x" ? [1, 2, 3] : Promise.reject("Datei fehlt.")),
      },
    });
    await page.goto(host.baseUrl);
    const results = await page.evaluate(async () => {
      const bridge = (window as unknown as { __TOLMEK__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TOLMEK__;
      const settle = (p: Promise<unknown>) => p.then((value) => ({ value }), (error) => ({ error }));
      const bytes = (reply: unknown) => (reply instanceof Uint8Array ? { bytes: [...reply] } : { notBytes: reply });
      return [
        await settle(bridge.invoke("read_local_binary_file", { path: "/x" }).then(bytes)),
        await settle(bridge.invoke("read_local_binary_file", { path: "/y" })),
        await settle(bridge.invoke("nicht_da", { bytes: new Uint8Array([7]) })),
      ];
    });
    expect(results).toEqual([{ value: { bytes: [1, 2, 3] } }, { error: "Datei fehlt." }, { error: "Command nicht_da not found" }]);
    // The storage bootstrap asks for the snapshot on its own; only the page's calls count here.
    const pageCalls = fake.calls.filter((c) => c.command !== "load_desktop_storage_snapshot");
    expect(pageCalls.map((c) => c.command)).toEqual(["read_local_binary_file", "read_local_binary_file", "nicht_da"]);
    expect(pageCalls[2].args).toEqual({ bytes: [7] });
    await page.close();
  });
});

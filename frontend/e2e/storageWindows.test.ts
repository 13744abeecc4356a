// Two windows of the app on the same stored values, against the native host in serve mode: each
// sees the other's changes once they are kept, a window that opens while another one's change is
// not saved yet gets it when it is, and a window alone copies no value to the channel.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startHarnessedHost, type HarnessedHost } from "./support/harnessedHost";
import { snapshotValues } from "./support/fakeLocalStore";

// Counts the messages of kept values a page sends to the other windows.
const COUNT_SENT = `(() => {
  const post = BroadcastChannel.prototype.postMessage;
  window.__changesSent = 0;
  BroadcastChannel.prototype.postMessage = function (message) {
    if (message && typeof message === "object" && "kept" in message) window.__changesSent += 1;
    return post.call(this, message);
  };
})();`;

let setup: HarnessedHost;

beforeAll(async () => {
  setup = await startHarnessedHost();
});
afterAll(() => setup?.stop());

async function openApp(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript({ content: COUNT_SENT });
  await page.addInitScript({ content: setup.script });
  await page.goto(setup.host.baseUrl);
  await page.locator("main h1").waitFor();
  return page;
}

const stored = (page: Page, key: string) =>
  page.evaluate((key) => (window as unknown as { __tolmekData: { storedValue(key: string): string | null } }).__tolmekData.storedValue(key), key);
const store = (page: Page, key: string, value: string, wait = true) =>
  page.evaluate(
    ([key, value, wait]) => {
      const data = (window as unknown as { __tolmekData: { storeValue(k: string, v: string): Promise<void>; setValue(k: string, v: string): void } }).__tolmekData;
      return wait ? data.storeValue(key, value) : data.setValue(key, value);
    },
    [key, value, wait] as const,
  );
const sent = (page: Page) => page.evaluate(() => (window as unknown as { __changesSent: number }).__changesSent);

it("keeps two windows on the same values, a change saved late included, and copies nothing while one is alone", async () => {
  // The native host's saves can be held back; the stand-in's cannot.
  if (!setup.host.native) return;
  const context = await setup.browser.newContext();
  const first = await openApp(context);
  await store(first, "ustva-e2e-allein", "gespeichert");
  expect(await sent(first)).toBe(0);

  // The first window's next save is held while the second window opens and loads the values.
  let release = () => {};
  const held = new Promise<void>((done) => (release = done));
  await first.route("**/__tolmek/invoke/save_desktop_storage_snapshot", async (route) => {
    await held;
    await route.continue();
  });
  await store(first, "ustva-e2e-offen", "noch nicht gespeichert", false);
  const second = await openApp(context);
  expect(snapshotValues(setup.home)?.["ustva-e2e-offen"]).toBeUndefined();
  expect(await stored(second, "ustva-e2e-allein")).toBe("gespeichert");
  // Not kept yet: only the window that made the change saves it, and the other gets it once it is.
  expect(await stored(second, "ustva-e2e-offen")).toBeNull();
  release();
  await expect.poll(() => stored(second, "ustva-e2e-offen")).toBe("noch nicht gespeichert");

  await store(second, "ustva-e2e-von-zwei", "Grüße € 2");
  await expect.poll(() => stored(first, "ustva-e2e-von-zwei")).toBe("Grüße € 2");
  await store(first, "ustva-e2e-von-eins", "Grüße € 1");
  await expect.poll(() => stored(second, "ustva-e2e-von-eins")).toBe("Grüße € 1");
  expect(snapshotValues(setup.home)).toMatchObject({
    "ustva-e2e-offen": "noch nicht gespeichert",
    "ustva-e2e-von-zwei": "Grüße € 2",
    "ustva-e2e-von-eins": "Grüße € 1",
  });

  // Alone again: the next change is saved but sent to nobody.
  await second.close();
  await expect
    .poll(async () => {
      const before = await sent(first);
      await store(first, "ustva-e2e-wieder-allein", String(Math.random()));
      return (await sent(first)) - before;
    })
    .toBe(0);
  await context.close();
});

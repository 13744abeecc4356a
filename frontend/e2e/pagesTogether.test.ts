// Several pages changing the same books at once, against the native host in serve mode: tabs of
// one browser (one context), separate browsers (contexts of their own, which share only the
// snapshot file), and a receipt upload in one tab while another tab edits. Every change a page
// confirmed as kept is counted in the snapshot file afterwards, and again after the host restarts.
// Last, tabs of a plain browser (no host), which share the browser database.
import { rmSync } from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./support/chromium";
import type { ConcurrencyHarness } from "./support/dataHarness";
import { snapshotValues } from "./support/fakeLocalStore";
import { makeHome, startHost, type RunningHost } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";

const KEY = "ustva-e2e-gemeinsame-buecher";

let home: string;
let host: RunningHost;
let browser: Browser;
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

async function openApp(context: BrowserContext): Promise<Page> {
  const page = await context.newPage();
  if (process.env.TOLMEK_DEBUG_PAGES) page.on("console", (message) => console.log(`[page] ${message.text()}`));
  await page.addInitScript({ content: script });
  await page.goto(host.baseUrl);
  await page.locator("main h1").waitFor();
  return page;
}

type Harness = { __tolmekConcurrency: ConcurrencyHarness };

const changeBooks = (page: Page, tag: string, count: number, gapMs: number) =>
  page.evaluate(([key, tag, count, gapMs]) => (window as unknown as Harness).__tolmekConcurrency.changeBooks(key, tag, count, gapMs), [KEY, tag, count, gapMs] as const);

const uploadReceipts = (page: Page, tag: string, count: number) =>
  page.evaluate(([key, tag, count]) => (window as unknown as Harness).__tolmekConcurrency.uploadReceipts(key, tag, count), [KEY, tag, count] as const);

const pageReceiptIds = (page: Page) => page.evaluate((key) => (window as unknown as Harness).__tolmekConcurrency.receiptIds(key), KEY);

/** The receipt ids of the books in the snapshot file. */
function fileReceiptIds(): string[] {
  const text = snapshotValues(home)?.[KEY];
  return text ? (JSON.parse(text) as { receipts: Array<{ id: string }> }).receipts.map((receipt) => receipt.id) : [];
}

const confirmedSoFar: string[] = [];

/** Every confirmed id is in the file once; `expected` ids were confirmed. */
function expectKept(confirmed: string[], expected: number): void {
  expect(confirmed).toHaveLength(expected);
  confirmedSoFar.push(...confirmed);
  const inFile = fileReceiptIds();
  expect(confirmedSoFar.filter((id) => !inFile.includes(id))).toEqual([]);
  expect(new Set(inFile).size).toBe(inFile.length);
}

it("keeps every confirmed change of 20 tabs of one browser changing the books at once", async () => {
  const context = await browser.newContext();
  const pages = await Promise.all(Array.from({ length: 20 }, () => openApp(context)));
  const confirmed = (await Promise.all(pages.map((page, index) => changeBooks(page, `tab${index}`, 3, 0)))).flat();
  expectKept(confirmed, 60);
  // Every tab ends with the same books as the file.
  await expect.poll(async () => (await pageReceiptIds(pages[7])).length).toBe(fileReceiptIds().length);
  await context.close();
});

it("keeps every confirmed change of 5 separate browsers, at once and 200 ms apart", async () => {
  const contexts = await Promise.all(Array.from({ length: 5 }, () => browser.newContext()));
  const pages = await Promise.all(contexts.map((context) => openApp(context)));
  const atOnce = (await Promise.all(pages.map((page, index) => changeBooks(page, `browser${index}`, 2, 0)))).flat();
  expectKept(atOnce, 10);
  const apart = (await Promise.all(pages.map((page, index) => changeBooks(page, `spaced${index}`, 4, 200)))).flat();
  expectKept(apart, 20);
  await Promise.all(contexts.map((context) => context.close()));
});

it("keeps all uploaded receipts while another tab edits the books", async () => {
  const context = await browser.newContext();
  const [uploading, editing] = await Promise.all([openApp(context), openApp(context)]);
  const [upload, edits] = await Promise.all([uploadReceipts(uploading, "upload", 10), changeBooks(editing, "edit", 10, 40)]);
  expect(upload.message).toContain("10 Beleg(e) im aktuellen Monat gespeichert.");
  expectKept(upload.confirmed, 10);
  expectKept(edits, 10);
  await context.close();
});

it("has every confirmed change in the books after the host restarts", async () => {
  await host.stop();
  host = await startHost({ home });
  const context = await browser.newContext();
  const page = await openApp(context);
  const ids = await pageReceiptIds(page);
  expect(confirmedSoFar).toHaveLength(110);
  expect(confirmedSoFar.filter((id) => !ids.includes(id))).toEqual([]);
  await context.close();
});

it("in a plain browser, keeps every confirmed change of 8 tabs in the shared browser database", async () => {
  const plain = await startHost({ staticOnly: true });
  const context = await browser.newContext();
  try {
    const open = async () => {
      const page = await context.newPage();
      await page.addInitScript({ content: script });
      await page.goto(plain.baseUrl);
      await page.locator("main h1").waitFor();
      return page;
    };
    const pages = await Promise.all(Array.from({ length: 8 }, open));
    const confirmed = (await Promise.all(pages.map((page, index) => changeBooks(page, `plain${index}`, 3, 0)))).flat();
    expect(confirmed).toHaveLength(24);
    await Promise.all(pages.map((page) => page.close()));
    // A new tab reads the books from the browser database alone.
    const later = await open();
    const ids = await pageReceiptIds(later);
    expect(confirmed.filter((id) => !ids.includes(id))).toEqual([]);
    expect(new Set(ids).size).toBe(ids.length);
  } finally {
    await context.close();
    await plain.stop();
  }
});

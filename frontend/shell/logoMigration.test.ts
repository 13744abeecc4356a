import { afterEach, describe, expect, it, vi } from "vitest";
import { makeAppData } from "../data/appData";
import { loadAppData, writeAppData } from "../data/appDataStore";
import { browserStorage, resetBrowserStorage, type LazyText } from "../data/browserStorage";
import { defaultCompanyProfile } from "../data/company";
import { prepareSaveBytes } from "../data/jsonText";
import { memoryStore } from "../data/test-support/memoryStore";
import { appDataKeys, migrateStoredLogos } from "./logoMigration";

afterEach(() => resetBrowserStorage());

describe("moving large logos out of stored books", () => {
  it("visits every application data document and no invoicing document", () => {
    const store = memoryStore({
      "ustva-vardon-data-v1": "{}",
      "ustva-vardon-data-v1:alt": "{}",
      "ustva-vardon-data-v1-other": "{}",
      "ustva-vardon-local-account-data-v1:local-anna-1": "{}",
      "ustva-vardon-local-account-data-v1:local-anna-1:rechnungsvardon:business-default": "{}",
      "ustva-vardon-local-account-data-v1:local-anna-1:rechnungsvardon": "{}",
      "ustva-unreadable-data-v1:ustva-vardon-data-v1:1": "{",
      "tolmek-rechnungsvardon-data-v1": "{}",
    });
    expect(appDataKeys(store)).toEqual([
      "ustva-vardon-data-v1",
      "ustva-vardon-data-v1:alt",
      "ustva-vardon-local-account-data-v1:local-anna-1",
    ]);
  });

  it("writes each migrated document back, but not one that changed meanwhile, and goes on after a failure", async () => {
    const anna = "ustva-vardon-local-account-data-v1:local-anna-1";
    const ben = "ustva-vardon-local-account-data-v1:local-ben-2";
    const cora = "ustva-vardon-local-account-data-v1:local-cora-3";
    const logo = "data:image/png;base64,AAAA";
    const store = memoryStore({
      [anna]: JSON.stringify({ company: { name: "Anna", logoDataUrl: logo } }),
      [ben]: JSON.stringify({ company: { name: "Ben", logoDataUrl: logo } }),
      [cora]: JSON.stringify({ company: { name: "Cora", logoDataUrl: logo } }),
    });
    await migrateStoredLogos(store, async (data) => {
      if (data.company.name === "Anna") throw new Error("kaputt");
      if (data.company.name === "Ben") store.setItem(ben, JSON.stringify({ company: { name: "Ben" }, changed: true }));
      return { ...data, company: { ...data.company, logoDataUrl: "asset://logo" } };
    });
    expect(JSON.parse(store.getItem(anna) ?? "")).toEqual({ company: { name: "Anna", logoDataUrl: logo } });
    expect(JSON.parse(store.getItem(ben) ?? "")).toEqual({ company: { name: "Ben" }, changed: true });
    expect(JSON.parse(store.getItem(cora) ?? "").company).toEqual({ name: "Cora", logoDataUrl: "asset://logo" });
  });

  it("leaves books alone that hold no logo to move or to leave out: they are not even read", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const oversized = `data:image/png;base64,${"A".repeat(300001)}`;
    const other = "ustva-vardon-local-account-data-v1:local-ben-2";
    const store = memoryStore({
      [key]: JSON.stringify({ company: { name: "Anna" }, receipts: [{ id: "r1" }] }),
      "ustva-vardon-data-v1": JSON.stringify({ company: { name: "Klein", logoDataUrl: "data:image/png;base64,AAAA" } }),
      [other]: JSON.stringify({ company: { name: "Ben", logoDataUrl: oversized } }),
    });
    const written: string[] = [];
    const setItem = store.setItem.bind(store);
    store.setItem = (name, value, update) => {
      written.push(name);
      setItem(name, value, update);
    };
    const seen: string[] = [];
    await migrateStoredLogos(store, async (data) => {
      seen.push(data.company.name);
      return undefined;
    });
    // Only books with a logo address are read; only the one with a logo too large to keep is written (without it).
    expect(seen.sort()).toEqual(["Ben", "Klein"]);
    expect(written).toEqual([other]);
    expect(JSON.parse(store.getItem(other) ?? "").company).toEqual({ name: "Ben" });
  });

  it("asks books kept as their document through the document, without making their text, and still moves their logo", async () => {
    // As in the desktop window, where big books are saved from bytes and kept without their text.
    prepareSaveBytes();
    const plain = "ustva-vardon-local-account-data-v1:local-anna-1";
    const withLogo = "ustva-vardon-local-account-data-v1:local-ben-2";
    const books = makeAppData(defaultCompanyProfile("Anna"), new Date(2026, 2, 15));
    writeAppData(browserStorage, books, plain);
    writeAppData(browserStorage, { ...books, company: { ...books.company, name: "Ben", logoDataUrl: "data:image/png;base64,AAAA" } }, withLogo);
    const lazy = browserStorage.storedValue!(plain) as LazyText;
    expect(typeof lazy).toBe("object");
    const made = vi.spyOn(lazy, "lazyText");
    const seen: string[] = [];
    await migrateStoredLogos(browserStorage, async (data) => {
      seen.push(data.company.name);
      return { ...data, company: { ...data.company, logoDataUrl: "asset://logo" } };
    });
    expect(made).not.toHaveBeenCalled();
    expect(seen).toEqual(["Ben"]);
    expect(loadAppData(browserStorage, withLogo).data?.company.logoDataUrl).toBe("asset://logo");
  });
});

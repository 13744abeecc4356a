import { describe, expect, it } from "vitest";
import { memoryStore } from "../data/test-support/memoryStore";
import { appDataKeys, migrateStoredLogos } from "./logoMigration";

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
});

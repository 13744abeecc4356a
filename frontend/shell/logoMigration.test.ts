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
    const store = memoryStore({
      [anna]: JSON.stringify({ company: { name: "Anna" } }),
      [ben]: JSON.stringify({ company: { name: "Ben" } }),
      [cora]: JSON.stringify({ company: { name: "Cora" } }),
    });
    await migrateStoredLogos(store, async (data) => {
      if (data.company.name === "Anna") throw new Error("kaputt");
      if (data.company.name === "Ben") store.setItem(ben, JSON.stringify({ company: { name: "Ben" }, changed: true }));
      return { ...data, company: { ...data.company, logoDataUrl: "asset://logo" } };
    });
    expect(JSON.parse(store.getItem(anna) ?? "")).toEqual({ company: { name: "Anna" } });
    expect(JSON.parse(store.getItem(ben) ?? "")).toEqual({ company: { name: "Ben" }, changed: true });
    expect(JSON.parse(store.getItem(cora) ?? "").company).toEqual({ name: "Cora", logoDataUrl: "asset://logo" });
  });
});

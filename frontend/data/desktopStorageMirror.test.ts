import { describe, expect, it } from "vitest";
import { writeAppData } from "./appDataStore";
import { makeAppData } from "./appData";
import { defaultCompanyProfile } from "./company";
import { isMirroredKey, mirroredValues, snapshotSaveBody } from "./desktopStorageMirror";
import { memoryStore } from "./test-support/memoryStore";

describe("mirrored keys", () => {
  it.each([
    ["ustva-vardon-data-v1", true],
    ["ustva-vardon-local-account-data-v1:local-anna-1", true],
    ["tolmek-setup-tour-v1:local-anna-1", true],
    ["tolmek.desktopProviderUrl", true],
    ["tolmek.desktopProviderToken", true],
    ["tolmek.desktopVaultRoot", true],
    ["tolmek.rechnungsvardon.reminderTemplates.v1", false],
    ["tolmek:pending-receipt-edit-id", false],
    ["anderes", false],
  ])("%s: %s", (key, mirrored) => {
    expect(isMirroredKey(key)).toBe(mirrored);
  });

  it("picks the mirrored values in their order", () => {
    expect(
      mirroredValues([
        ["tolmek:x", "1"],
        ["ustva-b", "2"],
        ["ustva-a", "3"],
      ]),
    ).toEqual({ "ustva-b": "2", "ustva-a": "3" });
  });
});

describe("the snapshot save's arguments", () => {
  it("are the mirrored values as JSON, the written books among them, also after a change", () => {
    const store = memoryStore({ "tolmek:x": "nicht", "ustva-vardon-local-accounts-v1": '[{"name":"Anna \\"A\\""}]' });
    const key = "ustva-vardon-local-account-data-v1:anna";
    const books = makeAppData(defaultCompanyProfile("Café \"Nord\"\n€"), new Date(2026, 2, 15));
    writeAppData(store, books, key);
    const entries = () => store.keys().map((name): [string, string] => [name, store.getItem(name)!]);
    const saved = () => new TextDecoder().decode(snapshotSaveBody(entries()));
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
    writeAppData(store, { ...books, company: { ...books.company, name: "Neu \\ 2" } }, key);
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
    store.setItem(key, "{}");
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
  });
});

import { describe, expect, it } from "vitest";
import { writeAppData } from "./appDataStore";
import { makeAppData } from "./appData";
import { defaultCompanyProfile } from "./company";
import { isMirroredKey, mirroredValues, snapshotSaveBody } from "./desktopStorageMirror";
import { quotedStoredBytes, type BytePiece } from "./jsonText";
import type { AppData, Receipt } from "./types";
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

  it("of big books are right after every change, leave the bytes of earlier saves as sent, and keep no second copy", () => {
    const store = memoryStore();
    const key = "ustva-vardon-local-account-data-v1:gross";
    const receipts = Array.from({ length: 2000 }, (_, index) => ({ id: `r${index}`, supplier: `Lieferant "${index}" €` }) as Receipt);
    let books: AppData = { ...makeAppData(defaultCompanyProfile("Bistro"), new Date(2026, 2, 15)), receipts };
    writeAppData(store, books, key);
    const entries = () => store.keys().map((name): [string, string] => [name, store.getItem(name)!]);
    const sent: Array<[Uint8Array, string]> = [];
    for (const changed of [-1, 5, 1500, 5, 1999]) {
      if (changed >= 0) {
        books = { ...books, receipts: books.receipts.map((receipt, index) => (index === changed ? { ...receipt, note: `Notiz ${sent.length}` } : receipt)) };
        writeAppData(store, books, key);
      }
      const bytes = snapshotSaveBody(entries());
      const expected = JSON.stringify({ values: mirroredValues(entries()) });
      expect(new TextDecoder().decode(bytes)).toBe(expected);
      sent.push([bytes, expected]);
    }
    for (const [bytes, expected] of sent) expect(new TextDecoder().decode(bytes)).toBe(expected);
    // The parts kept for the next save are places in the bytes last sent, not copies beside them.
    const last = sent.at(-1)![0];
    const apart: number[] = [];
    const walk = (piece: BytePiece) => {
      if (!ArrayBuffer.isView(piece)) return piece.parts.forEach(walk);
      if (piece.buffer !== last.buffer) apart.push(piece.byteLength);
    };
    walk(quotedStoredBytes(key, store.getItem(key)!));
    expect(apart.reduce((sum, length) => sum + length, 0)).toBeLessThan(last.byteLength / 10);
  });
});

import { afterEach, describe, expect, it } from "vitest";
import { writeAppData } from "./appDataStore";
import { makeAppData } from "./appData";
import { defaultCompanyProfile } from "./company";
import { isMirroredKey, mirroredValues, snapshotSaveBody } from "./desktopStorageMirror";
import { placeSavedRuns, storedFileOf, takeStoredFile } from "./jsonText";
import type { AppData, Receipt } from "./types";
import { composedSave } from "./test-support/hostStub";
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
    const saved = () => new TextDecoder().decode(snapshotSaveBody(entries()).bytes);
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
    writeAppData(store, { ...books, company: { ...books.company, name: "Neu \\ 2" } }, key);
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
    store.setItem(key, "{}");
    expect(saved()).toBe(JSON.stringify({ values: mirroredValues(entries()) }));
  });

  afterEach(() => takeStoredFile(undefined));

  it("of big books name what stands unchanged in the stored file, and the host writes what a whole save sends, after every change", () => {
    const store = memoryStore();
    const key = "ustva-vardon-local-account-data-v1:gross";
    const receipts = Array.from({ length: 2000 }, (_, index) => ({ id: `r${index}`, supplier: `Lieferant "${index}" €` }) as Receipt);
    const entry = (id: string) => ({ id, reason: "Beleg geändert", after: "12,50 €" }) as unknown as AppData["auditLog"][number];
    let books: AppData = {
      ...makeAppData(defaultCompanyProfile("Bistro"), new Date(2026, 2, 15)),
      receipts,
      auditLog: Array.from({ length: 1000 }, (_, index) => entry(`a${index}`)),
    };
    const noted = (index: number, note: string | undefined) =>
      books.receipts.map((receipt, at) => (at === index ? { ...receipt, note } : receipt));
    const steps: Array<() => AppData> = [
      () => books,
      // A record grows, entries come in front, a record shrinks back, records go from the front,
      // one near the end changes: the kept runs move right, then left, then stay.
      () => ({ ...books, receipts: noted(5, "Notiz mit etwas Text") }),
      () => ({ ...books, auditLog: [entry("neu-1"), entry("neu-2"), ...books.auditLog] }),
      () => ({ ...books, receipts: noted(5, undefined) }),
      () => ({ ...books, receipts: books.receipts.slice(10) }),
      () => ({ ...books, receipts: noted(1900, "x"), auditLog: books.auditLog.slice(0, -300) }),
      // Records saved before, left out of one save and back in the next: their bytes are made anew.
      () => ({ ...books, receipts: [] }),
      () => ({ ...books, receipts }),
    ];
    const entries = () => store.keys().map((name): [string, string] => [name, store.getItem(name)!]);
    // The stored file as the host writes it from each save, and how much each save sent.
    const encoder = new TextEncoder();
    let file: Uint8Array | undefined;
    let version = 1;
    const sent: number[] = [];
    for (const step of steps) {
      books = step();
      writeAppData(store, books, key);
      const body = snapshotSaveBody(entries(), String(version));
      const { values, text } = composedSave(body.bytes, file);
      expect(text).toBe(JSON.stringify({ baseUpdatedAt: String(version), values: mirroredValues(entries()) }));
      sent.push(body.bytes.byteLength);
      version += 1;
      const head = encoder.encode(`{"version":1,"installationId":"i","updatedAt":"${version}","values":`);
      file = new Uint8Array([...head, ...values, ...encoder.encode("}")]);
      placeSavedRuns(body.runs, storedFileOf(String(version)), head.byteLength);
    }
    // After the first save, a change sends what changed, not the books; records left out of one
    // save and back in the next are sent again.
    for (const size of sent.slice(1, -1)) expect(size).toBeLessThan(sent[0] / 5);
    expect(sent.at(-1)).toBeGreaterThan(sent[0] / 2);
    // Sent whole (for a host that cannot take the ranges), the same text.
    const whole = snapshotSaveBody(entries(), String(version), undefined, true);
    expect(whole.withRanges).toBe(false);
    expect(new TextDecoder().decode(whole.bytes)).toBe(JSON.stringify({ baseUpdatedAt: String(version), values: mirroredValues(entries()) }));
  });
});

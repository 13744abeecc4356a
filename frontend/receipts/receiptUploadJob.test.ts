// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { writeAppData } from "../data/appDataStore";
import { clearReceiptUploadJob, getReceiptUploadJob, subscribeReceiptUploadJob, type BackgroundJobStatus } from "../data/backgroundJobs";
import { memoryStore, type MemoryStore } from "../data/test-support/memoryStore";
import type { AppData, Receipt } from "../data/types";
import { monthDocument, receipt } from "../books/test-support/documents";
import { startReceiptUpload, type ReceiptUploadSettings } from "./receiptUploadJob";

const KEY = "ustva-vardon-local-account-data-v1:konto-1";
const START = new Date("2026-03-15T10:00:00.000Z");
const file = (name: string) => new File([name], name, { type: "application/pdf" });

function storedReceipts(store: MemoryStore): Receipt[] {
  return (JSON.parse(store.getItem(KEY) ?? "{}") as AppData).receipts ?? [];
}

function read(name: string, fields: Partial<Receipt> = {}): Receipt {
  return receipt({ id: `receipt-${name}`, grossAmount: 10, fileName: name, attachmentFingerprint: `fp-${name}`, supplier: name, status: "new", ...fields });
}

function settings(store: MemoryStore, overrides: Partial<ReceiptUploadSettings> = {}): ReceiptUploadSettings {
  return {
    store,
    dataStorageKey: KEY,
    receiptFolderContext: { businessId: "business-main", businessName: "Mein Betrieb", year: 2026, month: 3, monthLabel: "März" },
    storeOriginalFile: async (picked) => ({
      id: `receipt-file-${picked.name}`,
      kind: "receipt",
      fileName: picked.name,
      mimeType: picked.type,
      size: picked.size,
      createdAt: START.toISOString(),
      dataUrl: "",
    }),
    extractReceipt: async (picked) => ({ receipt: read(picked.name), warnings: [] }),
    createUnreadableReceipt: (picked, attachmentId) => read(picked.name, { supplier: "Nicht ausgelesen", grossAmount: 0, attachmentId }),
    now: () => START,
    notify: vi.fn(),
    ...overrides,
  };
}

describe("the receipt upload job", () => {
  let store: MemoryStore;
  let seen: Array<BackgroundJobStatus | null>;
  let stop: () => void;

  beforeEach(() => {
    clearReceiptUploadJob();
    store = memoryStore();
    writeAppData(store, monthDocument({ receipts: [read("alt.pdf", { id: "receipt-stored" })] }), KEY);
    seen = [];
    stop = subscribeReceiptUploadJob((status) => seen.push(status));
  });

  afterEach(() => {
    stop();
    clearReceiptUploadJob();
    vi.unstubAllGlobals();
  });

  it("stores file after file under the account's key, skips a stored one and counts it", async () => {
    const events: unknown[] = [];
    const listen = (event: Event) => events.push((event as CustomEvent).detail);
    window.addEventListener("tolmek-receipt-inbox-upload-data-changed", listen);
    const options = settings(store);
    await startReceiptUpload([file("neu.pdf"), null, file("alt.pdf")], options);
    window.removeEventListener("tolmek-receipt-inbox-upload-data-changed", listen);

    expect(seen.slice(1, 4)).toEqual([
      {
        id: `receipt-inbox-upload-${START.getTime()}`,
        status: "accepted",
        acceptedAt: START.toISOString(),
        message: "2 Beleg(e) wurden angenommen. Du kannst währenddessen weiterarbeiten.",
        step: "Beleg-Upload wird vorbereitet.",
        savedCount: 0,
        totalCount: 2,
      },
      expect.objectContaining({
        status: "running",
        message: "2 Beleg(e) werden gelesen und im Monatsordner gespeichert.",
        step: "Originaldateien werden lokal gesichert.",
      }),
      expect.objectContaining({ step: "Datei 1 von 2: neu.pdf wird gelesen...", savedCount: 0 }),
    ]);
    expect(seen.map((status) => status?.message)).toContain("1 von 2 Beleg(en) im aktuellen Monat gespeichert.");
    expect(seen.map((status) => status?.message)).toContain("1 von 2 Beleg(en) gespeichert. 1 bereits vorhandene Beleg(e) übersprungen.");
    expect(seen).toContainEqual(expect.objectContaining({ step: "Datei 2 von 2: alt.pdf wird gelesen...", savedCount: 1 }));
    expect(getReceiptUploadJob()).toEqual(
      expect.objectContaining({
        status: "done",
        finishedAt: START.toISOString(),
        message: "1 Beleg(e) im aktuellen Monat gespeichert. 1 bereits vorhandene Beleg(e) wurden übersprungen. Jetzt im Kontoauszug automatisch zuordnen.",
        step: "Beleg-Upload abgeschlossen.",
        savedCount: 1,
        totalCount: 2,
        skippedDuplicateCount: 1,
        warningCount: 0,
      }),
    );
    expect(storedReceipts(store).map((stored) => stored.id)).toEqual(["receipt-neu.pdf", "receipt-stored"]);
    expect(events).toEqual([{ receiptId: "receipt-neu.pdf", periodId: "2026-03" }]);
    expect(options.notify).toHaveBeenCalledWith("Belege gespeichert", "1 Beleg(e) wurden fertig verarbeitet. 1 bereits vorhandene Beleg(e) wurden übersprungen.");
  });

  it("keeps an unreadable file as the placeholder, with the failure's message or the general one", async () => {
    const finalize = vi.fn(async () => {});
    await startReceiptUpload(
      [file("a.pdf"), file("b.pdf")],
      settings(store, {
        extractReceipt: (picked) =>
          picked.name === "a.pdf" ? Promise.reject(new Error("Belegauslesung unplausibel: USt ist negativ")) : Promise.reject("Command refused"),
        finalizeOriginalFile: finalize,
      }),
    );
    expect(storedReceipts(store).slice(0, 2)).toEqual([
      expect.objectContaining({ fileName: "b.pdf", supplier: "Nicht ausgelesen", attachmentId: "receipt-file-b.pdf" }),
      expect.objectContaining({ fileName: "a.pdf", supplier: "Nicht ausgelesen" }),
    ]);
    expect(finalize.mock.calls).toEqual([
      [expect.any(File), "receipt-file-a.pdf", "error"],
      [expect.any(File), "receipt-file-b.pdf", "error"],
    ]);
    expect(getReceiptUploadJob()).toMatchObject({
      status: "done",
      warningCount: 2,
      message: "2 Beleg(e) im aktuellen Monat gespeichert. Hinweis: a.pdf: Belegauslesung unplausibel: USt ist negativ b.pdf: konnte nicht sicher gelesen werden.",
    });
  });

  it("shows the first two distinct warnings: A, A, B gives A and B", async () => {
    await startReceiptUpload([file("x.pdf")], settings(store, { extractReceipt: async (picked) => ({ receipt: read(picked.name), warnings: ["A ", "A", "B", "C"] }) }));
    expect(getReceiptUploadJob()).toMatchObject({ message: "1 Beleg(e) im aktuellen Monat gespeichert. Hinweis: x.pdf: A x.pdf: B", warningCount: 4 });
  });

  it("ignores a second start while one runs, drops a stale job's updates, and tells a late listener the running status", async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((done) => (release = done));
    const first = startReceiptUpload([file("langsam.pdf")], settings(store, { extractReceipt: async (picked) => (await gate, { receipt: read(picked.name), warnings: [] }) }));
    const running = getReceiptUploadJob();
    expect(running?.status).toBe("running");

    await startReceiptUpload([file("zweiter.pdf")], settings(store));
    expect(getReceiptUploadJob()).toBe(running);
    const late: Array<BackgroundJobStatus | null> = [];
    subscribeReceiptUploadJob((status) => late.push(status))();
    expect(late).toEqual([running]);

    // The first job's status is cleared and a new job starts; the first one's late updates drop.
    clearReceiptUploadJob();
    const later = new Date(START.getTime() + 5000);
    await startReceiptUpload([file("neu.pdf")], settings(store, { now: () => later }));
    const second = getReceiptUploadJob();
    release();
    await first;
    expect(getReceiptUploadJob()).toBe(second);
    expect(second).toMatchObject({ id: `receipt-inbox-upload-${later.getTime()}`, status: "done" });
  });

  it.each([
    [
      "the document cannot be read",
      (target: MemoryStore) => target.removeItem(KEY),
      {},
      "Lokale App-Daten konnten für den Beleg-Upload nicht geladen werden.",
    ],
    ["a move refuses", () => {}, { finalizeOriginalFile: async (picked: File) => {
      if (picked.name === "b.pdf") throw "move refused";
    } }, "Belege konnten nicht vollständig hochgeladen werden."],
    [
      "the write fails",
      (target: MemoryStore) => {
        target.failWrites = new Error("QuotaExceededError");
      },
      {},
      "Belege konnten nicht vollständig hochgeladen werden.",
    ],
  ])("ends failed when %s, keeping the receipts stored before", async (_case, arrange, overrides, message) => {
    vi.stubGlobal("Notification", Object.assign(vi.fn(), { permission: "granted" }));
    const options = settings(store, overrides);
    let handled = 0;
    const extract = options.extractReceipt;
    options.extractReceipt = async (picked, id, stored) => {
      handled += 1;
      if (picked.name === "b.pdf") arrange(store);
      return extract(picked, id, stored);
    };
    delete options.notify;
    await startReceiptUpload([file("a.pdf"), file("b.pdf"), file("c.pdf")], options);
    expect(getReceiptUploadJob()).toMatchObject({ status: "failed", finishedAt: START.toISOString(), message, step: "Beleg-Upload nicht abgeschlossen." });
    expect(handled).toBe(2);
    store.failWrites = undefined;
    if (store.getItem(KEY)) expect(storedReceipts(store).map((stored) => stored.id)).toEqual(["receipt-a.pdf", "receipt-stored"]);
    expect(Notification).toHaveBeenCalledWith("Beleg-Upload nicht abgeschlossen", { body: message });
  });

  it("falls back to the work area's document when nothing is stored, and notifies only with permission", async () => {
    vi.stubGlobal("Notification", Object.assign(vi.fn(), { permission: "denied" }));
    store.removeItem(KEY);
    const options = { ...settings(store), currentData: monthDocument() };
    delete options.notify;
    await startReceiptUpload([file("a.pdf")], options);
    expect(getReceiptUploadJob()?.status).toBe("done");
    expect(storedReceipts(store).map((stored) => stored.id)).toEqual(["receipt-a.pdf"]);
    expect(Notification).not.toHaveBeenCalled();
  });
});

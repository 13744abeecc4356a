// @vitest-environment jsdom
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserStorage, flushBrowserStorage, resetBrowserStorage, storageStatus } from "./browserStorage";
import { forgetOpenedStorage, openBrowserStorage } from "./storageBootstrap";
import { SNAPSHOT_CHANGED, STORED_RANGES_REFUSED } from "./desktopStorageMirror";
import { openStorageDatabase } from "./storageDatabase";
import { composedSave, installHostStub, removeHostStub, repliedBytes } from "./test-support/hostStub";
import { loadAppData, writeAppData, writeLoadedAppDataInTurns } from "./appDataStore";
import { makeAppData } from "./appData";
import { defaultCompanyProfile } from "./company";
import { noteReadRunsInTurns } from "./jsonText";

const MARKER = "tolmek:storage-taken-over-v1";

beforeEach(() => {
  // Every test gets an empty browser database of its own.
  vi.stubGlobal("indexedDB", new IDBFactory());
});

afterEach(() => {
  resetBrowserStorage();
  forgetOpenedStorage();
  removeHostStub();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function kept(): Promise<Record<string, string>> {
  const database = await openStorageDatabase();
  const values = Object.fromEntries(await database.readAll());
  database.close();
  return values;
}

/** A new page: the store forgets its memory and opens again from where the values are kept. */
async function reopen() {
  resetBrowserStorage();
  forgetOpenedStorage();
  return openBrowserStorage();
}

describe("stored values outside the desktop window", () => {
  it("keeps every change in the browser database and loads it on the next start", async () => {
    expect(await openBrowserStorage()).toBe("persisted");
    const large = "x".repeat(6 * 1024 * 1024);
    browserStorage.setItem("ustva-vardon-data-v1", large);
    browserStorage.setItem("tolmek.rechnungsvardon.reminderTemplates.v1", "[]");
    browserStorage.setItem("ustva-weg", "1");
    browserStorage.removeItem("ustva-weg");
    await flushBrowserStorage();
    expect(Object.keys(await kept()).sort()).toEqual(["tolmek.rechnungsvardon.reminderTemplates.v1", "ustva-vardon-data-v1"]);

    expect(await reopen()).toBe("persisted");
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe(large);
    expect(browserStorage.getItem("ustva-weg")).toBeNull();
  });

  it("takes the former browser storage over once, and only then removes it and sets the marker", async () => {
    const session = JSON.stringify({ userId: "local-anna-1", email: "anna@example.de" });
    localStorage.setItem("ustva-vardon-local-session-v1", session);
    localStorage.setItem("ustva-vardon-local-account-data-v1:local-anna-1", '{"periods":[]}');
    localStorage.setItem("tolmek.rechnungsvardon.reminderTemplates.v1", "[1]");
    await openBrowserStorage();
    expect(browserStorage.getItem("ustva-vardon-local-session-v1")).toBe(session);
    await vi.waitFor(() => expect(localStorage.getItem(MARKER)).not.toBeNull(), { timeout: 5000 });
    expect(Object.keys(localStorage)).toEqual([MARKER]);
    expect(await kept()).toEqual({
      "ustva-vardon-local-session-v1": session,
      "ustva-vardon-local-account-data-v1:local-anna-1": '{"periods":[]}',
      "tolmek.rechnungsvardon.reminderTemplates.v1": "[1]",
    });

    // A value that appears in the former storage after the takeover is not taken over again.
    localStorage.setItem("ustva-vardon-local-session-v1", "alt");
    await reopen();
    expect(browserStorage.getItem("ustva-vardon-local-session-v1")).toBe(session);
  });

  it("lets the database win over the former storage, and leaves the former storage while nothing could be kept", async () => {
    const database = await openStorageDatabase();
    await database.persist(new Map([["ustva-a", "neu"]]), new Map());
    database.close();
    localStorage.setItem("ustva-a", "alt");
    localStorage.setItem("ustva-b", "nur alt");
    await openBrowserStorage();
    expect([browserStorage.getItem("ustva-a"), browserStorage.getItem("ustva-b")]).toEqual(["neu", "nur alt"]);
    await vi.waitFor(() => expect(localStorage.getItem(MARKER)).not.toBeNull(), { timeout: 5000 });

    localStorage.clear();
    localStorage.setItem("ustva-c", "bleibt");
    vi.stubGlobal("indexedDB", undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await reopen()).toBe("unpersisted");
    expect(browserStorage.getItem("ustva-c")).toBe("bleibt");
    browserStorage.setItem("ustva-d", "1");
    await vi.waitFor(() => expect(storageStatus().failed).toBe(true), { timeout: 5000 });
    expect(localStorage.getItem("ustva-c")).toBe("bleibt");
    expect(localStorage.getItem(MARKER)).toBeNull();
  });
});

describe("stored values inside the desktop window", () => {
  it("loads the snapshot over the former storage, keeps the other keys in the database, and saves every mirrored value", async () => {
    localStorage.setItem("ustva-vardon-data-v1", "alt");
    localStorage.setItem("ustva-nur-alt", "1");
    localStorage.setItem("tolmek.rechnungsvardon.reminderTemplates.v1", "[2]");
    const file: Record<string, string> = { "ustva-vardon-data-v1": "aus der Datei" };
    const host = installHostStub({
      load_desktop_storage_snapshot: (args) => {
        for (const [key, value] of Object.entries(args.legacyValues as Record<string, string>)) file[key] ??= value;
        return { version: 1, installationId: "tolmek-1-1", updatedAt: "1", values: { ...file } };
      },
      save_desktop_storage_snapshot: (args) => {
        Object.keys(file).forEach((key) => delete file[key]);
        Object.assign(file, args.values);
        return { version: 1, installationId: "tolmek-1-1", updatedAt: "2", values: args.values };
      },
    });
    expect(await openBrowserStorage()).toBe("persisted");
    expect(host.calls[0].args).toEqual({ legacyValues: { "ustva-vardon-data-v1": "alt", "ustva-nur-alt": "1" } });
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe("aus der Datei");
    expect(browserStorage.getItem("ustva-nur-alt")).toBe("1");
    await vi.waitFor(() => expect(Object.keys(localStorage)).toEqual([MARKER]), { timeout: 5000 });
    expect(await kept()).toEqual({ "tolmek.rechnungsvardon.reminderTemplates.v1": "[2]" });
    // The former values reached the file through the load: no save was needed for them.
    expect(host.calls.map((call) => call.command)).toEqual(["load_desktop_storage_snapshot"]);

    browserStorage.setItem("tolmek-setup-tour-v1:local-anna-1", "done");
    browserStorage.setItem("tolmek:nicht-gespiegelt", "x");
    await flushBrowserStorage();
    expect(host.calls.map((call) => call.command)).toEqual(["load_desktop_storage_snapshot", "save_desktop_storage_snapshot"]);
    expect(file).toEqual({
      "ustva-vardon-data-v1": "aus der Datei",
      "ustva-nur-alt": "1",
      "tolmek-setup-tour-v1:local-anna-1": "done",
    });
    expect((await kept())["tolmek:nicht-gespiegelt"]).toBe("x");

    // A change of a key outside the snapshot does not save the snapshot.
    browserStorage.setItem("tolmek:nicht-gespiegelt", "y");
    await flushBrowserStorage();
    expect(host.calls).toHaveLength(2);
  });

  it("reads books of megabytes in the snapshot's reply a slice at a time, telling how far it got", async () => {
    const receipts = Array.from({ length: 20000 }, (_, index) => ({ id: `r${index}`, supplier: `Lieferant "${index}" \\ Café ✓` }));
    const books = JSON.stringify({ receipts, auditLog: [] });
    installHostStub({ load_desktop_storage_snapshot: () => ({ version: 1, updatedAt: "1", values: { "ustva-vardon-data-v1": books, "ustva-x": "1" } }) });
    const shares: number[] = [];
    expect(await openBrowserStorage((share) => shares.push(share))).toBe("persisted");
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe(books);
    expect(browserStorage.getItem("ustva-x")).toBe("1");
    expect(shares.length).toBeGreaterThan(1);
    expect(shares).toEqual([...shares].sort((a, b) => a - b));
    expect(shares.at(-1)).toBe(1);
  });

  it("saves the first change after opening as what changed and where the rest stands in the stored file, without encoding the books", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const receipts = Array.from({ length: 3000 }, (_, index) => ({ id: `r${index}`, supplier: `Bäckerei "${index}" \\ € 😀`, grossAmount: index }));
    const books = JSON.stringify(makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15)));
    const stored = JSON.stringify({ ...JSON.parse(books), receipts, auditLog: [...receipts].reverse() });
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored, "ustva-x": "1" } }),
      save_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "2" }),
    });
    const invoke = vi.spyOn(host.host, "invoke");
    expect(await openBrowserStorage()).toBe("persisted");
    // The stored file's bytes, as the reply brought them (the page gives the reply's memory back once read).
    const reply = new TextEncoder().encode(JSON.stringify(await host.handlers.load_desktop_storage_snapshot({})));

    const encoded: number[] = [];
    const encode = TextEncoder.prototype.encode;
    vi.spyOn(TextEncoder.prototype, "encode").mockImplementation(function (this: TextEncoder, text?: string) {
      encoded.push(text?.length ?? 0);
      return encode.call(this, text);
    });
    // The pages' reads, before and after their own write, know the books by the store's revision:
    // the text is not read, let alone compared.
    const reads = vi.spyOn(browserStorage, "getItem");
    const data = loadAppData(browserStorage, key).data!;
    const changed = { ...data, receipts: [{ ...data.receipts[1500], note: "Notiz" }, ...data.receipts.slice(1)] };
    writeAppData(browserStorage, changed, key);
    expect(loadAppData(browserStorage, key).data?.receipts[0].note).toBe("Notiz");
    expect(reads).not.toHaveBeenCalledWith(key);
    reads.mockRestore();
    await flushBrowserStorage();

    const save = invoke.mock.calls.find(([command]) => command === "save_desktop_storage_snapshot")!;
    const body = save[2]!.argsJson as Uint8Array;
    // The reply is the stored file's text: the host fills the gaps from there.
    expect(composedSave(body, reply).text).toBe(
      JSON.stringify({ baseUpdatedAt: "1", values: { [key]: browserStorage.getItem(key), "ustva-x": "1" } }),
    );
    // What is sent is the changed piece of a list and the parts around the lists.
    expect(body.byteLength).toBeLessThan(stored.length / 5);
    // Only the changed piece of a list and the parts around the lists were encoded, not the books.
    expect(Math.max(...encoded)).toBeLessThan(stored.length / 10);
  });

  it("freezes the books' records only after opening, a slice at a time; a change before that freezes the rest first", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const receipts = Array.from({ length: 3000 }, (_, index) => ({ id: `r${index}`, supplier: `Bäckerei ${index} €`, lines: [{ amount: index }] }));
    const stored = JSON.stringify({ ...makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15)), receipts, auditLog: [...receipts].reverse() });
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored } }),
      save_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "2" }),
    });
    const invoke = vi.spyOn(host.host, "invoke");
    type Receipt = (typeof receipts)[number];
    const receiptsOf = () => loadAppData(browserStorage, key).data!.receipts as unknown as Receipt[];

    // Left alone, the records are frozen in the background, after which a change in place fails.
    await openBrowserStorage();
    let read = receiptsOf();
    expect(Object.isFrozen(read[0]) || Object.isFrozen(read[2999].lines[0])).toBe(false);
    await noteReadRunsInTurns();
    expect(Object.isFrozen(read[0]) && Object.isFrozen(read[2999].lines[0])).toBe(true);
    expect(() => (read[1500].lines[0].amount = -1)).toThrow(TypeError);

    // A change right after opening, while the freezing has done one slice: the write freezes the
    // rest before it takes any kept text, the save names the unchanged pieces where they stand in
    // the stored file, and a change in place inside a record kept so fails at once.
    invoke.mockClear();
    await reopen();
    const reply = new TextEncoder().encode(JSON.stringify(await host.handlers.load_desktop_storage_snapshot({})));
    read = receiptsOf();
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => (clock += 1000));
    const freezing = noteReadRunsInTurns();
    now.mockRestore();
    expect(Object.isFrozen(read[0])).toBe(true);
    expect(Object.isFrozen(read[2999])).toBe(false);
    const encoded: number[] = [];
    const encode = TextEncoder.prototype.encode;
    vi.spyOn(TextEncoder.prototype, "encode").mockImplementation(function (this: TextEncoder, text?: string) {
      encoded.push(text?.length ?? 0);
      return encode.call(this, text);
    });
    const data = loadAppData(browserStorage, key).data!;
    const changed = { ...data, receipts: data.receipts.map((receipt, index) => (index === 10 ? { ...receipt, note: "Notiz" } : receipt)) };
    writeAppData(browserStorage, changed, key);
    expect(Object.isFrozen(read[2999]) && Object.isFrozen(read[2999].lines[0])).toBe(true);
    expect(() => (read[2999].lines[0].amount = -1)).toThrow(TypeError);
    await flushBrowserStorage();
    await freezing;
    const save = invoke.mock.calls.find(([command]) => command === "save_desktop_storage_snapshot")!;
    const body = save[2]!.argsJson as Uint8Array;
    expect(composedSave(body, reply).text).toBe(JSON.stringify({ baseUpdatedAt: "1", values: { [key]: JSON.stringify(changed) } }));
    expect(body.byteLength).toBeLessThan(stored.length / 4);
    // The records' texts were taken as read: only the changed piece and the parts around the lists were encoded.
    expect(encoded.reduce((sum, length) => sum + length, 0)).toBeLessThan(stored.length / 4);
  });

  it("saves another value right after opening, before the books' records are frozen: they are frozen first, and the books saved as stored", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const receipts = Array.from({ length: 3000 }, (_, index) => ({ id: `r${index}`, supplier: `Bäckerei "${index}" \\ € 😀`, lines: [{ amount: index }] }));
    const stored = JSON.stringify({ ...makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15)), receipts, auditLog: [...receipts].reverse() });
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored, "ustva-x": "1" } }),
      save_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "2" }),
    });
    const invoke = vi.spyOn(host.host, "invoke");
    await openBrowserStorage();
    const reply = new TextEncoder().encode(JSON.stringify(await host.handlers.load_desktop_storage_snapshot({})));
    const read = loadAppData(browserStorage, key).data!.receipts as unknown as typeof receipts;
    expect(Object.isFrozen(read[2999])).toBe(false);

    browserStorage.setItem("ustva-x", "2");
    await flushBrowserStorage();
    expect(Object.isFrozen(read[2999]) && Object.isFrozen(read[2999].lines[0])).toBe(true);
    expect(() => (read[0].lines[0].amount = -1)).toThrow(TypeError);
    const save = invoke.mock.calls.find(([command]) => command === "save_desktop_storage_snapshot")!;
    const body = save[2]!.argsJson as Uint8Array;
    expect(composedSave(body, reply).text).toBe(JSON.stringify({ baseUpdatedAt: "1", values: { [key]: stored, "ustva-x": "2" } }));
  });

  it("keeps big books as their document and their places in the stored file, and reads back their text as saved after every change", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const receipts = Array.from({ length: 2000 }, (_, index) => ({ id: `r${index}`, supplier: `Bäckerei "${index}" \\ € 😀`, grossAmount: index }));
    const books = JSON.parse(JSON.stringify(makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15))));
    const stored = JSON.stringify({ ...books, receipts, auditLog: [...receipts].reverse() });
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored } }),
      save_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "2" }),
    });
    const invoke = vi.spyOn(host.host, "invoke");
    await openBrowserStorage();
    const reply = new TextEncoder().encode(JSON.stringify(await host.handlers.load_desktop_storage_snapshot({})));
    const loaded = browserStorage.storedValue!(key);
    expect(typeof loaded).not.toBe("string");
    expect(browserStorage.getItem(key)).toBe(stored);

    const savedBooks = () => {
      const saves = invoke.mock.calls.filter(([command]) => command === "save_desktop_storage_snapshot");
      const body = saves[saves.length - 1][2]!.argsJson as Uint8Array;
      return (JSON.parse(composedSave(body, reply).text) as { values: Record<string, string> }).values[key];
    };
    let data = loadAppData(browserStorage, key).data!;
    const changes: Array<(books: typeof data) => typeof data> = [
      // A record in the middle of a piece read, then entries put in front, then a record at the end.
      (books) => ({ ...books, receipts: books.receipts.map((item, index) => (index === 700 ? { ...item, note: "Notiz" } : item)) }),
      (books) => ({ ...books, auditLog: [{ id: "neu", note: "ß €" } as never, ...books.auditLog] }),
      (books) => ({ ...books, receipts: [...books.receipts.slice(0, -1), { ...books.receipts[1999], grossAmount: 1.5 }] }),
    ];
    for (const change of changes) {
      data = change(data);
      writeAppData(browserStorage, data, key);
      await flushBrowserStorage();
      expect(typeof browserStorage.storedValue!(key)).not.toBe("string");
      expect(savedBooks()).toBe(JSON.stringify(data));
      expect(browserStorage.getItem(key)).toBe(JSON.stringify(data));
    }
    // The value as loaded still reads as it was stored, though nothing keeps its bytes.
    expect((loaded as { lazyText(): string }).lazyText()).toBe(stored);
  });

  it("saves change after change from ranges of the stored file, also after a refusal of them and after another window's save", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const receipts = Array.from({ length: 2000 }, (_, index) => ({ id: `r${index}`, supplier: `Bäckerei "${index}" \\ € 😀\n`, grossAmount: index }));
    const books = JSON.parse(JSON.stringify(makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15))));
    const stored = JSON.stringify({ ...books, receipts, auditLog: [...receipts].reverse() });
    // The stored file as the host keeps it: each save composed from the file before.
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    let updatedAt = 1;
    let file = encoder.encode(JSON.stringify({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored, "ustva-x": "1" } }));
    const storedValues = () => (JSON.parse(decoder.decode(file)) as { values: Record<string, string> }).values;
    const write = (values: Uint8Array) => {
      updatedAt += 1;
      const head = encoder.encode(`{"version":1,"installationId":"i","updatedAt":"${updatedAt}","values":`);
      file = new Uint8Array([...head, ...values, ...encoder.encode("}")]);
      return head.byteLength;
    };
    let refuse = false;
    const sent: Array<{ bytes: number; ranges: boolean }> = [];
    const host = installHostStub({ load_desktop_storage_snapshot: () => JSON.parse(decoder.decode(file)) as unknown });
    const plain = host.host.invoke.bind(host.host);
    vi.spyOn(host.host, "invoke").mockImplementation(async (command, args, options) => {
      if (command !== "save_desktop_storage_snapshot") return plain(command, args, options);
      const body = options!.argsJson as Uint8Array;
      const ranges = decoder.decode(body).includes(',"storedRanges":[');
      sent.push({ bytes: body.byteLength, ranges });
      if (ranges && refuse) throw STORED_RANGES_REFUSED;
      if (!decoder.decode(body.subarray(0, 40)).startsWith(`{"baseUpdatedAt":"${updatedAt}",`)) throw SNAPSHOT_CHANGED;
      const valuesAt = write(composedSave(body, file).values);
      return { version: 1, installationId: "i", updatedAt: String(updatedAt), valuesAt };
    });
    await openBrowserStorage();
    let data = loadAppData(browserStorage, key).data!;
    const change = async (next: typeof data) => {
      data = next;
      writeAppData(browserStorage, data, key);
      await flushBrowserStorage();
      expect(storedValues()[key]).toBe(JSON.stringify(data));
      expect(browserStorage.getItem(key)).toBe(JSON.stringify(data));
    };
    const noted = (index: number, note: string) => ({ ...data, receipts: data.receipts.map((item, at) => (at === index ? { ...item, note } : item)) });
    await change(noted(10, "eins"));
    await change({ ...data, auditLog: [{ id: "neu", note: "ß €" } as never, ...data.auditLog] });
    await change(noted(1990, "zwei"));
    expect(sent.every((save) => save.ranges)).toBe(true);
    // A host that cannot take the ranges (its file damaged, say) gets the values whole.
    refuse = true;
    await change(noted(500, "drei"));
    expect(sent.slice(-2).map((save) => save.ranges)).toEqual([true, false]);
    // Each save from ranges sent the changed pieces of a list and the parts around the lists:
    // much less than the whole.
    const whole = sent.at(-1)!.bytes;
    expect(whole).toBeGreaterThan(JSON.stringify(data).length);
    expect(Math.max(...sent.slice(0, -1).map((save) => save.bytes))).toBeLessThan(whole / 3);
    refuse = false;
    await change(noted(501, "vier"));
    expect(sent.at(-1)).toEqual({ bytes: expect.any(Number), ranges: true });
    expect(sent.at(-1)!.bytes).toBeLessThan(whole / 3);
    // Another window saves: nothing the page knew of the file stands where it did.
    write(encoder.encode(JSON.stringify({ [key]: JSON.stringify({ ...data, receipts: data.receipts.slice(7) }), "ustva-x": "2" })));
    await change(noted(3, "fünf"));
    expect(storedValues()["ustva-x"]).toBe("2");
    await change(noted(4, "sechs"));
    expect(sent.at(-1)!.ranges).toBe(true);
  });

  it("writes big books read from bytes back after opening only where the load repaired them", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-anna-1";
    const books = JSON.parse(JSON.stringify(makeAppData(defaultCompanyProfile("Café"), new Date(2026, 2, 15))));
    const bookings = Array.from({ length: 1500 }, (_, index) => ({ id: `b${index}`, periodId: "p", amount: -index, bookingText: `Miete € ${index}` }));
    const asRepaired = (stored: string) => JSON.stringify(loadAppData(browserStorage, key).data) === stored;
    for (const duplicate of [false, true]) {
      // A booking id given twice is renamed by the load: those books are written back, the others not.
      const list = duplicate ? bookings.map((booking, index) => (index === 900 ? { ...booking, id: "b3" } : booking)) : bookings;
      const stored = JSON.stringify({ ...books, bankTransactions: list });
      const host = installHostStub({
        load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: { [key]: stored } }),
        save_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "2" }),
      });
      const invoke = vi.spyOn(host.host, "invoke");
      await openBrowserStorage();
      const reply = new TextEncoder().encode(JSON.stringify(await host.handlers.load_desktop_storage_snapshot({})));
      expect(asRepaired(stored)).toBe(!duplicate);
      const data = loadAppData(browserStorage, key).data!;
      await expect(writeLoadedAppDataInTurns(browserStorage, data, key)).resolves.toBe(true);
      await flushBrowserStorage();
      const saves = invoke.mock.calls.filter(([command]) => command === "save_desktop_storage_snapshot");
      expect(saves).toHaveLength(duplicate ? 1 : 0);
      expect(browserStorage.getItem(key)).toBe(JSON.stringify(data));
      if (duplicate) {
        const body = JSON.parse(composedSave(saves[0][2]!.argsJson as Uint8Array, reply).text) as { values: Record<string, string> };
        expect(body.values[key]).toBe(JSON.stringify(data));
        expect(data.bankTransactions[900].id).not.toBe("b3");
      }
      resetBrowserStorage();
      forgetOpenedStorage();
      removeHostStub();
    }
  });

  it("refuses a broken reply as a failed load and saves nothing over the file", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const books = JSON.stringify({ receipts: Array.from({ length: 3000 }, (_, index) => ({ id: `r${index}` })) });
    const host = installHostStub({ save_desktop_storage_snapshot: () => ({ updatedAt: "2" }) });
    vi.spyOn(host.host, "invoke").mockImplementation(async (command) => {
      if (command !== "load_desktop_storage_snapshot") throw `Command ${command} not found`;
      return repliedBytes(JSON.stringify({ updatedAt: "1", values: { "ustva-vardon-data-v1": books } }).slice(0, 40_000));
    });
    expect(await openBrowserStorage()).toBe("load-failed");
    expect(error).toHaveBeenCalledWith("Nativer TOLMEK-Datenstand konnte nicht geladen werden.", expect.anything());
    browserStorage.setItem("ustva-vardon-data-v1", "{}");
    await flushBrowserStorage();
    expect(vi.mocked(host.host.invoke).mock.calls.map(([command]) => command)).toEqual([
      "load_desktop_storage_snapshot",
      "load_desktop_storage_snapshot",
    ]);
  });

  it("holds a change while the save fails and saves it once the host takes it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let full = false;
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: "1", values: {} }),
      save_desktop_storage_snapshot: (args) => {
        if (full) throw "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: No space left on device";
        return { version: 1, installationId: "i", updatedAt: "2", values: args.values };
      },
    });
    await openBrowserStorage();
    full = true;
    browserStorage.setItem("ustva-vardon-data-v1", "Januar");
    await vi.waitFor(() => expect(storageStatus().failed).toBe(true), { timeout: 5000 });
    expect(storageStatus().pending).toBe(1);
    full = false;
    await flushBrowserStorage();
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 0 });
    expect(host.calls.at(-1)?.args).toEqual({ baseUpdatedAt: "1", values: { "ustva-vardon-data-v1": "Januar" } });
  });

  it("after a failed load keeps the page usable, the former storage in place, and saves nothing to the file", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem("ustva-vardon-data-v1", "alt");
    const host = installHostStub({
      load_desktop_storage_snapshot: () => {
        throw "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.";
      },
      save_desktop_storage_snapshot: () => ({}),
    });
    expect(await openBrowserStorage()).toBe("load-failed");
    expect(logged).toHaveBeenCalledWith("Nativer TOLMEK-Datenstand konnte nicht geladen werden.", expect.anything());
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe("alt");
    browserStorage.setItem("ustva-vardon-data-v1", "neu");
    await flushBrowserStorage();
    expect(host.calls.map((call) => call.command)).toEqual(["load_desktop_storage_snapshot", "load_desktop_storage_snapshot"]);
    expect(localStorage.getItem("ustva-vardon-data-v1")).toBe("alt");
    expect(localStorage.getItem(MARKER)).toBeNull();
  });
});

describe("stored values of several pages", () => {
  it("inside the desktop window: a save refused after another page's save takes that snapshot in and makes the change again on it", async () => {
    // The host as it answers: a save that names an older snapshot is refused.
    const file = { updatedAt: "100", values: { "ustva-vardon-data-v1": JSON.stringify({ receipts: ["a"] }) } as Record<string, string> };
    const host = installHostStub({
      load_desktop_storage_snapshot: () => ({ version: 1, installationId: "i", updatedAt: file.updatedAt, values: { ...file.values } }),
      save_desktop_storage_snapshot: (args) => {
        if (args.baseUpdatedAt !== file.updatedAt) throw SNAPSHOT_CHANGED;
        file.values = { ...(args.values as Record<string, string>) };
        file.updatedAt = String(Number(file.updatedAt) + 1);
        return { version: 1, installationId: "i", updatedAt: file.updatedAt };
      },
    });
    await openBrowserStorage();
    // Another page saves a receipt "b" and a setting; this page has not seen them.
    file.values = { "ustva-vardon-data-v1": JSON.stringify({ receipts: ["b", "a"] }), "tolmek-tour": "done" };
    file.updatedAt = "105";
    const addReceipt = (id: string) => (current: string | null) => {
      const books = JSON.parse(current ?? "{}") as { receipts: string[] };
      return JSON.stringify({ ...books, receipts: [id, ...books.receipts] });
    };
    for (const id of ["c", "d"]) {
      const update = addReceipt(id);
      browserStorage.setItem("ustva-vardon-data-v1", update(browserStorage.getItem("ustva-vardon-data-v1"))!, update);
    }
    await flushBrowserStorage();
    expect(JSON.parse(file.values["ustva-vardon-data-v1"]).receipts).toEqual(["d", "c", "b", "a"]);
    expect(file.values["tolmek-tour"]).toBe("done");
    expect(browserStorage.getItem("tolmek-tour")).toBe("done");
    expect(host.calls.map((call) => [call.command, call.args.baseUpdatedAt])).toEqual([
      ["load_desktop_storage_snapshot", undefined],
      ["save_desktop_storage_snapshot", "100"],
      ["load_desktop_storage_snapshot", undefined],
      ["save_desktop_storage_snapshot", "105"],
    ]);
    // The next save starts from the snapshot this page wrote.
    browserStorage.setItem("tolmek-tour", "again");
    await flushBrowserStorage();
    expect(host.calls.at(-1)?.args.baseUpdatedAt).toBe("106");
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 0 });
  });

  it("outside the desktop window: a step finds what another page kept under its keys and is made again on it", async () => {
    await openBrowserStorage();
    browserStorage.setItem("ustva-buch", "a;");
    await flushBrowserStorage();
    // Another page of the origin keeps its change in the shared database.
    const other = await openStorageDatabase();
    await other.persist(new Map([["ustva-buch", "a;fremd;"]]), new Map(), new Map([["ustva-buch", "a;"]]));
    // A step of the other page from the same, now outdated base is refused with the newer value.
    await expect(other.persist(new Map([["ustva-buch", "a;noch;"]]), new Map(), new Map([["ustva-buch", "a;"]]))).rejects.toMatchObject({
      newer: new Map([["ustva-buch", "a;fremd;"]]),
    });
    other.close();
    const update = (current: string | null) => `${current ?? ""}mein;`;
    browserStorage.setItem("ustva-buch", update(browserStorage.getItem("ustva-buch")), update);
    await flushBrowserStorage();
    expect((await kept())["ustva-buch"]).toBe("a;fremd;mein;");
    expect(browserStorage.getItem("ustva-buch")).toBe("a;fremd;mein;");
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { readAppData, writeAppData } from "./appDataStore";
import { makeAppData } from "./appData";
import {
  attachStoragePersistence,
  browserStorage,
  clearBrowserStorage,
  flushBrowserStorage,
  observeBrowserStorage,
  openStorageChannel,
  resetBrowserStorage,
  StaleStorageError,
  storageStatus,
  windowStorage,
  type StorageChanges,
  type StoredValue,
} from "./browserStorage";
import { dispatchPeriodSelection } from "./periods";
import { notifyBusinessSelectionChanged } from "./businesses";
import { defaultCompanyProfile } from "./company";

afterEach(() => {
  resetBrowserStorage();
  sessionStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A persistence that records every step and fails while `failing` is set. */
function recordingPersistence() {
  const steps: Array<Array<[string, StoredValue | null]>> = [];
  const kept = new Map<string, StoredValue>();
  const persistence = {
    failing: false,
    steps,
    kept,
    persist: vi.fn(async (changes: StorageChanges) => {
      await Promise.resolve();
      if (persistence.failing) throw new Error("QuotaExceededError");
      steps.push([...changes]);
      for (const [key, value] of changes) {
        if (value === null) kept.delete(key);
        else kept.set(key, value);
      }
    }),
  };
  return persistence;
}

describe("browser storage", () => {
  it("reads, writes, lists and removes values synchronously, and tells every change", () => {
    const seen: unknown[] = [];
    const stop = observeBrowserStorage((change) => seen.push(change));
    browserStorage.setItem("ustva-a", "1");
    browserStorage.setItem("tolmek-b", "2");
    expect(browserStorage.getItem("tolmek-b")).toBe("2");
    expect(browserStorage.getItem("fehlt")).toBeNull();
    expect(browserStorage.keys()).toEqual(["ustva-a", "tolmek-b"]);
    browserStorage.removeItem("ustva-a");
    browserStorage.removeItem("fehlt");
    clearBrowserStorage();
    stop();
    browserStorage.setItem("ustva-c", "3");
    expect(seen).toEqual([
      { kind: "write", key: "ustva-a" },
      { kind: "write", key: "tolmek-b" },
      { kind: "remove", key: "ustva-a" },
      { kind: "remove", key: "tolmek-b" },
      { kind: "clear" },
    ]);
  });

  it("holds a value far beyond the page storage's 5 MiB", () => {
    const value = "€".repeat(20 * 1024 * 1024);
    browserStorage.setItem("ustva-vardon-data-v1", value);
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe(value);
  });

  it("keeps the per-window storage apart", () => {
    windowStorage.setItem("tolmek:pending-receipt-edit-id", "receipt-1");
    expect(sessionStorage.getItem("tolmek:pending-receipt-edit-id")).toBe("receipt-1");
    expect(browserStorage.keys()).toEqual([]);
  });

  it("holds the application data document", () => {
    const data = makeAppData(defaultCompanyProfile("A"), new Date("2026-03-15T12:00:00Z"));
    writeAppData(browserStorage, data);
    expect(readAppData(browserStorage).data).toEqual(data);
  });
});

describe("persisting", () => {
  it("persists the writes of one turn as one step, later ones in order, and then counts nothing pending", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-alt", "0"]]), persistence);
    browserStorage.setItem("ustva-a", "1");
    browserStorage.setItem("ustva-a", "2");
    browserStorage.removeItem("ustva-alt");
    expect(storageStatus()).toEqual({ pending: 2, failed: false, persisted: true, lost: 0 });
    await flushBrowserStorage();
    browserStorage.setItem("ustva-b", "3");
    await flushBrowserStorage();
    expect(persistence.steps).toEqual([
      [
        ["ustva-a", "2"],
        ["ustva-alt", null],
      ],
      [["ustva-b", "3"]],
    ]);
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 0 });
  });

  it("persists nothing for a write of the text already stored, but still tells it", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-a", "gleich"]]), persistence);
    const seen: unknown[] = [];
    observeBrowserStorage((change) => seen.push(change));
    browserStorage.setItem("ustva-a", ["gl", "eich"].join(""));
    expect(storageStatus().pending).toBe(0);
    await flushBrowserStorage();
    expect(persistence.persist).not.toHaveBeenCalled();
    expect(seen).toEqual([{ kind: "write", key: "ustva-a" }]);
  });

  it("makes writes during a running step into exactly one further step", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map(), persistence);
    browserStorage.setItem("ustva-a", "0");
    await Promise.resolve();
    for (let index = 1; index <= 10; index += 1) browserStorage.setItem(`ustva-${index}`, String(index));
    await flushBrowserStorage();
    expect(persistence.steps).toHaveLength(2);
    expect(persistence.steps[1]).toHaveLength(10);
  });

  it("holds changes after a failed step, reports the failure, and retries them in order before newer ones", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map(), persistence);
    persistence.failing = true;
    browserStorage.setItem("ustva-a", "1");
    browserStorage.setItem("ustva-b", "1");
    await vi.advanceTimersByTimeAsync(0);
    expect(storageStatus()).toEqual({ pending: 2, failed: true, persisted: true, lost: 0 });
    expect(browserStorage.getItem("ustva-a")).toBe("1");

    // Another write while failing: still held, after the older ones; a newer value of a held key wins.
    browserStorage.setItem("ustva-c", "1");
    browserStorage.setItem("ustva-a", "2");
    await vi.advanceTimersByTimeAsync(0);
    expect(storageStatus().failed).toBe(true);

    persistence.failing = false;
    await vi.advanceTimersByTimeAsync(8000);
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 0 });
    expect(persistence.steps).toEqual([
      [
        ["ustva-b", "1"],
        ["ustva-c", "1"],
        ["ustva-a", "2"],
      ],
    ]);
    expect([...persistence.kept]).toEqual([
      ["ustva-b", "1"],
      ["ustva-c", "1"],
      ["ustva-a", "2"],
    ]);
  });

  it("keeps changes made before the persistence was attached over the loaded values, and persists them", async () => {
    browserStorage.setItem("ustva-a", "früh");
    const persistence = recordingPersistence();
    attachStoragePersistence(
      new Map([
        ["ustva-a", "geladen"],
        ["ustva-b", "geladen"],
        ["ustva-neu", "übernommen"],
      ]),
      persistence,
      ["ustva-neu"],
    );
    await flushBrowserStorage();
    expect(browserStorage.getItem("ustva-a")).toBe("früh");
    expect(persistence.steps).toEqual([
      [
        ["ustva-neu", "übernommen"],
        ["ustva-a", "früh"],
      ],
    ]);
  });
});

/**
 * Another window on the channel: says hello (having begun to load at `since`) and resolves once a
 * window answered; records the changes it is sent.
 */
async function otherWindow(since = Date.now()) {
  const channel = new BroadcastChannel("tolmek-storage");
  const id = `andere-${Math.random()}`;
  const changes: unknown[] = [];
  let answered = () => {};
  channel.onmessage = (event: MessageEvent) => {
    if ("kept" in event.data) {
      for (const [key, value] of event.data.kept as Array<[string, string | null]>) changes.push({ key, value });
    } else if (event.data.presence === "here") answered();
  };
  const hello = () => {
    const answer = new Promise<void>((done) => (answered = done));
    channel.postMessage({ presence: "hello", window: id, since });
    return answer;
  };
  await hello();
  return {
    changes,
    hello,
    /** Sends the values as one window's kept step. */
    send: (...kept: Array<[string, string | null]>) => channel.postMessage({ kept }),
    leave: () => channel.postMessage({ presence: "bye", window: id }),
    close: () => channel.close(),
  };
}

describe("other windows", () => {
  it("takes a change of another window into memory without persisting it again", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-a", "alt"]]), persistence);
    const seen: unknown[] = [];
    observeBrowserStorage((change) => seen.push(change));
    const other = new BroadcastChannel("tolmek-storage");
    other.postMessage({ kept: [["ustva-a", "von nebenan"]] });
    other.postMessage({ kept: [["ustva-b", null]] });
    // The same text again (sent to a newcomer) changes nothing here.
    other.postMessage({ kept: [["ustva-a", "von nebenan"]] });
    other.postMessage({ kept: [["ustva-c", "zuletzt"]] });
    await vi.waitFor(() => expect(browserStorage.getItem("ustva-c")).toBe("zuletzt"), { timeout: 5000 });
    other.close();
    expect(browserStorage.getItem("ustva-a")).toBe("von nebenan");
    expect(seen).toEqual([
      { kind: "write", key: "ustva-a" },
      { kind: "write", key: "ustva-c" },
    ]);
    expect(storageStatus().pending).toBe(0);
    expect(persistence.persist).not.toHaveBeenCalled();
  });

  it("sends the other windows the kept value of each key once its step is kept", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-weg", "x"]]), persistence);
    const other = await otherWindow();
    let release = () => {};
    persistence.persist.mockImplementationOnce(async (changes: StorageChanges) => {
      await new Promise<void>((done) => (release = done));
      persistence.steps.push([...changes]);
    });
    browserStorage.setItem("ustva-a", "1");
    browserStorage.setItem("ustva-a", "2");
    browserStorage.removeItem("ustva-weg");
    await new Promise((done) => setTimeout(done, 20));
    // Not kept yet: nothing is sent (only this window saves its change).
    expect(other.changes).toEqual([]);
    release();
    await vi.waitFor(() => expect(other.changes).toHaveLength(2), { timeout: 5000 });
    other.close();
    expect(other.changes).toEqual([
      { key: "ustva-a", value: "2" },
      { key: "ustva-weg", value: null },
    ]);
    expect(persistence.persist).toHaveBeenCalledTimes(1);
  });

  it("copies no value while no other window listens, tells a newcomer what was kept while it loaded, and stops when it leaves", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-02T09:00:00Z"));
    const posted = vi.spyOn(BroadcastChannel.prototype, "postMessage");
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-weg", "x"]]), persistence);
    browserStorage.setItem("ustva-alt", "längst gespeichert");
    await flushBrowserStorage();
    vi.setSystemTime(new Date("2026-03-02T09:10:00Z"));
    browserStorage.setItem("ustva-knapp", "eben gespeichert");
    browserStorage.removeItem("ustva-weg");
    await flushBrowserStorage();
    vi.setSystemTime(new Date("2026-03-02T09:10:01Z"));
    // A step that is still under way when the newcomer says hello.
    let release = () => {};
    persistence.persist.mockImplementationOnce(() => new Promise<void>((done) => (release = done)));
    browserStorage.setItem("ustva-offen", "noch nicht gespeichert");
    await Promise.resolve();
    expect(posted.mock.calls.filter(([message]) => "kept" in (message as object))).toEqual([]);

    const other = await otherWindow(Date.now());
    await vi.waitFor(() => expect(other.changes).toHaveLength(2), { timeout: 5000 });
    expect(other.changes).toEqual(
      expect.arrayContaining([
        { key: "ustva-knapp", value: "eben gespeichert" },
        { key: "ustva-weg", value: null },
      ]),
    );
    // Once kept, the open change follows.
    release();
    await vi.waitFor(() => expect(other.changes).toHaveLength(3), { timeout: 5000 });
    expect(other.changes[2]).toEqual({ key: "ustva-offen", value: "noch nicht gespeichert" });
    browserStorage.setItem("ustva-danach", "1");
    await vi.waitFor(() => expect(other.changes).toHaveLength(4), { timeout: 5000 });

    other.leave();
    // Messages of one window arrive in order: the bye has, once this change is here.
    other.send(["ustva-zuletzt", "beim Gehen"]);
    await vi.waitFor(() => expect(browserStorage.getItem("ustva-zuletzt")).toBe("beim Gehen"), { timeout: 5000 });
    posted.mockClear();
    browserStorage.setItem("ustva-ohne-zuhoerer", "2");
    await flushBrowserStorage();
    await new Promise((done) => setTimeout(done, 20));
    other.close();
    expect(other.changes).toHaveLength(4);
    expect(posted).not.toHaveBeenCalled();
  });

  it("holds what other windows send while the values load and takes it over the loaded values", async () => {
    openStorageChannel();
    const other = await otherWindow();
    other.send(["ustva-a", "von nebenan"]);
    other.send(["ustva-weg", null]);
    // Delivered in order: the answer to a second hello comes after both changes were heard.
    await other.hello();
    const persistence = recordingPersistence();
    attachStoragePersistence(
      new Map([["ustva-a", "geladen"], ["ustva-weg", "x"], ["ustva-b", "b"]]),
      persistence,
      ["ustva-a", "ustva-b"],
    );
    await flushBrowserStorage();
    other.close();
    expect(browserStorage.keys().sort()).toEqual(["ustva-a", "ustva-b"]);
    expect(browserStorage.getItem("ustva-a")).toBe("von nebenan");
    // The other window persists its own change; only the loaded key that was not kept yet is saved.
    expect(persistence.steps).toEqual([[["ustva-b", "b"]]]);
  });
});

describe("window events", () => {
  it("announces a chosen month with its detail and a changed business selection", () => {
    const seen: Array<[string, unknown]> = [];
    const listen = (name: string) => window.addEventListener(name, (event) => seen.push([name, (event as CustomEvent).detail]));
    listen("ustva-period-selection-change");
    listen("tolmek:business-selection-changed");
    dispatchPeriodSelection({ year: 2026, month: 3, businessId: "business-cafe" });
    notifyBusinessSelectionChanged();
    expect(seen).toEqual([
      ["ustva-period-selection-change", { year: 2026, month: 3, businessId: "business-cafe" }],
      ["tolmek:business-selection-changed", null],
    ]);
  });
});

describe("changes of several windows", () => {
  const append = (line: string) => (current: string | null) => `${current ?? ""}${line};`;
  const write = (key: string, line: string) => {
    const update = append(line);
    browserStorage.setItem(key, update(browserStorage.getItem(key)) as string, update);
  };

  it("makes its own changes again on the newer values a step is refused with, and keeps them all", async () => {
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-buch", "a;"]]), persistence);
    // Another window kept "b" first: the first step learns it and is made again.
    persistence.persist.mockImplementationOnce(async () => {
      throw new StaleStorageError(new Map([["ustva-buch", "a;b;"], ["ustva-anderes", null]]));
    });
    write("ustva-buch", "c");
    write("ustva-buch", "d");
    await flushBrowserStorage();
    expect(browserStorage.getItem("ustva-buch")).toBe("a;b;c;d;");
    expect(persistence.steps).toEqual([[["ustva-buch", "a;b;c;d;"]]]);
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 0 });
    // Once kept, a later refusal makes only the later change again; the refusal is told by its
    // name, also when another bundle of the page made it.
    persistence.persist.mockImplementationOnce(async () => {
      throw Object.assign(new Error("veraltet"), { name: "StaleStorageError", newer: new Map([["ustva-buch", "a;b;c;d;x;"]]) });
    });
    write("ustva-buch", "e");
    await flushBrowserStorage();
    expect(persistence.kept.get("ustva-buch")).toBe("a;b;c;d;x;e;");
  });

  it("gives a change up when it no longer fits the newer value, says so, and saves nothing for it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-buch", "offen"]]), persistence);
    persistence.persist.mockImplementationOnce(async () => {
      throw new StaleStorageError(new Map([["ustva-buch", "geschlossen"]]));
    });
    const onlyWhenOpen = (current: string | null) => {
      if (current !== "offen") throw new Error("Monat ist geschlossen");
      return "offen, geändert";
    };
    browserStorage.setItem("ustva-buch", "offen, geändert", onlyWhenOpen);
    await flushBrowserStorage();
    expect(browserStorage.getItem("ustva-buch")).toBe("geschlossen");
    expect(persistence.steps).toEqual([]);
    expect(storageStatus()).toEqual({ pending: 0, failed: false, persisted: true, lost: 1 });
  });

  it("takes a value another window kept as the base of its own change not kept yet", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const persistence = recordingPersistence();
    attachStoragePersistence(new Map([["ustva-buch", "a;"]]), persistence);
    persistence.failing = true;
    write("ustva-buch", "mein");
    await vi.advanceTimersByTimeAsync(0);
    expect(storageStatus().failed).toBe(true);
    const other = new BroadcastChannel("tolmek-storage");
    other.postMessage({ kept: [["ustva-buch", "a;fremd;"]] });
    await vi.waitFor(() => expect(browserStorage.getItem("ustva-buch")).toBe("a;fremd;mein;"));
    other.close();
    persistence.failing = false;
    await vi.advanceTimersByTimeAsync(2000);
    expect(persistence.kept.get("ustva-buch")).toBe("a;fremd;mein;");
  });

  it("follows another window's version only from its own, and leaves a value of an older version alone", async () => {
    let version = "10";
    const persistence = {
      ...recordingPersistence(),
      get version() {
        return version;
      },
      followVersion: vi.fn((base: string, next: string) => {
        if (version === base) version = next;
      }),
    };
    attachStoragePersistence(new Map([["ustva-buch", "v10"]]), persistence);
    const other = new BroadcastChannel("tolmek-storage");
    other.postMessage({ kept: [["ustva-buch", "v9"]], base: "8", version: "9" });
    // One step's values come together and are taken in together.
    other.postMessage({ kept: [["ustva-buch", "v11"], ["ustva-zweites", "z11"]], base: "10", version: "11" });
    other.postMessage({ kept: [["ustva-anderes", "v13"]], base: "12", version: "13" });
    await vi.waitFor(() => expect(browserStorage.getItem("ustva-anderes")).toBe("v13"));
    other.close();
    expect(browserStorage.getItem("ustva-buch")).toBe("v11");
    expect(browserStorage.getItem("ustva-zweites")).toBe("z11");
    expect(version).toBe("11");
    expect(persistence.followVersion).toHaveBeenCalledTimes(2);
  });
});

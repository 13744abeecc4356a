// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { startDesktopStorageMirror, type DesktopStorageMirror, type MirrorState } from "./desktopStorageMirror";
import { installHostStub, removeHostStub } from "./test-support/hostStub";

type Values = Record<string, string>;

/**
 * A host whose local store behaves as the snapshot commands promise (a load adds the legacy keys
 * the snapshot lacks, unless `addLegacy` is false); saves can be held back.
 */
function snapshotHost(stored: Values | null, addLegacy = true) {
  const saves: Values[] = [];
  const loads: Values[] = [];
  let hold: Promise<void> | null = null;
  let release = () => {};
  const stub = installHostStub({
    load_desktop_storage_snapshot: (args) => {
      const legacy = args.legacyValues as Values;
      loads.push(legacy);
      const values = { ...(stored ?? {}) };
      if (addLegacy) for (const [key, value] of Object.entries(legacy)) if (!(key in values)) values[key] = value;
      stored = values;
      return { version: 1, installationId: "install-1", updatedAt: "1773568800000", values };
    },
    save_desktop_storage_snapshot: async (args) => {
      saves.push(args.values as Values);
      if (hold) await hold;
      stored = args.values as Values;
      return { version: 1, installationId: "install-1", updatedAt: "1773568800001", values: stored };
    },
  });
  return {
    stub,
    saves,
    loads,
    stored: () => stored,
    holdSaves() {
      hold = new Promise((done) => (release = done));
    },
    releaseSaves() {
      hold = null;
      release();
    },
  };
}

const running: DesktopStorageMirror[] = [];

function start(): Promise<MirrorState> {
  return new Promise((ready) => running.push(startDesktopStorageMirror(ready)));
}

/** Lets every pending command answer and every save that follows run. */
const settle = () => new Promise((done) => setTimeout(done, 0));

afterEach(() => {
  for (const mirror of running.splice(0)) mirror.dispose();
  removeHostStub();
  localStorage.clear();
  sessionStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("desktop storage mirror: start", () => {
  it("is ready at once outside the desktop window and leaves the storage unwatched", async () => {
    const plainSetItem = Storage.prototype.setItem;
    expect(await start()).toBe("unmirrored");
    expect(Storage.prototype.setItem).toBe(plainSetItem);
  });

  it("lets the snapshot win: keys it lacks are removed, its values replace the browser's", async () => {
    localStorage.setItem("ustva-vardon-data-v1", '{"alt":true}');
    localStorage.setItem("tolmek-tour-status", "done");
    localStorage.setItem("andere-app", "bleibt");
    const host = snapshotHost(
      { "ustva-vardon-data-v1": '{"neu":true}', "tolmek.desktopProviderUrl": "https://p.example/api" },
      false,
    );

    expect(await start()).toBe("mirroring");
    expect(host.loads).toEqual([{ "ustva-vardon-data-v1": '{"alt":true}', "tolmek-tour-status": "done" }]);
    expect(localStorage.getItem("ustva-vardon-data-v1")).toBe('{"neu":true}');
    expect(localStorage.getItem("tolmek-tour-status")).toBeNull();
    expect(localStorage.getItem("tolmek.desktopProviderUrl")).toBe("https://p.example/api");
    expect(localStorage.getItem("andere-app")).toBe("bleibt");
    await settle();
    expect(host.saves).toEqual([]);
  });

  it("keeps everything on a first start with an empty snapshot", async () => {
    localStorage.setItem("ustva-vardon-local-accounts-v1", "[1]");
    localStorage.setItem("tolmek.desktopVaultRoot", "/home/anna/TOLMEK");
    const host = snapshotHost(null);
    expect(await start()).toBe("mirroring");
    expect(localStorage.getItem("ustva-vardon-local-accounts-v1")).toBe("[1]");
    expect(localStorage.getItem("tolmek.desktopVaultRoot")).toBe("/home/anna/TOLMEK");
    expect(host.stored()).toEqual({ "ustva-vardon-local-accounts-v1": "[1]", "tolmek.desktopVaultRoot": "/home/anna/TOLMEK" });
    await settle();
    expect(host.saves).toEqual([]);
  });

  it("tries a failed load once more, then leaves the page usable without mirroring", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = snapshotHost(null);
    host.stub.handlers.load_desktop_storage_snapshot = () => {
      throw "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.";
    };
    localStorage.setItem("ustva-vardon-data-v1", "{}");

    expect(await start()).toBe("load-failed");
    expect(host.stub.calls.map((call) => call.command)).toEqual(["load_desktop_storage_snapshot", "load_desktop_storage_snapshot"]);
    expect(error).toHaveBeenCalledWith(
      "Nativer TOLMEK-Datenstand konnte nicht geladen werden.",
      "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.",
    );
    expect(localStorage.getItem("ustva-vardon-data-v1")).toBe("{}");

    localStorage.setItem("ustva-vardon-data-v1", '{"neu":1}');
    localStorage.clear();
    await settle();
    expect(host.saves).toEqual([]);
  });

  it("mirrors after a load that fails once and then succeeds", async () => {
    const host = snapshotHost({ "ustva-a": "1" });
    const load = host.stub.handlers.load_desktop_storage_snapshot;
    let attempts = 0;
    host.stub.handlers.load_desktop_storage_snapshot = (args) => {
      attempts += 1;
      if (attempts === 1) throw "Nativer TOLMEK-Datenstand konnte nicht gelesen werden.";
      return load(args);
    };
    expect(await start()).toBe("mirroring");
    localStorage.setItem("ustva-a", "2");
    await settle();
    expect(host.saves).toEqual([{ "ustva-a": "2" }]);
  });

  it.each([
    ["no values", { version: 1 }],
    ["values that are no texts", { values: { "ustva-a": 1 } }],
    ["no record", null],
  ])("treats a snapshot with %s as a failed load and removes nothing", async (_name, reply) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = snapshotHost(null);
    host.stub.handlers.load_desktop_storage_snapshot = () => reply;
    localStorage.setItem("ustva-vardon-data-v1", "{}");
    expect(await start()).toBe("load-failed");
    expect(localStorage.getItem("ustva-vardon-data-v1")).toBe("{}");
  });

  it("stops without becoming ready when the page goes away during the load", async () => {
    const host = snapshotHost({ "ustva-a": "aus der Datei" });
    let answer = (_value: unknown) => {};
    host.stub.handlers.load_desktop_storage_snapshot = () => new Promise((done) => (answer = done));
    const ready = vi.fn();
    const mirror = startDesktopStorageMirror(ready);
    await settle();
    mirror.dispose();
    answer({ values: { "ustva-a": "aus der Datei" } });
    await settle();
    expect(ready).not.toHaveBeenCalled();
    expect(localStorage.getItem("ustva-a")).toBeNull();
  });
});

describe("desktop storage mirror: saving", () => {
  it("saves after writes and removals of mirrored keys only", async () => {
    const host = snapshotHost({});
    await start();
    sessionStorage.setItem("tolmek:pending-receipt-edit-id", "receipt-1");
    localStorage.setItem("tolmek:pending-receipt-edit-id", "receipt-1");
    localStorage.setItem("tolmek.rechnungsvardon.reminderTemplates.v1", "[]");
    localStorage.setItem("fremd", "x");
    await settle();
    expect(host.saves).toEqual([]);

    localStorage.setItem("ustva-vardon-data-v1", "{}");
    await settle();
    localStorage.setItem("tolmek.desktopProviderToken", "geheim");
    await settle();
    localStorage.removeItem("ustva-vardon-data-v1");
    await settle();
    expect(host.saves).toEqual([
      { "ustva-vardon-data-v1": "{}" },
      { "ustva-vardon-data-v1": "{}", "tolmek.desktopProviderToken": "geheim" },
      { "tolmek.desktopProviderToken": "geheim" },
    ]);
  });

  it("saves an empty map after the storage was cleared", async () => {
    const host = snapshotHost({ "ustva-a": "1", "tolmek-b": "2" });
    await start();
    localStorage.clear();
    await settle();
    expect(host.saves).toEqual([{}]);
    expect(host.stored()).toEqual({});
  });

  it("makes ten writes during a running save into exactly one further save", async () => {
    const host = snapshotHost({});
    await start();
    host.holdSaves();
    localStorage.setItem("ustva-write-0", "0");
    await settle();
    expect(host.saves).toHaveLength(1);
    for (let index = 1; index <= 10; index += 1) localStorage.setItem(`ustva-write-${index}`, String(index));
    await settle();
    expect(host.saves).toHaveLength(1);

    host.releaseSaves();
    await settle();
    await settle();
    expect(host.saves).toHaveLength(2);
    expect(Object.keys(host.saves[1])).toHaveLength(11);
  });

  it("saves on the timer and when the page is hidden, but only what changed", async () => {
    vi.useFakeTimers();
    const plainSetItem = Storage.prototype.setItem;
    const host = snapshotHost({ "ustva-a": "1" });
    const ready = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(await ready).toBe("mirroring");
    await vi.advanceTimersByTimeAsync(6000);
    expect(host.saves).toEqual([]);

    // Changes that went past the wrapping are found by the timer and by the page being hidden.
    plainSetItem.call(localStorage, "ustva-a", "2");
    await vi.advanceTimersByTimeAsync(1999);
    expect(host.saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.saves).toEqual([{ "ustva-a": "2" }]);

    plainSetItem.call(localStorage, "ustva-a", "3");
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.saves).toEqual([{ "ustva-a": "2" }, { "ustva-a": "3" }]);
    visibility.mockRestore();

    await vi.advanceTimersByTimeAsync(10000);
    expect(host.saves).toHaveLength(2);
  });

  it("logs a failed save and saves again on the next request", async () => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = snapshotHost({});
    const ready = start();
    await vi.advanceTimersByTimeAsync(0);
    await ready;
    const save = host.stub.handlers.save_desktop_storage_snapshot;
    host.stub.handlers.save_desktop_storage_snapshot = () => {
      throw "Nativer TOLMEK-Datenstand konnte nicht gespeichert werden: Datenträger voll";
    };
    localStorage.setItem("ustva-a", "1");
    await vi.advanceTimersByTimeAsync(0);
    expect(error).toHaveBeenCalledWith(
      "Nativer TOLMEK-Datenstand konnte nicht aktualisiert werden.",
      "Nativer TOLMEK-Datenstand konnte nicht gespeichert werden: Datenträger voll",
    );

    host.stub.handlers.save_desktop_storage_snapshot = save;
    await vi.advanceTimersByTimeAsync(2000);
    expect(host.saves).toEqual([{ "ustva-a": "1" }]);
  });

  it("puts back the storage's own operations and saves nothing more when the page goes away", async () => {
    const plain = { setItem: Storage.prototype.setItem, removeItem: Storage.prototype.removeItem, clear: Storage.prototype.clear };
    const host = snapshotHost({});
    await start();
    expect(Storage.prototype.setItem).not.toBe(plain.setItem);
    for (const mirror of running.splice(0)) mirror.dispose();
    expect({ setItem: Storage.prototype.setItem, removeItem: Storage.prototype.removeItem, clear: Storage.prototype.clear }).toEqual(plain);
    localStorage.setItem("ustva-a", "1");
    await settle();
    expect(host.saves).toEqual([]);
  });
});

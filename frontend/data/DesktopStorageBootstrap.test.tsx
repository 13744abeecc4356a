// @vitest-environment jsdom
import { IDBFactory } from "fake-indexeddb";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHANGE_LOST_MESSAGE, DesktopStorageBootstrap } from "./DesktopStorageBootstrap";
import { SNAPSHOT_CHANGED } from "./desktopStorageMirror";
import { browserStorage, flushBrowserStorage, resetBrowserStorage } from "./browserStorage";
import { forgetOpenedStorage } from "./storageBootstrap";
import { installHostStub, removeHostStub } from "./test-support/hostStub";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

function mount(): HTMLElement {
  const container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root!.render(<DesktopStorageBootstrap><p>Startseite</p></DesktopStorageBootstrap>));
  return container;
}

const settled = () => act(async () => new Promise((done) => setTimeout(done, 20)));
/** Waits for a check that holds once the store has opened or saved (the browser database answers late under load). */
async function eventually(check: () => void): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    await settled();
    try {
      return check();
    } catch (error) {
      if (attempt > 100) throw error;
    }
  }
}

beforeEach(() => vi.stubGlobal("indexedDB", new IDBFactory()));

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  removeHostStub();
  resetBrowserStorage();
  forgetOpenedStorage();
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("DesktopStorageBootstrap", () => {
  it("shows the preparing panel until the snapshot is loaded, then the page", async () => {
    let answer: ((value: unknown) => void) | null = null;
    installHostStub({
      load_desktop_storage_snapshot: () => new Promise((done) => (answer = done)),
      save_desktop_storage_snapshot: () => ({}),
    });
    const container = mount();
    await eventually(() => expect(answer).not.toBeNull());
    await settled();
    expect(container.textContent).toBe("TOLMEK wird vorbereitet...");
    await act(async () => answer!({ values: { "ustva-vardon-data-v1": "{}" } }));
    await eventually(() => expect(container.textContent).toBe("Startseite"));
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe("{}");
    expect(document.documentElement.dataset.storage).toBe("saved");
  });

  it("shows how far big books are read before the page mounts, and the page finds them read", async () => {
    const books = JSON.stringify({
      company: { name: "Groß" },
      receipts: Array.from({ length: 30000 }, (_, index) => ({ id: `receipt-${index}`, supplier: "Metro Großhandel", note: "x".repeat(60) })),
    });
    installHostStub({ load_desktop_storage_snapshot: () => ({ values: { "ustva-vardon-data-v1": books } }), save_desktop_storage_snapshot: () => ({}) });
    const container = mount();
    const shown = new Set<string>();
    const observer = new MutationObserver(() => shown.add(container.textContent ?? ""));
    observer.observe(container, { subtree: true, childList: true, characterData: true });
    await eventually(() => expect(container.textContent).toBe("Startseite"));
    observer.disconnect();
    expect([...shown].some((text) => /^Buchhaltungsdaten werden geladen\.\.\. \d{1,3} %$/.test(text))).toBe(true);
    const parse = vi.spyOn(JSON, "parse");
    const { loadAppData } = await import("./appDataStore");
    expect(loadAppData(browserStorage).data?.receipts).toHaveLength(30000);
    expect(parse).not.toHaveBeenCalled();
  });

  it("warns that changes are not saved to the data file when the snapshot cannot be loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    installHostStub({
      load_desktop_storage_snapshot: () => {
        throw "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.";
      },
    });
    const container = mount();
    await eventually(() => expect(container.querySelector("[role=alert]")).not.toBeNull());
    expect(container.querySelector("[role=alert]")?.textContent).toBe(
      "Der TOLMEK-Datenstand konnte nicht geladen werden. Änderungen werden derzeit nicht in der Datendatei gespeichert.",
    );
    expect(container.textContent).toContain("Startseite");
  });

  it("shows a message while saving fails, keeps the change, and takes the message away once a retry succeeds", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let full = true;
    installHostStub({
      load_desktop_storage_snapshot: () => ({ values: {} }),
      save_desktop_storage_snapshot: () => {
        if (full) throw "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: No space left on device";
        return {};
      },
    });
    const container = mount();
    await eventually(() => expect(container.textContent).toBe("Startseite"));
    act(() => browserStorage.setItem("ustva-vardon-data-v1", "Januar 2027"));
    await eventually(() => expect(container.querySelector("[role=alert]")).not.toBeNull());
    expect(container.querySelector("[role=alert]")?.textContent).toBe(
      "Änderungen konnten nicht dauerhaft gespeichert werden (Speicher voll oder nicht erreichbar). TOLMEK behält sie und versucht es weiter; bitte Speicherplatz freigeben und das Fenster geöffnet lassen.",
    );
    expect(document.documentElement.dataset.storage).toBe("failed");
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe("Januar 2027");
    full = false;
    await act(() => flushBrowserStorage());
    expect(container.querySelector("[role=alert]")).toBeNull();
    expect(document.documentElement.dataset.storage).toBe("saved");
  });

  it("says so when a change no longer fits the newer data another window saved, and keeps that data", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const file = { updatedAt: "1", values: { "ustva-vardon-data-v1": "offen" } as Record<string, string> };
    installHostStub({
      load_desktop_storage_snapshot: () => ({ updatedAt: file.updatedAt, values: { ...file.values } }),
      save_desktop_storage_snapshot: (args) => {
        if (args.baseUpdatedAt !== file.updatedAt) throw SNAPSHOT_CHANGED;
        file.values = args.values as Record<string, string>;
        return { updatedAt: (file.updatedAt = String(Number(file.updatedAt) + 1)) };
      },
    });
    const container = mount();
    await eventually(() => expect(container.textContent).toBe("Startseite"));
    // Another window closed the month meanwhile; this page's change needs it open.
    file.values = { "ustva-vardon-data-v1": "geschlossen" };
    file.updatedAt = "7";
    const onlyWhenOpen = (current: string | null) => {
      if (current !== "offen") throw new Error("Monat ist geschlossen");
      return "offen, geändert";
    };
    act(() => browserStorage.setItem("ustva-vardon-data-v1", "offen, geändert", onlyWhenOpen));
    await eventually(() => expect(container.querySelector("[role=alert]")?.textContent).toBe(CHANGE_LOST_MESSAGE));
    expect(file.values).toEqual({ "ustva-vardon-data-v1": "geschlossen" });
    expect(browserStorage.getItem("ustva-vardon-data-v1")).toBe("geschlossen");
    expect(document.documentElement.dataset.storage).toBe("saved");
  });
});

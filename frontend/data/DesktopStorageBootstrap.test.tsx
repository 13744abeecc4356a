// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DesktopStorageBootstrap } from "./DesktopStorageBootstrap";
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

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  removeHostStub();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("DesktopStorageBootstrap", () => {
  it("shows the page at once outside the desktop window", () => {
    expect(mount().textContent).toBe("Startseite");
  });

  it("shows the preparing panel until the snapshot is in browser storage", async () => {
    let answer = (_value: unknown) => {};
    installHostStub({
      load_desktop_storage_snapshot: () => new Promise((done) => (answer = done)),
      save_desktop_storage_snapshot: () => ({}),
    });
    const container = mount();
    expect(container.textContent).toBe("TOLMEK wird vorbereitet...");
    await act(async () => answer({ values: { "ustva-vardon-data-v1": "{}" } }));
    expect(container.textContent).toBe("Startseite");
    expect(localStorage.getItem("ustva-vardon-data-v1")).toBe("{}");
  });

  it("warns that changes are not saved to the data file when the snapshot cannot be loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    installHostStub({
      load_desktop_storage_snapshot: () => {
        throw "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.";
      },
    });
    const container = mount();
    await act(async () => {});
    expect(container.querySelector("[role=alert]")?.textContent).toBe(
      "Der TOLMEK-Datenstand konnte nicht geladen werden. Änderungen werden derzeit nicht in der Datendatei gespeichert.",
    );
    expect(container.textContent).toContain("Startseite");
  });
});

// Renders the work area in a DOM test: a document in a memory store under an account's key, the
// view at an address, and helpers to find texts, tiles and buttons the way a user sees them.

import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter } from "react-router-dom";
import { memoryStore, type MemoryStore } from "../../data/test-support/memoryStore";
import { accountDataKey } from "../../data/storageKeys";
import type { AppData } from "../../data/types";
import type { WorkAreaEnvironment } from "../environment";
import type { WorkAreaView } from "../../books/frame";
import { UstvaClient } from "../UstvaClient";
import { loadWorkAreaView } from "../WorkAreaPage";
import { installDialogMethods } from "../../books/test-support/dialogs";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
installDialogMethods();

export const TEST_KEY = accountDataKey("user-test");

export interface RenderedWorkArea {
  container: HTMLElement;
  storage: MemoryStore;
  stored(): AppData;
  unmount(): void;
}

const mounted: Root[] = [];

export async function renderWorkArea(view: WorkAreaView, data: AppData, address = "/"): Promise<RenderedWorkArea> {
  const storage = memoryStore({ [TEST_KEY]: JSON.stringify(data) });
  const environment: WorkAreaEnvironment = {
    store: storage,
    resolveDataKey: async () => TEST_KEY,
    listFiles: async () => [],
    saveFile: async () => Promise.reject(new Error("kein Speicher")),
    migrateLogos: async () => undefined,
  };
  // A view in a file of its own is loaded first, so that it shows in the first render's turn.
  await loadWorkAreaView(view);
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  mounted.push(root);
  await act(async () => {
    root.render(createElement(MemoryRouter, { initialEntries: [address] }, createElement(UstvaClient, { view, environment })));
  });
  return {
    container,
    storage,
    stored: () => JSON.parse(storage.getItem(TEST_KEY)!) as AppData,
    unmount: () => act(() => root.unmount()),
  };
}

export function unmountAll(): void {
  while (mounted.length) {
    const root = mounted.pop()!;
    act(() => root.unmount());
  }
  document.body.innerHTML = "";
}

/** The value text of the tile (or donut) with the label. */
export function tileValue(container: HTMLElement, label: string): string | undefined {
  const tile = [...container.querySelectorAll<HTMLElement>(".wa-kpi")].find(
    (element) => element.querySelector(".wa-kpi-label")?.textContent === label,
  );
  return tile?.querySelector(".wa-kpi-value")?.textContent ?? undefined;
}

export function tileLabels(container: HTMLElement): string[] {
  return [...container.querySelectorAll(".wa-kpi-label")].map((element) => element.textContent ?? "");
}

export function button(container: HTMLElement, text: string): HTMLButtonElement {
  const found = [...container.querySelectorAll("button")].find((element) => element.textContent === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

export async function click(element: HTMLElement): Promise<void> {
  await act(async () => element.click());
}

/** Sets whether the system asks for reduced motion. */
export function prefersReducedMotion(reduce: boolean): void {
  window.matchMedia = ((query: string) => ({
    matches: reduce && query.includes("reduce"),
    media: query,
    onchange: null,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    addListener: () => undefined,
    removeListener: () => undefined,
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
}

/** The input of the field with the label. */
export function field(container: HTMLElement, label: string): HTMLInputElement {
  const found = [...container.querySelectorAll<HTMLLabelElement>("label.wa-field")].find(
    (element) => element.querySelector(".wa-field-label")?.textContent === label,
  );
  const input = found?.querySelector("input");
  if (!input) throw new Error(`no field "${label}"`);
  return input;
}

/** Types a text into an input the way React hears it. */
export async function typeInto(input: HTMLInputElement, text: string): Promise<void> {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  await act(async () => {
    setValue.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserStorage, resetBrowserStorage } from "../../data/browserStorage";
import { CONTEXTUAL_TOUR_EVENT, SETUP_TOUR_STATUS_EVENT, START_SETUP_TOUR_EVENT } from "../tourEvents";
import { GuidedTours } from "./GuidedTours";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  resetBrowserStorage();
  host = document.createElement("div");
  document.body.append(host);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

function show(accountId: string, address: string): void {
  act(() => {
    root ??= createRoot(host);
    root.render(<GuidedTours accountId={accountId} address={address} />);
  });
}

const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const invitation = () => document.querySelector<HTMLDialogElement>("dialog.tour-invitation");
const panel = () => document.querySelector<HTMLElement>(".tour-panel");
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find((element) => (element.getAttribute("aria-label") ?? element.textContent) === name);
const press = (name: string) => act(() => buttonNamed(name)!.click());
const stored = (key: string) => JSON.parse(browserStorage.getItem(key) ?? "null") as { status: string; updatedAt: string } | null;
const send = (event: Event) => act(() => void window.dispatchEvent(event));

/** An element with a mark and a box of its own (jsdom lays nothing out). */
function marked(attribute: string, mark: string, box: { left: number; top: number; width: number; height: number }): HTMLElement {
  const element = document.createElement("div");
  element.setAttribute(attribute, mark);
  element.getBoundingClientRect = () => ({ ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height, toJSON: () => box }) as DOMRect;
  element.scrollIntoView = vi.fn();
  document.body.append(element);
  return element;
}

describe("setup tour", () => {
  it("invites 500 ms after coming up, and Später stores dismissed and tells the contextual tours", () => {
    const heard = vi.fn();
    window.addEventListener(SETUP_TOUR_STATUS_EVENT, heard);
    show("u1", "/dashboard");
    wait(499);
    expect(invitation()).toBeNull();
    wait(1);
    expect(invitation()?.textContent).toContain("TOLMEK kurz kennenlernen");
    expect(buttonNamed("Einführung schließen")).toBeDefined();
    press("Später");
    expect(invitation()).toBeNull();
    expect(stored("tolmek-setup-tour-v1:u1")?.status).toBe("dismissed");
    expect(heard.mock.calls[0][0].detail).toEqual({ status: "dismissed" });
    window.removeEventListener(SETUP_TOUR_STATUS_EVENT, heard);
  });

  it("stays away once decided, drops its pending invitation when the page goes away, and keeps accounts apart", () => {
    browserStorage.setItem("tolmek-setup-tour-v1:u1", "{}");
    show("u1", "/dashboard");
    wait(2000);
    expect(invitation()).toBeNull();

    show("u2", "/dashboard");
    wait(300);
    act(() => root!.unmount());
    root = null;
    wait(1000);
    expect(invitation()).toBeNull();
  });

  it("walks nine steps: Zurück disabled on step 1, Fertig on step 9 stores completed", () => {
    show("u1", "/dashboard");
    wait(500);
    press("Einführung starten");
    expect(panel()?.getAttribute("aria-label")).toBe("TOLMEK Einführung");
    expect(panel()?.textContent).toContain("Schritt 1 von 9");
    expect(buttonNamed("Zurück")?.disabled).toBe(true);
    for (let step = 2; step <= 9; step += 1) press("Weiter");
    expect(panel()?.textContent).toContain("Schritt 9 von 9");
    expect(panel()?.textContent).toContain("Druckmappe und Export");
    expect(buttonNamed("Weiter")).toBeUndefined();
    press("Fertig");
    expect(panel()).toBeNull();
    expect(stored("tolmek-setup-tour-v1:u1")?.status).toBe("completed");
  });

  it("starts at step 1 on its event whatever was stored, and rewrites the decision with the new time", () => {
    vi.setSystemTime(new Date("2026-12-01T10:00:00.000Z"));
    browserStorage.setItem("tolmek-setup-tour-v1:u1", JSON.stringify({ status: "completed", updatedAt: "2026-01-01T00:00:00.000Z" }));
    show("u1", "/konto");
    send(new Event(START_SETUP_TOUR_EVENT));
    expect(panel()?.textContent).toContain("Schritt 1 von 9");
    press("Einführung beenden");
    expect(stored("tolmek-setup-tour-v1:u1")).toEqual({ status: "completed", updatedAt: "2026-12-01T10:00:00.000Z" });
  });
});

describe("step panel", () => {
  it("points at the first visible element of the mark, frames it and places the panel below it", () => {
    marked("data-tour", "business", { left: 0, top: 0, width: 0, height: 0 });
    const visible = marked("data-tour", "business", { left: 400, top: 20, width: 180, height: 40 });
    show("u1", "/dashboard");
    send(new Event(START_SETUP_TOUR_EVENT));
    expect(visible.scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "center" });
    // Until measured, the whole page is dimmed and the panel waits bottom-left.
    expect(document.querySelector(".tour-dim")).not.toBeNull();
    expect(panel()?.style.bottom).toBe("16px");
    wait(220);
    const frame = document.querySelector<HTMLElement>(".tour-frame")!;
    expect([frame.style.left, frame.style.top, frame.style.width, frame.style.height]).toEqual(["394px", "14px", "192px", "52px"]);
    expect([panel()?.style.left, panel()?.style.top]).toEqual(["400px", "74px"]);
  });

  it("dims the whole page with the panel bottom-left when the step's target is not on the page", () => {
    show("u1", "/dashboard");
    send(new Event(START_SETUP_TOUR_EVENT));
    wait(220);
    expect(document.querySelector(".tour-frame")).toBeNull();
    expect(document.querySelector(".tour-dim")).not.toBeNull();
    expect([panel()?.style.left, panel()?.style.bottom]).toEqual(["16px", "16px"]);
  });

  it("looks a contextual mark up on its own attribute only", () => {
    browserStorage.setItem("tolmek-setup-tour-v1:u1", "{}");
    marked("data-tour", "sales-header", { left: 10, top: 10, width: 100, height: 100 });
    show("u1", "/umsaetze");
    send(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area: "sales" } }));
    wait(220);
    expect(document.querySelector(".tour-frame")).toBeNull();
  });
});

describe("contextual tours", () => {
  it("invite 550 ms later only once the setup tour was decided, also when it is decided on the page", () => {
    show("u1", "/belege");
    wait(500);
    expect(invitation()?.textContent).toContain("TOLMEK kurz kennenlernen");
    press("Später");
    wait(549);
    expect(invitation()).toBeNull();
    wait(1);
    expect(invitation()?.textContent).toContain("Belege kurz kennenlernen");
    press("Bereichsführung schließen");
    expect(stored("tolmek-contextual-tour-v1:u1:receipts")?.status).toBe("dismissed");
  });

  it("follows nothing on the account page", () => {
    show("u1", "/konto");
    wait(500);
    press("Später");
    wait(2000);
    expect(invitation()).toBeNull();
  });

  it("are offered once per area, start on their own event only, and store completed", () => {
    browserStorage.setItem("tolmek-setup-tour-v1:u1", "{}");
    browserStorage.setItem("tolmek-contextual-tour-v1:u1:statements", "{}");
    show("u1", "/kontoauszuege");
    wait(1000);
    expect(invitation()).toBeNull();
    send(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area: "sales" } }));
    send(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area: "unbekannt" } }));
    expect(panel()).toBeNull();
    send(new CustomEvent(CONTEXTUAL_TOUR_EVENT, { detail: { area: "statements" } }));
    expect(panel()?.getAttribute("aria-label")).toBe("Kontoauszüge Tour");
    expect(panel()?.textContent).toContain("Schritt 1 von 6");
    press("Tour beenden");
    expect(stored("tolmek-contextual-tour-v1:u1:statements")?.status).toBe("completed");

    show("u1", "/umsaetze");
    wait(550);
    expect(invitation()?.textContent).toContain("Umsätze kurz kennenlernen");
    press("Tour starten");
    expect(panel()?.textContent).toContain("Schritt 1 von 5");
  });
});

// @vitest-environment jsdom
import { act, useLayoutEffect, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { rowRange, useRowWindow } from "./rowWindow";

describe("rows drawn of a long list", () => {
  const even = Array.from({ length: 100 }, () => 50);

  it.each([
    ["the band at the top", even, -800, 900, 2, { start: 0, end: 18 }],
    ["a band in the middle", even, 2000, 2600, 2, { start: 40, end: 52 }],
    ["a band cutting a row keeps that row", even, 2025, 2075, 2, { start: 40, end: 42 }],
    ["a band past the end keeps the last rows", even, 9000, 9500, 5, { start: 95, end: 100 }],
    ["a band above the list keeps the first rows", even, -3000, -1000, 5, { start: 0, end: 5 }],
    ["at least the minimum near the end", even, 4800, 4900, 10, { start: 90, end: 100 }],
    ["rows of their own heights", [100, 20, 20, 300, 40], 110, 130, 1, { start: 1, end: 3 }],
    ["a tall row reaching into the band", [100, 20, 20, 300, 40], 200, 250, 1, { start: 3, end: 4 }],
    ["an empty list", [], 0, 900, 20, { start: 0, end: 0 }],
  ])("%s", (_name, heights, top, bottom, minRows, expected) => {
    expect(rowRange(heights, top, bottom, minRows)).toEqual(expected);
  });
});

// A table laid out the simple way a browser would: the body's top edge stands `scrolled` pixels
// above the viewport's top edge plus where the page puts it, each row as high as its booking says,
// each spacer as high as its style.
let bodyTop = 0;
const rowHeight = new Map<string, number>();

function boxOf(element: Element): DOMRect {
  const body = element.closest("tbody");
  if (!body) return new DOMRect(0, 0, 0, 0);
  if (element === body) return new DOMRect(0, bodyTop, 800, 0);
  let top = bodyTop;
  for (const row of Array.from(body.rows)) {
    const spacer = row.querySelector<HTMLElement>("td[style]");
    const height = spacer ? parseFloat(spacer.style.height) : (rowHeight.get(row.dataset.key ?? "") ?? 60);
    if (row === element) return new DOMRect(0, top, 800, height);
    top += height;
  }
  return new DOMRect(0, 0, 0, 0);
}

function Table({ keys, name }: { keys: readonly string[]; name?: string }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const drawn = useRowWindow(keys, body, "", name);
  useLayoutEffect(() => {
    commits.push(drawnKeys());
  });
  const start = drawn?.start ?? 0;
  const end = drawn?.end ?? keys.length;
  return (
    <table>
      <tbody ref={body}>
        {drawn && drawn.before > 0 && (
          <tr>
            <td style={{ height: drawn.before }} />
          </tr>
        )}
        {keys.slice(start, end).map((key) => (
          <tr key={key} data-booking-id={key} data-key={key}>
            <td>{key}</td>
          </tr>
        ))}
        {drawn && drawn.after > 0 && (
          <tr>
            <td style={{ height: drawn.after }} />
          </tr>
        )}
      </tbody>
    </table>
  );
}

/** The rows drawn in each commit, as the frame would show them. */
const commits: Array<Array<string | undefined>> = [];
let root: Root;
let container: HTMLElement;

const list = (prefix: string, length = 300) => Array.from({ length }, (_, index) => `${prefix}${index}`);
const drawnKeys = () => Array.from(container.querySelectorAll<HTMLElement>("tr[data-booking-id]")).map((row) => row.dataset.bookingId);
const topOf = (key: string) => container.querySelector(`tr[data-booking-id="${key}"]`)!.getBoundingClientRect().top;
const render = (keys: readonly string[], name?: string) => act(() => root.render(<Table keys={keys} name={name} />));
/** Lets the idle steps that follow a new list's first frame run. */
const fill = () => act(() => vi.runAllTimersAsync());

beforeEach(() => {
  vi.useFakeTimers();
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return boxOf(this);
  });
  window.innerHeight = 600;
  bodyTop = 300;
  rowHeight.clear();
  commits.length = 0;
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("a long list drawn around the viewport", () => {
  it("draws a new list's rows in view first and the rows beyond when the page is idle", async () => {
    await render(list("a"));
    await fill();
    // The body starts 300 px down a 600 px viewport: 800 px beyond its bottom edge make 19 rows, the minimum 20.
    expect(drawnKeys()).toEqual(list("a").slice(0, 20));

    commits.length = 0;
    await render(list("b"));
    // In view: 300 px of 60 px rows, and the row reaching into the 48 px below; no more in the first frame.
    expect(commits).toEqual([list("b").slice(0, 6)]);
    await fill();
    expect(drawnKeys()).toEqual(list("b").slice(0, 20));
  });

  it("keeps the rows in view where they are when rows above them are drawn and prove taller", async () => {
    await render(list("a"));
    await fill();
    // Scrolled down: the body's top edge 3,000 px above the viewport, rows 50 to 59 in view.
    bodyTop = -3000;
    await act(() => window.dispatchEvent(new Event("resize")));
    await fill();
    const inView = list("b").slice(50, 60);
    for (const key of list("b")) rowHeight.set(key, 90);
    for (const key of inView) rowHeight.set(key, 60);

    await render(list("b"));
    const first = drawnKeys();
    // Every row of the new list was estimated at 60 px: rows 50 to 59 are in view, 49 and 60 within 48 px of it.
    expect(first).toEqual(list("b").slice(49, 61));
    const placed = inView.map(topOf);
    await fill();
    expect(drawnKeys().length).toBeGreaterThan(first.length);
    expect(drawnKeys()).toContain("b40");
    // The rows drawn above were 30 px taller than estimated; the rows in view did not move.
    expect(inView.map(topOf)).toEqual(placed);
  });

  it.each([
    ["where it stood", 0, list("c").slice(49, 61)],
    ["after the page was scrolled to its top meanwhile", 3300, list("c").slice(0, 6)],
  ])("draws a named table that comes back %s from its first frame on", async (_name, scrolledBack, expected) => {
    // The body's top edge 300 px down the page, the page scrolled by 3,300 px.
    let scrollY = 3300;
    vi.spyOn(window, "scrollY", "get").mockImplementation(() => scrollY);
    bodyTop = 300 - scrollY;
    await render(list("a"), "bank");
    await fill();
    await act(() => root.render(<p>Keine Buchungen</p>));
    scrollY -= scrolledBack;
    bodyTop = 300 - scrollY;
    commits.length = 0;
    await render(list("c"), "bank");
    expect(commits[0]).toEqual(expected);
    expect(drawnKeys()).toEqual(expected);
  });
});

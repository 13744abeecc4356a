// A long bank list is drawn around the viewport only. The rows above and below the drawn ones
// stand in as two empty rows of their measured (or, before a row was ever drawn, estimated)
// height, so the page keeps its full length and scroll bar. A keystroke in the search or a switch
// of the tab lays out only the rows in view before its frame is painted; the rows beyond follow
// a few at a time while the page is idle.

import { useLayoutEffect, useState, useSyncExternalStore, type RefObject } from "react";

/** Lists up to this length are drawn whole. */
export const WINDOW_FROM = 40;
/** Drawn beyond each edge of the viewport, so that scrolling and tabbing find their rows ready. */
export const OVERSCAN_PX = 800;
/**
 * Drawn beyond each edge of the viewport in the frame that shows a new list (a keystroke in the
 * search, another tab): enough for a line appearing above the table. The rows beyond follow after
 * that frame, a step at a time.
 */
const FIRST_FRAME_PX = 48;
/** Rows added on each side in each step after a new list's first frame. */
const FILL_STEP_ROWS = 4;
/** At least this many rows are drawn, wherever the table stands on the page. */
const MIN_ROWS = 20;
/** Height of a row before any row was measured. */
const ESTIMATED_ROW_HEIGHT = 64;
/** Re-measurements after one render, before the window waits for the next scroll or list. */
const MAX_SETTLING_PASSES = 4;

export interface RowRange {
  /** Index of the first drawn row. */
  start: number;
  /** Index after the last drawn row. */
  end: number;
}

export interface RowWindow extends RowRange {
  /** Height of the rows above the drawn ones, in pixels. */
  before: number;
  /** Height of the rows below the drawn ones, in pixels. */
  after: number;
}

/**
 * The rows that reach into the band from `top` to `bottom` (pixels from the first row's top edge),
 * given every row's height; at least `minRows` of them, taken further down the list, or up from
 * its end.
 */
export function rowRange(heights: readonly number[], top: number, bottom: number, minRows = MIN_ROWS): RowRange {
  const count = heights.length;
  let start = 0;
  let offset = 0;
  while (start < count && offset + heights[start] <= top) {
    offset += heights[start];
    start += 1;
  }
  let end = start;
  while (end < count && offset < bottom) {
    offset += heights[end];
    end += 1;
  }
  if (end - start < minRows) {
    end = Math.min(count, start + minRows);
    start = Math.max(0, end - minRows);
  }
  return { start, end };
}

function sum(heights: readonly number[], from: number, to: number): number {
  let total = 0;
  for (let index = from; index < to; index += 1) total += heights[index];
  return total;
}

interface Snapshot extends RowWindow {
  keys: readonly string[];
}

/** Longest wait for an idle moment before a step of filling runs anyway. */
const FILL_DEADLINE_MS = 200;

/**
 * Runs `step` once the frame being prepared is on screen and the page is idle, so that a keystroke
 * arriving meanwhile comes first. Returns a function that calls it off.
 */
function whenIdle(step: () => void): () => void {
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }
  let idle: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    // Without idle callbacks (not every web view has them): the next task after the frame.
    if (typeof requestIdleCallback === "function") idle = requestIdleCallback(step, { timeout: FILL_DEADLINE_MS });
    else timer = setTimeout(step, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (idle !== undefined) cancelIdleCallback(idle);
    clearTimeout(timer);
  };
}

/**
 * Keeps the rows' measured heights and the drawn range, and tells the table when it changes.
 *
 * Row `i` stands `shift` plus the heights of the rows before it below the body's top edge. The
 * shift keeps the rows in view where they are when rows above them are drawn and measured for the
 * first time (their estimated heights then give way to their real ones): without it those rows
 * would move under the reader's eyes.
 */
class RowWindowStore {
  /** Measured heights by row key, one table per set of columns (a column more or less changes them all). */
  private readonly heightsByColumns = new Map<string, Map<string, number>>();
  private heights = new Map<string, number>();
  private readonly listeners = new Set<() => void>();
  private snapshot: Snapshot = { keys: [], start: 0, end: 0, before: 0, after: 0 };
  private provisional: Snapshot | null = null;
  private body: HTMLTableSectionElement | null = null;
  private settling = 0;
  private shift = 0;
  /** The body's top edge on the page (its edge in the viewport plus the page's scroll) when it was last looked at. */
  private pageTop: number | null = null;
  /** While a new list fills up: how many rows beyond those in view may be drawn on each side. */
  private growth: number | null = null;
  private cancelFill: (() => void) | null = null;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size > 0) return;
      // The table left the page. What was measured stays for its return, the window starts anew.
      this.stopFilling();
      this.snapshot = { keys: [], start: 0, end: 0, before: 0, after: 0 };
      this.provisional = null;
      this.body = null;
      this.shift = 0;
    };
  };

  getSnapshot = () => this.snapshot;

  /**
   * The window for these rows: the last one worked out, or, for a new list, the rows that fill the
   * viewport where the table stood (before it was ever on the page: as if it stood at the top).
   */
  windowFor(keys: readonly string[]): RowWindow {
    if (this.snapshot.keys === keys) return this.snapshot;
    if (this.provisional?.keys === keys) return this.provisional;
    const heights = this.heightsOf(keys);
    const { start, end } = this.rangeFor(heights, this.pageTop === null ? 0 : this.pageTop - window.scrollY, FIRST_FRAME_PX);
    this.provisional = { keys, start, end, before: this.beforeOf(heights, start), after: sum(heights, end, keys.length) };
    return this.provisional;
  }

  /** The heights measured under these columns from now on. */
  selectColumns(columns: string) {
    let heights = this.heightsByColumns.get(columns);
    if (!heights) {
      heights = new Map();
      this.heightsByColumns.set(columns, heights);
    }
    this.heights = heights;
  }

  /** After a render: measures the drawn rows and works the range out anew. */
  rendered(keys: readonly string[], body: HTMLTableSectionElement | null) {
    this.body = body;
    const newList = this.snapshot.keys !== keys;
    if (newList) {
      this.settling = 0;
      this.growth = 0;
      this.stopFilling();
    }
    const start = newList ? (this.provisional?.keys === keys ? this.provisional.start : 0) : this.snapshot.start;
    // Where the model put every row before this measurement: the rows in view stay there.
    const placed = this.heightsOf(keys);
    let changed = false;
    let anchor: { index: number; known: boolean } | null = null;
    let index = start;
    for (const row of body ? Array.from(body.rows) : []) {
      const key = row.dataset.bookingId;
      if (!key) continue;
      const box = row.getBoundingClientRect();
      const known = this.heights.has(key);
      // The first row in view, preferably one measured before (it was on screen as it is now).
      if (box.bottom > 0 && box.top < window.innerHeight && (!anchor || (known && !anchor.known))) anchor = { index, known };
      index += 1;
      if (!(box.height > 0)) continue;
      if (Math.abs((this.heights.get(key) ?? -1) - box.height) > 0.5) {
        this.heights.set(key, box.height);
        changed = true;
      }
    }
    if (changed && anchor && this.shift + sum(placed, 0, start) > 0) {
      this.shift += sum(placed, 0, anchor.index) - sum(this.heightsOf(keys), 0, anchor.index);
    }
    if (changed) this.settling += 1;
    if (!newList && this.settling > MAX_SETTLING_PASSES) return;
    this.update(keys);
    if (newList && this.growth !== null) this.fillLater(keys);
  }

  /** After a scroll or a resize of the window. */
  moved = () => {
    this.settling = 0;
    this.growth = null;
    this.stopFilling();
    this.update(this.snapshot.keys);
  };

  /** Draws the rows beyond the first frame of a new list, a step after each painted frame. */
  private fillLater(keys: readonly string[]) {
    this.cancelFill = whenIdle(() => {
      this.cancelFill = null;
      if (this.snapshot.keys !== keys) return;
      this.growth = (this.growth ?? 0) + FILL_STEP_ROWS;
      this.settling = 0;
      this.update(keys);
      if (this.growth !== null) this.fillLater(keys);
    });
  }

  private stopFilling() {
    this.cancelFill?.();
    this.cancelFill = null;
  }

  /** The mean measured height under the current columns, else under any, else a guess. */
  private estimate(): number {
    for (const heights of [this.heights, ...this.heightsByColumns.values()]) {
      if (heights.size === 0) continue;
      let measured = 0;
      for (const height of heights.values()) measured += height;
      return measured / heights.size;
    }
    return ESTIMATED_ROW_HEIGHT;
  }

  private heightsOf(keys: readonly string[]): number[] {
    const estimate = this.estimate();
    return keys.map((key) => this.heights.get(key) ?? estimate);
  }

  /** The rows reaching into the viewport widened by `reach`, for a body whose top edge stands at `top`. */
  private rangeFor(heights: readonly number[], top: number, reach: number): RowRange {
    const band = (shift: number) =>
      rowRange(heights, -top - shift - reach, window.innerHeight - top - shift + reach, reach >= OVERSCAN_PX ? MIN_ROWS : 1);
    let range = band(this.shift);
    // Rows drawn from the first one start at the body's top edge.
    if (range.start === 0 && this.shift !== 0) {
      this.shift = 0;
      range = band(0);
    }
    // A new list drawn near the table's top edge starts there at once: its rows above the viewport
    // would otherwise arrive later and move the ones in view.
    if (reach < OVERSCAN_PX && range.start > 0 && rowRange(heights, -top - this.shift - OVERSCAN_PX, -top - this.shift, 1).start === 0) {
      this.shift = 0;
      range = { start: 0, end: band(0).end };
    }
    return range;
  }

  private beforeOf(heights: readonly number[], start: number): number {
    return start === 0 ? 0 : Math.max(0, this.shift + sum(heights, 0, start));
  }

  private update(keys: readonly string[]) {
    if (!this.body) return;
    // The body's top edge is the first row's, whether that row is drawn or stands in a spacer.
    const top = this.body.getBoundingClientRect().top;
    this.pageTop = top + window.scrollY;
    const heights = this.heightsOf(keys);
    let { start, end } = this.rangeFor(heights, top, OVERSCAN_PX);
    if (this.growth !== null) {
      const inView = this.rangeFor(heights, top, FIRST_FRAME_PX);
      const grown = { start: Math.max(start, inView.start - this.growth), end: Math.min(end, inView.end + this.growth) };
      if (grown.start === start && grown.end === end) this.growth = null;
      ({ start, end } = grown);
    }
    const before = this.beforeOf(heights, start);
    const after = sum(heights, end, keys.length);
    const drawnAlready = (drawn: Snapshot | null) =>
      drawn !== null &&
      drawn.keys === keys &&
      drawn.start === start &&
      drawn.end === end &&
      Math.abs(drawn.before - before) < 1 &&
      Math.abs(drawn.after - after) < 1;
    if (drawnAlready(this.snapshot)) return;
    if (drawnAlready(this.provisional)) {
      // The new list's first frame was right: the table needs no second render.
      this.snapshot = this.provisional!;
      this.provisional = null;
      return;
    }
    this.snapshot = { keys, start, end, before, after };
    this.provisional = null;
    for (const listener of this.listeners) listener();
  }
}

/** The stores of named tables: a table that leaves the page (an empty tab) finds its measurements again. */
const namedStores = new Map<string, RowWindowStore>();

/**
 * The rows of `keys` to draw into the table body `body`, and the heights of the spacers around
 * them; null while the list is short enough to be drawn whole. `columns` names the table's set of
 * columns: rows are measured anew for each. A table with a `name` keeps its measurements and its
 * place on the page while it is away.
 */
export function useRowWindow(
  keys: readonly string[],
  body: RefObject<HTMLTableSectionElement | null>,
  columns = "",
  name = "",
): RowWindow | null {
  const [store] = useState(() => {
    const kept = name ? namedStores.get(name) : undefined;
    if (kept) return kept;
    const created = new RowWindowStore();
    if (name) namedStores.set(name, created);
    return created;
  });
  const active = keys.length > WINDOW_FROM;
  useSyncExternalStore(store.subscribe, store.getSnapshot);
  store.selectColumns(columns);

  useLayoutEffect(() => {
    if (active) store.rendered(keys, body.current);
  });

  useLayoutEffect(() => {
    if (!active) return;
    // Captured on the document: whichever element scrolls the table, its rows follow.
    document.addEventListener("scroll", store.moved, { capture: true, passive: true });
    window.addEventListener("resize", store.moved);
    return () => {
      document.removeEventListener("scroll", store.moved, { capture: true });
      window.removeEventListener("resize", store.moved);
    };
  }, [active, store]);

  return active ? store.windowFor(keys) : null;
}

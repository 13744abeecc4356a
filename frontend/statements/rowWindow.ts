// A long bank list is drawn around the viewport only. The rows above and below the drawn ones
// stand in as two empty rows of their measured (or, before a row was ever drawn, estimated)
// height, so the page keeps its full length and scroll bar, and a keystroke in the search or a
// switch of the tab lays out a few dozen rows instead of a thousand.

import { useLayoutEffect, useState, useSyncExternalStore, type RefObject } from "react";

/** Lists up to this length are drawn whole. */
export const WINDOW_FROM = 40;
/** Drawn beyond each edge of the viewport, so that scrolling and tabbing find their rows ready. */
export const OVERSCAN_PX = 800;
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

/** Keeps the rows' measured heights and the drawn range, and tells the table when it changes. */
class RowWindowStore {
  /** Measured heights by row key, one table per set of columns (a column more or less changes them all). */
  private readonly heightsByColumns = new Map<string, Map<string, number>>();
  private heights = new Map<string, number>();
  private readonly listeners = new Set<() => void>();
  private snapshot: Snapshot = { keys: [], start: 0, end: 0, before: 0, after: 0 };
  private provisional: Snapshot | null = null;
  private body: HTMLTableSectionElement | null = null;
  private settling = 0;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.snapshot;

  /** The window for these rows: the last one worked out, or, for a new list, the same indices until it is measured. */
  windowFor(keys: readonly string[]): RowWindow {
    if (this.snapshot.keys === keys) return this.snapshot;
    if (this.provisional?.keys === keys) return this.provisional;
    const span = Math.max(MIN_ROWS, this.snapshot.end - this.snapshot.start);
    const end = Math.min(keys.length, this.snapshot.start + span);
    const start = Math.max(0, Math.min(this.snapshot.start, end - span));
    const heights = this.heightsOf(keys);
    this.provisional = { keys, start, end, before: sum(heights, 0, start), after: sum(heights, end, keys.length) };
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
    if (this.snapshot.keys !== keys) this.settling = 0;
    let changed = false;
    for (const row of body ? Array.from(body.rows) : []) {
      const key = row.dataset.bookingId;
      const height = row.getBoundingClientRect().height;
      if (!key || !(height > 0)) continue;
      if (Math.abs((this.heights.get(key) ?? -1) - height) > 0.5) {
        this.heights.set(key, height);
        changed = true;
      }
    }
    if (changed) this.settling += 1;
    if (this.snapshot.keys === keys && this.settling > MAX_SETTLING_PASSES) return;
    this.update(keys);
  }

  /** After a scroll or a resize of the window. */
  moved = () => {
    this.settling = 0;
    this.update(this.snapshot.keys);
  };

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

  private update(keys: readonly string[]) {
    if (!this.body) return;
    // The body's top edge is the first row's, whether that row is drawn or stands in a spacer.
    const top = this.body.getBoundingClientRect().top;
    const heights = this.heightsOf(keys);
    const { start, end } = rowRange(heights, -top - OVERSCAN_PX, window.innerHeight - top + OVERSCAN_PX);
    const before = sum(heights, 0, start);
    const after = sum(heights, end, keys.length);
    const current = this.snapshot;
    if (
      current.keys === keys &&
      current.start === start &&
      current.end === end &&
      Math.abs(current.before - before) < 1 &&
      Math.abs(current.after - after) < 1
    ) {
      return;
    }
    this.snapshot = { keys, start, end, before, after };
    this.provisional = null;
    for (const listener of this.listeners) listener();
  }
}

/**
 * The rows of `keys` to draw into the table body `body`, and the heights of the spacers around
 * them; null while the list is short enough to be drawn whole. `columns` names the table's set of
 * columns: rows are measured anew for each.
 */
export function useRowWindow(keys: readonly string[], body: RefObject<HTMLTableSectionElement | null>, columns = ""): RowWindow | null {
  const [store] = useState(() => new RowWindowStore());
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

// The item table of the printed documents spread over pages: each item a row of its description's
// lines, as many rows on a page as fit, the running gross carried over from page to page, and the
// last row on the page that also holds the totals. Pure geometry, shared by both PDF writers.

import { toCents } from "../data/money";
import { invoiceTotals } from "../rules/invoices";
import type { InvoiceItem } from "./types";

// Geometry of the item table. A row's first line stands at its baseline y; its separator is drawn
// at y + 10; each further line of its description 11 points lower; the next row begins 10 points
// below the lowest line's baseline + 12.
export const ROW_HEIGHT = 22;
export const LINE_HEIGHT = 11;
/** Top of the table band on the pages after the first. */
export const CONTINUED_BAND = 730;
/** The lowest a row may reach on a page that the table continues from: the carried total and the footer follow. */
const CONTINUED_LIMIT = 150 + ROW_HEIGHT;

export interface PlacedRow {
  item: InvoiceItem;
  lines: string[];
  /** Whether quantity, price, rate and gross stand in this row (the first part of a row split over pages). */
  amounts: boolean;
  y: number;
}

export interface TablePage {
  band: number;
  rows: PlacedRow[];
  /** The running gross carried in from the page before, in cents. */
  carriedIn?: number;
  /** The running gross carried over to the next page, in cents, and the baseline it stands at. */
  carriedOut?: { cents: number; y: number };
  /** Lowest point of the table's content. */
  bottom: number;
}

function grossCentsOf(item: InvoiceItem): number {
  return toCents(invoiceTotals([item]).gross);
}

/** The number of description lines that fit between the baseline y and the lowest point. */
function linesFitting(y: number, lowest: number): number {
  return y - 12 < lowest ? 0 : Math.floor((y - 12 - lowest) / LINE_HEIGHT) + 1;
}

/**
 * The item rows spread over pages: as many as fit on each, the running gross carried over, the
 * last row on the page of the totals (reaching no lower than `totalsLimit`). A row taller than a
 * page is split between its lines. `descriptions` holds each item's lines of text.
 */
export function layoutItemTable(items: readonly InvoiceItem[], descriptions: readonly string[][], firstBand: number, totalsLimit: number): TablePage[] {
  const pages: TablePage[] = [];
  let page: TablePage = { band: firstBand, rows: [], bottom: firstBand };
  let y = firstBand - 17;
  let carried = 0;
  const startPage = () => {
    page.carriedOut = { cents: carried, y };
    page.bottom = y - 12;
    pages.push(page);
    page = { band: CONTINUED_BAND, rows: [], carriedIn: carried, bottom: CONTINUED_BAND };
    // The carried total stands in the first row.
    y = CONTINUED_BAND - 17 - ROW_HEIGHT;
  };
  const freshTop = CONTINUED_BAND - 17 - ROW_HEIGHT;
  items.forEach((item, index) => {
    const last = index === items.length - 1;
    const lowest = last ? totalsLimit : CONTINUED_LIMIT;
    let rest = descriptions[index].length > 0 ? descriptions[index] : [""];
    let amounts = true;
    while (rest.length > 0) {
      if (linesFitting(y, lowest) >= rest.length) {
        page.rows.push({ item, lines: rest, amounts, y });
        if (amounts) carried += grossCentsOf(item);
        y -= 12 + LINE_HEIGHT * (rest.length - 1) + 10;
        break;
      }
      const started = page.rows.length > 0;
      if (started && linesFitting(freshTop, lowest) >= rest.length) {
        startPage();
        continue;
      }
      const part = linesFitting(y, CONTINUED_LIMIT);
      if (part === 0) {
        startPage();
        continue;
      }
      page.rows.push({ item, lines: rest.slice(0, part), amounts, y });
      if (amounts) carried += grossCentsOf(item);
      amounts = false;
      rest = rest.slice(part);
      y -= 12 + LINE_HEIGHT * (part - 1) + 10;
      startPage();
    }
  });
  page.bottom = y + 10;
  pages.push(page);
  return pages;
}


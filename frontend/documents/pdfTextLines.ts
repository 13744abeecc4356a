// Builds the text lines of one PDF page from the renderer's text items. Items whose baselines lie
// within 2 units of each other form one line, read left to right; lines run top to bottom. Items
// that the renderer set next to each other (a number drawn in pieces, "01" ".0" "1.20" "20") are
// joined without a blank, so that dates and amounts come out whole. Text set at an angle (a
// watermark or a stamp across the page) lies on none of the lines and is left out.

import type { PdfTextItem } from "./pdfRenderer";

const SAME_LINE = 2;
/** A gap narrower than this share of the font size is no word space. */
const TOUCHING_GAP = 0.15;

interface PlacedItem {
  text: string;
  x: number;
  /** Where the item ends on its baseline; absent when the renderer gave no width. */
  end?: number;
  fontSize?: number;
  /** The renderer's text began or ended with white space (a word space of its own). */
  spaceBefore: boolean;
  spaceAfter: boolean;
  /** Absent when the item carries no position. */
  y?: number;
  endOfLine: boolean;
}

/** Turned further than this from upright or from a quarter turn, text is set at an angle. */
const ANGLED_DEGREES = 10;

/** Whether the item's baseline runs at an angle: neither along the page's lines nor across them. */
function setAtAnAngle(transform: readonly unknown[]): boolean {
  const along = Number(transform[0]) || 0;
  const rising = Number(transform[1]) || 0;
  if (along === 0 && rising === 0) return false;
  const degrees = Math.abs((Math.atan2(rising, along) * 180) / Math.PI) % 90;
  return degrees > ANGLED_DEGREES && degrees < 90 - ANGLED_DEGREES;
}

function placeItems(items: readonly PdfTextItem[]): PlacedItem[] {
  const placed: PlacedItem[] = [];
  items.forEach((item, index) => {
    const text = item.str.trim();
    if (!text) return;
    const transform = item.transform ?? [];
    const positioned = transform.length >= 6 && typeof transform[4] === "number" && typeof transform[5] === "number";
    if (positioned && setAtAnAngle(transform)) return;
    const x = positioned ? (transform[4] as number) : index;
    const fontSize = positioned ? Math.hypot(Number(transform[2]) || 0, Number(transform[3]) || 0) : 0;
    placed.push({
      text,
      x,
      end: positioned && typeof item.width === "number" ? x + item.width : undefined,
      fontSize: fontSize > 0 ? fontSize : undefined,
      spaceBefore: /^\s/.test(item.str),
      spaceAfter: /\s$/.test(item.str),
      y: positioned ? (transform[5] as number) : undefined,
      endOfLine: item.hasEOL === true,
    });
  });
  return placed;
}

function touches(left: PlacedItem, right: PlacedItem): boolean {
  if (left.end === undefined || right.fontSize === undefined || left.spaceAfter || right.spaceBefore) return false;
  return right.x - left.end < TOUCHING_GAP * right.fontSize;
}

function joinLine(items: readonly PlacedItem[]): string {
  let line = "";
  items.forEach((item, index) => {
    line += index > 0 && !touches(items[index - 1], item) ? ` ${item.text}` : item.text;
  });
  return line.replace(/\s+/g, " ").trim();
}

/** The page's lines in reading order, empty lines dropped. */
export function assemblePageLines(items: readonly PdfTextItem[]): string[] {
  const placed = placeItems(items);
  const positioned = placed.filter((item) => item.y !== undefined);
  if (positioned.length === 0) return linesInListOrder(placed);

  const sorted = [...positioned].sort((a, b) => {
    const ay = a.y as number;
    const by = b.y as number;
    return Math.abs(ay - by) > SAME_LINE ? by - ay : a.x - b.x;
  });
  const lines: { y: number; items: PlacedItem[] }[] = [];
  for (const item of sorted) {
    const y = item.y as number;
    const line = lines.find((candidate) => Math.abs(candidate.y - y) <= SAME_LINE);
    if (line) line.items.push(item);
    else lines.push({ y, items: [item] });
  }
  lines.sort((a, b) => b.y - a.y);
  const texts = lines.map((line) => joinLine([...line.items].sort((a, b) => a.x - b.x)));
  // An item without a position among positioned ones cannot be placed; it becomes a line of its
  // own after the page's other lines, in list order.
  const unplaced = placed.filter((item) => item.y === undefined).map((item) => joinLine([item]));
  return [...texts, ...unplaced].filter((line) => line !== "");
}

function linesInListOrder(items: readonly PlacedItem[]): string[] {
  const lines: string[] = [];
  let current: PlacedItem[] = [];
  for (const item of items) {
    current.push(item);
    if (item.endOfLine) {
      lines.push(joinLine(current));
      current = [];
    }
  }
  if (current.length) lines.push(joinLine(current));
  return lines.filter((line) => line !== "");
}

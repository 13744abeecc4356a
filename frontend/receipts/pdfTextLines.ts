// Builds the text lines of one PDF page from the renderer's text items. Items whose baselines lie
// within 2 units of each other form one line, read left to right; lines run top to bottom.

import type { PdfTextItem } from "./pdfRenderer";

const SAME_LINE = 2;

interface PlacedItem {
  text: string;
  x: number;
  /** Absent when the item carries no position. */
  y?: number;
  endOfLine: boolean;
}

function placeItems(items: readonly PdfTextItem[]): PlacedItem[] {
  const placed: PlacedItem[] = [];
  items.forEach((item, index) => {
    const text = item.str.trim();
    if (!text) return;
    const transform = item.transform ?? [];
    const positioned = transform.length >= 6 && typeof transform[4] === "number" && typeof transform[5] === "number";
    placed.push({
      text,
      x: positioned ? (transform[4] as number) : index,
      y: positioned ? (transform[5] as number) : undefined,
      endOfLine: item.hasEOL === true,
    });
  });
  return placed;
}

function joinLine(items: readonly PlacedItem[]): string {
  return items
    .map((item) => item.text)
    .join(" ")
    .replace(/\s+/g, " ")
    .trim();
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

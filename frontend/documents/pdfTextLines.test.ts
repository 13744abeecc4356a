import { describe, expect, it } from "vitest";
import type { PdfTextItem } from "./pdfRenderer";
import { assemblePageLines } from "./pdfTextLines";

const at = (str: string, x: number, y: number): PdfTextItem => ({ str, transform: [11, 0, 0, 11, x, y], hasEOL: false });

describe("line assembly of a page's text items", () => {
  it.each<[string, PdfTextItem[], string[]]>([
    ["y within 2 units: one line, left to right", [at("19,00", 300, 701), at("Summe", 50, 700)], ["Summe 19,00"]],
    ["y exactly 2 units apart: still one line", [at("b", 90, 702), at("a", 50, 700)], ["a b"]],
    ["y 2.5 units apart: two lines, the higher first", [at("unten", 50, 700), at("oben", 90, 702.5)], ["oben", "unten"]],
    [
      "lines top to bottom whatever the list order",
      [at("Zeile 3", 50, 100), at("Zeile 1", 50, 700), at("Zeile 2", 50, 400)],
      ["Zeile 1", "Zeile 2", "Zeile 3"],
    ],
    ["texts trimmed, white space runs made one blank, empty items dropped", [at("  Brot \t und  Butter ", 10, 50), at("   ", 20, 50)], ["Brot und Butter"]],
  ])("%s", (_name, items, expected) => {
    expect(assemblePageLines(items)).toEqual(expected);
  });

  it("leaves out text set at an angle, and keeps text turned a quarter or slightly skewed", () => {
    const turned = (str: string, degrees: number, x: number, y: number): PdfTextItem => {
      const radians = (degrees * Math.PI) / 180;
      const [cos, sin] = [Math.cos(radians) * 40, Math.sin(radians) * 40];
      return { str, transform: [cos, sin, -sin, cos, x, y], hasEOL: false };
    };
    // A bank's "Muster" watermark at 30° whose start lies on a booking's line.
    expect(assemblePageLines([at("Inh. Scheck 2000123456789", 50, 150), turned("Muster", 30, 132, 150.8)])).toEqual(["Inh. Scheck 2000123456789"]);
    expect(assemblePageLines([turned("KOPIE", -45, 100, 400), turned("KOPIE", 135, 300, 400)])).toEqual([]);
    expect(assemblePageLines([turned("Seite 1", 90, 20, 400), turned("Zeile", 3, 50, 700)])).toEqual(["Zeile", "Seite 1"]);
  });

  it("joins pieces that the renderer set against each other without a blank, and keeps word gaps", () => {
    // A date drawn in four pieces at font size 10: each piece ends where the next begins, or
    // within a hair of it; "Datum" ends 3 units (a word space) before the date.
    const piece = (str: string, x: number, width: number): PdfTextItem => ({ str, transform: [10, 0, 0, 10, x, 500], width });
    const items = [piece("Datum", 50, 25), piece("01", 78, 10), piece(".0", 88.5, 7.5), piece("1.20", 96, 17.5), piece("20", 113.9, 10)];
    expect(assemblePageLines(items)).toEqual(["Datum 01.01.2020"]);
    expect(assemblePageLines([piece("Summe ", 50, 30), piece("12,00", 80, 25)])).toEqual(["Summe 12,00"]);
  });

  it("without any position builds lines in list order, ending a line after an item marked end-of-line", () => {
    const items: PdfTextItem[] = [
      { str: "Metzgerei", hasEOL: false },
      { str: "Tessmar", hasEOL: true },
      { str: "", hasEOL: true },
      { str: "Summe", transform: [1, 0, 0, 1] },
      { str: "8,40", hasEOL: false },
    ];
    expect(assemblePageLines(items)).toEqual(["Metzgerei Tessmar", "Summe 8,40"]);
  });

  it("puts an item without a position after the positioned lines, on a line of its own", () => {
    expect(assemblePageLines([{ str: "ohne Lage" }, at("Kopf", 50, 800), at("Fuß", 50, 40)])).toEqual(["Kopf", "Fuß", "ohne Lage"]);
  });
});

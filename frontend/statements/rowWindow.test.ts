import { describe, expect, it } from "vitest";
import { rowRange } from "./rowWindow";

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

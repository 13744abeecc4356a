import { describe, expect, it } from "vitest";
import { highlightFrame, panelPlacement, type Box } from "./tourLayout";

const view = { width: 1280, height: 840 };
const box = (left: number, top: number, width = 200, height = 40): Box => ({ left, top, width, height });

describe("step panel placement", () => {
  it.each([
    // [case, target, view, setup or contextual, expected]
    ["below a target near the top, at its left edge", box(300, 100), view, "setup", { left: 300, top: 154, width: 360 }],
    ["contextual panel: 370 wide, 255 high", box(300, 100), view, "contextual", { left: 300, top: 154, width: 370 }],
    ["above when bottom + 245 + 16 does not fit", box(300, 600), view, "setup", { left: 300, top: 341, width: 360 }],
    // 579 + 245 + 16 = 840 still fits exactly; one more pixel does not.
    ["below when it fits to the pixel", box(300, 539), view, "setup", { left: 300, top: 593, width: 360 }],
    ["above, but never closer than 16 px to the top", box(300, 200, 200, 560), view, "setup", { left: 300, top: 16, width: 360 }],
    ["moved right to 16 px", box(4, 100), view, "setup", { left: 16, top: 154, width: 360 }],
    ["moved left to end 16 px before the right edge", box(1200, 100), view, "setup", { left: 904, top: 154, width: 360 }],
    ["a narrow view: width is view − 32, clamped on both sides", box(250, 100), { width: 320, height: 840 }, "setup", { left: 16, top: 154, width: 288 }],
  ] as const)("%s", (_case, target, size, kind, expected) => {
    const [width, height] = kind === "setup" ? [360, 245] : [370, 255];
    expect(panelPlacement(target, size, width, height)).toEqual(expected);
  });

  it("sits 16 px from the left and bottom edges without a measured target", () => {
    expect(panelPlacement(null, view, 360, 245)).toEqual({ left: 16, bottom: 16, width: 360 });
    expect(panelPlacement(null, { width: 300, height: 500 }, 370, 255)).toEqual({ left: 16, bottom: 16, width: 268 });
  });
});

describe("highlight frame", () => {
  it.each([
    ["6 px around the target", box(100, 100, 50, 20), { left: 94, top: 94, width: 62, height: 32 }],
    ["never closer than 6 px to the top or left edge", box(2, 3, 50, 20), { left: 6, top: 6, width: 52, height: 23 }],
    ["a target above the view keeps its frame at 6 px from the top", box(100, -40, 50, 20), { left: 94, top: 6, width: 62, height: 0 }],
  ])("%s", (_case, target, expected) => {
    expect(highlightFrame(target)).toEqual(expected);
  });
});

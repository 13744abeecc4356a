import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { isIccProfile, isWoffFont } from "./documentAssets";

const out = resolve(import.meta.dirname, "../../out");
const read = (path: string) => new Uint8Array(readFileSync(join(out, path)));

describe("document assets in the build", () => {
  it("ships both Inter fonts and the sRGB profile, each with its licence", () => {
    expect(isWoffFont(read("fonts/inter/inter-latin-400-normal.woff"))).toBe(true);
    expect(isWoffFont(read("fonts/inter/inter-latin-700-normal.woff"))).toBe(true);
    const profile = read("color/sRGB2014.icc");
    expect(isIccProfile(profile)).toBe(true);
    // Version 2 of the ICC format, a display profile in RGB.
    expect(profile[8]).toBe(2);
    expect(new TextDecoder().decode(profile.slice(12, 20))).toBe("mntrRGB ");
    expect(readFileSync(join(out, "fonts/inter/LICENSE.txt"), "utf8")).toContain("SIL Open Font License");
    expect(readFileSync(join(out, "color/LICENSE.txt"), "utf8")).toContain("zlib");
  });
});

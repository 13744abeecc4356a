import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const out = resolve(import.meta.dirname, "../../out");

describe("front-end build", () => {
  it("writes index.html into out/ with the product title and a module script", () => {
    const index = join(out, "index.html");
    expect(existsSync(index)).toBe(true);
    const html = readFileSync(index, "utf8");
    expect(html).toContain("<title>TOLMEK</title>");
    expect(html).toMatch(/<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/);
  });

  it("writes the third-party notices, links them from the page, and covers every file copied in", () => {
    const notices = readFileSync(join(out, "THIRD-PARTY-NOTICES.txt"), "utf8");
    expect(readFileSync(join(out, "index.html"), "utf8")).toContain('<link rel="license" href="/THIRD-PARTY-NOTICES.txt"');
    for (const name of ["pdfjs-dist", "tesseract.js", "tesseract.js-core", "@tesseract.js-data/deu", "react", "react-dom", "pdf-lib", "fflate", "papaparse", "@fontsource/inter", "sRGB colour profile"]) {
      expect(notices, name).toMatch(new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&")}( |$)`, "m"));
    }
    // Every file that is neither the bundle, the page nor one of the product's own images is named.
    const own = new Set(["index.html", "THIRD-PARTY-NOTICES.txt", ...readdirSync(resolve(import.meta.dirname, "../public"))]);
    const listed = [...notices.matchAll(/^Files: (.*)$/gm)].flatMap((match) => match[1].split(", ").map((item) => item.replace(/ \(\d+ files\)$/, "")));
    const covered = (file: string) =>
      listed.some((item) => item === file || (item.includes("*") && file.startsWith(item.slice(0, item.indexOf("*"))) && file.endsWith(item.slice(item.indexOf("*") + 1))));
    const walk = (folder: string): string[] =>
      readdirSync(folder, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory() ? walk(join(folder, entry.name)) : [relative(out, join(folder, entry.name))]));
    const copied = walk(out).filter((file) => !file.startsWith("assets/") && !own.has(file));
    expect(copied.length).toBeGreaterThan(10);
    expect(copied.filter((file) => !covered(file))).toEqual([]);
  });
});

import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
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
});

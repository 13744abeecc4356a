import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { noticesText } from "./thirdPartyNotices.ts";

const root = mkdtempSync(join(tmpdir(), "tolmek-notices-"));
afterAll(() => rmSync(root, { recursive: true, force: true }));

function put(path: string, text: string): string {
  const full = join(root, path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, text);
  return full;
}

function manifest(folder: string, fields: Record<string, unknown>): void {
  put(`${folder}/package.json`, JSON.stringify(fields));
}

manifest("node_modules/viewer", { name: "viewer", version: "2.1.0", license: "Apache-2.0", homepage: "https://viewer.example" });
put("node_modules/viewer/LICENSE", "Apache licence text\r\n");
const worker = put("node_modules/viewer/build/worker.js", "");
const font = put("node_modules/viewer/fonts/Sans.ttf", "");
put("node_modules/viewer/fonts/LICENSE_SANS", "Font licence text");
const profile = put("system/color/profile.icc", "");
const statement = put("system/doc/copyright", "Zlib statement");
const outside = [{ folder: join(root, "system/color/"), name: "colour profile", license: "Zlib", statement }];
const bundled = [{ name: "tiny", version: "1.0.0", license: "MIT", homepage: "", texts: ["MIT text"], files: [] }];

describe("third-party notices", () => {
  it("lists bundled packages and copied files with their package's licence and the licence files beside them", () => {
    const text = noticesText(
      bundled,
      [
        { fileName: "viewer/worker.js", source: worker },
        { fileName: "viewer/fonts/Sans.ttf", source: font },
        { fileName: "color/profile.icc", source: profile },
      ],
      outside,
    );
    expect(text).toContain("viewer 2.1.0\nLicence: Apache-2.0\nSource: https://viewer.example\nFiles: viewer/fonts/Sans.ttf, viewer/worker.js\n\nApache licence text\nFont licence text");
    expect(text).toContain("colour profile\nLicence: Zlib\nFiles: color/profile.icc\n\nZlib statement");
    expect(text).toContain("tiny 1.0.0\nLicence: MIT\n\nMIT text");
    // Sorted by name, each once.
    expect(text.indexOf("colour profile")).toBeLessThan(text.indexOf("tiny 1.0.0"));
    expect(text.match(/^viewer 2\.1\.0$/gm)).toHaveLength(1);
  });

  it("stops on a GPL licence, a package without any licence, and a copied file of unknown origin", () => {
    manifest("node_modules/copyleft", { name: "copyleft", version: "1.0.0", license: "GPL-3.0-or-later" });
    const gpl = put("node_modules/copyleft/index.js", "");
    manifest("node_modules/unlicensed", { name: "unlicensed", version: "0.1.0" });
    const bare = put("node_modules/unlicensed/data.bin", "");
    const stray = put("elsewhere/file.bin", "");
    expect(() => noticesText([], [{ fileName: "a.js", source: gpl }], outside)).toThrow(/copyleft is under GPL-3.0-or-later/);
    expect(() => noticesText([{ ...bundled[0], license: "LGPL-2.1" }], [], outside)).toThrow(/tiny is under LGPL-2.1/);
    expect(() => noticesText([], [{ fileName: "b.bin", source: bare }], outside)).toThrow(/unlicensed names no licence/);
    expect(() => noticesText([], [{ fileName: "c.bin", source: stray }], outside)).toThrow(/no licence known for .*elsewhere\/file\.bin/);
  });
});

// The command-line PDF tools the document tests read written files with (poppler's pdftotext and
// pdffonts, qpdf). A missing tool fails the test: these checks are the point of the tests.

import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const folder = mkdtempSync(join(tmpdir(), "tolmek-pdf-test-"));
let counter = 0;

/** Writes the bytes to a fresh file in the test run's temporary folder and gives its path. */
export function tempFile(bytes: Uint8Array | string, extension = ".pdf"): string {
  counter += 1;
  const path = join(folder, `file-${counter}${extension}`);
  writeFileSync(path, bytes);
  return path;
}

export function pdfText(bytes: Uint8Array): string {
  return execFileSync("pdftotext", ["-layout", tempFile(bytes), "-"], { encoding: "utf8" });
}

/** The font rows of pdffonts: name, type, encoding and whether it is embedded and a subset. */
export function pdfFonts(bytes: Uint8Array): { name: string; embedded: boolean; subset: boolean }[] {
  const output = execFileSync("pdffonts", [tempFile(bytes)], { encoding: "utf8" });
  return output
    .split("\n")
    .slice(2)
    .filter((row) => row.trim())
    .map((row) => {
      const fields = row.trim().split(/\s+/);
      // name, type words…, encoding, emb, sub, uni, object, id: the flags stand fifth and fourth from the end.
      return { name: fields[0], embedded: fields[fields.length - 5] === "yes", subset: fields[fields.length - 4] === "yes" };
    });
}

/** qpdf --check: its exit status and output (status 0 and no warnings mean a sound file). */
export function qpdfCheck(bytes: Uint8Array): { status: number; output: string } {
  const result = spawnSync("qpdf", ["--check", tempFile(bytes)], { encoding: "utf8" });
  if (result.error) throw result.error;
  return { status: result.status ?? -1, output: `${result.stdout}${result.stderr}` };
}

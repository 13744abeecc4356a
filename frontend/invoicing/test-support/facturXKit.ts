// Runs the offline validator kit over written CII texts and Factur-X PDFs in one call (the kit's
// --pdf switch would take every file for a PDF; it knows a PDF by its header anyway). A file
// passes when its block ends in the kit's verdict VALID, a PDF in "VALID PDF" (its container
// checks and its embedded XML); a missing kit fails the caller.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KIT_PATH } from "./validatorKit";

export interface KitFile {
  name: string;
  content: string | Uint8Array;
}

export interface FacturXKitReport {
  status: number | null;
  output: string;
  /** The block of each file that the kit did not find valid. */
  failures: string[];
  checked: number;
}

export function validateFacturXFiles(files: readonly KitFile[]): FacturXKitReport {
  if (!existsSync(KIT_PATH)) throw new Error(`validator kit not found at ${KIT_PATH}`);
  const folder = mkdtempSync(join(tmpdir(), "tolmek-facturx-"));
  const paths = files.map((file) => {
    const path = join(folder, file.name);
    writeFileSync(path, file.content);
    return path;
  });
  const run = spawnSync("bash", [KIT_PATH, ...paths], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024, env: { ...process.env, TMPDIR: folder } });
  if (run.error) throw run.error;
  const output = `${run.stdout ?? ""}${run.stderr ?? ""}`;
  if (run.status !== 0 && run.status !== 1) throw new Error(`validator kit could not run (status ${run.status}):\n${output}`);
  const blocks = (run.stdout ?? "").split(/^== /m).slice(1);
  const failures = blocks.filter((block) => {
    const heading = block.slice(0, block.indexOf("\n"));
    const verdicts = block.match(/^ {0,3}=> .*$/gm) ?? [];
    const last = verdicts.at(-1)?.trim() ?? "";
    if (heading.includes(".pdf")) return !(heading.endsWith("(PDF)") && last === "=> VALID PDF");
    return !last.startsWith("=> VALID (");
  });
  return { status: run.status, output, failures, checked: blocks.length };
}

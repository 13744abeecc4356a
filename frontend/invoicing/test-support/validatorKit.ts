// Runs the offline e-invoice validator kit over written files, all in one call (its Java start-up
// dominates). The kit is part of the project, in tools/einvoice-check; a missing kit or a missing
// package fails the caller, it never lets a test pass unchecked.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const KIT_PATH = resolve(__dirname, "../../../tools/einvoice-check/validate-einvoice");

export interface KitReport {
  /** The kit's verdict per file name. */
  files: Map<string, { valid: boolean; text: string }>;
  output: string;
  status: number | null;
}

/** Writes the files into a fresh folder and validates them together. Throws when the kit cannot run. */
export function validateWithKit(files: ReadonlyArray<{ name: string; xml: string }>): KitReport {
  if (!existsSync(KIT_PATH)) throw new Error(`validator kit not found at ${KIT_PATH}`);
  const folder = mkdtempSync(join(tmpdir(), "tolmek-einvoice-"));
  const paths = files.map((file) => {
    const path = join(folder, file.name);
    writeFileSync(path, file.xml, "utf8");
    return path;
  });
  const run = spawnSync("bash", [KIT_PATH, ...paths], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024, env: { ...process.env, TMPDIR: folder } });
  const output = `${run.stdout ?? ""}${run.stderr ?? ""}`;
  if (run.error) throw run.error;
  // Status 2 is a usage or setup error: a missing package or file.
  if (run.status !== 0 && run.status !== 1) throw new Error(`validator kit could not run (status ${run.status}):\n${output}`);
  const report = new Map<string, { valid: boolean; text: string }>();
  for (const block of (run.stdout ?? "").split(/^== /m).slice(1)) {
    const path = block.slice(0, block.indexOf("\n")).trim();
    const name = path.slice(path.lastIndexOf("/") + 1);
    report.set(name, { valid: /=> VALID/.test(block), text: block });
  }
  return { files: report, output, status: run.status };
}

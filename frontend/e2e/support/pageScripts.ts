// Builds a page harness (dataHarness.ts, or one of harness/, with the front-end modules it imports)
// into one script that a test installs in a page with `page.addInitScript` or runs in the window.
import { join } from "node:path";
import { build } from "vite";

const cached = new Map<string, Promise<string>>();

function harnessScript(entry: string, name: string): Promise<string> {
  let script = cached.get(entry);
  if (!script) {
    script = (async () => {
      const result = await build({
        configFile: false,
        logLevel: "silent",
        build: { write: false, minify: false, lib: { entry, formats: ["iife"], name } },
      });
      const outputs = Array.isArray(result) ? result : [result];
      const chunk = outputs.flatMap((output) => ("output" in output ? output.output : [])).find((item) => item.type === "chunk");
      if (!chunk || chunk.type !== "chunk") throw new Error(`the harness ${entry} did not build`);
      return chunk.code;
    })();
    cached.set(entry, script);
  }
  return script;
}

export function dataHarnessScript(): Promise<string> {
  return harnessScript(join(import.meta.dirname, "dataHarness.ts"), "tolmekDataHarness");
}

/** The extraction harness of harness/main.ts (receipt roads on `window.extractionHarness`). */
export function extractionHarnessScript(): Promise<string> {
  return harnessScript(join(import.meta.dirname, "..", "harness", "main.ts"), "tolmekExtractionHarness");
}

/** Both PDF roads and the parsers on `window.__tolmekPdfRoads` (harness/pdfRoads.ts). */
export function pdfRoadsScript(): Promise<string> {
  return harnessScript(join(import.meta.dirname, "..", "harness", "pdfRoads.ts"), "tolmekPdfRoads");
}

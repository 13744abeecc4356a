// Builds the data harness (dataHarness.ts and the front-end modules it imports) into one script
// that a test installs in a page with `page.addInitScript`.
import { join } from "node:path";
import { build } from "vite";

let cached: Promise<string> | null = null;

export function dataHarnessScript(): Promise<string> {
  cached ??= (async () => {
    const result = await build({
      configFile: false,
      logLevel: "silent",
      build: {
        write: false,
        minify: false,
        lib: { entry: join(import.meta.dirname, "dataHarness.ts"), formats: ["iife"], name: "tolmekDataHarness" },
      },
    });
    const outputs = Array.isArray(result) ? result : [result];
    const chunk = outputs.flatMap((output) => ("output" in output ? output.output : [])).find((item) => item.type === "chunk");
    if (!chunk || chunk.type !== "chunk") throw new Error("the data harness did not build");
    return chunk.code;
  })();
  return cached;
}

// Vitest set-up of the front-end benchmarks. The benchmarks live outside frontend/, so "vitest"
// is pointed at the front end's own install.
// Run from frontend/: TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs
import { fileURLToPath } from "node:url";
import { ensureKernel } from "../../frontend/scripts/build-kernel.mjs";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

// The matching loads its WebAssembly kernel from a module built from C.
ensureKernel();

export default {
  root: here("."),
  cacheDir: here("../../frontend/.vite-cache/bench"),
  resolve: {
    alias: {
      vitest: here("../../frontend/node_modules/vitest/dist/index.js"),
      // The CSV benchmark measures the parser alone beside the reader that uses it.
      papaparse: here("../../frontend/node_modules/papaparse/papaparse.js"),
    },
  },
  test: {
    environment: "node",
    benchmark: { include: ["**/*.bench.ts"] },
  },
};

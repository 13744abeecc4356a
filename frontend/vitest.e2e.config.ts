import { defineConfig } from "vitest/config";
import { ensureKernel } from "./scripts/build-kernel.mjs";

// Every run uses Berlin time, whoever starts it: dates and months are local-time rules.
process.env.TZ = "Europe/Berlin";

// The matching loads its WebAssembly kernel from a module built from C.
ensureKernel();

// Browser tests: Chromium driven through playwright-core against the host in serve mode.
// One file at a time, since each starts its own host and browser.
export default defineConfig({
  cacheDir: ".vite-cache",
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});

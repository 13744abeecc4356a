import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import { ensureKernel } from "./scripts/build-kernel.mjs";

// Every run uses Berlin time, whoever starts it: dates and months are local-time rules.
process.env.TZ = "Europe/Berlin";

// The matching loads its WebAssembly kernel from a module built from C.
ensureKernel();

// Browser tests: Chromium driven through playwright-core against the host in serve mode. Files run
// side by side, a worker each: every file starts its own host on a free port with a HOME of its
// own, its own Chromium with a fresh profile, and, for the window tests, its own Xvfb display and
// window driver on a free port. Each worker drives a browser and a host, which mostly wait on
// each other, so three quarters of the cores are used. No program a file started outlives it
// (support/cleanup.ts).
export default defineConfig({
  cacheDir: ".vite-cache",
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    setupFiles: ["e2e/support/cleanup.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: true,
    maxWorkers: Math.max(1, Math.floor((availableParallelism() * 3) / 4)),
  },
});

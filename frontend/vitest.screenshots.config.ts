import { defineConfig } from "vitest/config";
import { ensureKernel } from "./scripts/build-kernel.mjs";

// Every run uses Berlin time, whoever starts it: dates and months are local-time rules.
process.env.TZ = "Europe/Berlin";
ensureKernel();

// The README's pictures (scripts/screenshots): the program in serve mode, driven like the browser
// tests, with the same clean-up of every program started.
export default defineConfig({
  cacheDir: ".vite-cache",
  test: {
    include: ["e2e/readme/*.shots.ts"],
    environment: "node",
    setupFiles: ["e2e/support/cleanup.ts"],
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});

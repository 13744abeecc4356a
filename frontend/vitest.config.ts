import { defineConfig } from "vitest/config";
import { ensureKernel } from "./scripts/build-kernel.mjs";

// Every run uses Berlin time, whoever starts it: dates and months are local-time rules.
process.env.TZ = "Europe/Berlin";

// The matching loads its WebAssembly kernel from a module built from C.
ensureKernel();

// Unit tests: pure modules run in node; a test file that needs a DOM says so with
// `// @vitest-environment jsdom` on its first line.
export default defineConfig({
  cacheDir: ".vite-cache",
  test: {
    include: ["{src,data,rules,books,documents,receipts,statements,invoicing,exports,months,shell}/**/*.test.{ts,tsx}", "scripts/**/*.test.ts"],
    environment: "node",
    // Some tests build PDFs and images; on a busy or small machine they need more than the
    // default 5 s. Speed is measured in bench/, never here.
    testTimeout: 30_000,
  },
});

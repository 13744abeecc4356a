import { defineConfig } from "vitest/config";

// Unit tests: pure modules run in node; a test file that needs a DOM says so with
// `// @vitest-environment jsdom` on its first line. Every run uses Berlin time (see scripts/).
export default defineConfig({
  cacheDir: ".vite-cache",
  test: {
    include: ["{src,data,rules,shell,workarea,receipts,statements,exports,invoicing}/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});

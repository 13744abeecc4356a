// Measurements of the desktop host (not tests; `make test` does not run them):
//   cmake -S . -B build/reltest -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMEK_TESTS=ON
//   cmake --build build/reltest && cmake --build build
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts
// No imports: this folder lies outside the front end's node_modules, so `it` and the hooks come as
// globals.
export default {
  cacheDir: "../frontend/.vite-cache",
  test: {
    root: "..",
    globals: true,
    include: ["bench/host/*.measure.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
};

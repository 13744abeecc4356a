// Compiles the matching's WebAssembly kernel (rules/kernel/containment.c) with clang and writes it
// as a module of its own, rules/kernel/containmentWasm.ts, which the matching loads synchronously.
// The module records the hash of the source and flags it was built from; it is rebuilt only when
// they change. Run by `npm run build` and by the Vitest configurations, so that a test run never
// sees an outdated kernel:
//
//   node scripts/build-kernel.mjs
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const source = here("../rules/kernel/containment.c");
const output = here("../rules/kernel/containmentWasm.ts");

// SIMD for the four lanes, bulk memory so that clearing an array needs no C library; no C library,
// no start function, the stack first so that an overflow traps instead of overwriting data.
const FLAGS = [
  "--target=wasm32", "-O3", "-msimd128", "-mbulk-memory", "-nostdlib", "-Wall", "-Wextra", "-Werror",
  "-Wl,--no-entry", "-Wl,--stack-first", "-Wl,-z,stack-size=65536",
];

export function ensureKernel() {
  const hash = createHash("sha256").update(readFileSync(source)).update(FLAGS.join(" ")).digest("hex");
  if (existsSync(output) && readFileSync(output, "utf8").includes(`"${hash}"`)) return;
  const folder = mkdtempSync(join(tmpdir(), "tolmek-kernel-"));
  try {
    const wasm = join(folder, "containment.wasm");
    try {
      execFileSync("clang", [...FLAGS, "-o", wasm, source], { stdio: ["ignore", "inherit", "inherit"] });
    } catch (error) {
      throw new Error(`The matching kernel could not be built with clang (scripts/install-deps installs clang and lld): ${error.message}`);
    }
    const base64 = readFileSync(wasm).toString("base64");
    writeFileSync(
      output,
      "// Built by scripts/build-kernel.mjs from containment.c; not edited by hand, not kept in git.\n" +
        `export const containmentWasmSource = "${hash}";\n` +
        `export const containmentWasm = "${base64}";\n`,
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) ensureKernel();

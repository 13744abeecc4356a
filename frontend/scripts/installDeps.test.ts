// scripts/install-deps and the Node it makes sure of. The script runs in a copy of the project's
// top that holds only what it reads (no package-lock.json, so no npm ci); its .tools folder is the
// project's own, so the pinned Node is fetched at most once and then found there.
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const top = resolve(import.meta.dirname, "../..");
const pinned = /^NODE_VERSION=(\S+)$/m.exec(readFileSync(join(top, "scripts/lib/node.sh"), "utf8"))![1];
const engines = (JSON.parse(readFileSync(join(top, "frontend/package.json"), "utf8")) as { engines: { node: string } }).engines.node;

function supported(version: string, range = engines): boolean {
  const run = spawnSync("bash", ["-c", 'source "$1"; node_supported "$2" "$3"', "-", join(top, "scripts/lib/node.sh"), version, range]);
  if (run.status !== 0 && run.status !== 1) throw new Error(`node_supported failed: ${run.stderr}`);
  return run.status === 0;
}

describe("the Node range of package.json", () => {
  it.each([
    ["v18.19.0", false],
    ["v20.18.3", false],
    ["v20.19.0", true],
    ["v20.20.2", true],
    ["v21.7.3", false],
    ["v22.12.0", false],
    ["v22.13.0", true],
    ["v23.11.0", false],
    ["v24.0.0", true],
    ["v25.2.1", true],
    ["v24.1.0-nightly20250101", true],
    ["garbage", false],
  ])("%s: %s", (version, inRange) => {
    expect(supported(version)).toBe(inRange);
  });

  it("holds the pinned version, and the tools' own ranges hold the range's lowest versions", () => {
    expect(supported(pinned)).toBe(true);
    for (const tool of ["vite", "vitest", "eslint", "@vitejs/plugin-react"]) {
      const toolRange = (JSON.parse(readFileSync(join(top, "frontend/node_modules", tool, "package.json"), "utf8")) as { engines: { node: string } }).engines.node;
      for (const lowest of engines.split("||").map((part) => part.trim().replace(/^(\^|>=)/, ""))) {
        expect(supported(lowest, toolRange), `${tool} (${toolRange}) runs on ${lowest}`).toBe(true);
      }
    }
  });
});

describe("install-deps with an old node first on PATH", () => {
  let project: string;
  let fakeBin: string;
  let path: string;

  beforeAll(() => {
    project = mkdtempSync(join(tmpdir(), "tolmek-install-deps-"));
    mkdirSync(join(project, "scripts/lib"), { recursive: true });
    mkdirSync(join(project, "frontend"));
    cpSync(join(top, "scripts/install-deps"), join(project, "scripts/install-deps"));
    cpSync(join(top, "scripts/lib/node.sh"), join(project, "scripts/lib/node.sh"));
    cpSync(join(top, "Makefile"), join(project, "Makefile"));
    cpSync(join(top, "frontend/package.json"), join(project, "frontend/package.json"));
    mkdirSync(join(top, ".tools"), { recursive: true });
    symlinkSync(join(top, ".tools"), join(project, ".tools"));
    // An old node as Debian 12 has it: it says v18.19.0 and otherwise runs (npm needs it).
    fakeBin = join(project, "fake-bin");
    mkdirSync(fakeBin);
    writeFileSync(
      join(fakeBin, "node"),
      `#!/bin/sh\ncase "$1" in --version|-v) echo v18.19.0; exit 0;; esac\nexec "${process.execPath}" "$@"\n`,
    );
    chmodSync(join(fakeBin, "node"), 0o755);
    const projectNode = join(top, ".tools/node/bin");
    path = [fakeBin, ...(process.env.PATH ?? "").split(delimiter).filter((entry) => entry !== projectNode)].join(delimiter);
    expect(execFileSync("node", ["--version"], { env: { ...process.env, PATH: path }, encoding: "utf8" }).trim()).toBe("v18.19.0");
  });

  afterAll(() => {
    if (project) rmSync(project, { recursive: true, force: true });
  });

  function installDeps() {
    return spawnSync("bash", [join(project, "scripts/install-deps")], { env: { ...process.env, PATH: path }, encoding: "utf8", timeout: 300_000 });
  }

  it("leaves the pinned Node in .tools/node, which the Makefile then puts first", { timeout: 300_000 }, () => {
    const run = installDeps();
    expect(run.status, `${run.stdout}${run.stderr}`).toBe(0);
    const node = join(project, ".tools/node/bin/node");
    expect(execFileSync(node, ["--version"], { encoding: "utf8" }).trim()).toBe(`v${pinned}`);
    expect(execFileSync(join(project, ".tools/node/bin/npm"), ["--version"], { env: { ...process.env, PATH: path }, encoding: "utf8" }).trim()).toMatch(/^\d+\.\d+\.\d+$/);

    writeFileSync(join(project, "probe.mk"), "probe:\n\t@node --version\n");
    const made = execFileSync("make", ["-s", "-C", project, "-f", "Makefile", "-f", "probe.mk", "probe"], { env: { ...process.env, PATH: path }, encoding: "utf8" });
    expect(made.trim()).toBe(`v${pinned}`);
  });

  it("fetches nothing when the pinned Node is already there", { timeout: 120_000 }, () => {
    const versionFile = join(project, ".tools/node/VERSION");
    expect(existsSync(versionFile)).toBe(true);
    const before = statSync(versionFile).mtimeMs;
    const run = installDeps();
    expect(run.status, `${run.stdout}${run.stderr}`).toBe(0);
    expect(run.stdout).not.toContain("installing Node");
    expect(statSync(versionFile).mtimeMs).toBe(before);
  });
});

// The closing figures of scripts/test-all (scripts/test-figures), from runner reports written here.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const script = resolve(import.meta.dirname, "../../scripts/test-figures");
const folders: string[] = [];
afterEach(() => folders.splice(0).forEach((folder) => rmSync(folder, { recursive: true, force: true })));

type Assertion = { title: string; status: "passed" | "failed" | "skipped" | "pending" };

function vitestReport(files: Array<{ name: string; status: "passed" | "failed"; message?: string; tests: Assertion[] }>) {
  const all = files.flatMap((file) => file.tests);
  return {
    numPassedTests: all.filter((test) => test.status === "passed").length,
    numFailedTests: all.filter((test) => test.status === "failed").length,
    numPendingTests: all.filter((test) => test.status === "skipped" || test.status === "pending").length,
    numTodoTests: 0,
    testResults: files.map((file) => ({ name: file.name, status: file.status, message: file.message ?? "", assertionResults: file.tests })),
  };
}

const ctestXml = `<?xml version="1.0"?><testsuite>
  <testcase name="a" status="run"/><testcase name="b" status="run"/><testcase name="c" status="disabled"><skipped/></testcase>
</testsuite>`;

function figures(reports: { vitest?: object; e2e?: object; statuses: Record<string, number> }): string {
  const folder = mkdtempSync(join(tmpdir(), "tolmek-figures-"));
  folders.push(folder);
  writeFileSync(join(folder, "ctest.xml"), ctestXml);
  if (reports.vitest) writeFileSync(join(folder, "vitest.json"), JSON.stringify(reports.vitest));
  if (reports.e2e) writeFileSync(join(folder, "e2e.json"), JSON.stringify(reports.e2e));
  for (const [step, status] of Object.entries(reports.statuses)) writeFileSync(join(folder, `${step}.status`), `${status}\n`);
  return execFileSync("python3", [script, folder], { encoding: "utf8" });
}

const green = { ctest: 0, "typecheck-lint": 0, vitest: 0, e2e: 0, leftovers: 0 };
const passing = vitestReport([{ name: "/x/ok.test.ts", status: "passed", tests: [{ title: "t", status: "passed" }] }]);

describe("test-all's closing figures", () => {
  it("adds up a green run", () => {
    expect(figures({ vitest: passing, e2e: passing, statuses: green })).toBe("\nall tests: 4 passed, 0 failed, 1 skipped\n");
  });

  it("counts a file whose imports or set-up failed, whose tests show only as skipped", () => {
    const broken = vitestReport([
      { name: "/x/ok.test.ts", status: "passed", tests: [{ title: "t", status: "passed" }] },
      { name: "/x/kit.test.ts", status: "failed", tests: [{ title: "one", status: "skipped" }, { title: "two", status: "skipped" }, { title: "outside", status: "passed" }] },
      { name: "/x/import.test.ts", status: "failed", message: "Cannot find module", tests: [] },
    ]);
    const out = figures({ vitest: passing, e2e: broken, statuses: { ...green, e2e: 1 } });
    expect(out).toContain("set-up failed: ");
    expect(out.match(/^set-up failed: .*(kit|import)\.test\.ts$/gm)).toHaveLength(2);
    expect(out).not.toContain("failed: browser tests");
    expect(out.trim().split("\n").at(-1)).toBe("all tests: 5 passed, 2 failed, 3 skipped");
  });

  it("counts a step that failed without a failed test: type errors, a runner that wrote no report, programs left running", () => {
    const out = figures({ vitest: passing, statuses: { ...green, "typecheck-lint": 2, e2e: 1, leftovers: 1 } });
    expect(out).toContain("failed: type check, lint and floors\nfailed: browser tests\nfailed: programs left running\n");
    expect(out.trim().split("\n").at(-1)).toBe("all tests: 3 passed, 3 failed, 1 skipped");
  });

  it("does not count a failed test twice", () => {
    const failing = vitestReport([{ name: "/x/bad.test.ts", status: "failed", tests: [{ title: "t", status: "failed" }] }]);
    expect(figures({ vitest: failing, e2e: passing, statuses: { ...green, vitest: 1 } }).trim()).toBe("all tests: 3 passed, 1 failed, 1 skipped");
  });
});

// The floor check on small trees of its own: a clean tree passes; imports from above and from a
// folder beside are named with their line; circles of files and of folders are found, type-only
// and dynamic imports included.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { checkFloors } from "./checkFloors.mjs";

const floors = [["data"], ["rules"], ["books", "documents"], ["receipts", "invoicing"], ["shell"]];
let trees: string[] = [];

function tree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), "tolmek-floors-"));
  trees.push(root);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, name)), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  return root;
}

afterEach(() => {
  for (const root of trees) rmSync(root, { recursive: true, force: true });
  trees = [];
});

const clean = {
  "data/money.ts": "export const cents = 1;\n",
  "rules/vat.ts": 'import { cents } from "../data/money";\nexport const vat = cents;\n',
  "books/figures.ts": 'import { vat } from "../rules/vat";\nimport "./books.css";\nexport const figures = vat;\n',
  "books/books.css": "\n",
  "documents/pdf.ts": 'import { PDFDocument } from "pdf-lib";\nexport const pdf = PDFDocument;\n',
  "receipts/ReceiptsView.tsx": 'import { figures } from "../books/figures";\nimport { pdf } from "../documents/pdf";\nexport const view = [figures, pdf];\n',
  "receipts/receipts.test.ts": 'import { view } from "./ReceiptsView";\nimport { cents } from "../data/money";\nvoid [view, cents];\n',
  "shell/routes.tsx": 'import { view } from "../receipts/ReceiptsView";\nexport const routes = [view];\n',
  "scripts/tool.ts": 'import { routes } from "../shell/routes";\nvoid routes;\n',
};

describe("the floor check", () => {
  it("passes a tree whose folders import only downwards", () => {
    expect(checkFloors(tree(clean), floors)).toEqual([]);
  });

  it("lets tests and their helpers import from any floor, but not close a circle of files", () => {
    const tests = {
      "receipts/ReceiptsView.test.tsx": 'import { routes } from "../shell/routes";\nimport { x } from "../invoicing/test-support/x";\nvoid [routes, x];\n',
      "invoicing/test-support/x.ts": 'import { view } from "../../receipts/ReceiptsView";\nexport const x = view;\n',
    };
    expect(checkFloors(tree({ ...clean, ...tests }), floors)).toEqual([]);
    const circle = { ...tests, "receipts/ReceiptsView.tsx": 'import "../invoicing/test-support/x";\nexport const view = 1;\n' };
    expect(checkFloors(tree({ ...clean, ...circle }), floors)).toEqual([
      "receipts/ReceiptsView.tsx:1: imports invoicing/test-support/x.ts from invoicing/, a folder beside receipts/ on the same floor",
      "files import each other in a circle: invoicing/test-support/x.ts, receipts/ReceiptsView.tsx",
    ]);
  });

  it.each([
    [
      "an import from a floor above, type-only",
      { "books/figures.ts": 'import type { Route } from "../shell/routes";\nexport type F = Route;\n' },
      [
        "books/figures.ts:1: imports shell/routes.tsx from a floor above (books/ is below shell/)",
        "files import each other in a circle: books/figures.ts, receipts/ReceiptsView.tsx, shell/routes.tsx",
        "folders import each other in a circle: books/, receipts/, shell/",
      ],
    ],
    [
      "a folder beside on the same floor",
      { "invoicing/invoices.ts": "export const invoices = [];\n", "receipts/ReceiptsView.tsx": '\n\nexport { invoices } from "../invoicing/invoices";\n' },
      ["receipts/ReceiptsView.tsx:3: imports invoicing/invoices.ts from invoicing/, a folder beside receipts/ on the same floor"],
    ],
    [
      "a dynamic import from above, closing a circle of files across two folders",
      { "data/money.ts": 'export const cents = 1;\nexport const later = () => import("../rules/vat");\n' },
      [
        "data/money.ts:2: imports rules/vat.ts from a floor above (data/ is below rules/)",
        "files import each other in a circle: data/money.ts, rules/vat.ts",
        "folders import each other in a circle: data/, rules/",
      ],
    ],
    [
      "a circle of files inside one folder",
      {
        "rules/vat.ts": 'import { rate } from "./rates";\nexport const vat = rate;\n',
        "rules/rates.ts": 'import type { vat } from "./vat";\nexport const rate = 19;\nexport type V = typeof vat;\n',
      },
      ["files import each other in a circle: rules/rates.ts, rules/vat.ts"],
    ],
    [
      "an import of a folder that has no floor",
      { "rules/vat.ts": 'import { x } from "../workarea/x";\nexport const vat = x;\n', "workarea/x.ts": "export const x = 1;\n" },
      ["rules/vat.ts:1: imports workarea/x.ts, which lies outside the floors"],
    ],
  ])("finds %s", (_name, changes, expected) => {
    expect(checkFloors(tree({ ...clean, ...changes }), floors)).toEqual(expected);
  });

  it("fails the process on a breach, and lets it pass in report mode", () => {
    const script = resolve(import.meta.dirname, "checkFloors.mjs");
    const run = (...args: string[]) => spawnSync(process.execPath, [script, ...args], { encoding: "utf8" });
    const good = tree(clean);
    const bad = tree({ ...clean, "data/money.ts": 'import "../rules/vat";\n' });
    expect(run(good).status).toBe(0);
    const failed = run(bad);
    expect(failed.status).toBe(1);
    expect(failed.stdout).toContain("data/money.ts:1: imports rules/vat.ts from a floor above (data/ is below rules/)");
    expect(run(bad, "--report").status).toBe(0);
  });
});

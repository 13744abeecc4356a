// The floor check of the front end's folders, run in the lint step: every import (type-only and
// dynamic ones included) goes down to a lower floor or stays in its own folder, and no files and
// no folders import each other in a circle. Prints every breach; exits 1 when there is one.
//
// Tests and their helpers (`*.test.ts(x)`, `test-support/`) are leaves that nothing of the product
// imports: a page's test renders the page inside the frame, a reader's test writes its fixture
// with the writer of another feature. They may import from any floor; they may close no circle
// of files.
//
//   node scripts/checkFloors.mjs [ROOT]            check the front end (or the tree at ROOT)
//   node scripts/checkFloors.mjs [ROOT] --report   print the breaches, exit 0 all the same
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

/**
 * The floors from the bottom. A folder imports from its own files and from folders on lower
 * floors only; folders on the same floor never import each other. The features lean on each
 * other in one direction only, so each has a floor of its own: the bank page books receipts,
 * invoicing matches payments from statements, the exports gather all three. Folders not named
 * here (e2e/, scripts/, node_modules/) are not checked.
 */
export const FLOORS = [
  ["data"],
  ["rules"],
  ["books", "documents"],
  ["receipts"],
  ["statements"],
  ["invoicing"],
  ["exports", "months"],
  ["shell"],
  ["src"],
];

const SOURCE = /\.(ts|tsx)$/;
const TEST = /\.test\.tsx?$|(^|\/)test-support\//;
const RESOLVED_ENDINGS = ["", ".ts", ".tsx", ".d.ts", "/index.ts", "/index.tsx"];

/** Every file of the checked folders below `root`, as paths relative to it with "/". */
function sourceFiles(root, floors) {
  const files = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(root, relative), { withFileTypes: true })) {
      const child = `${relative}/${entry.name}`;
      if (entry.isDirectory()) walk(child);
      else if (SOURCE.test(entry.name)) files.push(child);
    }
  };
  for (const folder of floors.flat()) {
    if (fs.existsSync(path.join(root, folder))) walk(folder);
  }
  return files.sort();
}

/** The relative import specifiers of a source text, each with its line. */
function importsOf(text) {
  const info = ts.preProcessFile(text, true, true);
  return info.importedFiles
    .filter((entry) => entry.fileName.startsWith("./") || entry.fileName.startsWith("../"))
    .map((entry) => ({ specifier: entry.fileName, line: text.slice(0, entry.pos).split("\n").length }));
}

/** The file an import names, relative to `root`; nothing when it names none (a package, a missing file). */
function resolve(root, from, specifier) {
  const bare = specifier.replace(/[?#].*$/, "");
  const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), bare));
  for (const ending of RESOLVED_ENDINGS) {
    const candidate = base + ending;
    const full = path.join(root, candidate);
    if (fs.existsSync(full) && fs.statSync(full).isFile()) return candidate;
  }
  return undefined;
}

const folderOf = (file) => file.split("/")[0];

/** The groups of nodes that reach each other (Tarjan), only those of more than one node. */
function circles(nodes, edges) {
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  const visit = (node) => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of edges.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node), low.get(next)));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node), index.get(next)));
      }
    }
    if (low.get(node) === index.get(node)) {
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== node);
      if (group.length > 1) found.push(group.sort());
    }
  };
  for (const node of nodes) if (!index.has(node)) visit(node);
  return found.sort((a, b) => a[0].localeCompare(b[0]));
}

/**
 * The breaches of the tree below `root`, as lines of text: imports from a floor above or from a
 * folder beside, circles of files, circles of folders.
 */
export function checkFloors(root, floors = FLOORS) {
  const floorOf = new Map(floors.flatMap((names, level) => names.map((name) => [name, level])));
  const files = sourceFiles(root, floors);
  const fileEdges = new Map();
  const folderEdges = new Map();
  const breaches = [];
  for (const file of files) {
    const targets = new Set();
    for (const { specifier, line } of importsOf(fs.readFileSync(path.join(root, file), "utf8"))) {
      const target = resolve(root, file, specifier);
      if (target === undefined) continue;
      const from = folderOf(file);
      const to = folderOf(target);
      if (SOURCE.test(target)) targets.add(target);
      if (from === to || TEST.test(file)) continue;
      if (!folderEdges.has(from)) folderEdges.set(from, new Set());
      folderEdges.get(from).add(to);
      const fromFloor = floorOf.get(from);
      const toFloor = floorOf.get(to);
      if (toFloor === undefined) {
        breaches.push(`${file}:${line}: imports ${target}, which lies outside the floors`);
      } else if (toFloor > fromFloor) {
        breaches.push(`${file}:${line}: imports ${target} from a floor above (${from}/ is below ${to}/)`);
      } else if (toFloor === fromFloor) {
        breaches.push(`${file}:${line}: imports ${target} from ${to}/, a folder beside ${from}/ on the same floor`);
      }
    }
    fileEdges.set(file, targets);
  }
  for (const group of circles(files, fileEdges)) breaches.push(`files import each other in a circle: ${group.join(", ")}`);
  for (const group of circles([...folderEdges.keys()].sort(), folderEdges)) {
    breaches.push(`folders import each other in a circle: ${group.map((name) => `${name}/`).join(", ")}`);
  }
  return breaches;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const args = process.argv.slice(2);
  const report = args.includes("--report");
  const given = args.find((arg) => arg !== "--report");
  const root = given !== undefined ? path.resolve(given) : path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
  const breaches = checkFloors(root);
  for (const breach of breaches) console.log(breach);
  if (breaches.length === 0) {
    console.log("floors: every folder imports only from its own files and the floors below, without circles");
  } else {
    console.log(`floors: ${breaches.length} breach(es)${report ? " (report only)" : ""}`);
  }
  process.exit(breaches.length > 0 && !report ? 1 : 0);
}

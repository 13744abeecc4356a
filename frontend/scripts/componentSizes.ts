// Lists the function components of the front end that run over a given number of lines (250
// unless told otherwise), longest first. A component is a function whose name starts with a
// capital letter, declared at the top of a .tsx file or as a const holding an arrow function; its
// length counts the lines from its first to its last, comments and blank lines included.
//
// Run from frontend/:
//   npx tsc --ignoreConfig --skipLibCheck --types node --module nodenext --target es2022 --outDir node_modules/.cache/component-sizes scripts/componentSizes.ts \
//     && node node_modules/.cache/component-sizes/componentSizes.js [limit]

import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import ts from "typescript";

export interface ComponentSize {
  file: string;
  name: string;
  lines: number;
}

const SKIPPED_FOLDERS = new Set(["node_modules", "dist", "e2e", "test-support", "fixtures"]);

function tsxFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return SKIPPED_FOLDERS.has(entry.name) ? [] : tsxFiles(path);
    return entry.name.endsWith(".tsx") && !entry.name.endsWith(".test.tsx") ? [path] : [];
  });
}

const isComponentName = (name: string) => /^[A-Z]/.test(name);

/** The components declared in one source text with their lengths in lines. */
export function componentsOf(file: string, text: string): ComponentSize[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const lineOf = (position: number) => source.getLineAndCharacterOfPosition(position).line;
  const length = (node: ts.Node) => lineOf(node.getEnd()) - lineOf(node.getStart(source)) + 1;
  const found: ComponentSize[] = [];
  for (const statement of source.statements) {
    if (ts.isFunctionDeclaration(statement) && statement.name && statement.body && isComponentName(statement.name.text)) {
      found.push({ file, name: statement.name.text, lines: length(statement) });
    } else if (ts.isVariableStatement(statement)) {
      for (const declaration of statement.declarationList.declarations) {
        const value = declaration.initializer;
        if (!ts.isIdentifier(declaration.name) || !isComponentName(declaration.name.text) || !value) continue;
        if (ts.isArrowFunction(value) || ts.isFunctionExpression(value)) found.push({ file, name: declaration.name.text, lines: length(statement) });
      }
    }
  }
  return found;
}

/** Every component under the front-end folder that is longer than `limit` lines. */
export function oversizedComponents(root: string, limit = 250): ComponentSize[] {
  return tsxFiles(root)
    .flatMap((path) => componentsOf(relative(root, path), readFileSync(path, "utf8")))
    .filter((component) => component.lines > limit)
    .sort((a, b) => b.lines - a.lines);
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const limit = Number(process.argv[2] ?? 250);
  const oversized = oversizedComponents(process.cwd(), limit);
  for (const component of oversized) console.log(`${String(component.lines).padStart(5)}  ${component.file}  ${component.name}`);
  console.log(oversized.length === 0 ? `No component over ${limit} lines.` : `${oversized.length} components over ${limit} lines.`);
  process.exitCode = oversized.length === 0 ? 0 : 1;
}

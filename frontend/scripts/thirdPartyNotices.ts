// The third-party notices of the build: one text file, out/THIRD-PARTY-NOTICES.txt, with the
// licence of every package whose code lands in the bundle (found by rollup-plugin-license from the
// bundle's modules) and of every file the build copies in beside it (library workers, WebAssembly,
// fonts, language data, the colour profile): for each the package it comes from, with its licence
// text and the licence files that lie next to the copied file in that package. A licence of the
// GPL family, or a package without a licence, stops the build.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, sep } from "node:path";
import license from "rollup-plugin-license";
import type { Plugin } from "vite";

export const NOTICES_FILE = "THIRD-PARTY-NOTICES.txt";

/** A file the build copies into out/ from outside the bundle. */
export interface CopiedFile {
  fileName: string;
  /** Where the file is read from. */
  source: string;
}

/** What a file outside any npm package is under (the colour profile from a Debian package). */
export interface OutsideSource {
  /** Files read from below this folder... */
  folder: string;
  /** ...come from this piece of software, */
  name: string;
  /** under this licence (SPDX), */
  license: string;
  /** whose full statement, copyright lines included, is this file. */
  statement: string;
}

interface Entry {
  name: string;
  version: string;
  license: string;
  homepage: string;
  texts: string[];
  /** Files in out/ that come from it, for those outside the bundle. */
  files: string[];
}

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([._-].*)?$/i;

function packageRoot(path: string): string | undefined {
  if (!path.includes(`${sep}node_modules${sep}`)) return undefined;
  let folder = dirname(path);
  while (folder.includes(`${sep}node_modules${sep}`)) {
    const manifest = join(folder, "package.json");
    if (existsSync(manifest)) {
      const parsed = JSON.parse(readFileSync(manifest, "utf8")) as { name?: string };
      if (parsed.name) return folder;
    }
    folder = dirname(folder);
  }
  return undefined;
}

function licenceFiles(folder: string): string[] {
  return readdirSync(folder)
    .filter((name) => LICENCE_FILE.test(name))
    .sort()
    .map((name) => join(folder, name));
}

function repositoryOf(manifest: { homepage?: string; repository?: string | { url?: string } }): string {
  const repository = typeof manifest.repository === "string" ? manifest.repository : manifest.repository?.url;
  return manifest.homepage ?? repository ?? "";
}

function readText(path: string): string {
  return readFileSync(path, "utf8").replace(/\r\n?/g, "\n").trim();
}

function entryOfPackage(root: string): Entry {
  const manifest = JSON.parse(readFileSync(join(root, "package.json"), "utf8")) as {
    name: string;
    version: string;
    license?: string | { type?: string };
    homepage?: string;
    repository?: string | { url?: string };
  };
  const licenceName = typeof manifest.license === "string" ? manifest.license : (manifest.license?.type ?? "");
  return {
    name: manifest.name,
    version: manifest.version,
    license: licenceName,
    homepage: repositoryOf(manifest),
    texts: licenceFiles(root).map(readText),
    files: [],
  };
}

function checkLicence(entry: Entry): void {
  if (!entry.license && entry.texts.length === 0) throw new Error(`third-party notices: ${entry.name} names no licence`);
  if (/\b(A|L)?GPL\b/i.test(entry.license)) throw new Error(`third-party notices: ${entry.name} is under ${entry.license}, which the program cannot ship`);
}

/** The copied files of one package, a folder's many files of one kind as one pattern. */
function filesLine(files: string[]): string {
  const groups = new Map<string, string[]>();
  for (const file of files) {
    const slash = file.lastIndexOf("/");
    const dot = file.lastIndexOf(".");
    const key = `${file.slice(0, slash + 1)}*${dot > slash ? file.slice(dot) : ""}`;
    groups.set(key, [...(groups.get(key) ?? []), file]);
  }
  return [...groups.entries()]
    .flatMap(([pattern, members]) => (members.length > 3 ? [`${pattern} (${members.length} files)`] : members))
    .sort()
    .join(", ");
}

/** The notices text for the bundle's packages and the copied files. */
export function noticesText(bundled: Entry[], copied: readonly CopiedFile[], outside: readonly OutsideSource[]): string {
  const entries = new Map<string, Entry>();
  for (const entry of bundled) entries.set(entry.name, entry);
  for (const file of copied) {
    const root = packageRoot(file.source);
    let entry: Entry;
    if (root) {
      const own = entryOfPackage(root);
      entry = entries.get(own.name) ?? own;
      // Licence files beside the copied file, when its folder has its own (fonts, decoders).
      for (const path of dirname(file.source) === root ? [] : licenceFiles(dirname(file.source))) {
        const text = readText(path);
        if (!entry.texts.includes(text)) entry.texts.push(text);
      }
    } else {
      const source = outside.find((candidate) => file.source.startsWith(candidate.folder));
      if (!source) throw new Error(`third-party notices: no licence known for ${file.source}`);
      entry = entries.get(source.name) ?? { name: source.name, version: "", license: source.license, homepage: "", texts: [readText(source.statement)], files: [] };
    }
    entry.files.push(file.fileName);
    entries.set(entry.name, entry);
  }
  const sorted = [...entries.values()].sort((a, b) => a.name.localeCompare(b.name));
  sorted.forEach(checkLicence);
  const blocks = sorted.map((entry) =>
    [
      `${entry.name}${entry.version ? ` ${entry.version}` : ""}`,
      `Licence: ${entry.license || "see the text below"}`,
      ...(entry.homepage ? [`Source: ${entry.homepage}`] : []),
      ...(entry.files.length ? [`Files: ${filesLine(entry.files)}`] : []),
      "",
      ...(entry.texts.length ? entry.texts : [`(The package ships no licence text; its licence is ${entry.license}.)`]),
    ].join("\n"),
  );
  const rule = "-".repeat(78);
  return [
    "TOLMEK - third-party notices",
    "",
    "TOLMEK itself is under the MIT licence. It contains the software and files listed below, each",
    "under its own licence, given here in full.",
    "",
    rule,
    blocks.join(`\n\n${rule}\n\n`),
    "",
  ].join("\n");
}

/**
 * The build's notices step: rollup-plugin-license finds the bundle's packages; the copied files
 * are added from `copied()`; the text is emitted as out/THIRD-PARTY-NOTICES.txt.
 */
export function thirdPartyNotices(copied: () => readonly CopiedFile[], outside: readonly OutsideSource[]): Plugin[] {
  let bundled: Entry[] = [];
  const finder = license({
    thirdParty: (dependencies) => {
      bundled = dependencies
        .filter((dependency) => Boolean(dependency.name))
        .map((dependency) => ({
          name: dependency.name!,
          version: dependency.version ?? "",
          license: dependency.license ?? "",
          homepage: dependency.homepage ?? (typeof dependency.repository === "string" ? dependency.repository : (dependency.repository?.url ?? "")),
          texts: [dependency.licenseText, dependency.noticeText].filter((text): text is string => Boolean(text)).map((text) => text.replace(/\r\n?/g, "\n").trim()),
          files: [],
        }));
    },
  }) as Plugin;
  return [
    { ...finder, apply: "build" },
    {
      name: "tolmek-third-party-notices",
      apply: "build",
      generateBundle() {
        this.emitFile({ type: "asset", fileName: NOTICES_FILE, source: noticesText(bundled, copied(), outside) });
      },
    },
  ];
}

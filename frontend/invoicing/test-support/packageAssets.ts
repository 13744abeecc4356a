// Points the document asset loader at the files the build ships: Inter from its npm package and
// the sRGB profile from Debian's colour profiles, the same files the asset plugin emits.

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { COLOR_PROFILE_ASSET, INTER_BOLD_ASSET, INTER_REGULAR_ASSET, setDocumentAssetReader } from "../documentAssets";

const inter = dirname(createRequire(import.meta.url).resolve("@fontsource/inter/package.json"));

export const packageAssetFiles: Record<string, string> = {
  [INTER_REGULAR_ASSET]: join(inter, "files", "inter-latin-400-normal.woff"),
  [INTER_BOLD_ASSET]: join(inter, "files", "inter-latin-700-normal.woff"),
  [COLOR_PROFILE_ASSET]: "/usr/share/color/icc/sRGB.icc",
};

export function readPackageAsset(path: string): Uint8Array {
  return new Uint8Array(readFileSync(packageAssetFiles[path]));
}

/** Serves the package files; `missing` paths answer nothing, `replaced` ones answer the given bytes. */
export function usePackageAssets(missing: string[] = [], replaced: Record<string, Uint8Array> = {}): void {
  setDocumentAssetReader(async (path) => {
    if (missing.includes(path)) return undefined;
    if (replaced[path]) return replaced[path];
    return packageAssetFiles[path] ? readPackageAsset(path) : undefined;
  });
}

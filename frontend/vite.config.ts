import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { gunzipSync } from "node:zlib";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { ensureKernel } from "./scripts/build-kernel.mjs";
import { thirdPartyNotices } from "./scripts/thirdPartyNotices.ts";

const require = createRequire(import.meta.url);

function packageDir(name: string): string {
  return dirname(require.resolve(`${name}/package.json`));
}

interface LibraryAsset {
  /** Path below the build's root, as the page asks for it. */
  fileName: string;
  /** The file it is read from (for the third-party notices). */
  source: string;
  read(): Buffer;
}

/**
 * The files that the PDF renderer and the recognition engine load at run time, served from the
 * app's own origin so that nothing is ever fetched from outside. Only what is loaded is copied:
 * one engine build (WebAssembly SIMD, LSTM only; both Chromium and WebKitGTK run it), the integer
 * LSTM language data of German and English (stored unpacked: the host compresses every file
 * itself, and Brotli packs the raw data smaller than the shipped gzip), and of the renderer's
 * decoders only those for scanned images (JBIG2 and CCITT fax, JPEG 2000).
 */
function libraryAssets(): LibraryAsset[] {
  const pdfjs = packageDir("pdfjs-dist");
  const core = packageDir("tesseract.js-core");
  const file = (fileName: string, path: string): LibraryAsset => ({ fileName, source: path, read: () => readFileSync(path) });
  const folder = (target: string, source: string, keep: (name: string) => boolean) =>
    readdirSync(source)
      .filter(keep)
      .map((name) => file(`${target}/${name}`, join(source, name)));
  const language = (code: string): LibraryAsset => {
    const source = join(packageDir(`@tesseract.js-data/${code}`), "4.0.0_best_int", `${code}.traineddata.gz`);
    return { fileName: `ocr/lang/${code}.traineddata`, source, read: () => gunzipSync(readFileSync(source)) };
  };
  return [
    file("pdfjs/pdf.worker.min.mjs", join(pdfjs, "build", "pdf.worker.min.mjs")),
    ...folder("pdfjs/cmaps", join(pdfjs, "cmaps"), (name) => name.endsWith(".bcmap")),
    ...folder("pdfjs/standard_fonts", join(pdfjs, "standard_fonts"), (name) => /\.(pfb|ttf)$/.test(name)),
    file("pdfjs/wasm/jbig2.wasm", join(pdfjs, "wasm", "jbig2.wasm")),
    file("pdfjs/wasm/openjpeg.wasm", join(pdfjs, "wasm", "openjpeg.wasm")),
    file("ocr/worker.min.js", join(packageDir("tesseract.js"), "dist", "worker.min.js")),
    // The engine script finds its .wasm beside the worker script, so both live in ocr/.
    file("ocr/tesseract-core-simd-lstm.js", join(core, "tesseract-core-simd-lstm.js")),
    file("ocr/tesseract-core-simd-lstm.wasm", join(core, "tesseract-core-simd-lstm.wasm")),
    language("deu"),
    language("eng"),
  ];
}

// The sRGB display profile (ICC v2) of Debian's free colour profiles, under the zlib licence.
const COLOR_PROFILE = "/usr/share/color/icc/sRGB.icc";
const COLOR_PROFILE_LICENSE = "/usr/share/doc/icc-profiles-free/copyright";

/**
 * What the invoicing documents draw with: the regular and bold Inter of @fontsource/inter for the
 * PDF font subsets, and the sRGB profile that becomes the output intent of the PDF/A-3 files, each
 * with its licence beside it.
 */
function documentAssets(): LibraryAsset[] {
  const inter = packageDir("@fontsource/inter");
  const file = (fileName: string, path: string): LibraryAsset => ({ fileName, source: path, read: () => readFileSync(path) });
  return [
    file("fonts/inter/inter-latin-400-normal.woff", join(inter, "files", "inter-latin-400-normal.woff")),
    file("fonts/inter/inter-latin-700-normal.woff", join(inter, "files", "inter-latin-700-normal.woff")),
    file("fonts/inter/LICENSE.txt", join(inter, "LICENSE")),
    file("color/sRGB2014.icc", COLOR_PROFILE),
    file("color/LICENSE.txt", COLOR_PROFILE_LICENSE),
  ];
}

/** The colour profile is no npm package: its licence is the Debian package's statement. */
const COLOR_PROFILE_SOURCES = [dirname(COLOR_PROFILE), dirname(COLOR_PROFILE_LICENSE)].map((folder) => ({
  folder: `${folder}/`,
  name: "sRGB colour profile (Debian icc-profiles-free)",
  license: "Zlib",
  statement: COLOR_PROFILE_LICENSE,
}));

const assetMediaTypes: Record<string, string> = {
  ".mjs": "text/javascript",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".woff": "font/woff",
  ".icc": "application/vnd.iccprofile",
  ".txt": "text/plain; charset=utf-8",
};

function emittedAssets(): LibraryAsset[] {
  return [...libraryAssets(), ...documentAssets()];
}

/** Emits the library and document files into the build, and serves the same files in the development server. */
function documentReaderAssets(): Plugin {
  return {
    name: "tolmek-document-reader-assets",
    generateBundle() {
      for (const asset of emittedAssets()) {
        this.emitFile({ type: "asset", fileName: asset.fileName, source: asset.read() });
      }
    },
    configureServer(server) {
      const byPath = new Map(emittedAssets().map((asset) => [`/${asset.fileName}`, asset]));
      server.middlewares.use((req, res, next) => {
        const asset = byPath.get((req.url ?? "").split("?")[0]);
        if (!asset) return next();
        const extension = asset.fileName.slice(asset.fileName.lastIndexOf("."));
        res.setHeader("Content-Type", assetMediaTypes[extension] ?? "application/octet-stream");
        res.end(asset.read());
      });
    },
  };
}

// The matching loads its WebAssembly kernel from a module built from C (the dev server too).
ensureKernel();

// The build lands in ../out, which the native host embeds into its binary at build time.
export default defineConfig({
  plugins: [react(), documentReaderAssets(), thirdPartyNotices(emittedAssets, COLOR_PROFILE_SOURCES)],
  cacheDir: ".vite-cache",
  build: {
    outDir: "../out",
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 3002, strictPort: true },
});

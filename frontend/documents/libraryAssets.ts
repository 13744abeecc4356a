// Addresses of the renderer's and the recognition engine's run-time files, which the build copies
// next to the page (see vite.config.ts). They are always the app's own origin: nothing is fetched
// from outside, and a file that is missing makes the reader fail instead of reaching the network.

/** The absolute address of a bundled library file, for example "ocr/worker.min.js". */
export function libraryAssetUrl(path: string): string {
  if (typeof location === "undefined") throw new Error("Library files are only served to a page.");
  return new URL(`${import.meta.env.BASE_URL}${path}`, location.href).href;
}

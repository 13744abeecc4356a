// The PDF renderer as the readers use it: open a file's bytes, give a page's text items with their
// positions, draw a page into an image. It runs in the page with its worker, character maps,
// standard fonts and image decoders served from the app's own files; a PDF never gets to run code.

import type { PDFDocumentProxy, PDFWorker } from "pdfjs-dist";
import type { TextItem } from "pdfjs-dist/types/src/display/api";
import { libraryAssetUrl } from "./libraryAssets";

type PdfJs = typeof import("pdfjs-dist");

let loading: Promise<PdfJs> | null = null;

function loadPdfJs(): Promise<PdfJs> {
  loading ??= import("pdfjs-dist").then((pdfjs) => {
    pdfjs.GlobalWorkerOptions.workerSrc = libraryAssetUrl("pdfjs/pdf.worker.min.mjs");
    return pdfjs;
  });
  // A failed load is tried again with the next file rather than remembered for the page's life.
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

// One worker serves every document of the page: starting a worker per file costs more than
// reading a one-page receipt. Closing a document leaves the worker running for the next one.
let sharedWorker: PDFWorker | null = null;

function rendererWorker(pdfjs: PdfJs): PDFWorker {
  if (!sharedWorker || sharedWorker.destroyed) sharedWorker = new pdfjs.PDFWorker();
  return sharedWorker;
}

/** Opens the PDF in `bytes` (a copy goes to the renderer's worker), runs `read` and closes it again. */
export async function withPdfDocument<T>(bytes: Uint8Array, read: (document: PDFDocumentProxy) => Promise<T>): Promise<T> {
  const pdfjs = await loadPdfJs();
  const task = pdfjs.getDocument({
    data: bytes.slice(),
    worker: rendererWorker(pdfjs),
    cMapUrl: libraryAssetUrl("pdfjs/cmaps/"),
    cMapPacked: true,
    standardFontDataUrl: libraryAssetUrl("pdfjs/standard_fonts/"),
    wasmUrl: libraryAssetUrl("pdfjs/wasm/"),
    enableXfa: false,
    verbosity: pdfjs.VerbosityLevel.ERRORS,
  });
  try {
    return await read(await task.promise);
  } finally {
    await task.destroy();
  }
}

/** A text item as the line assembly reads it. */
export interface PdfTextItem {
  str: string;
  transform?: readonly unknown[];
  /** The item's advance in user space units along its baseline. */
  width?: number;
  hasEOL?: boolean;
}

/** The text items of every page, page 1 first. */
export function readPdfTextItems(bytes: Uint8Array): Promise<PdfTextItem[][]> {
  return withPdfDocument(bytes, async (document) => {
    const pages: PdfTextItem[][] = [];
    for (let number = 1; number <= document.numPages; number += 1) {
      const page = await document.getPage(number);
      const content = await page.getTextContent();
      pages.push(content.items.filter((item): item is TextItem => "str" in item));
      page.cleanup();
    }
    return pages;
  });
}

export type PageImage = { kind: "image"; png: Blob } | { kind: "no-context" };

/**
 * Draws pages 1 to `count` (at most the page count) one after another at the given scale and
 * hands each PNG image to `take` before the next page is drawn. A page without a drawing context
 * is reported as such; an image that cannot be encoded rejects.
 */
export function renderPdfPages(
  bytes: Uint8Array,
  count: number,
  scale: number,
  take: (pageNumber: number, image: PageImage) => Promise<void>,
): Promise<void> {
  return withPdfDocument(bytes, async (document) => {
    const last = Math.min(count, document.numPages);
    for (let number = 1; number <= last; number += 1) {
      const page = await document.getPage(number);
      const viewport = page.getViewport({ scale });
      const canvas = window.document.createElement("canvas");
      canvas.width = Math.ceil(viewport.width);
      canvas.height = Math.ceil(viewport.height);
      const context = canvas.getContext("2d");
      if (!context) {
        page.cleanup();
        await take(number, { kind: "no-context" });
        continue;
      }
      try {
        await page.render({ canvas, canvasContext: context, viewport }).promise;
        const png = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
        if (!png) throw new Error(`page ${number} could not be encoded as PNG`);
        await take(number, { kind: "image", png });
      } finally {
        page.cleanup();
        // Frees the bitmap now instead of when the canvas is collected: a page at scale 2 is ~8 MB.
        canvas.width = 0;
        canvas.height = 0;
      }
    }
  });
}

/// <reference types="vite/client" />
// A page for the browser tests only (never part of the product build): it puts the document text
// extraction within reach of the test, together with a helper that prints text into an image.

import { base64ToBytes, bytesToBase64 } from "../../data/base64";
import { extractFileText, type ExtractOptions, type ExtractedText } from "../../receipts/textExtraction";

/** Bytes travel to and from the test as base64 text: a list of numbers is slow to pass. */
export interface ExtractionHarness {
  extract(base64: string, type: string, name: string, options?: ExtractOptions): Promise<ExtractedText>;
  /** A PNG image (base64) of black lines of text on white paper. */
  printedImage(lines: string[], width: number, height: number, fontSize: number): Promise<string>;
}

const harness: ExtractionHarness = {
  extract: (base64, type, name, options) => extractFileText({ bytes: base64ToBytes(base64), type, name }, options),
  async printedImage(lines, width, height, fontSize) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2d context");
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, width, height);
    context.fillStyle = "#111111";
    context.font = `${fontSize}px "DejaVu Sans", sans-serif`;
    context.textBaseline = "top";
    lines.forEach((line, index) => context.fillText(line, fontSize, fontSize + index * fontSize * 1.6));
    const png = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
    if (!png) throw new Error("PNG encoding failed");
    return bytesToBase64(new Uint8Array(await png.arrayBuffer()));
  },
};

(window as unknown as { extractionHarness: ExtractionHarness }).extractionHarness = harness;
document.title = "bereit";

/// <reference types="vite/client" />
// A page for the browser tests and the benchmark only (never part of the product build): it builds
// the print pack from records and files the test hands over, with the bundled renderer, and draws
// images the test needs as receipts.

import { bytesToBase64 } from "../../data/base64";
import type { LocalAttachment } from "../../data/storageService";
import { buildPrintPack, type PrintPackInput } from "../../exports/printPack";
import { progressText } from "../../exports/packActions";

export interface PackFile {
  attachment: Omit<LocalAttachment, "dataUrl">;
  base64: string;
}

export type PackRequest = Omit<PrintPackInput, "files"> & { files: PackFile[] };

export type PackOutcome =
  | { ok: true; base64: string; progress: string[]; longestTaskMs: number; durationMs: number }
  | { ok: false; message: string };

export interface PackHarness {
  build(request: PackRequest): Promise<PackOutcome>;
  /**
   * An image (base64) of dark text lines on white paper in a dark frame, as PNG or JPEG; with
   * `sideways` the lines run upwards, as a phone stores a photo taken turned.
   */
  paperImage(lines: string[], width: number, height: number, type: "image/png" | "image/jpeg", sideways?: boolean): Promise<string>;
  /** A JPEG (base64) of grain, as large as a phone photo of that size. */
  photoImage(width: number, height: number): Promise<string>;
}

const harness: PackHarness = {
  async build(request) {
    // The files reach the pack as data URLs, as the browser stores them.
    const files = new Map(
      request.files.map(({ attachment, base64 }) => [attachment.id, { ...attachment, dataUrl: `data:${attachment.mimeType};base64,${base64}` }]),
    );
    const progress: string[] = [];
    let longestTaskMs = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longestTaskMs = Math.max(longestTaskMs, entry.duration);
    });
    observer.observe({ type: "longtask", buffered: false });
    const started = performance.now();
    try {
      const bytes = await buildPrintPack({ ...request, files }, { onProgress: (step) => progress.push(progressText(step)) });
      const durationMs = performance.now() - started;
      // Long tasks are reported after they end; one more frame lets the last one arrive.
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      return { ok: true, base64: bytesToBase64(bytes), progress, longestTaskMs, durationMs };
    } catch (error) {
      return { ok: false, message: error instanceof Error ? error.message : String(error) };
    } finally {
      observer.disconnect();
    }
  },

  async paperImage(lines, width, height, type, sideways = false) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2d context");
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, width, height);
    context.strokeStyle = "#111111";
    context.lineWidth = 6;
    context.strokeRect(3, 3, width - 6, height - 6);
    context.fillStyle = "#111111";
    const size = Math.round(Math.min(width, height) / 18);
    context.font = `${size}px "DejaVu Sans", sans-serif`;
    context.textBaseline = "top";
    if (sideways) {
      context.translate(0, height);
      context.rotate(-Math.PI / 2);
    }
    lines.forEach((line, index) => context.fillText(line, size, size + index * size * 1.6));
    const image = await new Promise<Blob | null>((done) => canvas.toBlob(done, type, 0.92));
    if (!image) throw new Error("image encoding failed");
    return bytesToBase64(new Uint8Array(await image.arrayBuffer()));
  },

  async photoImage(width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2d context");
    const pixels = context.createImageData(width, height);
    let seed = 12345;
    for (let index = 0; index < pixels.data.length; index += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const grain = 150 + ((seed >>> 16) % 90);
      pixels.data.set([grain, grain - 10, grain - 25, 255], index);
    }
    context.putImageData(pixels, 0, 0);
    const image = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/jpeg", 0.8));
    if (!image) throw new Error("image encoding failed");
    return bytesToBase64(new Uint8Array(await image.arrayBuffer()));
  },
};


(window as unknown as { packHarness: PackHarness }).packHarness = harness;
document.title = "bereit";

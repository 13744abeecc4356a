// The node side of the print-pack test page: built with the product's Vite configuration into a
// temporary folder, served on loopback, driven in Chromium.
import type { Page } from "playwright-core";
import { serveTestPage, type ServedHarness } from "../support/testPage";
import type { PackHarness, PackOutcome, PackRequest } from "./main";

export function servePackPage(): Promise<ServedHarness> {
  return serveTestPage("packPage");
}

export function buildPackInPage(page: Page, request: PackRequest): Promise<PackOutcome> {
  return page.evaluate((sent) => (window as unknown as { packHarness: PackHarness }).packHarness.build(sent), request);
}

export async function paperImage(
  page: Page,
  lines: string[],
  width: number,
  height: number,
  type: "image/png" | "image/jpeg",
  sideways = false,
): Promise<Uint8Array> {
  const base64 = await page.evaluate(
    ([text, w, h, kind, turned]) => (window as unknown as { packHarness: PackHarness }).packHarness.paperImage(text, w, h, kind, turned),
    [lines, width, height, type, sideways] as const,
  );
  return new Uint8Array(Buffer.from(base64, "base64"));
}

/** The JPEG with an orientation mark (1 to 8) put in as its first header. */
export function withOrientation(jpeg: Uint8Array, orientation: number): Uint8Array {
  // "Exif\0\0", a big-endian TIFF header, one directory entry: tag 0x0112, type SHORT, count 1.
  const tiff = [0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0];
  const payload = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const length = payload.length + 2;
  const segment = [0xff, 0xe1, length >> 8, length & 0xff, ...payload];
  return new Uint8Array([...jpeg.subarray(0, 2), ...segment, ...jpeg.subarray(2)]);
}

export async function photoImage(page: Page, width: number, height: number): Promise<Uint8Array> {
  const base64 = await page.evaluate(
    ([w, h]) => (window as unknown as { packHarness: PackHarness }).packHarness.photoImage(w, h),
    [width, height] as const,
  );
  return new Uint8Array(Buffer.from(base64, "base64"));
}

// PDF files made for the tests: text PDFs as an office program writes them, scan-like PDFs as a
// scanner writes them (image pages, a producer entry, compressed object and cross-reference
// streams), and hand-written files for the corner cases of the stream scan.

import { zlibSync } from "fflate";
import { PDFDocument, StandardFonts } from "pdf-lib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
}

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function pngChunk(type: string, data: Uint8Array): Uint8Array {
  const chunk = new Uint8Array(12 + data.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, data.length);
  chunk.set(new TextEncoder().encode(type), 4);
  chunk.set(data, 8);
  view.setUint32(8 + data.length, crc32(chunk.subarray(4, 8 + data.length)));
  return chunk;
}

/** A greyscale PNG of the given pixels (one byte per pixel, row after row). */
export function greyPng(width: number, height: number, pixel: (x: number, y: number) => number): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 0, 0, 0, 0], 8);
  const raw = new Uint8Array((width + 1) * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) raw[y * (width + 1) + 1 + x] = pixel(x, y);
  }
  return concatBytes([
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", zlibSync(raw)),
    pngChunk("IEND", new Uint8Array()),
  ]);
}

/** Deterministic scanner noise: paper grain with specks, different for each seed. */
export function noisyScanPng(width: number, height: number, seed: number): Uint8Array {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 0x100000000;
  };
  return greyPng(width, height, () => (next() < 0.08 ? Math.floor(next() * 90) : 200 + Math.floor(next() * 55)));
}

/** A scanned document as a scanner writes it: one image per page, producer and creator, object streams. */
export async function scanLikePdf(pageImages: readonly Uint8Array[], pageSize: [number, number] = [595, 842]): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  pdf.setProducer("ScanWerk Pro 7.2 (Bildverarbeitung 2024)");
  pdf.setCreator("Dokumentenscanner DS-410");
  pdf.setTitle("Scan 2024-03-14 0915");
  for (const bytes of pageImages) {
    const image = await pdf.embedPng(bytes);
    const page = pdf.addPage(pageSize);
    page.drawImage(image, { x: 0, y: 0, width: pageSize[0], height: pageSize[1] });
  }
  return pdf.save({ useObjectStreams: true });
}

/** A text PDF with one list of lines per page, drawn top-down in Helvetica. */
export async function textPdf(pages: readonly (readonly string[])[]): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = pdf.addPage([595, 842]);
    lines.forEach((line, index) => page.drawText(line, { x: 50, y: 780 - index * 18, size: 11, font }));
  }
  return pdf.save();
}

/** A PDF file written by hand from its objects' bodies (numbered from 1), with a valid trailer. */
export function handWrittenPdf(objects: readonly (string | Uint8Array)[], trailerExtra = ""): Uint8Array {
  const parts: Uint8Array[] = [latin1("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")];
  const offsets: number[] = [];
  let length = parts[0].length;
  objects.forEach((body, index) => {
    offsets.push(length);
    for (const part of [latin1(`${index + 1} 0 obj\n`), typeof body === "string" ? latin1(body) : body, latin1("\nendobj\n")]) {
      parts.push(part);
      length += part.length;
    }
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`)].join("");
  parts.push(latin1(`${xref}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R ${trailerExtra}>>\nstartxref\n${length}\n%%EOF\n`));
  return concatBytes(parts);
}

/** A stream object's body: the dictionary entries, then the data between the two keywords. */
export function streamObject(dictionary: string, data: Uint8Array | string): Uint8Array {
  const bytes = typeof data === "string" ? latin1(data) : data;
  return concatBytes([latin1(`<< ${dictionary} /Length ${bytes.length} >>\nstream\n`), bytes, latin1("\nendstream")]);
}

import { describe, expect, it } from "vitest";
import { jpegDamage } from "./jpegCheck";

const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
const frame = (width: number) => segment(0xc0, [8, 0, 16, width >> 8, width & 0xff, 1, 1, 0x11, 0]);
const scanHeader = segment(0xda, [1, 1, 0, 0, 63, 0]);
// Picture data with a stuffed 0xFF and a restart marker, as an encoder writes them.
const scanData = [0x12, 0x34, 0xff, 0x00, 0x56, 0xff, 0xd0, 0x78];

/** A JPEG's structure: start, tables, frame, one scan, end. */
function jpeg(parts: { frame?: number[]; scan?: number[]; end?: boolean } = {}): Uint8Array {
  return new Uint8Array([
    0xff, 0xd8,
    ...segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0]),
    ...segment(0xdb, [0, ...new Array(64).fill(1)]),
    ...(parts.frame ?? frame(16)),
    ...segment(0xc4, [0, ...new Array(16).fill(0)]),
    ...scanHeader,
    ...(parts.scan ?? scanData),
    ...(parts.end === false ? [] : [0xff, 0xd9]),
  ]);
}

describe("jpegDamage", () => {
  const whole = jpeg();
  it.each([
    ["a whole file", whole, null],
    ["fill bytes before the end marker", jpeg({ scan: [...scanData, 0xff, 0xff] }), null],
    ["a file cut inside its picture data", whole.subarray(0, whole.length - 5), "Bilddatei ist unvollständig."],
    ["a file without its end marker", jpeg({ end: false }), "Bilddatei ist unvollständig."],
    ["a file cut inside a header segment", whole.subarray(0, 30), "Bilddatei ist unvollständig."],
    ["another file type", new TextEncoder().encode("%PDF-1.4"), "Kein JPEG-Anfang gefunden."],
    ["a stray marker inside the picture data", jpeg({ scan: [0x12, 0xff, 0x01, 0x34] }), "Ungültige Struktur der Bilddatei."],
    ["a frame of width 0", jpeg({ frame: frame(0) }), "Bildgröße fehlt."],
    ["a scan without a frame", jpeg({ frame: [] }), "Bilddaten ohne Bildkopf."],
    ["garbage after the headers", new Uint8Array([...whole.subarray(0, 40), ...new Array(200).fill(0x5a)]), "Ungültige Struktur der Bilddatei."],
  ])("%s", (_case, bytes, expected) => {
    expect(jpegDamage(bytes)).toBe(expected);
  });
});

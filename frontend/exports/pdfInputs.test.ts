import { describe, expect, it } from "vitest";
import { jpegOrientation } from "./jpegOrientation";
import { drawableText, isEncryptedPdf } from "./printPack";

/** A JPEG start with one APP1 header holding an orientation mark, in either byte order. */
function jpegWith(orientation: number, little = false): Uint8Array {
  const short = (value: number) => (little ? [value & 0xff, value >> 8] : [value >> 8, value & 0xff]);
  const long = (value: number) => (little ? [value, 0, 0, 0] : [0, 0, 0, value]);
  const tiff = [...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...short(42), ...long(8), ...short(1), ...short(0x0112), ...short(3), ...long(1), ...short(orientation), 0, 0, 0, 0, 0, 0];
  const payload = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const length = payload.length + 2;
  return new Uint8Array([0xff, 0xd8, 0xff, 0xe1, length >> 8, length & 0xff, ...payload, 0xff, 0xda, 0, 2]);
}

describe("jpegOrientation", () => {
  it.each([
    [1, 0],
    [3, 180],
    [6, 90],
    [8, 270],
  ])("reads orientation %i as a turn of %i degrees", (orientation, turn) => {
    expect(jpegOrientation(jpegWith(orientation))).toBe(turn);
    expect(jpegOrientation(jpegWith(orientation, true))).toBe(turn);
  });

  it.each([
    ["a JPEG without a mark", new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2])],
    ["a cut-off header", jpegWith(6).subarray(0, 20)],
    ["no JPEG", new Uint8Array([0x89, 0x50, 0x4e, 0x47])],
  ])("gives 0 for %s", (_, bytes) => {
    expect(jpegOrientation(bytes)).toBe(0);
  });
});

describe("isEncryptedPdf", () => {
  const pdf = (trailer: string) => new TextEncoder().encode(`%PDF-1.7\n1 0 obj\n<<>>\nendobj\ntrailer\n<< /Size 2 ${trailer}>>\n%%EOF`);
  it.each([
    ["/Encrypt 5 0 R", true],
    ["/Encrypt<</Filter/Standard>>", true],
    ["/EncryptMetadata false", false],
    ["", false],
  ])("a trailer with %j is encrypted: %s", (trailer, encrypted) => {
    expect(isEncryptedPdf(pdf(trailer))).toBe(encrypted);
  });
});

describe("drawableText", () => {
  it.each([
    ["Łódź Ściśle GmbH", "Lódz Scisle GmbH"],
    ["Café 😀 Nord", "Café  Nord"],
    ["1.234,56\u00a0€", "1.234,56 €"],
    ["Grüße – „Zitat“", "Grüße – „Zitat“"],
  ])("%j is drawn as %j", (text, drawn) => {
    expect(drawableText(text)).toBe(drawn);
  });
});

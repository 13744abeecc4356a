// The orientation mark of a JPEG photo: how far a viewer turns the stored picture clockwise to
// show it upright (0, 90, 180 or 270). Mirrored marks count as their turn alone.

const TURN_OF_ORIENTATION: Record<number, number> = { 1: 0, 2: 0, 3: 180, 4: 180, 5: 90, 6: 90, 7: 270, 8: 270 };

function exifOrientation(bytes: Uint8Array, start: number, end: number): number | undefined {
  // "Exif\0\0", then a TIFF header of byte order, 42 and the offset of the first directory.
  if (end - start < 14 || String.fromCharCode(...bytes.subarray(start, start + 4)) !== "Exif") return undefined;
  const tiff = start + 6;
  const little = bytes[tiff] === 0x49;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at: number) => (at + 2 <= end ? view.getUint16(at, little) : undefined);
  const u32 = (at: number) => (at + 4 <= end ? view.getUint32(at, little) : undefined);
  const directory = u32(tiff + 4);
  if (directory === undefined) return undefined;
  const count = u16(tiff + directory);
  if (count === undefined) return undefined;
  for (let index = 0; index < count; index += 1) {
    const entry = tiff + directory + 2 + index * 12;
    if (u16(entry) === 0x0112) return u16(entry + 8);
  }
  return undefined;
}

export function jpegOrientation(bytes: Uint8Array): number {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return 0;
  let at = 2;
  while (at + 4 <= bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    // Start of scan: the picture data follows, no more headers.
    if (marker === 0xda) break;
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (marker === 0xe1) {
      const orientation = exifOrientation(bytes, at + 4, Math.min(bytes.length, at + 2 + length));
      if (orientation !== undefined) return TURN_OF_ORIENTATION[orientation] ?? 0;
    }
    at += 2 + length;
  }
  return 0;
}

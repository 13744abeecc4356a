// Whether a JPEG file is whole enough to be put into a PDF as it is. The PDF keeps the bytes and a
// reader decodes them only when it shows the page, so a cut-off or damaged file would make the pack
// itself fail a validator; the check walks the file's own structure (its markers and their
// lengths, the frame and the scans, up to the end marker) instead of trusting its first bytes.

const SOI = 0xd8;
const EOI = 0xd9;
const SOS = 0xda;
const DHT = 0xc4;
const DAC = 0xcc;

/** Start-of-frame markers: C0 to CF without DHT (C4), JPG (C8) and DAC (CC). */
const isFrameMarker = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== DHT && marker !== 0xc8 && marker !== DAC;
/** Restart markers inside the picture data. */
const isRestart = (marker: number) => marker >= 0xd0 && marker <= 0xd7;
/** Markers that stand alone, without a length. */
const standsAlone = (marker: number) => marker === 0x01 || isRestart(marker) || marker === SOI || marker === EOI;

/**
 * The reason a JPEG cannot be decoded, or null when its structure is whole: a start and an end
 * marker, segments whose lengths stay inside the file, a frame with a size above 0 and at least
 * one scan after it, and scan data that holds only stuffed bytes and restart markers.
 */
export function jpegDamage(bytes: Uint8Array): string | null {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== SOI) return "Kein JPEG-Anfang gefunden.";
  let at = 2;
  let frame = false;
  let scans = 0;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) return "Ungültige Struktur der Bilddatei.";
    // Fill bytes may stand before a marker.
    while (at < bytes.length && bytes[at] === 0xff) at += 1;
    if (at >= bytes.length) break;
    const marker = bytes[at];
    at += 1;
    if (marker === EOI) {
      if (!frame || scans === 0) return "Bilddatei enthält keine Bilddaten.";
      return null;
    }
    if (marker === 0x00 || standsAlone(marker)) return "Ungültige Struktur der Bilddatei.";
    if (at + 2 > bytes.length) break;
    const length = (bytes[at] << 8) | bytes[at + 1];
    if (length < 2 || at + length > bytes.length) break;
    if (isFrameMarker(marker)) {
      if (length < 8) return "Ungültige Struktur der Bilddatei.";
      // A height of 0 may follow later in a DNL segment; a width of 0 never.
      const width = (bytes[at + 5] << 8) | bytes[at + 6];
      if (width === 0) return "Bildgröße fehlt.";
      frame = true;
    }
    at += length;
    if (marker !== SOS) continue;
    if (!frame) return "Bilddaten ohne Bildkopf.";
    scans += 1;
    // The scan's data runs to the next marker that is neither a stuffed byte nor a restart.
    for (;;) {
      const next = bytes.indexOf(0xff, at);
      if (next < 0 || next + 1 >= bytes.length) return "Bilddatei ist unvollständig.";
      const following = bytes[next + 1];
      if (following === 0x00 || isRestart(following) || following === 0xff) {
        at = following === 0xff ? next + 1 : next + 2;
        continue;
      }
      at = next;
      break;
    }
  }
  return "Bilddatei ist unvollständig.";
}

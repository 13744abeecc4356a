// Draws the product's own logo and mark as PNG files into public/: a square mark (a white "T" on
// a dark teal tile with a green tick) and the logo (the mark beside the word TOLMEK in block
// letters). Run it by hand after changing the artwork: `node scripts/make-brand-images.mjs`.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const TEAL = [15, 76, 92, 255];
const WHITE = [255, 255, 255, 255];
const GREEN = [54, 179, 126, 255];
const INK = [18, 38, 48, 255];
const CLEAR = [0, 0, 0, 0];

function canvas(width, height) {
  const pixels = new Uint8Array(width * height * 4);
  return {
    width,
    height,
    pixels,
    set(x, y, colour) {
      if (x < 0 || y < 0 || x >= width || y >= height) return;
      pixels.set(colour, (y * width + x) * 4);
    },
    rect(x0, y0, w, h, colour) {
      for (let y = y0; y < y0 + h; y += 1) for (let x = x0; x < x0 + w; x += 1) this.set(x, y, colour);
    },
  };
}

/** A tile with rounded corners of radius r. */
function roundedTile(c, x0, y0, size, r, colour) {
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const dx = x < r ? r - x - 0.5 : x >= size - r ? x - (size - r) + 0.5 : 0;
      const dy = y < r ? r - y - 0.5 : y >= size - r ? y - (size - r) + 0.5 : 0;
      if (dx * dx + dy * dy <= r * r) c.set(x0 + x, y0 + y, colour);
    }
  }
}

function drawMark(c, x0, y0, size) {
  const u = size / 16;
  roundedTile(c, x0, y0, size, Math.round(3 * u), TEAL);
  c.rect(x0 + Math.round(3 * u), y0 + Math.round(3 * u), Math.round(10 * u), Math.round(2.5 * u), WHITE);
  c.rect(x0 + Math.round(6.75 * u), y0 + Math.round(3 * u), Math.round(2.5 * u), Math.round(10 * u), WHITE);
  // The tick: two thick strokes in the lower right corner.
  for (let t = 0; t <= 1; t += 0.002) {
    const ax = 9.5 + t * 1.5, ay = 10.5 + t * 1.5;
    const bx = 11 + t * 2.5, by = 12 - t * 3;
    for (const [px, py] of [[ax, ay], [bx, by]]) {
      c.rect(x0 + Math.round(px * u - 0.6 * u), y0 + Math.round(py * u - 0.6 * u), Math.round(1.2 * u), Math.round(1.2 * u), GREEN);
    }
  }
}

const LETTERS = {
  T: ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
  O: ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
  L: ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
  M: ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
  E: ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
  K: ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
};

function drawWord(c, word, x0, y0, cell, colour) {
  let x = x0;
  for (const letter of word) {
    LETTERS[letter].forEach((row, ry) =>
      [...row].forEach((bit, rx) => bit === "1" && c.rect(x + rx * cell, y0 + ry * cell, cell, cell, colour)),
    );
    x += 6 * cell;
  }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(c) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(c.width, 0);
  header.writeUInt32BE(c.height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((c.width * 4 + 1) * c.height);
  for (let y = 0; y < c.height; y += 1) {
    rows[y * (c.width * 4 + 1)] = 0;
    Buffer.from(c.pixels.buffer, y * c.width * 4, c.width * 4).copy(rows, y * (c.width * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const publicDir = join(import.meta.dirname, "..", "public");

const mark = canvas(128, 128);
mark.rect(0, 0, 128, 128, CLEAR);
drawMark(mark, 0, 0, 128);
writeFileSync(join(publicDir, "tolmek-mark.png"), png(mark));

const logo = canvas(496, 112);
drawMark(logo, 0, 0, 112);
drawWord(logo, "TOLMEK", 140, 21, 10, INK);
writeFileSync(join(publicDir, "tolmek-logo.png"), png(logo));

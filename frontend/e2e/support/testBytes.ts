// The content of large test files, made the same way in the page and in the test process, so a
// file's arrival can be checked byte for byte without carrying it through the test.

/** `size` bytes of a fixed xorshift sequence. */
export function testBytes(size: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(size);
  let state = 0x12345678;
  for (let index = 0; index < size; index += 1) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[index] = state & 0xff;
  }
  return bytes;
}

// The content fingerprint of a file kept in the browser database: the byte count in decimal, "-",
// and the standard 32-bit FNV-1a hash of the bytes as 8 lower-case hexadecimal digits. Inside the
// desktop window the host computes the 64-bit form; fingerprints are only compared for equality.

const FNV32_OFFSET = 0x811c9dc5;
const FNV32_PRIME = 0x01000193;

/** The 32-bit FNV-1a hash as 8 lower-case hexadecimal digits. */
export function fnv1a32Hex(bytes: Uint8Array): string {
  let hash = FNV32_OFFSET;
  for (let index = 0; index < bytes.length; index += 1) {
    hash ^= bytes[index];
    hash = Math.imul(hash, FNV32_PRIME);
  }
  return (hash >>> 0).toString(16).padStart(8, "0");
}

export function browserFingerprint(bytes: Uint8Array): string {
  return `${bytes.length}-${fnv1a32Hex(bytes)}`;
}

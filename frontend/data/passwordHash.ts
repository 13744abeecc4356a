// Local account passwords: a salted, slow hash (PBKDF2-HMAC-SHA-256 through WebCrypto) stored as
// one self-describing text, "pbkdf2-sha256$<iterations>$<salt>$<hash>" with both byte parts in
// base64. Every new password gets a salt of its own; verification recomputes with the stored
// scheme, cost and salt and compares in constant time. The password is never kept or logged.

import { base64ToBytes, bytesToBase64 } from "./base64";

const SCHEME = "pbkdf2-sha256";
/** The cost of every new hash; stored hashes keep the cost they were made with. */
export const PASSWORD_ITERATIONS = 600_000;
const SALT_BYTES = 16;
const HASH_BITS = 256;
// A tampered stored text must not make a sign-in run for minutes, nor pass with a trivial cost.
const MIN_ITERATIONS = 1_000;
const MAX_ITERATIONS = 10_000_000;

async function derive(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<Uint8Array> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error("Passwortprüfung ist in dieser Umgebung nicht verfügbar.");
  const key = await subtle.importKey("raw", new TextEncoder().encode(password), "PBKDF2", false, ["deriveBits"]);
  const bits = await subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt, iterations }, key, HASH_BITS);
  return new Uint8Array(bits);
}

/** The stored form of a new password, with a fresh random salt. */
export async function hashPassword(password: string, iterations: number = PASSWORD_ITERATIONS): Promise<string> {
  const salt = globalThis.crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const hash = await derive(password, salt, iterations);
  return [SCHEME, String(iterations), bytesToBase64(salt), bytesToBase64(hash)].join("$");
}

/** True when both byte lists are equal; the time taken does not depend on where they differ. */
export function constantTimeEqual(left: Uint8Array, right: Uint8Array): boolean {
  let difference = left.length ^ right.length;
  for (let index = 0; index < left.length; index += 1) difference |= left[index] ^ (right[index % right.length] ?? 0);
  return difference === 0;
}

/** Whether the password matches the stored form; a malformed or foreign stored text never matches. */
export async function verifyPassword(password: string, stored: unknown): Promise<boolean> {
  if (typeof stored !== "string") return false;
  const parts = stored.split("$");
  if (parts.length !== 4 || parts[0] !== SCHEME || !/^\d+$/.test(parts[1])) return false;
  const iterations = Number(parts[1]);
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) return false;
  let salt: Uint8Array<ArrayBuffer>;
  let expected: Uint8Array;
  try {
    salt = base64ToBytes(parts[2]);
    expected = base64ToBytes(parts[3]);
  } catch {
    return false;
  }
  if (salt.length === 0 || expected.length === 0) return false;
  return constantTimeEqual(await derive(password, salt, iterations), expected);
}

// Random parts of the ids the front end makes. An id is a kind prefix, the current time in
// milliseconds and, where two ids could be made in the same millisecond, random characters.

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

function randomIndex(limit: number): number {
  const cryptoSource = globalThis.crypto;
  if (cryptoSource?.getRandomValues) {
    return cryptoSource.getRandomValues(new Uint32Array(1))[0] % limit;
  }
  return Math.floor(Math.random() * limit);
}

/** `length` random characters of 0-9 and a-z. */
export function randomBase36(length: number): string {
  let text = "";
  for (let index = 0; index < length; index += 1) text += BASE36[randomIndex(BASE36.length)];
  return text;
}

/** A random UUID, or 24 random base-36 characters where the platform offers no UUID source. */
export function randomUuid(): string {
  const cryptoSource = globalThis.crypto;
  if (typeof cryptoSource?.randomUUID === "function") return cryptoSource.randomUUID();
  return randomBase36(24);
}

/** Builds the matching's WebAssembly kernel when its source or flags changed since the last build. */
export function ensureKernel(): void;

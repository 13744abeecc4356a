// The matching's WebAssembly kernel (kernel/containment.c): the supplier comparisons of many
// supplier/booking-text pairs in one call, four suppliers side by side. It gives the same
// containment levels as `containmentLevel` in matching.ts; where WebAssembly or its SIMD
// instructions are missing, the matching does without it.

import { containmentWasm } from "./kernel/containmentWasm";

interface Kernel {
  memory: WebAssembly.Memory;
  heapBase: number;
  supplierComparisons: (job: number) => void;
  workSize: (longest: number) => number;
}

/** The kernel once loaded; null when it cannot run here (yet); undefined until first asked for. */
let loaded: Kernel | null | undefined;

function instantiate(module: WebAssembly.Module): Kernel {
  const instance = new WebAssembly.Instance(module, {});
  const exports = instance.exports as {
    memory: WebAssembly.Memory;
    heap_base: () => number;
    supplier_comparisons: (job: number) => void;
    containment_work_size: (longest: number) => number;
  };
  return {
    memory: exports.memory,
    heapBase: exports.heap_base(),
    supplierComparisons: exports.supplier_comparisons,
    workSize: exports.containment_work_size,
  };
}

function kernelBytes(): Uint8Array<ArrayBuffer> {
  const text = atob(containmentWasm);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at += 1) bytes[at] = text.charCodeAt(at);
  return bytes;
}

/**
 * The kernel, or null where it cannot run. It is compiled on first use; a browser that refuses to
 * compile on its main thread gets it compiled in the background, and the matching runs without it
 * until then.
 */
export function containmentKernel(): Kernel | null {
  if (loaded !== undefined) return loaded;
  if (typeof WebAssembly !== "object") return (loaded = null);
  const bytes = kernelBytes();
  if (!WebAssembly.validate(bytes)) return (loaded = null);
  try {
    loaded = instantiate(new WebAssembly.Module(bytes));
  } catch {
    loaded = null;
    WebAssembly.compile(bytes).then(
      (module) => (loaded = instantiate(module)),
      () => undefined,
    );
  }
  return loaded;
}

/** Suppliers the kernel compares: one lane holds up to 32 letters; shorter than 6 never reach a window. */
export function kernelTakesSupplier(length: number): boolean {
  return length >= 6 && length <= 32;
}

/** The pairs of one run, each supplier's a range of the pair lists, its texts ascending. */
export interface SupplierPairs {
  /** Booking texts (letters and digits, codes below 128), in sorted order. */
  texts: readonly Uint8Array[];
  /** Suppliers, letters and digits, each `kernelTakesSupplier`. */
  suppliers: readonly Uint8Array[];
  /** `windowDistanceLimits` of each supplier's length. */
  limits: readonly Int32Array[];
  /** Supplier s has the pairs from `supplierPairs[2s]` to `supplierPairs[2s + 1] − 1`. */
  supplierPairs: Int32Array;
  /** The text of each pair. */
  pairTexts: Int32Array;
  /**
   * In: what the pair's words give (level, plus 8 when they make the supplier sure); out, for the
   * suppliers' pairs: the comparison with the containment (matching.ts, `withContainment`).
   */
  pairComparisons: Int32Array;
}

const JOB_WORDS = 11;

/** Lays the pairs out in the kernel's memory, runs it and reads the comparisons back. */
export function runContainmentKernel(kernel: Kernel, pairs: SupplierPairs): void {
  const { texts, suppliers, limits, supplierPairs, pairTexts, pairComparisons } = pairs;
  let textBytes = 0;
  let longest = 1;
  for (const text of texts) {
    textBytes += text.length;
    longest = Math.max(longest, text.length);
  }
  let supplierBytes = 0;
  for (const supplier of suppliers) supplierBytes += supplier.length;
  const pairCount = pairTexts.length;

  // The job's places, each 16-byte aligned.
  let end = kernel.heapBase;
  const place = (bytes: number) => {
    const at = (end + 15) & ~15;
    end = at + bytes;
    return at;
  };
  const job = place(JOB_WORDS * 4);
  const textCodes = place(textBytes);
  const textStarts = place((texts.length + 1) * 4);
  const supplierCodes = place(supplierBytes);
  const supplierStarts = place((suppliers.length + 1) * 4);
  const supplierLimits = place(suppliers.length * 20 * 4);
  const supplierPairsAt = place(supplierPairs.length * 4);
  const pairTextsAt = place(pairCount * 4);
  const pairComparisonsAt = place(pairCount * 4);
  const work = place(kernel.workSize(longest));
  const missing = end - kernel.memory.buffer.byteLength;
  if (missing > 0) kernel.memory.grow(Math.ceil(missing / 65_536));

  const buffer = kernel.memory.buffer;
  const bytes = new Uint8Array(buffer);
  const words = new Int32Array(buffer);
  let offset = 0;
  for (let index = 0; index < texts.length; index += 1) {
    words[textStarts / 4 + index] = offset;
    bytes.set(texts[index], textCodes + offset);
    offset += texts[index].length;
  }
  words[textStarts / 4 + texts.length] = offset;
  offset = 0;
  for (let index = 0; index < suppliers.length; index += 1) {
    words[supplierStarts / 4 + index] = offset;
    bytes.set(suppliers[index], supplierCodes + offset);
    offset += suppliers[index].length;
    words.set(limits[index], supplierLimits / 4 + index * 20);
  }
  words[supplierStarts / 4 + suppliers.length] = offset;
  words.set(supplierPairs, supplierPairsAt / 4);
  words.set(pairTexts, pairTextsAt / 4);
  words.set(pairComparisons, pairComparisonsAt / 4);
  words.set(
    [texts.length, textCodes, textStarts, suppliers.length, supplierCodes, supplierStarts, supplierLimits, supplierPairsAt, pairTextsAt, pairComparisonsAt, work],
    job / 4,
  );
  kernel.supplierComparisons(job);
  pairComparisons.set(new Int32Array(kernel.memory.buffer, pairComparisonsAt, pairCount));
}

// Edit distance of a short pattern (a supplier's letters and digits) against a text read one
// character at a time (a booking's), bit-parallel: one column of the distance table is held as
// vectors of +1/−1 steps, 32 rows to a word, so each character of the text costs a few word
// operations per 32 pattern letters. Patterns of any length work; both texts must hold only
// characters below code 128 (the matching compares a–z and 0–9 only).

/** A pattern prepared once and compared with many texts. */
export interface CompiledPattern {
  readonly length: number;
  /** Words of 32 rows each, at least one. */
  readonly blocks: number;
  /** For block b and character code c at b * 128 + c: the rows of the block holding c. */
  readonly masks: Int32Array;
  /** The bit of the pattern's last row in its last block. */
  readonly lastRow: number;
  /** Its place in the word: the last row's step is read as a bit, without a branch. */
  readonly lastShift: number;
}

export function compilePattern(pattern: string): CompiledPattern {
  const blocks = Math.max(1, Math.ceil(pattern.length / 32));
  const masks = new Int32Array(blocks * 128);
  for (let row = 0; row < pattern.length; row += 1) {
    masks[(row >>> 5) * 128 + (pattern.charCodeAt(row) & 127)] |= 1 << (row & 31);
  }
  const lastShift = (pattern.length - 1) & 31;
  return { length: pattern.length, blocks, masks, lastRow: 1 << lastShift, lastShift };
}

/** The character codes of a text, so that the loops below read bytes. */
export function textCodes(text: string): Uint8Array {
  const codes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; at += 1) codes[at] = text.charCodeAt(at) & 127;
  return codes;
}

// The vectors of patterns longer than 32 letters, one entry per block; grown as needed. Rows
// above the pattern's length hold garbage that only ever carries upwards, so they start as ones.
let positiveBlocks = new Int32Array(4);
let negativeBlocks = new Int32Array(4);

function resetBlocks(blocks: number): void {
  if (positiveBlocks.length < blocks) {
    positiveBlocks = new Int32Array(blocks * 2);
    negativeBlocks = new Int32Array(blocks * 2);
  }
  positiveBlocks.fill(-1, 0, blocks);
  negativeBlocks.fill(0, 0, blocks);
}

/**
 * One character through all blocks: `firstRowStep` is the top row's step (1 anchored, where the
 * text counts from its first character; 0 unanchored, where a match may begin anywhere). Gives
 * the change of the last row's distance.
 */
function stepBlocks(pattern: CompiledPattern, code: number, firstRowStep: number): number {
  const { blocks, masks } = pattern;
  let carry = firstRowStep;
  for (let block = 0; block < blocks; block += 1) {
    let equal = masks[block * 128 + code];
    const positive = positiveBlocks[block];
    const negative = negativeBlocks[block];
    const verticalX = equal | negative;
    // A step down into this block's first row acts as a match there.
    if (carry < 0) equal |= 1;
    const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
    let horizontalPositive = negative | ~(horizontalX | positive);
    let horizontalNegative = positive & horizontalX;
    const outRow = block === blocks - 1 ? pattern.lastRow : 1 << 31;
    const out = horizontalPositive & outRow ? 1 : horizontalNegative & outRow ? -1 : 0;
    horizontalPositive <<= 1;
    horizontalNegative <<= 1;
    if (carry < 0) horizontalNegative |= 1;
    else if (carry > 0) horizontalPositive |= 1;
    positiveBlocks[block] = horizontalNegative | ~(verticalX | horizontalPositive);
    negativeBlocks[block] = horizontalPositive & verticalX;
    carry = out;
  }
  return carry;
}

/**
 * The least distance of the pattern to a substring of the text's characters `from` to
 * `length - 1` ending at each position k, into `ends[k]` (read forwards), or beginning at each
 * position k (read backwards, with the pattern compiled reversed); gives the least of them all.
 */
export function closestSubstrings(
  pattern: CompiledPattern,
  text: Uint8Array,
  length: number,
  ends: Int32Array,
  backwards = false,
  from = 0,
): number {
  let distance = pattern.length;
  let best = distance;
  const first = backwards ? length - 1 : from;
  const stride = backwards ? -1 : 1;
  const count = Math.max(0, length - from);
  if (pattern.blocks === 1) {
    const { masks, lastShift } = pattern;
    let positive = -1;
    let negative = 0;
    for (let read = 0, at = first; read < count; read += 1, at += stride) {
      const equal = masks[text[at]];
      const verticalX = equal | negative;
      const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
      const horizontalPositive = negative | ~(horizontalX | positive);
      const horizontalNegative = positive & horizontalX;
      distance += ((horizontalPositive >>> lastShift) & 1) - ((horizontalNegative >>> lastShift) & 1);
      const shiftedPositive = horizontalPositive << 1;
      positive = (horizontalNegative << 1) | ~(verticalX | shiftedPositive);
      negative = shiftedPositive & verticalX;
      ends[at] = distance;
      if (distance < best) best = distance;
    }
    return best;
  }
  resetBlocks(pattern.blocks);
  for (let read = 0, at = first; read < count; read += 1, at += stride) {
    distance += stepBlocks(pattern, text[at], 0);
    ends[at] = distance;
    if (distance < best) best = distance;
  }
  return best;
}

/**
 * The plain edit distance of the pattern to the first n characters read from `text[from]` on,
 * forwards or backwards (with the pattern compiled reversed), for every n from 1 to `count`, into
 * `distances[n - 1]`.
 */
export function prefixDistances(
  pattern: CompiledPattern,
  text: Uint8Array,
  from: number,
  count: number,
  distances: Int32Array,
  backwards = false,
): void {
  let distance = pattern.length;
  const stride = backwards ? -1 : 1;
  if (pattern.blocks === 1) {
    const { masks, lastShift } = pattern;
    let positive = -1;
    let negative = 0;
    for (let read = 0, at = from; read < count; read += 1, at += stride) {
      const equal = masks[text[at]];
      const verticalX = equal | negative;
      const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
      const horizontalPositive = negative | ~(horizontalX | positive);
      const horizontalNegative = positive & horizontalX;
      distance += ((horizontalPositive >>> lastShift) & 1) - ((horizontalNegative >>> lastShift) & 1);
      // The top row counts the characters read: a step of +1 into the first row.
      const shiftedPositive = (horizontalPositive << 1) | 1;
      positive = (horizontalNegative << 1) | ~(verticalX | shiftedPositive);
      negative = shiftedPositive & verticalX;
      distances[read] = distance;
    }
    return;
  }
  resetBlocks(pattern.blocks);
  for (let read = 0, at = from; read < count; read += 1, at += stride) {
    distance += stepBlocks(pattern, text[at], 1);
    distances[read] = distance;
  }
}

/**
 * `closestSubstrings` forwards that keeps its columns for the text it read last, so that the
 * next text resumes after the prefix both share: booking texts often begin alike ("SEPA
 * LASTSCHRIFT …", "KARTENZAHLUNG RE-…"), and each supplier is compared with many of them.
 * Texts are read in sorted order, so a later text shares no more of a text's beginning than the
 * text after it does: the columns are kept only that far, and the rest of a pass writes just its
 * distances.
 */
export interface ResumableScan {
  /** The text read last, null when its columns are not kept (patterns over 32 letters). */
  text: Uint8Array | null;
  /** How many of its first positions the columns below hold. */
  kept: number;
  /** The first position whose distance counts for the least one (`lowest`, `closestEnd`). */
  readonly firstEnd: number;
  positive: Int32Array;
  negative: Int32Array;
  /** The least distance of a substring ending at each position of the text read last. */
  ends: Int32Array;
  /** The least of `ends` from `firstEnd` up to each position, and the first position holding it. */
  lowest: Int32Array;
  lowestAt: Int32Array;
  /** After a pass: the first position from `firstEnd` on holding the least distance, −1 when none. */
  closestEnd: number;
}

/** A scan for texts of up to `capacity` characters (it grows for longer ones). */
export function makeResumableScan(capacity: number, firstEnd = 0): ResumableScan {
  const size = Math.max(1, capacity);
  return {
    text: null,
    kept: 0,
    firstEnd,
    positive: new Int32Array(size),
    negative: new Int32Array(size),
    ends: new Int32Array(size),
    lowest: new Int32Array(size),
    lowestAt: new Int32Array(size),
    closestEnd: -1,
  };
}

function growScan(scan: ResumableScan, length: number): void {
  const grow = (array: Int32Array) => {
    const larger = new Int32Array(Math.max(length, array.length * 2));
    larger.set(array);
    return larger;
  };
  scan.positive = grow(scan.positive);
  scan.negative = grow(scan.negative);
  scan.ends = grow(scan.ends);
  scan.lowest = grow(scan.lowest);
  scan.lowestAt = grow(scan.lowestAt);
}

/** How many characters two texts share at their beginning, counted up to `most`. */
export function sharedPrefixLength(a: Uint8Array, b: Uint8Array, most = Infinity): number {
  const limit = Math.min(a.length, b.length, most);
  let shared = 0;
  while (shared < limit && a[shared] === b[shared]) shared += 1;
  return shared;
}

/** The least of `ends` from `firstEnd` on into `scan.closestEnd` (its first position); gives it. */
function closestFrom(scan: ResumableScan, length: number, worst: number): number {
  const ends = scan.ends;
  let best = worst + 1;
  let bestAt = -1;
  for (let at = scan.firstEnd; at < length; at += 1) {
    if (ends[at] < best) {
      best = ends[at];
      bestAt = at;
    }
  }
  scan.closestEnd = bestAt;
  return best;
}

/**
 * The least distance of the pattern to a substring of `text` that ends at `scan.firstEnd` or
 * later (pattern length + 1 when none does), with its first end in `scan.closestEnd` and
 * `scan.ends` filled for every position. `previous` and `sharedWithPrevious`, when given, name a
 * text and how much of its beginning `text` shares, so that a scan that read it last need not
 * compare the two again; `keepUpTo` is how much of `text` the next text to be read may share.
 */
export function closestSubstringsResuming(
  pattern: CompiledPattern,
  text: Uint8Array,
  scan: ResumableScan,
  previous: Uint8Array | null = null,
  sharedWithPrevious = 0,
  keepUpTo = text.length,
): number {
  const length = text.length;
  if (scan.ends.length < length) growScan(scan, length);
  if (pattern.blocks !== 1) {
    scan.text = null;
    scan.kept = 0;
    closestSubstrings(pattern, text, length, scan.ends);
    return closestFrom(scan, length, pattern.length);
  }
  const { positive: positives, negative: negatives, ends, lowest, lowestAt, firstEnd } = scan;
  const last = scan.text;
  const shared =
    last === null ? 0 : Math.min(scan.kept, last === previous ? sharedWithPrevious : sharedPrefixLength(last, text, scan.kept));
  const { masks, lastShift } = pattern;
  let positive = shared ? positives[shared - 1] : -1;
  let negative = shared ? negatives[shared - 1] : 0;
  let distance = shared ? ends[shared - 1] : pattern.length;
  let best = shared ? lowest[shared - 1] : pattern.length + 1;
  let bestAt = shared ? lowestAt[shared - 1] : -1;
  const kept = Math.max(shared, Math.min(keepUpTo, length));
  let at = shared;
  for (; at < kept; at += 1) {
    const equal = masks[text[at]];
    const verticalX = equal | negative;
    const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
    const horizontalPositive = negative | ~(horizontalX | positive);
    const horizontalNegative = positive & horizontalX;
    distance += ((horizontalPositive >>> lastShift) & 1) - ((horizontalNegative >>> lastShift) & 1);
    const shiftedPositive = horizontalPositive << 1;
    positive = (horizontalNegative << 1) | ~(verticalX | shiftedPositive);
    negative = shiftedPositive & verticalX;
    if (distance < best && at >= firstEnd) {
      best = distance;
      bestAt = at;
    }
    positives[at] = positive;
    negatives[at] = negative;
    ends[at] = distance;
    lowest[at] = best;
    lowestAt[at] = bestAt;
  }
  for (; at < length; at += 1) {
    const equal = masks[text[at]];
    const verticalX = equal | negative;
    const horizontalX = (((equal & positive) + positive) ^ positive) | equal;
    const horizontalPositive = negative | ~(horizontalX | positive);
    const horizontalNegative = positive & horizontalX;
    distance += ((horizontalPositive >>> lastShift) & 1) - ((horizontalNegative >>> lastShift) & 1);
    const shiftedPositive = horizontalPositive << 1;
    positive = (horizontalNegative << 1) | ~(verticalX | shiftedPositive);
    negative = shiftedPositive & verticalX;
    if (distance < best && at >= firstEnd) {
      best = distance;
      bestAt = at;
    }
    ends[at] = distance;
  }
  scan.text = text;
  scan.kept = kept;
  scan.closestEnd = bestAt;
  return best;
}

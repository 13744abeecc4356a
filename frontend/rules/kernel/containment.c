// How well suppliers appear in booking texts, for many pairs at once: the containment levels of
// rules/matching.ts (`containmentLevel`), computed the same way, step for step and with the same
// floating-point comparisons, so that both give the same level for every pair.
//
// Four suppliers are compared side by side, one to a 32-bit lane: the closest substrings ending
// at each position of a booking text are found for all four in one pass, and a pass over a text
// resumes after the prefix it shares with the text read before it. The closest substrings
// beginning at each position, and the windows at each open pair's closest end, are measured for
// four at a time too; the rest of a pair (the windows of about the supplier's length, worked out
// only where they can lift its level) runs one supplier at a time.
//
// Built with clang for wasm32 with SIMD (scripts/build-kernel.mjs); the caller lays out the job
// in memory as described at `supplier_comparisons`.

#include <stdint.h>
#include <wasm_simd128.h>

typedef uint8_t u8;
typedef int32_t i32;
typedef uint32_t u32;

#define STEPS 4
#define WINDOW_LENGTHS 5
#define LANES 4
/** Added to a comparison's level when the supplier is sure. */
#define SURE 8

static const double SIMILARITY_STEPS[STEPS] = {0.4, 0.6, 0.78, 0.9};

extern u8 __heap_base;

/** Where the caller may lay out its job: everything below is the kernel's stack and data. */
__attribute__((export_name("heap_base"))) i32 heap_base(void) { return (i32)(uintptr_t)&__heap_base; }

/** How many of the steps a similarity reaches: 0 below 0.4, 4 from 0.9 on. */
static i32 level_of(double similarity) {
  i32 level = 0;
  while (level < STEPS && similarity >= SIMILARITY_STEPS[level]) level += 1;
  return level;
}

static i32 max_i32(i32 a, i32 b) { return a > b ? a : b; }
static i32 min_i32(i32 a, i32 b) { return a < b ? a : b; }

/** A pair's comparison from what its words give and its containment's level. */
static i32 with_containment(i32 words, i32 containment) {
  const i32 level = max_i32(words % SURE, containment);
  return level >= 3 || words >= SURE ? level + SURE : level;
}

/** One supplier of a group: its pattern forwards and reversed, and where its windows reach a step. */
typedef struct {
  i32 length;
  u32 last_shift;
  u32 masks[128];
  u32 reversed[128];
  /** `windowDistanceLimits` of matching.ts: at step * WINDOW_LENGTHS + window length − supplier length + 2. */
  const i32* limits;
} Supplier;

/**
 * The plain edit distance of the pattern to the first n characters read from `text[from]` on,
 * forwards (`stride` 1) or backwards (−1, with the reversed pattern), for every n up to `count`.
 */
static void prefix_distances(const u32* masks, i32 length, u32 last_shift, const u8* text, i32 from, i32 count,
                             i32 stride, i32* distances) {
  i32 distance = length;
  u32 positive = ~0u;
  u32 negative = 0;
  for (i32 read = 0, at = from; read < count; read += 1, at += stride) {
    u32 equal = masks[text[at]];
    u32 vertical_x = equal | negative;
    u32 horizontal_x = (((equal & positive) + positive) ^ positive) | equal;
    u32 horizontal_positive = negative | ~(horizontal_x | positive);
    u32 horizontal_negative = positive & horizontal_x;
    distance += (i32)((horizontal_positive >> last_shift) & 1) - (i32)((horizontal_negative >> last_shift) & 1);
    u32 shifted_positive = (horizontal_positive << 1) | 1;
    positive = (horizontal_negative << 1) | ~(vertical_x | shifted_positive);
    negative = shifted_positive & vertical_x;
    distances[read] = distance;
  }
}

/** The best of 1 − distance / longer length over the window lengths `min_length` to `max_length`; −1 when none. */
static double best_of_lengths(const i32* prefixes, i32 supplier_length, i32 min_length, i32 max_length) {
  double best = -1;
  for (i32 length = min_length; length <= max_length; length += 1) {
    double similarity = 1 - (double)prefixes[length - 1] / (double)max_i32(supplier_length, length);
    if (similarity > best) best = similarity;
  }
  return best;
}

/** The similarity of the supplier's windows beginning at `start`. */
static double best_window_from(const Supplier* supplier, const u8* text, i32 length, i32 start, i32 min_length,
                               i32 max_length, i32* prefixes) {
  i32 count = min_i32(length - start, max_length);
  prefix_distances(supplier->masks, supplier->length, supplier->last_shift, text, start, count, 1, prefixes);
  return best_of_lengths(prefixes, supplier->length, min_length, count);
}

/** The similarity of the supplier's windows ending at `end`, measured backwards. */
static double best_window_to(const Supplier* supplier, const u8* text, i32 end, i32 min_length, i32 max_length,
                             i32* prefixes) {
  i32 count = min_i32(end + 1, max_length);
  prefix_distances(supplier->reversed, supplier->length, supplier->last_shift, text, end, count, -1, prefixes);
  return best_of_lengths(prefixes, supplier->length, min_length, count);
}

/** One column of four lanes: the vectors of +1 and −1 steps down the column, and each lane's last row. */
typedef struct {
  v128_t positive;
  v128_t negative;
  v128_t distance;
} LaneColumn;

/**
 * One character through four lanes at once: `equal` holds each lane's rows matching it,
 * `last_rows` each lane's last row, `first_row_step` 1 where the text counts from its first
 * character read (plain edit distance), 0 where a match may begin anywhere.
 */
static inline void step_lanes(LaneColumn* column, v128_t equal, v128_t last_rows, v128_t first_row_step) {
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t positive = column->positive;
  const v128_t negative = column->negative;
  const v128_t vertical_x = wasm_v128_or(equal, negative);
  const v128_t horizontal_x =
      wasm_v128_or(wasm_v128_xor(wasm_i32x4_add(wasm_v128_and(equal, positive), positive), positive), equal);
  const v128_t horizontal_positive = wasm_v128_or(negative, wasm_v128_not(wasm_v128_or(horizontal_x, positive)));
  const v128_t horizontal_negative = wasm_v128_and(positive, horizontal_x);
  // A lane's last row went up where its bit is set in the positive steps, down in the negative.
  const v128_t up = wasm_i32x4_ne(wasm_v128_and(horizontal_positive, last_rows), zero);
  const v128_t down = wasm_i32x4_ne(wasm_v128_and(horizontal_negative, last_rows), zero);
  column->distance = wasm_i32x4_add(wasm_i32x4_sub(column->distance, up), down);
  const v128_t shifted_positive = wasm_v128_or(wasm_i32x4_shl(horizontal_positive, 1), first_row_step);
  column->positive =
      wasm_v128_or(wasm_i32x4_shl(horizontal_negative, 1), wasm_v128_not(wasm_v128_or(vertical_x, shifted_positive)));
  column->negative = wasm_v128_and(shifted_positive, vertical_x);
}

/**
 * The closest substrings beginning at each position of the text read now, for all four lanes,
 * worked out when a pair first needs them: one pass backwards with the reversed suppliers.
 */
typedef struct {
  const u8* text;
  i32 length;
  i32 ready;
  const v128_t* reversed_masks;
  v128_t last_rows;
  v128_t lengths;
  v128_t* begins;
} Beginnings;

static const i32* closest_beginnings(Beginnings* beginnings) {
  if (!beginnings->ready) {
    beginnings->ready = 1;
    LaneColumn column = {wasm_i32x4_splat(-1), wasm_i32x4_splat(0), beginnings->lengths};
    for (i32 at = beginnings->length - 1; at >= 0; at -= 1) {
      step_lanes(&column, beginnings->reversed_masks[beginnings->text[at]], beginnings->last_rows, wasm_i32x4_splat(0));
      beginnings->begins[at] = column.distance;
    }
  }
  return (const i32*)beginnings->begins;
}

/** A pair whose windows are measured: its lane, text length, and what the pass found. */
typedef struct {
  i32 lane;
  i32 pair;
  i32 words;
  i32 reached;
  i32 closest_end;
  i32 min_length;
  i32 max_length;
  double ceiling;
  /** The best similarity of the windows ending at `closest_end`. */
  double closest_windows;
} OpenPair;

/**
 * Whether a pair's level can still rise above the level its words reach, after the pass over its
 * booking text: `ends` holds the closest substring ending at each position (every fourth entry,
 * from the supplier's lane) and `closest_end` the first position from `min_length − 1` on that
 * holds the least of them. Gives 0 when the pair is open, else its containment level (in
 * `*level`). The same reasoning as `containmentLevel` in matching.ts, which explains it.
 */
static i32 settled_before_windows(const Supplier* supplier, i32 length, const i32* ends, OpenPair* pair, i32* level) {
  const i32 supplier_length = supplier->length;
  *level = 0;
  if (supplier_length < 6 || length < 6 || pair->reached >= STEPS || pair->closest_end < 0) return 1;
  pair->min_length = max_i32(6, supplier_length - 2);
  pair->max_length = min_i32(length, supplier_length + 2);
  if (pair->min_length > pair->max_length) return 1;
  const i32 closest = ends[pair->closest_end * LANES];
  if (closest == 0) {
    *level = STEPS;
    return 1;
  }
  pair->ceiling = 1 - (double)closest / (double)(supplier_length + 2);
  return pair->ceiling < SIMILARITY_STEPS[pair->reached];
}

/**
 * The windows ending at each open pair's closest end, measured backwards for all of them at
 * once, one pair to a lane: mostly they hold a pair's best value.
 */
static void measure_closest_windows(const Supplier* suppliers, const u8* text, OpenPair* pairs, i32 count,
                                    v128_t* distances) {
  i32 reads[LANES] = {0, 0, 0, 0};
  i32 last_rows[LANES] = {1, 1, 1, 1};
  i32 lengths[LANES] = {0, 0, 0, 0};
  const u32* masks[LANES];
  i32 longest = 0;
  for (i32 slot = 0; slot < LANES; slot += 1) {
    const OpenPair* pair = &pairs[slot < count ? slot : 0];
    const Supplier* supplier = &suppliers[pair->lane];
    reads[slot] = min_i32(pair->closest_end + 1, pair->max_length);
    masks[slot] = supplier->reversed;
    last_rows[slot] = (i32)(1u << supplier->last_shift);
    lengths[slot] = supplier->length;
    longest = max_i32(longest, reads[slot]);
  }
  const v128_t last_row_vector = wasm_v128_load(last_rows);
  LaneColumn column = {wasm_i32x4_splat(-1), wasm_i32x4_splat(0), wasm_v128_load(lengths)};
  // A lane past its own count reads its last character again; what it finds there is not read.
  const i32 end0 = pairs[0].closest_end, end1 = pairs[count > 1 ? 1 : 0].closest_end;
  const i32 end2 = pairs[count > 2 ? 2 : 0].closest_end, end3 = pairs[count > 3 ? 3 : 0].closest_end;
  for (i32 read = 0; read < longest; read += 1) {
    const v128_t equal = wasm_i32x4_make((i32)masks[0][text[end0 - min_i32(read, reads[0] - 1)]],
                                         (i32)masks[1][text[end1 - min_i32(read, reads[1] - 1)]],
                                         (i32)masks[2][text[end2 - min_i32(read, reads[2] - 1)]],
                                         (i32)masks[3][text[end3 - min_i32(read, reads[3] - 1)]]);
    // The top row counts the characters read: a step of +1 into the first row.
    step_lanes(&column, equal, last_row_vector, wasm_i32x4_splat(1));
    distances[read] = column.distance;
  }
  for (i32 slot = 0; slot < count; slot += 1) {
    OpenPair* pair = &pairs[slot];
    const i32 supplier_length = suppliers[pair->lane].length;
    const i32* prefixes = (const i32*)distances + slot;
    double best = -1;
    for (i32 length = pair->min_length; length <= reads[slot]; length += 1) {
      double similarity = 1 - (double)prefixes[(length - 1) * LANES] / (double)max_i32(supplier_length, length);
      if (similarity > best) best = similarity;
    }
    pair->closest_windows = best;
  }
}

/** Whether a window's similarity reaches the step above `*level`; if so, `*level` becomes its level. */
static i32 lifted(double similarity, i32* level) {
  if (similarity < SIMILARITY_STEPS[*level]) return 0;
  *level = level_of(similarity);
  return 1;
}

/** The level of an open pair once the windows ending at its closest end are measured. */
static i32 finish_level(const Supplier* supplier, const u8* text, i32 length, const i32* ends, const OpenPair* pair,
                        i32* prefixes, Beginnings* beginnings) {
#define END(at) ends[(at) * LANES]
  const i32 supplier_length = supplier->length;
  const i32 lane = pair->lane;
  const i32 closest_end = pair->closest_end;
  const i32 min_length = pair->min_length;
  const i32 max_length = pair->max_length;
  const double ceiling = pair->ceiling;
  const i32 starts = length - min_length + 1;

  i32 level = max_i32(pair->reached, level_of(pair->closest_windows));
  if (level == STEPS || ceiling < SIMILARITY_STEPS[level]) return level;

  const i32* limits = supplier->limits;
  i32 limits_at = level * WINDOW_LENGTHS;
  i32 widest_limit = limits[limits_at + max_length - supplier_length + 2];

  const i32 few_ends = length / max_length;
  i32 open_ends = 0;
  i32 first_open_end = -1;
  for (i32 end = min_length - 1; end < length && open_ends <= few_ends; end += 1) {
    if (end == closest_end || END(end) > widest_limit) continue;
    open_ends += 1;
    if (first_open_end < 0) first_open_end = end;
  }
  if (open_ends == 0) return level;
  if (open_ends <= few_ends) {
    for (i32 end = first_open_end; end < length; end += 1) {
      if (end == closest_end || END(end) > widest_limit) continue;
      if (lifted(best_window_to(supplier, text, end, min_length, max_length, prefixes), &level)) {
        if (level == STEPS) return level;
        limits_at = level * WINDOW_LENGTHS;
        widest_limit = limits[limits_at + max_length - supplier_length + 2];
      }
    }
    return level;
  }

  i32 last_open_end = length - 1;
  while (last_open_end == closest_end || END(last_open_end) > widest_limit) last_open_end -= 1;
  const i32 first_start = max_i32(0, first_open_end - max_length + 1);
  // The closest substrings beginning at each start, over the whole text: no window comes closer
  // than the one beginning where it begins.
  const i32* begins = closest_beginnings(beginnings) + lane;
  const i32 last_start = min_i32(starts - 1, last_open_end - min_length + 1);
  for (i32 start = first_start; start <= last_start; start += 1) {
    const i32 from_start = begins[start * LANES];
    if (from_start > widest_limit) continue;
    i32 reachable = 0;
    const i32 last_end = min_i32(length, start + max_length) - 1;
    for (i32 end = start + min_length - 1; end <= last_end && !reachable; end += 1) {
      reachable = max_i32(END(end), from_start) <= limits[limits_at + end - start + 1 - supplier_length + 2];
    }
    if (!reachable) continue;
    if (lifted(best_window_from(supplier, text, length, start, min_length, max_length, prefixes), &level)) {
      if (level == STEPS) return level;
      limits_at = level * WINDOW_LENGTHS;
      widest_limit = limits[limits_at + max_length - supplier_length + 2];
    }
  }
  return level;
#undef END
}

/** The columns of the pass over the text read last, four lanes to a vector, one per position. */
typedef struct {
  v128_t* positive;
  v128_t* negative;
  v128_t* ends;
  /** The least end distance from each lane's first counted position up to here, and where it is first. */
  v128_t* lowest;
  v128_t* lowest_at;
} Columns;

/**
 * The closest substrings of the group's suppliers ending at every position of `text`, resumed
 * after the first `shared` positions, which the text read before holds alike.
 */
static void closest_ends(const v128_t* masks, v128_t last_rows, v128_t lengths, v128_t first_ends, const u8* text,
                         i32 length, i32 shared, const Columns* columns) {
  LaneColumn column = {wasm_i32x4_splat(-1), wasm_i32x4_splat(0), lengths};
  v128_t lowest = wasm_i32x4_add(lengths, wasm_i32x4_splat(1));
  v128_t lowest_at = wasm_i32x4_splat(-1);
  if (shared > 0) {
    column.positive = columns->positive[shared - 1];
    column.negative = columns->negative[shared - 1];
    column.distance = columns->ends[shared - 1];
    lowest = columns->lowest[shared - 1];
    lowest_at = columns->lowest_at[shared - 1];
  }
  for (i32 at = shared; at < length; at += 1) {
    step_lanes(&column, masks[text[at]], last_rows, wasm_i32x4_splat(0));
    const v128_t distance = column.distance;
    v128_t position = wasm_i32x4_splat(at);
    v128_t lower = wasm_v128_and(wasm_i32x4_lt(distance, lowest), wasm_i32x4_ge(position, first_ends));
    lowest = wasm_v128_bitselect(distance, lowest, lower);
    lowest_at = wasm_v128_bitselect(position, lowest_at, lower);
    columns->positive[at] = column.positive;
    columns->negative[at] = column.negative;
    columns->ends[at] = distance;
    columns->lowest[at] = lowest;
    columns->lowest_at[at] = lowest_at;
  }
}

static i32 shared_prefix(const u8* a, i32 a_length, const u8* b, i32 b_length) {
  i32 limit = min_i32(a_length, b_length);
  i32 shared = 0;
  while (shared < limit && a[shared] == b[shared]) shared += 1;
  return shared;
}

/** A 4-byte aligned place for `count` entries of `size` bytes after `*next`; moves `*next` on. */
static void* take(u8** next, i32 count, i32 size) {
  uintptr_t at = ((uintptr_t)*next + 15) & ~(uintptr_t)15;
  *next = (u8*)(at + (uintptr_t)count * (uintptr_t)size);
  return (void*)at;
}

/**
 * The supplier comparisons of many supplier/booking-text pairs: the level the words reach, lifted
 * to the containment's level where that is higher, plus 8 where the supplier is sure (from level
 * 3 on, or when the words made it sure). The job, at `job`, is a list of 32-bit numbers, the
 * addresses among them pointing into the same memory:
 *   0 texts: booking texts, 1 text codes (letters and digits below 128), 2 text starts (texts + 1)
 *   3 suppliers, each 6 to 32 characters long; 4 supplier codes, 5 supplier starts (suppliers + 1)
 *   6 supplier limits (20 numbers per supplier)
 *   7 supplier pairs: two numbers per supplier, its first pair and the one after its last
 *   8 pair texts: the text of each pair, ascending within a supplier's pairs
 *   9 pair comparisons: in, what the words of the pair give (level, plus 8 when sure); out, the
 *     comparison
 *   10 work: free memory from here on, at least `containment_work_size` bytes
 */
__attribute__((export_name("supplier_comparisons"))) void supplier_comparisons(const i32* job) {
  const u8* text_codes = (const u8*)(uintptr_t)job[1];
  const i32* text_starts = (const i32*)(uintptr_t)job[2];
  const i32 supplier_count = job[3];
  const u8* supplier_codes = (const u8*)(uintptr_t)job[4];
  const i32* supplier_starts = (const i32*)(uintptr_t)job[5];
  const i32* supplier_limits = (const i32*)(uintptr_t)job[6];
  const i32* supplier_pairs = (const i32*)(uintptr_t)job[7];
  const i32* pair_texts = (const i32*)(uintptr_t)job[8];
  i32* pair_comparisons = (i32*)(uintptr_t)job[9];
  u8* next = (u8*)(uintptr_t)job[10];

  i32 longest = 1;
  for (i32 text = 0; text < job[0]; text += 1) longest = max_i32(longest, text_starts[text + 1] - text_starts[text]);
  v128_t* masks = take(&next, 128, sizeof(v128_t));
  Supplier* suppliers = take(&next, LANES, sizeof(Supplier));
  Columns columns = {
      take(&next, longest, sizeof(v128_t)), take(&next, longest, sizeof(v128_t)), take(&next, longest, sizeof(v128_t)),
      take(&next, longest, sizeof(v128_t)), take(&next, longest, sizeof(v128_t)),
  };
  i32* prefixes = take(&next, longest + 1, sizeof(i32));
  v128_t* window_distances = take(&next, longest + 1, sizeof(v128_t));
  v128_t* reversed_masks = take(&next, 128, sizeof(v128_t));
  Beginnings beginnings = {0, 0, 0, reversed_masks, wasm_i32x4_splat(0), wasm_i32x4_splat(0),
                           take(&next, longest, sizeof(v128_t))};

  for (i32 first = 0; first < supplier_count; first += LANES) {
    const i32 lanes = min_i32(LANES, supplier_count - first);
    i32 last_rows[LANES] = {1, 1, 1, 1};
    i32 lengths[LANES] = {0, 0, 0, 0};
    i32 first_ends[LANES] = {0, 0, 0, 0};
    i32 next_pair[LANES] = {0, 0, 0, 0};
    i32 last_pair[LANES] = {0, 0, 0, 0};
    for (i32 code = 0; code < 128; code += 1) masks[code] = reversed_masks[code] = wasm_i32x4_splat(0);
    for (i32 lane = 0; lane < lanes; lane += 1) {
      const i32 index = first + lane;
      Supplier* supplier = &suppliers[lane];
      const u8* codes = supplier_codes + supplier_starts[index];
      const i32 length = supplier_starts[index + 1] - supplier_starts[index];
      supplier->length = length;
      supplier->last_shift = (u32)(length - 1) & 31;
      supplier->limits = supplier_limits + index * STEPS * WINDOW_LENGTHS;
      for (i32 code = 0; code < 128; code += 1) supplier->masks[code] = supplier->reversed[code] = 0;
      for (i32 row = 0; row < length; row += 1) {
        supplier->masks[codes[row] & 127] |= 1u << row;
        supplier->reversed[codes[length - 1 - row] & 127] |= 1u << row;
      }
      for (i32 code = 0; code < 128; code += 1) {
        ((u32*)&masks[code])[lane] = supplier->masks[code];
        ((u32*)&reversed_masks[code])[lane] = supplier->reversed[code];
      }
      last_rows[lane] = (i32)(1u << supplier->last_shift);
      lengths[lane] = length;
      first_ends[lane] = max_i32(6, length - 2) - 1;
      next_pair[lane] = supplier_pairs[2 * index];
      last_pair[lane] = supplier_pairs[2 * index + 1];
    }
    const v128_t last_row_vector = wasm_v128_load(last_rows);
    const v128_t length_vector = wasm_v128_load(lengths);
    const v128_t first_end_vector = wasm_v128_load(first_ends);
    beginnings.last_rows = last_row_vector;
    beginnings.lengths = length_vector;

    // The group's texts in ascending order, merged from its suppliers' lists.
    const u8* previous = 0;
    i32 previous_length = 0;
    for (;;) {
      i32 text = -1;
      for (i32 lane = 0; lane < lanes; lane += 1) {
        if (next_pair[lane] < last_pair[lane]) {
          const i32 candidate = pair_texts[next_pair[lane]];
          if (text < 0 || candidate < text) text = candidate;
        }
      }
      if (text < 0) break;
      const u8* codes = text_codes + text_starts[text];
      const i32 length = text_starts[text + 1] - text_starts[text];
      const i32 shared = previous ? shared_prefix(previous, previous_length, codes, length) : 0;
      closest_ends(masks, last_row_vector, length_vector, first_end_vector, codes, length, shared, &columns);
      previous = codes;
      previous_length = length;
      beginnings.text = codes;
      beginnings.length = length;
      beginnings.ready = 0;
      OpenPair open[LANES];
      i32 opened = 0;
      for (i32 lane = 0; lane < lanes; lane += 1) {
        const i32 pair = next_pair[lane];
        if (pair >= last_pair[lane] || pair_texts[pair] != text) continue;
        next_pair[lane] = pair + 1;
        OpenPair* candidate = &open[opened];
        candidate->lane = lane;
        candidate->pair = pair;
        candidate->words = pair_comparisons[pair];
        candidate->reached = candidate->words % SURE;
        candidate->closest_end = length > 0 ? ((const i32*)columns.lowest_at)[(length - 1) * LANES + lane] : -1;
        i32 containment;
        if (settled_before_windows(&suppliers[lane], length, (const i32*)columns.ends + lane, candidate, &containment)) {
          pair_comparisons[pair] = with_containment(candidate->words, containment);
        } else {
          opened += 1;
        }
      }
      if (opened == 0) continue;
      measure_closest_windows(suppliers, codes, open, opened, window_distances);
      for (i32 index = 0; index < opened; index += 1) {
        const OpenPair* pair = &open[index];
        const i32 containment = finish_level(&suppliers[pair->lane], codes, length,
                                             (const i32*)columns.ends + pair->lane, pair, prefixes, &beginnings);
        pair_comparisons[pair->pair] = with_containment(pair->words, containment);
      }
    }
  }
}

/** The work memory `supplier_comparisons` needs for texts of up to `longest` characters. */
__attribute__((export_name("containment_work_size"))) i32 containment_work_size(i32 longest) {
  const i32 vectors = 2 * 128 + 7 * max_i32(longest, 1) + 1;
  return vectors * (i32)sizeof(v128_t) + LANES * (i32)sizeof(Supplier) + 2 * (longest + 2) * (i32)sizeof(i32) + 16 * 16;
}

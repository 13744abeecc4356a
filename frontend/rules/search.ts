// The search of every list in the work area: texts are compared in one normalised form (lower
// case, umlauts spelled out, accents dropped, one blank between words), and a query finds an item
// when one of its field texts equals, begins with, contains or resembles the query's words.

// The lists search the same field texts again on every keystroke; their search forms are kept
// here, so a keystroke over a month of receipts normalises only the query. The memory is emptied
// whole when it grows past its bound, which a page of lists never comes near.
const NORMALIZED_LIMIT = 100_000;
const normalized = new Map<string, string>();

/** Search form of a text: "Müller & Söhne GmbH" gives "mueller soehne gmbh". */
export function normalizeSearchText(text: string | null | undefined): string {
  const source = text ?? "";
  const known = normalized.get(source);
  if (known !== undefined) return known;
  if (normalized.size >= NORMALIZED_LIMIT) normalized.clear();
  const result = searchForm(source);
  normalized.set(source, result);
  return result;
}

const wordLists = new Map<string, string[]>();

/** The words of a search form, kept like the forms themselves. */
function wordsOf(field: string): string[] {
  const known = wordLists.get(field);
  if (known) return known;
  if (wordLists.size >= NORMALIZED_LIMIT) wordLists.clear();
  const words = field.split(" ");
  wordLists.set(field, words);
  return words;
}

function searchForm(text: string): string {
  return (
    text
      // Composed first, so that a "ü" typed as "u" + combining diaeresis is spelled out like "ü".
      .normalize("NFC")
      .toLowerCase()
      .replace(/ä/g, "ae")
      .replace(/ö/g, "oe")
      .replace(/ü/g, "ue")
      .replace(/ß/g, "ss")
      .normalize("NFD")
      .replace(/\p{M}/gu, "")
      .replace(/[^a-z0-9]+/g, " ")
      .trim()
  );
}

/**
 * Edit distance (insertions, deletions, substitutions) of two texts, in two rows of
 * `b.length + 1` cells.
 */
export function levenshtein(a: string, b: string): number {
  if (a === b) return 0;
  if (!a.length) return b.length;
  if (!b.length) return a.length;
  let previous = new Uint32Array(b.length + 1);
  let current = new Uint32Array(b.length + 1);
  for (let j = 0; j <= b.length; j += 1) previous[j] = j;
  for (let i = 1; i <= a.length; i += 1) {
    current[0] = i;
    const charA = a.charCodeAt(i - 1);
    for (let j = 1; j <= b.length; j += 1) {
      const substitution = previous[j - 1] + (charA === b.charCodeAt(j - 1) ? 0 : 1);
      current[j] = Math.min(substitution, previous[j] + 1, current[j - 1] + 1);
    }
    [previous, current] = [current, previous];
  }
  return previous[b.length];
}

export interface FuzzySearchResult<T> {
  item: T;
  /** 0 to 100. */
  score: number;
  /** The field text that matched best, as the item holds it. */
  matchedText: string;
}

/** A field value as `fuzzySearch` takes it; absent values are skipped, numbers are read as their text. */
export type SearchFieldValue = string | number | null | undefined;

/** The least score an item needs to be listed. */
export const FUZZY_SEARCH_MIN_SCORE = 55;

/** True when the characters of `token` appear in `word` in the same order (gaps allowed). */
function appearsInOrder(token: string, word: string): boolean {
  let position = 0;
  for (const char of token) {
    position = word.indexOf(char, position);
    if (position < 0) return false;
    position += 1;
  }
  return true;
}

function wordScore(token: string, word: string): number {
  if (word === token) return 100;
  if (word.startsWith(token)) return 90;
  if (word.includes(token)) return 84;
  const longer = Math.max(token.length, word.length);
  // The distance is at least the difference in length: when even that leaves the words too far
  // apart, the distance itself need not be computed (most words of a list are such words).
  if ((longer - Math.abs(token.length - word.length)) / longer >= 0.74) {
    const similarity = (longer - levenshtein(token, word)) / longer;
    if (similarity >= 0.86) return 82;
    if (similarity >= 0.74) return 72;
  }
  if (token.length >= 4 && appearsInOrder(token, word)) return 64;
  return 0;
}

function tokenScore(token: string, field: string, words: string[]): number {
  let best = field.includes(token) ? 80 : 0;
  for (const word of words) best = Math.max(best, wordScore(token, word));
  return best;
}

function fieldScore(field: string, query: string, tokens: string[]): number {
  if (field === query) return 100;
  if (field.startsWith(query)) return 98;
  if (field.includes(query)) return 95;
  const words = wordsOf(field);
  if (tokens.every((token) => words.includes(token))) return 92;
  if (tokens.every((token) => field.includes(token))) return 88;
  const scores = tokens.map((token) => tokenScore(token, field, words));
  const mean = scores.reduce((sum, score) => sum + score, 0) / scores.length;
  // A query of several words in which one word finds nothing is a weak hit at best.
  return tokens.length > 1 && scores.includes(0) ? Math.min(mean, 74) : mean;
}

/**
 * The items that a query finds, best first (equal scores keep the list order), each with its
 * score and the field text that matched. An empty query finds every item in list order with the
 * score 0.
 */
export function fuzzySearch<T>(
  items: readonly T[],
  query: string,
  fieldsOf: (item: T) => readonly SearchFieldValue[],
): FuzzySearchResult<T>[] {
  const normalizedQuery = normalizeSearchText(query);
  if (!normalizedQuery) return items.map((item) => ({ item, score: 0, matchedText: "" }));
  const tokens = normalizedQuery.split(" ");
  const results: FuzzySearchResult<T>[] = [];
  for (const item of items) {
    let bestScore = -1;
    let matchedText = "";
    for (const value of fieldsOf(item)) {
      if (value === null || value === undefined) continue;
      const text = String(value);
      const normalized = normalizeSearchText(text);
      if (!normalized) continue;
      // Rounded per field: the matched text is the first field with the item's (rounded) score.
      const score = Math.round(fieldScore(normalized, normalizedQuery, tokens));
      if (score > bestScore) {
        bestScore = score;
        matchedText = text;
      }
    }
    if (bestScore >= FUZZY_SEARCH_MIN_SCORE) results.push({ item, score: bestScore, matchedText });
  }
  // Array.prototype.sort is stable: equal scores stay in list order.
  return results.sort((a, b) => b.score - a.score);
}

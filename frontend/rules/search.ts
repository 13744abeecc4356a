// The search of every list in the work area: texts are compared in one normalised form (lower
// case, umlauts spelled out, accents dropped, one blank between words), and a query finds an item
// when one of its field texts equals, begins with, contains or resembles the query's words.

// The lists search the same field texts again on every keystroke; each text is kept here with
// its search form, its words and its score for the query searched last, so a keystroke over a
// month of receipts normalises only the query and scores each distinct text and word once. The
// memory is emptied whole when it grows past its bound, which a page of lists never comes near.
const NORMALIZED_LIMIT = 100_000;

/** A field text as the search keeps it. */
interface SearchText {
  readonly source: string;
  readonly form: string;
  /** The words of the search form, split when the text is first scored. */
  words: SearchWord[] | null;
  scoredFor: QueryScores | null;
  /** Rounded; valid for `scoredFor`. */
  score: number;
}

/** A word of search forms, one for every text that holds it. */
interface SearchWord {
  readonly text: string;
  scoredFor: QueryScores | null;
  /** Per token of the query, valid for `scoredFor`. */
  readonly scores: number[];
}

const texts = new Map<string, SearchText>();
const numberTexts = new Map<number, SearchText>();
const words = new Map<string, SearchWord>();

function searchTextOf(source: string): SearchText {
  let known = texts.get(source);
  if (known === undefined) {
    if (texts.size >= NORMALIZED_LIMIT) texts.clear();
    known = { source, form: searchForm(source), words: null, scoredFor: null, score: 0 };
    texts.set(source, known);
  }
  return known;
}

/** Numbers are searched as their text. */
function searchNumberOf(value: number): SearchText {
  let known = numberTexts.get(value);
  if (known === undefined) {
    if (numberTexts.size >= NORMALIZED_LIMIT) numberTexts.clear();
    known = searchTextOf(String(value));
    numberTexts.set(value, known);
  }
  return known;
}

/** Search form of a text: "Müller & Söhne GmbH" gives "mueller soehne gmbh". */
export function normalizeSearchText(text: string | null | undefined): string {
  return searchTextOf(text ?? "").form;
}

function wordsOf(text: SearchText): SearchWord[] {
  if (text.words === null) {
    if (words.size >= NORMALIZED_LIMIT) words.clear();
    text.words = text.form.split(" ").map((word) => {
      let known = words.get(word);
      if (known === undefined) {
        known = { text: word, scoredFor: null, scores: [] };
        words.set(word, known);
      }
      return known;
    });
  }
  return text.words;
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
  for (let index = 0; index < token.length; index += 1) {
    position = word.indexOf(token[index], position);
    if (position < 0) return false;
    position += 1;
  }
  return true;
}

// Rows of the bounded edit distance, grown to the longest word met so far.
let previousRow = new Uint32Array(64);
let currentRow = new Uint32Array(64);

/**
 * The edit distance of two texts when it is at most `limit`; otherwise some number above `limit`.
 * The least cell of a row never shrinks in the rows below it, so once a whole row lies above the
 * limit the distance does too and the rest need not be computed.
 */
function boundedDistance(a: string, b: string, limit: number): number {
  if (previousRow.length <= b.length) {
    previousRow = new Uint32Array(b.length + 1);
    currentRow = new Uint32Array(b.length + 1);
  }
  let previous = previousRow;
  let current = currentRow;
  for (let j = 0; j <= b.length; j += 1) previous[j] = j;
  for (let i = 1; i <= a.length; i += 1) {
    current[0] = i;
    let rowLeast = i;
    const charA = a.charCodeAt(i - 1);
    for (let j = 1; j <= b.length; j += 1) {
      const substitution = previous[j - 1] + (charA === b.charCodeAt(j - 1) ? 0 : 1);
      const deletion = previous[j] + 1;
      const insertion = current[j - 1] + 1;
      const cell = substitution < deletion ? (substitution < insertion ? substitution : insertion) : deletion < insertion ? deletion : insertion;
      current[j] = cell;
      if (cell < rowLeast) rowLeast = cell;
    }
    if (rowLeast > limit) return limit + 1;
    const swap = previous;
    previous = current;
    current = swap;
  }
  return previous[b.length];
}

/**
 * The greatest edit distance at which two words, the longer of them `longer` characters long, are
 * still similar enough (similarity 0.74), found with the very comparison the score makes.
 */
const similarLimits: number[] = [];
function similarLimit(longer: number): number {
  let limit = similarLimits[longer];
  if (limit === undefined) {
    limit = -1;
    while (limit < longer && (longer - (limit + 1)) / longer >= 0.74) limit += 1;
    similarLimits[longer] = limit;
  }
  return limit;
}

function wordScore(token: string, word: string): number {
  if (word === token) return 100;
  if (word.startsWith(token)) return 90;
  if (word.includes(token)) return 84;
  const longer = Math.max(token.length, word.length);
  // The distance is at least the difference in length: when even that leaves the words too far
  // apart, the distance itself need not be computed (most words of a list are such words).
  if ((longer - Math.abs(token.length - word.length)) / longer >= 0.74) {
    const similarity = (longer - boundedDistance(token, word, similarLimit(longer))) / longer;
    if (similarity >= 0.86) return 82;
    if (similarity >= 0.74) return 72;
  }
  if (token.length >= 4 && appearsInOrder(token, word)) return 64;
  return 0;
}

/**
 * A query being searched: a list holds the same field texts and words many times over (partners,
 * booking texts, states, dates), and each is scored once per query, where it is kept.
 */
class QueryScores {
  readonly query: string;
  private readonly tokens: string[];

  constructor(query: string) {
    this.query = query;
    this.tokens = query.split(" ");
  }

  /** The text's score, rounded. */
  scoreOf(text: SearchText): number {
    if (text.scoredFor !== this) {
      text.score = Math.round(this.fieldScore(text));
      text.scoredFor = this;
    }
    return text.score;
  }

  private fieldScore(text: SearchText): number {
    const { query, tokens } = this;
    const field = text.form;
    if (field === query) return 100;
    if (field.startsWith(query)) return 98;
    if (field.includes(query)) return 95;
    const fieldWords = wordsOf(text);
    if (tokens.every((token) => fieldWords.some((word) => word.text === token))) return 92;
    if (tokens.every((token) => field.includes(token))) return 88;
    let sum = 0;
    let missing = false;
    for (let index = 0; index < tokens.length; index += 1) {
      const score = this.tokenScore(index, field, fieldWords);
      sum += score;
      if (score === 0) missing = true;
    }
    const mean = sum / tokens.length;
    // A query of several words in which one word finds nothing is a weak hit at best.
    return tokens.length > 1 && missing ? Math.min(mean, 74) : mean;
  }

  private tokenScore(index: number, field: string, fieldWords: SearchWord[]): number {
    const token = this.tokens[index];
    let best = field.includes(token) ? 80 : 0;
    for (let position = 0; position < fieldWords.length && best < 100; position += 1) {
      const word = fieldWords[position];
      if (word.scoredFor !== this) {
        word.scoredFor = this;
        word.scores.length = 0;
      }
      let score = word.scores[index];
      if (score === undefined) {
        score = wordScore(token, word.text);
        word.scores[index] = score;
      }
      if (score > best) best = score;
    }
    return best;
  }
}

// The query searched last: the lists search the same query again whenever their bookings or
// receipts change, and every list on the page the same query.
let lastScores: QueryScores | null = null;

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
  if (lastScores?.query !== normalizedQuery) lastScores = new QueryScores(normalizedQuery);
  const scores = lastScores;
  const results: FuzzySearchResult<T>[] = [];
  for (const item of items) {
    let bestScore = -1;
    let matchedText = "";
    for (const value of fieldsOf(item)) {
      if (value === null || value === undefined) continue;
      const text = typeof value === "number" ? searchNumberOf(value) : searchTextOf(typeof value === "string" ? value : String(value));
      if (!text.form) continue;
      // Rounded per field: the matched text is the first field with the item's (rounded) score.
      const score = scores.scoreOf(text);
      if (score > bestScore) {
        bestScore = score;
        matchedText = text.source;
      }
    }
    if (bestScore >= FUZZY_SEARCH_MIN_SCORE) results.push({ item, score: bestScore, matchedText });
  }
  // Array.prototype.sort is stable: equal scores stay in list order.
  return results.sort((a, b) => b.score - a.score);
}

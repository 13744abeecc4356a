// The list search as it scored before field texts and words were scored once per query: kept
// unchanged as the reference the faster search must give again, hit for hit.

import { levenshtein, type FuzzySearchResult, type SearchFieldValue } from "../search";

const MIN_SCORE = 55;

function normalizeSearchText(text: string | null | undefined): string {
  return (text ?? "")
    .normalize("NFC")
    .toLowerCase()
    .replace(/ä/g, "ae")
    .replace(/ö/g, "oe")
    .replace(/ü/g, "ue")
    .replace(/ß/g, "ss")
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^a-z0-9]+/g, " ")
    .trim();
}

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
  const words = field.split(" ");
  if (tokens.every((token) => words.includes(token))) return 92;
  if (tokens.every((token) => field.includes(token))) return 88;
  const scores = tokens.map((token) => tokenScore(token, field, words));
  const mean = scores.reduce((sum, score) => sum + score, 0) / scores.length;
  return tokens.length > 1 && scores.includes(0) ? Math.min(mean, 74) : mean;
}

export function referenceFuzzySearch<T>(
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
      const score = Math.round(fieldScore(normalized, normalizedQuery, tokens));
      if (score > bestScore) {
        bestScore = score;
        matchedText = text;
      }
    }
    if (bestScore >= MIN_SCORE) results.push({ item, score: bestScore, matchedText });
  }
  return results.sort((a, b) => b.score - a.score);
}

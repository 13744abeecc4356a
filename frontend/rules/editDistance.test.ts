// The passes give the distances of the textbook table, for patterns filling a word up to its sign
// bit and past it, read forwards and backwards; the resumed pass gives what a fresh pass gives,
// whichever text it read before and however much of that text's columns it kept.
import { describe, expect, it } from "vitest";
import {
  closestSubstrings,
  closestSubstringsResuming,
  compilePattern,
  makeResumableScan,
  prefixDistances,
  sharedPrefixLength,
  textCodes,
} from "./editDistance";
import { levenshtein } from "./search";
import { seededRandom as randomSource } from "./test-support/seededRandom";


describe("prefixDistances and closestSubstrings", () => {
  it.each([1, 7, 31, 32, 33, 64])("agree with the table for a pattern of %i letters", (length) => {
    const random = randomSource(length);
    const letters = (count: number) => Array.from({ length: count }, () => "abc1"[Math.floor(random() * 4)]).join("");
    const reverse = (text: string) => [...text].reverse().join("");
    for (let round = 0; round < 20; round += 1) {
      const pattern = letters(length);
      const text = letters(1 + Math.floor(random() * 70));
      const codes = textCodes(text);
      const forwards = compilePattern(pattern);
      const backwards = compilePattern(reverse(pattern));
      const from = Math.floor(random() * text.length);

      const prefixes = new Int32Array(text.length);
      prefixDistances(forwards, codes, from, text.length - from, prefixes);
      for (let count = 1; count <= text.length - from; count += 1) {
        expect(prefixes[count - 1], `${pattern} against ${text.slice(from, from + count)}`).toBe(levenshtein(pattern, text.slice(from, from + count)));
      }
      prefixDistances(backwards, codes, from, from + 1, prefixes, true);
      for (let count = 1; count <= from + 1; count += 1) {
        expect(prefixes[count - 1], `${pattern} against ${text.slice(from + 1 - count, from + 1)}`).toBe(levenshtein(pattern, text.slice(from + 1 - count, from + 1)));
      }

      const ends = new Int32Array(text.length);
      const least = closestSubstrings(forwards, codes, text.length, ends);
      const expected = Array.from({ length: text.length }, (_, end) =>
        Math.min(...Array.from({ length: end + 2 }, (_, start) => levenshtein(pattern, text.slice(start, end + 1)))),
      );
      expect(Array.from(ends)).toEqual(expected);
      expect(least).toBe(Math.min(length, ...expected));
    }
  });
});

describe("closestSubstringsResuming", () => {
  it.each([
    ["a short pattern", 6, 1],
    ["a pattern of 32 letters", 32, 2],
    ["a pattern past 32 letters", 40, 3],
  ])("matches a fresh pass for %s, texts read in any order with any part of their columns kept", (_name, length, seed) => {
    const random = randomSource(seed);
    // Few letters, so that close substrings and shared beginnings are common.
    const letters = (count: number) => Array.from({ length: count }, () => "abc1"[Math.floor(random() * 4)]).join("");
    const supplier = letters(length);
    const pattern = compilePattern(supplier);
    const firstEnd = Math.max(6, supplier.length - 2) - 1;
    const scan = makeResumableScan(4, firstEnd);
    let previous = textCodes(letters(20));
    let checked = 0;
    for (let round = 0; round < 300; round += 1) {
      // The next text begins like the one before, like one read earlier, or not at all.
      const kept = Math.floor(random() * (previous.length + 1));
      const beginning = random() < 0.7 ? String.fromCharCode(...previous.slice(0, kept)) : "";
      const text = textCodes(beginning + (random() < 0.3 ? supplier.slice(2) : "") + letters(Math.floor(random() * 50)));
      const hint = random() < 0.5;
      const keepUpTo = Math.floor(random() * (text.length + 1));
      const closest = closestSubstringsResuming(
        pattern,
        text,
        scan,
        hint ? previous : null,
        hint ? sharedPrefixLength(previous, text) : 0,
        keepUpTo,
      );

      const ends = new Int32Array(Math.max(1, text.length));
      closestSubstrings(pattern, text, text.length, ends);
      const late = Array.from(ends.subarray(firstEnd, text.length));
      const least = late.length ? Math.min(...late) : supplier.length + 1;
      expect(Array.from(scan.ends.subarray(0, text.length))).toEqual(Array.from(ends.subarray(0, text.length)));
      expect(closest).toBe(least);
      expect(scan.closestEnd).toBe(late.length ? firstEnd + late.indexOf(least) : -1);
      if (late.length) checked += 1;
      if (random() < 0.8) previous = text;
    }
    expect(checked).toBeGreaterThan(100);
  });
});

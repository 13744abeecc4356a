import { describe, expect, it, vi } from "vitest";
import { parseJsonInSlices, parseJsonWithLongTextsInSlices } from "./slicedJson";

const manyItems = Array.from({ length: 1300 }, (_, index) => ({
  id: `r${index}`,
  text: index % 7 ? `Lastschrift "Metro" \\ ${index} [x], {y}: €` : "\\\\",
  nested: [index, { deeper: [index, "]"] }],
}));

describe("parsing big documents a slice at a time", () => {
  it.each([
    ["books with long lists", JSON.stringify({ company: { name: "Café" }, receipts: manyItems, auditLog: [...manyItems].reverse(), note: "x" })],
    ["whitespace everywhere", ` {\n "a" : [ 1 , 2 ,\n 3 ] , "b" : [ ] ,"c":[\n] , "d" : { "e" : [ 4 ] } } `],
    ["a member named __proto__ and keys that need escapes", `{"__proto__":[1,2],"a\\"]b":[{"c":"\\\\"}],"x":null}`],
    ["exactly one piece of items, and one more", JSON.stringify({ a: manyItems.slice(0, 512), b: manyItems.slice(0, 513), c: manyItems.slice(0, 1024) })],
    ["no object outside", JSON.stringify([1, 2, 3])],
    ["a key given twice (the last counts)", `{"a":[1,2],"b":1,"a":{"c":3}}`],
  ])("gives what JSON.parse gives: %s", async (_name, text) => {
    const parsed = await parseJsonInSlices(text);
    expect(parsed).toEqual(JSON.parse(text));
    expect(Object.getPrototypeOf(parsed)).toBe(Object.getPrototypeOf(JSON.parse(text)));
  });

  it.each([`{"a":[1,]}`, `{"a":[1,2}`, `{"a":"open`, `{"a":[1]`, ``, `{"a":1} x`])("fails as JSON.parse fails: %s", async (text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    await expect(parseJsonInSlices(text)).rejects.toThrow(SyntaxError);
  });

  it("tells how far it got, ending with all of it", async () => {
    const shares: number[] = [];
    await parseJsonInSlices(JSON.stringify({ receipts: manyItems }), (share) => shares.push(share));
    expect(shares.at(-1)).toBe(1);
    expect(shares).toEqual([...shares].sort((a, b) => a - b));
  });
});

// Escapes of every kind, written by hand (JSON.stringify would leave most characters as they are):
// a pair of UTF-16 escapes, runs of backslashes, quotes, a "\u" escape of an ASCII letter.
const ESCAPED = String.raw`Caf\u00e9 \ud83d\ude00 \\\" \\\\\" \"x\" \n\t\/ \u0041 ` + "€ plain ";

/** A string literal of over a million characters whose escapes stand at every offset of the pieces it is read in. */
function longLiteral(offset: number): string {
  return `"${"x".repeat(offset)}${ESCAPED.repeat(Math.ceil(1_200_000 / ESCAPED.length))}"`;
}

describe("parsing a reply with long texts a slice at a time", () => {
  it.each([0, 1, 2, 3, 4, 5, 6])("gives what JSON.parse gives with the escapes shifted by %i", async (offset) => {
    const text = `{"ok":true,"value":{"updatedAt":"2026-12-01T10:00:00Z","values":{"ustva-a":${longLiteral(offset)},"b":"kurz","c":[${longLiteral(offset + 3)}, 1, null]}}}`;
    const expected = JSON.parse(text) as unknown;
    const parse = vi.spyOn(JSON, "parse");
    try {
      await expect(parseJsonWithLongTextsInSlices(text)).resolves.toEqual(expected);
      // Read in pieces, not handed to one parse of the whole.
      expect(parse.mock.calls.some(([argument]) => argument === text)).toBe(false);
    } finally {
      parse.mockRestore();
    }
  });

  it.each([
    ["no long text", `{"a":"b","c":[1,2]}`],
    ["a long key", `{${longLiteral(0)}:1,"b":${longLiteral(1)}}`],
    ["a long text alone", longLiteral(2)],
    ["a stored text that looks like a stand-in", `{"a":${longLiteral(0)},"b":"\\u0000abc:0"}`],
  ])("gives what JSON.parse gives: %s", async (_name, text) => {
    await expect(parseJsonWithLongTextsInSlices(text)).resolves.toEqual(JSON.parse(text));
  });

  it.each([
    ["an unknown escape in a long text", `{"a":${longLiteral(0).slice(0, -1)}\\q"}`],
    ["a long text without its end", `{"a":${longLiteral(0).slice(0, -1)}`],
    ["a line break at the end of a long text", `{"a":${longLiteral(0).slice(0, -1)}\n"}`],
    ["a line break amid a long text", `{"a":${longLiteral(0).slice(0, 600_000)}\n${longLiteral(0).slice(1)}}`],
    ["a broken rest around long texts", `{"a":${longLiteral(0)},}`],
  ])("fails as JSON.parse fails: %s", async (_name, text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    await expect(parseJsonWithLongTextsInSlices(text)).rejects.toThrow(SyntaxError);
  });

  it("tells how far it got, ending with all of it", async () => {
    const shares: number[] = [];
    await parseJsonWithLongTextsInSlices(`{"a":${longLiteral(0)}}`, (share) => shares.push(share));
    expect(shares.at(-1)).toBe(1);
    expect(shares).toEqual([...shares].sort((a, b) => a - b));
  });
});

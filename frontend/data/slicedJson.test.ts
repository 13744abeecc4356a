import { describe, expect, it, vi } from "vitest";
import { parseJsonBytesInSlices, parseJsonInSlices, parseJsonWithLongTextsInSlices } from "./slicedJson";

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

describe("reading JSON from its bytes", () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  // Multi-byte characters of two, three and four bytes beside the escapes.
  const MIXED = `${ESCAPED}ä 😀 `;

  it("gives what JSON.parse gives with escapes and multi-byte characters at every place a piece is cut", async () => {
    const pattern = encode(MIXED).byteLength;
    for (let offset = 0; offset < pattern; offset += 1) {
      const long = `"${"x".repeat(offset)}${MIXED.repeat(Math.ceil(1_100_000 / MIXED.length))}"`;
      const text = `{"updatedAt":"1","values":{"ustva-a":${long},"b":"kurz"}}`;
      const read = await parseJsonBytesInSlices(encode(text));
      expect(read.value, `offset ${offset}`).toEqual(JSON.parse(text));
    }
  });

  // Books whose records hold every kind of character a stored text escapes or encodes in several bytes.
  const records = Array.from({ length: 1300 }, (_, index) => ({
    id: `r${index}`,
    supplier: index % 5 ? `Bäckerei "Müller" \\ ${index} [x], {y}: € 😀` : "\ud800 allein \u0001\n\t/",
    amounts: [index, { deeper: ["]", "\\\""] }],
  }));
  const books = JSON.stringify({ company: { name: "Café" }, receipts: records, auditLog: [...records].reverse(), short: [1, 2], note: "x" });

  it("reads a stored document straight from the bytes: the same values, its text in parts, and each piece's bytes as JSON.stringify writes them", async () => {
    const text = JSON.stringify({ updatedAt: "1", values: { "ustva-vardon-data-v1": books, "ustva-x": "1" } });
    const read = await parseJsonBytesInSlices(encode(text), () => {}, (key) => key === "ustva-vardon-data-v1");
    expect(read.value).toEqual(JSON.parse(text));
    expect(read.documents).toHaveLength(1);
    const [document] = read.documents;
    expect(document.holder).toBe((read.value as { values: object }).values);
    expect(document.key).toBe("ustva-vardon-data-v1");
    expect(document.document).toEqual(JSON.parse(books));
    expect(document.parts.join("")).toBe(books);
    // Three pieces of each long list and the short one, read in order.
    expect(document.pieces.map((piece) => piece.items.length)).toEqual([512, 512, 276, 512, 512, 276, 2]);
    for (const piece of document.pieces) {
      expect(JSON.parse(`[${piece.text}]`)).toEqual(piece.items);
      expect(piece.quoted).toEqual(encode(JSON.stringify(piece.text).slice(1, -1)));
    }
  });

  it("keeps no bytes of a piece whose escapes are written otherwise than JSON.stringify writes them, and still reads it", async () => {
    const stored = JSON.stringify({ values: { "ustva-vardon-data-v1": books } });
    // A "/" in the first piece and a letter in the third escaped, as a file written elsewhere may have them.
    const text = stored.replace(String.raw`\\t/`, String.raw`\\t\/`).replace(String.raw`\"r1299\"`, String.raw`\"\u00721299\"`);
    expect(text).not.toBe(stored);
    expect(JSON.parse(text)).toEqual(JSON.parse(stored));
    const read = await parseJsonBytesInSlices(encode(text), () => {}, () => true);
    expect(read.value).toEqual(JSON.parse(stored));
    const pieces = read.documents[0].pieces;
    expect(pieces.map((piece) => piece.quoted !== undefined)).toEqual([false, true, false, true, true, true, true]);
  });

  it("reads a value that holds no document, or a document it does not follow, as a text", async () => {
    for (const inner of ["[1,2,3]", `  ${"x".repeat(70_000)}`, `{"a":[1,2]} \\ ${"y".repeat(70_000)}`, `{"a":"b","a":[${"1,".repeat(40_000)}1]}`]) {
      const text = JSON.stringify({ values: { k: inner } });
      const read = await parseJsonBytesInSlices(encode(text), () => {}, () => true);
      expect(read.value).toEqual(JSON.parse(text));
      expect(read.documents).toEqual([]);
    }
  });

  it.each([
    ["a reply cut off inside the books", JSON.stringify({ values: { "ustva-vardon-data-v1": books } }).slice(0, 150_000)],
    ["an unknown escape in the books", JSON.stringify({ values: { "ustva-vardon-data-v1": books } }).replace("\\\\ 3", "\\q 3")],
    ["a comma too many after the books", `${JSON.stringify({ values: { "ustva-vardon-data-v1": books } }).slice(0, -2)},}}`],
    ["broken books inside a good reply are a text, not an error", null],
  ])("fails as JSON.parse fails: %s", async (_name, text) => {
    if (text === null) {
      const broken = JSON.stringify({ values: { "ustva-vardon-data-v1": books.replace('"auditLog":[', '"auditLog":[,') } });
      const read = await parseJsonBytesInSlices(encode(broken), () => {}, () => true);
      expect(read.value).toEqual(JSON.parse(broken));
      expect(read.documents).toEqual([]);
      return;
    }
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    await expect(parseJsonBytesInSlices(encode(text), () => {}, () => true)).rejects.toThrow(SyntaxError);
  });

  it("reads bytes that are no UTF-8 as a decoding of the whole reads them", async () => {
    const good = encode(JSON.stringify({ values: { "ustva-vardon-data-v1": books } }));
    const bad = new Uint8Array(good.byteLength + 1);
    const at = good.indexOf(0x43); // the "C" of "Café"
    bad.set(good.subarray(0, at));
    bad[at] = 0xff;
    bad.set(good.subarray(at), at + 1);
    const read = await parseJsonBytesInSlices(bad, () => {}, () => true);
    expect(read.value).toEqual(JSON.parse(new TextDecoder().decode(bad)));
  });
});

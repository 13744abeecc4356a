import { describe, expect, it } from "vitest";
import { parseJsonInSlices } from "./slicedJson";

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

import { describe, expect, it } from "vitest";
import { toCsv } from "./csv";

describe("toCsv", () => {
  it("gives the empty text for an empty list", () => {
    expect(toCsv([])).toBe("");
  });

  it("takes the columns from the first record only and leaves missing values empty", () => {
    expect(toCsv([{ a: 1, b: "x" }, { b: "y", c: 2 }])).toBe("a,b\n1,x\n,y");
  });

  it("keeps the first record's field order and writes no final line feed", () => {
    expect(toCsv([{ z: 1, a: 2 }, { a: 3, z: 4 }])).toBe("z,a\n1,2\n4,3");
  });

  it.each([
    ["Müller, Bau", '"Müller, Bau"'],
    ["Bau; Holz", '"Bau; Holz"'],
    ['12"Rohr', '"12""Rohr"'],
    ["Zeile 1\r\nZeile 2", '"Zeile 1\r\nZeile 2"'],
    ["Zeile 1\nZeile 2", '"Zeile 1\nZeile 2"'],
    ["Zeile 1\rZeile 2", '"Zeile 1\rZeile 2"'],
    ["Notiz\r=HYPERLINK(1)", '"Notiz\r=HYPERLINK(1)"'],
    ["  Rand  ", "  Rand  "],
    ["", ""],
  ])("writes the text %j as %j", (text, cell) => {
    expect(toCsv([{ text }])).toBe(`text\n${cell}`);
  });

  it.each([
    [-84.9, "-84.9"],
    [1190, "1190"],
    [12.5, "12.5"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1234567.89, "1234567.89"],
    [1e21, "1000000000000000000000"],
    [1.5e-7, "0.00000015"],
    [-2.5e-7, "-0.00000025"],
    [Number.NaN, ""],
  ])("writes the number %s as %s", (value, cell) => {
    expect(toCsv([{ value }])).toBe(`value\n${cell}`);
  });

  it("quotes and disarms header names like values", () => {
    expect(toCsv([{ "a,b": 1, "=x": 2, "c\rd": 3 }])).toBe(`"a,b",'=x,"c\rd"\n1,2,3`);
  });

  it("writes absent values, null, booleans and lists", () => {
    const records = [{ a: null, b: undefined, c: true, d: false, e: ["x", undefined, 2], f: [] }];
    expect(toCsv(records)).toBe('a,b,c,d,e,f\n,,true,false,"x,,2",');
  });

  it("writes a nested record or a list of records as quoted JSON", () => {
    const records = [{ vat: { rate: 19, net: 100 }, allocations: [{ id: "a1", amount: 5 }] }];
    expect(toCsv(records)).toBe(
      'vat,allocations\n"{""rate"":19,""net"":100}","[{""id"":""a1"",""amount"":5}]"',
    );
  });

  it.each([
    ["=SUMME(A1:A9)", "'=SUMME(A1:A9)"],
    ["+49 170 000000", "'+49 170 000000"],
    ["-Rabatt", "'-Rabatt"],
    ["@Mandant", "'@Mandant"],
    ["\tEingerückt", "'\tEingerückt"],
    ["\rZeile", '"\'\rZeile"'],
    ['=HYPERLINK("x";"y")', '"\'=HYPERLINK(""x"";""y"")"'],
    ["Büro = Miete", "Büro = Miete"],
  ])("disarms the formula text %j as %j", (text, cell) => {
    expect(toCsv([{ text }])).toBe(`text\n${cell}`);
  });

  it("leaves negative numbers alone and disarms a list cell only at its start", () => {
    expect(toCsv([{ amount: -500, tags: ["=a", "-b"], sums: [-1, 2] }])).toBe(
      "amount,tags,sums\n-500,\"'=a,-b\",\"-1,2\"",
    );
  });
});

import { describe, expect, it } from "vitest";
import { fuzzySearch, levenshtein, normalizeSearchText } from "./search";

describe("normalizeSearchText", () => {
  it.each([
    ["Müller & Söhne GmbH", "mueller soehne gmbh"],
    ["ÄRGER Straße", "aerger strasse"],
    ["  Café   Crème  ", "cafe creme"],
    ["Łódź—Kraków", "odz krakow"],
    ["RE-2026/004", "re 2026 004"],
    // "ü" written as "u" and a combining diaeresis reads like the composed letter.
    ["Mu\u0308ller", "mueller"],
    ["---", ""],
    ["", ""],
    [null, ""],
    [undefined, ""],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeSearchText(input)).toBe(expected);
  });
});

describe("levenshtein", () => {
  it.each([
    ["", "", 0],
    ["abc", "", 3],
    ["kitten", "sitting", 3],
    ["mull", "mueller", 3],
    ["roesterei", "roesterai", 1],
  ])("%j to %j is %s", (a, b, expected) => {
    expect(levenshtein(a, b)).toBe(expected);
    expect(levenshtein(b, a)).toBe(expected);
  });
});

describe("fuzzySearch", () => {
  const searchOne = (field: string | number, query: string) =>
    fuzzySearch([field], query, (value) => [value])[0]?.score ?? "dropped";

  it.each([
    ["Kaffee Rösterei GmbH", "kaffee rösterei gmbh", 100],
    ["Kaffee Rösterei GmbH", "Kaffee Rö", 98],
    ["Kaffee Rösterei GmbH", "rösterei gm", 95],
    ["Kaffee Rösterei GmbH", "gmbh kaffee", 92],
    ["Kaffee Rösterei GmbH", "gmb kaff", 88],
    ["Kaffee Rösterei GmbH", "roesterai", 82],
    ["Kaffee", "kafee", 72],
    ["Kaffee", "kafe", 64],
    ["Müller", "mull", 64],
    // Letters in order count only for a token of four characters or more.
    ["Müller", "mul", "dropped"],
    ["Müller", "mlr", "dropped"],
    ["Kaffee", "zucker", "dropped"],
    // Numbers are searched as their text.
    [12.5, "12,5", 100],
  ])("%j searched for %j scores %s", (field, query, expected) => {
    expect(searchOne(field, query)).toBe(expected);
  });

  it("finds Müller by mull with the field text as it is stored", () => {
    const results = fuzzySearch([{ name: "Müller" }], "mull", (item) => [item.name]);
    expect(results).toEqual([{ item: { name: "Müller" }, score: 64, matchedText: "Müller" }]);
  });

  it("caps a query of several words at 74 when one word finds nothing in the field", () => {
    // Three words score 100 each, the fourth 0: the mean of 75 is capped.
    expect(searchOne("Kaffee Rösterei Berlin Mitte", "kaffee rösterei berlin xyzq")).toBe(74);
    // Two words: 100 and 0 give a mean of 50, below the list's threshold.
    expect(searchOne("Kaffee Rösterei", "kaffee xyzq")).toBe("dropped");
  });

  it("returns every item in order with score 0 for an empty query", () => {
    const items = ["b", "a", "c"];
    for (const query of ["", "  ", "--"]) {
      expect(fuzzySearch(items, query, (item) => [item])).toEqual([
        { item: "b", score: 0, matchedText: "" },
        { item: "a", score: 0, matchedText: "" },
        { item: "c", score: 0, matchedText: "" },
      ]);
    }
  });

  it("ranks by the best field, keeps list order on ties and names the first field with the best score", () => {
    const items = [
      { id: 1, fields: ["Bürobedarf Schmidt", "Müller"] },
      { id: 2, fields: [null, undefined, "", "Mueller Bau", "Müller"] },
      { id: 3, fields: ["Müller"] },
      { id: 4, fields: ["Schmidt"] },
    ];
    const results = fuzzySearch(items, "Müller", (item) => item.fields);
    expect(results.map((result) => [result.item.id, result.score, result.matchedText])).toEqual([
      [1, 100, "Müller"],
      [2, 100, "Müller"],
      [3, 100, "Müller"],
    ]);
    const prefix = fuzzySearch(items, "mueller b", (item) => item.fields);
    expect(prefix.map((result) => [result.item.id, result.score, result.matchedText])).toEqual([
      [2, 98, "Mueller Bau"],
    ]);
  });
});

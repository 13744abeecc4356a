import { describe, expect, it } from "vitest";
import { fuzzySearch, levenshtein, normalizeSearchText, type SearchFieldValue } from "./search";
import { referenceFuzzySearch } from "./test-support/referenceSearch";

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

describe("fuzzySearch against the former scoring", () => {
  // A month shaped like a busy one: partners and booking-text words repeat, references, dates and
  // amounts mostly do not, notes on some bookings.
  const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Büroservice", "Steuerbüro"];
  const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Krüger", "Weiß", "Lange", "Mueller"];
  const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "", "OHG"];
  const NOTES = ["Barzahlung Kasse", "Skonto abgezogen", "Rückfrage beim Lieferanten", "", ""];
  const STATES = ["new", "receipt_missing", "cleared", "ignored"];

  function month(size: number) {
    let state = 20261217;
    const random = () => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state / 2147483648;
    };
    const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)];
    return Array.from({ length: size }, (_, index): SearchFieldValue[] => {
      const partner = `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim();
      const reference = `RE-2026-${String(Math.floor(random() * 10000)).padStart(4, "0")}`;
      const amount = Math.round((3 + random() ** 2 * 2500) * 100) / 100;
      const incoming = random() < 0.2;
      return [
        incoming ? `GUTSCHRIFT KUNDE ${pick(NAMES).toUpperCase()} ${reference}` : `SEPA-LASTSCHRIFT ${partner.toUpperCase()} ${reference}`,
        random() < 0.9 ? partner.toUpperCase() : undefined,
        pick(STATES),
        reference,
        random() < 0.5 ? `DE${String(10 ** 19 + index * 7919)}` : null,
        pick(NOTES),
        `2026-12-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
        incoming ? amount : -amount,
      ];
    });
  }

  const typed = (word: string) => Array.from({ length: word.length }, (_, end) => word.slice(0, end + 1));
  const QUERIES = [
    ...typed("müller"),
    ...typed("rösterei"),
    ...typed("sepa lastschrift"),
    ...typed("re-2026-12"),
    "qxjv",
    "mueler",
    "roesterai",
    "kafee",
    "schmitt gmbh",
    "weber xyzq",
    "gutschrift weiss re",
    "baeckerei mueller gmbh co kg",
    "12,5",
    "2026-12-0",
    "-1",
    "cleared",
    "receipt missing",
    "ohg kasse",
    "Skonto",
    "de1000",
    "lrsch",
    "k",
    "zz",
  ];

  it("finds the same items with the same scores, order and matched texts", () => {
    const items = month(600);
    // Two lists searched in turn with the same query, as the pages do.
    const firstHalf = items.slice(0, 300);
    for (const query of QUERIES) {
      for (const list of [items, firstHalf]) {
        expect(fuzzySearch(list, query, (item) => item), query).toEqual(referenceFuzzySearch(list, query, (item) => item));
      }
    }
  });
});

import { describe, expect, it } from "vitest";
import {
  calendarDaysBetween,
  closestSubstringDistance,
  fuzzyContainment,
  scoreReceiptForTransaction,
  suggestReceiptMatches,
  supplierSimilarity,
  type MatchSuggestion,
} from "./matching";
import { levenshtein } from "./search";
import { allocations, booking, receipt } from "./test-support/records";

/** A repeatable random source for the cross-checks. */
function seededRandom(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

describe("supplierSimilarity", () => {
  it.each([
    // Significant words with the umlaut spelled out: kaffee and roesterei, gmbh does not count.
    ["Kaffee Rösterei GmbH", "Lastschrift KAFFEE ROESTEREI 12", 1],
    // Letters only, contained.
    ["Bäckerei Schmitz", "BAECKEREISCHMITZ KARTE 4711", 1],
    // A window one edit away: 1 − 1/16, first window to reach 0.92.
    ["Hornbach Baumarkt", "HORNBAH BAUMARKT FIL 12", 0.9375],
    // Best window below 0.92: 1 − 1/12.
    ["Elektro Maier", "ELEKTRO MAYER KG", 11 / 12],
    ["Druckerei Weber", "Lastschrift Drukerei Webr 55", 6 / 7],
    // Two of five significant words.
    ["Kaffee Rösterei Schmidt Berlin Mitte", "KAFFEE ROESTEREI LASTSCHRIFT", 0.4],
    ["Zeitschriftenverlag", "Überweisung", 0],
    // Shorter than six letters: no fuzzy containment.
    ["Otto", "OTTO", 1],
    ["Ott", "OTTO", 0],
  ])("%j against %j is %s", (supplier, bookingText, expected) => {
    expect(supplierSimilarity(supplier, bookingText)).toBeCloseTo(expected, 10);
  });
});

describe("fuzzyContainment", () => {
  // Window by window, shortest windows first, as the rule reads.
  function windowByWindow(supplier: string, text: string): number {
    if (supplier.length < 6 || text.length < 6) return 0;
    if (text.includes(supplier)) return 1;
    let best = 0;
    for (let length = Math.max(6, supplier.length - 2); length <= Math.min(text.length, supplier.length + 2); length += 1) {
      for (let start = 0; start + length <= text.length; start += 1) {
        const similarity = 1 - levenshtein(supplier, text.slice(start, start + length)) / Math.max(supplier.length, length);
        if (similarity >= 0.92) return similarity;
        best = Math.max(best, similarity);
      }
    }
    return best;
  }

  it("agrees with the window-by-window rule, and its bound with every substring, for suppliers up to 32 letters and beyond", () => {
    const random = seededRandom(7);
    // Few letters, so that near matches are common.
    const text = (length: number) => Array.from({ length }, () => "abcde1"[Math.floor(random() * 6)]).join("");
    for (let round = 0; round < 200; round += 1) {
      const supplier = text(6 + Math.floor(random() * 34));
      const booking = random() < 0.5 ? text(4 + Math.floor(random() * 60)) : text(5) + supplier.slice(1, -1).replace(/a/g, "b") + text(7);
      expect(fuzzyContainment(supplier, booking), `${supplier} in ${booking}`).toBe(windowByWindow(supplier, booking));
      if (round % 4) continue;
      let closest = supplier.length;
      for (let start = 0; start <= booking.length; start += 1) {
        for (let end = start; end <= booking.length; end += 1) {
          closest = Math.min(closest, levenshtein(supplier, booking.slice(start, end)));
        }
      }
      expect(closestSubstringDistance(supplier, booking), `${supplier} in ${booking}`).toBe(closest);
    }
  });
});

describe("scores and sure suppliers from the similarity", () => {
  it("take the same decisions as the exact similarity, also where the dear measure is skipped", () => {
    const random = seededRandom(11);
    const letters = (length: number) => Array.from({ length }, () => "abcdeh"[Math.floor(random() * 6)]).join("");
    const seen = new Set<number>();
    for (let round = 0; round < 400; round += 1) {
      // Every other pair shares the word "hhhh": the word measures then reach 0.33 to 0.5.
      const common = round % 2 ? "hhhh " : "";
      const supplier = common + Array.from({ length: 1 + Math.floor(random() * 2) }, () => letters(3 + Math.floor(random() * 6))).join(" ");
      // Apart from "hhhh" the booking text is one long word, so no other word is shared and a
      // supplier is sure only by its similarity.
      // Letters changed, dropped or put in, more of them from round to round.
      const change = 0.06 * (round % 4);
      const mutated = Array.from(supplier.replace(/hhhh | /g, ""), (char) => {
        const roll = random();
        if (roll < change) return letters(1);
        if (roll < 2 * change) return "";
        return roll < 3 * change ? char + letters(1) : char;
      }).join("");
      // Every fifth booking text has little in common with the supplier.
      const bookingText =
        round % 5 === 4
          ? `${common}uvwxyz${letters(6)}`
          : common + letters(3 + Math.floor(random() * 8)) + mutated + letters(Math.floor(random() * 8));
      const similarity = supplierSimilarity(supplier, bookingText);
      seen.add([0.4, 0.6, 0.78, 0.9].filter((step) => similarity >= step).length);

      const outgoing = booking({ id: "b1", amount: -10, bookingText });
      const scored = scoreReceiptForTransaction(outgoing, receipt({ id: "r1", grossAmount: 10, supplier }));
      expect(scored.score).toBe(60 + (similarity >= 0.9 ? 40 : similarity >= 0.6 ? 25 : 0));
      expect(scored.warnings.includes("Lieferant nicht sicher")).toBe(similarity < 0.4);
      // The amount is not unique (two bookings), so only a sure supplier makes the pair assignable.
      const [first] = suggestReceiptMatches([outgoing, booking({ id: "b2", amount: -10 })], [receipt({ id: "r1", grossAmount: 10, supplier })]);
      expect(first.transactionId === "b1" && first.autoAssignable).toBe(similarity >= 0.78);
    }
    // Every band between the steps was met.
    expect([...seen].sort()).toEqual([0, 1, 2, 3, 4]);
  });
});

describe("calendarDaysBetween", () => {
  it.each([
    ["2026-03-30", "2026-03-27", 3],
    // Across the change to summer time (29 March) and back (25 October).
    ["2026-03-28", "2026-03-30", 2],
    ["2026-10-24", "2026-10-26", 2],
    ["15.03.2026", "2026-03-01", 14],
    ["2026-02-30", "2026-03-01", null],
    ["", "2026-03-01", null],
    ["kein Datum", "2026-03-01", null],
  ])("%j to %j is %s", (a, b, expected) => {
    expect(calendarDaysBetween(a, b)).toBe(expected);
  });
});

describe("scoreReceiptForTransaction", () => {
  const VERY = "Lieferant sehr ähnlich zum Buchungstext";
  const SIMILAR = "Lieferant ähnlich zum Buchungstext";
  const UNSURE = "Lieferant nicht sicher";
  const NEAR_DATE = "Datum in der Nähe";

  // Booking texts whose similarity to the supplier "Druckerei Weber" is 1, 6/7, 0.5 and 0.
  const texts = { very: "DRUCKEREI WEBER", similar: "Drukerei Webr", middle: "Weber Verlag Nord", none: "Miete" };

  it.each([
    [100, "very", 100, ["Betrag gleich", VERY], []],
    [100, "similar", 85, ["Betrag gleich", SIMILAR], []],
    [100, "middle", 60, ["Betrag gleich"], []],
    [100, "none", 60, ["Betrag gleich"], [UNSURE]],
    [101, "very", 80, ["Betrag fast gleich", VERY], []],
    [99, "similar", 65, ["Betrag fast gleich", SIMILAR], []],
    [100.5, "none", 40, ["Betrag fast gleich"], [UNSURE]],
    [101.01, "very", 40, [VERY], ["Abweichender Betrag"]],
    [50, "similar", 25, [SIMILAR], ["Abweichender Betrag"]],
    [50, "none", 0, [], ["Abweichender Betrag", UNSURE]],
  ] as const)("booking of -%s with a %s text scores %s", (amount, text, score, reasons, warnings) => {
    const outgoing = booking({ id: "b1", amount: -amount, bookingText: texts[text] });
    const weber = receipt({ id: "r1", grossAmount: 100, supplier: "Druckerei Weber" });
    expect(scoreReceiptForTransaction(outgoing, weber)).toEqual({
      transactionId: "b1",
      receiptId: "r1",
      score,
      reasons: [...reasons, NEAR_DATE],
      warnings,
    });
  });

  it("compares on cents, so float noise is no difference", () => {
    const outgoing = booking({ id: "b1", amount: -(0.1 + 0.2), bookingText: "DRUCKEREI WEBER" });
    const result = scoreReceiptForTransaction(outgoing, receipt({ id: "r1", grossAmount: 0.3, supplier: "Druckerei Weber" }));
    expect(result.reasons[0]).toBe("Betrag gleich");
  });

  it("compares with the given amount and reads the partner after the booking text", () => {
    const outgoing = booking({ id: "b1", amount: -40, bookingText: "Lastschrift", partner: "Druckerei Weber" });
    const result = scoreReceiptForTransaction(outgoing, receipt({ id: "r1", grossAmount: 100, supplier: "Druckerei Weber" }), 40);
    expect(result.score).toBe(100);
  });

  it.each([
    ["2026-03-15", "Datum in der Nähe"],
    ["2026-03-18", "Datum in der Nähe"],
    ["2026-03-19", "Datum plausibel"],
    ["2026-03-05", "Datum plausibel"],
    ["2026-03-04", "Rechnungsdatum abweichend"],
    ["", "Rechnungsdatum abweichend"],
    ["unleserlich", "Rechnungsdatum abweichend"],
  ])("an invoice date of %j gives the reason %s and adds nothing", (invoiceDate, reason) => {
    const outgoing = booking({ id: "b1", amount: -100, date: "2026-03-15", bookingText: "DRUCKEREI WEBER" });
    const result = scoreReceiptForTransaction(outgoing, receipt({ id: "r1", grossAmount: 100, supplier: "Druckerei Weber", invoiceDate }));
    expect(result.score).toBe(100);
    expect(result.reasons).toEqual(["Betrag gleich", "Lieferant sehr ähnlich zum Buchungstext", reason]);
    expect(result.warnings).toEqual([]);
  });
});

describe("suggestReceiptMatches", () => {
  const pairs = (suggestions: MatchSuggestion[]) =>
    suggestions.map((entry) => [entry.transactionId, entry.receiptId, entry.score, entry.amountDelta, entry.autoAssignable]);

  it("assigns the month's only pair of an amount whatever the supplier says", () => {
    const suggestions = suggestReceiptMatches(
      [booking({ id: "b1", amount: -42.17, bookingText: "Überweisung" }), booking({ id: "other-month", periodId: "2026-04", amount: -42.17 })],
      [
        receipt({ id: "r1", grossAmount: 42.17, supplier: "Zeitschriftenverlag", invoiceDate: "2026-02-01", status: "new" }),
        receipt({ id: "r-other-month", periodId: "2026-02", grossAmount: 42.17 }),
      ],
    );
    expect(suggestions).toEqual([
      {
        transactionId: "b1",
        receiptId: "r1",
        score: 60,
        reasons: ["Betrag gleich", "Rechnungsdatum abweichend", "Einziger gleicher Betrag im Monat"],
        warnings: [],
        amountDelta: 0,
        autoAssignable: true,
      },
    ]);
  });

  it("does not assign an amount that two bookings or two receipts of the month share without a sure supplier", () => {
    const twoBookings = suggestReceiptMatches(
      [booking({ id: "b1", amount: -50, bookingText: "Lastschrift" }), booking({ id: "b2", amount: -50, bookingText: "Lastschrift" })],
      [receipt({ id: "r1", grossAmount: 50, supplier: "Zeitschriftenverlag" })],
    );
    expect(pairs(twoBookings)).toEqual([
      ["b1", "r1", 60, 0, false],
      ["b2", "r1", 60, 0, false],
    ]);
    expect(twoBookings[0].warnings).toEqual(["Lieferant nicht sicher"]);
    expect(twoBookings[0].reasons).toEqual(["Betrag gleich", "Datum in der Nähe"]);

    const twoReceipts = suggestReceiptMatches(
      [booking({ id: "b1", amount: -50, bookingText: "Lastschrift" })],
      [receipt({ id: "r1", grossAmount: 50, supplier: "Zeitschriftenverlag" }), receipt({ id: "r2", grossAmount: 50, supplier: "Buchhandlung" })],
    );
    expect(pairs(twoReceipts)).toEqual([
      ["b1", "r1", 60, 0, false],
      ["b1", "r2", 60, 0, false],
    ]);
  });

  it.each([
    // Similarity 0.4 (two of five significant words) but two words shared.
    ["two shared significant words", "Kaffee Rösterei Schmidt Berlin Mitte", "KAFFEE ROESTEREI LASTSCHRIFT", 60],
    // Similarity 6/7, at least 0.78.
    ["a similarity of at least 0.78", "Druckerei Weber", "Lastschrift Drukerei Webr 55", 85],
    // The only significant word, with five letters or more, is shared.
    ["its only significant word shared", "Schreinerei GmbH", "Überweisung an SCHREINEREI MEIER", 100],
  ])("counts a supplier as sure by %s", (_way, supplier, bookingText, score) => {
    // The amount occurs twice in the month, so only a sure supplier makes a pair assignable.
    const suggestions = suggestReceiptMatches(
      [booking({ id: "b1", amount: -75, bookingText }), booking({ id: "b2", amount: -75, bookingText: "Miete" })],
      [receipt({ id: "r1", grossAmount: 75, supplier })],
    );
    expect(pairs(suggestions)).toEqual([
      ["b1", "r1", score, 0, true],
      ["b2", "r1", 60, 0, false],
    ]);
  });

  it("does not count one shared significant word of several as sure", () => {
    // "Müller Bau" against "Mueller Elektro": similarity 0.7, one of two significant words shared.
    const suggestions = suggestReceiptMatches(
      [booking({ id: "b1", amount: -75, bookingText: "SEPA Lastschrift Mueller Elektro" }), booking({ id: "b2", amount: -75 })],
      [receipt({ id: "r1", grossAmount: 75, supplier: "Müller Bau" })],
    );
    expect(suggestions[0]).toMatchObject({ transactionId: "b1", score: 85, autoAssignable: false, warnings: [] });
  });

  it("assigns a nearly equal amount with a sure supplier and says so", () => {
    const suggestions = suggestReceiptMatches(
      [booking({ id: "b1", amount: -100.5, bookingText: "Lastschrift KAFFEE ROESTEREI 12" })],
      [receipt({ id: "r1", grossAmount: 99.5, supplier: "Kaffee Rösterei GmbH" })],
    );
    expect(suggestions).toEqual([
      {
        transactionId: "b1",
        receiptId: "r1",
        score: 80,
        reasons: ["Betrag fast gleich", "Lieferant sehr ähnlich zum Buchungstext", "Datum in der Nähe", "Fast gleicher Betrag mit sicherem Lieferanten"],
        warnings: [],
        amountDelta: 1,
        autoAssignable: true,
      },
    ]);
  });

  it("keeps only scores of 55 and more", () => {
    const suggestions = suggestReceiptMatches(
      [
        booking({ id: "near-unsure", amount: -20.5, bookingText: "Lastschrift" }),
        booking({ id: "far-very", amount: -300, bookingText: "DRUCKEREI WEBER" }),
        booking({ id: "far-similar", amount: -310, bookingText: "Drukerei Webr" }),
        booking({ id: "near-similar", amount: -61, bookingText: "Drukerei Webr" }),
      ],
      [receipt({ id: "r20", grossAmount: 20, supplier: "Zeitschriftenverlag" }), receipt({ id: "r60", grossAmount: 60, supplier: "Druckerei Weber" })],
    );
    expect(pairs(suggestions)).toEqual([["near-similar", "r60", 65, 1, true]]);
  });

  it("ranks by score, then the smaller difference, then booking and receipt order", () => {
    const suggestions = suggestReceiptMatches(
      [
        booking({ id: "b-near", amount: -10.4, bookingText: "DRUCKEREI WEBER" }),
        booking({ id: "b-equal", amount: -10, bookingText: "Lastschrift" }),
        booking({ id: "b-close", amount: -10.1, bookingText: "DRUCKEREI WEBER" }),
        booking({ id: "b-best", amount: -10, bookingText: "DRUCKEREI WEBER" }),
      ],
      [receipt({ id: "r1", grossAmount: 10, supplier: "Druckerei Weber" }), receipt({ id: "r2", grossAmount: 10, supplier: "Druckerei Weber" })],
    );
    expect(pairs(suggestions)).toEqual([
      ["b-best", "r1", 100, 0, true],
      ["b-best", "r2", 100, 0, true],
      ["b-close", "r1", 80, 0.1, true],
      ["b-close", "r2", 80, 0.1, true],
      ["b-near", "r1", 80, 0.4, true],
      ["b-near", "r2", 80, 0.4, true],
      ["b-equal", "r1", 60, 0, false],
      ["b-equal", "r2", 60, 0, false],
    ]);
  });

  it("compares the open amount of open receipts with outgoing bookings that are not ignored", () => {
    const suggestions = suggestReceiptMatches(
      [
        booking({ id: "b40", amount: -40, bookingText: "DRUCKEREI WEBER" }),
        booking({ id: "ignored", amount: -40, status: "ignored", bookingText: "DRUCKEREI WEBER" }),
        booking({ id: "incoming", amount: 40, bookingText: "DRUCKEREI WEBER" }),
      ],
      [
        receipt({ id: "half", grossAmount: 100, supplier: "Druckerei Weber", bankAllocations: allocations(["b-old", 60]) }),
        receipt({ id: "private", grossAmount: 40, supplier: "Druckerei Weber", status: "not_deductible" }),
        receipt({ id: "paid", grossAmount: 40, supplier: "Druckerei Weber", bankTransactionId: "b-old" }),
      ],
    );
    expect(pairs(suggestions)).toEqual([["b40", "half", 100, 0, true]]);
    expect(suggestions[0].reasons).not.toContain("Einziger gleicher Betrag im Monat");
  });
});

import { describe, expect, it } from "vitest";
import { centsToEuros, formatEuro, formatGermanAmount, formatMoney, parseGermanNumber, round2, sumCents, toCents } from "./money";

describe("toCents", () => {
  it.each([
    [1.005, 101],
    [-1.005, -100],
    [2.675, 268],
    [-2.675, -267],
    [0.125, 13],
    [-0.125, -12],
    [0.1 + 0.2, 30],
    [1190.01 - 1190, 1],
    [-0.004, 0],
    [-0.005, 0],
    [1234567.895, 123456790],
    [-19.99, -1999],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("toCents(%s) = %s", (amount, expected) => {
    expect(Object.is(toCents(amount), expected)).toBe(true);
  });

  it("agrees with round2 on every amount", () => {
    for (let tenth = -20000; tenth <= 20000; tenth += 7) {
      const amount = tenth / 1000;
      expect(centsToEuros(toCents(amount))).toBe(round2(amount));
    }
  });

  it("sums in whole cents, free of binary noise", () => {
    expect(sumCents([0.1, 0.2, 0.3])).toBe(60);
    expect(sumCents(Array.from({ length: 1000 }, () => 0.01))).toBe(1000);
    expect(sumCents([1.005, -1.005])).toBe(1);
    expect(sumCents([])).toBe(0);
  });
});

describe("round2", () => {
  it.each([
    [1.005, 1.01],
    [2.675, 2.68],
    [-1.005, -1],
    [-0.125, -0.12],
    [0.125, 0.13],
    [1.234, 1.23],
    [-2.5, -2.5],
    [0.1 + 0.2, 0.3],
    [1234567.895, 1234567.9],
    [0, 0],
    [1.255, 1.26],
    [1.015, 1.02],
    [4.015, 4.02],
    [10.075, 10.08],
    [-2.675, -2.67],
    [-2.6751, -2.68],
    [0.0049, 0],
    [-0.005, 0],
    [0.005, 0.01],
    [107 / 1.07, 100],
  ])("round2(%s) = %s", (value, expected) => {
    expect(round2(value)).toBe(expected);
  });

  // Compares with exact decimal arithmetic on the typed text: whole cents scaled by 10^decimals.
  it("rounds every typed amount like exact decimal arithmetic would", () => {
    let seed = 20260317;
    const random = (limit: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % limit;
    };
    const failures: string[] = [];
    for (let run = 0; run < 20000; run++) {
      const whole = random(run % 2 === 0 ? 1000 : 100000000);
      const decimals = 3 + random(3);
      let fraction = String(random(10 ** decimals)).padStart(decimals, "0");
      // Half of the cases sit exactly on a half cent, where binary doubles go wrong most often.
      if (run % 3 === 0) fraction = fraction.slice(0, 2) + "5" + "0".repeat(decimals - 3);
      const negative = random(2) === 1;
      const text = `${negative ? "-" : ""}${whole}.${fraction}`;
      const scaled = BigInt(`${whole}${fraction}`);
      const unit = 10n ** BigInt(decimals - 2);
      let cents = scaled / unit;
      const remainder = scaled % unit;
      // Halves go towards plus infinity: up for positive amounts, towards zero for negative ones.
      if (remainder * 2n > unit || (remainder * 2n === unit && !negative)) cents += 1n;
      const expected = (negative && cents !== 0n ? -1 : 1) * Number(cents) / 100;
      const actual = round2(Number(text));
      if (!Object.is(actual, expected + 0)) failures.push(`${text}: ${actual} statt ${expected}`);
    }
    expect(failures.slice(0, 5)).toEqual([]);
  });

  it("never gives minus zero", () => {
    expect(Object.is(round2(-0.001), 0)).toBe(true);
    expect(Object.is(round2(-0), 0)).toBe(true);
  });
});

describe("money texts", () => {
  it.each([
    [1234.56, "1.234,56\u00a0€"],
    [0, "0,00\u00a0€"],
    [-0, "0,00\u00a0€"],
    [-0.001, "0,00\u00a0€"],
    [-0.004, "0,00\u00a0€"],
    [-12.5, "-12,50\u00a0€"],
    [1000000, "1.000.000,00\u00a0€"],
    [999.999, "1.000,00\u00a0€"],
    [Number.NaN, "0,00\u00a0€"],
  ])("formatEuro(%s) = %s", (amount, expected) => {
    expect(formatEuro(amount)).toBe(expected);
  });

  it.each([
    [1.005, "1,01\u00a0€"],
    [-1.005, "-1,00\u00a0€"],
    [-0.004, "0,00\u00a0€"],
    [-1234.565, "-1.234,56\u00a0€"],
  ])("formatMoney rounds with round2 first: %s = %s", (amount, expected) => {
    expect(formatMoney(amount)).toBe(expected);
  });

  it.each([
    [1234.5, "1.234,50"],
    [2.675, "2,68"],
    [-0.001, "0,00"],
    [-987654.321, "-987.654,32"],
    [12, "12,00"],
  ])("formatGermanAmount(%s) = %s", (amount, expected) => {
    expect(formatGermanAmount(amount)).toBe(expected);
  });
});

describe("parseGermanNumber", () => {
  it.each<[string, number | undefined]>([
    ["1.234,56", 1234.56],
    ["1.234", 1234],
    ["1.234.567", 1234567],
    ["1.234,56-", -1234.56],
    ["1 234,56", 1234.56],
    ["1\u00a0234,56", 1234.56],
    ["1\u202f234,56-", -1234.56],
    ["12,50 €", 12.5],
    ["12,50 EUR", 12.5],
    ["- 580,06", -580.06],
    ["+154,00", 154],
    ["12,5", 12.5],
    ["  7,00 ", 7],
    ["-3,20", -3.2],
    ["\u22123,20", -3.2],
    ["1.000.000,01", 1000000.01],
    ["0.5", 0.5],
    ["12.50", 12.5],
    [",5", 0.5],
    ["-0", 0],
    // no number is no number, never another one
    ["1,5.5", undefined],
    ["1.23.456", undefined],
    ["1.234 567,00", undefined],
    ["1,2,3", undefined],
    ["abc", undefined],
    ["", undefined],
    ["   ", undefined],
    ["-", undefined],
    ["€", undefined],
    ["Infinity", undefined],
    ["-Infinity", undefined],
    ["1e3", undefined],
    ["0x10", undefined],
    ["--3,20", undefined],
    ["-3,20-", undefined],
    ["9".repeat(400), undefined],
    [`${"9".repeat(400)},00`, undefined],
    ["NaN", undefined],
  ])("parseGermanNumber(%j) = %s", (input, expected) => {
    expect(parseGermanNumber(input)).toBe(expected);
  });

  it("passes a finite number through and gives absent values as undefined", () => {
    expect(parseGermanNumber(4.2)).toBe(4.2);
    expect(parseGermanNumber(Number.POSITIVE_INFINITY)).toBeUndefined();
    expect(parseGermanNumber(undefined)).toBeUndefined();
    expect(parseGermanNumber(null)).toBeUndefined();
  });
});

import { describe, expect, it } from "vitest";
import { formatEuro, formatGermanAmount, formatMoney, parseGermanNumber, round2 } from "./money";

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
  ])("round2(%s) = %s", (value, expected) => {
    expect(round2(value)).toBe(expected);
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
  it.each([
    ["1.234,56", 1234.56],
    ["1.234", 1.234],
    ["12,5", 12.5],
    ["  7,00 ", 7],
    ["-3,20", -3.2],
    ["1.000.000,01", 1000000.01],
    ["0.5", 0.5],
    [",5", 0.5],
    ["1,2,3", 0],
    ["abc", 0],
    ["", 0],
    ["   ", 0],
    ["Infinity", 0],
    ["-Infinity", 0],
    ["12,50 €", 0],
    ["1e3", 0],
    ["0x10", 0],
    ["1 234,00", 0],
    ["-0", 0],
  ])("parseGermanNumber(%j) = %s", (input, expected) => {
    expect(parseGermanNumber(input)).toBe(expected);
  });

  it("passes a finite number through and treats absent values as 0", () => {
    expect(parseGermanNumber(4.2)).toBe(4.2);
    expect(parseGermanNumber(Number.POSITIVE_INFINITY)).toBe(0);
    expect(parseGermanNumber(undefined)).toBe(0);
    expect(parseGermanNumber(null)).toBe(0);
  });
});

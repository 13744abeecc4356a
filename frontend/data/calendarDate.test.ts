import { describe, expect, it } from "vitest";
import {
  addCalendarDays,
  dayNumber,
  dayOfNumber,
  daysInMonth,
  formatGermanDate,
  germanDateText,
  isoDateText,
  parseDateText,
  parseGermanDate,
  parseIsoDate,
} from "./calendarDate";

describe("reading date texts", () => {
  it.each<[string, string | undefined]>([
    ["29.02.2026", undefined],
    ["29.02.2028", "2028-02-29"],
    ["29.02.2000", "2000-02-29"],
    ["29.02.2100", undefined],
    ["31.04.2026", undefined],
    ["30.04.2026", "2026-04-30"],
    ["5.3.2026", "2026-03-05"],
    ["00.03.2026", undefined],
    ["05.13.2026", undefined],
    ["05.03.26", undefined],
    ["2026-02-29", undefined],
    ["2028-02-29", "2028-02-29"],
    ["2026-04-31", undefined],
    ["2026-00-10", undefined],
    ["2026-2-3", undefined],
    ["2026-03-05T10:00", undefined],
    [" 2026-03-05 ", "2026-03-05"],
    ["", undefined],
    ["morgen", undefined],
  ])("%j reads as %j", (text, expected) => {
    const date = parseDateText(text);
    expect(date && isoDateText(date)).toBe(expected);
  });

  it("takes a two-digit year as one of this century only when asked", () => {
    expect(parseGermanDate("05.03.26")).toBeUndefined();
    expect(parseGermanDate("05.03.26", { shortYear: true })).toEqual({ year: 2026, month: 3, day: 5 });
    expect(parseGermanDate("29.02.26", { shortYear: true })).toBeUndefined();
  });

  it("reads the stored form strictly, without trimming", () => {
    expect(parseIsoDate(" 2026-03-05")).toBeUndefined();
    expect(parseIsoDate(null)).toBeUndefined();
  });

  it("writes both forms with leading zeros", () => {
    const date = { year: 2026, month: 3, day: 5 };
    expect(isoDateText(date)).toBe("2026-03-05");
    expect(germanDateText(date)).toBe("05.03.2026");
  });

  it.each([
    [2028, 2, 29],
    [2026, 2, 28],
    [2100, 2, 28],
    [2026, 4, 30],
    [2026, 12, 31],
    [2026, 13, 0],
    [2026, 0, 0],
  ])("%i-%i has %i days", (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });
});

describe("counting days", () => {
  it("counts from 1970-01-01 as the UTC clock does, on every day of four centuries", () => {
    const start = Date.UTC(1900, 0, 1) / 86_400_000;
    for (let days = start; days < start + 146_097; days += 1) {
      const time = new Date(days * 86_400_000);
      const date = { year: time.getUTCFullYear(), month: time.getUTCMonth() + 1, day: time.getUTCDate() };
      if (dayNumber(date) !== days) expect(dayNumber(date)).toBe(days);
      if (isoDateText(dayOfNumber(days)) !== isoDateText(date)) expect(dayOfNumber(days)).toEqual(date);
    }
  });

  it("adds days across months, leap days and years", () => {
    const after = (text: string, days: number) => isoDateText(addCalendarDays(parseIsoDate(text)!, days));
    expect(after("2028-02-28", 1)).toBe("2028-02-29");
    expect(after("2026-02-28", 1)).toBe("2026-03-01");
    expect(after("2026-12-20", 14)).toBe("2027-01-03");
    expect(after("2026-03-01", -1)).toBe("2026-02-28");
  });
});

describe("formatGermanDate", () => {
  it.each([
    ["2026-03-15", "15.03.2026"],
    [" 2026-03-15 ", "15.03.2026"],
    ["3.4.2026", "03.04.2026"],
    ["03.04.2026", "03.04.2026"],
    ["", "-"],
    ["   ", "-"],
    [undefined, "-"],
    [null, "-"],
    // A point in time shows the local (Berlin) calendar day, across midnight UTC.
    ["2026-03-28T23:30:00.000Z", "29.03.2026"],
    ["2026-10-24T22:00:00.000Z", "25.10.2026"],
    ["kein Datum", "kein Datum"],
    ["2026-02-30", "2026-02-30"],
    ["31.4.2026", "31.4.2026"],
  ])("formatGermanDate(%j) = %s", (input, expected) => {
    expect(formatGermanDate(input)).toBe(expected);
  });
});

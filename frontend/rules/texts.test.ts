import { describe, expect, it } from "vitest";
import { fileKey, formatFileSize, formatGermanDate, formatGermanDateTime } from "./texts";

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
  ])("formatGermanDate(%j) = %s", (input, expected) => {
    expect(formatGermanDate(input)).toBe(expected);
  });
});

describe("formatGermanDateTime", () => {
  it.each([
    ["2026-03-15T09:05:00.000Z", "15.03.2026, 10:05"],
    ["2026-07-01T22:30:00.000Z", "02.07.2026, 00:30"],
    ["gestern", "gestern"],
    ["", ""],
  ])("formatGermanDateTime(%j) = %s (Berlin time)", (input, expected) => {
    expect(formatGermanDateTime(input)).toBe(expected);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "1 KB"],
    [100, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 524288, "5.5 MB"],
  ])("formatFileSize(%s) = %s", (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});

describe("fileKey", () => {
  it("joins name, size and modification time", () => {
    expect(fileKey({ name: "beleg.pdf", size: 2048, lastModified: 1760000000000 })).toBe("beleg.pdf|2048|1760000000000");
  });
});

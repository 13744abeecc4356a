import { describe, expect, it } from "vitest";
import { fileKey, formatFileSize, formatGermanDateTime } from "./texts";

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

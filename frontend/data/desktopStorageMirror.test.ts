import { describe, expect, it } from "vitest";
import { isMirroredKey, mirroredValues } from "./desktopStorageMirror";

describe("mirrored keys", () => {
  it.each([
    ["ustva-vardon-data-v1", true],
    ["ustva-vardon-local-account-data-v1:local-anna-1", true],
    ["tolmek-setup-tour-v1:local-anna-1", true],
    ["tolmek.desktopProviderUrl", true],
    ["tolmek.desktopProviderToken", true],
    ["tolmek.desktopVaultRoot", true],
    ["tolmek.rechnungsvardon.reminderTemplates.v1", false],
    ["tolmek:pending-receipt-edit-id", false],
    ["anderes", false],
  ])("%s: %s", (key, mirrored) => {
    expect(isMirroredKey(key)).toBe(mirrored);
  });

  it("picks the mirrored values in their order", () => {
    expect(
      mirroredValues([
        ["tolmek:x", "1"],
        ["ustva-b", "2"],
        ["ustva-a", "3"],
      ]),
    ).toEqual({ "ustva-b": "2", "ustva-a": "3" });
  });
});

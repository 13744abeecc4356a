import { afterEach, describe, expect, it } from "vitest";
import {
  COLOR_PROFILE_ASSET,
  INTER_BOLD_ASSET,
  INTER_REGULAR_ASSET,
  loadDocumentFonts,
  loadPdfColorProfile,
  setDocumentAssetReader,
} from "./documentAssets";
import { readPackageAsset, usePackageAssets } from "./test-support/packageAssets";

const notFoundPage = new TextEncoder().encode("<!doctype html><title>404</title>".padEnd(200, " "));

describe("document assets", { timeout: 30000 }, () => {
  afterEach(() => setDocumentAssetReader());

  it("gives both fonts and the profile when the files arrive", async () => {
    usePackageAssets();
    const fonts = await loadDocumentFonts();
    expect(fonts?.regular).toEqual(readPackageAsset(INTER_REGULAR_ASSET));
    expect(fonts?.bold).toEqual(readPackageAsset(INTER_BOLD_ASSET));
    expect(await loadPdfColorProfile()).toEqual(readPackageAsset(COLOR_PROFILE_ASSET));
  });

  it.each([
    ["the bold font is missing", [INTER_BOLD_ASSET], {}],
    ["the regular font is an error page", [], { [INTER_REGULAR_ASSET]: notFoundPage }],
  ])("counts the fonts as missing when %s", async (_, missing, replaced) => {
    usePackageAssets(missing, replaced);
    expect(await loadDocumentFonts()).toBeUndefined();
  });

  it.each([
    ["missing", [COLOR_PROFILE_ASSET], {}],
    ["an error page", [], { [COLOR_PROFILE_ASSET]: notFoundPage }],
    ["a font", [], { [COLOR_PROFILE_ASSET]: readPackageAsset(INTER_REGULAR_ASSET) }],
  ])("fails the profile with the German message when it is %s", async (_, missing, replaced) => {
    usePackageAssets(missing, replaced);
    await expect(loadPdfColorProfile()).rejects.toThrow("sRGB-Farbprofil für PDF/A-3 konnte nicht geladen werden.");
  });

  it("reads nothing outside the page without a reader of its own", async () => {
    // Vitest runs without a page origin: the relative fetch fails, which counts as missing.
    expect(await loadDocumentFonts()).toBeUndefined();
    await expect(loadPdfColorProfile()).rejects.toThrow("sRGB-Farbprofil");
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { makeAppData } from "./appData";
import { defaultCompanyProfile } from "./company";
import { logoFileFromDataUrl, logoSize, migrateLogosToVault, prepareLogo } from "./logos";
import type { LocalAttachment, StorageService } from "./storedFiles";
import { installHostStub, removeHostStub } from "./test-support/hostStub";

afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
});

/** A storage service whose `saveFile` answers with an asset address per stored file. */
function vaultService(saveFile: StorageService["saveFile"] = async (file) => attachment(file.name)) {
  return { saveFile: vi.fn(saveFile) } as unknown as StorageService & { saveFile: ReturnType<typeof vi.fn> };
}

function attachment(name: string, dataUrl = `asset://localhost/%2Fhome%2Fanna%2FTOLMEK%2Flogos%2F${name}`): LocalAttachment {
  return { id: `logo-${name}`, kind: "logo", fileName: name, mimeType: "image/png", size: 1, createdAt: "", dataUrl };
}

const bigLogo = (type: string) => `data:${type};base64,${"QUJD".repeat(75001)}`;

describe("logo size", () => {
  it.each([
    [1000, 1000, 260, 260],
    [320, 100, 320, 100],
    [2000, 400, 640, 128],
    [641, 10, 640, 10],
    [5000, 1, 640, 1],
  ])("%i x %i is drawn at %i x %i", (width, height, drawnWidth, drawnHeight) => {
    expect(logoSize(width, height)).toEqual({ width: drawnWidth, height: drawnHeight });
  });
});

describe("logo files from data URLs", () => {
  it.each([
    ["data:image/png;base64,QUJD", "Firmenlogo", "Firmenlogo.png", "image/png"],
    ["data:image/jpeg;base64,QUJD", "  ", "logo.jpg", "image/jpeg"],
    ["data:image/webp;base64,QUJD", undefined, "logo.webp", "image/webp"],
    ["data:image/webp;base64,QUJD", "Logo.PNG", "Logo.PNG", "image/webp"],
    ["data:image/gif;base64,QUJD", "logo.svg.bak", "logo.svg.bak.png", "image/gif"],
    ["data:;base64,QUJD", "logo", "logo.png", "image/png"],
  ])("%s named %j becomes %j of type %s", async (dataUrl, logoFileName, name, type) => {
    const file = logoFileFromDataUrl(dataUrl, logoFileName);
    expect([file?.name, file?.type]).toEqual([name, type]);
    expect(await file?.text()).toBe("ABC");
  });

  it("reads a data URL that is not base64", async () => {
    expect(await logoFileFromDataUrl("data:image/svg+xml,%3Csvg%2F%3E", "logo")?.text()).toBe("<svg/>");
  });
});

describe("moving oversized logos into the data folder", () => {
  it("does nothing outside the desktop window", async () => {
    const service = vaultService();
    const data = makeAppData({ ...defaultCompanyProfile("A"), logoDataUrl: bigLogo("image/png") });
    expect(await migrateLogosToVault(data, service)).toBeUndefined();
    expect(service.saveFile).not.toHaveBeenCalled();
  });

  it("stores each oversized logo once and replaces it by the stored file's address", async () => {
    installHostStub();
    const shared = bigLogo("image/png");
    const small = "data:image/png;base64,QUJD";
    const data = makeAppData({ ...defaultCompanyProfile("A"), logoDataUrl: shared, logoFileName: "haupt.png" });
    data.businesses.push(
      { ...defaultCompanyProfile("B"), id: "business-b", logoDataUrl: small },
      { ...defaultCompanyProfile("C"), id: "business-c", logoDataUrl: bigLogo("image/jpeg"), logoFileName: "" },
    );
    const service = vaultService();

    const migrated = await migrateLogosToVault(data, service);
    expect(service.saveFile.mock.calls.map(([file, kind]) => [file.name, kind])).toEqual([
      ["haupt.png", "logo"],
      ["logo.jpg", "logo"],
    ]);
    expect(migrated?.company.logoDataUrl).toBe(attachment("haupt.png").dataUrl);
    expect(migrated?.businesses.map((business) => business.logoDataUrl)).toEqual([
      attachment("haupt.png").dataUrl,
      small,
      attachment("logo.jpg").dataUrl,
    ]);
    expect(data.company.logoDataUrl).toBe(shared);
  });

  it("leaves a logo that cannot be stored, and gives nothing when no logo changed", async () => {
    installHostStub();
    const data = makeAppData({ ...defaultCompanyProfile("A"), logoDataUrl: bigLogo("image/png") });
    expect(await migrateLogosToVault(data, vaultService(async () => Promise.reject("Datei konnte nicht gespeichert werden: voll")))).toBeUndefined();
    expect(await migrateLogosToVault(data, vaultService(async (file) => attachment(file.name, "data:image/png;base64,QUJD")))).toBeUndefined();
    expect(await migrateLogosToVault(makeAppData(defaultCompanyProfile("A")), vaultService())).toBeUndefined();
  });
});

describe("preparing a picked logo", () => {
  const shows = async () => true;

  it("takes the stored file's address when the data folder keeps the logo", async () => {
    const service = vaultService();
    expect(await prepareLogo(new File(["x"], "Logo.png", { type: "image/png" }), service, shows)).toBe(attachment("Logo.png").dataUrl);
  });

  it("reads a file that does not decode whole as a data URL", async () => {
    vi.stubGlobal("createImageBitmap", async () => Promise.reject(new Error("kein Bild")));
    const service = vaultService(async () => Promise.reject("kein Datenordner"));
    expect(await prepareLogo(new File(["ABC"], "logo.svg", { type: "image/svg+xml" }), service, shows)).toBe("data:image/svg+xml;base64,QUJD");
  });

  it("refuses a file the browser cannot show, and one too large to keep, before anything is stored", async () => {
    const service = vaultService();
    await expect(prepareLogo(new File(["kein Bild"], "logo.png", { type: "image/png" }), service, async () => false)).rejects.toThrow(
      "Das Logo kann nicht als Bild angezeigt werden. Bitte eine Bilddatei (PNG, JPEG, WebP oder SVG) wählen.",
    );
    expect(service.saveFile).not.toHaveBeenCalled();

    vi.stubGlobal("createImageBitmap", async () => Promise.reject(new Error("kein Bitmap")));
    const noFolder = vaultService(async () => Promise.reject("kein Datenordner"));
    const huge = new File(["<svg>" + " ".repeat(300000) + "</svg>"], "logo.svg", { type: "image/svg+xml" });
    await expect(prepareLogo(huge, noFolder, shows)).rejects.toThrow("Das Logo ist zu groß für den Browser-Speicher. Bitte ein kleineres Bild wählen.");
  });
});

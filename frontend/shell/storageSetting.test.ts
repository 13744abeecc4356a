import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeAppData } from "../data/appData";
import { defaultCompanyProfile } from "../data/company";
import { installHostStub, removeHostStub } from "../data/test-support/hostStub";
import { browserStorage } from "../data/browserStorage";
import { memoryStore, seedBrowserStorage } from "../data/test-support/memoryStore";
import { confirmStorageLocation, isCompleteLocalVault, needsStorageChoice } from "./storageSetting";

const KEY = "ustva-vardon-local-account-data-v1:local-anna-1";
const now = () => new Date("2026-03-15T10:00:00.000Z");

beforeEach(() => seedBrowserStorage());
afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
});

function storeWithData() {
  return memoryStore({ [KEY]: JSON.stringify(makeAppData(defaultCompanyProfile("Café Sonne"))) });
}

function storedSetting(store: ReturnType<typeof memoryStore>) {
  return JSON.parse(store.getItem(KEY) ?? "{}").localVault;
}

describe("the first-start storage choice", () => {
  it("counts a setting as complete only when configured with a place that is more than blanks", () => {
    const cases: Array<[unknown, boolean]> = [
      [{ status: "configured", displayPath: "/home/anna/TOLMEK" }, true],
      [{ status: "configured", displayPath: "   " }, false],
      [{ status: "pending", displayPath: "/x" }, false],
      [undefined, false],
    ];
    for (const [setting, complete] of cases) expect(isCompleteLocalVault(setting), JSON.stringify(setting)).toBe(complete);
  });

  it("asks until a choice is stored, and not for data it cannot read", () => {
    const store = storeWithData();
    expect(needsStorageChoice(store, KEY)).toBe(true);
    store.setItem(KEY, "[1]");
    expect(needsStorageChoice(store, KEY)).toBe(false);
  });

  it("stores the fixed texts outside the desktop window", async () => {
    const store = storeWithData();
    expect(await confirmStorageLocation(store, KEY, "recommended", "", now)).toMatchObject({ ok: true });
    expect(storedSetting(store)).toEqual({
      status: "configured",
      mode: "recommended",
      displayPath: "TOLMEK Standardordner auf diesem Rechner",
      configuredAt: "2026-03-15T10:00:00.000Z",
      note: "Desktop: lokaler App-Ordner. Browser: geschützter Browserspeicher.",
    });
    expect(needsStorageChoice(store, KEY)).toBe(false);

    await confirmStorageLocation(store, KEY, "custom", "  Browser-Ordner: Belege ", now);
    expect(storedSetting(store)).toMatchObject({
      mode: "custom",
      displayPath: "Browser-Ordner: Belege",
      note: "Der Ordnerwunsch ist gespeichert. Die echte Ordnerwahl wird in der Desktop-App aktiviert.",
    });
  });

  it("refuses a custom choice without a folder and stores nothing", async () => {
    const store = storeWithData();
    expect(await confirmStorageLocation(store, KEY, "custom", "   ", now)).toEqual({ ok: false, error: "Bitte einen Speicherort eintragen." });
    expect(storedSetting(store)).toBeUndefined();
  });

  it("in the desktop window prepares the folder (no root for the default) and keeps the host's answer", async () => {
    const host = installHostStub({
      prepare_local_vault: (args) => ({
        configured: true,
        root_path: (args.rootPath as string | null) ?? "/home/anna/.local/share/app/TOLMEK",
        folders: [],
        message: "Lokaler TOLMEK-Ordner ist bereit.",
      }),
    });
    const store = storeWithData();
    await confirmStorageLocation(store, KEY, "recommended", "/ignored", now);
    expect(host.argsOf("prepare_local_vault")).toEqual({ rootPath: null });
    expect(storedSetting(store)).toMatchObject({
      mode: "recommended",
      displayPath: "/home/anna/.local/share/app/TOLMEK",
      note: "Lokaler TOLMEK-Ordner ist bereit.",
    });
    expect(browserStorage.getItem("tolmek.desktopVaultRoot")).toBe("/home/anna/.local/share/app/TOLMEK");
  });

  it("keeps the dialog's own text when the host refuses, and stores nothing", async () => {
    installHostStub({
      prepare_local_vault: () => {
        throw "Datenordner konnte nicht angelegt werden: Permission denied";
      },
    });
    const store = storeWithData();
    expect(await confirmStorageLocation(store, KEY, "custom", "/mnt/nas", now)).toEqual({
      ok: false,
      error: "Speicherort konnte nicht gespeichert werden.",
    });
    expect(storedSetting(store)).toBeUndefined();
  });

  it("answers the storage's own text when the write fails", async () => {
    const store = storeWithData();
    store.failWrites = new Error("Der Speicher ist voll.");
    expect(await confirmStorageLocation(store, KEY, "recommended", "", now)).toEqual({ ok: false, error: "Der Speicher ist voll." });
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { readAppData } from "../data/appDataStore";
import { browserStorage, resetBrowserStorage } from "../data/browserStorage";
import { defaultCompanyProfile } from "../data/company";
import { ACCOUNT_DATA_KEY_PREFIX, accountDataKey } from "../data/storageKeys";
import { startFormProblem, submitStartForm } from "./startOperations";

afterEach(() => {
  vi.restoreAllMocks();
  resetBrowserStorage();
});

const company = { ...defaultCompanyProfile(), name: "Werkstatt Sonnenberg" };

describe("the start page's form", () => {
  it("asks for the business name of a new account only", () => {
    expect(startFormProblem("signup", { ...company, name: "  " })).toBe("Bitte mindestens den Firmennamen eintragen.");
    expect(startFormProblem("signin", { ...company, name: "" })).toBe("");
  });

  it("creates the account with its business, signs in with it and refuses a wrong password", async () => {
    const created = await submitStartForm("signup", "katrin@example.de", "geheim-12345", company);
    expect(created).toMatchObject({ ok: true, profileStored: true });
    if (!created.ok) return;
    expect(JSON.stringify(readAppData(browserStorage, accountDataKey(created.session.userId)).data)).toContain("Werkstatt Sonnenberg");

    expect(await submitStartForm("signin", "katrin@example.de", "geheim-12345", company)).toMatchObject({ ok: true });
    const refused = await submitStartForm("signin", "katrin@example.de", "falsch-12345", company);
    expect(refused.ok).toBe(false);
  });

  it("keeps the account when its business data cannot be written, and says the profile is missing", async () => {
    const setItem = browserStorage.setItem.bind(browserStorage);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(browserStorage, "setItem").mockImplementation((key, value, update) => {
      if (String(key).startsWith(ACCOUNT_DATA_KEY_PREFIX)) throw new Error("Speicher voll");
      return setItem(key, value, update);
    });
    const created = await submitStartForm("signup", "jana@example.de", "geheim-12345", company);
    expect(created).toMatchObject({ ok: true, profileStored: false });
  });
});

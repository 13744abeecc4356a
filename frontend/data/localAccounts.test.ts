import { describe, expect, it } from "vitest";
import {
  currentDataKey,
  getLocalSession,
  listLocalAccounts,
  registerLocalAccount,
  resetLocalPassword,
  signInLocalAccount,
  signOutLocalAccount,
  type LocalAccount,
} from "./localAccounts";
import { constantTimeEqual, verifyPassword } from "./passwordHash";
import { memoryStore } from "./test-support/memoryStore";

const ACCOUNTS = "ustva-vardon-local-accounts-v1";
const SESSION = "ustva-vardon-local-session-v1";
const ACTIVE = "ustva-vardon-local-active-account-v1";
const march = new Date("2026-03-15T10:00:00.000Z");

function storedAccounts(store: ReturnType<typeof memoryStore>): LocalAccount[] {
  return JSON.parse(store.getItem(ACCOUNTS) ?? "[]");
}

// Every registration, sign-in and reset derives a full-strength password hash (600000 rounds);
// a test that does three of them needs more than the default time while other test files run.
describe("local accounts", { timeout: 30_000 }, () => {
  it("registers with the e-mail trimmed and lower-cased, signs in and stores the session and active id", async () => {
    const store = memoryStore();
    const result = await registerLocalAccount("  Anna.Berg@Example.DE ", "geheim", "  Café Sonne ", store, march);
    expect(result).toEqual({
      ok: true,
      session: {
        userId: `local-anna-berg-example-de-${march.getTime().toString(36)}`,
        email: "anna.berg@example.de",
        displayName: "Café Sonne",
        signedInAt: "2026-03-15T10:00:00.000Z",
      },
    });
    const [account] = storedAccounts(store);
    expect(account).toMatchObject({ email: "anna.berg@example.de", displayName: "Café Sonne", createdAt: march.toISOString() });
    expect(store.getItem(ACTIVE)).toBe(account.id);
    expect(JSON.parse(store.getItem(SESSION) ?? "null")).toEqual(result.ok && result.session);
    expect(currentDataKey(store)).toBe(`ustva-vardon-local-account-data-v1:${account.id}`);
  });

  it("answers the five form texts", async () => {
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "geheim", undefined, store);
    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ["no at sign", () => registerLocalAccount("anna.example.de", "geheim", undefined, store), "Bitte eine gültige E-Mail eingeben."],
      ["blank e-mail", () => resetLocalPassword("   ", "geheim", store), "Bitte eine gültige E-Mail eingeben."],
      ["5 characters", () => registerLocalAccount("ben@example.de", "12345", undefined, store), "Das lokale Passwort muss mindestens 6 Zeichen haben."],
      ["5 characters on reset", () => resetLocalPassword("anna@example.de", "12345", store), "Das lokale Passwort muss mindestens 6 Zeichen haben."],
      ["same address, other case", () => registerLocalAccount(" ANNA@example.de", "anderes", undefined, store), "Dieses lokale Konto existiert bereits."],
      ["wrong password", () => signInLocalAccount("anna@example.de", "falsch1", store), "E-Mail oder Passwort stimmt nicht."],
      ["unknown e-mail", () => signInLocalAccount("ben@example.de", "geheim", store), "E-Mail oder Passwort stimmt nicht."],
      ["reset of an unknown account", () => resetLocalPassword("ben@example.de", "geheim", store), "Lokales Konto wurde nicht gefunden."],
    ];
    for (const [name, run, text] of cases) expect(await run(), name).toEqual({ ok: false, error: text });
    expect(storedAccounts(store)).toHaveLength(1);
  });

  it("accepts a password of exactly 6 characters and signs in with the address in any case", async () => {
    const store = memoryStore();
    expect((await registerLocalAccount("ben@example.de", "123456", undefined, store)).ok).toBe(true);
    signOutLocalAccount(store);
    const signedIn = await signInLocalAccount("  BEN@Example.de", "123456", store);
    expect(signedIn).toMatchObject({ ok: true, session: { email: "ben@example.de", displayName: "ben@example.de" } });
  });

  it("keeps only a salted, self-describing hash: equal passwords give different texts", async () => {
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "gleiches-passwort", undefined, store);
    await registerLocalAccount("ben@example.de", "gleiches-passwort", undefined, store);
    const [anna, ben] = storedAccounts(store);
    for (const account of [anna, ben]) {
      expect(account.passwordHash).toMatch(/^pbkdf2-sha256\$\d{6,}\$[A-Za-z0-9+/=]{20,}\$[A-Za-z0-9+/=]{40,}$/);
      expect(account.passwordHash).not.toContain("gleiches-passwort");
    }
    expect(anna.passwordHash.split("$")[2]).not.toBe(ben.passwordHash.split("$")[2]);
    expect(anna.passwordHash).not.toBe(ben.passwordHash);
    expect(JSON.stringify([...store.values.values()])).not.toContain("gleiches-passwort");
    expect(await verifyPassword("gleiches-passwort", anna.passwordHash)).toBe(true);
    expect(await verifyPassword("gleiches-passwort", "pbkdf2-sha256$1$AAAA$AAAA")).toBe(false);
    expect(await verifyPassword("x", "kein hash")).toBe(false);
  });

  it("compares hashes whole: a difference anywhere, or in length, fails", () => {
    const base = new Uint8Array([1, 2, 3, 4]);
    expect(constantTimeEqual(base, new Uint8Array([1, 2, 3, 4]))).toBe(true);
    for (const other of [[0, 2, 3, 4], [1, 2, 3, 5], [1, 2, 3], [1, 2, 3, 4, 0], []]) {
      expect(constantTimeEqual(base, new Uint8Array(other)), String(other)).toBe(false);
    }
  });

  it("resets the password without the former one, keeps the account and signs it in", async () => {
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "altes-passwort", "Anna", store);
    const before = storedAccounts(store)[0];
    signOutLocalAccount(store);
    const reset = await resetLocalPassword(" Anna@Example.de ", "neues-passwort", store);
    expect(reset).toMatchObject({ ok: true, session: { userId: before.id, displayName: "Anna" } });
    const after = storedAccounts(store)[0];
    expect({ ...after, passwordHash: "" }).toEqual({ ...before, passwordHash: "" });
    expect((await signInLocalAccount("anna@example.de", "altes-passwort", store)).ok).toBe(false);
    expect((await signInLocalAccount("anna@example.de", "neues-passwort", store)).ok).toBe(true);
  });

  it("signs out by removing the session and the active id; the accounts stay", async () => {
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "geheim", undefined, store);
    signOutLocalAccount(store);
    expect(store.getItem(SESSION)).toBeNull();
    expect(store.getItem(ACTIVE)).toBeNull();
    expect(getLocalSession(store)).toBeNull();
    expect(listLocalAccounts(store)).toHaveLength(1);
    expect(currentDataKey(store)).toBe("ustva-vardon-data-v1");
  });

  it("reads the session back, rebuilds it from the active id, or gives none", async () => {
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "geheim", undefined, store, march);
    const [anna] = storedAccounts(store);
    const later = new Date("2026-04-01T08:00:00.000Z");

    expect(getLocalSession(store, later)?.signedInAt).toBe(march.toISOString());

    store.setItem(SESSION, "{kaputt");
    expect(getLocalSession(store, later)).toMatchObject({ userId: anna.id, signedInAt: later.toISOString() });

    store.setItem(SESSION, JSON.stringify({ userId: "local-weg-1", email: "weg@example.de", displayName: "weg", signedInAt: "" }));
    expect(getLocalSession(store, later)?.userId).toBe(anna.id);

    store.setItem(ACTIVE, "local-weg-1");
    store.removeItem(SESSION);
    expect(getLocalSession(store, later)).toBeNull();
    expect(store.getItem(ACTIVE)).toBeNull();
  });

  it("reads damaged account lists as empty and removes only unparsable ones", () => {
    const store = memoryStore({ [ACCOUNTS]: '{"not":"a list"}' });
    expect(listLocalAccounts(store)).toEqual([]);
    expect(store.getItem(ACCOUNTS)).not.toBeNull();
    store.setItem(ACCOUNTS, "[kaputt");
    expect(listLocalAccounts(store)).toEqual([]);
    expect(store.getItem(ACCOUNTS)).toBeNull();
  });
});

describe("local accounts when a write fails", { timeout: 30_000 }, () => {
  it("stores a second account together with its session or not at all, and the first one still signs in", async () => {
    const store = memoryStore();
    await registerLocalAccount("erste@example.de", "geheim1", "Erste", store, new Date("2026-03-01T10:00:00Z"));
    const before = new Map(store.values);

    // The storage refuses the session of the new account, as a full storage did.
    const setItem = store.setItem;
    store.setItem = (key, value) => {
      if (key === "ustva-vardon-local-session-v1") throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      setItem(key, value);
    };
    expect(await registerLocalAccount("zweite@example.de", "geheim2", "Zweite", store)).toEqual({
      ok: false,
      error: "Das lokale Konto konnte nicht gespeichert werden. Bitte erneut versuchen.",
    });
    expect(store.values).toEqual(before);

    // While the session cannot be written, the signed-in state follows from the active id.
    expect(getLocalSession(store)?.email).toBe("erste@example.de");
    store.setItem = setItem;
    const again = await signInLocalAccount("erste@example.de", "geheim1", store);
    expect(again.ok).toBe(true);
  });
});

describe("accounts of several windows", { timeout: 30_000 }, () => {
  it("makes a registration again on the list another window kept meanwhile, without taking an address twice", async () => {
    const store = memoryStore();
    const updates: Array<(current: string | null) => string | null> = [];
    const setItem = store.setItem.bind(store);
    store.setItem = (key, value, update) => {
      if (update) updates.push(update);
      setItem(key, value);
    };
    expect((await registerLocalAccount("anna@example.de", "geheim1", "Anna", store)).ok).toBe(true);
    expect(updates).toHaveLength(1);
    const other = { id: "local-ben", email: "ben@example.de", displayName: "Ben", passwordHash: "x", createdAt: "2026-03-01T00:00:00.000Z" };
    const both = JSON.parse(updates[0](JSON.stringify([other]))!) as LocalAccount[];
    expect(both.map((account) => account.email)).toEqual(["ben@example.de", "anna@example.de"]);
    // Another window registered the same address first: that account stays the only one.
    const sameAddress = JSON.stringify([{ ...other, email: "anna@example.de" }]);
    expect(updates[0](sameAddress)).toBe(sameAddress);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { applyAccountMirror, mergeAccounts, restoreAccountMirror, writeAccountMirror } from "./accountMirror";
import { getLocalSession, registerLocalAccount, signOutLocalAccount, type LocalAccount, type LocalSession } from "./localAccounts";
import { fakeIndexedDb } from "./test-support/fakeIndexedDb";
import { memoryStore } from "./test-support/memoryStore";

const ACCOUNTS = "ustva-vardon-local-accounts-v1";
const SESSION = "ustva-vardon-local-session-v1";
const ACTIVE = "ustva-vardon-local-active-account-v1";

const account = (id: string, email: string, displayName = email): LocalAccount => ({
  id,
  email,
  displayName,
  passwordHash: `hash-of-${id}`,
  createdAt: "2026-03-01T00:00:00.000Z",
});
const sessionOf = (of: LocalAccount): LocalSession => ({
  userId: of.id,
  email: of.email,
  displayName: of.displayName,
  signedInAt: "2026-03-02T00:00:00.000Z",
});

const anna = account("local-anna-1", "anna@example.de", "Anna");
const ben = account("local-ben-2", "ben@example.de", "Ben");
const cora = account("local-cora-3", "cora@example.de", "Cora");

afterEach(() => vi.useRealTimers());

describe("merging the account copy", () => {
  it("files mirror accounts first, then browser storage's, by id and else by e-mail; storage wins", () => {
    const annaInStorage = { ...account("local-anna-99", "anna@example.de", "Anna Neu"), passwordHash: "new-hash" };
    const benInStorage = { ...ben, displayName: "Ben B." };
    const cases: Array<[string, LocalAccount[], LocalAccount[], LocalAccount[]]> = [
      ["storage lost everything", [anna, ben], [], [anna, ben]],
      ["nothing in the mirror", [], [cora], [cora]],
      ["same id: storage's version in the mirror's place", [anna, ben], [benInStorage], [anna, benInStorage]],
      ["same e-mail, other id: the mirror's id with storage's fields", [anna], [annaInStorage], [{ ...annaInStorage, id: anna.id }]],
      ["new accounts of storage come last", [anna], [cora, anna], [anna, cora]],
    ];
    for (const [name, mirror, stored, expected] of cases) expect(mergeAccounts(mirror, stored), name).toEqual(expected);
  });

  it("gives lost accounts back with the mirror's active account and session", () => {
    const store = memoryStore();
    expect(applyAccountMirror(store, { accounts: [anna, ben], activeAccountId: ben.id, session: sessionOf(ben) })).toBe(true);
    expect(JSON.parse(store.getItem(ACCOUNTS) ?? "[]")).toEqual([anna, ben]);
    expect(store.getItem(ACTIVE)).toBe(ben.id);
    expect(getLocalSession(store)?.userId).toBe(ben.id);
  });

  it("takes the active id from storage, the mirror, the mirror's session in that order, and otherwise signs no one in", () => {
    const cases: Array<[string, string | null, string | null, LocalAccount | null, string | null]> = [
      ["stored active id first", anna.id, ben.id, ben, anna.id],
      ["then the mirror's active id", null, ben.id, anna, ben.id],
      ["then the mirror session's user", null, null, ben, ben.id],
      ["an unknown id is passed over", "local-weg-9", "local-weg-8", ben, ben.id],
      ["none of them: signed out stays signed out", null, null, null, null],
    ];
    for (const [name, stored, mirrorActive, mirrorSession, expected] of cases) {
      const store = memoryStore({ [ACCOUNTS]: JSON.stringify([anna, ben]), ...(stored ? { [ACTIVE]: stored } : {}) });
      applyAccountMirror(store, { accounts: [anna, ben], activeAccountId: mirrorActive, session: mirrorSession && sessionOf(mirrorSession) });
      expect(store.getItem(ACTIVE), name).toBe(expected);
      expect(getLocalSession(store)?.userId ?? null, name).toBe(expected);
      if (!expected) expect(store.getItem(SESSION), name).toBeNull();
    }
  });

  it("writes nothing when neither side has an account", () => {
    const store = memoryStore();
    expect(applyAccountMirror(store, { accounts: [], activeAccountId: null, session: null })).toBe(false);
    expect(store.values.size).toBe(0);
  });
});

describe("the browser-database copy", () => {
  it("restores what it was written with, and after signing out restores no session", async () => {
    const database = fakeIndexedDb();
    const store = memoryStore();
    await registerLocalAccount("anna@example.de", "geheim", "Anna", store);
    await writeAccountMirror(store, database.factory);

    const emptied = memoryStore();
    expect(await restoreAccountMirror(emptied, database.factory)).toBe(true);
    expect(getLocalSession(emptied)).toMatchObject({ email: "anna@example.de", displayName: "Anna" });

    signOutLocalAccount(store);
    await writeAccountMirror(store, database.factory);
    expect(await restoreAccountMirror(store, database.factory)).toBe(true);
    expect(getLocalSession(store)).toBeNull();
    const fresh = memoryStore();
    await restoreAccountMirror(fresh, database.factory);
    expect(fresh.getItem(SESSION)).toBeNull();
    expect(fresh.getItem(ACTIVE)).toBeNull();
    expect(JSON.parse(fresh.getItem(ACCOUNTS) ?? "[]")).toHaveLength(1);
  });

  it("gives up after 1200 ms when the database never answers, writing nothing", async () => {
    vi.useFakeTimers();
    const database = fakeIndexedDb({ silent: true });
    const store = memoryStore({ [ACCOUNTS]: JSON.stringify([anna]) });
    const before = new Map(store.values);

    let restored: boolean | undefined;
    void restoreAccountMirror(store, database.factory).then((value) => (restored = value));
    let written = false;
    void writeAccountMirror(store, database.factory).then(() => (written = true));
    await vi.advanceTimersByTimeAsync(1150);
    expect(restored).toBeUndefined();
    expect(written).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(restored).toBe(false);
    expect(written).toBe(true);
    expect(store.values).toEqual(before);
    expect(database.stores.size).toBe(0);
  });

  it("without a browser database does nothing", async () => {
    const store = memoryStore({ [ACCOUNTS]: JSON.stringify([anna]) });
    expect(await restoreAccountMirror(store, undefined)).toBe(false);
    await expect(writeAccountMirror(store, undefined)).resolves.toBeUndefined();
  });
});

import { describe, expect, it, vi } from "vitest";
import { makeAppData, repairAppData } from "./appData";
import {
  CHANGE_NO_LONGER_FITS,
  changeThatMayComeToNothing,
  appDataForChange,
  appDataForDisplay,
  dropOversizedLogo,
  isOversizedLogo,
  loadAppData,
  prepareStoredBooks,
  readAppData,
  writeAppData,
  writeLoadedAppDataInTurns,
} from "./appDataStore";
import { defaultCompanyProfile } from "./company";
import type { AppData } from "./types";
import { joinedBytes, quotedStoredBytes } from "./jsonText";
import { accountDataKey } from "./storageKeys";
import { memoryStore } from "./test-support/memoryStore";

const NOW = new Date("2026-03-15T12:00:00.000Z");

describe("keys", () => {
  it("makes the data key of an account", () => {
    expect(accountDataKey("acc-42")).toBe("ustva-vardon-local-account-data-v1:acc-42");
  });
});

describe("readAppData", () => {
  it("gives nothing and no error when nothing is stored", () => {
    expect(readAppData(memoryStore())).toEqual({});
  });

  it("gives the parsed document unchanged (not normalised)", () => {
    const store = memoryStore({ "ustva-vardon-data-v1": '{"company":{"name":"A"},"x":1}' });
    expect(readAppData(store)).toEqual({ data: { company: { name: "A" }, x: 1 } });
  });

  it.each(["{kaputt", "", "42", "null", "[1,2]", '"Text"'])("removes the unreadable value %j, keeps a copy aside and says so", (value) => {
    const key = accountDataKey("acc-1");
    const store = memoryStore({ [key]: value, "ustva-vardon-data-v1": "{}" });
    expect(readAppData(store, key)).toEqual({ error: "Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt." });
    expect(store.getItem(key)).toBeNull();
    const aside = store.keys().filter((name) => name !== "ustva-vardon-data-v1");
    expect(aside).toHaveLength(1);
    expect(aside[0]).toMatch(/^ustva-/);
    expect(aside[0].startsWith("ustva-vardon-data-v1:")).toBe(false);
    expect(aside[0]).toContain(key);
    expect(store.getItem(aside[0])).toBe(value);
    // The other document is untouched, and the next read finds nothing.
    expect(store.getItem("ustva-vardon-data-v1")).toBe("{}");
    expect(readAppData(store, key)).toEqual({});
  });

  it("still removes the value when the copy does not fit", () => {
    const store = memoryStore({ "ustva-vardon-data-v1": "{kaputt" });
    store.failWrites = new Error("QuotaExceededError");
    expect(readAppData(store).error).toBe("Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt.");
    expect(store.keys()).toEqual([]);
  });
});

describe("logos", () => {
  const logo = (length: number) => `data:image/png;base64,${"A".repeat(length - "data:image/png;base64,".length)}`;

  it.each([
    [logo(300000), false],
    [logo(300001), true],
    [`https://example.invalid/${"a".repeat(300001)}`, false],
    [undefined, false],
  ])("isOversizedLogo of %#", (value, oversized) => {
    expect(isOversizedLogo(value)).toBe(oversized);
  });

  it("drops only an oversized logo and returns other profiles as they are", () => {
    const small = { name: "A", logoDataUrl: logo(300000) };
    expect(dropOversizedLogo(small)).toBe(small);
    expect(dropOversizedLogo({ name: "A", logoDataUrl: logo(300001), logoFileName: "logo.png" })).toEqual({ name: "A", logoFileName: "logo.png" });
  });

  it("writes a document without a logo of 300001 characters and with one of 300000", () => {
    const store = memoryStore();
    const data = makeAppData({ ...defaultCompanyProfile("A"), logoDataUrl: logo(300001) }, NOW);
    data.businesses.push({ ...data.businesses[0], id: "business-b", logoDataUrl: logo(300000) });
    writeAppData(store, data);
    const stored = JSON.parse(store.getItem("ustva-vardon-data-v1") ?? "");
    expect(stored.company).not.toHaveProperty("logoDataUrl");
    expect(stored.businesses[0]).not.toHaveProperty("logoDataUrl");
    expect(stored.businesses[1].logoDataUrl).toHaveLength(300000);
    // The document in memory is not changed.
    expect(data.company.logoDataUrl).toHaveLength(300001);
  });
});

describe("writeAppData", () => {
  it("stores compact JSON under the key, the default key without one", () => {
    const store = memoryStore();
    const data = makeAppData(defaultCompanyProfile("A"), NOW);
    writeAppData(store, data, accountDataKey("acc-1"));
    writeAppData(store, data);
    const text = store.getItem(accountDataKey("acc-1"));
    expect(text).toBe(JSON.stringify(data));
    expect(text).not.toContain("\n");
    expect(store.getItem("ustva-vardon-data-v1")).toBe(text);
  });

  it("lets a full storage's error reach the caller", () => {
    const store = memoryStore();
    store.failWrites = new Error("QuotaExceededError");
    expect(() => writeAppData(store, makeAppData(defaultCompanyProfile("A"), NOW))).toThrow("QuotaExceededError");
  });
});

describe("writing back books as loaded", () => {
  const key = accountDataKey("buecher");
  /** Books with long lists, stored as JSON.stringify wrote them after the load repairs. */
  function storedBooks(): string {
    const books = makeAppData(defaultCompanyProfile("Café „Nord“"), NOW);
    const receipts = Array.from({ length: 900 }, (_, index) => ({ id: `r${index}`, periodId: books.activePeriodId, supplier: `Müller "${index}" €`, status: "new" }));
    const auditLog = Array.from({ length: 700 }, (_, index) => ({ id: `a${index}`, reason: `Grund\n${index}`, timestamp: NOW.toISOString() }));
    const raw = memoryStore({ [key]: JSON.stringify({ ...books, receipts, auditLog }) });
    return JSON.stringify(loadAppData(raw, key).data);
  }
  const saved = (text: string) => new TextDecoder().decode(joinedBytes(quotedStoredBytes(key, text)));

  it("stores the same text, saves it exactly while its parts are made and after, and writes the next change in parts", () => {
    vi.useFakeTimers();
    try {
      const text = storedBooks();
      const store = memoryStore({ [key]: text });
      const data = loadAppData(store, key).data!;
      writeAppData(store, data, key);
      expect(store.getItem(key)).toBe(text);
      expect(saved(text)).toBe(JSON.stringify(text));
      vi.runAllTimers();
      expect(saved(text)).toBe(JSON.stringify(text));

      const changed = { ...data, receipts: data.receipts.map((receipt, index) => (index === 450 ? { ...receipt, note: "neu" } : receipt)) };
      writeAppData(store, changed, key);
      expect(store.getItem(key)).toBe(JSON.stringify(changed));
      expect(saved(store.getItem(key)!)).toBe(JSON.stringify(store.getItem(key)));
    } finally {
      vi.useRealTimers();
    }
  });

  it("stores what the load repaired", () => {
    const text = JSON.stringify({ company: { name: "A" }, bankTransactions: [{ id: "b1" }, { id: "b1" }] });
    const store = memoryStore({ [key]: text });
    const data = loadAppData(store, key).data!;
    writeAppData(store, data, key);
    expect(store.getItem(key)).toBe(JSON.stringify(data));
    expect(store.getItem(key)).toContain('"id":"b1-dup-2"');
    expect(saved(store.getItem(key)!)).toBe(JSON.stringify(store.getItem(key)));
  });
});

describe("load pipeline", () => {
  const stored = {
    company: { name: "Altbestand", futureProfileField: "p" },
    periods: [{ id: "2026-03", year: 2026, month: 3, label: "März 2026", status: "open" }],
    activePeriodId: "2026-03",
    bankTransactions: [
      { id: "bank-003", periodId: "2026-03", amount: -1 },
      { id: "bank-x", periodId: "2026-03", amount: -2, futureBankField: true },
      { id: "bank-x", periodId: "2026-03", amount: -3 },
    ],
    receipts: [{ id: "receipt-001" }, { id: "receipt-2026", futureReceiptField: [1] }],
    futureTopField: { nested: 1 },
  };

  it("drops demo rows, renames duplicate ids, normalises, and keeps unknown fields through a write", () => {
    const store = memoryStore({ "ustva-vardon-data-v1": JSON.stringify(stored) });
    const { data, error } = loadAppData(store);
    expect(error).toBeUndefined();
    expect(data?.bankTransactions.map((booking) => booking.id)).toEqual(["bank-x", "bank-x-dup-2"]);
    expect(data?.bankTransactions[1].reviewNote).toBe("Interne Doppel-ID automatisch bereinigt.");
    expect(data?.receipts.map((receipt) => receipt.id)).toEqual(["receipt-2026"]);
    expect(data?.businesses).toEqual([{ name: "Altbestand", futureProfileField: "p", id: "business-default" }]);
    writeAppData(store, data!);
    const again = loadAppData(store).data;
    expect(again).toEqual(data);
    expect(again).toMatchObject({
      futureTopField: { nested: 1 },
      company: { futureProfileField: "p" },
      bankTransactions: [{ futureBankField: true }, {}],
      receipts: [{ futureReceiptField: [1] }],
    });
  });

  it("loads a text once: the same stored text gives the same document, a new text or another store a new one", () => {
    const key = accountDataKey("acc-1");
    const store = memoryStore({ [key]: JSON.stringify(stored) });
    const first = loadAppData(store, key).data;
    expect(loadAppData(store, key).data).toBe(first);
    const other = memoryStore({ [key]: JSON.stringify(stored) });
    expect(loadAppData(other, key).data).not.toBe(first);
    expect(loadAppData(other, key).data).toEqual(first);

    writeAppData(store, { ...first!, activePeriodId: "2026-04" }, key);
    expect(loadAppData(store, key).data?.activePeriodId).toBe("2026-04");
    store.setItem(key, "{kaputt");
    expect(loadAppData(store, key)).toEqual({ error: "Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt." });
    expect(loadAppData(store, key)).toEqual({});
  });

  it("reads a document back as it was written, without parsing its text again, and still repairs it", () => {
    const key = accountDataKey("acc-2");
    const store = memoryStore({ [key]: JSON.stringify(stored) });
    const loaded = loadAppData(store, key).data!;
    const written = { ...loaded, bankTransactions: [...loaded.bankTransactions, { ...loaded.bankTransactions[0] }] };
    const parse = vi.spyOn(JSON, "parse");
    try {
      writeAppData(store, written, key);
      const read = loadAppData(store, key).data!;
      expect(parse).not.toHaveBeenCalled();
      // The records are the written ones (no second copy of the books), the copied id repaired as a load repairs it.
      expect(read.receipts[0]).toBe(loaded.receipts[0]);
      expect(read.bankTransactions[0]).toBe(loaded.bankTransactions[0]);
      expect(read.bankTransactions.map((booking) => booking.id)).toEqual(["bank-x", "bank-x-dup-2", "bank-x-dup-3"]);
      expect(loadAppData(store, key).data).toBe(read);
      // Another writer's text is parsed.
      store.setItem(key, JSON.stringify({ ...stored, activePeriodId: "" }));
      expect(loadAppData(store, key).data?.activePeriodId).toBe("");
      expect(parse).toHaveBeenCalledTimes(1);
    } finally {
      parse.mockRestore();
    }
    // A write that did not take (a full storage) is not taken for the stored document.
    store.failWrites = new Error("voll");
    expect(() => writeAppData(store, { ...written, activePeriodId: "2026-05" }, key)).toThrow("voll");
    expect(loadAppData(store, key).data?.activePeriodId).toBe("");
  });

  it("shows the demo document when nothing is stored but never stores it", () => {
    const store = memoryStore();
    const shown = appDataForDisplay(store, "ustva-vardon-data-v1", NOW);
    expect(shown.salesEntries).toHaveLength(2);
    expect(shown.menuSplits).toHaveLength(3);
    expect(shown.periods).toHaveLength(1);
    expect(shown.activePeriodId).toBe(shown.periods[0].id);
    expect(store.keys()).toEqual([]);
  });

  it("starts a writer from a fresh document when nothing (readable) is stored", () => {
    const empty = appDataForChange(memoryStore(), "ustva-vardon-data-v1", NOW);
    expect(empty.error).toBeUndefined();
    expect(empty.data).toMatchObject({ company: { name: "Mein Betrieb", country: "DE", filingFrequency: "monatlich" }, salesEntries: [], menuSplits: [], activePeriodId: "2026-03" });
    const damaged = appDataForChange(memoryStore({ "ustva-vardon-data-v1": "{" }), "ustva-vardon-data-v1", NOW);
    expect(damaged.error).toBe("Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt.");
    expect(damaged.data.salesEntries).toEqual([]);
    const storedData = appDataForChange(memoryStore({ "ustva-vardon-data-v1": JSON.stringify(stored) }), "ustva-vardon-data-v1", NOW);
    expect(storedData.data.company.name).toBe("Altbestand");
  });
});

describe("a change of the books made again", () => {
  it("hands the store the change, which makes it again on newer books without the oversized logo", () => {
    const store = memoryStore();
    const updates: Array<(current: string | null) => string | null> = [];
    const setItem = store.setItem.bind(store);
    store.setItem = (key, value, update) => {
      if (update) updates.push(update);
      setItem(key, value);
    };
    const books = makeAppData(defaultCompanyProfile("Café Nord"), new Date("2026-03-15T12:00:00Z"));
    const rename = (data: typeof books) => ({ ...data, company: { ...data.company, name: "Café Süd", logoDataUrl: `data:image/png;base64,${"A".repeat(300001)}` } });
    writeAppData(store, rename(books), "ustva-buch", rename);
    expect(updates).toHaveLength(1);
    // Newer books of another window: a receipt more.
    const newer = { ...books, receipts: [{ id: "fremd" }] };
    const again = JSON.parse(updates[0](JSON.stringify(newer))!);
    expect(again.company.name).toBe("Café Süd");
    expect(again.company.logoDataUrl).toBeUndefined();
    expect(again.receipts.map((receipt: { id: string }) => receipt.id)).toEqual(["fremd"]);
    // Unreadable newer text: the change cannot be made again; no books at all: made on fresh ones.
    expect(() => updates[0]("kaputt")).toThrow();
    expect(JSON.parse(updates[0](null)!).company.name).toBe("Café Süd");
  });

  it("gives a change up that comes to nothing on the newer books, unless it may", () => {
    const store = memoryStore();
    const updates: Array<(current: string | null) => string | null> = [];
    const setItem = store.setItem.bind(store);
    store.setItem = (key, value, update) => {
      if (update) updates.push(update);
      setItem(key, value);
    };
    const books = { ...makeAppData(defaultCompanyProfile("Café Nord"), new Date("2026-03-15T12:00:00Z")), receipts: [{ id: "r1", supplier: "Alt" }] };
    // Renames the receipt r1; on books without it there is nothing to rename.
    const rename = (data: typeof books) =>
      data.receipts.some((receipt) => receipt.id === "r1")
        ? { ...data, receipts: data.receipts.map((receipt) => (receipt.id === "r1" ? { ...receipt, supplier: "Neu" } : receipt)) }
        : data;
    writeAppData(store, rename(books) as never, "ustva-buch", rename as never);
    const withoutReceipt = JSON.stringify({ ...books, receipts: [] });
    expect(() => updates[0](withoutReceipt)).toThrow(CHANGE_NO_LONGER_FITS);
    const select = changeThatMayComeToNothing((data: AppData) => data);
    writeAppData(store, { ...books, receipts: [] } as never, "ustva-buch", select);
    expect(updates[1](withoutReceipt)).toBe(withoutReceipt);
  });
});

describe("big books read while the page opens", () => {
  const bigBooks = (name: string) =>
    JSON.stringify({
      company: { name },
      bankTransactions: Array.from({ length: 12000 }, (_, index) => ({ id: index < 2 ? "bank-x" : `bank-${name}-${index}`, amount: -index, bookingText: "Lastschrift ".repeat(4) })),
    });

  it("are parsed and repaired before the pages read them, which then parse nothing; a small or changed text is left to them", async () => {
    const big = accountDataKey("acc-big");
    const changing = accountDataKey("acc-changing");
    const store = memoryStore({ [big]: bigBooks("Groß"), [changing]: bigBooks("Wechsel"), [accountDataKey("acc-small")]: JSON.stringify({ company: { name: "Klein" } }) });
    const shares: number[] = [];
    const getItem = store.getItem;
    let reads = 0;
    // The second book changes while it is read (another window kept newer books).
    store.getItem = (key) => (key === changing && ++reads > 2 ? bigBooks("Neu") : getItem(key));
    await prepareStoredBooks(store, (share) => shares.push(share));
    expect(shares.at(-1)).toBe(1);
    const parse = vi.spyOn(JSON, "parse");
    try {
      const data = loadAppData(store, big).data!;
      expect(parse).not.toHaveBeenCalled();
      expect(data.bankTransactions.slice(0, 2).map((booking) => booking.id)).toEqual(["bank-x", "bank-x-dup-2"]);
      expect(data.bankTransactions).toHaveLength(12000);
      expect(loadAppData(store, changing).data?.company.name).toBe("Neu");
      expect(parse).toHaveBeenCalledTimes(1);
      // Written back as read (with the load's repairs), then changed: written exactly, joined from the text read.
      writeAppData(store, data, big);
      expect(store.getItem(big)).toBe(JSON.stringify(data));
      expect(loadAppData(store, big).data).toBe(data);
      const next = { ...data, bankTransactions: data.bankTransactions.map((booking, index) => (index === 5000 ? { ...booking, amount: 1 } : booking)) };
      writeAppData(store, next, big);
      expect(store.getItem(big)).toBe(JSON.stringify(next));
    } finally {
      parse.mockRestore();
    }
  });

  it("are written back after opening a part at a time: as stored when the repairs changed nothing, else repaired, and not over newer books", async () => {
    const key = accountDataKey("acc-back");
    const opened = async (text: string) => {
      const store = memoryStore({ [key]: text });
      await prepareStoredBooks(store);
      return { store, data: loadAppData(store, key).data! };
    };

    const asWritten = JSON.stringify(repairAppData(JSON.parse(bigBooks("Gleich")) as never));
    const same = await opened(asWritten);
    const setItem = vi.spyOn(same.store, "setItem");
    await expect(writeLoadedAppDataInTurns(same.store, same.data, key)).resolves.toBe(true);
    expect(same.store.getItem(key)).toBe(asWritten);
    expect(setItem.mock.calls.every(([, value]) => value === asWritten)).toBe(true);
    // The first save after opening finds the texts it sends ready.
    expect(new TextDecoder().decode(joinedBytes(quotedStoredBytes(key, asWritten)))).toBe(JSON.stringify(asWritten));

    const repaired = await opened(bigBooks("Alt"));
    await expect(writeLoadedAppDataInTurns(repaired.store, repaired.data, key)).resolves.toBe(true);
    expect(repaired.store.getItem(key)).toBe(JSON.stringify(repaired.data));
    expect(loadAppData(repaired.store, key).data).toBe(repaired.data);

    const overtaken = await opened(bigBooks("Alt"));
    const writing = writeLoadedAppDataInTurns(overtaken.store, overtaken.data, key);
    overtaken.store.setItem(key, bigBooks("Neu"));
    await expect(writing).resolves.toBe(false);
    expect(overtaken.store.getItem(key)).toBe(bigBooks("Neu"));
  });
});

import { describe, expect, it, vi } from "vitest";
import { makeAppData } from "./appData";
import { makeAccountingAuditEntry, prependAuditEntries } from "./audit";
import { addBusiness, removeBusiness, selectPeriod } from "./businesses";
import { defaultCompanyProfile } from "./company";
import {
  joinedBytes,
  jsonTextOf,
  jsonTextParts,
  noteJsonText,
  noteListPiece,
  noteWholeJsonText,
  prepareJsonText,
  prepareSaveBytes,
  quotedStoredBytes,
} from "./jsonText";
import type { AppData, BankTransaction, Receipt } from "./types";

function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** Books of a few months made with the data functions, with texts that need escaping; its lists are long enough to be chained. */
function books(random: () => number): AppData {
  let data = addBusiness(makeAppData(defaultCompanyProfile("Café „Nord“"), new Date(2025, 0, 15)), "Filiale Süd").data;
  for (const businessId of ["business-default", "business-filiale-sud"]) {
    for (let month = 1; month <= 4; month += 1) {
      const selected = selectPeriod(data, 2025, month, businessId);
      const periodId = selected.period.id;
      const bookings: BankTransaction[] = [];
      const receipts: Receipt[] = [];
      const audit = [];
      for (let index = 0; index < 40; index += 1) {
        const gross = Math.round((1 + random() * 900) * 100) / 100;
        const id = `${periodId}-${index}`;
        bookings.push({
          id: `bank-${id}`, periodId, date: `2025-0${month}-1${index % 10}`, bookingText: `Lastschrift "Metro" \\ ${index}\n€`,
          partner: "Bäckerei Müller", amount: -gross, reference: `RE-${index}`, status: "open", note: index % 3 ? undefined : "",
        } as BankTransaction);
        receipts.push({
          id: `receipt-${id}`, periodId, source: "manual", supplier: "Metro\u0001Großhandel\u2028", invoiceDate: "2025-01-02",
          grossAmount: gross, netAmount: gross / 1.19, vatAmount: gross - gross / 1.19, vatRate: 19, status: "open",
        } as Receipt);
        audit.push(
          makeAccountingAuditEntry({
            businessId, periodId, entityType: "receipt", entityId: `receipt-${id}`, entityLabel: "Beleg", action: "created",
            timestamp: `2025-0${month}-20T10:00:0${index % 10}.000Z`, changes: [{ field: "receipt", label: "Beleg", before: "-", after: "Manuell gespeichert" }],
          }),
        );
      }
      const next = selected.data;
      data = prependAuditEntries({ ...next, bankTransactions: [...next.bankTransactions, ...bookings], receipts: [...next.receipts, ...receipts] }, audit);
    }
  }
  return data;
}

/** The text whose UTF-8 bytes the save sends for the text stored under `key`. */
function quotedStoredText(key: string, text: string): string {
  return new TextDecoder().decode(joinedBytes(quotedStoredBytes(key, text)));
}

describe("jsonTextOf", () => {
  it("writes what JSON.stringify writes after every change made with the data functions", () => {
    const random = seeded(7);
    let data = books(random);
    expect(jsonTextOf(data)).toBe(JSON.stringify(data));
    for (let turn = 0; turn < 60; turn += 1) {
      const pick = Math.floor(random() * 5);
      if (pick === 0) {
        const receipt = data.receipts[Math.floor(random() * data.receipts.length)];
        const changed = { ...receipt, note: `Notiz ${turn} "zitiert"`, grossAmount: turn === 7 ? -0 : receipt.grossAmount / 3 };
        data = prependAuditEntries({ ...data, receipts: data.receipts.map((item) => (item === receipt ? changed : item)) }, [
          makeAccountingAuditEntry({
            businessId: "business-default", periodId: receipt.periodId, entityType: "receipt", entityId: receipt.id,
            entityLabel: "Beleg", action: "updated", timestamp: `2025-05-01T00:00:${String(turn).padStart(2, "0")}.000Z`,
            changes: [{ field: "note", label: "Notiz", before: "-", after: changed.note }],
          }),
        ]);
      } else if (pick === 1) {
        data = { ...data, bankTransactions: data.bankTransactions.filter((_, index) => index !== turn) };
      } else if (pick === 2) {
        data = selectPeriod(data, 2026, 1 + (turn % 12), turn % 2 ? "business-default" : "all-businesses").data;
      } else if (pick === 3) {
        data = { ...data, company: { ...data.company, name: `Café ${turn}`, logoDataUrl: undefined }, extra: { 2: "b", 1: "a", z: NaN } } as AppData;
      } else {
        const added = addBusiness(data, `Zweig ${turn}`);
        data = random() < 0.5 ? added.data : (removeBusiness(added.data, added.business.id).data ?? added.data);
      }
      const text = jsonTextOf(data)!;
      expect(text).toBe(JSON.stringify(data));
      // The same text in the parts it was joined from.
      expect([...jsonTextParts(data)].join("")).toBe(text);
      noteJsonText("ustva-buecher", text, data);
      expect(quotedStoredText("ustva-buecher", text)).toBe(JSON.stringify(text));
    }
  });

  it("writes long lists as JSON.stringify does after every kind of change to their items", () => {
    const random = seeded(11);
    let serial = 0;
    const record = () => ({ id: `r${(serial += 1)}`, text: serial % 7 ? "ä\"€" : "x", list: [serial] });
    let list: unknown[] = Array.from({ length: 1500 }, record);
    const changes: Array<(items: unknown[]) => unknown[]> = [
      (items) => [record(), ...items],
      (items) => [record(), record(), record(), ...items],
      (items) => items.map((item, index) => (index === Math.floor(random() * items.length) ? record() : item)),
      (items) => items.filter((_, index) => index !== Math.floor(random() * items.length)),
      (items) => [...items.slice(0, 700), record(), ...items.slice(700)],
      (items) => [...items.slice(300), ...items.slice(0, 300)],
      (items) => [...items, items[5], 7, null, undefined, "Text"],
      (items) => items.slice(0, Math.floor(items.length / 2)),
      (items) => [...items, ...items.slice(0, 400)],
    ];
    for (let turn = 0; turn < 200; turn += 1) {
      list = changes[Math.floor(random() * changes.length)](list);
      if (list.length < 600) list = [...list, ...Array.from({ length: 900 }, record)];
      const data = { list, rest: { a: 1 } };
      const text = jsonTextOf(data)!;
      expect(text).toBe(JSON.stringify(data));
      // The same text in the parts it was joined from.
      expect([...jsonTextParts(data)].join("")).toBe(text);
      noteJsonText("ustva-liste", text, data);
      expect(quotedStoredText("ustva-liste", text)).toBe(JSON.stringify(text));
    }
  });

  it("quotes a stored text that is not the one noted for its key as JSON.stringify does", () => {
    const data = { a: ["x\"y"] };
    noteJsonText("ustva-k", jsonTextOf(data)!, data);
    expect(quotedStoredText("ustva-k", '{"a":["anders"]}')).toBe(JSON.stringify('{"a":["anders"]}'));
    expect(quotedStoredText("ustva-anderer", jsonTextOf(data)!)).toBe(JSON.stringify(JSON.stringify(data)));
  });

  it.each([
    ["texts with quotes, backslashes, control and line separators, lone surrogates", { a: 'x"y\\z\n\t\u0000\u001f\u2028\ud800' }],
    ["members left out and list items written as null", { a: undefined, b: () => 1, c: Symbol("s"), d: [undefined, () => 1, Symbol("s"), null] }],
    ["numbers that JSON cannot hold, and minus zero", [NaN, Infinity, -Infinity, -0, 1e21, 5e-7, 0.1 + 0.2]],
    ["integer-like keys first, the rest in insertion order", { b: 1, 10: 2, a: 3, 2: 4, "-1": 5 }],
    ["a record without prototype", Object.assign(Object.create(null) as object, { x: 1 })],
    ["dates, boxed values and own toJSON", { d: new Date(Date.UTC(2026, 0, 2)), s: Object("Text"), n: Object(3), t: { toJSON: () => "eigen" }, u: { toJSON: () => undefined } }],
    ["holes in a list", [1, , 3]], // eslint-disable-line no-sparse-arrays
    ["plain values at the top", "Text"],
    ["nothing at the top", undefined],
  ])("%s", (_label, value) => {
    expect(jsonTextOf(value)).toBe(JSON.stringify(value));
    // Written a second time from what is kept.
    expect(jsonTextOf(value)).toBe(JSON.stringify(value));
    if (value !== undefined) {
      noteJsonText("ustva-wert", jsonTextOf(value)!, value);
      expect(quotedStoredText("ustva-wert", JSON.stringify(value))).toBe(JSON.stringify(JSON.stringify(value)));
    }
  });

  it("refuses a change in place of a record whose text is kept, instead of losing it", () => {
    const receipt = { id: "r1", note: "alt" };
    const data = { receipts: [receipt] };
    jsonTextOf(data);
    expect(() => {
      receipt.note = "neu";
    }).toThrow(TypeError);
    expect(() => data.receipts.push({ id: "r2", note: "" })).toThrow(TypeError);
    expect(jsonTextOf(data)).toBe('{"receipts":[{"id":"r1","note":"alt"}]}');
  });

  it.each([
    ["written as items of a long list", false],
    ["read with their text", true],
  ])("refuses a change in place inside records %s, whose text is kept", (_name, read) => {
    type Entry = { id: string; changes: Array<{ after: string }> };
    const made: Entry[] = Array.from({ length: 400 }, (_, index) => ({ id: `e${index}`, changes: [{ after: `${index} €` }] }));
    const stored = JSON.stringify(made).slice(1, -1);
    const entries = read ? (JSON.parse(`[${stored}]`) as Entry[]) : made;
    if (read) noteListPiece(entries, stored);
    const data = { auditLog: entries };
    const text = jsonTextOf(data)!;
    noteJsonText("ustva-eintraege", text, data);
    expect(() => entries[5].changes.push({ after: "neu" })).toThrow(TypeError);
    expect(() => (entries[399].changes[0].after = "anders")).toThrow(TypeError);
    expect(jsonTextOf({ ...data })).toBe(text);
    expect(quotedStoredText("ustva-eintraege", text)).toBe(JSON.stringify(text));
  });

  it("writes a long list changed in place as it is at the next write, and saves the text stored before until then", () => {
    const entries = Array.from({ length: 600 }, (_, index) => ({ id: `e${index}` }));
    const data = { auditLog: entries };
    const before = jsonTextOf(data)!;
    noteJsonText("ustva-protokoll", before, data);
    expect(() => {
      entries[0].id = "anders";
    }).toThrow(TypeError);
    entries.splice(300, 1, { id: "neu" });
    // The stored text is still the one written before the change: the save sends exactly that.
    expect(quotedStoredText("ustva-protokoll", before)).toBe(JSON.stringify(before));
    const after = jsonTextOf(data)!;
    expect(after).toBe(JSON.stringify(data));
    expect(after).toContain('{"id":"neu"}');
    noteJsonText("ustva-protokoll", after, data);
    expect(quotedStoredText("ustva-protokoll", after)).toBe(JSON.stringify(after));
  });
});

describe("the background preparation of books as loaded", () => {
  it("makes the texts of the books noted last, and stops for books that a later write left behind", () => {
    vi.useFakeTimers();
    try {
      const loaded = JSON.parse(JSON.stringify(books(seeded(7)))) as AppData;
      const left = JSON.parse(JSON.stringify(books(seeded(8)))) as AppData;
      const text = JSON.stringify(loaded);
      noteWholeJsonText("ustva-vorbereitet", text, loaded);
      noteWholeJsonText("ustva-verlassen", JSON.stringify(left), left);
      // The second key's books are replaced by other books (read anew) before their preparation began.
      const changed = { ...(JSON.parse(JSON.stringify(left)) as AppData), activePeriodId: "" };
      noteJsonText("ustva-verlassen", jsonTextOf(changed)!, changed);
      const receiptsBefore = left.receipts.length;
      vi.runAllTimers();
      // Prepared texts freeze their records; the books left behind were not touched.
      expect(loaded.receipts.every((receipt) => Object.isFrozen(receipt))).toBe(true);
      expect(Object.isFrozen(loaded)).toBe(true);
      expect(left.receipts.some((receipt) => Object.isFrozen(receipt))).toBe(false);
      expect(left.receipts).toHaveLength(receiptsBefore);
      expect(quotedStoredText("ustva-vorbereitet", text)).toBe(JSON.stringify(text));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("texts made in slices before a write", () => {
  it("give the text and the saved bytes JSON.stringify gives, with turns for the page between the slices", async () => {
    prepareSaveBytes();
    const data = books(seeded(11));
    const imported = Array.from({ length: 700 }, (_, index) => ({ ...data.bankTransactions[index % 40], id: `neu-${index}`, note: `Zeile „${index}“\n` }));
    const next = { ...data, bankTransactions: [...imported, ...data.bankTransactions] };
    let turns = 0;
    await prepareJsonText(next, async () => void (turns += 1), 0);
    expect(turns).toBeGreaterThan(10);
    expect(Object.isFrozen(next) && Object.isFrozen(imported[0])).toBe(true);
    const text = jsonTextOf(next)!;
    expect(text).toBe(JSON.stringify(next));
    noteJsonText("ustva-importiert", text, next);
    expect(quotedStoredText("ustva-importiert", text)).toBe(JSON.stringify(text));
  });
});

describe("items read with their text", () => {
  it("are written from the text they were read from until one of them is replaced, and are frozen", () => {
    const items = Array.from({ length: 300 }, (_, index) => ({ id: `e${index}`, betrag: index }));
    // The stored text as another writer spaced it: the same values.
    const stored = items.map((item) => `{ "id": "${item.id}", "betrag": ${item.betrag} }`).join(" ,");
    const read = JSON.parse(`[${stored}]`) as typeof items;
    noteListPiece(read, stored);
    expect(Object.isFrozen(read[0])).toBe(true);
    const list = [...read, ...items.slice(0, 100).map((item) => ({ ...item, id: `neu-${item.id}` }))];
    const text = jsonTextOf({ auditLog: list })!;
    expect(text).toContain(stored);
    expect(JSON.parse(text)).toEqual({ auditLog: list });
    const changed = [...list];
    changed.splice(150, 1, { id: "ersetzt", betrag: -1 });
    const after = jsonTextOf({ auditLog: changed })!;
    expect(after).toBe(JSON.stringify({ auditLog: changed }));
  });

  it("are saved from the bytes made when they were read, where the books are saved as bytes", () => {
    prepareSaveBytes();
    const items = Array.from({ length: 200 }, (_, index) => ({ id: `ü${index}`, text: 'Zitat "x" \\ €' }));
    const stored = JSON.stringify(items).slice(1, -1);
    const read = JSON.parse(`[${stored}]`) as typeof items;
    noteListPiece(read, stored);
    const data = { receipts: [{ id: "neu", text: "\n" }, ...read] };
    const text = jsonTextOf(data)!;
    noteJsonText("ustva-gelesen", text, data);
    expect(text).toBe(JSON.stringify(data));
    expect(quotedStoredText("ustva-gelesen", text)).toBe(JSON.stringify(text));
  });

  it.each([
    ["too few items", Array.from({ length: 10 }, (_, index) => ({ id: index }))],
    ["an item holding a long list", [{ id: "x", list: Array.from({ length: 400 }, (_, index) => index) }, ...Array.from({ length: 200 }, (_, index) => ({ id: index }))]],
  ])("are written item by item when they are not noted: %s", (_name, items) => {
    const wrong = items.map(() => "{}").join(",");
    noteListPiece(items, wrong);
    const list = [...items, ...Array.from({ length: 300 }, (_, index) => ({ more: index }))];
    expect(jsonTextOf({ list })).toBe(JSON.stringify({ list }));
  });
});

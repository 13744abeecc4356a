// Runs inside the page under test: gives browser tests the front end's own data modules (storage
// service, logos, the stored values) on `window.__tolmekData`, so a test can drive them against
// the host the page has. The stored values are the page's own: the store keeps one state per page. Built into one script by `dataHarnessScript()` and installed as an init script.
import { writeAppData } from "../../data/appDataStore";
import { jobSlot } from "../../data/backgroundJobs";
import { browserStorage, flushBrowserStorage, storageStatus } from "../../data/browserStorage";
import { prepareLogo } from "../../data/logos";
import { getStorageService } from "../../data/storageService";
import { startReceiptUpload } from "../../receipts/receiptUploadJob";
import { receipt } from "../../books/test-support/documents";
import { WorkAreaStore } from "../../books/workAreaStore";
import { testBytes } from "./testBytes";

let receiptNumber = 0;

/** A receipt of its own (its own supplier, amount and fingerprint), so that no check takes it for a duplicate. */
function distinctReceipt(id: string) {
  receiptNumber += 1;
  return receipt({ id, supplier: `Lieferant ${id}`, grossAmount: 10 + receiptNumber / 100, attachmentFingerprint: `fp-${id}` });
}

/** Resolves once the change is kept; whether it was (nothing failed or given up meanwhile). */
async function kept(lostBefore: number): Promise<boolean> {
  await flushBrowserStorage();
  const status = storageStatus();
  return !status.failed && status.lost === lostBefore && status.pending === 0;
}

async function squarePng(side: number): Promise<File> {
  const canvas = new OffscreenCanvas(side, side);
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2d context");
  context.fillStyle = "#2a6";
  context.fillRect(0, 0, side, side);
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return new File([blob], "Logo.png", { type: "image/png" });
}

async function imageSize(dataUrl: string): Promise<{ width: number; height: number; type: string }> {
  const bitmap = await createImageBitmap(await (await fetch(dataUrl)).blob());
  return { width: bitmap.width, height: bitmap.height, type: dataUrl.slice(5, dataUrl.indexOf(";")) };
}

const harness = {
  async saveTestFile(size: number, name: string, kind: string) {
    return getStorageService().saveFile(new File([testBytes(size)], name, { type: "" }), kind);
  },
  listFiles: () => getStorageService().listFiles(),
  async prepareSquareLogo(side: number) {
    return imageSize(await prepareLogo(await squarePng(side)));
  },
  storedValue: (key: string) => browserStorage.getItem(key),
  storedKeys: () => browserStorage.keys(),
  /** Stores the value and returns at once; it is persisted in the background. */
  setValue(key: string, value: string) {
    browserStorage.setItem(key, value);
  },
  /** Stores the value and resolves once it is persisted. */
  async storeValue(key: string, value: string) {
    browserStorage.setItem(key, value);
    await flushBrowserStorage();
  },
  /** Resolves once every stored value is persisted. */
  async flushStoredValues() {
    await flushBrowserStorage();
  },
  /** Stores a value of `length` characters that is `text` repeated, made in the page. */
  async storeRepeated(key: string, text: string, length: number) {
    browserStorage.setItem(key, text.repeat(Math.ceil(length / text.length)).slice(0, length));
    await flushBrowserStorage();
  },
  /** The length of the stored value and whether it is `text` repeated, checked in the page. */
  repeatedValue(key: string, text: string) {
    const value = browserStorage.getItem(key);
    if (value === null) return null;
    return { length: value.length, same: value === text.repeat(Math.ceil(value.length / text.length)).slice(0, value.length) };
  },
  /**
   * Stores books with long lists through the data functions' writer, then changes them `changes`
   * times as the work area does (a receipt replaced, an audit entry put in front), each change
   * persisted before the next. Resolves with JSON.stringify of the last document.
   */
  async storeBooks(key: string, changes: number) {
    const text = (index: number) => `Müller „Nord“ \\ "${index}" €\n\u2028`;
    let books = {
      company: { name: "Café Nord" },
      businesses: [],
      receipts: Array.from({ length: 700 }, (_, index) => ({ id: `r${index}`, supplier: text(index), grossAmount: index / 7, bankAllocations: [] })),
      auditLog: Array.from({ length: 900 }, (_, index) => ({ id: `a${index}`, reason: text(index), changes: [{ before: "-", after: `${index},00 €` }] })),
    };
    writeAppData(browserStorage, books as never, key);
    await flushBrowserStorage();
    for (let turn = 0; turn < changes; turn += 1) {
      const at = (turn * 97) % books.receipts.length;
      books = {
        ...books,
        receipts: books.receipts.map((receipt, index) => (index === at ? { ...receipt, supplier: `${text(turn)} geändert` } : receipt)),
        auditLog: [{ id: `neu${turn}`, reason: text(turn), changes: [] }, ...books.auditLog],
      };
      writeAppData(browserStorage, books as never, key);
      await flushBrowserStorage();
    }
    return JSON.stringify(books);
  },
};

export type DataHarness = typeof harness;

/** The ids of the receipts in the books under `key`, as this page holds them. */
function receiptIds(key: string): string[] {
  const text = browserStorage.getItem(key);
  if (text === null) return [];
  return (JSON.parse(text) as { receipts?: Array<{ id: string }> }).receipts?.map((item) => item.id) ?? [];
}

const concurrency = {
  receiptIds,
  /**
   * Makes `count` changes of the books under `key` as the work area makes them (each adds the
   * receipt `${tag}-${n}`), `gapMs` apart, and resolves with the ids of those whose change the
   * page confirmed as kept.
   */
  async changeBooks(key: string, tag: string, count: number, gapMs: number) {
    const books = new WorkAreaStore(browserStorage);
    books.load(key);
    const confirmed: string[] = [];
    for (let n = 0; n < count; n += 1) {
      if (n > 0 && gapMs > 0) await new Promise((done) => setTimeout(done, gapMs));
      const id = `${tag}-${n}`;
      const lost = storageStatus().lost;
      const added = distinctReceipt(id);
      const changed = books.change((data) => ({ ...data, receipts: [added, ...data.receipts] }));
      if (changed && (await kept(lost))) confirmed.push(id);
    }
    return confirmed;
  },
  /**
   * Uploads `count` files through the receipt-upload job (the originals go to the data folder,
   * each read as the receipt `${tag}-${n}`); resolves with the job's last message and the ids the
   * page confirmed as kept.
   */
  async uploadReceipts(key: string, tag: string, count: number) {
    const lost = storageStatus().lost;
    const files = Array.from({ length: count }, (_, n) => new File([`${tag} ${n} ${Math.random()}`], `${tag}-${n}.pdf`, { type: "application/pdf" }));
    const ids = new Map(files.map((file, n) => [file, `${tag}-${n}`]));
    await startReceiptUpload(files, {
      dataStorageKey: key,
      receiptFolderContext: null,
      extractReceipt: async (file) => {
        // Reading takes a moment, as the provider's answer would.
        await new Promise((done) => setTimeout(done, 30));
        return { receipt: distinctReceipt(ids.get(file)!), warnings: [] };
      },
      createUnreadableReceipt: (file) => distinctReceipt(ids.get(file)!),
      notify: () => undefined,
    });
    const message = jobSlot("receiptUpload").get()?.message ?? "";
    const confirmed = (await kept(lost)) ? [...ids.values()].filter((id) => receiptIds(key).includes(id)) : [];
    return { message, confirmed };
  },
};

export type ConcurrencyHarness = typeof concurrency;

(window as unknown as { __tolmekConcurrency: ConcurrencyHarness }).__tolmekConcurrency = concurrency;

(window as unknown as { __tolmekData: DataHarness }).__tolmekData = harness;

// What the page keeps in memory with big books, beside a bare page with the same books, counted
// exactly: the script heap and the bytes of its ArrayBuffers after a full collection, in the serve
// mode's Chromium (its DevTools can collect and count; the window's WebKit can only be read from
// outside, see bareWebKit.measure.ts). TOLMEK is measured on the dashboard once its figures are
// shown and again after one change is saved; the bare page fetches the same stored JSON text over
// loopback, parses it and shows a few sums. Whatever TOLMEK holds beyond the bare page is what it
// keeps besides the parsed books: the stored text and what it keeps to save it. Not a test; run
// with the product build (HEAP_BUSINESSES chooses the books; HEAP_BREAKDOWN=1 also takes a heap
// snapshot of each state and tells its sizes by kind, which takes a while with big books):
//   cd frontend && HEAP_BUSINESSES=1,3 npx vitest run --config ../bench/host/vitest.config.ts pageHeap
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeHome, serveStatic, startHost } from "../../frontend/e2e/support/host";
import { openQuietPage, type QuietPage } from "./quietChromium";
import { booksScript, DASHBOARD_SHOWN, settled, STORED, until, type Run } from "./storagePage";

const BUSINESSES = (process.env.HEAP_BUSINESSES ?? "1,3").split(",").map(Number);
const BREAKDOWN = process.env.HEAP_BREAKDOWN === "1";
const ACCOUNT_DATA_KEY_PREFIX = "ustva-vardon-local-account-data-v1:";

// The bare page: the stored books' text fetched, parsed once and kept, the open month's sums shown.
const BARE_PAGE = `<!doctype html><meta charset="utf-8"><title>bare</title><div id="tiles">Lädt...</div>
<script>
(async () => {
  const books = await (await fetch("books.json")).json();
  window.books = books;
  let gross = 0, vat = 0, paid = 0;
  for (const receipt of books.receipts) if (receipt.periodId === books.activePeriodId) { gross += receipt.grossAmount || 0; vat += receipt.vatAmount || 0; }
  for (const booking of books.bankTransactions) if (booking.periodId === books.activePeriodId) paid += booking.amount || 0;
  const euro = (value) => value.toLocaleString("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 }) + " €";
  document.getElementById("tiles").innerHTML = [euro(gross), euro(vat), euro(paid)].map((value) => '<div class="wa-kpi-value">' + value + "</div>").join("");
})();
</script>`;

interface Heap {
  script: number;
  buffers: number;
}

/** Megabytes of the script heap and of ArrayBuffer contents after a full collection. */
async function heapOf(page: QuietPage): Promise<Heap> {
  await page.devtools("HeapProfiler.collectGarbage");
  const usage = (await page.devtools("Runtime.getHeapUsage")) as { usedSize: number; backingStorageSize?: number };
  return { script: usage.usedSize / 1e6, buffers: (usage.backingStorageSize ?? 0) / 1e6 };
}

interface HeapSnapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[], ...unknown[]] } };
  nodes: number[];
  strings: string[];
}

/**
 * The script heap by kind, from a heap snapshot: megabytes of each kind of node (strings, their
 * ropes and slices, objects, arrays, compiled code, native memory such as ArrayBuffer contents),
 * with the strings of a megabyte and more and the largest kinds of object by constructor apart.
 */
async function breakdownOf(page: QuietPage): Promise<string> {
  const chunks: string[] = [];
  const stop = page.onEvent("HeapProfiler.addHeapSnapshotChunk", (params) => chunks.push(String(params.chunk)));
  await page.devtools("HeapProfiler.takeHeapSnapshot", { reportProgress: false, captureNumericValue: false });
  stop();
  const heap = JSON.parse(chunks.join("")) as HeapSnapshot;
  const fields = heap.snapshot.meta.node_fields;
  const kinds = heap.snapshot.meta.node_types[0];
  const [typeAt, nameAt, sizeAt] = ["type", "name", "self_size"].map((field) => fields.indexOf(field));
  const byKind = new Map<string, number>();
  const byConstructor = new Map<string, number>();
  let bigStrings = 0;
  let bigStringBytes = 0;
  for (let at = 0; at < heap.nodes.length; at += fields.length) {
    const kind = kinds[heap.nodes[at + typeAt]];
    const size = heap.nodes[at + sizeAt];
    byKind.set(kind, (byKind.get(kind) ?? 0) + size);
    if (kind === "string" && size >= 1 << 20) {
      bigStrings += 1;
      bigStringBytes += size;
    }
    if (kind === "object" || kind === "native") {
      const name = `${kind} ${heap.strings[heap.nodes[at + nameAt]].slice(0, 40)}`;
      byConstructor.set(name, (byConstructor.get(name) ?? 0) + size);
    }
  }
  const mb = (bytes: number) => `${(bytes / 1e6).toFixed(1)} MB`;
  const sorted = (map: Map<string, number>, count: number) =>
    [...map].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, size]) => `${name} ${mb(size)}`).join(", ");
  return [
    `    by kind: ${sorted(byKind, 12)}`,
    `    strings of 1 MB and more: ${bigStrings}, ${mb(bigStringBytes)}`,
    `    largest objects and native parts by name: ${sorted(byConstructor, 8)}`,
  ].join("\n");
}

const total = (heap: Heap) => heap.script + heap.buffers;
const describe = (heap: Heap) => `${Math.round(total(heap))} MB (script heap ${Math.round(heap.script)}, ArrayBuffers ${Math.round(heap.buffers)})`;

for (const businesses of BUSINESSES) {
  it(`the page's memory beside a bare page, books of ${businesses} business(es)`, async () => {
    const script = await booksScript();
    const home = makeHome();
    const host = await startHost({ home });
    const folder = mkdtempSync(join(tmpdir(), "tolmek-bare-"));
    const server = await serveStatic(folder);
    const report: string[] = [];
    let product: [Heap, Heap] | undefined;
    try {
      // The books are made in one page; the dashboard opens in a fresh one, as after a start.
      const maker = await openQuietPage(`${host.baseUrl}#token=${host.token}`);
      const make: Run = (body) => maker.run(body);
      await until(make, STORED);
      await make(script);
      const made = await settled<{ bytes: number; records: number }>(make, `window.__tolmekBooks.create(${businesses})`);
      await until(make, STORED);
      await maker.close();
      report.push(`books: ${(made.bytes / 1e6).toFixed(1)} MB, ${made.records} records`);

      const page = await openQuietPage(`${host.baseUrl}dashboard#token=${host.token}`);
      try {
        const run: Run = (body) => page.run(body);
        await until(run, DASHBOARD_SHOWN, 300_000);
        await until(run, STORED);
        const opened = await heapOf(page);
        if (BREAKDOWN) report.push(`TOLMEK, dashboard shown, heap snapshot:\n${await breakdownOf(page)}`);
        await run(script);
        await settled(run, "window.__tolmekBooks.change(0)");
        await until(run, STORED);
        const changed = await heapOf(page);
        if (BREAKDOWN) report.push(`TOLMEK, after one change saved, heap snapshot:\n${await breakdownOf(page)}`);
        product = [opened, changed];
        report.push(`TOLMEK, dashboard shown: ${describe(opened)}`, `TOLMEK, after one change saved: ${describe(changed)}`);
      } finally {
        await page.close();
      }

      const snapshot = JSON.parse(readFileSync(join(home, ".local/share/TOLMEK/desktop-storage-v1.json"), "utf8")) as { values: Record<string, string> };
      const key = Object.keys(snapshot.values).find((name) => name.startsWith(ACCOUNT_DATA_KEY_PREFIX));
      if (!key) throw new Error("no books in the snapshot file");
      writeFileSync(join(folder, "books.json"), snapshot.values[key]);
      writeFileSync(join(folder, "bare.html"), BARE_PAGE);
      const address = server.address();
      const bare = await openQuietPage(`http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/bare.html`);
      try {
        await until((body) => bare.run(body), DASHBOARD_SHOWN, 300_000);
        const heap = await heapOf(bare);
        if (BREAKDOWN) report.push(`bare page, heap snapshot:\n${await breakdownOf(bare)}`);
        if (!product) throw new Error("TOLMEK's page was not measured");
        const [opened, changed] = product;
        report.push(
          `bare page: ${describe(heap)}`,
          `TOLMEK: ${(total(opened) / total(heap)).toFixed(2)}× the bare page shown, ${(total(changed) / total(heap)).toFixed(2)}× after a change`,
        );
      } finally {
        await bare.close();
      }
    } finally {
      server.close();
      await host.stop();
      rmSync(folder, { recursive: true, force: true });
      rmSync(home, { recursive: true, force: true });
      console.log(report.join("\n"));
    }
  });
}

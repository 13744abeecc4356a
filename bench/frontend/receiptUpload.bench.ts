// The receipt upload in Chromium, with the desktop host and the provider faked and answering at
// once: 200 one-page text PDFs into a month that holds 2,000 receipts, and the inbox road over
// 200 waiting files of 1 MB each. Not part of `make test`. Run from the checkout's root:
//
//   cd frontend && npx vitest bench --run --dir ../bench/frontend receiptUpload
//
// Besides the mean time, each run prints its figures: the total, the longest main-thread task,
// how many files' steps were shown and, for the inbox, the most reads in flight at once.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { openHarnessPage, serveExtractionHarness, type HarnessPage, type ServedHarness } from "../../frontend/e2e/harness/harness";
import type { ExtractionHarness, HarnessFile, ReceiptRun } from "../../frontend/e2e/harness/main";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import type { FakeHandler } from "../../frontend/e2e/support/fakeHost";
import { textPdf } from "../../frontend/receipts/test-support/pdfFixtures";

const FILES = Number(process.env.RECEIPT_BENCH_FILES ?? 200);
const STORED_RECEIPTS = Number(process.env.RECEIPT_BENCH_STORED ?? 2000);
const INBOX_FILE_SIZE = 1024 * 1024;

let harness: ServedHarness;
let browser: Browser;
let opened: HarnessPage;
let pdfs: HarnessFile[];
let readsInFlight = 0;
let peakReads = 0;

function record(name: string, id: string) {
  return {
    id,
    kind: "receipt",
    file_name: name,
    mime_type: "application/pdf",
    size: 1,
    created_at: "2026-03-15T10:00:00.000Z",
    rel_path: `Belege/${name}`,
    absolute_path: `/daten/Belege/${name}`,
    fingerprint: `fp-${id}`,
  };
}

const inbox = Array.from({ length: FILES }, (_, index) => ({
  file_name: `eingang-${index + 1}.bin`,
  mime_type: "application/octet-stream",
  size: INBOX_FILE_SIZE,
  modified_at: String(1773532800000 + index),
  absolute_path: `/daten/Eingang/eingang-${index + 1}.bin`,
  fingerprint: `inbox-${index + 1}`,
}));

const inboxBytes = Uint8Array.from({ length: INBOX_FILE_SIZE }, (_, index) => (index * 31) & 0xff);

const commands: Record<string, FakeHandler> = {
  save_local_vault_file: (args) => record(String(args.fileName), String(args.id)),
  extract_pdf_text: () => ({ text: "", warnings: [] }),
  post_desktop_provider_request: (args) => {
    const request = args.request as { payload: { payload: { files: Array<{ fileName: string }> } } };
    const name = request.payload.payload.files[0]?.fileName ?? "beleg.pdf";
    const number = Number(/\d+/.exec(name)?.[0] ?? 0);
    return {
      ok: true,
      status: 200,
      payload: {
        ok: true,
        provider: "openai",
        extraction: { supplier: `Lieferant ${number}`, invoiceNumber: `RE-${number}`, invoiceDate: "2026-03-10", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19 },
      },
    };
  },
  list_receipt_inbox_files: () => inbox,
  read_local_binary_file: async () => {
    readsInFlight += 1;
    peakReads = Math.max(peakReads, readsInFlight);
    await new Promise((done) => setTimeout(done, 5));
    readsInFlight -= 1;
    return inboxBytes;
  },
  claim_receipt_inbox_file: (args) => {
    const entry = args.entry as { file_name?: string } | undefined;
    const name = entry?.file_name ?? String((args as { fileName?: unknown }).fileName ?? "eingang.bin");
    return record(name, `receipt-claimed-${name}`);
  },
  move_local_vault_file: (args) => record("eingang.bin", String(args.fileId ?? args.id ?? "")),
};

function call<K extends keyof ExtractionHarness>(page: Page, method: K, ...args: Parameters<ExtractionHarness[K]>) {
  return page.evaluate(
    ([name, values]) => (window as unknown as { extractionHarness: Record<string, (...a: unknown[]) => unknown> }).extractionHarness[name](...values),
    [method, args] as [string, unknown[]],
  ) as Promise<Awaited<ReturnType<ExtractionHarness[K]>>>;
}

function report(label: string, run: ReceiptRun, extra = "") {
  const steps = new Set(run.statuses.map((status) => status?.step ?? "").filter((step) => step.startsWith("Datei ")));
  const last = run.statuses.at(-1);
  console.log(
    `${label}: ${(run.durationMs / 1000).toFixed(1)} s, longest task ${run.longestTaskMs.toFixed(0)} ms, ` +
      `${steps.size} file steps shown, job ${last?.status} (${last?.savedCount}/${last?.totalCount} stored)${extra}`,
  );
  if (last?.status !== "done") throw new Error(`${label}: ${last?.message}`);
}

beforeAll(async () => {
  harness = await serveExtractionHarness();
  browser = await launchChromium();
  opened = await openHarnessPage(browser, harness.origin, commands);
  // RECEIPT_BENCH_PROVIDER=0 runs without an endpoint: the local road, nothing relayed.
  if (process.env.RECEIPT_BENCH_PROVIDER !== "0") {
    await opened.page.evaluate(() =>
      (window as unknown as { extractionHarness: { storeValue(key: string, value: string): void } }).extractionHarness.storeValue(
        "tolmek.desktopProviderUrl",
        "https://belege.example.test/api",
      ),
    );
  }
  pdfs = [];
  for (let index = 1; index <= FILES; index += 1) {
    const bytes = await textPdf([[`Lieferant ${index} GmbH`, `Rechnung Nr. RE-${index} vom 10.03.2026`, "Netto 100,00 EUR  MwSt 19 % 19,00 EUR  Gesamtbetrag 119,00 EUR"]]);
    pdfs.push({ base64: Buffer.from(bytes).toString("base64"), type: "application/pdf", name: `beleg-${index}.pdf` });
  }
}, 300_000);

afterAll(async () => {
  await opened?.context.close();
  await browser?.close();
  await harness?.stop();
});

describe("receipt upload", () => {
  bench(
    `${FILES} one-page text PDFs into a month of ${STORED_RECEIPTS} receipts`,
    async () => {
      await call(opened.page, "seedMonth", STORED_RECEIPTS);
      report("upload", await call(opened.page, "uploadReceipts", pdfs));
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );

  bench(
    `inbox road over ${FILES} waiting files of 1 MB`,
    async () => {
      await call(opened.page, "seedMonth", STORED_RECEIPTS);
      peakReads = 0;
      const run = await call(opened.page, "readReceiptInbox");
      report("inbox", run, `, at most ${peakReads} reads in flight`);
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});

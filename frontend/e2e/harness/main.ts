/// <reference types="vite/client" />
// A page for the browser tests only (never part of the product build): it puts the document text
// extraction and the receipt roads within reach of the test, together with a helper that prints
// text into an image.

import { writeAppData } from "../../data/appDataStore";
import { subscribeReceiptUploadJob, type BackgroundJobStatus } from "../../data/backgroundJobs";
import { base64ToBytes, bytesToBase64 } from "../../data/base64";
import { browserStorage, windowStorage } from "../../data/browserStorage";
import { isDesktopApp } from "../../data/hostBridge";
import type { Receipt } from "../../data/types";
import { askReceiptProviderConsent } from "../../receipts/consent";
import { browserReceiptServices, createReceiptOperations, createStateCell } from "../../receipts/receiptOperations";
import { extractReceipt, type ReceiptExtractionResult } from "../../receipts/receiptPipeline";
import { extractFileText, type ExtractOptions, type ExtractedText } from "../../documents/textExtraction";
import { INITIAL_MESSAGES, type MessageLine } from "../../books/frame";
import { initialReceiptWorkState } from "../../receipts/receiptWork";
import { DEFAULT_RECEIPT_FILTERS } from "../../books/lists";
import { monthDocument, receipt } from "../../books/test-support/documents";
import { WorkAreaStore } from "../../books/workAreaStore";

export interface HarnessFile {
  base64: string;
  type: string;
  name: string;
  lastModified?: number;
}

/** What a receipt road left behind: the job's statuses, the stored receipts and the message lines. */
export interface ReceiptRun {
  statuses: Array<BackgroundJobStatus | null>;
  receipts: Array<Pick<Receipt, "id" | "supplier" | "fileName" | "grossAmount" | "status" | "source" | "attachmentId">>;
  messages: Record<MessageLine, string>;
  /** The longest task on the page's main thread while the road ran, in ms. */
  longestTaskMs: number;
  durationMs: number;
}

export type ExtractOutcome = { ok: true; result: ReceiptExtractionResult } | { ok: false; message: string };

/** Bytes travel to and from the test as base64 text: a list of numbers is slow to pass. */
export interface ExtractionHarness {
  /** The receipt pipeline on one file, with the consent the page would ask for. */
  extractReceipt(file: HarnessFile): Promise<ExtractOutcome>;
  /** A month of March 2026 with this many receipts stored. */
  seedMonth(receiptCount: number): void;
  /** Stores a value through the page's storage object (a setting such as the provider address). */
  storeValue(key: string, value: string): void;
  /** The upload road of the receipts page over the files, until its job has ended. */
  uploadReceipts(files: HarnessFile[]): Promise<ReceiptRun>;
  /** The inbox road: a check, then "Jetzt auslesen", until the job has ended. */
  readReceiptInbox(): Promise<ReceiptRun>;
  extract(base64: string, type: string, name: string, options?: ExtractOptions): Promise<ExtractedText>;
  /** A PNG image (base64) of black lines of text on white paper. */
  printedImage(lines: string[], width: number, height: number, fontSize: number): Promise<string>;
}

const DATA_KEY = "ustva-vardon-data-v1";

function fileOf(picked: HarnessFile): File {
  return new File([base64ToBytes(picked.base64)], picked.name, { type: picked.type, lastModified: picked.lastModified ?? Date.now() });
}

/** The receipt operations over the page's own storage, as the work area wires them. */
function receiptRoads() {
  const workArea = new WorkAreaStore(browserStorage);
  workArea.load(DATA_KEY);
  const messages: Record<MessageLine, string> = { ...INITIAL_MESSAGES };
  const operations = createReceiptOperations({
    document: workArea,
    store: browserStorage,
    windowStore: windowStorage,
    state: createStateCell(initialReceiptWorkState()),
    setMessage: (line, text) => {
      messages[line] = text;
    },
    requireSingleBusiness: () => true,
    requireEditablePeriod: () => true,
    storeWorkAreaFile: async () => null,
    files: () => new Map(),
    setReceiptFilters: () => DEFAULT_RECEIPT_FILTERS,
    services: browserReceiptServices(isDesktopApp),
  });
  return { workArea, messages, operations };
}

async function observeRun(run: (roads: ReturnType<typeof receiptRoads>) => Promise<void>): Promise<ReceiptRun> {
  const roads = receiptRoads();
  const statuses: Array<BackgroundJobStatus | null> = [];
  let longestTaskMs = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longestTaskMs = Math.max(longestTaskMs, entry.duration);
  });
  observer.observe({ type: "longtask", buffered: false });
  const stop = subscribeReceiptUploadJob((status) => statuses.push(status));
  const started = performance.now();
  await run(roads);
  const durationMs = performance.now() - started;
  stop();
  // Long tasks are reported after they end; one more frame lets the last one arrive.
  await new Promise((done) => setTimeout(done, 50));
  observer.disconnect();
  roads.workArea.reload();
  const receipts = roads.workArea
    .getSnapshot()
    .data.receipts.map(({ id, supplier, fileName, grossAmount, status, source, attachmentId }) => ({ id, supplier, fileName, grossAmount, status, source, attachmentId }));
  return { statuses, receipts, messages: roads.messages, longestTaskMs, durationMs };
}

const harness: ExtractionHarness = {
  async extractReceipt(picked) {
    const file = fileOf(picked);
    try {
      return { ok: true, result: await extractReceipt(file, askReceiptProviderConsent("Beleg", file)) };
    } catch (error) {
      return { ok: false, message: error instanceof Error ? error.message : String(error) };
    }
  },
  seedMonth(receiptCount) {
    const receipts = Array.from({ length: receiptCount }, (_, index) =>
      receipt({ id: `receipt-seed-${index}`, grossAmount: 10 + index, supplier: `Lieferant ${index}`, attachmentFingerprint: `seed-${index}` }),
    );
    writeAppData(browserStorage, monthDocument({ receipts }), DATA_KEY);
  },
  storeValue: (key, value) => browserStorage.setItem(key, value),
  uploadReceipts: (files) => observeRun(({ operations }) => operations.uploadReceipts(files.map(fileOf))),
  readReceiptInbox: () =>
    observeRun(async ({ operations }) => {
      await operations.checkReceiptInbox();
      await operations.readReceiptInbox();
    }),
  extract: (base64, type, name, options) => extractFileText({ bytes: base64ToBytes(base64), type, name }, options),
  async printedImage(lines, width, height, fontSize) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2d context");
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, width, height);
    context.fillStyle = "#111111";
    context.font = `${fontSize}px "DejaVu Sans", sans-serif`;
    context.textBaseline = "top";
    lines.forEach((line, index) => context.fillText(line, fontSize, fontSize + index * fontSize * 1.6));
    const png = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
    if (!png) throw new Error("PNG encoding failed");
    return bytesToBase64(new Uint8Array(await png.arrayBuffer()));
  },
};

(window as unknown as { extractionHarness: ExtractionHarness }).extractionHarness = harness;
document.title = "bereit";

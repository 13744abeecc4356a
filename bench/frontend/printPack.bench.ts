// The print pack built in Chromium on the pack test page: ten statement pages from three files
// (one of them encrypted, so its pages are drawn by the renderer), each booking with its receipt,
// 25 one-page PDF receipts and 25 phone photos of about 2 MB. Not part of `make test`. Run from
// the checkout's root:
//
//   cd frontend && npx vitest bench --run --dir ../bench/frontend printPack
//
// Besides the mean time, each run prints its figures: the total, the longest main-thread task, the
// progress lines shown against the documents inserted, and the size of the pack.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { defaultCompanyProfile } from "../../frontend/data/company";
import type { BankTransaction, Receipt } from "../../frontend/data/types";
import { openHarnessPage, type HarnessPage, type ServedHarness } from "../../frontend/e2e/harness/harness";
import type { PackFile, PackRequest } from "../../frontend/e2e/packPage/main";
import { buildPackInPage, photoImage, servePackPage } from "../../frontend/e2e/packPage/packPage";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { textPdf } from "../../frontend/receipts/test-support/pdfFixtures";

let served: ServedHarness;
let browser: Browser;
let opened: HarnessPage;
let request: PackRequest;

const folder = mkdtempSync(join(tmpdir(), "tolmek-pack-bench-"));
const base64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

function encrypted(bytes: Uint8Array): Uint8Array {
  const plain = join(folder, "plain.pdf");
  const locked = join(folder, "locked.pdf");
  writeFileSync(plain, bytes);
  execFileSync("qpdf", ["--encrypt", "", "owner", "256", "--", plain, locked]);
  return new Uint8Array(readFileSync(locked));
}

function statementLines(file: number, page: number): string[] {
  return [`Kontoauszug ${file} Blatt ${page}`, ...Array.from({ length: 30 }, (_, line) => `${String(line + 1).padStart(2, "0")}.03.2026 Buchung ${file}-${page}-${line} -${line + 1},00`)];
}

async function prepare(page: HarnessPage["page"]): Promise<PackRequest> {
  const statementPages = [6, 2, 2];
  const statements = await Promise.all(
    statementPages.map(async (count, file) => {
      const pdf = await textPdf(Array.from({ length: count }, (_, index) => statementLines(file + 1, index + 1)));
      return file === 1 ? encrypted(pdf) : pdf;
    }),
  );
  const photo = await photoImage(page, 2560, 1920);
  const files: PackFile[] = statements.map((bytes, index) => ({
    attachment: { id: `stmt-${index}`, kind: "statement", fileName: `auszug-${index}.pdf`, mimeType: "application/pdf", size: bytes.length, createdAt: "2026-03-31T08:00:00Z" },
    base64: base64(bytes),
  }));
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  for (let index = 0; index < 50; index += 1) {
    const file = index < 30 ? 0 : index < 40 ? 1 : 2;
    const pages = statementPages[file];
    const booking: BankTransaction = {
      id: `b${index}`,
      periodId: "2026-03",
      date: "2026-03-10",
      bookingText: `Lieferant ${index}`,
      amount: -(index + 1),
      status: "cleared",
      statementAttachmentId: `stmt-${file}`,
      statementFileName: `auszug-${file}.pdf`,
      statementPage: (index % pages) + 1,
    };
    bookings.push(booking);
    const pdfReceipt = index % 2 === 0;
    const bytes = pdfReceipt ? await textPdf([[`Rechnung ${index}`, `Betrag ${index + 1},00 EUR`]]) : photo;
    files.push({
      attachment: {
        id: `rec-${index}`,
        kind: "receipt",
        fileName: pdfReceipt ? `rechnung-${index}.pdf` : `foto-${index}.jpg`,
        mimeType: pdfReceipt ? "application/pdf" : "image/jpeg",
        size: bytes.length,
        createdAt: "2026-03-31T08:00:00Z",
      },
      base64: base64(bytes),
    });
    receipts.push({
      id: `r${index}`,
      periodId: "2026-03",
      supplier: `Lieferant ${index}`,
      invoiceDate: "2026-03-10",
      invoiceNumber: `RE-${index}`,
      grossAmount: index + 1,
      netAmount: 0,
      vatAmount: 0,
      vatRate: 19,
      status: "checked",
      bankTransactionId: booking.id,
      attachmentId: `rec-${index}`,
    });
  }
  console.log(`photo ${(photo.length / 1e6).toFixed(2)} MB, statements ${statementPages.reduce((a, b) => a + b)} pages`);
  return {
    bookings,
    receipts,
    invoicing: null,
    company: defaultCompanyProfile("Messwerk GmbH"),
    files,
    periodLabel: "März 2026",
    summary: { periodId: "2026-03", netSales7: 0, vatSales7: 0, netSales19: 0, vatSales19: 0, vatBreakdown: [], totalOutputVat: 0, inputVat: 0, payable: 0, refund: 0, checkedReceipts: 50, openReceipts: 0 },
    figures: { kz86: 0, kz81: 0, kz66: 0, notes: ["", "", ""] },
  };
}

beforeAll(async () => {
  served = await servePackPage();
  browser = await launchChromium();
  opened = await openHarnessPage(browser, served.origin);
  request = await prepare(opened.page);
}, 300_000);

afterAll(async () => {
  await opened?.context.close();
  await browser?.close();
  await served?.stop();
});

describe("print pack", () => {
  bench(
    "10 statement pages (one file encrypted) and 50 receipts (25 PDFs, 25 photos of ~2 MB)",
    async () => {
      const outcome = await buildPackInPage(opened.page, request);
      if (!outcome.ok) throw new Error(outcome.message);
      const last = outcome.progress.at(-1);
      console.log(
        `total ${(outcome.durationMs / 1000).toFixed(2)} s, longest main-thread task ${outcome.longestTaskMs.toFixed(0)} ms, ` +
          `${outcome.progress.length} progress lines (last "${last}"), pack ${((outcome.base64.length * 3) / 4 / 1e6).toFixed(1)} MB`,
      );
    },
    { iterations: 3, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});

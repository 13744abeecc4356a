// Runs real invoices and a recognised till receipt through the receipt parser and prints how many
// came out with date, gross and VAT right. Each invoice is read in the two forms the program gets
// from a PDF: the page lines of the renderer's text items (browser) and the text layer in reading
// order (desktop), which gives a table of totals column by column.
import { existsSync, readFileSync } from "node:fs";
import { afterAll, describe, expect, it } from "vitest";
import { round2 } from "../rules/money";
import { parseReceiptText, type ParsedReceipt } from "./receiptParser";
import { REAL_RECEIPTS, type RealReceipt } from "./test-support/realReceipts";

const folder = new URL("./test-support/real/", import.meta.url);

function vatOf(receipt: RealReceipt): number {
  return round2(Object.values(receipt.vatByRate).reduce((sum, value) => sum + value, 0));
}

function isRight(parsed: ParsedReceipt, receipt: RealReceipt): boolean {
  return parsed.invoiceDate === receipt.date && parsed.grossAmount === receipt.gross && parsed.vatAmount === vatOf(receipt);
}

const readings = REAL_RECEIPTS.flatMap((receipt) =>
  ["", "desktop/"]
    .filter((form) => existsSync(new URL(form + receipt.file, folder)))
    .map((form) => ({ receipt, form: form ? "desktop" : "browser", parsed: parseReceiptText(readFileSync(new URL(form + receipt.file, folder), "utf8")) })),
);
const browser = readings.filter((reading) => reading.form === "browser");
const desktop = readings.filter((reading) => reading.form === "desktop");

describe.each(browser)("the document $receipt.file", ({ receipt, parsed }) => {
  it("proposes no wrong date, gross or VAT, and warns where it leaves one open", () => {
    if (parsed.invoiceDate !== undefined) expect(parsed.invoiceDate).toBe(receipt.date);
    if (parsed.grossAmount !== undefined) expect(parsed.grossAmount).toBe(receipt.gross);
    if (parsed.vatAmount !== undefined) expect(parsed.vatAmount).toBe(vatOf(receipt));
    if (!isRight(parsed, receipt)) expect(parsed.warnings.length).toBeGreaterThan(0);
  });
});

it("gets date, gross and VAT right on at least three documents in four, in both text forms", () => {
  expect(browser.filter(({ receipt, parsed }) => isRight(parsed, receipt)).length / browser.length).toBeGreaterThanOrEqual(0.75);
  expect(desktop.filter(({ receipt, parsed }) => isRight(parsed, receipt)).length / desktop.length).toBeGreaterThanOrEqual(0.75);
});

afterAll(() => {
  for (const [form, list] of [["page lines", browser], ["reading order", desktop]] as const) {
    const right = list.filter(({ receipt, parsed }) => isRight(parsed, receipt)).length;
    const wrong = list.filter(
      ({ receipt, parsed }) =>
        (parsed.invoiceDate !== undefined && parsed.invoiceDate !== receipt.date) ||
        (parsed.grossAmount !== undefined && parsed.grossAmount !== receipt.gross) ||
        (parsed.vatAmount !== undefined && parsed.vatAmount !== vatOf(receipt)),
    ).length;
    console.log(`Real receipts (${form}): ${right} of ${list.length} with date, gross and VAT right, ${wrong} with a wrong value`);
  }
});

// The receipt parser over the test corpus: German and Austrian till receipts and invoices, some
// with recognition noise (target: well under 1 ms per receipt, so a batch of uploads never waits
// on it). Not part of `make test`. Run from the checkout's root:
//
//   cd frontend && npx vitest bench --run --dir ../bench/frontend receiptParser
//
// Each task parses one receipt; "whole corpus" parses all of them once.

import { bench, describe } from "vitest";
import { parseReceiptText } from "../../frontend/receipts/receiptParser";
import { RECEIPT_CORPUS } from "../../frontend/receipts/test-support/receiptCorpus";

describe("parseReceiptText", () => {
  for (const receipt of RECEIPT_CORPUS) {
    bench(receipt.name, () => {
      parseReceiptText(receipt.text);
    });
  }
  bench(`whole corpus (${RECEIPT_CORPUS.length} receipts)`, () => {
    for (const receipt of RECEIPT_CORPUS) parseReceiptText(receipt.text);
  });
});

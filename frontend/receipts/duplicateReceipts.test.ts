import { describe, expect, it } from "vitest";
import type { Receipt } from "../data/types";
import { receipt as storedReceipt } from "../rules/test-support/records";
import { duplicateReceiptMessage, findDuplicateReceipt, invoiceNumberKey, supplierKey } from "./duplicateReceipts";

/** A stored receipt of March that the rules can match; a test changes only what it is about. */
function receipt(fields: Partial<Receipt>): Receipt {
  return storedReceipt({
    id: "receipt-1",
    periodId: "period-2026-03",
    supplier: "Tischlerei Abendrot GmbH",
    invoiceDate: "2026-03-12",
    invoiceNumber: "RE-0815",
    grossAmount: 119,
    netAmount: 100,
    vatAmount: 19,
    fileName: "rechnung-0815.pdf",
    ...fields,
  });
}

describe("comparison keys", () => {
  it.each<[string, string | undefined, string | undefined]>([
    ["legal form and letter case", "Tischlerei ABENDROT GmbH", "tischlereiabendrot"],
    ["Co. KG", "Abendrot Holz GmbH & Co. KG", "abendrotholz"],
    ["e.K. and umlauts", "Bäckerei Größer e.K.", "backereigrosser"],
    ["forms only as words", "Agentur Kogge", "agenturkogge"],
    ["Stiftung", "Stiftung Lesewelt", "lesewelt"],
    ["a corrected supplier", "metzgerei essmar & liidersen", "metzgereitessmarludersen"],
    ["an unreadable receipt", "Nicht ausgelesen", undefined],
    ["a placeholder", "Seite 1 von 2", undefined],
    ["nothing", "  ", undefined],
  ])("supplier key: %s", (_name, supplier, key) => {
    expect(supplierKey(supplier)).toBe(key);
  });

  it.each<[string, string | undefined]>([
    ["000815", "815"],
    ["RE-0815", "re0815"],
    ["Nr. 12", "nr12"],
    ["12", undefined],
    ["Datum", undefined],
    ["nr.", undefined],
    ["Rechnung", undefined],
    ["0007", undefined],
    ["Größe-1", "groe1"],
  ])("invoice-number key of %s", (number, key) => {
    expect(invoiceNumberKey(number)).toBe(key);
  });
});

describe("findDuplicateReceipt", () => {
  const stored = receipt({ id: "stored", attachmentFingerprint: "2048-aa11bb22cc33dd44" });

  it("finds the same file in any month, however its values were edited", () => {
    const candidate = receipt({ id: "new", periodId: "period-2026-05", attachmentFingerprint: "2048-aa11bb22cc33dd44", grossAmount: 5 });
    const match = findDuplicateReceipt(candidate, [receipt({ id: "other" }), stored]);
    expect(match).toEqual({ receipt: stored, matchedBy: "file", reason: "identische Originaldatei" });
  });

  it.each<[string, Partial<Receipt>, string | undefined]>([
    ["same number, legal form and case differ", { invoiceNumber: "re 0815", supplier: "TISCHLEREI ABENDROT" }, "invoice-number"],
    ["different numbers", { invoiceNumber: "RE-0816" }, undefined],
    ["different gross", { grossAmount: 119.01 }, undefined],
    ["different date", { invoiceDate: "2026-03-13" }, undefined],
    ["another month", { periodId: "period-2026-04" }, undefined],
    ["no number key: same file name and amounts", { invoiceNumber: "Datum" }, "strict-fields"],
    ["no number key: rate 19 equals \"19\"", { invoiceNumber: undefined, vatRate: "19" as unknown as number }, "strict-fields"],
    ["no number key: file names equal after folding", { invoiceNumber: "", fileName: "Rechnung 0815.PDF" }, "strict-fields"],
    ["no number key: another file name", { invoiceNumber: "", fileName: "rechnung-0816.pdf" }, undefined],
    ["no number key: another VAT", { invoiceNumber: "", vatAmount: 18.99 }, undefined],
    ["no number key: another rate", { invoiceNumber: "", vatRate: 7 }, undefined],
    ["no gross", { grossAmount: 0 }, undefined],
  ])("%s", (_name, changes, matchedBy) => {
    const candidate = receipt({ id: "new", attachmentFingerprint: "1-00000000", ...changes });
    expect(findDuplicateReceipt(candidate, [stored])?.matchedBy).toBe(matchedBy);
  });

  it("takes 0815 and 815 for the same number", () => {
    const candidate = receipt({ id: "new", invoiceNumber: "0815" });
    expect(findDuplicateReceipt(candidate, [receipt({ id: "old", invoiceNumber: "815" })])?.matchedBy).toBe("invoice-number");
  });

  it("gives the reasons of the rules", () => {
    expect(findDuplicateReceipt(receipt({ id: "new" }), [stored])?.reason).toBe(
      "gleiche Rechnungsnummer, gleicher Lieferant, gleiches Datum und gleicher Bruttobetrag",
    );
    expect(findDuplicateReceipt(receipt({ id: "new", invoiceNumber: "nr" }), [stored])?.reason).toBe(
      "gleicher Lieferant, gleiches Datum, gleicher Dateiname und identische Beträge",
    );
  });

  it("never matches missing amounts, unreadable receipts or an empty fingerprint", () => {
    const noNet = { invoiceNumber: undefined, netAmount: undefined as unknown as number };
    expect(findDuplicateReceipt(receipt({ id: "a", ...noNet }), [receipt({ id: "b", ...noNet })])).toBeUndefined();

    const unreadable = { supplier: "Nicht ausgelesen", grossAmount: 0, netAmount: 0, vatAmount: 0, invoiceNumber: undefined };
    expect(findDuplicateReceipt(receipt({ id: "a", ...unreadable }), [receipt({ id: "b", ...unreadable })])).toBeUndefined();
    expect(
      findDuplicateReceipt(receipt({ id: "a", ...unreadable, attachmentFingerprint: "9-1" }), [receipt({ id: "b", ...unreadable, attachmentFingerprint: "9-1" })])
        ?.matchedBy,
    ).toBe("file");

    const unnamed = { invoiceNumber: "4711", supplier: "Seite 1", attachmentFingerprint: "" };
    expect(findDuplicateReceipt(receipt({ id: "a", ...unnamed }), [receipt({ id: "b", ...unnamed })])).toBeUndefined();
  });

  it("leaves out the candidate itself and the receipt named to ignore, and compares within the month given", () => {
    const edited = receipt({ id: "stored", attachmentFingerprint: "2048-aa11bb22cc33dd44" });
    expect(findDuplicateReceipt(edited, [stored])).toBeUndefined();
    expect(findDuplicateReceipt(receipt({ id: "copy", attachmentFingerprint: "2048-aa11bb22cc33dd44" }), [stored], { ignoreReceiptId: "stored" })).toBeUndefined();
    const otherMonth = receipt({ id: "new", periodId: "period-2026-04" });
    expect(findDuplicateReceipt(otherMonth, [stored], { periodId: "period-2026-03" })?.matchedBy).toBe("invoice-number");
  });
});

describe("duplicateReceiptMessage", () => {
  it.each<[Partial<Receipt>, string]>([
    [{}, "RE-0815"],
    [{ invoiceNumber: " " }, "rechnung-0815.pdf"],
    [{ invoiceNumber: undefined, fileName: "" }, "Tischlerei Abendrot GmbH"],
    [{ invoiceNumber: undefined, fileName: undefined, supplier: "" }, "bestehender Beleg"],
  ])("names the stored receipt by %o", (fields, label) => {
    const message = duplicateReceiptMessage({ receipt: receipt(fields), matchedBy: "file", reason: "identische Originaldatei" });
    expect(message).toBe(`Beleg nicht gespeichert: Bereits vorhanden (${label}). Grund: identische Originaldatei.`);
  });
});

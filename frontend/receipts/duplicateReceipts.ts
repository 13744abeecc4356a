// Tells whether a receipt about to be stored is one that is stored already: the same original file
// in any month, or within the month the same supplier, date and gross with the same invoice number
// (or, without numbers, the same file name and amounts). Equal amounts alone never make a duplicate.

import { toCents } from "../data/money";
import type { Receipt } from "../data/types";
import { baseLetters, cleanSupplier } from "./supplierNames";

export type DuplicateRule = "file" | "invoice-number" | "strict-fields";

export interface DuplicateMatch {
  receipt: Receipt;
  matchedBy: DuplicateRule;
  reason: string;
}

/** The fields the rules read; stored data may lack any of them. */
export type ComparableReceipt = Pick<Receipt, "id"> &
  Partial<
    Pick<
      Receipt,
      | "periodId"
      | "attachmentFingerprint"
      | "grossAmount"
      | "netAmount"
      | "vatAmount"
      | "vatRate"
      | "supplier"
      | "invoiceDate"
      | "invoiceNumber"
      | "fileName"
    >
  >;

export interface DuplicateSearch {
  /** The month to compare within; default the candidate's `periodId`. */
  periodId?: string;
  /** A stored receipt to leave out (the stored version of a receipt being edited). */
  ignoreReceiptId?: string;
}

const REASONS: Record<DuplicateRule, string> = {
  file: "identische Originaldatei",
  "invoice-number": "gleiche Rechnungsnummer, gleicher Lieferant, gleiches Datum und gleicher Bruttobetrag",
  "strict-fields": "gleicher Lieferant, gleiches Datum, gleicher Dateiname und identische Beträge",
};

/** An amount in whole cents; a missing or non-finite amount has none and equals nothing. */
function cents(amount: unknown): number | undefined {
  return typeof amount === "number" && Number.isFinite(amount) ? toCents(amount) : undefined;
}

function sameCents(a: unknown, b: unknown): boolean {
  const left = cents(a);
  return left !== undefined && left === cents(b);
}

const LEGAL_FORM_WORDS = /(?<![a-z0-9])(?:gmbh|ug|ag|kg|ohg|gbr|e\.k\.|ek|stiftung|co)(?![a-z0-9])/g;

/** No key for an empty name, a placeholder (both dropped by `cleanSupplier`) or an unreadable receipt. */
export function supplierKey(supplier: string | undefined): string | undefined {
  const cleaned = cleanSupplier(supplier);
  if (!cleaned || cleaned.toLowerCase() === "nicht ausgelesen") return undefined;
  return baseLetters(cleaned)
    .replace(/ß/g, "ss")
    .replace(LEGAL_FORM_WORDS, " ")
    .replace(/[^a-z0-9]/g, "");
}

const NO_INVOICE_NUMBERS = new Set(["rechnung", "beleg", "invoice", "datum", "nummer", "nr"]);

export function invoiceNumberKey(invoiceNumber: string | undefined): string | undefined {
  let key = baseLetters(invoiceNumber ?? "").replace(/[^a-z0-9]/g, "");
  if (/^\d+$/.test(key)) key = key.replace(/^0+/, "");
  return key.length < 3 || NO_INVOICE_NUMBERS.has(key) ? undefined : key;
}

function fileNameKey(fileName: string | undefined): string {
  return baseLetters(fileName ?? "").replace(/[^a-z0-9.]/g, "");
}

function rateText(rate: unknown): string {
  return rate === undefined || rate === null ? "" : String(rate);
}

function duplicateRule(candidate: ComparableReceipt, other: Receipt): DuplicateRule | undefined {
  const grossCents = cents(candidate.grossAmount);
  if (grossCents === undefined || grossCents <= 0 || grossCents !== cents(other.grossAmount)) return undefined;
  const supplier = supplierKey(candidate.supplier);
  if (!supplier || supplier !== supplierKey(other.supplier)) return undefined;
  if (!candidate.invoiceDate || candidate.invoiceDate !== other.invoiceDate) return undefined;
  const number = invoiceNumberKey(candidate.invoiceNumber);
  const otherNumber = invoiceNumberKey(other.invoiceNumber);
  if (number && otherNumber) return number === otherNumber ? "invoice-number" : undefined;
  const fileName = fileNameKey(candidate.fileName);
  if (
    fileName &&
    fileName === fileNameKey(other.fileName) &&
    sameCents(candidate.netAmount, other.netAmount) &&
    sameCents(candidate.vatAmount, other.vatAmount) &&
    rateText(candidate.vatRate) === rateText(other.vatRate)
  ) {
    return "strict-fields";
  }
  return undefined;
}

/** The stored receipt taken for the same one as the candidate, with the rule and its reason. */
export function findDuplicateReceipt(
  candidate: ComparableReceipt,
  stored: readonly Receipt[],
  search: DuplicateSearch = {},
): DuplicateMatch | undefined {
  const others = stored.filter((receipt) => receipt.id !== candidate.id && receipt.id !== search.ignoreReceiptId);
  const fingerprint = candidate.attachmentFingerprint;
  if (fingerprint) {
    const sameFile = others.find((receipt) => receipt.attachmentFingerprint === fingerprint);
    if (sameFile) return { receipt: sameFile, matchedBy: "file", reason: REASONS.file };
  }
  const periodId = search.periodId ?? candidate.periodId;
  for (const receipt of others) {
    if (receipt.periodId !== periodId) continue;
    const rule = duplicateRule(candidate, receipt);
    if (rule) return { receipt, matchedBy: rule, reason: REASONS[rule] };
  }
  return undefined;
}

/** The message shown when a receipt is not stored because it is already there. */
export function duplicateReceiptMessage(match: DuplicateMatch): string {
  const { invoiceNumber, fileName, supplier } = match.receipt;
  const label = [invoiceNumber, fileName, supplier].find((value) => typeof value === "string" && value.trim() !== "");
  return `Beleg nicht gespeichert: Bereits vorhanden (${label ?? "bestehender Beleg"}). Grund: ${match.reason}.`;
}

// Labels and small predicates of bank bookings and receipts that several views of the front end
// show: the status labels of tables and change histories, the VAT rate label of a receipt, and
// whether a receipt came from the inbox.

import { formatMoney } from "./money";
import { vatRateLabel } from "./taxProfiles";
import type { Receipt } from "./types";

/** A label from a table of known values; "Offen" for anything else (also "new"). */
export function labelOrOpen(labels: ReadonlyMap<string, string>, value: string | null | undefined): string {
  return labels.get(value ?? "") ?? "Offen";
}

const BANK_STATUS_LABELS = new Map([
  ["cleared", "Gebucht"],
  ["ignored", "Ignoriert"],
  ["receipt_missing", "Beleg fehlt"],
]);

const RECEIPT_STATUS_LABELS = new Map([
  ["checked", "Gebucht"],
  ["not_deductible", "Privat / nicht abziehbar"],
  ["receipt_missing", "Beleg fehlt"],
]);

/** "Gebucht", "Ignoriert", "Beleg fehlt"; "new" and anything else is "Offen". */
export function bankStatusLabel(status: string | null | undefined): string {
  return labelOrOpen(BANK_STATUS_LABELS, status);
}

/** "Gebucht", "Privat / nicht abziehbar", "Beleg fehlt"; "new" and anything else is "Offen". */
export function receiptStatusLabel(status: string | null | undefined): string {
  return labelOrOpen(RECEIPT_STATUS_LABELS, status);
}

/** "19 %", or for a receipt with several rates "Mix: 0 % …, 7 % …, 19 % …" (gross per rate), "Mix" without a split. */
export function receiptRateLabel(receipt: Pick<Receipt, "vatRate" | "vatSplit">): string {
  if (receipt.vatRate !== "mixed") return vatRateLabel(receipt.vatRate);
  const split = receipt.vatSplit;
  if (!split) return "Mix";
  return `Mix: 0 % ${formatMoney(split.gross0 ?? 0)}, 7 % ${formatMoney(split.gross7 ?? 0)}, 19 % ${formatMoney(split.gross19 ?? 0)}`;
}

/** A receipt came from the inbox when it says so, its id says so or its note names the inbox. */
export function isInboxReceipt(receipt: Pick<Receipt, "id" | "inbox" | "note">): boolean {
  return (
    receipt.inbox === true ||
    (receipt.id ?? "").startsWith("receipt-inbox-") ||
    (receipt.note ?? "").includes("Rechnungseingang:")
  );
}

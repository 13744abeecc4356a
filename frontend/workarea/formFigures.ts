// The running figures of the receipt forms and the sales form: what the typed texts amount to
// (rate, split, net and VAT, the booking's receipt total with this receipt) and whether a form is
// ready, over-allocated or needs a manual look, recomputed on every keystroke.

import type { BankTransaction, Receipt, ReceiptVatSplit, SalesEntry } from "../data/types";
import { transactionBalance } from "../rules/allocation";
import { parseGermanNumber, round2 } from "../data/money";
import { makeSalesEntry, netFromGross, vatFromGross, vatLinesFromGross } from "../data/vatLines";
import { amountOf } from "./figures";

/** The amounts per rate of a split, and their sums. */
export interface SplitFigures extends Required<ReceiptVatSplit> {
  gross: number;
  net: number;
  vat: number;
}

/** The texts of a receipt form as typed. */
export interface ReceiptFormInput {
  /** A rate as text, or "mixed". */
  vatRate: string;
  gross: string;
  net: string;
  vat: string;
  split?: { gross0?: string; gross7?: string; gross19?: string };
}

export interface ReceiptFormFigures {
  rate: number | "mixed";
  split: SplitFigures;
  effectiveGross: number;
  net: number;
  vat: number;
  /** The booking's receipt total with this receipt; 0 without a booking. */
  bookingReceiptTotal: number;
  /** The booking's absolute amount minus that total (negative when the receipts exceed it). */
  bookingDifference: number;
  /** |net + VAT − effective gross|. */
  arithmeticDifference: number;
}

export function splitFigures(split: ReceiptFormInput["split"]): SplitFigures {
  const gross0 = round2(parseGermanNumber(split?.gross0) ?? 0);
  const gross7 = round2(parseGermanNumber(split?.gross7) ?? 0);
  const gross19 = round2(parseGermanNumber(split?.gross19) ?? 0);
  const net7 = netFromGross(gross7, 7);
  const net19 = netFromGross(gross19, 19);
  const vat7 = round2(gross7 - net7);
  const vat19 = round2(gross19 - net19);
  return {
    gross0,
    net0: gross0,
    vat0: 0,
    gross7,
    net7,
    vat7,
    gross19,
    net19,
    vat19,
    gross: round2(gross0 + gross7 + gross19),
    net: round2(gross0 + net7 + net19),
    vat: round2(vat7 + vat19),
  };
}

/**
 * The form's figures. `booking` is the booking the receipt is for (if any), `receipts` the stored
 * receipts, and `editedReceiptId` the receipt being edited, whose stored part is left out of the
 * booking's total because the form replaces it.
 */
export function receiptFormFigures(
  input: ReceiptFormInput,
  booking?: BankTransaction | null,
  receipts: readonly Receipt[] = [],
  editedReceiptId?: string,
): ReceiptFormFigures {
  const rate: number | "mixed" = input.vatRate === "mixed" ? "mixed" : parseGermanNumber(input.vatRate) ?? 0;
  const split = splitFigures(input.split);
  const typedGross = round2(parseGermanNumber(input.gross) ?? 0);
  const useSplit = rate === "mixed" && split.gross > 0;
  const effectiveGross = useSplit ? split.gross : typedGross;
  let net: number;
  let vat: number;
  if (rate === "mixed") {
    net = useSplit ? split.net : round2(parseGermanNumber(input.net) ?? 0);
    vat = useSplit ? split.vat : round2(parseGermanNumber(input.vat) ?? 0);
  } else {
    net = netFromGross(effectiveGross, rate);
    vat = vatFromGross(effectiveGross, rate);
  }
  let bookingReceiptTotal = 0;
  let bookingDifference = 0;
  if (booking) {
    const others = editedReceiptId ? receipts.filter((receipt) => receipt.id !== editedReceiptId) : receipts;
    bookingReceiptTotal = round2(transactionBalance(booking, others).receiptGrossTotal + effectiveGross);
    bookingDifference = round2(Math.abs(amountOf(booking.amount)) - bookingReceiptTotal);
  }
  return {
    rate,
    split,
    effectiveGross,
    net,
    vat,
    bookingReceiptTotal,
    bookingDifference,
    arithmeticDifference: round2(Math.abs(net + vat - effectiveGross)),
  };
}

// "manuell" also finds "manuelle Prüfung", however the umlaut is written.
const MANUAL_REVIEW_WORDS = ["weichen", "konnte nicht", "nicht sicher", "passt nicht", "manuell"];

export interface ReceiptForBookingState {
  overAllocated: boolean;
  ready: boolean;
  needsManualReview: boolean;
}

/** The state of the receipt-for-booking form: ready to save, over the booking's amount, or to be checked by hand. */
export function receiptForBookingState(
  figures: ReceiptFormFigures,
  booking: BankTransaction | null | undefined,
  receipts: readonly Receipt[],
  message: string,
  warnings: readonly string[],
): ReceiptForBookingState {
  const alreadyCovered = booking ? transactionBalance(booking, receipts).receiptCount > 0 : false;
  const overAllocated =
    Boolean(booking) &&
    alreadyCovered &&
    figures.effectiveGross > 0 &&
    figures.bookingReceiptTotal - Math.abs(amountOf(booking?.amount)) > 1;
  const needsManualReview =
    message.startsWith("Automatisch nicht gespeichert") ||
    message.startsWith("Beleg konnte nicht") ||
    warnings.some((warning) => {
      const text = warning.toLowerCase();
      return MANUAL_REVIEW_WORDS.some((word) => text.includes(word));
    });
  return { overAllocated, ready: Boolean(booking) && figures.effectiveGross > 0 && !overAllocated, needsManualReview };
}

/** The editor has something worth keeping: a file, a supplier, a date, a number or an amount. */
export function editorHasContent(
  form: { fileName?: string; supplier?: string; invoiceDate?: string; invoiceNumber?: string },
  figures: ReceiptFormFigures,
): boolean {
  return Boolean(
    form.fileName || form.supplier || form.invoiceDate || form.invoiceNumber || figures.effectiveGross > 0 || figures.net > 0 || figures.vat > 0,
  );
}

export interface ReceiptBankLink {
  bankTransactionId: string;
  booking: BankTransaction | undefined;
  amount: number;
}

/** The bookings the edited receipt is paid by: its allocations, and the older single link when that is not among them. */
export function receiptBankLinks(receipt: Receipt, bookings: readonly BankTransaction[]): ReceiptBankLink[] {
  const byId = new Map(bookings.map((booking) => [booking.id, booking]));
  const links: ReceiptBankLink[] = (receipt.bankAllocations ?? []).map((allocation) => ({
    bankTransactionId: allocation.bankTransactionId,
    booking: byId.get(allocation.bankTransactionId),
    amount: amountOf(allocation.amount),
  }));
  const older = receipt.bankTransactionId;
  if (older && !links.some((link) => link.bankTransactionId === older)) {
    const booking = byId.get(older);
    links.push({
      bankTransactionId: older,
      booking,
      amount: booking ? Math.abs(amountOf(booking.amount)) : amountOf(receipt.grossAmount),
    });
  }
  return links;
}

/** The sales form as typed. */
export interface SalesFormInput {
  entryType: string;
  date: string;
  description: string;
  paymentMethod: string;
  vatRate: string;
  gross: string;
  note: string;
}

// A German amount: digits, optionally grouped by "." in threes, with optional decimals after ",".
const GERMAN_AMOUNT = /^[+-]?(?:\d{1,3}(?:\.\d{3})+|\d+)(?:,\d+)?$/;

export const INVALID_GROSS_MESSAGE = "Bitte einen gültigen Bruttobetrag eingeben.";

/**
 * The gross amount of the sales form, or none when the text is empty, zero or not a number in
 * German form ("abc", "1e5", "100 €", "1,234.56" all have none). A dot only ever groups
 * thousands here, so "1.234" is 1234, as a German reader means it.
 */
export function readGrossAmount(text: string): number | undefined {
  const trimmed = text.trim().replace(/^\u2212/, "-");
  if (!GERMAN_AMOUNT.test(trimmed)) return undefined;
  const value = Number(trimmed.replace(/\./g, "").replace(",", "."));
  return Number.isFinite(value) && round2(value) !== 0 ? value : undefined;
}

/** The entry the sales form would save for the period (an amount that cannot be read counts as 0). */
export function salesPreview(periodId: string, form: SalesFormInput, id?: string): SalesEntry {
  return makeSalesEntry({
    ...(id ? { id } : {}),
    periodId,
    entryType: form.entryType,
    date: form.date,
    description: form.description,
    paymentMethod: form.paymentMethod,
    ...(form.note ? { note: form.note } : {}),
    vatBreakdown: vatLinesFromGross(readGrossAmount(form.gross) ?? 0, parseGermanNumber(form.vatRate) ?? 0),
  });
}

/** How a receipt booked without the bank was paid. */
export const MANUAL_PAYMENT_METHODS: ReadonlyArray<{ value: string; detail: string }> = [
  { value: "Barzahlung", detail: "Kasse oder privat vorgelegt" },
  { value: "Kreditkarte", detail: "Firmenkarte oder Kreditkarte" },
  { value: "Sonstiges", detail: "Anderer Zahlungsweg" },
];

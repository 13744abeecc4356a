// The lists of the bank and receipts views and of the drawers: which list a booking or receipt
// belongs to, the filters and the search the views apply, the counters beside the tabs, and the
// written invoices that may explain an incoming payment. Every booking falls into exactly one
// bank list, every receipt into exactly one receipt state.

import type { BankTransaction, Receipt } from "../data/types";
import { isFullyAllocated, openReceiptAmount } from "../rules/allocation";
import { customerNameSimilarity } from "../rules/bankStatus";
import { cleanNote } from "../data/cleanNote";
import { invoiceTotals, type InvoiceItemFigures } from "../rules/invoices";
import { calendarDayNumber } from "../rules/matching";
import { formatMoney, round2 } from "../data/money";
import { fuzzySearch, normalizeSearchText, type FuzzySearchResult } from "../rules/search";
import { formatGermanDate } from "../data/calendarDate";
import {
  amountOf,
  hasAmountDifference,
  isIgnored,
  isIncoming,
  isManualOnlyReceipt,
  isOutgoing,
  isUnlinkedReceipt,
  mixedNeedsReview,
  type Balances,
} from "./figures";

// ---------------------------------------------------------------------------------------------
// Bank lists

export type BankList = "open" | "done" | "ignored";
export type BankStatusTab = BankList | "all";
export type BankDirection = "outgoing" | "incoming";

export interface BankFilters {
  status: BankStatusTab;
  direction: BankDirection;
  issue: "difference" | null;
  search: string;
}

export const DEFAULT_BANK_FILTERS: BankFilters = { status: "open", direction: "outgoing", issue: null, search: "" };

/**
 * The one list a booking belongs to: "ignored" when ignored; "done" when cleared, or outgoing and
 * balanced; every other booking is "open" (new, receipt missing, outgoing and not balanced, and a
 * booking with a status this program does not know, so that none falls through).
 */
export function bankListOf(booking: BankTransaction, balances: Balances): BankList {
  if (isIgnored(booking)) return "ignored";
  if (booking.status === "cleared") return "done";
  if (isOutgoing(booking) && balances.of(booking).isBalanced) return "done";
  return "open";
}

function matchesDirection(booking: BankTransaction, direction: BankDirection): boolean {
  return direction === "incoming" ? isIncoming(booking) : isOutgoing(booking);
}

type Counts = Record<BankStatusTab, number>;

export interface BankListFigures {
  /** The bookings the view shows, after tab, direction, difference filter and search. */
  rows: BankTransaction[];
  /** With a search text: each listed booking's score and matched text, in row order; else none. */
  searchResults: FuzzySearchResult<BankTransaction>[] | null;
  /** How many bookings were left before the search. */
  beforeSearch: number;
  counts: Record<BankDirection, Counts>;
  /** Sums of the absolute amounts of the done and ignored bookings per direction. */
  sums: Record<BankDirection, { done: number; ignored: number }>;
}

function bookingSearchFields(booking: BankTransaction): Array<string | number | undefined> {
  return [
    booking.bookingText,
    booking.partner,
    booking.status,
    booking.reference,
    booking.iban,
    booking.note,
    booking.reviewNote,
    booking.date,
    booking.amount,
  ];
}

/**
 * A query whose hits are thrown away: searching it goes through every field text of every booking
 * and, four letters long, through every way a word is scored (the similar-word comparison included).
 */
const PREPARING_QUERY = "qxjv";

/**
 * Runs the search once over these bookings, so that the search forms and word lists of their
 * field texts are ready (and the search code is compiled) before the first keystroke.
 */
export function prepareBankSearch(bookings: readonly BankTransaction[]) {
  fuzzySearch(bookings, PREPARING_QUERY, bookingSearchFields);
}

export function bankListFigures(bookings: readonly BankTransaction[], filters: BankFilters, balances: Balances): BankListFigures {
  const emptyCounts = (): Counts => ({ open: 0, done: 0, ignored: 0, all: 0 });
  const counts = { outgoing: emptyCounts(), incoming: emptyCounts() };
  const sums = { outgoing: { done: 0, ignored: 0 }, incoming: { done: 0, ignored: 0 } };
  const listed: BankTransaction[] = [];
  for (const booking of bookings) {
    const list = bankListOf(booking, balances);
    const direction: BankDirection | null = isOutgoing(booking) ? "outgoing" : isIncoming(booking) ? "incoming" : null;
    if (direction) {
      counts[direction][list] += 1;
      counts[direction].all += 1;
      if (list !== "open") sums[direction][list] += Math.abs(amountOf(booking.amount));
    }
    if (filters.status !== "all" && list !== filters.status) continue;
    if (!matchesDirection(booking, filters.direction)) continue;
    if (filters.issue === "difference" && !hasAmountDifference(booking, balances, true)) continue;
    listed.push(booking);
  }
  for (const direction of ["outgoing", "incoming"] as const) {
    sums[direction].done = round2(sums[direction].done);
    sums[direction].ignored = round2(sums[direction].ignored);
  }
  const searchResults = filters.search.trim() ? fuzzySearch(listed, filters.search, bookingSearchFields) : null;
  const rows = searchResults ? searchResults.map((result) => result.item) : listed;
  return { rows, searchResults, beforeSearch: listed.length, counts, sums };
}

// ---------------------------------------------------------------------------------------------
// Receipt lists

export type ReceiptState = "open" | "assigned" | "manual" | "private";
export type ReceiptStateFilter = ReceiptState | "all";
export type ReceiptIssue = "mixed" | "unlinked";

export interface ReceiptFilters {
  state: ReceiptStateFilter;
  issue: ReceiptIssue | null;
  search: string;
}

export const DEFAULT_RECEIPT_FILTERS: ReceiptFilters = { state: "all", issue: null, search: "" };

export function receiptFilterState(receipt: Receipt): ReceiptState {
  if (receipt.status === "not_deductible") return "private";
  if (!(amountOf(receipt.grossAmount) > 0)) return "open";
  if (isFullyAllocated(receipt)) return "assigned";
  if (receipt.manualBookedAt || receipt.manualPaymentMethod) return "manual";
  return "open";
}

export interface ReceiptListFigures {
  rows: Receipt[];
  counts: Record<ReceiptStateFilter, number>;
  /** The receipts left by the issue and state filters, before the search. */
  listed: number;
  /** With a search text, the hits in the order of `rows`, with their scores and matched texts; null without one. */
  hits: FuzzySearchResult<Receipt>[] | null;
}

function receiptSearchFields(receipt: Receipt): Array<string | number | undefined> {
  return [
    receipt.supplier,
    receipt.invoiceNumber,
    receipt.invoiceDate,
    receipt.status,
    receipt.source,
    receipt.fileName,
    cleanNote(receipt.note),
    receipt.bankTransactionId,
    receipt.grossAmount,
    receipt.netAmount,
    receipt.vatAmount,
  ];
}

export function receiptListFigures(receipts: readonly Receipt[], filters: ReceiptFilters): ReceiptListFigures {
  const counts: Record<ReceiptStateFilter, number> = { open: 0, assigned: 0, manual: 0, private: 0, all: receipts.length };
  const listed: Receipt[] = [];
  for (const receipt of receipts) {
    const state = receiptFilterState(receipt);
    counts[state] += 1;
    if (filters.issue === "mixed" && !mixedNeedsReview(receipt)) continue;
    if (filters.issue === "unlinked" && !isUnlinkedReceipt(receipt)) continue;
    if (filters.state !== "all" && state !== filters.state) continue;
    listed.push(receipt);
  }
  const hits = filters.search.trim() ? fuzzySearch(listed, filters.search, receiptSearchFields) : null;
  return { rows: hits ? hits.map((result) => result.item) : listed, counts, listed: listed.length, hits };
}

// ---------------------------------------------------------------------------------------------
// Lists for the drawers

/** Receipts still to be paid by a booking: no amount yet or something open, not booked by hand, not private. */
export function isOpenForAssignment(receipt: Receipt): boolean {
  if (isManualOnlyReceipt(receipt) || receipt.status === "not_deductible") return false;
  return !(amountOf(receipt.grossAmount) > 0) || openReceiptAmount(receipt) > 0;
}

/** Outgoing bookings that receipts still have to cover by more than 1 EUR. */
export function isStillToCover(booking: BankTransaction, balances: Balances): boolean {
  if (!isOutgoing(booking) || isIgnored(booking)) return false;
  const balance = balances.of(booking);
  return !balance.isBalanced && round2(balance.remainingAmount) > 1;
}

export function isFullyAllocatedReceipt(receipt: Receipt): boolean {
  return amountOf(receipt.grossAmount) > 0 && isFullyAllocated(receipt);
}

// ---------------------------------------------------------------------------------------------
// Written invoices for an incoming payment

/** What the ranking reads of an invoice of the invoicing module. */
export interface CandidateInvoice {
  id: string;
  customerId: string;
  invoiceNumber: string;
  invoiceDate: string;
  serviceDate?: string;
  status: string;
  items: readonly InvoiceItemFigures[];
}

/** What the ranking reads of a customer. */
export interface CandidateCustomer {
  id: string;
  companyName?: string;
  contactName?: string;
  email?: string;
}

export interface InvoiceCandidate<I extends CandidateInvoice = CandidateInvoice> {
  invoice: I;
  score: number;
  amountDelta: number;
  reasons: string[];
  searchScore?: number;
  matchedText?: string;
}

function digitsOf(text: string): string {
  return text.replace(/\D/g, "");
}

/** The invoice number occurs in the booking's text: whole, as its digits, or word by word. */
function invoiceNumberFound(invoiceNumber: string, bookingText: string): boolean {
  const number = normalizeSearchText(invoiceNumber);
  const text = normalizeSearchText(bookingText);
  if (number && text.includes(number)) return true;
  const numberDigits = digitsOf(invoiceNumber);
  if (numberDigits.length >= 4 && digitsOf(bookingText).includes(numberDigits)) return true;
  const words = number.split(" ").filter((word) => word.length >= 2);
  return words.length >= 2 && words.every((word) => text.includes(word));
}

function datePoints(invoiceDate: string, bookingDate: string): number {
  const from = calendarDayNumber(invoiceDate);
  const to = calendarDayNumber(bookingDate);
  if (from === null || to === null) return 0;
  const days = to - from;
  if (days < -2) return -8;
  if (days <= 7) return 8;
  if (days <= 45) return 12;
  if (days <= 120) return 8;
  if (days <= 365) return 3;
  return 0;
}

function statusPoints(status: string): number {
  if (status === "sent") return 5;
  if (status === "draft") return 1;
  return -6;
}

function amountPoints(delta: number, gross: number): number {
  if (delta <= 1) return 42;
  if (delta <= 5) return 30;
  if (delta <= 20) return 16;
  if (delta <= Math.max(30, gross / 10)) return 8;
  return 0;
}

function customerText(customer: CandidateCustomer | undefined): string {
  return [customer?.companyName, customer?.contactName].filter(Boolean).join(" ");
}

/**
 * Every invoice ranked as the possible source of an incoming payment; with a search text only
 * the invoices the search finds, ranked by the search first.
 */
export function invoiceCandidates<I extends CandidateInvoice>(
  booking: BankTransaction,
  invoices: readonly I[],
  customers: readonly CandidateCustomer[],
  search = "",
): InvoiceCandidate<I>[] {
  const customersById = new Map(customers.map((customer) => [customer.id, customer]));
  const bookingText = [booking.bookingText, booking.partner, booking.reference].filter(Boolean).join(" ");
  const bookingAmount = amountOf(booking.amount);
  const candidates = invoices.map((invoice): InvoiceCandidate<I> & { gross: number } => {
    const gross = invoiceTotals(invoice.items ?? []).gross;
    const amountDelta = round2(Math.abs(bookingAmount - gross));
    const numberFound = invoiceNumberFound(invoice.invoiceNumber ?? "", bookingText);
    const similarity = customerNameSimilarity(customerText(customersById.get(invoice.customerId)), bookingText);
    const dates = datePoints(invoice.invoiceDate, booking.date);
    const score =
      amountPoints(amountDelta, gross) + (numberFound ? 40 : 0) + Math.round(28 * similarity) + dates + statusPoints(invoice.status);
    const reasons: string[] = [];
    if (numberFound) reasons.push("Rechnungsnummer erkannt");
    if (amountDelta <= 1) reasons.push("Betrag passt");
    else if (amountDelta <= 20) reasons.push(`Betrag nahe dran (${formatMoney(amountDelta)} Diff.)`);
    if (similarity >= 0.5) reasons.push("Kunde passt");
    if (dates >= 8) reasons.push("Zahlung nach Rechnung");
    return { invoice, score: Math.min(100, Math.max(0, score)), amountDelta, reasons, gross };
  });

  const strip = ({ gross: _gross, ...candidate }: InvoiceCandidate<I> & { gross: number }): InvoiceCandidate<I> => candidate;
  if (!normalizeSearchText(search)) {
    return candidates
      .sort(
        (a, b) =>
          b.score - a.score ||
          a.amountDelta - b.amountDelta ||
          (a.invoice.invoiceDate < b.invoice.invoiceDate ? -1 : a.invoice.invoiceDate > b.invoice.invoiceDate ? 1 : 0),
      )
      .map(strip);
  }
  const found = fuzzySearch(candidates, search, (candidate) => {
    const { invoice, gross } = candidate;
    const customer = customersById.get(invoice.customerId);
    return [
      invoice.invoiceNumber,
      invoice.invoiceDate,
      formatGermanDate(invoice.invoiceDate),
      invoice.serviceDate,
      invoice.serviceDate ? formatGermanDate(invoice.serviceDate) : undefined,
      invoice.status,
      customer?.companyName,
      customer?.contactName,
      customer?.email,
      gross,
      gross.toFixed(2),
      formatMoney(gross),
    ];
  });
  return found
    .sort((a, b) => b.score - a.score || b.item.score - a.item.score || a.item.amountDelta - b.item.amountDelta)
    .map((result) => ({ ...strip(result.item), searchScore: result.score, matchedText: result.matchedText }));
}

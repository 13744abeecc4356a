// Finds which incoming payments of a bank statement settle which open invoices. A statement is a
// text (one booking per line; a CSV export by its columns, through the bank page's statement
// reader) or the provider's rows; each line with an incoming amount is held
// against the invoices open at the given point in time, by invoice number, customer name or an
// amount that only one invoice and one line share. Pure: values in, proposals out.

import { formatEuro, round2, toCents } from "../data/money";
import { addDays, invoiceTotals } from "../rules/invoices";
import { normalizeSearchText } from "../rules/search";
import { formatGermanDate } from "../data/calendarDate";
import { isRecord } from "../data/types";
import { parseStatementText, type StatementPreview } from "../statements/statementImport";
import { openInvoicesAt } from "./invoicingRules";
import type { Customer, Invoice } from "./types";

export type PaymentMatchConfidence = "high" | "medium";

export type PaymentMatchReason = "Rechnungsnummer + Betrag" | "Kunde + Betrag" | "Eindeutiger Betrag";

/** One proposal: this statement line may settle this invoice. */
export interface PaymentMatch {
  /** "payment-match-", the invoice's id, "-", the line's index. */
  id: string;
  /** The line's position, counted from 1. */
  statementPosition: number;
  line: string;
  /** The invoice as it stood when the statement was matched. */
  invoice: Invoice;
  customer?: Customer;
  /** The incoming amount of the line in euros. */
  amount: number;
  confidence: PaymentMatchConfidence;
  reason: PaymentMatchReason;
}

/** A line of a statement that carries an incoming amount. */
export interface StatementLine {
  line: string;
  /** Position among the non-empty lines of a text, or among the provider's rows, from 0. */
  index: number;
  /** Above 0. */
  amount: number;
}

// ---------------------------------------------------------------------------------------------
// Amounts of a statement line

// "1.234,56", "1234,56" or "1234.56". Not glued to further digits on either side, so neither
// "12.345" nor a number inside "1.190.00" is read as an amount of its own.
const AMOUNT = String.raw`(?<!\d)(?<!\d[.,])(?:\d{1,3}(?:\.\d{3})*,\d{2}|\d+,\d{2}|\d+\.\d{2})(?!\d|[.,]\d)`;
const AFTER_PLUS = new RegExp(String.raw`\+\s*(${AMOUNT})`, "g");
const BEFORE_CURRENCY = new RegExp(String.raw`(${AMOUNT})\s*(?:EUR|€)`, "gi");
const AFTER_CURRENCY = new RegExp(String.raw`(?:EUR|€)\s*(${AMOUNT})`, "gi");
// A minus sign right in front makes an amount an outgoing one: a refund is no payment.
const MINUS_SIGNS = new Set(["-", "\u2212"]);

function amountValue(text: string): number {
  return text.includes(",") ? Number(text.replace(/\./g, "").replace(",", ".")) : Number(text);
}

/**
 * The incoming amount of a statement line: the largest amount that follows "+", or that stands
 * before or after "EUR" or "€", and is above 0. None when the line holds no such amount.
 */
export function statementLineAmount(line: string): number | undefined {
  let largest = 0;
  const consider = (match: RegExpExecArray) => {
    const amountText = match[1];
    const start = match.index + match[0].indexOf(amountText);
    if (start > 0 && MINUS_SIGNS.has(line[start - 1])) return;
    largest = Math.max(largest, amountValue(amountText));
  };
  for (const pattern of [AFTER_PLUS, BEFORE_CURRENCY, AFTER_CURRENCY]) {
    for (const match of line.matchAll(pattern)) consider(match);
  }
  return largest > 0 ? largest : undefined;
}

// ---------------------------------------------------------------------------------------------
// Reading the statement into lines

/** The non-empty lines of a statement text, numbered from 0, that carry an incoming amount. */
export function statementTextLines(text: string): StatementLine[] {
  const lines: StatementLine[] = [];
  let index = 0;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const amount = statementLineAmount(line);
    if (amount !== undefined) lines.push({ line, index, amount });
    index += 1;
  }
  return lines;
}

function rowText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/**
 * The provider's rows as lines: a row counts only with an amount that is a finite number above 0
 * (money going out is negative there); its text is date, partner, booking text, reference and the
 * amount with two decimals.
 */
export function statementRowLines(rows: readonly unknown[]): StatementLine[] {
  const lines: StatementLine[] = [];
  rows.forEach((row, index) => {
    if (!isRecord(row)) return;
    const amount = row.amount;
    if (typeof amount !== "number" || !Number.isFinite(amount) || amount <= 0) return;
    const parts = [rowText(row.date), rowText(row.partner), rowText(row.bookingText), rowText(row.reference), round2(amount).toFixed(2)];
    lines.push({ line: parts.filter(Boolean).join(" "), index, amount });
  });
  return lines;
}

/**
 * The incoming bookings that the bank page's statement reader found, as lines: a CSV export is
 * read by its columns there, so the amount comes from its amount column and not from the look of
 * the line. The line's text names date, partner, booking text and reference; its position is the
 * row's place in the reader's result.
 */
export function statementPreviewLines(preview: StatementPreview): StatementLine[] {
  return statementRowLines(
    preview.rows.map(({ transaction }) =>
      transaction
        ? {
            date: formatGermanDate(transaction.date),
            partner: transaction.partner,
            bookingText: transaction.bookingText,
            reference: transaction.reference,
            amount: transaction.amount,
          }
        : null,
    ),
  );
}

// ---------------------------------------------------------------------------------------------
// Matching

/** The gross total of an invoice; a stored invoice without a list of items counts as 0. */
export function invoiceGross(invoice: Invoice): number {
  return invoiceTotals(Array.isArray(invoice.items) ? invoice.items : []).gross;
}

function compact(text: string): string {
  return text.replace(/ /g, "");
}

/** Whether the (normalised) line names the invoice number, also spelled without blanks or by its last digits. */
export function invoiceNumberInText(invoiceNumber: string, normalizedLine: string): boolean {
  const number = normalizeSearchText(invoiceNumber);
  if (!number) return false;
  if (normalizedLine.includes(number)) return true;
  const line = compact(normalizedLine);
  if (line.includes(compact(number))) return true;
  const trailingDigits = /(\d{3,})$/.exec(invoiceNumber ?? "")?.[1];
  return trailingDigits !== undefined && line.includes(trailingDigits);
}

const REFERENCE_WORDS = new Set(["rechnung", "rechnungsnummer", "invoice", "rg", "re"]);

/** Whether the (normalised) line speaks of some invoice: a reference word and three digits in a row. */
export function mentionsInvoiceReference(normalizedLine: string): boolean {
  return normalizedLine.split(" ").some((word) => REFERENCE_WORDS.has(word)) && /\d{3}/.test(compact(normalizedLine));
}

interface OpenInvoice {
  invoice: Invoice;
  order: number;
  gross: number;
  cents: number;
  customer?: Customer;
  /** The first 12 characters of the customer's normalised firm name; empty when there is none. */
  customerKey: string;
}

// An invoice is tested against a line only when its total lies within this distance of the amount.
const AMOUNT_TOLERANCE = 0.01;
// Doubles of cents carry a little noise; 1190.01 − 1190.00 must still count as 0.01.
const TOLERANCE_SLACK = 1e-9;

function countBy<T>(items: readonly T[], key: (item: T) => number): Map<number, number> {
  const counts = new Map<number, number>();
  for (const item of items) counts.set(key(item), (counts.get(key(item)) ?? 0) + 1);
  return counts;
}

/**
 * Holds the lines against the invoices open at `at`. Each invoice keeps its first match in
 * statement order; one line may match several invoices.
 */
export function matchStatementLines(
  lines: readonly StatementLine[],
  invoices: readonly Invoice[],
  customers: readonly Customer[],
  at: Date = new Date(),
): PaymentMatch[] {
  const customersById = new Map<string, Customer>();
  for (const customer of customers) if (!customersById.has(customer.id)) customersById.set(customer.id, customer);

  const open: OpenInvoice[] = openInvoicesAt(invoices, at).map((invoice, order) => {
    const gross = invoiceGross(invoice);
    const customer = invoice.customerId ? customersById.get(invoice.customerId) : undefined;
    const customerKey = normalizeSearchText(customer?.companyName).slice(0, 12).trimEnd();
    return { invoice, order, gross, cents: toCents(gross), customer, customerKey };
  });
  // Invoices by total in cents: a line is held only against the few whose total is near its amount.
  const byCents = new Map<number, OpenInvoice[]>();
  for (const entry of open) {
    const bucket = byCents.get(entry.cents);
    if (bucket) bucket.push(entry);
    else byCents.set(entry.cents, [entry]);
  }
  const invoicesPerCents = countBy(open, (entry) => entry.cents);
  const linesPerCents = countBy(lines, (line) => toCents(line.amount));

  const matched = new Set<string>();
  const matches: PaymentMatch[] = [];
  for (const line of lines) {
    const lineCents = toCents(line.amount);
    const candidates: OpenInvoice[] = [];
    for (let cents = lineCents - 2; cents <= lineCents + 2; cents += 1) candidates.push(...(byCents.get(cents) ?? []));
    if (candidates.length === 0) continue;
    candidates.sort((a, b) => a.order - b.order);

    const normalized = normalizeSearchText(line.line);
    const namesSomeInvoice = mentionsInvoiceReference(normalized);
    for (const entry of candidates) {
      const { invoice } = entry;
      if (matched.has(invoice.id)) continue;
      if (Math.abs(entry.gross - line.amount) > AMOUNT_TOLERANCE + TOLERANCE_SLACK) continue;
      const numberHit = invoiceNumberInText(invoice.invoiceNumber, normalized);
      const customerHit = entry.customerKey !== "" && normalized.includes(entry.customerKey);
      const uniqueAmount =
        !namesSomeInvoice && invoicesPerCents.get(entry.cents) === 1 && linesPerCents.get(lineCents) === 1;
      if (!numberHit && !customerHit && !uniqueAmount) continue;
      matched.add(invoice.id);
      matches.push({
        id: `payment-match-${invoice.id}-${line.index}`,
        statementPosition: line.index + 1,
        line: line.line,
        invoice,
        ...(entry.customer ? { customer: entry.customer } : {}),
        amount: line.amount,
        confidence: numberHit ? "high" : "medium",
        reason: numberHit ? "Rechnungsnummer + Betrag" : customerHit ? "Kunde + Betrag" : "Eindeutiger Betrag",
      });
    }
  }
  // Lines were taken in statement order and invoices in list order within a line: the result is
  // in statement order already.
  return matches;
}

/** The proposals for the lines of a statement text. */
export function matchIncomingPayments(
  text: string,
  invoices: readonly Invoice[],
  customers: readonly Customer[],
  at: Date = new Date(),
): PaymentMatch[] {
  return matchStatementLines(statementTextLines(text), invoices, customers, at);
}

/**
 * The proposals for a CSV statement: the incoming bookings the bank page's statement reader finds
 * in it (a bank's export by its columns, where amount, currency and purpose stand in cells of
 * their own), or, when it finds none, the text's own lines that carry an incoming amount.
 */
export function matchIncomingCsvPayments(
  text: string,
  invoices: readonly Invoice[],
  customers: readonly Customer[],
  at: Date = new Date(),
): PaymentMatch[] {
  const read = statementPreviewLines(parseStatementText(text, { periodId: "payment-match", statementFileName: "" }));
  return matchStatementLines(read.length > 0 ? read : statementTextLines(text), invoices, customers, at);
}

/** The proposals for the rows (`transactions`) of the provider's statement answer. */
export function matchIncomingPaymentRows(
  rows: readonly unknown[],
  invoices: readonly Invoice[],
  customers: readonly Customer[],
  at: Date = new Date(),
): PaymentMatch[] {
  return matchStatementLines(statementRowLines(rows), invoices, customers, at);
}

// ---------------------------------------------------------------------------------------------
// The test statement

const TEST_STATEMENT_INVOICES = 8;

function dayText(start: Date, offset: number): string {
  const day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + offset);
  const pad = (value: number) => String(value).padStart(2, "0");
  return formatGermanDate(`${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`);
}

/** The money text of the statement, with a plain blank before the euro sign. */
function statementMoney(amount: number): string {
  return formatEuro(amount).replace(/\u00a0/g, " ");
}

/** An amount near `preferred` that lies more than a cent away from every given total. */
function amountAwayFrom(preferred: number, totals: readonly number[]): number {
  let amount = round2(preferred);
  while (totals.some((total) => Math.abs(total - amount) <= AMOUNT_TOLERANCE + TOLERANCE_SLACK)) amount = round2(amount + 1.11);
  return amount;
}

/**
 * An artificial statement of incoming payments: one credit per given invoice (the first eight),
 * named alternately by invoice number and by customer only, then three credits that settle none
 * of them (a private transfer, an unknown customer naming an invoice that does not exist, and a
 * partial payment).
 */
export function makeTestStatement(invoices: readonly Invoice[], customers: readonly Customer[], today: Date = new Date()): string {
  const listed = invoices.slice(0, TEST_STATEMENT_INVOICES);
  const totals = invoices.map(invoiceGross);
  const customersById = new Map(customers.map((customer) => [customer.id, customer]));
  const lines = [
    "TOLMEK Test-Kontoauszug: künstliche Zahlungseingänge zum Ausprobieren des Zahlungsabgleichs",
    "Diese Datei enthält keine echten Bankdaten und keine echten Kontobewegungen.",
    "",
  ];
  listed.forEach((invoice, position) => {
    const name = customersById.get(invoice.customerId)?.companyName || "Kunde";
    const purpose = position % 2 === 0 ? `Rechnung ${invoice.invoiceNumber}` : `Zahlung Projekt ${position + 1}`;
    lines.push(`${dayText(today, position)} GUTSCHRIFT ${name} ${purpose} +${statementMoney(invoiceGross(invoice))}`);
  });
  let day = listed.length;
  const privateAmount = amountAwayFrom(150, totals);
  lines.push(`${dayText(today, day++)} GUTSCHRIFT Privatkonto Umbuchung Ersparnisse +${statementMoney(privateAmount)}`);
  const unknownAmount = amountAwayFrom(987.65, totals);
  lines.push(`${dayText(today, day++)} GUTSCHRIFT Nordlicht Handels GmbH Rechnung 2026-9999 +${statementMoney(unknownAmount)}`);
  const first = listed[0];
  const partial = amountAwayFrom(first ? invoiceGross(first) / 2 : 99.5, totals);
  const firstName = first ? customersById.get(first.customerId)?.companyName || "Kunde" : "Kunde";
  lines.push(`${dayText(today, day)} GUTSCHRIFT ${firstName} Teilzahlung Abschlag +${statementMoney(partial)}`);
  return `${lines.join("\n")}\n`;
}

// ---------------------------------------------------------------------------------------------
// Due dates, as the payments view and the reminders show them

/** The due date of an invoice (its date plus the payment terms); empty when the date cannot be read. */
export function invoiceDueDate(invoice: Pick<Invoice, "invoiceDate" | "paymentTermsDays">): string {
  const terms = typeof invoice.paymentTermsDays === "number" && Number.isFinite(invoice.paymentTermsDays) ? invoice.paymentTermsDays : 0;
  return addDays(invoice.invoiceDate ?? "", terms);
}

// Incoming payments booked as sales: linked to an invoice written in the invoicing module, booked
// from an external invoice file, or by hand at one rate or a 0/7/19 % mix; and the link removed
// again. Each way replaces the one sales entry derived from the booking, so the sales list never
// holds two for one payment, and writes its audit entry in the same change.

import { auditChange, bankChangeList, compactChanges, prependAuditEntry, bankBookingAudit } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import type { CountryTaxProfile } from "../data/taxProfiles";
import type { AppData, AuditAction, AuditChange, BankTransaction, SalesEntry, VatLine } from "../data/types";
import type { Customer, Invoice, InvoiceItem, InvoicingData } from "../invoicing/types";
import { isSaleFromBooking } from "../rules/bankStatus";
import { formatMoney, parseGermanNumber, round2 } from "../data/money";
import { KNOWN_VAT_RATES, makeSalesEntry, netFromGross, vatFromGross, vatLinesFromGross } from "../data/vatLines";
import type { ExtractedReceiptValues } from "../receipts/receiptPipeline";
import { receiptWarningLabels } from "../receipts/receiptPipeline";
import { amountOf } from "../workarea/figures";

export const ASSIGN_INVOICE_ACTION = "Rechnung mit Zahlungseingang verknüpfen";
export const EXTERNAL_INVOICE_ACTION = "Externe Rechnung zu Zahlungseingang hochladen";
export const BOOK_INCOMING_ACTION = "Bankeingang als Umsatz übernehmen";
export const UNLINK_INVOICE_ACTION = "Rechnungszuordnung lösen";
export const INCOMING_DRAWER_START = "Wähle eine geschriebene Rechnung aus allen Monaten aus oder lade eine externe Rechnung hoch.";

/** The income split of the drawer: a sales rate as text or "mixed", and the three gross texts of a mix. */
export interface IncomeSplitForm {
  vatRate: string;
  gross0: string;
  gross7: string;
  gross19: string;
}

export function emptyIncomeSplit(profile: Pick<CountryTaxProfile, "standardRate">): IncomeSplitForm {
  return { vatRate: String(profile.standardRate), gross0: "", gross7: "", gross19: "" };
}

/** The largest difference between a payment and its sales that still counts as fitting. */
const FIT_TOLERANCE = 1;

const isIncoming = (booking: BankTransaction | undefined): booking is BankTransaction => Boolean(booking) && amountOf(booking!.amount) > 0;

function withoutIncomeDocument(booking: BankTransaction): BankTransaction {
  const {
    linkedInvoiceId: _id,
    linkedInvoiceNumber: _number,
    incomeDocumentSource: _source,
    incomeDocumentAttachmentId: _attachment,
    incomeDocumentFileName: _fileName,
    ...rest
  } = booking;
  return rest;
}

/** The sales with the booking's derived entries replaced by `entry`, which goes first. */
function replaceDerivedSale(salesEntries: readonly SalesEntry[], bookingId: string, entry?: SalesEntry): SalesEntry[] {
  const others = salesEntries.filter((candidate) => !isSaleFromBooking(bookingId, candidate));
  return entry ? [entry, ...others] : others;
}

function bankAudit(data: AppData, booking: BankTransaction, action: AuditAction, reason: string, changes: AuditChange[], now: Date) {
  return bankBookingAudit(activeBusiness(data).id, booking, action, reason, changes, now.toISOString());
}

function replaceBooking(data: AppData, after: BankTransaction): BankTransaction[] {
  return data.bankTransactions.map((booking) => (booking.id === after.id ? after : booking));
}

const hasPositivePart = (line: VatLine) => line.net > 0 || line.vat > 0 || line.gross > 0;

// ---------------------------------------------------------------------------------------------
// Written invoices

/** The VAT lines of an invoice's items: per rate, rounded after each addition, highest rate first. */
export function invoiceSalesLines(items: readonly Pick<InvoiceItem, "quantity" | "unitPrice" | "vatRate">[]): VatLine[] {
  const byRate = new Map<number, VatLine>();
  for (const item of items) {
    const rate = KNOWN_VAT_RATES.includes(Number(item.vatRate)) ? Number(item.vatRate) : 19;
    const net = round2(amountOf(item.quantity) * amountOf(item.unitPrice));
    const vat = round2((net * rate) / 100);
    const gross = round2(net + vat);
    const sum = byRate.get(rate) ?? { vatRate: rate, net: 0, vat: 0, gross: 0 };
    byRate.set(rate, { vatRate: rate, net: round2(sum.net + net), vat: round2(sum.vat + vat), gross: round2(sum.gross + gross) });
  }
  return [...byRate.values()].filter((line) => line.net !== 0 || line.vat !== 0 || line.gross !== 0).sort((a, b) => b.vatRate - a.vatRate);
}

export function differenceNote(difference: number): string {
  return difference <= FIT_TOLERANCE ? "Bankbetrag passt zur Rechnung." : `Differenz ${formatMoney(difference)} bitte prüfen.`;
}

export interface AssignedInvoice {
  data: AppData;
  /** The payment fits the invoice within 1 EUR: the invoice is to be marked paid. */
  fits: boolean;
}

export function assignWrittenInvoice(
  data: AppData,
  bookingId: string,
  invoice: Invoice,
  customer: Pick<Customer, "companyName"> | undefined,
  now: Date = new Date(),
): AssignedInvoice | null {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!isIncoming(before)) return null;
  const number = invoice.invoiceNumber;
  const company = customer?.companyName?.trim();
  const entry = makeSalesEntry({
    id: `sale-bank-${before.id}-invoice-${invoice.id}`,
    periodId: before.periodId,
    date: before.date,
    entryType: "day",
    description: `Zahlungseingang Rechnung ${number}${company ? ` - ${company}` : ""}`,
    paymentMethod: "Überweisung/Rechnung",
    note: `Aus Bankbuchung übernommen: Zahlungseingang mit Rechnung ${number} verknüpft.`,
    vatBreakdown: invoiceSalesLines(invoice.items ?? []),
  });
  const difference = round2(Math.abs(amountOf(before.amount) - entry.totalGross));
  const fits = difference <= FIT_TOLERANCE;
  const reviewNote = [
    `Rechnung ${number} zugeordnet.`,
    differenceNote(difference),
    entry.vatBreakdown.length > 1 ? "Gemischte Umsatzsteuer aus Rechnungspositionen übernommen." : "",
  ]
    .filter(Boolean)
    .join(" ");
  const after: BankTransaction = {
    ...withoutIncomeDocument(before),
    status: fits ? "cleared" : "new",
    category: "Umsatz",
    linkedInvoiceId: invoice.id,
    linkedInvoiceNumber: number,
    incomeDocumentSource: "rechnungsvardon",
    reviewNote,
  };
  const changes = compactChanges([
    ...bankChangeList(before, after),
    auditChange("linkedInvoiceNumber", "Rechnung", before.linkedInvoiceNumber, number),
  ]);
  const changed: AppData = {
    ...data,
    bankTransactions: replaceBooking(data, after),
    salesEntries: replaceDerivedSale(data.salesEntries, before.id, entry),
  };
  return { data: prependAuditEntry(changed, bankAudit(data, before, "assigned", `Rechnung ${number} zugeordnet`, changes, now)), fits };
}

/** The invoicing document with the invoice marked paid; the same document when it is paid already or gone. */
export function markInvoicePaid(invoicing: InvoicingData, invoiceId: string): InvoicingData {
  const invoice = invoicing.invoices.find((candidate) => candidate.id === invoiceId);
  if (!invoice || invoice.status === "paid") return invoicing;
  return { ...invoicing, invoices: invoicing.invoices.map((candidate) => (candidate.id === invoiceId ? { ...candidate, status: "paid" } : candidate)) };
}

// ---------------------------------------------------------------------------------------------
// External invoices

export const MIXED_WITHOUT_SPLIT =
  "Gemischte Rechnung erkannt, aber ohne sichere 7-/19-%-Aufteilung. Bitte Rechnung manuell prüfen.";
export const NO_SAFE_SALE = "Rechnung konnte nicht sicher als Umsatz gebucht werden. Betrag oder Umsatzsteuer fehlt.";

const present = (value: number | undefined): value is number => typeof value === "number" && Number.isFinite(value);

/**
 * The sales rate whose VAT of the gross is nearest to the read VAT, among the profile's sales
 * rates, when it lies within 0.05 EUR or 1 % of the gross; none otherwise.
 */
export function inferSalesRate(gross: number, vat: number, rates: readonly number[]): number | undefined {
  let best: { rate: number; distance: number } | undefined;
  for (const rate of rates) {
    const distance = Math.abs(vatFromGross(gross, rate) - vat);
    if (!best || distance < best.distance) best = { rate, distance };
  }
  if (!best) return undefined;
  return best.distance <= Math.max(0.05, Math.abs(gross) / 100) ? best.rate : undefined;
}

export type ExternalLines = { ok: true; lines: VatLine[] } | { ok: false; message: string };

/** The VAT lines of a read invoice, or the reason it cannot be booked as sales. */
export function externalInvoiceLines(values: ExtractedReceiptValues, profile: Pick<CountryTaxProfile, "salesVatRates">): ExternalLines {
  if (values.vatRate === "mixed") {
    const split = values.vatSplit;
    const total = split ? round2(amountOf(split.gross0 ?? 0) + amountOf(split.gross7) + amountOf(split.gross19)) : 0;
    if (!split || !(total > 0)) return { ok: false, message: MIXED_WITHOUT_SPLIT };
    const net0 = amountOf(split.net0 ?? 0) || amountOf(split.gross0 ?? 0);
    const gross0 = amountOf(split.gross0 ?? 0) || amountOf(split.net0 ?? 0);
    const lines: VatLine[] = [
      { vatRate: 0, net: round2(net0), vat: 0, gross: round2(gross0) },
      { vatRate: 19, net: round2(amountOf(split.net19)), vat: round2(amountOf(split.vat19)), gross: round2(amountOf(split.gross19)) },
      { vatRate: 7, net: round2(amountOf(split.net7)), vat: round2(amountOf(split.vat7)), gross: round2(amountOf(split.gross7)) },
    ];
    return { ok: true, lines: lines.filter(hasPositivePart) };
  }
  const gross = present(values.grossAmount)
    ? values.grossAmount
    : present(values.netAmount) && present(values.vatAmount)
      ? round2(values.netAmount + values.vatAmount)
      : undefined;
  const rate = present(values.vatRate as number | undefined)
    ? (values.vatRate as number)
    : present(values.grossAmount) && present(values.vatAmount)
      ? inferSalesRate(values.grossAmount, values.vatAmount, profile.salesVatRates)
      : undefined;
  if (gross === undefined || !(gross > 0) || rate === undefined) return { ok: false, message: NO_SAFE_SALE };
  return { ok: true, lines: vatLinesFromGross(gross, rate) };
}

export interface ReadInvoice {
  fileName: string;
  /** The stored file's id; empty when storing failed. */
  attachmentId: string;
  values: ExtractedReceiptValues;
  warnings: readonly string[];
  /** The reader's name. */
  provider: string;
  lines: VatLine[];
}

export function bookExternalInvoice(data: AppData, bookingId: string, read: ReadInvoice, now: Date = new Date()): AppData | null {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!isIncoming(before)) return null;
  const number = read.values.invoiceNumber?.trim() ?? "";
  const entry = makeSalesEntry({
    id: `sale-bank-${before.id}-document`,
    periodId: before.periodId,
    date: before.date,
    entryType: "day",
    description: `Zahlungseingang externe Rechnung ${number || read.fileName}`,
    paymentMethod: "Überweisung/Rechnung",
    note: `Aus Bankbuchung übernommen: externe Rechnung ${read.fileName} zugeordnet.`,
    vatBreakdown: read.lines,
  });
  const difference = round2(Math.abs(amountOf(before.amount) - entry.totalGross));
  const labels = receiptWarningLabels(read.warnings);
  const reviewNote = [
    `Externe Rechnung ${read.fileName} zugeordnet.`,
    number ? `Rechnungsnummer ${number}.` : "",
    read.provider ? `${read.provider}.` : "",
    differenceNote(difference),
    entry.vatBreakdown.length > 1 ? "Gemischte Umsatzsteuer aus Auslesung übernommen." : "",
    labels.length > 0 ? `Hinweis: ${labels.join(", ")}` : "",
  ]
    .filter(Boolean)
    .join(" ");
  const { linkedInvoiceNumber: _number, incomeDocumentAttachmentId: _attachment, ...unlinked } = withoutIncomeDocument(before);
  const after: BankTransaction = {
    ...unlinked,
    status: difference <= FIT_TOLERANCE ? "cleared" : "new",
    category: "Umsatz",
    ...(number ? { linkedInvoiceNumber: number } : {}),
    incomeDocumentSource: "upload",
    ...(read.attachmentId ? { incomeDocumentAttachmentId: read.attachmentId } : {}),
    incomeDocumentFileName: read.fileName,
    reviewNote,
  };
  const changes = compactChanges([
    ...bankChangeList(before, after),
    auditChange("linkedInvoiceNumber", "Rechnung", before.linkedInvoiceNumber, number || read.fileName),
  ]);
  const changed: AppData = {
    ...data,
    bankTransactions: replaceBooking(data, after),
    salesEntries: replaceDerivedSale(data.salesEntries, before.id, entry),
  };
  return prependAuditEntry(changed, bankAudit(data, before, "assigned", "Externe Rechnung zugeordnet", changes, now));
}

// ---------------------------------------------------------------------------------------------
// By hand

export interface MixFigures {
  gross0: number;
  gross7: number;
  gross19: number;
  total: number;
  /** |booking amount − total|. */
  difference: number;
  /** The total is above 0 and within 1 EUR of the booking. */
  fits: boolean;
  lines: VatLine[];
}

export function mixFigures(form: IncomeSplitForm, bookingAmount: number): MixFigures {
  const gross0 = round2(parseGermanNumber(form.gross0) ?? 0);
  const gross7 = round2(parseGermanNumber(form.gross7) ?? 0);
  const gross19 = round2(parseGermanNumber(form.gross19) ?? 0);
  const total = round2(gross0 + gross7 + gross19);
  const difference = round2(Math.abs(bookingAmount - total));
  const net7 = netFromGross(gross7, 7);
  const net19 = netFromGross(gross19, 19);
  const lines: VatLine[] = [
    { vatRate: 0, net: gross0, vat: 0, gross: gross0 },
    { vatRate: 7, net: net7, vat: round2(gross7 - net7), gross: gross7 },
    { vatRate: 19, net: net19, vat: round2(gross19 - net19), gross: gross19 },
  ].filter(hasPositivePart);
  return { gross0, gross7, gross19, total, difference, fits: total > 0 && difference <= FIT_TOLERANCE, lines };
}

export type BookedIncoming = { ok: true; data: AppData; reopenInvoiceId?: string } | { ok: false; message: string };

/** The payment booked as sales by hand; refused with a message when a mix does not add up. */
export function bookIncomingAsSales(data: AppData, bookingId: string, form: IncomeSplitForm, now: Date = new Date()): BookedIncoming | null {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!isIncoming(before)) return null;
  const amount = amountOf(before.amount);
  const mixed = form.vatRate === "mixed";
  let lines: VatLine[];
  let mix: MixFigures | undefined;
  if (mixed) {
    mix = mixFigures(form, amount);
    if (!(mix.total > 0)) return { ok: false, message: "Bitte bei Mix mindestens einen Bruttoanteil für 0 %, 7 % oder 19 % eintragen." };
    if (mix.difference > FIT_TOLERANCE) {
      return { ok: false, message: `Die Mix-Aufteilung passt nicht zum Bankeingang. Differenz ${formatMoney(mix.difference)} bitte korrigieren.` };
    }
    lines = mix.lines;
  } else {
    lines = vatLinesFromGross(amount, Number(form.vatRate));
  }
  const rate = form.vatRate;
  const entry = makeSalesEntry({
    id: `sale-bank-${before.id}-${mixed ? "mixed" : rate}`,
    periodId: before.periodId,
    date: before.date,
    entryType: "day",
    description: `Umsatz aus Bankeingang: ${before.bookingText}`,
    paymentMethod: "Sonstiges",
    note: mix
      ? `Manuell aus Bankeingang übernommen. Gemischte Umsatzsteuer: 0 % ${formatMoney(mix.gross0)}, 7 % ${formatMoney(mix.gross7)}, 19 % ${formatMoney(mix.gross19)}. Bitte prüfen, damit Monatsumsatz nicht doppelt erfasst wird.`
      : `Manuell aus Bankeingang mit ${rate} % übernommen. Bitte prüfen, damit Monatsumsatz nicht doppelt erfasst wird.`,
    vatBreakdown: lines,
  });
  const after: BankTransaction = {
    ...withoutIncomeDocument(before),
    status: "cleared",
    category: "Umsatz",
    reviewNote: mixed ? "Manuell als Umsatz mit gemischter Umsatzsteuer übernommen." : `Manuell als Umsatz mit ${rate} % übernommen.`,
  };
  const changed: AppData = {
    ...data,
    bankTransactions: replaceBooking(data, after),
    salesEntries: replaceDerivedSale(data.salesEntries, before.id, entry),
  };
  const reason = mixed ? "Zahlungseingang mit gemischter Umsatzsteuer gebucht" : `Zahlungseingang mit ${rate} % gebucht`;
  return {
    ok: true,
    data: prependAuditEntry(changed, bankAudit(data, before, "booked", reason, bankChangeList(before, after), now)),
    ...(before.incomeDocumentSource === "rechnungsvardon" && before.linkedInvoiceId ? { reopenInvoiceId: before.linkedInvoiceId } : {}),
  };
}

// ---------------------------------------------------------------------------------------------
// Removing the link

export const UNLINKED_INCOME_NOTE = "Rechnungszuordnung wurde gelöst. Eingang bitte erneut prüfen.";

/** The booking without its invoice or file and without its derived sales; a paid invoice stays paid. */
export function unlinkIncomeInvoice(data: AppData, bookingId: string, now: Date = new Date()): AppData | null {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!before) return null;
  const after: BankTransaction = {
    ...withoutIncomeDocument(before),
    ...(amountOf(before.amount) > 0 ? { status: "new" } : {}),
    reviewNote: UNLINKED_INCOME_NOTE,
  };
  const changes = compactChanges([
    ...bankChangeList(before, after),
    auditChange("linkedInvoiceNumber", "Rechnung", before.linkedInvoiceNumber, undefined),
  ]);
  const changed: AppData = {
    ...data,
    bankTransactions: replaceBooking(data, after),
    salesEntries: replaceDerivedSale(data.salesEntries, before.id),
  };
  return prependAuditEntry(changed, bankAudit(data, before, "unassigned", "Rechnungszuordnung gelöst", changes, now));
}

// The filing order of the print pack: which stored files are statements and which documents follow
// which statement page, the pages bookings without a page number land on, and the manual receipts
// at the end. Only values here; the PDF is drawn in printPack.ts.

import { isoDateText, parseIsoDate } from "../data/calendarDate";
import type { LocalAttachment } from "../data/storageService";
import type { BankTransaction, Receipt } from "../data/types";
import { formatGermanAmount, formatMoney, round2 } from "../data/money";
import { isAllocatedTo } from "../rules/allocation";

export type FileMap = ReadonlyMap<string, LocalAttachment>;

/** Texts are sorted in the user's language. */
const collator = new Intl.Collator("de");

// ---------------------------------------------------------------------------------------------
// Files and records

export function isPdfAttachment(file: Pick<LocalAttachment, "mimeType" | "dataUrl" | "fileName">): boolean {
  return file.mimeType === "application/pdf" || file.dataUrl.startsWith("data:application/pdf") || /\.pdf$/i.test(file.fileName);
}

export function isImageAttachment(file: Pick<LocalAttachment, "mimeType" | "dataUrl" | "fileName">): boolean {
  return file.mimeType.startsWith("image/") || file.dataUrl.startsWith("data:image/") || /\.(png|jpe?g|webp|gif|bmp)$/i.test(file.fileName);
}

export function hasStoredStatement(booking: BankTransaction, files: FileMap): boolean {
  return Boolean(booking.statementAttachmentId) && files.has(booking.statementAttachmentId ?? "");
}

/** Booked by hand (cash, card, other) and linked to no booking. */
export function isManualReceipt(receipt: Receipt): boolean {
  if (!receipt.manualBookedAt && !receipt.manualPaymentMethod) return false;
  if (receipt.bankTransactionId) return false;
  return !(receipt.bankAllocations ?? []).some((allocation) => allocation.amount > 0);
}

/** Runs of white space made one blank, trimmed, and a text longer than `length` cut with "...". */
export function shortenText(text: string, length: number): string {
  const plain = text.replace(/\s+/g, " ").trim();
  const characters = [...plain];
  return characters.length > length ? `${characters.slice(0, length - 3).join("")}...` : plain;
}

// ---------------------------------------------------------------------------------------------
// Statement pages

/** What the renderer read of a statement file: its page count and each page's text. */
export interface StatementReading {
  pageCount: number;
  texts: string[];
}

export interface StatementPageEntry {
  key: string;
  fileName: string;
  pageLabel: string;
  page: number;
  attachment: LocalAttachment | undefined;
  transactions: BankTransaction[];
}

/** Lower case, accents gone, "ß" as "ss", anything but letters, digits, "," and "." a single blank. */
export function normalizePageText(text: string): string {
  return text
    .toLowerCase()
    .replace(/ß/g, "ss")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9,.]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function dateTerms(date: string): string[] {
  const parsed = parseIsoDate(date);
  if (!parsed) return [date];
  const [year, month, day] = isoDateText(parsed).split("-");
  return [date, `${day}.${month}.${year}`, `${day}.${month}.${year.slice(2)}`, `${day}.${month}.`];
}

function normalizedTerms(terms: readonly string[]): string[] {
  return terms.map(normalizePageText).filter((term) => term !== "");
}

/** How well a page's text (normalised) fits a booking: 5 for the date, 8 for the amount, 1 per word. */
export function pageScore(normalizedText: string, booking: BankTransaction): number {
  const amount = Math.abs(booking.amount);
  const words = normalizePageText([booking.bookingText, booking.partner, booking.reference].filter(Boolean).join(" "))
    .split(" ")
    .filter((word) => word.length >= 4)
    .slice(0, 8);
  let score = 0;
  if (normalizedTerms(dateTerms(booking.date)).some((term) => normalizedText.includes(term))) score += 5;
  if (normalizedTerms([formatGermanAmount(amount), round2(amount).toFixed(2)]).some((term) => normalizedText.includes(term))) score += 8;
  for (const word of words) if (normalizedText.includes(word)) score += 1;
  return score;
}

const MATCH_THRESHOLD = 10;

/**
 * The statement pages of the pack in order, each with the bookings printed behind it. `readings`
 * holds what was read of each statement file by file id.
 */
export function assignStatementPages(
  statementBookings: readonly BankTransaction[],
  files: FileMap,
  readings: ReadonlyMap<string, StatementReading>,
): StatementPageEntry[] {
  const sorted = statementBookings
    .map((booking, index) => ({ booking, index }))
    .sort(
      (a, b) =>
        collator.compare(a.booking.statementFileName ?? "", b.booking.statementFileName ?? "") ||
        (a.booking.statementPage ?? 9999) - (b.booking.statementPage ?? 9999) ||
        a.index - b.index,
    )
    .map(({ booking }) => booking);

  const groups = new Map<string, BankTransaction[]>();
  for (const booking of sorted) {
    const groupKey = booking.statementAttachmentId || booking.statementFileName || "";
    const group = groups.get(groupKey);
    if (group) group.push(booking);
    else groups.set(groupKey, [booking]);
  }

  const entries: StatementPageEntry[] = [];
  for (const [groupKey, bookings] of groups) {
    const fileId = bookings[0].statementAttachmentId ?? "";
    const attachment = files.get(fileId);
    const fileName = bookings.find((booking) => booking.statementFileName)?.statementFileName || attachment?.fileName || "Kontoauszug";
    const reading = readings.get(fileId) ?? { pageCount: 1, texts: [] };
    const normalizedTexts = reading.texts.map(normalizePageText);

    const pageOf = new Map<BankTransaction, number>();
    const unassigned: BankTransaction[] = [];
    for (const booking of bookings) {
      if ((booking.statementPage ?? 0) > 0) {
        pageOf.set(booking, Math.floor(booking.statementPage ?? 1));
        continue;
      }
      let best = 0;
      let bestScore = -1;
      normalizedTexts.forEach((text, index) => {
        const score = pageScore(text, booking);
        if (score > bestScore) {
          bestScore = score;
          best = index + 1;
        }
      });
      if (best > 0 && bestScore >= MATCH_THRESHOLD) pageOf.set(booking, best);
      else unassigned.push(booking);
    }
    const highestAssigned = () => Math.max(0, ...pageOf.values());
    const spread = Math.max(1, reading.texts.length, highestAssigned());
    unassigned.forEach((booking, position) => {
      pageOf.set(booking, Math.min(spread, Math.floor((position * spread) / unassigned.length) + 1));
    });

    const pageCount = Math.max(reading.pageCount, highestAssigned());
    for (let page = 1; page <= pageCount; page += 1) {
      entries.push({
        key: `${fileId || groupKey}-page-${page}`,
        fileName,
        pageLabel: `Seite ${page}`,
        page,
        attachment,
        transactions: bookings.filter((booking) => pageOf.get(booking) === page),
      });
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Documents behind the pages

export interface PrintPackItem {
  key: string;
  title: string;
  attachment: LocalAttachment | undefined;
}

/** The receipts behind an outgoing booking: every receipt allocated to it, in receipt-list order. */
export function outgoingItems(booking: BankTransaction, position: number, receipts: readonly Receipt[], files: FileMap): PrintPackItem[] {
  return receipts
    .filter((receipt) => isAllocatedTo(receipt, booking.id))
    .map((receipt) => ({
      key: `${booking.id}-${receipt.id}`,
      title: `${position}. Ausgang ${formatMoney(Math.abs(booking.amount))}: ${receipt.invoiceNumber || receipt.supplier || receipt.fileName || "Beleg"}`,
      attachment: receipt.attachmentId ? files.get(receipt.attachmentId) : undefined,
    }));
}

// ---------------------------------------------------------------------------------------------
// Manual receipts

export const PAYMENT_METHOD_LABELS = ["Barzahlung", "Kreditkarte", "Sonstiges"] as const;

export function manualReceiptsInOrder(receipts: readonly Receipt[]): Receipt[] {
  return receipts
    .filter(isManualReceipt)
    .sort(
      (a, b) =>
        collator.compare(a.manualPaymentMethod ?? "", b.manualPaymentMethod ?? "") ||
        collator.compare(a.invoiceDate ?? "", b.invoiceDate ?? "") ||
        collator.compare(a.supplier || a.fileName || "", b.supplier || b.fileName || ""),
    );
}

export function manualReceiptTitle(receipt: Receipt, position: number): string {
  const method = receipt.manualPaymentMethod || "Manuelle Zahlung";
  const name = receipt.invoiceNumber || receipt.supplier || receipt.fileName || "Beleg";
  return `${position}. ${method} ${formatMoney(receipt.grossAmount)}: ${name}`;
}

function grossSum(receipts: readonly Receipt[]): number {
  return receipts.reduce((sum, receipt) => round2(sum + receipt.grossAmount), 0);
}

export function manualTotalLines(receipts: readonly Receipt[]): { count: string; total: string } {
  return { count: `${receipts.length} Beleg(e)`, total: `Gesamtbetrag: ${formatMoney(grossSum(receipts))}` };
}

/** One line per payment method that has receipts; other methods count only in the totals. */
export function paymentMethodLines(receipts: readonly Receipt[]): string[] {
  return PAYMENT_METHOD_LABELS.flatMap((method) => {
    const ofMethod = receipts.filter((receipt) => receipt.manualPaymentMethod === method);
    return ofMethod.length > 0 ? [`${method}: ${ofMethod.length} Beleg(e) - ${formatMoney(grossSum(ofMethod))}`] : [];
  });
}

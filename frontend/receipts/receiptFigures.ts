// What the receipts page shows of its receipts, worked out from values alone: the tiles, the
// closing-filter notices, the texts of each table cell, the pre-save check of the editor, the
// lines of the preview and how a stored original is shown. The components only lay them out.

import { germanMonthName } from "../data/periods";
import type { LocalAttachment } from "../data/storedFiles";
import type { BankTransaction, Period, Receipt } from "../data/types";
import { openReceiptAmount } from "../rules/allocation";
import { cleanNote } from "../data/cleanNote";
import { formatMoney, round2 } from "../data/money";
import { formatGermanDate, parseIsoDate } from "../data/calendarDate";
import { amountOf, needsReceipt, type Balances } from "../books/figures";
import type { ReceiptFormFigures } from "../books/formFigures";
import { isFullyAllocatedReceipt, receiptFilterState, type ReceiptIssue, type ReceiptState } from "../books/lists";
import type { ReceiptEditorFields } from "./receiptEditing";

// ---------------------------------------------------------------------------------------------
// Tiles and filters

export const RECEIPT_STATE_LABELS: Record<ReceiptState, string> = {
  open: "Offen",
  assigned: "Zugeordnet",
  manual: "Manuell gebucht",
  private: "Privat",
};

export const STATE_FILTER_BUTTONS: ReadonlyArray<{ state: ReceiptState | "all"; label: string }> = [
  { state: "all", label: "Alle Belege" },
  { state: "open", label: "Offen" },
  { state: "assigned", label: "Zugeordnet" },
  { state: "manual", label: "Manuell gebucht" },
  { state: "private", label: "Privat" },
];

const isBookedManually = (receipt: Receipt) => Boolean(receipt.manualBookedAt || receipt.manualPaymentMethod);

/** Not yet paid by a statement: nothing or something open, not booked by hand, not private. */
export function isWithoutStatement(receipt: Receipt): boolean {
  if (isBookedManually(receipt) || receipt.status === "not_deductible") return false;
  return !(amountOf(receipt.grossAmount) > 0) || openReceiptAmount(receipt) > 0;
}

export interface ReceiptTiles {
  total: number;
  withoutStatement: number;
  assigned: number;
  openDebits: number;
}

export function receiptTiles(receipts: readonly Receipt[], bookings: readonly BankTransaction[], balances: Balances): ReceiptTiles {
  return {
    total: receipts.length,
    withoutStatement: receipts.filter(isWithoutStatement).length,
    assigned: receipts.filter(isFullyAllocatedReceipt).length,
    // Open by the same rule as the bank page and the month's checks.
    openDebits: bookings.filter((booking) => needsReceipt(booking, balances)).length,
  };
}

export const CLOSING_FILTER_NOTICES: Record<ReceiptIssue, string> = {
  mixed: "Es werden nur gemischte Belege ohne abgeschlossene fachliche Prüfung oder vollständige Steueraufteilung gezeigt.",
  unlinked: "Es werden nur noch nicht anderweitig gebuchte Belege ohne vollständige Bankzuordnung gezeigt.",
};

/** The line under the search field: the help, and while searching the number of hits. */
export function searchHelp(search: string, hits: number): string {
  const help = "Exakte Treffer stehen oben, ähnliche Schreibweisen und Teiltreffer folgen nach Trefferstärke.";
  return search.trim() ? `${help} ${hits} Treffer im aktiven Monat.` : help;
}

/** The text in place of the table when it has no rows, or nothing when it has some. */
export function emptyTableText(inView: number, listed: number, search: string, rows: number): string | null {
  if (inView === 0) return "Noch keine Belege im aktiven Monat vorhanden.";
  if (listed === 0) return "In diesem Filter gibt es aktuell keine Belege.";
  if (search.trim() && rows === 0) return "Kein Beleg passt zur aktuellen Suche. Probiere Lieferant, Rechnungsnummer, Betrag, Status oder Dateiname.";
  return null;
}

/** The tone of the receipts-area message. */
export function receiptsMessageTone(message: string): "good" | "warning" | "neutral" {
  if (message.includes("automatisch zugeordnet")) return "good";
  if (message.includes("Keine") || message.includes("keiner")) return "warning";
  return "neutral";
}

// ---------------------------------------------------------------------------------------------
// Table cells

export function hasFile(receipt: Pick<Receipt, "attachmentId" | "fileName">): boolean {
  return Boolean(receipt.attachmentId || receipt.fileName);
}

/** The title of the "Beleg" cell and the line below it. */
export function receiptTitleLines(receipt: Receipt): { title: string; detail: string } {
  const unread = !(amountOf(receipt.grossAmount) > 0) && (receipt.note ?? "").toLowerCase().includes("werte konnten nicht sicher gelesen");
  const title = unread ? "Nicht ausgelesen" : receipt.supplier?.trim() || receipt.fileName || "Unbenannter Beleg";
  const number = receipt.invoiceNumber?.trim();
  const detail = number ? `Re-Nr. ${number}` : receipt.fileName || "manuelle Eingabe";
  return { title, detail };
}

/** The year and month of a receipt's period: the stored period, else read from the end of its id. */
function periodMonth(periodId: string, periods: readonly Pick<Period, "id" | "year" | "month">[]): { year: number; month: number } | null {
  const period = periods.find((candidate) => candidate.id === periodId);
  if (period) return { year: period.year, month: period.month };
  const match = /(\d{4})-(\d{2})$/.exec(periodId);
  return match ? { year: Number(match[1]), month: Number(match[2]) } : null;
}

/** The "Datum" cell: the German date, and a second line when the invoice date lies in another month than the period. */
export function receiptDateLines(
  receipt: Pick<Receipt, "invoiceDate" | "periodId">,
  periods: readonly Pick<Period, "id" | "year" | "month">[],
): { date: string; otherMonth?: string } {
  const date = formatGermanDate(receipt.invoiceDate);
  const invoice = parseIsoDate((receipt.invoiceDate ?? "").trim().slice(0, 10));
  const period = periodMonth(receipt.periodId, periods);
  if (!invoice || !period) return { date };
  if (invoice.year === period.year && invoice.month === period.month) return { date };
  return { date, otherMonth: `Belegdatum: ${germanMonthName(invoice.month)} ${invoice.year}` };
}

export interface VatCell {
  main: string;
  detail?: string;
  lines?: string[];
  tooltip?: string;
}

/** The "USt" cell in its five forms. */
export function receiptVatCell(receipt: Receipt): VatCell {
  const gross = amountOf(receipt.grossAmount);
  if (!(gross > 0)) return { main: "USt fehlt", detail: "bitte prüfen" };
  if (receipt.vatRate === "mixed") {
    const split = receipt.vatSplit;
    const total = split ? round2(amountOf(split.gross0) + amountOf(split.gross7) + amountOf(split.gross19)) : 0;
    if (!split || total === 0) return { main: "Mix", detail: "Aufteilung offen" };
    const gross0 = amountOf(split.gross0);
    const net0 = amountOf(split.net0);
    const lines: string[] = [];
    const tips: string[] = [];
    if (gross0 !== 0 || net0 !== 0) lines.push(`0 %: ${formatMoney(gross0 || net0)}`);
    if (gross0 !== 0) tips.push(`0 %: ${formatMoney(gross0)} brutto`);
    if (amountOf(split.gross7) !== 0) {
      lines.push(`7 %: ${formatMoney(amountOf(split.vat7))} USt`);
      tips.push(`7 %: ${formatMoney(amountOf(split.gross7))} brutto, ${formatMoney(amountOf(split.vat7))} USt`);
    }
    if (amountOf(split.gross19) !== 0) {
      lines.push(`19 %: ${formatMoney(amountOf(split.vat19))} USt`);
      tips.push(`19 %: ${formatMoney(amountOf(split.gross19))} brutto, ${formatMoney(amountOf(split.vat19))} USt`);
    }
    return { main: `Mix · ${formatMoney(receipt.vatAmount)} USt`, lines, tooltip: tips.join(" · ") };
  }
  if (Number(receipt.vatRate) === 0 && amountOf(receipt.vatAmount) === 0 && receipt.status !== "not_deductible") {
    return { main: "0 %", detail: "ohne USt" };
  }
  return { main: `${receipt.vatRate} %`, detail: `${formatMoney(receipt.vatAmount)} USt` };
}

/** Whether "B" (booking without the bank) is offered: not for private or fully allocated receipts. */
export function canBookManually(receipt: Receipt): boolean {
  return receipt.status !== "not_deductible" && !isFullyAllocatedReceipt(receipt);
}

export function manualBookingTitle(receipt: Receipt): string {
  return isBookedManually(receipt) ? `Gebucht: ${receipt.manualPaymentMethod ?? ""}`.trimEnd() : "Eingangsrechnung buchen";
}

/** All texts of one table row, for the table and its tests. */
export interface ReceiptRowCells {
  state: string;
  title: string;
  detail: string;
  invoiceNumber: string;
  note: string;
  date: { date: string; otherMonth?: string };
  gross: string;
  vat: VatCell;
  isPrivate: boolean;
  hasFile: boolean;
  bookable: boolean;
  bookingTitle: string;
}

export function receiptRowCells(receipt: Receipt, periods: readonly Pick<Period, "id" | "year" | "month">[]): ReceiptRowCells {
  return {
    state: RECEIPT_STATE_LABELS[receiptFilterState(receipt)],
    ...receiptTitleLines(receipt),
    invoiceNumber: receipt.invoiceNumber?.trim() || "-",
    note: cleanNote(receipt.note) || "-",
    date: receiptDateLines(receipt, periods),
    gross: formatMoney(receipt.grossAmount),
    vat: receiptVatCell(receipt),
    isPrivate: receipt.status === "not_deductible",
    hasFile: hasFile(receipt),
    bookable: canBookManually(receipt),
    bookingTitle: manualBookingTitle(receipt),
  };
}

// ---------------------------------------------------------------------------------------------
// The editor's pre-save check

export type CheckState = "fine" | "problem" | "neutral";

export interface PreSaveCheckRow {
  label: string;
  value: string;
  state: CheckState;
}

export interface PreSaveCheck {
  status: "new" | "checked";
  text: string;
  badge: string;
  rows: PreSaveCheckRow[];
}

const fineWhen = (condition: boolean): CheckState => (condition ? "fine" : "problem");

/**
 * What saving the form would store: its status and the rows of the check. The linked booking is
 * the one the form names when it is in view; the edited receipt's stored part is left out of the
 * booking's other receipts.
 */
export function receiptPreSaveCheck(
  form: ReceiptEditorFields,
  figures: ReceiptFormFigures,
  bookings: readonly BankTransaction[],
  receipts: readonly Receipt[],
  editedId: string,
): PreSaveCheck {
  // Empty figures add up (0 + 0 = 0) but confirm nothing, and a receipt without a gross is not
  // stored: such a form is never shown as confirmed.
  const hasGross = figures.effectiveGross > 0;
  const status = !hasGross || figures.arithmeticDifference > 1 ? "new" : "checked";
  const booking = form.bankTransactionId ? bookings.find((candidate) => candidate.id === form.bankTransactionId) : undefined;
  const complete = Boolean(form.supplier.trim() && form.date.trim() && figures.effectiveGross > 0);
  const number = form.invoiceNumber.trim();

  let bank: PreSaveCheckRow = { label: "Bankabgleich", value: "keine Bankbuchung verknüpft", state: "neutral" };
  if (booking) {
    const others = receipts
      .filter((receipt) => receipt.id !== editedId)
      .filter((receipt) => receipt.bankTransactionId === booking.id || (receipt.bankAllocations ?? []).some((a) => a.bankTransactionId === booking.id))
      .reduce((sum, receipt) => sum + amountOf(receipt.grossAmount), 0);
    const difference = round2(Math.abs(Math.abs(amountOf(booking.amount)) - (others + figures.effectiveGross)));
    bank =
      difference <= 1
        ? { label: "Bankabgleich", value: "Belegsumme passt zur Bankbuchung", state: "fine" }
        : { label: "Bankabgleich", value: `Rest/Differenz ${formatMoney(difference)}`, state: "problem" };
  }

  return {
    status,
    text:
      status === "checked"
        ? "Dieser Beleg würde nach dem Speichern in die Vorsteuer eingehen."
        : "Dieser Beleg bleibt zur Prüfung offen und zählt noch nicht zur Vorsteuer.",
    badge: status === "checked" ? "manuell bestätigt" : "noch prüfen",
    rows: [
      { label: "Quelle", value: form.fileName.trim() || "manuelle Eingabe", state: form.fileName.trim() ? "fine" : "neutral" },
      {
        label: "Pflichtfelder",
        value: complete ? "Lieferant, Datum und Brutto vorhanden" : "Lieferant, Datum oder Brutto fehlt",
        state: fineWhen(complete),
      },
      { label: "Rechnungsnummer", value: number || "optional nicht erkannt", state: number ? "fine" : "neutral" },
      {
        label: "Steuersatz",
        value: form.vatRate === "mixed" ? "gemischt, bitte prüfen" : `${form.vatRate} %`,
        state: form.vatRate === "mixed" ? "neutral" : "fine",
      },
      {
        label: "Steuerrechnung",
        value: `${formatMoney(figures.net)} + ${formatMoney(figures.vat)} = ${formatMoney(figures.effectiveGross)}`,
        state: hasGross ? fineWhen(figures.arithmeticDifference <= 0.02) : "neutral",
      },
      bank,
    ],
  };
}

/** The split lines under the editor's figures, for "Mix" with parts. */
export function splitLines(figures: ReceiptFormFigures): string[] {
  const { split } = figures;
  if (figures.rate !== "mixed" || !(split.gross > 0)) return [];
  return [
    `0 % Anteil: ${formatMoney(split.gross0)}`,
    `7 % Anteil: ${formatMoney(split.net7)} netto + ${formatMoney(split.vat7)} USt = ${formatMoney(split.gross7)}`,
    `19 % Anteil: ${formatMoney(split.net19)} netto + ${formatMoney(split.vat19)} USt = ${formatMoney(split.gross19)}`,
  ];
}

// ---------------------------------------------------------------------------------------------
// Preview

export function receiptRateText(receipt: Pick<Receipt, "vatRate">): string {
  return receipt.vatRate === "mixed" ? "gemischt" : `${receipt.vatRate} %`;
}

export interface PreviewLines {
  title: string;
  subtitle: string;
  note: string;
  status: string;
  vat: string;
}

export function receiptPreviewLines(receipt: Receipt): PreviewLines {
  const rate = receipt.vatRate === "mixed" ? "gemischt" : `${receipt.vatRate} %`;
  return {
    title: receipt.supplier?.trim() || receipt.fileName || "Beleg",
    subtitle: `${receipt.invoiceDate ? formatGermanDate(receipt.invoiceDate) : "ohne Datum"} · ${formatMoney(receipt.grossAmount)} · USt ${rate}`,
    note: `Notiz: ${cleanNote(receipt.note) || "-"}`,
    status: `Status: ${receipt.status === "not_deductible" ? "privat/ignoriert" : receipt.status}`,
    vat: `USt: ${receiptRateText(receipt)} · ${formatMoney(receipt.vatAmount)}`,
  };
}

/** The manual booking drawer's summary lines. */
export function manualBookingSummary(receipt: Receipt): string[] {
  return [
    `Lieferant: ${receipt.supplier?.trim() || "offen"}`,
    `Datum: ${receipt.invoiceDate ? formatGermanDate(receipt.invoiceDate) : "offen"}`,
    `Betrag brutto: ${formatMoney(receipt.grossAmount)}`,
    `USt: ${receiptRateText(receipt)} · ${formatMoney(receipt.vatAmount)}`,
    `Notiz: ${cleanNote(receipt.note) || "-"}`,
    `Datei: ${receipt.fileName || "ohne Datei"}`,
  ];
}

// ---------------------------------------------------------------------------------------------
// Stored originals

export type OriginalKind = "image" | "pdf" | "other";

const IMAGE_NAME = /\.(png|jpe?g|webp|gif|bmp)$/i;

/** How a stored file is previewed: an image as it is, a PDF as its first page, anything else for download. */
export function originalKind(file: Pick<LocalAttachment, "mimeType" | "dataUrl" | "fileName">): OriginalKind {
  const type = (file.mimeType ?? "").toLowerCase();
  const url = file.dataUrl ?? "";
  if (type.startsWith("image/") || /^data:image\//i.test(url) || IMAGE_NAME.test(file.fileName ?? "")) return "image";
  if (type === "application/pdf" || /^data:application\/pdf/i.test(url) || /\.pdf$/i.test(file.fileName ?? "")) return "pdf";
  return "other";
}

const RASTER_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  bmp: "image/bmp",
  pdf: "application/pdf",
};

/**
 * The media type under which a stored file may be opened in a new tab of the browser: raster
 * images and PDFs, by name or by stored type; nothing for every other file (an SVG among them),
 * which is offered as a download instead.
 */
export function openableMediaType(file: Pick<LocalAttachment, "mimeType" | "fileName"> & { dataUrl?: string }): string | null {
  const extension = /\.([a-z0-9]+)$/i.exec(file.fileName ?? "")?.[1]?.toLowerCase() ?? "";
  const byName = RASTER_TYPES[extension];
  if (byName) return byName;
  const openable = Object.values(RASTER_TYPES);
  const stored = (file.mimeType ?? "").toLowerCase().split(";")[0].trim();
  if (openable.includes(stored)) return stored;
  const inAddress = /^data:([^;,]+)/i.exec(file.dataUrl ?? "")?.[1]?.toLowerCase() ?? "";
  return openable.includes(inAddress) ? inAddress : null;
}

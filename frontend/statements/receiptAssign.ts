// The receipt-assign drawer's rules: the running figures of its form against the booking, booking
// an outgoing booking by hand without a receipt, and ignoring it. Saving a receipt with a file is
// the receipt operations' `saveReceiptForBooking`.

import { bankChangeList, prependAuditEntry, bankBookingAudit } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import type { AppData, AuditAction, AuditChange, BankTransaction, ManualInputVat, Receipt } from "../data/types";
import { transactionBalance } from "../rules/allocation";
import { cleanNote } from "../data/cleanNote";
import { formatMoney, round2 } from "../data/money";
import { amountOf } from "../workarea/figures";
import type { ReceiptAssignForm } from "../workarea/frame";
import { receiptForBookingState, receiptFormFigures, type ReceiptFormFigures } from "../workarea/formFigures";

export const WITHOUT_RECEIPT_ACTION = "Bankbuchung ohne Beleg buchen";
export const IGNORE_DEBIT_ACTION = "Bankbuchung ignorieren";

export interface ReceiptAssignFigures extends ReceiptFormFigures {
  /** What is linked to the booking already. */
  linkedTotal: number;
  /** |booking's absolute amount − receipt total with this receipt|, shown as "Restbetrag". */
  rest: number;
  overAllocated: boolean;
  ready: boolean;
  needsManualReview: boolean;
}

export function receiptAssignFigures(
  form: ReceiptAssignForm,
  booking: BankTransaction | undefined,
  receipts: readonly Receipt[],
  message = "",
  warnings: readonly string[] = [],
): ReceiptAssignFigures {
  const figures = receiptFormFigures(
    {
      vatRate: form.vatRate,
      gross: form.gross,
      net: form.net,
      vat: form.vat,
      split: { gross0: form.gross0, gross7: form.gross7, gross19: form.gross19 },
    },
    booking,
    receipts,
  );
  const state = receiptForBookingState(figures, booking, receipts, message, warnings);
  return {
    ...figures,
    linkedTotal: booking ? transactionBalance(booking, receipts).receiptGrossTotal : 0,
    rest: round2(Math.abs(figures.bookingDifference)),
    ...state,
  };
}

/** The form holds a file: a file name, a stored file or its fingerprint. */
export function formHoldsFile(form: Pick<ReceiptAssignForm, "fileName" | "attachmentId" | "attachmentFingerprint">): boolean {
  return Boolean(form.fileName || form.attachmentId || form.attachmentFingerprint);
}

export interface Refusal {
  message: string;
  issues: string[];
}

/** Why the form cannot be booked without a receipt (checked before the guard), or none. */
export function withoutReceiptRefusal(figures: ReceiptAssignFigures): Refusal | undefined {
  if (figures.arithmeticDifference > 1) {
    return {
      message: "Bitte Netto, Umsatzsteuer und Brutto prüfen. Die manuelle Buchung ist rechnerisch nicht plausibel.",
      issues: ["Rechnung unplausibel"],
    };
  }
  if (figures.rest > 1) {
    const rest = formatMoney(figures.rest);
    return { message: `Bitte Betrag prüfen. Bankbetrag und manuelle Buchung weichen um ${rest} ab.`, issues: [`Differenz ${rest}`] };
  }
  return undefined;
}

function bankAudit(data: AppData, booking: BankTransaction, action: AuditAction, reason: string, changes: AuditChange[], now: Date) {
  return bankBookingAudit(activeBusiness(data).id, booking, action, reason, changes, now.toISOString());
}

/** The booking settled by hand with the form's input VAT; the other bookings stay as they are. */
export function bookWithoutReceipt(data: AppData, bookingId: string, form: ReceiptAssignForm, now: Date = new Date()): AppData {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!before) return data;
  const figures = receiptAssignFigures(form, before, data.receipts);
  const mixed = figures.rate === "mixed";
  const note = form.note.trim();
  const manualInputVat: ManualInputVat = {
    grossAmount: figures.effectiveGross,
    netAmount: figures.net,
    vatAmount: figures.vat,
    vatRate: figures.rate,
    ...(mixed && figures.split.gross > 0
      ? {
          vatSplit: {
            gross0: figures.split.gross0,
            net0: figures.split.net0,
            vat0: 0,
            gross7: figures.split.gross7,
            net7: figures.split.net7,
            vat7: figures.split.vat7,
            gross19: figures.split.gross19,
            net19: figures.split.net19,
            vat19: figures.split.vat19,
          },
        }
      : {}),
    bookedAt: now.toISOString(),
    ...(note ? { note: form.note } : {}),
  };
  const vat = formatMoney(figures.vat);
  const reviewNote = mixed
    ? `Manuell ohne Beleg gebucht. Mix: 0 % ${formatMoney(figures.split.gross0)}, 7 % ${formatMoney(figures.split.gross7)}, 19 % ${formatMoney(figures.split.gross19)}. Vorsteuer ${vat}.`
    : figures.vat > 0
      ? `Manuell ohne Beleg mit ${figures.rate} % gebucht. Vorsteuer ${vat}.`
      : "Manuell ohne Beleg gebucht. Keine Vorsteuer.";
  const { receiptId: _firstReceipt, note: oldNote, ...rest } = before;
  const keptNote = note ? form.note : oldNote;
  const after: BankTransaction = { ...rest, ...(keptNote ? { note: keptNote } : {}), status: "cleared", manualInputVat, reviewNote };
  const changes = [
    ...bankChangeList(before, after),
    { field: "vatRate", label: "Steuersatz", before: "-", after: mixed ? "Mix" : `${figures.rate} %` },
    { field: "vatAmount", label: "Vorsteuer", before: "-", after: vat },
  ];
  const bankTransactions = data.bankTransactions.map((booking) => (booking.id === bookingId ? after : booking));
  return prependAuditEntry({ ...data, bankTransactions }, bankAudit(data, before, "booked", "Manuell ohne Beleg gebucht", changes, now));
}

export const IGNORED_DEBIT_NOTE =
  "Bewusst ignoriert: privat, doppelt oder nicht betriebsrelevant. Zugeordnete Belege werden nicht für die Vorsteuer genutzt.";

/** The booking ignored; its receipts stay linked but give no input VAT. */
export function ignoreDebit(data: AppData, bookingId: string, now: Date = new Date()): AppData {
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!before) return data;
  const receipts = data.receipts.map((receipt) => {
    if (!transactionBalance(before, [receipt]).receiptCount) return receipt;
    const { note: _note, ...rest } = receipt;
    const note = cleanNote(receipt.note);
    return { ...rest, ...(note ? { note } : {}), status: "not_deductible" };
  });
  const after: BankTransaction = { ...before, status: "ignored", reviewNote: IGNORED_DEBIT_NOTE };
  const bankTransactions = data.bankTransactions.map((booking) => (booking.id === bookingId ? after : booking));
  return prependAuditEntry(
    { ...data, receipts, bankTransactions },
    bankAudit(data, before, "status_changed", "Bankbuchung bewusst ignoriert", bankChangeList(before, after), now),
  );
}

/** What the drawer's rows show of a linked receipt: its name, its supplier and the part allocated here. */
export function linkedReceiptRow(receipt: Receipt, booking: BankTransaction): { name: string; detail: string } {
  const allocated = transactionBalance(booking, [receipt]).receiptGrossTotal;
  return {
    name: receipt.fileName || receipt.supplier || "Beleg",
    detail: `${receipt.supplier || "Lieferant offen"} · ${formatMoney(allocated || amountOf(receipt.grossAmount))}`,
  };
}

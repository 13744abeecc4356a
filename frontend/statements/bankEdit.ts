// The bank-edit drawer's rules: its form filled from a booking and saving the form back. Saving
// never makes a booking vanish (an amount that is not a number other than 0 is refused), keeps the
// sales entry derived from an incoming booking in step with it, and never writes into a locked
// month: the caller guards the months `bankEditPeriods` names besides the active one.

import { bankBookingAudit, bankChangeList, prependAuditEntry } from "../data/audit";
import { activeBusiness } from "../data/businesses";
import { isPeriodLocked, periodForDate } from "../data/periods";
import type { AppData, BankTransaction, SalesEntry, VatLine } from "../data/types";
import { recomputeBankStatus, saleOfBooking, isSaleFromBooking } from "../rules/bankStatus";
import { categorizeTransaction } from "../rules/categories";
import { formatGermanAmount } from "../data/money";
import { makeSalesEntry, salesEntryVatLines, vatLinesFromGross } from "../data/vatLines";
import { amountOf } from "../workarea/figures";
import { readGrossAmount, splitFigures } from "../workarea/formFigures";
import { displayNote } from "./bankRules";

export const BANK_EDIT_ACTION = "Bankbuchung bearbeiten";
export const INVALID_AMOUNT_MESSAGE = "Bitte einen gültigen Betrag eingeben.";

/** The bank-edit form; every field is the text as typed. */
export interface BankEditForm {
  date: string;
  bookingText: string;
  /** German number with two decimals, signed. */
  amount: string;
  partner: string;
  iban: string;
  reference: string;
  category: string;
  status: string;
  /** A sales rate as text, "mixed", or empty for the entry's lines as they are. */
  incomeVatRate: string;
  incomeGross0: string;
  incomeGross7: string;
  incomeGross19: string;
  note: string;
  reviewNote: string;
}

/** The reset state of the form; the drawer always fills it from its booking before it shows. */
export function emptyBankForm(): BankEditForm {
  return {
    date: "",
    bookingText: "",
    amount: "",
    partner: "",
    iban: "",
    reference: "",
    category: "",
    status: "",
    incomeVatRate: "",
    incomeGross0: "",
    incomeGross7: "",
    incomeGross19: "",
    note: "",
    reviewNote: "",
  };
}

const hasPositivePart = (line: VatLine) => line.net > 0 || line.vat > 0 || line.gross > 0;

/** The lines of the booking's derived sales entry that carry anything. */
export function derivedSaleLines(entry: SalesEntry | undefined): VatLine[] {
  return entry ? salesEntryVatLines(entry).filter(hasPositivePart) : [];
}

export function bankEditFormFromBooking(booking: BankTransaction, salesEntries: readonly SalesEntry[]): BankEditForm {
  const lines = derivedSaleLines(saleOfBooking(booking.id, salesEntries));
  const grossAt = (rate: number) => {
    const line = lines.find((candidate) => candidate.vatRate === rate);
    return line ? formatGermanAmount(line.gross) : "";
  };
  const incomeVatRate = lines.length > 1 ? "mixed" : lines.length === 1 && lines[0].gross > 0 ? String(lines[0].vatRate) : "";
  return {
    date: booking.date ?? "",
    bookingText: booking.bookingText ?? "",
    amount: formatGermanAmount(amountOf(booking.amount)),
    partner: booking.partner ?? "",
    iban: booking.iban ?? "",
    reference: booking.reference ?? "",
    category: booking.category || categorizeTransaction(booking),
    status: booking.status ?? "",
    incomeVatRate,
    incomeGross0: grossAt(0),
    incomeGross7: grossAt(7),
    incomeGross19: grossAt(19),
    note: displayNote(booking),
    reviewNote: booking.reviewNote ?? "",
  };
}

/** The period the derived sale moves to with the form's date; the old one when the date is no date. */
function salePeriodFor(data: AppData, form: Pick<BankEditForm, "date">, oldPeriodId: string): string {
  const business = activeBusiness(data);
  return periodForDate(form.date, business.name, business.id)?.id ?? oldPeriodId;
}

/**
 * The stored months besides the active one that saving writes into: the month the derived sale
 * lies in now and the month it would move to.
 */
export function bankEditPeriods(data: AppData, bookingId: string, form: Pick<BankEditForm, "date">): string[] {
  const sale = saleOfBooking(bookingId, data.salesEntries);
  if (!sale) return [];
  return [...new Set([sale.periodId, salePeriodFor(data, form, sale.periodId)])];
}

function withText<K extends "partner" | "iban" | "reference" | "note" | "reviewNote">(
  booking: BankTransaction,
  key: K,
  text: string,
): BankTransaction {
  const rest: BankTransaction = { ...booking };
  delete rest[key];
  return text.trim() ? { ...rest, [key]: text } : rest;
}

function rebuiltLines(form: BankEditForm, amount: number, old: SalesEntry): VatLine[] {
  if (form.incomeVatRate === "mixed") {
    const split = splitFigures({ gross0: form.incomeGross0, gross7: form.incomeGross7, gross19: form.incomeGross19 });
    if (split.gross > 0) {
      const lines: VatLine[] = [
        { vatRate: 0, net: split.gross0, vat: 0, gross: split.gross0 },
        { vatRate: 19, net: split.net19, vat: split.vat19, gross: split.gross19 },
        { vatRate: 7, net: split.net7, vat: split.vat7, gross: split.gross7 },
      ];
      return lines.filter(hasPositivePart);
    }
    return salesEntryVatLines(old);
  }
  if (form.incomeVatRate) return vatLinesFromGross(amount, Number(form.incomeVatRate));
  return salesEntryVatLines(old);
}

/** The bookings with the statuses of those in open months settled anew; a locked month's stay as stored. */
export function recomputeOpenMonths(data: AppData, bookings: readonly BankTransaction[]): BankTransaction[] {
  const locked = new Set(data.periods.filter(isPeriodLocked).map((period) => period.id));
  const settled = new Map(
    recomputeBankStatus(
      bookings.filter((booking) => !locked.has(booking.periodId)),
      data.receipts,
    ).map((booking) => [booking.id, booking]),
  );
  return bookings.map((booking) => settled.get(booking.id) ?? booking);
}

export type BankEditResult = { ok: true; data: AppData } | { ok: false; message: string };

/**
 * The document with the form saved onto the booking. Refused without change when the amount is
 * empty, unreadable or 0; unchanged when the booking is gone.
 */
export function saveBankEdit(data: AppData, bookingId: string, form: BankEditForm, now: Date = new Date()): BankEditResult {
  const amount = readGrossAmount(form.amount);
  if (amount === undefined) return { ok: false, message: INVALID_AMOUNT_MESSAGE };
  const before = data.bankTransactions.find((booking) => booking.id === bookingId);
  if (!before) return { ok: true, data };

  let edited: BankTransaction = {
    ...before,
    date: form.date,
    bookingText: form.bookingText,
    amount,
    direction: amount >= 0 ? "incoming" : "outgoing",
    category: form.category,
    status: form.status,
  };
  for (const key of ["partner", "iban", "reference", "note", "reviewNote"] as const) edited = withText(edited, key, form[key]);

  const old = saleOfBooking(bookingId, data.salesEntries);
  let salesEntries = data.salesEntries;
  let periods = data.periods;
  if (old && amount > 0) {
    const periodId = salePeriodFor(data, form, old.periodId);
    const replacement = makeSalesEntry({
      ...old,
      periodId,
      date: form.date,
      description: `Umsatz aus Bankeingang: ${form.bookingText}`,
      paymentMethod: old.paymentMethod || "Sonstiges",
      note: [old.note, "Über Bankbuchung bearbeiten aktualisiert."].filter(Boolean).join(" "),
      vatBreakdown: rebuiltLines(form, amount, old),
    });
    salesEntries = data.salesEntries.map((entry) => (entry.id === old.id ? replacement : entry));
    // A sale moved into a month the business does not have yet gets that month, so it stays in view.
    if (!periods.some((period) => period.id === periodId)) {
      const business = activeBusiness(data);
      const added = periodForDate(form.date, business.name, business.id);
      if (added) periods = [...periods, added];
    }
  } else if (old) {
    salesEntries = data.salesEntries.filter((entry) => !isSaleFromBooking(bookingId, entry));
  }

  const bookings = data.bankTransactions.map((booking) => (booking.id === bookingId ? edited : booking));
  const changed: AppData = { ...data, periods, salesEntries, bankTransactions: recomputeOpenMonths(data, bookings) };
  const changes = bankChangeList(before, edited);
  if (changes.length === 0) return { ok: true, data: changed };
  const entry = bankBookingAudit(activeBusiness(data).id, edited, "updated", "Bankbuchung manuell bearbeitet", changes, now.toISOString());
  return { ok: true, data: prependAuditEntry(changed, entry) };
}

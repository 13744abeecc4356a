// Periods: one calendar month of one business. Their ids, labels, status labels and lock, the
// month of a booking date, and the window event that announces a chosen month. Choosing the active
// month of a document is in businesses.ts, beside the active business.

import { daysInMonth, isoDateText, parseIsoDate } from "./calendarDate";
import { labelOrOpen } from "./records";
import { DEFAULT_BUSINESS_ID, type Period } from "./types";

const GERMAN_MONTH_NAMES = [
  "Januar",
  "Februar",
  "März",
  "April",
  "Mai",
  "Juni",
  "Juli",
  "August",
  "September",
  "Oktober",
  "November",
  "Dezember",
];

/** "März" for 3; any number outside 1 to 12 gives "Monat " and the number. */
export function germanMonthName(month: number): string {
  return GERMAN_MONTH_NAMES[month - 1] ?? `Monat ${month}`;
}

function pad(value: number, digits: number): string {
  return String(value).padStart(digits, "0");
}

/** "2026-03" for the main business, "business-cafe-2026-03" for any other. */
export function periodId(year: number, month: number, businessId: string = DEFAULT_BUSINESS_ID): string {
  const monthKey = `${pad(year, 4)}-${pad(month, 2)}`;
  return businessId === DEFAULT_BUSINESS_ID ? monthKey : `${businessId}-${monthKey}`;
}

/** A new, open month of a business. */
export function makePeriod(
  year: number,
  month: number,
  businessName: string,
  businessId: string = DEFAULT_BUSINESS_ID,
): Period {
  return {
    id: periodId(year, month, businessId),
    businessId,
    businessName,
    label: `${germanMonthName(month)} ${year}`,
    year,
    month,
    status: "open",
  };
}

/** The (new, open) period of the month of a year-month-day date, or none for another form or no day of the calendar. */
export function periodForDate(
  date: string,
  businessName: string,
  businessId: string = DEFAULT_BUSINESS_ID,
): Period | undefined {
  const day = parseIsoDate(date);
  return day ? makePeriod(day.year, day.month, businessName, businessId) : undefined;
}

/** The date text of the month's last day: 2028-02-29 for February 2028. */
export function lastDayOfMonth(year: number, month: number): string {
  return isoDateText({ year, month, day: daysInMonth(year, month) });
}

/** A month is locked when it is submitted or carries a lock time. */
export function isPeriodLocked(period: Pick<Period, "status" | "lockedAt"> | null | undefined): boolean {
  return Boolean(period && (period.status === "submitted" || period.lockedAt));
}

export const DEFAULT_LOCK_NOTE = "Monat abgeschlossen. Spätere Änderungen müssen bewusst geprüft werden.";

/** The month closed and locked: status "submitted", the lock time, and the default note unless one was set. */
export function lockPeriod<T extends Period>(period: T, now: Date = new Date()): T {
  return {
    ...period,
    status: "submitted",
    lockedAt: now.toISOString(),
    lockedNote: period.lockedNote?.trim() ? period.lockedNote : DEFAULT_LOCK_NOTE,
  };
}

/** The month open for corrections again: status "in_review", without lock time and note. */
export function unlockPeriod<T extends Period>(period: T): T {
  const { lockedAt: _lockedAt, lockedNote: _lockedNote, ...rest } = period;
  return { ...rest, status: "in_review" } as T;
}

const PERIOD_STATUS_LABELS = new Map([
  ["in_review", "In Prüfung"],
  ["ready_for_elster", "Bereit für ELSTER"],
  ["submitted", "Abgeschlossen und gesperrt"],
]);

/** The German label of a period status; "open" and any unknown status is "Offen". */
export function periodStatusLabel(status: string | null | undefined): string {
  return labelOrOpen(PERIOD_STATUS_LABELS, status);
}

export const PERIOD_SELECTION_EVENT = "ustva-period-selection-change";

export interface PeriodSelectionDetail {
  year: number;
  month: number;
  businessId: string;
}

/** Announces the chosen month; the work area and the invoicing store follow it. */
export function dispatchPeriodSelection(detail: PeriodSelectionDetail): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<PeriodSelectionDetail>(PERIOD_SELECTION_EVENT, { detail }));
}

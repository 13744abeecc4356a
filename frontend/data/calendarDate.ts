// Calendar dates: a day of the calendar without a time of day or a time zone. The books store a
// date as "2026-03-15", show and take it as "15.03.2026". Every reader of a date text checks it
// here, so that all of them agree on which days exist: 29.02.2028 does, 29.02.2026 and 31.04. do not.

export interface CalendarDay {
  year: number;
  /** 1 to 12. */
  month: number;
  /** 1 to the month's last day. */
  day: number;
}

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The number of days of a calendar month (1 to 12), leap years included; 0 for no month. */
export function daysInMonth(year: number, month: number): number {
  if (!Number.isInteger(month) || month < 1 || month > 12) return 0;
  return month === 2 && isLeapYear(year) ? 29 : DAYS_IN_MONTH[month - 1];
}

/** Whether year, month and day name a day of the calendar. */
function isCalendarDay(year: number, month: number, day: number): boolean {
  return Number.isInteger(year) && year >= 0 && Number.isInteger(day) && day >= 1 && day <= daysInMonth(year, month);
}

/** The day of year, month and day when it exists, else undefined. */
export function calendarDay(year: number, month: number, day: number): CalendarDay | undefined {
  return isCalendarDay(year, month, day) ? { year, month, day } : undefined;
}

/** A year written with two digits is one of this century: "26" is 2026. Other texts as they read. */
function fullYear(yearText: string): number {
  return Number(yearText.length === 2 ? `20${yearText}` : yearText);
}

/** The day of day, month and year texts ("5", "03", "26" or "2026") when it exists. */
export function dayOfParts(dayText: string, monthText: string, yearText: string): CalendarDay | undefined {
  return calendarDay(fullYear(yearText), Number(monthText), Number(dayText));
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A stored date "YYYY-MM-DD" (exactly that form) when it names a day of the calendar. */
export function parseIsoDate(text: string | null | undefined): CalendarDay | undefined {
  const match = ISO_DATE.exec(text ?? "");
  return match ? calendarDay(Number(match[1]), Number(match[2]), Number(match[3])) : undefined;
}

/** Whether a text is a stored date "YYYY-MM-DD" of a day that exists. */
export function isIsoDate(text: string | null | undefined): boolean {
  return parseIsoDate(text) !== undefined;
}

const GERMAN_DATE = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/;
const GERMAN_DATE_SHORT_YEAR = /^(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})$/;

/**
 * A German date "15.03.2026" (also "5.3.2026") when it names a day of the calendar. With
 * `shortYear` a two-digit year is taken as well: "05.03.26" is 2026-03-05.
 */
export function parseGermanDate(text: string | null | undefined, options: { shortYear?: boolean } = {}): CalendarDay | undefined {
  const match = (options.shortYear ? GERMAN_DATE_SHORT_YEAR : GERMAN_DATE).exec(text ?? "");
  return match ? dayOfParts(match[1], match[2], match[3]) : undefined;
}

/** A date text in either form the books know, "2026-03-15" or "15.03.2026", trimmed first. */
export function parseDateText(text: string | null | undefined): CalendarDay | undefined {
  const trimmed = (text ?? "").trim();
  return parseIsoDate(trimmed) ?? parseGermanDate(trimmed);
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, "0");
}

/** The stored form: "2026-03-05". */
export function isoDateText(date: CalendarDay): string {
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

/** The German form: "05.03.2026". */
export function germanDateText(date: CalendarDay): string {
  return `${pad(date.day, 2)}.${pad(date.month, 2)}.${pad(date.year, 4)}`;
}

const DATE_SHAPE = /^(?:\d{4}-\d{2}-\d{2}|\d{1,2}\.\d{1,2}\.\d{4})$/;

/**
 * Whether a (trimmed) text has the shape of a date in either form, whatever its digits. One that
 * names no day is no date; it must never be handed to the clock, which makes 30.02. the 2nd of March.
 */
export function hasDateShape(text: string): boolean {
  return DATE_SHAPE.test(text);
}

/**
 * A date text as day.month.year: "2026-03-15" gives "15.03.2026", "3.4.2026" gives "03.04.2026", a
 * point in time ("2026-03-28T23:30:00.000Z") its local calendar day; empty gives "-", anything
 * else (also a date that names no day) stays as it is. A stored date is never shifted by a time zone.
 */
export function formatGermanDate(value: string | null | undefined): string {
  const text = (value ?? "").trim();
  if (!text) return "-";
  const date = parseDateText(text);
  if (date) return germanDateText(date);
  if (hasDateShape(text)) return value ?? "";
  const time = new Date(text);
  return Number.isNaN(time.getTime()) ? (value ?? "") : germanDateText(localCalendarDay(time));
}

// Day numbers are counted in whole days from 1970-01-01 on the proleptic Gregorian calendar, by
// arithmetic alone: no Date object, so no time zone and no mapping of the years 0 to 99 to 19xx.

/** The days from 1970-01-01 to the day (negative before it). */
export function dayNumber(date: CalendarDay): number {
  const year = date.month <= 2 ? date.year - 1 : date.year;
  const era = Math.floor(year / 400);
  const yearOfEra = year - era * 400;
  const monthFromMarch = (date.month + 9) % 12;
  const dayOfYear = Math.floor((153 * monthFromMarch + 2) / 5) + date.day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

/** The day `dayNumber` counts to. */
export function dayOfNumber(days: number): CalendarDay {
  const shifted = days + 719468;
  const era = Math.floor(shifted / 146097);
  const dayOfEra = shifted - era * 146097;
  const yearOfEra = Math.floor((dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36524) - Math.floor(dayOfEra / 146096)) / 365);
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const monthFromMarch = Math.floor((5 * dayOfYear + 2) / 153);
  const day = dayOfYear - Math.floor((153 * monthFromMarch + 2) / 5) + 1;
  const month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  return { year: yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

/** The day `days` days after the given one (before it for a negative count). */
export function addCalendarDays(date: CalendarDay, days: number): CalendarDay {
  return dayOfNumber(dayNumber(date) + Math.trunc(days));
}

/** The local calendar day of a point in time. */
export function localCalendarDay(time: Date): CalendarDay {
  return { year: time.getFullYear(), month: time.getMonth() + 1, day: time.getDate() };
}

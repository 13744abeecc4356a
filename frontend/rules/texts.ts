// The German date and file-size texts that views show, the key that tells picked files apart, and
// the escaping of a text for use inside a regular expression.
// Date texts of bookings are calendar dates (year-month-day) and are never shifted by a time zone;
// only a full point in time is turned into the local calendar day.

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const GERMAN_DATE = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/;

function twoDigits(value: number | string): string {
  return String(value).padStart(2, "0");
}

/**
 * A date text as day.month.year: "2026-03-15" gives "15.03.2026", "3.4.2026" gives "03.04.2026",
 * another parseable text its local calendar day; empty gives "-", anything else stays as it is.
 */
export function formatGermanDate(value: string | null | undefined): string {
  const text = (value ?? "").trim();
  if (!text) return "-";
  const iso = ISO_DATE.exec(text);
  if (iso) return `${iso[3]}.${iso[2]}.${iso[1]}`;
  const german = GERMAN_DATE.exec(text);
  if (german) return `${twoDigits(german[1])}.${twoDigits(german[2])}.${german[3]}`;
  const parsed = new Date(text);
  if (Number.isNaN(parsed.getTime())) return value ?? "";
  return `${twoDigits(parsed.getDate())}.${twoDigits(parsed.getMonth() + 1)}.${parsed.getFullYear()}`;
}

/**
 * A point in time as German local date and time ("15.03.2026, 10:30"); a text that is no valid
 * time is returned as it is.
 */
export function formatGermanDateTime(value: string | null | undefined): string {
  const text = value ?? "";
  const time = new Date(text);
  if (!text.trim() || Number.isNaN(time.getTime())) return text;
  const date = `${twoDigits(time.getDate())}.${twoDigits(time.getMonth() + 1)}.${time.getFullYear()}`;
  return `${date}, ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}`;
}

const MEBIBYTE = 1048576;

/** Below 1 MiB whole kilobytes (at least 1) with " KB", else megabytes with one decimal and " MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < MEBIBYTE) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / MEBIBYTE).toFixed(1)} MB`;
}

/** Name, size and modification time of a picked file joined by "|". */
export function fileKey(file: { name: string; size: number; lastModified: number }): string {
  return `${file.name}|${file.size}|${file.lastModified}`;
}

/** The text with every character that means something in a regular expression escaped. */
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

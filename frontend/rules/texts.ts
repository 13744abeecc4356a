// The German date-and-time and file-size texts that views show, the key that tells picked files
// apart, and the escaping of a text for use inside a regular expression.

function twoDigits(value: number | string): string {
  return String(value).padStart(2, "0");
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

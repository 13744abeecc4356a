// The note of a booking as lists and exports show it: the user's own note, else a review note
// that a person wrote (the review notes the program writes itself are left out).

const PROGRAM_NOTE_STARTS = [
  "Eingang erkannt.",
  "Ausgang erkannt.",
  "Noch kein Beleg zugeordnet.",
  "Bewusst ohne Vorsteuer abgeschlossen.",
  "Privat markiert:",
  "Wieder geschäftlich markiert.",
  "Eingang ignoriert:",
  "Manuell als Umsatz",
  "Rechnung ",
  "Externe Rechnung ",
  "Buchung zurückgesetzt.",
  "Zurückgebucht:",
  "Rechnungszuordnung wurde gelöst.",
  "Belegzuordnung wurde gelöst.",
  "Beleg wurde gelöscht.",
  "Interne Doppel-ID automatisch bereinigt.",
].map((start) => start.toLowerCase());

const ALLOCATION_NOTE = /^\d+ beleg\(e\) zugeordnet/;

export function isProgramNote(text: string): boolean {
  const lower = text.toLowerCase();
  return lower === "" || PROGRAM_NOTE_STARTS.some((start) => lower.startsWith(start)) || ALLOCATION_NOTE.test(lower);
}

function oneLine(text: string | undefined): string {
  return (text ?? "").replace(/\s+/g, " ").trim();
}

export function displayNote(booking: { note?: string; reviewNote?: string }): string {
  const note = oneLine(booking.note);
  if (note) return note;
  const review = oneLine(booking.reviewNote);
  return isProgramNote(review) ? "" : review;
}

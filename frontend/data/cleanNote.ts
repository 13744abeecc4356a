// Clean-up of receipt notes: the program writes machine phrases into notes (reading hints, file
// names, matching remarks); `cleanNote` strips them so that only the user's own words are shown,
// saved and compared in the audit trail.

// A phrase counts only where it begins a word: not preceded by a letter, digit or underscore.
const WORD_START = "(?<![\\p{L}\\p{N}_])";
const AMOUNT = "[\\d.,]+";
const AE = "(?:ä|ae)";

/** One of the alternatives where it begins a word, followed by `tail`; all matches, any case. */
function phrase(alternatives: readonly string[], tail = ""): RegExp {
  return new RegExp(`${WORD_START}(?:${alternatives.join("|")})${tail}`, "giu");
}

// In the order they are applied.
const MACHINE_PHRASES: readonly RegExp[] = [
  // Reading hints run to the end of the note; the general "Hinweis:" only after the specific ones.
  phrase(["Beleganalyse-Hinweise:", "OCR-Hinweise:"], "[\\s\\S]*$"),
  phrase(["Hinweis:"], "[\\s\\S]*$"),
  phrase(
    [
      "Belegsumme passt zur Bankbuchung",
      "Bankbetrag passt",
      "Bankzuordnung wurde zurückgebucht",
      "Manuelle Buchung entfernt",
      `Wieder gesch${AE}ftlich markiert`,
    ],
    "\\.?",
  ),
  // The remark names the rest or the difference; both words are accepted.
  phrase([`Sammelzahlung noch offen: (?:Rest/Differenz|Rest|Differenz) ${AMOUNT}\\s€ nach diesem Beleg`], "\\.?"),
  phrase([`Rest\\s+${AMOUNT}\\s€`], "\\.?"),
  phrase(["Datei:"], "[^.]*(?:\\.[\\p{L}\\p{N}]+)?"),
  phrase(
    [
      "Belegordner:",
      "Rechnungseingang:",
      "Quelle:",
      "Teilbeleg angelegt:",
      `Empf${AE}nger:`,
      "Bankbewegung privat ausgeblendet:",
      `Bankbewegung wieder gesch${AE}ftlich:`,
      "Privat markiert:",
      "Manuell gebucht:",
    ],
    // Up to and including the next dot; to the end when none follows.
    "[^.]*\\.?",
  ),
  phrase(["E-Rechnung importiert\\s*\\([^)]*\\)"], "\\.?"),
  phrase(
    [
      "Analyse prüfen",
      "Lieferant fehlt",
      "Datum fehlt",
      "Brutto fehlt",
      "Steuersatz fehlt",
      "Steuer prüfen",
      "Nicht lesbar",
      "Rechnung prüfen",
    ],
    "[,.]?\\s*",
  ),
  phrase(
    ["Sicherer Treffer", "Aus Belegordner", "Manuell aus Kontoauszug-Belegauswahl", "Automatisch aus Belegordner"],
    "[^.]*?zugeordnet\\.?",
  ),
  phrase([`${AMOUNT}\\s€ zugeordnet`], "\\.?"),
];

const MAX_LENGTH = 120;

/** The note without machine phrases, white space collapsed, at most 120 characters. */
export function cleanNote(note: string | null | undefined): string {
  let text = note ?? "";
  for (const pattern of MACHINE_PHRASES) text = text.replace(pattern, " ");
  text = text.replace(/\s+/g, " ").trim();
  if (text.length > MAX_LENGTH) return `${text.slice(0, MAX_LENGTH - 3).trim()}...`;
  return text;
}

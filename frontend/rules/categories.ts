// The keyword category of a bank booking. The first rule with a keyword anywhere in the booking
// text and partner wins; keywords are plain substrings on purpose ("gas" also matches inside a
// longer word, "bank" catches every text with "bank" that no earlier rule took), so the order of
// the rules is part of the rule.

import { escapeRegExp } from "./texts";

export type TransactionCategory =
  | "Kartenzahlungsanbieter"
  | "Lieferdienst"
  | "Wareneinkauf"
  | "Software"
  | "Bürobedarf"
  | "Fahrzeug"
  | "Werbung"
  | "Fortbildung"
  | "Reisekosten"
  | "Telekommunikation"
  | "Beratung"
  | "Provision"
  | "Miete"
  | "Energie"
  | "Versicherung"
  | "Gebühren"
  | "Steuerzahlung"
  | "Personal"
  | "Umsatz"
  | "Sonstiges";

// Brand names are the providers, platforms and suppliers that small firms in Germany meet on their
// statements most often, chosen so that they seldom occur inside other words.
const KEYWORD_RULES: ReadonlyArray<readonly [TransactionCategory, readonly string[]]> = [
  ["Kartenzahlungsanbieter", ["kartenzahlung", "card payment", "sumup", "zettle"]],
  ["Lieferdienst", ["lieferando", "wolt", "uber eats"]],
  [
    "Wareneinkauf",
    ["foodservice", "material", "metro", "selgros", "transgourmet", "hornbach", "bauhaus", "hagebau", "wuerth", "würth"],
  ],
  ["Software", ["software", "hosting", "microsoft", "adobe", "atlassian", "dropbox", "jetbrains"]],
  ["Bürobedarf", ["office", "buero", "büro", "papier", "toner"]],
  ["Fahrzeug", ["tankstelle", "leasing", "kfz", "fahrzeug", "aral", "shell"]],
  ["Werbung", ["werbung", "marketing", "google ads", "facebook", "instagram", "linkedin"]],
  ["Fortbildung", ["fortbildung", "seminar", "schulung", "kurs"]],
  ["Reisekosten", ["hotel", "bahn", "flug", "reise", "db "]],
  ["Telekommunikation", ["telefon", "internet", "telekom", "vodafone"]],
  ["Beratung", ["steuerberater", "anwalt", "beratung"]],
  ["Provision", ["provision", "courtage"]],
  ["Miete", ["miete", "vermieter"]],
  ["Energie", ["strom", "gas", "energie"]],
  ["Versicherung", ["versicherung"]],
  ["Gebühren", ["gebühr", "gebuehr", "kontofuehrung", "kontoführung", "bank"]],
  ["Steuerzahlung", ["finanzamt"]],
  ["Personal", ["krankenkasse", "lohn"]],
];

const ANY_KEYWORD = new RegExp(KEYWORD_RULES.flatMap(([, keywords]) => keywords.map(escapeRegExp)).join("|"));

/** What `categorizeTransaction` reads of a booking (a receipt's supplier may stand in as booking text). */
export interface CategorizableBooking {
  bookingText?: string | null;
  partner?: string | null;
  amount: number;
}

/** The category of a booking: the first keyword rule that matches, else "Umsatz" for money coming in, else "Sonstiges". */
export function categorizeTransaction(booking: CategorizableBooking): TransactionCategory {
  const text = `${booking.bookingText ?? ""} ${booking.partner ?? ""}`.toLowerCase();
  // Most texts hold no keyword at all: one search for any of them spares the rules one by one.
  if (!ANY_KEYWORD.test(text)) return booking.amount > 0 ? "Umsatz" : "Sonstiges";
  for (const [category, keywords] of KEYWORD_RULES) {
    if (keywords.some((keyword) => text.includes(keyword))) return category;
  }
  return booking.amount > 0 ? "Umsatz" : "Sonstiges";
}

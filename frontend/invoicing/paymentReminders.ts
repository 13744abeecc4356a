// Payment reminders: three tone templates with placeholders, filled for one invoice and its
// customer, and an edited reminder turned back into its tone's template. The templates are kept
// in browser storage as one JSON object; a stored entry replaces a default only when it is a text,
// so nothing foreign under the key can break the view.

import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { isRecord } from "../data/types";
import { formatEuro } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { invoiceDueDate, invoiceGross } from "./paymentMatching";
import type { Customer, Invoice } from "./types";

export type ReminderTone = "friendly" | "firm" | "final";

export type ReminderTemplates = Record<ReminderTone, string>;

export const REMINDER_TONES: readonly ReminderTone[] = ["friendly", "firm", "final"];

export const reminderToneLabels: Record<ReminderTone, string> = {
  friendly: "Freundlich",
  firm: "Bestimmt",
  final: "Letzte Mahnung",
};

/** Not among the keys mirrored to the desktop store. */
export const REMINDER_TEMPLATES_KEY = "tolmek.rechnungsvardon.reminderTemplates.v1";

export const defaultReminderTemplates: ReminderTemplates = {
  friendly: [
    "Hallo {{kontakt}},",
    "",
    "kurzer Hinweis: Für die Rechnung {{rechnungsnummer}} über {{betrag}} mit Fälligkeit am {{faelligkeit}} konnten wir noch keinen Zahlungseingang zuordnen.",
    "",
    "Falls die Zahlung schon unterwegs ist, vielen Dank und bitte diese Erinnerung ignorieren.",
    "",
    "Viele Grüße",
    "TOLMEK",
  ].join("\n"),
  firm: [
    "Sehr geehrte Damen und Herren,",
    "",
    "die Rechnung {{rechnungsnummer}} an {{kunde}} über {{betrag}} war am {{faelligkeit}} fällig. Bitte veranlassen Sie die Zahlung innerhalb der nächsten Tage.",
    "",
    "Bei Rückfragen melden Sie sich gern direkt bei uns.",
    "",
    "Mit freundlichen Grüßen",
    "TOLMEK",
  ].join("\n"),
  final: [
    "Sehr geehrte Damen und Herren,",
    "",
    "leider konnten wir für Rechnung {{rechnungsnummer}} über {{betrag}}, fällig am {{faelligkeit}}, noch keinen Zahlungseingang feststellen. Bitte begleichen Sie den offenen Betrag unverzüglich.",
    "",
    "Sollte die Zahlung bereits erfolgt sein, betrachten Sie diese Nachricht bitte als gegenstandslos.",
    "",
    "Mit freundlichen Grüßen",
    "TOLMEK",
  ].join("\n"),
};

interface ReminderValues {
  kunde: string;
  kontakt: string;
  rechnungsnummer: string;
  betrag: string;
  faelligkeit: string;
  /** Whether the invoice has a due date at all ("-" is shown in its place otherwise). */
  hasDueDate: boolean;
}

function reminderValues(invoice: Invoice, customer: Customer | null | undefined): ReminderValues {
  const kunde = customer ? (customer.companyName ?? "") : "Kunde";
  const contact = customer?.contactName ?? "";
  const due = invoiceDueDate(invoice);
  return {
    kunde,
    kontakt: contact || kunde,
    rechnungsnummer: invoice.invoiceNumber ?? "",
    betrag: formatEuro(invoiceGross(invoice)),
    faelligkeit: formatGermanDate(due),
    hasDueDate: due !== "",
  };
}

function replaceAll(text: string, search: string, replacement: string): string {
  return text.split(search).join(replacement);
}

/** The reminder text of a template for an invoice; an empty template gives the friendly one. */
export function fillReminderTemplate(template: string, invoice: Invoice, customer: Customer | null | undefined): string {
  const text = template.trim() ? template : defaultReminderTemplates.friendly;
  const values = reminderValues(invoice, customer);
  let filled = replaceAll(text, "{{kunde}}", values.kunde);
  filled = replaceAll(filled, "{{kontakt}}", values.kontakt);
  filled = replaceAll(filled, "{{rechnungsnummer}}", values.rechnungsnummer);
  filled = replaceAll(filled, "{{betrag}}", values.betrag);
  return replaceAll(filled, "{{faelligkeit}}", values.faelligkeit);
}

/**
 * A reminder written for an invoice, turned back into a template: the invoice's values become
 * their placeholders again. Without a contact person the contact is the firm name, which then
 * becomes "{{kontakt}}".
 */
export function reminderTemplateFromText(text: string, invoice: Invoice, customer: Customer | null | undefined): string {
  const values = reminderValues(invoice, customer);
  const kunde = values.kunde || "Kunde";
  const kontakt = customer?.contactName || kunde;
  const replacements: Array<[string, string]> = [
    [kontakt, "{{kontakt}}"],
    [kunde, "{{kunde}}"],
    [values.rechnungsnummer, "{{rechnungsnummer}}"],
    [values.betrag, "{{betrag}}"],
    // Without a due date its stand-in "-" would turn every dash of the text into a placeholder.
    [values.hasDueDate ? values.faelligkeit : "", "{{faelligkeit}}"],
  ];
  let template = text;
  for (const [value, placeholder] of replacements) if (value) template = replaceAll(template, value, placeholder);
  return template;
}

/** The stored templates over the defaults; a missing key, or text that is not a JSON object, gives the defaults. */
export function loadReminderTemplates(store: KeyValueStore = browserStorage): ReminderTemplates {
  const templates = { ...defaultReminderTemplates };
  const text = store.getItem(REMINDER_TEMPLATES_KEY);
  if (text === null) return templates;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return templates;
  }
  if (!isRecord(parsed)) return templates;
  for (const tone of REMINDER_TONES) {
    const stored = parsed[tone];
    if (typeof stored === "string") templates[tone] = stored;
  }
  return templates;
}

/** Stores all three templates as one JSON object. A full storage throws. */
export function saveReminderTemplates(store: KeyValueStore, templates: ReminderTemplates): void {
  const value: ReminderTemplates = { friendly: templates.friendly, firm: templates.firm, final: templates.final };
  store.setItem(REMINDER_TEMPLATES_KEY, JSON.stringify(value));
}

// The rules of the invoice and quote editors: prices typed net or gross, the checks before
// saving, the intake of an invoice read from a document, the provider's answers, and the stored
// mail texts with their placeholder chips.

import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { isRecord } from "../data/types";
import { round2 } from "../data/money";
import { normalizeSearchText } from "../rules/search";
import { extractionWarnings, postcodeCity } from "./customerForm";
import { formatFormAmount, parseFormAmount } from "./invoicingRules";
import { defaultInvoiceMailTemplate, defaultQuoteMailTemplate } from "./mailTexts";
import type { Customer, Invoice, InvoiceItem, Quote } from "./types";

// ---------------------------------------------------------------------------------------------
// Prices

export type PriceMode = "net" | "gross";

/** What the editor keeps per item beside the record: the price mode and the text the user typed. */
export interface PriceEntry {
  mode: PriceMode;
  typed?: string;
}

function grossFactor(vatRate: number): number {
  return 1 + (Number.isFinite(vatRate) ? vatRate : 0) / 100;
}

/** The gross of one unit in cents, as the gross mode shows it. */
export function grossUnitPrice(item: InvoiceItem): number {
  return round2(item.unitPrice * grossFactor(item.vatRate));
}

/** The price text of an item: what the user typed, else the price in the item's mode. */
export function shownPrice(item: InvoiceItem, entry: PriceEntry | undefined): string {
  if (entry?.typed !== undefined) return entry.typed;
  return formatFormAmount(entry?.mode === "gross" ? grossUnitPrice(item) : item.unitPrice);
}

/** A typed price: kept as text; a readable number sets the net unit price, unrounded. */
export function typePrice(item: InvoiceItem, entry: PriceEntry, text: string): { item: InvoiceItem; entry: PriceEntry } {
  const amount = parseFormAmount(text);
  const unitPrice = amount === undefined ? item.unitPrice : entry.mode === "gross" ? amount / grossFactor(item.vatRate) : amount;
  return { item: { ...item, unitPrice }, entry: { ...entry, typed: text } };
}

/** Another mode: the shown text becomes the price in that mode. */
export function switchPriceMode(item: InvoiceItem, mode: PriceMode): PriceEntry {
  return { mode, typed: formatFormAmount(mode === "gross" ? grossUnitPrice(item) : item.unitPrice) };
}

/** Another VAT rate: in the gross mode the gross stays and the net price follows. */
export function changeVatRate(item: InvoiceItem, entry: PriceEntry | undefined, vatRate: number): InvoiceItem {
  if (entry?.mode !== "gross") return { ...item, vatRate };
  const gross = parseFormAmount(entry.typed) ?? grossUnitPrice(item);
  return { ...item, vatRate, unitPrice: gross / grossFactor(vatRate) };
}

// ---------------------------------------------------------------------------------------------
// Checks before saving

export const QUICK_CUSTOMER_NAME_MESSAGE = "Bitte für den neuen Kunden mindestens Firma oder Name eintragen.";

export interface InvoiceCheck {
  severity: "ok" | "warning" | "error";
  label: string;
  message: string;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** An item that cannot be saved: no description, no positive quantity, a negative or unreadable price or rate. */
function isBrokenItem(item: InvoiceItem): boolean {
  return (
    !(item.description ?? "").trim() ||
    !isFiniteNumber(item.quantity) ||
    item.quantity <= 0 ||
    !isFiniteNumber(item.unitPrice) ||
    item.unitPrice < 0 ||
    !isFiniteNumber(item.vatRate) ||
    item.vatRate < 0
  );
}

function itemChecks(items: readonly InvoiceItem[]): InvoiceCheck[] {
  if (items.length === 0) return [{ severity: "error", label: "Positionen", message: "Mindestens eine Position fehlt." }];
  return items.some(isBrokenItem)
    ? [{ severity: "error", label: "Positionsdaten", message: "Beschreibung, Menge, Preis oder Steuer einer Position fehlt." }]
    : [];
}

function errorIf(condition: boolean, label: string, message: string): InvoiceCheck[] {
  return condition ? [{ severity: "error", label, message }] : [];
}

export function checkInvoice(invoice: Invoice): InvoiceCheck[] {
  const items = invoice.items ?? [];
  return [
    ...errorIf(!(invoice.invoiceNumber ?? "").trim(), "Rechnungsnummer", "Die Rechnungsnummer fehlt."),
    ...errorIf(!invoice.invoiceDate, "Rechnungsdatum", "Das Rechnungsdatum fehlt."),
    ...errorIf(!invoice.serviceDate, "Leistungsdatum", "Das Leistungsdatum fehlt."),
    ...errorIf(!invoice.customerId, "Kunde", "Kein Kunde gewählt."),
    ...errorIf(items.length === 0, "Positionen", "Mindestens eine Position fehlt."),
    ...errorIf(!isFiniteNumber(invoice.paymentTermsDays) || invoice.paymentTermsDays <= 0, "Zahlungsziel", "Das Zahlungsziel fehlt."),
    ...(items.length > 0 ? itemChecks(items) : []),
  ];
}

export function checkQuote(quote: Quote): InvoiceCheck[] {
  const items = quote.items ?? [];
  return [
    ...errorIf(!quote.customerId, "Kunde", "Kein Kunde gewählt."),
    ...errorIf(!(quote.quoteNumber ?? "").trim(), "Angebotsnummer", "Die Angebotsnummer fehlt."),
    ...errorIf(!quote.quoteDate, "Angebotsdatum", "Das Angebotsdatum fehlt."),
    ...errorIf(!quote.validUntil, "Gültig bis", "Das Gültigkeitsdatum fehlt."),
    ...itemChecks(items),
  ];
}

/** The message that blocks saving, or none. */
export function saveBlockMessage(checks: readonly InvoiceCheck[]): string | undefined {
  const labels = checks.filter((check) => check.severity === "error").map((check) => check.label);
  return labels.length > 0 ? `Bitte Pflichtfelder prüfen: ${labels.join(", ")}.` : undefined;
}

// ---------------------------------------------------------------------------------------------
// Provider answers

export type ProviderReading = { ok: true; extraction: Record<string, unknown> } | { ok: false; message: string };

/**
 * Reads a provider answer: a success only with an HTTP success, `ok` true and an extraction.
 * A refusal by the provider gives its own message. A server failure (HTTP 5xx, which is also how
 * the relay reports a time-out or an unreachable provider), an answer that is no JSON object and
 * a failed request give the fallback: their texts are technical, and the user only needs to
 * know to type the data in.
 */
export async function readProviderAnswer(request: () => Promise<Response>, fallback: string): Promise<ProviderReading> {
  let body: unknown;
  let status: number;
  try {
    const response = await request();
    status = response.status;
    body = await response.json();
  } catch {
    return { ok: false, message: fallback };
  }
  const answer = isRecord(body) ? body : {};
  if (status >= 200 && status <= 299 && answer.ok === true && isRecord(answer.extraction)) return { ok: true, extraction: answer.extraction };
  const ownMessage = status < 500 && typeof answer.message === "string" && answer.message.trim() ? answer.message : undefined;
  return { ok: false, message: ownMessage ?? fallback };
}

// ---------------------------------------------------------------------------------------------
// An invoice read from a document

export interface InvoiceIntake {
  invoice: Invoice;
  /** The quick customer to switch on, when the document names a customer that is not stored. */
  quickCustomer?: Customer;
  knownCustomer?: Customer;
  /** Warnings of the provider, plus one per item that could not be taken. */
  warnings: string[];
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function amountOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string") return parseFormAmount(value);
  return undefined;
}

/** The document's items that can be taken, each with a fresh id; the others are counted. */
export function readItems(value: unknown, idPrefix: string): { items: InvoiceItem[]; dropped: number } {
  if (!Array.isArray(value)) return { items: [], dropped: 0 };
  const items: InvoiceItem[] = [];
  let dropped = 0;
  value.forEach((candidate, index) => {
    const record = isRecord(candidate) ? candidate : {};
    const quantity = amountOf(record.quantity);
    const unitPrice = amountOf(record.unitPrice);
    const vatRate = amountOf(record.vatRate);
    if (quantity === undefined || unitPrice === undefined || vatRate === undefined) {
      dropped += 1;
      return;
    }
    items.push({ id: `rv-item-${idPrefix}-${index + 1}`, description: text(record.description) ?? "", quantity, unitPrice, vatRate });
  });
  return { items, dropped };
}

/** The first stored customer whose firm and the read name, both not empty, contain one another. */
export function knownCustomerFor(customers: readonly Customer[], customerName: string | undefined): Customer | undefined {
  const wanted = normalizeSearchText(customerName);
  if (!wanted) return undefined;
  return customers.find((customer) => {
    const firm = normalizeSearchText(customer.companyName);
    return firm !== "" && (firm.includes(wanted) || wanted.includes(firm));
  });
}

/**
 * The draft filled from a read document. Every value the document lacks (or that is not of its
 * kind) stays as it was; nothing is stored.
 */
export function applyInvoiceExtraction(
  invoice: Invoice,
  customers: readonly Customer[],
  quickCustomer: Customer,
  extraction: Record<string, unknown>,
  idPrefix: string,
): InvoiceIntake {
  const customerName = text(extraction.customerName);
  const knownCustomer = customerName !== undefined ? knownCustomerFor(customers, customerName) : undefined;
  const chosen = customers.find((customer) => customer.id === invoice.customerId);
  const customerToUse = knownCustomer ?? chosen ?? customers[0];
  const terms = typeof extraction.paymentTermsDays === "number" && extraction.paymentTermsDays > 0 ? extraction.paymentTermsDays : undefined;

  let nextQuick: Customer | undefined;
  if (customerName && !knownCustomer) {
    const postalCode = text(extraction.customerPostalCode);
    const city = text(extraction.customerCity) || (postalCode ? postcodeCity(postalCode) : undefined);
    const take = (value: unknown, current: string) => text(value) ?? current;
    nextQuick = {
      ...quickCustomer,
      companyName: customerName,
      contactName: take(extraction.customerContactName, quickCustomer.contactName),
      email: take(extraction.customerEmail, quickCustomer.email),
      street: take(extraction.customerStreet, quickCustomer.street),
      postalCode: take(extraction.customerPostalCode, quickCustomer.postalCode),
      country: take(extraction.customerCountry, quickCustomer.country),
      vatId: take(extraction.customerVatId, quickCustomer.vatId ?? ""),
      city: city ?? quickCustomer.city,
      paymentTermsDays: terms ?? quickCustomer.paymentTermsDays,
    };
  }

  const { items, dropped } = readItems(extraction.items, idPrefix);
  const invoiceDate = text(extraction.invoiceDate) || undefined;
  const serviceDate = text(extraction.serviceDate) || invoiceDate;
  const note = text(extraction.note);
  const next: Invoice = {
    ...invoice,
    customerId: customerToUse?.id ?? invoice.customerId,
    ...(invoiceDate ? { invoiceDate } : {}),
    ...(serviceDate ? { serviceDate } : {}),
    paymentTermsDays: terms ?? customerToUse?.paymentTermsDays ?? invoice.paymentTermsDays,
    ...(note !== undefined ? { note } : {}),
    ...(items.length > 0 ? { items } : {}),
  };
  const warnings = extractionWarnings(extraction);
  if (dropped > 0) warnings.push(`${dropped} Position(en) konnten nicht übernommen werden.`);
  return { invoice: next, quickCustomer: nextQuick, knownCustomer, warnings };
}

// ---------------------------------------------------------------------------------------------
// Mail texts

export type MailTemplateKind = "quote" | "invoice";

export const MAIL_TEMPLATE_KEYS: Readonly<Record<MailTemplateKind, string>> = {
  quote: "tolmek-quote-mail-template-v1",
  invoice: "tolmek-invoice-mail-template-v1",
};

const DEFAULT_TEMPLATES: Readonly<Record<MailTemplateKind, string>> = {
  quote: defaultQuoteMailTemplate,
  invoice: defaultInvoiceMailTemplate,
};

export const MAIL_PLACEHOLDERS: Readonly<Record<MailTemplateKind, readonly string[]>> = {
  quote: ["{kontakt}", "{kunde}", "{angebotsnummer}", "{betrag}", "{gültig_bis}", "{absender}"],
  invoice: ["{kontakt}", "{kunde}", "{rechnungsnummer}", "{betrag}", "{fällig_bis}", "{absender}"],
};

export function loadMailTemplate(kind: MailTemplateKind, store: KeyValueStore = browserStorage): string {
  return store.getItem(MAIL_TEMPLATE_KEYS[kind]) || DEFAULT_TEMPLATES[kind];
}

/** Stores the trimmed text, or the default when it is empty; gives what was stored. False when the write failed. */
export function saveMailTemplate(kind: MailTemplateKind, text: string, store: KeyValueStore = browserStorage): { text: string; saved: boolean } {
  const stored = text.trim() || DEFAULT_TEMPLATES[kind];
  try {
    store.setItem(MAIL_TEMPLATE_KEYS[kind], stored);
    return { text: stored, saved: true };
  } catch {
    return { text: stored, saved: false };
  }
}

/** The notice after saving a mail text (a full storage keeps the text only until the view closes). */
export function mailTemplateSavedNotice(kind: MailTemplateKind, saved: boolean): string {
  if (!saved) return "E-Mail-Text konnte nicht gespeichert werden. Bitte erneut versuchen.";
  return kind === "quote" ? "E-Mail-Text für Angebote gespeichert." : "E-Mail-Text für Rechnungen gespeichert.";
}

/** A placeholder at the end of the text: directly after nothing or a line break, else after one blank. */
export function appendPlaceholder(text: string, placeholder: string): string {
  if (text === "" || text.endsWith("\n")) return `${text}${placeholder}`;
  return `${text} ${placeholder}`;
}

// The prepared e-mails for quotes and invoices: a template with placeholders, filled from the
// document, its customer and the sender. The views keep the user's own templates; these are the
// defaults.

import { invoiceTotals } from "../rules/invoices";
import { formatEuro } from "../data/money";
import { formatGermanDate } from "../data/calendarDate";
import { formattedDueDate, sampleSenderProfile } from "./documentTexts";
import type { Customer, Invoice, Quote, SenderProfile } from "./types";

export interface EmailDraft {
  to: string;
  subject: string;
  body: string;
}

export const defaultQuoteMailTemplate = [
  "Guten Tag {kontakt},",
  "",
  "anbei erhalten Sie unser Angebot {angebotsnummer} über {betrag}.",
  "Das Angebot ist gültig bis {gültig_bis}.",
  "",
  "Bei Fragen melden Sie sich gerne.",
  "",
  "Viele Grüße",
  "{absender}",
].join("\n");

export const defaultInvoiceMailTemplate = [
  "Guten Tag {kontakt},",
  "",
  "anbei erhalten Sie die Rechnung {rechnungsnummer} über {betrag}.",
  "Fälligkeit: {fällig_bis}.",
  "",
  "Hinweis: Bitte die heruntergeladene E-Rechnung-PDF anhängen.",
  "",
  "Viele Grüße",
  "{absender}",
].join("\n");

/** Replaces every occurrence of each placeholder, in the order given. */
function fill(template: string, values: readonly [string, string][]): string {
  return values.reduce((text, [placeholder, value]) => text.split(placeholder).join(value), template);
}

function contactOf(customer: Customer | null | undefined): string {
  return customer?.contactName?.trim() || customer?.companyName?.trim() || "";
}

function signatureOf(sender: SenderProfile): string {
  return sender.ownerName?.trim() || sender.name;
}

export function makeInvoiceMail(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  template: string = defaultInvoiceMailTemplate,
): EmailDraft {
  const dueDate = formattedDueDate(invoice);
  return {
    to: customer?.email ?? "",
    subject: `Rechnung ${invoice.invoiceNumber}`,
    body: fill(template, [
      ["{kontakt}", contactOf(customer)],
      ["{kunde}", customer?.companyName ?? ""],
      ["{rechnungsnummer}", invoice.invoiceNumber],
      ["{betrag}", formatEuro(invoiceTotals(invoice.items).gross)],
      ["{faellig_bis}", dueDate],
      ["{fällig_bis}", dueDate],
      ["{absender}", signatureOf(sender)],
    ]),
  };
}

export function makeQuoteMail(
  quote: Quote,
  customer: Customer | null | undefined,
  sender: SenderProfile = sampleSenderProfile,
  template: string = defaultQuoteMailTemplate,
): EmailDraft {
  const validUntil = formatGermanDate(quote.validUntil);
  return {
    to: customer?.email ?? "",
    subject: `Angebot ${quote.quoteNumber}`,
    body: fill(template, [
      ["{kontakt}", contactOf(customer)],
      ["{kunde}", customer?.companyName ?? ""],
      ["{angebotsnummer}", quote.quoteNumber],
      ["{betrag}", formatEuro(invoiceTotals(quote.items).gross)],
      ["{gueltig_bis}", validUntil],
      ["{gültig_bis}", validUntil],
      ["{absender}", signatureOf(sender)],
    ]),
  };
}

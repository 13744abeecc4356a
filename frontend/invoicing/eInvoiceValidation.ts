// The checks an invoice passes before an e-invoice file is written from it. Both e-invoice writers
// run them first: any error stops the output, the one warning (no buyer reference) travels with
// the file. The issues come in a fixed order, so the view shows the first problem first.

import type { Customer, Invoice, SenderProfile } from "../data/invoicingTypes";
import type { ValidationIssue } from "../documents/ublReader";
import { cleanIban, isValidIban } from "./xmlText";

export type { ValidationIssue };

/** What the checks read of an invoice. */
export type ValidatedInvoice = Pick<Invoice, "invoiceNumber" | "invoiceDate" | "serviceDate" | "items">;

function blank(value: unknown): boolean {
  return typeof value !== "string" || value.trim() === "";
}

function isUsableNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// A quantity, price or rate that is no finite number would reach the file as "NaN".
function isInvalidItem(item: Invoice["items"][number]): boolean {
  return (
    blank(item.description) ||
    !isUsableNumber(item.quantity) ||
    item.quantity <= 0 ||
    !isUsableNumber(item.unitPrice) ||
    item.unitPrice < 0 ||
    !isUsableNumber(item.vatRate) ||
    item.vatRate < 0
  );
}

/** The problems of the invoice for an e-invoice file, in the order of the checks. */
export function validateEInvoice(
  invoice: ValidatedInvoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const error = (field: string, message: string) => issues.push({ severity: "error", field, message });
  const items = Array.isArray(invoice.items) ? invoice.items : [];

  if (blank(invoice.invoiceNumber)) error("Rechnungsnummer", "Rechnungsnummer fehlt.");
  if (blank(invoice.invoiceDate)) error("Rechnungsdatum", "Rechnungsdatum fehlt.");
  if (blank(invoice.serviceDate)) error("Leistungsdatum", "Leistungsdatum fehlt.");
  if (items.length === 0) error("Positionen", "Mindestens eine Rechnungsposition ist erforderlich.");
  if (items.some(isInvalidItem)) error("Positionen", "Eine Position ist unvollständig oder ungültig.");
  if (!customer) error("Kunde", "Kunde ist nicht vorhanden.");
  if (customer) {
    if (blank(customer.companyName)) error("Kunde", "Kundenname fehlt.");
    if (blank(customer.street)) error("Kundenadresse", "Straße des Kunden fehlt.");
    if (blank(customer.postalCode)) error("Kundenadresse", "PLZ des Kunden fehlt.");
    if (blank(customer.city)) error("Kundenadresse", "Ort des Kunden fehlt.");
  }
  if (blank(sender.name)) error("Absender", "Firmenname fehlt.");
  if (blank(sender.street)) error("Absenderadresse", "Straße des Absenders fehlt.");
  if (blank(sender.postalCode)) error("Absenderadresse", "PLZ des Absenders fehlt.");
  if (blank(sender.city)) error("Absenderadresse", "Ort des Absenders fehlt.");
  if (blank(sender.vatId) && blank(sender.taxNumber)) error("Steuerdaten", "Steuernummer oder USt-ID fehlt.");
  if (blank(sender.email)) error("Absenderkontakt", "E-Mail des Absenders fehlt.");
  if (blank(sender.phone)) error("Absenderkontakt", "Telefonnummer des Absenders fehlt.");
  if (customer && blank(customer.email)) error("Kundenkontakt", "E-Mail des Kunden fehlt.");
  const iban = cleanIban(sender.iban);
  if (!iban) error("IBAN", "IBAN fehlt. Für SEPA-Zahlung in der XRechnung ist ein Zahlungskonto erforderlich.");
  else if (!isValidIban(iban)) error("IBAN", "IBAN ist formal ungültig. Bitte die IBAN aus den Firmendaten prüfen.");
  if (customer && blank(customer.buyerReference)) {
    issues.push({
      severity: "warning",
      field: "BuyerReference",
      message: "Leitweg-ID/Buyer Reference fehlt. Für Behördenkunden oft erforderlich.",
    });
  }
  return issues;
}

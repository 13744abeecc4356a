// The texts that every printed document of the invoicing module shares: the sender's address,
// contact, tax and bank lines, quantities and rates in German, the due date and "today".
// The HTML preview, the one-page PDFs and the hand-written PDF of the print pack all take them
// from here, so the three never disagree on a line.

import { addDays } from "../rules/invoices";
import { formatGermanDate } from "../data/calendarDate";
import type { Customer, Invoice, SenderProfile } from "./types";

const GERMAN_UP_TO_TWO_DECIMALS = new Intl.NumberFormat("de-DE", { maximumFractionDigits: 2 });

function filled(value: string | undefined): string {
  return (value ?? "").trim();
}

function joinPresent(parts: readonly (string | undefined)[], separator: string): string {
  return parts.map(filled).filter(Boolean).join(separator);
}

/** Postcode and city joined by a blank, each only when present. */
export function postcodeAndCity(record: { postalCode?: string; city?: string }): string {
  return joinPresent([record.postalCode, record.city], " ");
}

/** The street, and the postcode with the city, joined by " · ". */
export function senderAddressLine(sender: SenderProfile): string {
  return joinPresent([sender.street, postcodeAndCity(sender)], " · ");
}

export function senderContactLine(sender: SenderProfile): string {
  return joinPresent([sender.email, sender.phone], " · ");
}

function labelled(label: string, value: string | undefined): string {
  return filled(value) ? label + filled(value) : "";
}

export function senderTaxLine(sender: SenderProfile): string {
  return joinPresent(
    [labelled("Steuernummer: ", sender.taxNumber), labelled("USt-ID: ", sender.vatId), labelled("Finanzamt: ", sender.taxOffice)],
    " · ",
  );
}

export function senderBankLine(sender: SenderProfile): string {
  return joinPresent([sender.bankName, labelled("IBAN: ", sender.iban)], " · ");
}

/** The quote PDF names the bank in its tax line and keeps the IBAN alone below it. */
export function quotePdfTaxLine(sender: SenderProfile): string {
  return joinPresent(
    [labelled("Steuernummer: ", sender.taxNumber), labelled("Finanzamt: ", sender.taxOffice), labelled("Bank: ", sender.bankName)],
    " · ",
  );
}

export function quotePdfBankLine(sender: SenderProfile): string {
  return labelled("IBAN: ", sender.iban);
}

/** A number in German with at most two decimals ("2,5", "1.234,57"); not a finite number gives "0". */
export function germanNumber(value: number): string {
  return GERMAN_UP_TO_TWO_DECIMALS.format(Number.isFinite(value) ? value : 0);
}

/** A quantity or rate as the PDFs print it: an integer in plain digits, else `germanNumber`. */
export function pdfNumber(value: number): string {
  return Number.isInteger(value) ? String(value) : germanNumber(value);
}

/** The invoice's due date (year-month-day): its date plus the payment terms. */
export function dueDateOf(invoice: Pick<Invoice, "invoiceDate" | "paymentTermsDays">): string {
  return addDays(invoice.invoiceDate, invoice.paymentTermsDays);
}

export function formattedDueDate(invoice: Pick<Invoice, "invoiceDate" | "paymentTermsDays">): string {
  return formatGermanDate(dueDateOf(invoice));
}

/** The current date in UTC as year-month-day. */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The customer's company name, trimmed; empty without a customer. */
export function customerName(customer: Customer | null | undefined): string {
  return filled(customer?.companyName);
}

/** The issuer printed when a caller gives no sender profile: an example business. */
export const sampleSenderProfile: SenderProfile = {
  name: "Musterbetrieb Lindenhof",
  ownerName: "Erika Mustermann",
  street: "Lindenstraße 7",
  postalCode: "34117",
  city: "Kassel",
  email: "kontakt@musterbetrieb-lindenhof.de",
  phone: "",
  taxNumber: "",
  vatId: "",
  taxOffice: "Finanzamt Kassel",
  bankName: "",
  iban: "",
  logoDataUrl: "",
  logoFileName: "",
};

export type DocumentMode = "plain" | "draft" | "hybrid-einvoice" | "hybrid-credit-note" | "cancellation";

/** The last footer line of a document in a mode; the draft line belongs to the HTML preview only. */
export function modeLine(mode: DocumentMode): string {
  switch (mode) {
    case "hybrid-einvoice":
    case "hybrid-credit-note":
      return "ZUGFeRD/Factur-X-PDF mit eingebetteter EN16931-XML.";
    case "cancellation":
      return "ZUGFeRD/Factur-X-E-Stornorechnung mit eingebetteter EN16931-XML.";
    case "draft":
      return "Nicht finalisierter Rechnungsentwurf.";
    default:
      return "PDF-Druckansicht.";
  }
}

/** The items of an invoice cancellation: every unit price made negative. */
export function negatedItems<T extends { unitPrice: number }>(items: readonly T[]): T[] {
  return items.map((item) => ({ ...item, unitPrice: -Math.abs(item.unitPrice) }));
}

/** A credit note's number: the given one, else "GS-" and the invoice number, else the document id. */
export function creditNoteNumberOf(document: Pick<Invoice, "invoiceNumber" | "id">, given?: string): string {
  if (given?.trim()) return given.trim();
  return document.invoiceNumber?.trim() ? `GS-${document.invoiceNumber.trim()}` : document.id;
}

/** An invoice cancellation's number: its own, else "ST-" and the invoice number. */
export function cancellationNumberOf(invoice: Pick<Invoice, "invoiceNumber" | "cancellationNumber">): string {
  return invoice.cancellationNumber?.trim() || `ST-${invoice.invoiceNumber}`;
}

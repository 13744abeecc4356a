// Writes XRechnung 3.0 files in the UBL syntax: an invoice (type 380) and an e-credit note (type
// 381), from an invoice, its customer and the sender profile. The data is checked first; the
// writers never throw and give either the file or the list of problems. The figures are written
// so that they add up inside the file (see eInvoiceAmounts), which the receiver's validator checks.

import { addDays } from "../rules/invoices";
import { eInvoiceAmounts } from "./eInvoiceAmounts";
import { validateEInvoice, type ValidationIssue } from "./eInvoiceValidation";
import type { Customer, Invoice, SenderProfile } from "../data/invoicingTypes";
import {
  buyerCountryCode,
  centsText,
  cleanIban,
  escapeXml,
  splitStreetNumber,
  taxCategoryOf,
  xmlFileNamePart,
  xmlPercent,
  xmlPrice,
  xmlQuantity,
} from "./xmlText";
import { UBL_CREDIT_NOTE_NAMESPACE, UBL_INVOICE_NAMESPACE, ublRootDeclarations } from "../documents/ublNamespaces";

export interface EInvoiceXmlResult {
  /** True when no issue is an error. */
  ok: boolean;
  fileName: string;
  /** The document text; empty when not ok. */
  xml: string;
  /** All issues, warnings included, also when ok. */
  issues: ValidationIssue[];
}

/** What the writers read of an invoice (a credit note is written from a document of the same shape). */
export type EInvoiceDocument = Pick<Invoice, "id" | "invoiceNumber" | "invoiceDate" | "serviceDate" | "paymentTermsDays" | "items">;

export interface CreditNoteOptions {
  creditNoteNumber?: string;
  issueDate?: string;
  reason?: string;
}

/** The identifier XRechnung 3.0 prescribes for invoices that comply with EN 16931. */
export const XRECHNUNG_CUSTOMIZATION_ID = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
/** Billing process 01, version 1.0. */
export const XRECHNUNG_PROFILE_ID = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

function blank(value: string | null | undefined): boolean {
  return !value || value.trim() === "";
}

/** Lines of the document, two blanks per level. */
class XmlLines {
  private readonly lines: string[] = [];
  private depth = 0;

  line(text: string): this {
    this.lines.push(`${"  ".repeat(this.depth)}${text}`);
    return this;
  }

  /** `<name attrs>text</name>` on one line. */
  leaf(name: string, content: string, attributes = ""): this {
    return this.line(element(name, content, attributes));
  }

  open(name: string, attributes = ""): this {
    this.line(`<${name}${attributes}>`);
    this.depth += 1;
    return this;
  }

  close(name: string): this {
    this.depth -= 1;
    return this.line(`</${name}>`);
  }

  text(): string {
    return `${this.lines.join("\n")}\n`;
  }
}

function element(name: string, content: string, attributes = ""): string {
  return `<${name}${attributes}>${content}</${name}>`;
}

const EUR = ' currencyID="EUR"';

function amount(name: string, cents: number): string {
  return element(name, centsText(cents), EUR);
}

function taxSchemeVat(): string {
  return element("cac:TaxScheme", element("cbc:ID", "VAT"));
}

function postalAddress(out: XmlLines, street: string, city: string, postalCode: string, countryCode: string): void {
  const split = splitStreetNumber(street);
  out.open("cac:PostalAddress");
  out.leaf("cbc:StreetName", escapeXml(split.street));
  if (split.number) out.leaf("cbc:AdditionalStreetName", escapeXml(split.number));
  out.leaf("cbc:CityName", escapeXml(city.trim()));
  out.leaf("cbc:PostalZone", escapeXml(postalCode.trim()));
  out.line(element("cac:Country", element("cbc:IdentificationCode", countryCode)));
  out.close("cac:PostalAddress");
}

function sellerParty(out: XmlLines, sender: SenderProfile): void {
  const email = (sender.email ?? "").trim();
  out.open("cac:AccountingSupplierParty").open("cac:Party");
  if (email) out.leaf("cbc:EndpointID", escapeXml(email), ' schemeID="EM"');
  out.line(element("cac:PartyName", element("cbc:Name", escapeXml(sender.name))));
  postalAddress(out, sender.street ?? "", sender.city ?? "", sender.postalCode ?? "", "DE");
  if (!blank(sender.vatId)) {
    out.line(element("cac:PartyTaxScheme", element("cbc:CompanyID", escapeXml(sender.vatId.trim())) + taxSchemeVat()));
  } else if (!blank(sender.taxNumber)) {
    // Without a VAT id the tax number is the seller's tax registration: both the VAT rules of the
    // standard and the German rules ask for one of the two.
    const scheme = element("cac:TaxScheme", element("cbc:ID", "FC"));
    out.line(element("cac:PartyTaxScheme", element("cbc:CompanyID", escapeXml(sender.taxNumber.trim())) + scheme));
  }
  out.open("cac:PartyLegalEntity");
  out.leaf("cbc:RegistrationName", escapeXml(sender.name));
  if (!blank(sender.taxNumber)) out.leaf("cbc:CompanyID", escapeXml(sender.taxNumber.trim()));
  out.close("cac:PartyLegalEntity");
  out.open("cac:Contact");
  out.leaf("cbc:Name", escapeXml(blank(sender.ownerName) ? sender.name : sender.ownerName));
  out.leaf("cbc:Telephone", escapeXml(sender.phone ?? ""));
  out.leaf("cbc:ElectronicMail", escapeXml(sender.email ?? ""));
  out.close("cac:Contact");
  out.close("cac:Party").close("cac:AccountingSupplierParty");
}

function buyerParty(out: XmlLines, customer: Customer | null | undefined): void {
  const email = (customer?.email ?? "").trim();
  const name = customer?.companyName ?? "";
  out.open("cac:AccountingCustomerParty").open("cac:Party");
  if (email) out.leaf("cbc:EndpointID", escapeXml(email), ' schemeID="EM"');
  out.line(element("cac:PartyName", element("cbc:Name", escapeXml(name))));
  postalAddress(out, customer?.street ?? "", customer?.city ?? "", customer?.postalCode ?? "", buyerCountryCode(customer?.country));
  if (!blank(customer?.vatId)) {
    out.line(element("cac:PartyTaxScheme", element("cbc:CompanyID", escapeXml(customer!.vatId!.trim())) + taxSchemeVat()));
  }
  out.open("cac:PartyLegalEntity");
  out.leaf("cbc:RegistrationName", escapeXml(name));
  out.close("cac:PartyLegalEntity");
  out.close("cac:Party").close("cac:AccountingCustomerParty");
}

function buyerReference(customer: Customer | null | undefined): string {
  if (!blank(customer?.buyerReference)) return customer!.buyerReference!;
  if (!blank(customer?.companyName)) return customer!.companyName;
  return "nicht-angegeben";
}

/** The parts after the header that invoice and credit note share, up to the lines. */
function partiesAndTotals(
  out: XmlLines,
  document: EInvoiceDocument,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  amounts: ReturnType<typeof eInvoiceAmounts>,
  paymentTerms: string | undefined,
): void {
  sellerParty(out, sender);
  buyerParty(out, customer);
  out.open("cac:Delivery").leaf("cbc:ActualDeliveryDate", escapeXml(document.serviceDate)).close("cac:Delivery");
  out.open("cac:PaymentMeans");
  out.leaf("cbc:PaymentMeansCode", "58");
  const bankName = blank(sender.bankName) ? "" : element("cbc:Name", escapeXml(sender.bankName.trim()));
  out.line(element("cac:PayeeFinancialAccount", element("cbc:ID", escapeXml(cleanIban(sender.iban))) + bankName));
  out.close("cac:PaymentMeans");
  if (paymentTerms !== undefined) out.line(element("cac:PaymentTerms", element("cbc:Note", escapeXml(paymentTerms))));
  out.open("cac:TaxTotal");
  out.line(amount("cbc:TaxAmount", amounts.vatCents));
  for (const group of amounts.groups) {
    out.open("cac:TaxSubtotal");
    out.line(amount("cbc:TaxableAmount", group.taxableCents));
    out.line(amount("cbc:TaxAmount", group.taxCents));
    out.open("cac:TaxCategory");
    out.leaf("cbc:ID", group.category);
    out.leaf("cbc:Percent", xmlPercent(group.rate));
    out.line(taxSchemeVat());
    out.close("cac:TaxCategory");
    out.close("cac:TaxSubtotal");
  }
  out.close("cac:TaxTotal");
  out.open("cac:LegalMonetaryTotal");
  out.line(amount("cbc:LineExtensionAmount", amounts.netCents));
  out.line(amount("cbc:TaxExclusiveAmount", amounts.netCents));
  out.line(amount("cbc:TaxInclusiveAmount", amounts.payableCents));
  out.line(amount("cbc:PayableAmount", amounts.payableCents));
  out.close("cac:LegalMonetaryTotal");
}

function lines(
  out: XmlLines,
  document: EInvoiceDocument,
  amounts: ReturnType<typeof eInvoiceAmounts>,
  lineName: "cac:InvoiceLine" | "cac:CreditNoteLine",
  quantityName: "cbc:InvoicedQuantity" | "cbc:CreditedQuantity",
): void {
  document.items.forEach((item, index) => {
    out.open(lineName);
    out.leaf("cbc:ID", String(index + 1));
    out.leaf(quantityName, xmlQuantity(item.quantity), ' unitCode="C62"');
    out.line(amount("cbc:LineExtensionAmount", amounts.lineNetCents[index]));
    out.open("cac:Item");
    out.leaf("cbc:Name", escapeXml(item.description));
    out.open("cac:ClassifiedTaxCategory");
    out.leaf("cbc:ID", taxCategoryOf(item.vatRate));
    out.leaf("cbc:Percent", xmlPercent(item.vatRate));
    out.line(taxSchemeVat());
    out.close("cac:ClassifiedTaxCategory");
    out.close("cac:Item");
    out.line(element("cac:Price", element("cbc:PriceAmount", xmlPrice(item.unitPrice), EUR)));
    out.close(lineName);
  });
}

function rootAttributes(namespace: string): string {
  return ` ${ublRootDeclarations(namespace)}`;
}

function failed(fileName: string, issues: ValidationIssue[]): EInvoiceXmlResult | undefined {
  return issues.some((issue) => issue.severity === "error") ? { ok: false, fileName, xml: "", issues } : undefined;
}

/** The XRechnung invoice of the invoice, or its problems. */
export function writeXRechnungInvoice(
  invoice: EInvoiceDocument,
  customer: Customer | null | undefined,
  sender: SenderProfile,
): EInvoiceXmlResult {
  const issues = validateEInvoice(invoice, customer, sender);
  const fileName = `xrechnung-${xmlFileNamePart(blank(invoice.invoiceNumber) ? invoice.id : invoice.invoiceNumber)}.xml`;
  const refused = failed(fileName, issues);
  if (refused) return refused;
  const dueDate = addDays(invoice.invoiceDate, invoice.paymentTermsDays);
  const amounts = eInvoiceAmounts(invoice.items);
  const out = new XmlLines();
  out.line('<?xml version="1.0" encoding="UTF-8"?>');
  out.open("Invoice", rootAttributes(UBL_INVOICE_NAMESPACE));
  out.leaf("cbc:CustomizationID", XRECHNUNG_CUSTOMIZATION_ID);
  out.leaf("cbc:ProfileID", XRECHNUNG_PROFILE_ID);
  out.leaf("cbc:ID", escapeXml(invoice.invoiceNumber.trim()));
  out.leaf("cbc:IssueDate", escapeXml(invoice.invoiceDate));
  out.leaf("cbc:DueDate", escapeXml(dueDate));
  out.leaf("cbc:InvoiceTypeCode", "380");
  out.leaf("cbc:DocumentCurrencyCode", "EUR");
  out.leaf("cbc:BuyerReference", escapeXml(buyerReference(customer)));
  partiesAndTotals(out, invoice, customer, sender, amounts, `Zahlbar bis ${dueDate}`);
  lines(out, invoice, amounts, "cac:InvoiceLine", "cbc:InvoicedQuantity");
  out.close("Invoice");
  return { ok: true, fileName, xml: out.text(), issues };
}

/**
 * The XRechnung credit note of a document that carries the credited amounts as its items and the
 * credited invoice's number and date, or its problems.
 */
export function writeXRechnungCreditNote(
  document: EInvoiceDocument,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  options: CreditNoteOptions = {},
  now: Date = new Date(),
): EInvoiceXmlResult {
  const creditNoteNumber = blank(options.creditNoteNumber)
    ? `GS-${blank(document.invoiceNumber) ? document.id : document.invoiceNumber.trim()}`
    : options.creditNoteNumber!.trim();
  const issueDate = blank(options.issueDate) ? now.toISOString().slice(0, 10) : options.issueDate!;
  const issues = validateEInvoice(document, customer, sender);
  const fileName = `xgutschrift-${xmlFileNamePart(creditNoteNumber)}.xml`;
  const refused = failed(fileName, issues);
  if (refused) return refused;
  const amounts = eInvoiceAmounts(document.items);
  const out = new XmlLines();
  out.line('<?xml version="1.0" encoding="UTF-8"?>');
  out.open("CreditNote", rootAttributes(UBL_CREDIT_NOTE_NAMESPACE));
  out.leaf("cbc:CustomizationID", XRECHNUNG_CUSTOMIZATION_ID);
  out.leaf("cbc:ProfileID", XRECHNUNG_PROFILE_ID);
  out.leaf("cbc:ID", escapeXml(creditNoteNumber));
  out.leaf("cbc:IssueDate", escapeXml(issueDate));
  out.leaf("cbc:CreditNoteTypeCode", "381");
  if (!blank(options.reason)) out.leaf("cbc:Note", escapeXml(options.reason));
  out.leaf("cbc:DocumentCurrencyCode", "EUR");
  out.leaf("cbc:BuyerReference", escapeXml(buyerReference(customer)));
  out.open("cac:BillingReference").open("cac:InvoiceDocumentReference");
  out.leaf("cbc:ID", escapeXml(document.invoiceNumber.trim()));
  out.leaf("cbc:IssueDate", escapeXml(document.invoiceDate));
  out.close("cac:InvoiceDocumentReference").close("cac:BillingReference");
  partiesAndTotals(out, document, customer, sender, amounts, undefined);
  lines(out, document, amounts, "cac:CreditNoteLine", "cbc:CreditedQuantity");
  out.close("CreditNote");
  return { ok: true, fileName, xml: out.text(), issues };
}

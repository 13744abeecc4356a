// Hybrid e-invoices: the readable PDF of a document turned into a PDF/A-3 file that carries the
// invoice data as "factur-x.xml", a Cross Industry Invoice of the EN 16931 profile. The data is
// checked first; a write with an error touches no PDF. The amounts of the XML are whole cents that
// add up within the file, as the receiver's validator demands.

import { AFRelationship, PDFArray, PDFDocument, PDFHexString, PDFName, PDFString } from "pdf-lib";
import { isIsoDate } from "../data/calendarDate";
import { addDays } from "../rules/invoices";
import { round2 } from "../data/money";
import { COLOR_PROFILE_MESSAGE, isIccProfile } from "./documentAssets";
import { todayUtc } from "./documentTexts";
import { validateEInvoice, type ValidationIssue } from "./eInvoiceValidation";
import type { Customer, Invoice, InvoiceItem, SenderProfile } from "./types";
import { eInvoiceAmounts, vatGroupRate, type VatGroup } from "./eInvoiceAmounts";
import { centsText, escapeXml, xmlPrice } from "./xmlText";

export const FACTUR_X_ATTACHMENT = "factur-x.xml";

/** What the XML states beyond the invoice itself; every field optional. */
export interface FacturXOptions {
  documentNumber?: string;
  typeCode?: string;
  issueDate?: string;
  serviceDate?: string;
  note?: string;
  originalInvoiceNumber?: string;
  originalInvoiceDate?: string;
  paymentTermsDescription?: string;
}

export interface FacturXResult {
  pdf: Uint8Array;
  xml: string;
  attachmentName: string;
  /** The warnings of the checks. */
  issues: ValidationIssue[];
}

/** A write whose checks found an error; it carries all issues, warnings included. */
export class LocalFacturXValidationError extends Error {
  readonly issues: ValidationIssue[];

  constructor(issues: ValidationIssue[]) {
    super(issues.map((issue) => issue.message).join(" "));
    this.name = "LocalFacturXValidationError";
    this.issues = issues;
  }
}

// Characters, an at sign, characters, a point, characters; no white space, one at sign.
const MAIL_FORM = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function trimmed(value: string | null | undefined): string {
  return typeof value === "string" ? value.trim() : "";
}

function isUsableNumber(value: unknown): boolean {
  return typeof value === "number" && Number.isFinite(value);
}

function issueDateOf(invoice: Invoice, options: FacturXOptions): string {
  return options.issueDate || invoice.invoiceDate;
}

/** The checks before a Factur-X file: those of every e-invoice, then the ones of this format. */
export function checkFacturX(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  options: FacturXOptions = {},
): ValidationIssue[] {
  const issues = validateEInvoice(invoice, customer, sender).map((issue) =>
    issue.field === "BuyerReference" && issue.severity === "warning"
      ? {
          ...issue,
          message:
            "Leitweg-ID/Buyer Reference fehlt. Für B2B wird der Kundenname als Referenz verwendet; für Behördenkunden echte Leitweg-ID eintragen.",
        }
      : issue,
  );
  const error = (field: string, message: string) => issues.push({ severity: "error", field, message });
  const items = Array.isArray(invoice.items) ? invoice.items : [];
  if (!isIsoDate(issueDateOf(invoice, options))) error("Rechnungsdatum", "Rechnungsdatum muss im Format JJJJ-MM-TT vorliegen.");
  if (!isIsoDate(options.serviceDate || invoice.serviceDate)) error("Leistungsdatum", "Leistungsdatum muss im Format JJJJ-MM-TT vorliegen.");
  if (options.originalInvoiceDate && !isIsoDate(options.originalInvoiceDate)) {
    error("Originalrechnung", "Datum der Originalrechnung muss im Format JJJJ-MM-TT vorliegen.");
  }
  if (items.length === 0) error("Positionen", "Mindestens eine Rechnungsposition ist nötig.");
  const invalidItem = (item: InvoiceItem) =>
    !trimmed(item.description) || !isUsableNumber(item.quantity) || !isUsableNumber(item.unitPrice) || !isUsableNumber(item.vatRate);
  if (items.some(invalidItem)) error("Positionen", "Beschreibung, Menge, Einzelpreis und USt-Satz müssen gültig sein.");
  if (!trimmed(sender.iban)) error("IBAN", "IBAN des Absenders fehlt.");
  if (trimmed(sender.email) && !MAIL_FORM.test(trimmed(sender.email))) error("Absenderkontakt", "E-Mail des Absenders ist formal ungültig.");
  if (trimmed(customer?.email) && !MAIL_FORM.test(trimmed(customer?.email))) error("Kundenkontakt", "E-Mail des Kunden ist formal ungültig.");
  if (options.documentNumber !== undefined && !trimmed(options.documentNumber)) error("Dokumentnummer", "Dokumentnummer fehlt.");
  return issues;
}

export type CiiVatGroup = VatGroup;

/**
 * The VAT groups of the XML: the groups of the XRechnung file (the same taxable amounts and tax
 * to the cent, so that the visible PDF, this XML and the XRechnung file agree), in the order in
 * which each rate first occurs among the items.
 */
export function ciiVatBreakdown(items: readonly InvoiceItem[]): CiiVatGroup[] {
  return groupsInItemOrder(eInvoiceAmounts(items).groups, items);
}

function groupsInItemOrder(groups: readonly VatGroup[], items: readonly InvoiceItem[]): VatGroup[] {
  const firstIndex = (group: VatGroup) => items.findIndex((item) => vatGroupRate(item.vatRate) === group.rate);
  return [...groups].sort((a, b) => firstIndex(a) - firstIndex(b));
}

function rateText(rate: number): string {
  const rounded = round2(rate);
  return Number.isInteger(rounded) ? String(rounded) : rounded.toFixed(2);
}

function quantityText(quantity: number): string {
  return Number.isInteger(quantity) ? String(quantity) : quantity.toFixed(4);
}

function compactDate(date: string): string {
  return date.replace(/-/g, "");
}

function element(name: string, content: string, attributes = ""): string {
  return `<${name}${attributes}>${content}</${name}>`;
}

function text(name: string, value: string, attributes = ""): string {
  return element(name, escapeXml(value), attributes);
}

function dateTime(name: string, date: string, prefix: "udt" | "qdt" = "udt"): string {
  return element(name, `<${prefix}:DateTimeString format="102">${compactDate(date)}</${prefix}:DateTimeString>`);
}

interface Party {
  name: string;
  legalId?: string;
  tradingName?: string;
  personName: string;
  phone?: string;
  email?: string;
  postcode: string;
  street: string;
  city: string;
  country: string;
  electronicAddress?: string;
  registrations: { scheme: "VA" | "FC"; id: string }[];
}

function partyBlock(party: Party): string {
  const legal =
    party.legalId || party.tradingName
      ? element(
          "ram:SpecifiedLegalOrganization",
          (party.legalId ? text("ram:ID", party.legalId) : "") + (party.tradingName ? text("ram:TradingBusinessName", party.tradingName) : ""),
        )
      : "";
  const contact = element(
    "ram:DefinedTradeContact",
    (party.personName ? text("ram:PersonName", party.personName) : "") +
      (party.phone ? element("ram:TelephoneUniversalCommunication", text("ram:CompleteNumber", party.phone)) : "") +
      (party.email ? element("ram:EmailURIUniversalCommunication", text("ram:URIID", party.email)) : ""),
  );
  const address = element(
    "ram:PostalTradeAddress",
    (party.postcode ? text("ram:PostcodeCode", party.postcode) : "") +
      text("ram:LineOne", party.street) +
      text("ram:CityName", party.city) +
      text("ram:CountryID", party.country),
  );
  const electronic = party.electronicAddress
    ? element("ram:URIUniversalCommunication", text("ram:URIID", party.electronicAddress, ' schemeID="EM"'))
    : "";
  const registrations = party.registrations
    .map((registration) => element("ram:SpecifiedTaxRegistration", text("ram:ID", registration.id, ` schemeID="${registration.scheme}"`)))
    .join("");
  return text("ram:Name", party.name) + legal + contact + address + electronic + registrations;
}

function sellerParty(sender: SenderProfile): Party {
  const name = trimmed(sender.name);
  const vatId = (sender.vatId ?? "").replace(/\s+/g, "").toUpperCase();
  const taxNumber = trimmed(sender.taxNumber);
  const registrations: Party["registrations"] = [];
  if (vatId) registrations.push({ scheme: "VA", id: vatId });
  if (taxNumber) registrations.push({ scheme: "FC", id: taxNumber });
  return {
    name,
    // Without a VAT id the seller needs a legal registration identifier; the tax number is it.
    legalId: !vatId && taxNumber ? taxNumber : undefined,
    tradingName: name,
    personName: trimmed(sender.ownerName) || name,
    phone: trimmed(sender.phone),
    email: trimmed(sender.email),
    postcode: trimmed(sender.postalCode),
    street: trimmed(sender.street),
    city: trimmed(sender.city),
    country: "DE",
    electronicAddress: trimmed(sender.email),
    registrations,
  };
}

function buyerCountry(country: string | undefined): string {
  const code = trimmed(country).toUpperCase();
  return /^[A-Z]{2}$/.test(code) ? code : "DE";
}

function buyerParty(customer: Customer | null | undefined): Party {
  const name = trimmed(customer?.companyName);
  const vatId = trimmed(customer?.vatId);
  return {
    name,
    personName: trimmed(customer?.contactName) || name,
    email: trimmed(customer?.email),
    postcode: trimmed(customer?.postalCode),
    street: trimmed(customer?.street),
    city: trimmed(customer?.city),
    country: buyerCountry(customer?.country),
    electronicAddress: trimmed(customer?.email),
    registrations: vatId ? [{ scheme: "VA", id: vatId }] : [],
  };
}

/** The CII text of the document: one line, no white space between elements. */
export function buildFacturXXml(
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  options: FacturXOptions = {},
): string {
  const documentNumber = trimmed(options.documentNumber) || trimmed(invoice.invoiceNumber);
  const typeCode = options.typeCode || "380";
  const issueDate = issueDateOf(invoice, options);
  const serviceDate = options.serviceDate || invoice.serviceDate || issueDate;
  // Only the note handed in (the reason of a credit note or cancellation): the invoice's own note is internal.
  const note = trimmed(options.note);
  const dueDate = addDays(issueDate, invoice.paymentTermsDays);
  const paymentTerms = trimmed(options.paymentTermsDescription) || `Zahlbar bis ${dueDate}`;
  const buyerReference = trimmed(customer?.buyerReference) || trimmed(customer?.companyName) || trimmed(invoice.invoiceNumber);

  // The figures of the XRechnung writer: the header states what the file's own lines and groups
  // add up to, so every sum checks out, and both files state the same totals.
  const amounts = eInvoiceAmounts(invoice.items);
  const groups = groupsInItemOrder(amounts.groups, invoice.items);
  const lineCents = amounts.lineNetCents;
  const { netCents, vatCents } = amounts;
  const grossCents = amounts.payableCents;

  const lines = invoice.items
    .map((item, index) => {
      const rate = round2(item.vatRate);
      return element(
        "ram:IncludedSupplyChainTradeLineItem",
        element("ram:AssociatedDocumentLineDocument", text("ram:LineID", String(index + 1))) +
          element("ram:SpecifiedTradeProduct", text("ram:Name", trimmed(item.description))) +
          element("ram:SpecifiedLineTradeAgreement", element("ram:NetPriceProductTradePrice", text("ram:ChargeAmount", xmlPrice(item.unitPrice)))) +
          element("ram:SpecifiedLineTradeDelivery", text("ram:BilledQuantity", quantityText(item.quantity), ' unitCode="C62"')) +
          element(
            "ram:SpecifiedLineTradeSettlement",
            element(
              "ram:ApplicableTradeTax",
              text("ram:TypeCode", "VAT") + text("ram:CategoryCode", rate === 0 ? "Z" : "S") + text("ram:RateApplicablePercent", rateText(rate)),
            ) + element("ram:SpecifiedTradeSettlementLineMonetarySummation", text("ram:LineTotalAmount", centsText(lineCents[index]))),
          ),
      );
    })
    .join("");

  const referencedNumber = trimmed(options.originalInvoiceNumber);
  const referencedDocument = referencedNumber
    ? element(
        "ram:InvoiceReferencedDocument",
        text("ram:IssuerAssignedID", referencedNumber) + (options.originalInvoiceDate ? dateTime("ram:FormattedIssueDateTime", options.originalInvoiceDate, "qdt") : ""),
      )
    : "";
  const bankName = trimmed(sender.bankName);
  const settlement = element(
    "ram:ApplicableHeaderTradeSettlement",
    text("ram:PaymentReference", documentNumber) +
      text("ram:InvoiceCurrencyCode", "EUR") +
      element(
        "ram:SpecifiedTradeSettlementPaymentMeans",
        text("ram:TypeCode", "58") +
          element(
            "ram:PayeePartyCreditorFinancialAccount",
            text("ram:IBANID", (sender.iban ?? "").replace(/\s+/g, "").toUpperCase()) + (bankName ? text("ram:AccountName", bankName) : ""),
          ),
      ) +
      groups
        .map((group) =>
          element(
            "ram:ApplicableTradeTax",
            text("ram:CalculatedAmount", centsText(group.taxCents)) +
              text("ram:TypeCode", "VAT") +
              text("ram:BasisAmount", centsText(group.taxableCents)) +
              text("ram:CategoryCode", group.category) +
              text("ram:RateApplicablePercent", rateText(group.rate)),
          ),
        )
        .join("") +
      element("ram:SpecifiedTradePaymentTerms", text("ram:Description", paymentTerms) + dateTime("ram:DueDateDateTime", dueDate)) +
      element(
        "ram:SpecifiedTradeSettlementHeaderMonetarySummation",
        text("ram:LineTotalAmount", centsText(netCents)) +
          text("ram:TaxBasisTotalAmount", centsText(netCents)) +
          text("ram:TaxTotalAmount", centsText(vatCents), ' currencyID="EUR"') +
          text("ram:GrandTotalAmount", centsText(grossCents)) +
          text("ram:DuePayableAmount", centsText(grossCents)),
      ) +
      referencedDocument,
  );

  return (
    '<?xml version="1.0" encoding="UTF-8"?>' +
    '<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"' +
    ' xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"' +
    ' xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"' +
    ' xmlns:qdt="urn:un:unece:uncefact:data:standard:QualifiedDataType:100">' +
    element("rsm:ExchangedDocumentContext", element("ram:GuidelineSpecifiedDocumentContextParameter", text("ram:ID", "urn:cen.eu:en16931:2017"))) +
    element(
      "rsm:ExchangedDocument",
      text("ram:ID", documentNumber) +
        text("ram:TypeCode", typeCode) +
        dateTime("ram:IssueDateTime", issueDate) +
        (note ? element("ram:IncludedNote", text("ram:Content", note)) : ""),
    ) +
    element(
      "rsm:SupplyChainTradeTransaction",
      lines +
        element(
          "ram:ApplicableHeaderTradeAgreement",
          text("ram:BuyerReference", buyerReference) +
            element("ram:SellerTradeParty", partyBlock(sellerParty(sender))) +
            element("ram:BuyerTradeParty", partyBlock(buyerParty(customer))),
        ) +
        element("ram:ApplicableHeaderTradeDelivery", element("ram:ActualDeliverySupplyChainEvent", dateTime("ram:OccurrenceDateTime", serviceDate))) +
        settlement,
    ) +
    "</rsm:CrossIndustryInvoice>"
  );
}

export interface FacturXMetadata {
  title: string;
  author: string;
  subject: string;
  producer: string;
  creator: string;
}

/** The XMP packet of the PDF/A-3 file: Dublin Core, PDF, XMP basic, PDF/A id and the Factur-X values. */
export function facturXXmp(metadata: FacturXMetadata, now: Date): string {
  const time = now.toISOString();
  const property = (name: string, description: string) =>
    `<rdf:li rdf:parseType="Resource"><pdfaProperty:name>${name}</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>` +
    `<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>${description}</pdfaProperty:description></rdf:li>`;
  return [
    '<?xpacket begin="\uFEFF" id="W5M0MpCehiHzreSzNTczkc9d"?>',
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">',
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">',
    '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">',
    `<dc:title><rdf:Alt><rdf:li xml:lang="x-default">${escapeXml(metadata.title)}</rdf:li></rdf:Alt></dc:title>`,
    `<dc:creator><rdf:Seq><rdf:li>${escapeXml(metadata.author)}</rdf:li></rdf:Seq></dc:creator>`,
    `<dc:description><rdf:Alt><rdf:li xml:lang="x-default">${escapeXml(metadata.subject)}</rdf:li></rdf:Alt></dc:description>`,
    "</rdf:Description>",
    '<rdf:Description rdf:about="" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">',
    `<pdf:Producer>${escapeXml(metadata.producer)}</pdf:Producer>`,
    "</rdf:Description>",
    '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">',
    `<xmp:CreatorTool>${escapeXml(metadata.creator)}</xmp:CreatorTool>`,
    `<xmp:CreateDate>${time}</xmp:CreateDate>`,
    `<xmp:ModifyDate>${time}</xmp:ModifyDate>`,
    "</rdf:Description>",
    '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">',
    "<pdfaid:part>3</pdfaid:part>",
    "<pdfaid:conformance>B</pdfaid:conformance>",
    "</rdf:Description>",
    '<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">',
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">",
    "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>",
    "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>",
    "<pdfaSchema:prefix>fx</pdfaSchema:prefix>",
    "<pdfaSchema:property><rdf:Seq>",
    property("DocumentFileName", "Name of the embedded XML invoice file"),
    property("DocumentType", "INVOICE"),
    property("ConformanceLevel", "Factur-X conformance level"),
    property("Version", "Version of the Factur-X XML schema"),
    "</rdf:Seq></pdfaSchema:property>",
    "</rdf:li></rdf:Bag></pdfaExtension:schemas>",
    "</rdf:Description>",
    '<rdf:Description rdf:about="" xmlns:fx="urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#">',
    "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>",
    "<fx:DocumentType>INVOICE</fx:DocumentType>",
    "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>",
    "<fx:Version>1.0</fx:Version>",
    "</rdf:Description>",
    "</rdf:RDF>",
    "</x:xmpmeta>",
    '<?xpacket end="w"?>',
  ].join("\n");
}

/** The file identifier: two 32-bit FNV-1a style hashes of the bytes and their count, 32 hexadecimal digits. */
export function facturXFileId(bytes: Uint8Array): string {
  let a = 0x811c9dc5;
  let b = 0x01000193;
  for (const byte of bytes) {
    a = Math.imul(a ^ byte, 0x01000193) >>> 0;
    b = Math.imul(b ^ byte, 0x85ebca6b) >>> 0;
  }
  const hex = (value: number) => value.toString(16).padStart(8, "0");
  return hex(a) + hex(b) + bytes.length.toString(16).padStart(16, "0").slice(-16);
}

const PRODUCER = "TOLMEK / pdf-lib";

/** The readable PDF as PDF/A-3 with the XML embedded, its output intent and its XMP metadata. */
export async function embedFacturX(
  readablePdf: Uint8Array,
  xml: string,
  metadata: Omit<FacturXMetadata, "producer">,
  colorProfile: Uint8Array,
  clock: Date = new Date(),
): Promise<Uint8Array> {
  const pdf = await PDFDocument.load(readablePdf, { updateMetadata: false, ignoreEncryption: true });
  // The information dictionary keeps whole seconds; the XMP names the same instant.
  const now = new Date(Math.floor(clock.getTime() / 1000) * 1000);
  pdf.setTitle(metadata.title);
  pdf.setAuthor(metadata.author);
  pdf.setSubject(metadata.subject);
  pdf.setCreator(metadata.creator);
  pdf.setProducer(PRODUCER);
  pdf.setCreationDate(now);
  pdf.setModificationDate(now);

  await pdf.attach(new TextEncoder().encode(xml), FACTUR_X_ATTACHMENT, {
    mimeType: "text/xml",
    description: "Factur-X Invoice",
    creationDate: now,
    modificationDate: now,
    afRelationship: AFRelationship.Alternative,
  });

  const { catalog, context } = pdf;
  const intents = catalog.lookupMaybe(PDFName.of("OutputIntents"), PDFArray);
  if (!intents || intents.size() === 0) {
    if (!isIccProfile(colorProfile)) throw new Error(COLOR_PROFILE_MESSAGE);
    const profile = context.register(context.flateStream(colorProfile, { N: 3 }));
    const intent = context.obj({
      Type: "OutputIntent",
      S: "GTS_PDFA1",
      OutputConditionIdentifier: PDFString.of("sRGB IEC61966-2.1"),
      RegistryName: PDFString.of("http://www.color.org"),
      Info: PDFString.of("sRGB IEC61966-2.1"),
      DestOutputProfile: profile,
    });
    catalog.set(PDFName.of("OutputIntents"), context.obj([intent]));
  }

  const xmp = facturXXmp({ ...metadata, producer: PRODUCER }, now);
  const metadataStream = context.stream(new TextEncoder().encode(xmp), { Type: "Metadata", Subtype: "XML" });
  catalog.set(PDFName.of("Metadata"), context.register(metadataStream));

  const first = await pdf.save({ useObjectStreams: false });
  const id = PDFHexString.of(facturXFileId(first));
  const existing = context.trailerInfo.ID;
  const existingIds = existing instanceof PDFArray ? existing : undefined;
  context.trailerInfo.ID = existingIds && existingIds.size() === 2 ? context.obj([existingIds.get(0), id]) : context.obj([id, id]);
  return pdf.save({ useObjectStreams: false });
}

function writeWith(
  readablePdf: Uint8Array,
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  colorProfile: Uint8Array,
  options: FacturXOptions,
  titles: { title: string; subject: string },
  clock?: Date,
): Promise<FacturXResult> {
  const issues = checkFacturX(invoice, customer, sender, options);
  if (issues.some((issue) => issue.severity === "error")) return Promise.reject(new LocalFacturXValidationError(issues));
  const xml = buildFacturXXml(invoice, customer, sender, options);
  return embedFacturX(readablePdf, xml, { ...titles, author: sender.name, creator: "TOLMEK" }, colorProfile, clock).then((pdf) => ({
    pdf,
    xml,
    attachmentName: FACTUR_X_ATTACHMENT,
    issues,
  }));
}

/** The invoice form: the invoice's own number and dates. */
export function writeFacturXInvoice(
  readablePdf: Uint8Array,
  invoice: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  colorProfile: Uint8Array,
  clock?: Date,
): Promise<FacturXResult> {
  return writeWith(readablePdf, invoice, customer, sender, colorProfile, {}, {
    title: `E-Rechnung ${invoice.invoiceNumber}`,
    subject: "ZUGFeRD / Factur-X E-Rechnung",
  }, clock);
}

export interface FacturXCreditNoteOptions {
  creditNoteNumber: string;
  /** Default: today in UTC. */
  issueDate?: string;
  reason?: string;
  originalInvoiceNumber?: string;
  originalInvoiceDate?: string;
  /** "E-Gutschrift" by default; the invoice cancellation passes "E-Stornorechnung". */
  documentLabel?: string;
}

/** The credit-note form (type 381), also used for the cancellation of an invoice. */
export function writeFacturXCreditNote(
  readablePdf: Uint8Array,
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  colorProfile: Uint8Array,
  options: FacturXCreditNoteOptions,
  clock?: Date,
): Promise<FacturXResult> {
  const label = options.documentLabel || "E-Gutschrift";
  const issueDate = options.issueDate || todayUtc(clock);
  return writeWith(
    readablePdf,
    document,
    customer,
    sender,
    colorProfile,
    {
      documentNumber: options.creditNoteNumber,
      typeCode: "381",
      issueDate,
      serviceDate: issueDate,
      note: options.reason,
      originalInvoiceNumber: options.originalInvoiceNumber,
      originalInvoiceDate: options.originalInvoiceDate,
      paymentTermsDescription: label === "E-Stornorechnung" ? "Vollständige Stornierung" : "Gutschrift / Korrektur",
    },
    { title: `${label} ${options.creditNoteNumber}`, subject: `ZUGFeRD / Factur-X ${label}` },
    clock,
  );
}

export interface FacturXCreditNoteCancellationOptions {
  cancellationNumber: string;
  issueDate: string;
  reason?: string;
  originalCreditNoteNumber: string;
  originalCreditNoteDate?: string;
}

/** The cancellation of an e-credit note (type 380), referring to the credit note. */
export function writeFacturXCreditNoteCancellation(
  readablePdf: Uint8Array,
  document: Invoice,
  customer: Customer | null | undefined,
  sender: SenderProfile,
  colorProfile: Uint8Array,
  options: FacturXCreditNoteCancellationOptions,
  clock?: Date,
): Promise<FacturXResult> {
  return writeWith(
    readablePdf,
    document,
    customer,
    sender,
    colorProfile,
    {
      documentNumber: options.cancellationNumber,
      typeCode: "380",
      issueDate: options.issueDate,
      serviceDate: options.issueDate,
      note: options.reason,
      originalInvoiceNumber: options.originalCreditNoteNumber,
      originalInvoiceDate: options.originalCreditNoteDate,
      paymentTermsDescription: "Stornierung einer E-Gutschrift; keine Zahlung erforderlich",
    },
    { title: `E-Storno zur Gutschrift ${options.cancellationNumber}`, subject: "ZUGFeRD / Factur-X Storno einer E-Gutschrift" },
    clock,
  );
}

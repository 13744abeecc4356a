import { execFileSync, spawnSync } from "node:child_process";
import { PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFRawStream, PDFString, type PDFObject } from "pdf-lib";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { writeMinimalPdf } from "./minimalPdf";
import {
  buildFacturXXml,
  checkFacturX,
  embedFacturX,
  facturXFileId,
  LocalFacturXValidationError,
  writeFacturXCreditNote,
  writeFacturXInvoice,
} from "./facturX";
import { customer, invoice, item, sender } from "./test-support/eInvoiceFixtures";
import { readPackageAsset } from "./test-support/packageAssets";
import { qpdfCheck, tempFile } from "./test-support/pdfTools";
import type { ValidationIssue } from "./eInvoiceValidation";

const profile = readPackageAsset("/color/sRGB2014.icc");
const clock = new Date("2026-04-10T08:15:30.789Z");
const readable = writeMinimalPdf(invoice([item(1, 100, 19)]), customer(), sender());

/** The texts of every element of that name in the one-line XML, in document order. */
function values(xml: string, name: string): string[] {
  return [...xml.matchAll(new RegExp(`<${name}(?: [^>]*)?>(.*?)</${name}>`, "g"))].map((match) => match[1]);
}

const issue = (severity: ValidationIssue["severity"], field: string, message: string) => ({ severity, field, message });

describe("checkFacturX", { timeout: 30000 }, () => {
  it("lists the common checks, then its own, in order", () => {
    const issues = checkFacturX(
      invoice([{ ...item(Number.NaN, 10, 19), description: " " }]),
      customer({ buyerReference: "", email: "ein kauf@kiel.example" }),
      sender({ iban: "", email: "info@firma" }),
      { documentNumber: "  ", issueDate: "2026/03/15", originalInvoiceDate: "2026-3-1" },
    );
    expect(issues).toEqual([
      issue("error", "Positionen", "Eine Position ist unvollständig oder ungültig."),
      issue("error", "IBAN", "IBAN fehlt. Für SEPA-Zahlung in der XRechnung ist ein Zahlungskonto erforderlich."),
      issue("warning", "BuyerReference", "Leitweg-ID/Buyer Reference fehlt. Für B2B wird der Kundenname als Referenz verwendet; für Behördenkunden echte Leitweg-ID eintragen."),
      issue("error", "Rechnungsdatum", "Rechnungsdatum muss im Format JJJJ-MM-TT vorliegen."),
      issue("error", "Originalrechnung", "Datum der Originalrechnung muss im Format JJJJ-MM-TT vorliegen."),
      issue("error", "Positionen", "Beschreibung, Menge, Einzelpreis und USt-Satz müssen gültig sein."),
      issue("error", "IBAN", "IBAN des Absenders fehlt."),
      issue("error", "Absenderkontakt", "E-Mail des Absenders ist formal ungültig."),
      issue("error", "Kundenkontakt", "E-Mail des Kunden ist formal ungültig."),
      issue("error", "Dokumentnummer", "Dokumentnummer fehlt."),
    ]);
  });

  it("refuses a date that names no day of the calendar", () => {
    expect(checkFacturX(invoice([item(1, 10, 19)], { serviceDate: "2026-02-30" }), customer(), sender())).toContainEqual(
      issue("error", "Leistungsdatum", "Leistungsdatum muss im Format JJJJ-MM-TT vorliegen."),
    );
  });

  it("lists both wordings where the common checks say the same", () => {
    expect(checkFacturX(invoice([], { serviceDate: "" }), customer(), sender())).toEqual([
      issue("error", "Leistungsdatum", "Leistungsdatum fehlt."),
      issue("error", "Positionen", "Mindestens eine Rechnungsposition ist erforderlich."),
      issue("error", "Leistungsdatum", "Leistungsdatum muss im Format JJJJ-MM-TT vorliegen."),
      issue("error", "Positionen", "Mindestens eine Rechnungsposition ist nötig."),
    ]);
  });

  it.each([
    ["rechnung@firma.de", true],
    ["  rechnung@firma.de  ", true],
    ["vorname.name@mail.firma.de", true],
    ["rechnung@firma", false],
    ["rech nung@firma.de", false],
    ["a@b@firma.de", false],
    ["@firma.de", false],
  ])("judges the sender address %j valid: %s", (email, valid) => {
    const fields = checkFacturX(invoice([item(1, 10, 19)]), customer(), sender({ email }), {}).map((found) => found.field);
    expect(fields.includes("Absenderkontakt")).toBe(!valid);
  });

  it("fails the write before any PDF work, with every issue in the error", async () => {
    const broken = new TextEncoder().encode("kein PDF");
    const write = writeFacturXInvoice(broken, invoice([item(1, 10, 19)]), customer({ buyerReference: "" }), sender({ iban: "" }), profile, clock);
    await expect(write).rejects.toBeInstanceOf(LocalFacturXValidationError);
    const error = (await write.catch((caught) => caught)) as LocalFacturXValidationError;
    expect(error.issues.map((found) => found.severity)).toEqual(["error", "warning", "error"]);
    expect(error.message).toBe(error.issues.map((found) => found.message).join(" "));
  });

  it("writes with only the buyer-reference warning and returns it", async () => {
    const result = await writeFacturXInvoice(readable, invoice([item(1, 10, 19)]), customer({ buyerReference: "" }), sender(), profile, clock);
    expect(result.issues).toEqual([issue("warning", "BuyerReference", expect.stringContaining("Für B2B wird der Kundenname"))]);
    expect(result.attachmentName).toBe("factur-x.xml");
    expect(values(result.xml, "ram:BuyerReference")).toEqual(["Stadtverwaltung Kiel"]);
  });
});

describe("buildFacturXXml", { timeout: 30000 }, () => {
  afterEach(() => vi.useRealTimers());

  it("writes 3 × 19,99 € at 19 %", () => {
    const xml = buildFacturXXml(invoice([item(3, 19.99, 19)]), customer(), sender());
    expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?><rsm:CrossIndustryInvoice ')).toBe(true);
    expect(xml).not.toMatch(/>\s+</);
    expect(values(xml, "ram:BilledQuantity")).toEqual(["3"]);
    expect(values(xml, "ram:LineTotalAmount")).toEqual(["59.97", "59.97"]);
    expect(values(xml, "ram:RateApplicablePercent")).toEqual(["19", "19"]);
    expect(values(xml, "ram:CalculatedAmount")).toEqual(["11.39"]);
    expect(values(xml, "ram:GrandTotalAmount")).toEqual(["71.36"]);
    expect(values(xml, "ram:DuePayableAmount")).toEqual(["71.36"]);
    expect(values(xml, "ram:GuidelineSpecifiedDocumentContextParameter")).toEqual(["<ram:ID>urn:cen.eu:en16931:2017</ram:ID>"]);
    expect(values(xml, "ram:IssueDateTime")).toEqual(['<udt:DateTimeString format="102">20260528</udt:DateTimeString>']);
    expect(values(xml, "ram:Description")).toEqual(["Zahlbar bis 2026-06-11"]);
  });

  it("groups rates in the order of the items, 7.5 % as 7.50, and writes fractional quantities with four decimals", () => {
    const xml = buildFacturXXml(invoice([item(1, 10, 7), item(1.5, 20, 19), item(2, 5, 7), item(1, 100, 7.5)]), customer(), sender());
    expect(values(xml, "ram:BilledQuantity")).toEqual(["1", "1.5000", "2", "1"]);
    const groups = values(xml, "ram:ApplicableTradeTax").filter((group) => group.includes("CalculatedAmount"));
    expect(groups).toEqual([
      "<ram:CalculatedAmount>1.40</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>20.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>7</ram:RateApplicablePercent>",
      "<ram:CalculatedAmount>5.70</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>30.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent>",
      "<ram:CalculatedAmount>7.50</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>100.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>7.50</ram:RateApplicablePercent>",
    ]);
  });

  it.each([
    ["10,05 € entered gross at 19 %", [item(1, 10.05 / 1.19, 19)], { net: "8.45", vat: "1.60", gross: "10.05" }],
    ["1,5 × 10,07 €", [item(1.5, 10.07, 19)], { net: "15.11", vat: "2.87", gross: "17.98" }],
    ["100,00 € and 2,25 × 85,30 €", [item(1, 100, 19), item(2.25, 85.3, 19)], { net: "291.93", vat: "55.47", gross: "347.40" }],
  ])("makes the header of %s the sum of the file's own lines and groups", (_, items, expected) => {
    const xml = buildFacturXXml(invoice(items), customer(), sender());
    const lineTotals = values(xml, "ram:LineTotalAmount");
    expect(lineTotals.at(-1)).toBe(expected.net);
    expect(values(xml, "ram:TaxBasisTotalAmount")).toEqual([expected.net]);
    expect(values(xml, "ram:TaxTotalAmount")).toEqual([expected.vat]);
    expect(values(xml, "ram:CalculatedAmount").reduce((sum, amount) => sum + Number(amount), 0).toFixed(2)).toBe(expected.vat);
    expect(values(xml, "ram:GrandTotalAmount")).toEqual([expected.gross]);
  });

  it.each([
    ["at", "AT"],
    [" de ", "DE"],
    ["Österreich", "DE"],
    ["GERMANY", "DE"],
    ["", "DE"],
  ])("writes the buyer country %j as %s", (country, code) => {
    expect(values(buildFacturXXml(invoice([item(1, 1, 19)]), customer({ country }), sender()), "ram:CountryID")).toEqual(["DE", code]);
  });

  it("writes the parties: trading name, contact, address, electronic address and tax registrations", () => {
    const xml = buildFacturXXml(invoice([item(1, 1, 19)]), customer({ vatId: "ATU12345678" }), sender({ vatId: " de 123 456 789", taxNumber: "27/123/45678" }));
    const [seller] = values(xml, "ram:SellerTradeParty");
    expect(seller).toBe(
      "<ram:Name>Werkstatt Sonnenschein GmbH</ram:Name>" +
        "<ram:SpecifiedLegalOrganization><ram:TradingBusinessName>Werkstatt Sonnenschein GmbH</ram:TradingBusinessName></ram:SpecifiedLegalOrganization>" +
        "<ram:DefinedTradeContact><ram:PersonName>Erika Sonnenschein</ram:PersonName><ram:TelephoneUniversalCommunication><ram:CompleteNumber>030 1234567</ram:CompleteNumber></ram:TelephoneUniversalCommunication>" +
        "<ram:EmailURIUniversalCommunication><ram:URIID>rechnung@sonnenschein.example</ram:URIID></ram:EmailURIUniversalCommunication></ram:DefinedTradeContact>" +
        "<ram:PostalTradeAddress><ram:PostcodeCode>10115</ram:PostcodeCode><ram:LineOne>Hauptstraße 12a</ram:LineOne><ram:CityName>Berlin</ram:CityName><ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress>" +
        '<ram:URIUniversalCommunication><ram:URIID schemeID="EM">rechnung@sonnenschein.example</ram:URIID></ram:URIUniversalCommunication>' +
        '<ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">DE123456789</ram:ID></ram:SpecifiedTaxRegistration>' +
        '<ram:SpecifiedTaxRegistration><ram:ID schemeID="FC">27/123/45678</ram:ID></ram:SpecifiedTaxRegistration>',
    );
    const [buyer] = values(xml, "ram:BuyerTradeParty");
    expect(buyer).not.toContain("SpecifiedLegalOrganization");
    expect(buyer).not.toContain("Telephone");
    expect(buyer).toContain("<ram:DefinedTradeContact><ram:PersonName>Jonas Weber</ram:PersonName><ram:EmailURIUniversalCommunication>");
    expect(buyer).toContain('<ram:SpecifiedTaxRegistration><ram:ID schemeID="VA">ATU12345678</ram:ID></ram:SpecifiedTaxRegistration>');
  });

  it("names a seller without VAT id by its tax number as legal registration", () => {
    const xml = buildFacturXXml(invoice([item(1, 1, 19)]), customer(), sender({ vatId: "", taxNumber: "27/123/45678" }));
    expect(values(xml, "ram:SpecifiedLegalOrganization")).toEqual([
      "<ram:ID>27/123/45678</ram:ID><ram:TradingBusinessName>Werkstatt Sonnenschein GmbH</ram:TradingBusinessName>",
    ]);
  });

  it("prints the invoice's internal note never, a reason as note, and the earlier document as preceding invoice", () => {
    const plain = buildFacturXXml(invoice([item(1, 1, 19)], { note: "intern" }), customer(), sender());
    expect(plain).not.toContain("IncludedNote");
    expect(plain).not.toContain("ReferencedDocument");
    const xml = buildFacturXXml(invoice([item(1, 1, 19)], { note: "intern" }), customer(), sender(), {
      note: " Preisnachlass ",
      originalInvoiceNumber: " RE-2026-001 ",
      originalInvoiceDate: "2026-05-28",
    });
    expect(values(xml, "ram:IncludedNote")).toEqual(["<ram:Content>Preisnachlass</ram:Content>"]);
    expect(xml).not.toContain("AdditionalReferencedDocument");
    expect(xml).toMatch(
      /<\/ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:InvoiceReferencedDocument><ram:IssuerAssignedID>RE-2026-001<\/ram:IssuerAssignedID><ram:FormattedIssueDateTime><qdt:DateTimeString format="102">20260528<\/qdt:DateTimeString><\/ram:FormattedIssueDateTime><\/ram:InvoiceReferencedDocument><\/ram:ApplicableHeaderTradeSettlement>/,
    );
  });

  it("removes control characters and escapes the specials", () => {
    const xml = buildFacturXXml(invoice([item(1, 1, 19, "A & B <C> \"D\" 'E'\u0001\u000b\fF\tG")]), customer({ buyerReference: "" }), sender());
    expect(values(xml, "ram:Name")[0]).toBe("A &amp; B &lt;C&gt; &quot;D&quot; &apos;E&apos;F\tG");
  });

  it("dates a credit note without issue date today in UTC", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-04-10T23:30:00Z"));
    const result = await writeFacturXCreditNote(readable, invoice([item(1, 50, 19)], { paymentTermsDays: 14 }), customer(), sender(), profile, {
      creditNoteNumber: "GS-2026-003",
      reason: "Nachlass",
      originalInvoiceNumber: "RE-2026-001",
      originalInvoiceDate: "2026-03-15",
    });
    expect(values(result.xml, "ram:TypeCode")[0]).toBe("381");
    expect(values(result.xml, "udt:DateTimeString")).toEqual(["20260410", "20260410", "20260424"]);
    expect(values(result.xml, "ram:Description")).toEqual(["Gutschrift / Korrektur"]);
    expect(values(result.xml, "ram:PaymentReference")).toEqual(["GS-2026-003"]);
  });
});

/** Follows references: the object itself when it is none. */
function resolve(pdf: PDFDocument, object: PDFObject | undefined): PDFObject | undefined {
  return object ? pdf.context.lookup(object) : undefined;
}

function infoText(pdf: PDFDocument, key: string): string | undefined {
  const info = pdf.context.lookup(pdf.context.trailerInfo.Info, PDFDict);
  const value = info.lookup(PDFName.of(key));
  return value instanceof PDFString || value instanceof PDFHexString ? value.decodeText() : undefined;
}

function rawStream(dict: PDFDict, key: string): PDFRawStream {
  return dict.lookup(PDFName.of(key)) as PDFRawStream;
}

function streamText(stream: PDFRawStream): string {
  return new TextDecoder().decode(stream.getContents());
}

describe("embedFacturX", { timeout: 30000 }, () => {
  const xml = buildFacturXXml(invoice([item(3, 19.99, 19)], { invoiceNumber: "RE-2026-ÄÖ" }), customer(), sender());
  const metadata = { title: "E-Rechnung RE-2026-ÄÖ", author: "Bäckerei Weiß & <Söhne>", subject: "ZUGFeRD / Factur-X E-Rechnung", creator: "TOLMEK" };
  let bytes: Uint8Array;
  let pdf: PDFDocument;

  beforeAll(async () => {
    bytes = await embedFacturX(readable, xml, metadata, profile, clock);
    pdf = await PDFDocument.load(bytes, { updateMetadata: false });
  }, 30000);

  it("embeds the XML byte for byte as factur-x.xml, text/xml, Alternative, listed in the catalog's AF", () => {
    const file = tempFile(bytes);
    expect(execFileSync("qpdf", ["--show-attachment=factur-x.xml", file])).toEqual(Buffer.from(xml, "utf8"));
    const af = pdf.catalog.lookup(PDFName.of("AF"), PDFArray);
    expect(af.size()).toBe(1);
    const fileEntry = resolve(pdf, af.get(0)) as PDFDict;
    expect(fileEntry.lookup(PDFName.of("AFRelationship"))).toBe(PDFName.of("Alternative"));
    expect((fileEntry.lookup(PDFName.of("F")) as PDFString).decodeText()).toBe("factur-x.xml");
    expect((fileEntry.lookup(PDFName.of("Desc")) as PDFString).decodeText()).toBe("Factur-X Invoice");
    const embedded = rawStream(fileEntry.lookup(PDFName.of("EF"), PDFDict), "F");
    expect(embedded.dict.lookup(PDFName.of("Subtype"))).toBe(PDFName.of("text/xml"));
    const names = pdf.catalog.lookup(PDFName.of("Names"), PDFDict).lookup(PDFName.of("EmbeddedFiles"), PDFDict).lookup(PDFName.of("Names"), PDFArray);
    expect((names.lookup(0) as PDFString).decodeText()).toBe("factur-x.xml");
  });

  it("adds the sRGB output intent", () => {
    const intents = pdf.catalog.lookup(PDFName.of("OutputIntents"), PDFArray);
    expect(intents.size()).toBe(1);
    const intent = intents.lookup(0, PDFDict);
    expect(intent.lookup(PDFName.of("S"))).toBe(PDFName.of("GTS_PDFA1"));
    expect((intent.lookup(PDFName.of("OutputConditionIdentifier")) as PDFString).decodeText()).toBe("sRGB IEC61966-2.1");
    const icc = rawStream(intent, "DestOutputProfile");
    expect(icc.dict.get(PDFName.of("N"))?.toString()).toBe("3");
    expect(icc.dict.lookup(PDFName.of("Filter"))).toBe(PDFName.of("FlateDecode"));
  });

  it("writes an uncompressed XMP packet that parses, with PDF/A-3 B and the Factur-X values, naming the Info's instant", () => {
    const stream = rawStream(pdf.catalog, "Metadata");
    expect(stream.dict.has(PDFName.of("Filter"))).toBe(false);
    expect(stream.dict.lookup(PDFName.of("Subtype"))).toBe(PDFName.of("XML"));
    const xmp = streamText(stream);
    const parsed = spawnSync("xmllint", ["--noout", tempFile(xmp, ".xml")], { encoding: "utf8" });
    expect(parsed.status, parsed.stderr).toBe(0);
    expect(xmp.startsWith('<?xpacket begin="\uFEFF" id="W5M0MpCehiHzreSzNTczkc9d"?>')).toBe(true);
    expect(xmp.endsWith('<?xpacket end="w"?>')).toBe(true);
    for (const expected of [
      "<pdfaid:part>3</pdfaid:part>",
      "<pdfaid:conformance>B</pdfaid:conformance>",
      "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>",
      "<fx:DocumentType>INVOICE</fx:DocumentType>",
      "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>",
      "<fx:Version>1.0</fx:Version>",
      '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">E-Rechnung RE-2026-ÄÖ</rdf:li></rdf:Alt></dc:title>',
      "<dc:creator><rdf:Seq><rdf:li>Bäckerei Weiß &amp; &lt;Söhne&gt;</rdf:li></rdf:Seq></dc:creator>",
      "<pdf:Producer>TOLMEK / pdf-lib</pdf:Producer>",
      "<xmp:CreatorTool>TOLMEK</xmp:CreatorTool>",
      "<xmp:CreateDate>2026-04-10T08:15:30.000Z</xmp:CreateDate>",
      "<xmp:ModifyDate>2026-04-10T08:15:30.000Z</xmp:ModifyDate>",
    ]) {
      expect(xmp).toContain(expected);
    }
    expect(infoText(pdf, "Title")).toBe(metadata.title);
    expect(infoText(pdf, "Author")).toBe(metadata.author);
    expect(infoText(pdf, "Subject")).toBe(metadata.subject);
    expect(infoText(pdf, "Creator")).toBe("TOLMEK");
    expect(infoText(pdf, "Producer")).toBe("TOLMEK / pdf-lib");
    expect(infoText(pdf, "CreationDate")).toBe("D:20260410081530Z");
    expect(infoText(pdf, "ModDate")).toBe("D:20260410081530Z");
  });

  it("sets the file identifier twice, is not encrypted, has no object streams and passes qpdf", () => {
    const ids = pdf.context.lookup(pdf.context.trailerInfo.ID, PDFArray);
    const [first, second] = [ids.get(0), ids.get(1)].map((id) => (id as PDFHexString).asString());
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    expect(second).toBe(first);
    // The last sixteen digits count the bytes of the first save, which lacked only the identifier.
    const counted = parseInt(first.slice(16), 16);
    expect(bytes.length - counted).toBeGreaterThan(0);
    expect(bytes.length - counted).toBeLessThan(100);
    expect(new TextDecoder("latin1").decode(bytes)).not.toContain("/ObjStm");
    const check = qpdfCheck(bytes);
    expect(check.status, check.output).toBe(0);
    expect(check.output).toContain("File is not encrypted");
    expect(check.output).not.toMatch(/WARNING/i);
  });

  it("keeps an existing output intent and the first identifier, and replaces the metadata", async () => {
    const source = await PDFDocument.load(readable);
    const ownIntent = source.context.obj({ Type: "OutputIntent", S: "GTS_PDFA1", OutputConditionIdentifier: PDFString.of("Eigenes Profil") });
    source.catalog.set(PDFName.of("OutputIntents"), source.context.obj([ownIntent]));
    source.catalog.set(PDFName.of("Metadata"), source.context.register(source.context.stream("<alt/>", { Type: "Metadata", Subtype: "XML" })));
    source.context.trailerInfo.ID = source.context.obj([PDFHexString.of("00112233445566778899aabbccddeeff"), PDFHexString.of("ffeeddccbbaa99887766554433221100")]);
    const withIntent = await source.save({ useObjectStreams: false });

    const embedded = await PDFDocument.load(await embedFacturX(withIntent, xml, metadata, new Uint8Array(), clock), { updateMetadata: false });
    const intents = embedded.catalog.lookup(PDFName.of("OutputIntents"), PDFArray);
    expect(intents.size()).toBe(1);
    expect((intents.lookup(0, PDFDict).lookup(PDFName.of("OutputConditionIdentifier")) as PDFString).decodeText()).toBe("Eigenes Profil");
    expect(streamText(rawStream(embedded.catalog, "Metadata"))).toContain("<pdfaid:part>3</pdfaid:part>");
    const ids = embedded.context.lookup(embedded.context.trailerInfo.ID, PDFArray);
    expect((ids.get(0) as PDFHexString).asString()).toBe("00112233445566778899aabbccddeeff");
    expect((ids.get(1) as PDFHexString).asString()).toMatch(/^[0-9a-f]{32}$/);
    expect((ids.get(1) as PDFHexString).asString()).not.toBe("ffeeddccbbaa99887766554433221100");
  });

  it("fails on a readable PDF that does not load, and on a missing profile", async () => {
    await expect(embedFacturX(new TextEncoder().encode("%PDF-1.4\nkaputt"), xml, metadata, profile, clock)).rejects.toThrow();
    await expect(writeFacturXInvoice(new Uint8Array(), invoice([item(1, 1, 19)]), customer(), sender(), profile)).rejects.not.toBeInstanceOf(
      LocalFacturXValidationError,
    );
    await expect(embedFacturX(readable, xml, metadata, new Uint8Array(), clock)).rejects.toThrow("sRGB-Farbprofil für PDF/A-3 konnte nicht geladen werden.");
  });
});

describe("facturXFileId", () => {
  it.each([
    ["", "811c9dc5" + "01000193" + "0000000000000000"],
    ["a", "e40c292c" + "efafc426" + "0000000000000001"],
  ])("of %j is %s", (input, expected) => {
    expect(facturXFileId(new TextEncoder().encode(input))).toBe(expected);
  });
});

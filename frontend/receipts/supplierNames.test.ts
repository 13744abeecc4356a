import { describe, expect, it } from "vitest";
import { cleanSupplier, findSeller, isPlaceholderSupplier } from "./supplierNames";

describe("isPlaceholderSupplier", () => {
  it.each<[string, string | undefined, boolean]>([
    ["empty", "  ", false],
    ["absent", undefined, false],
    ["a firm's name", "Tischlerei Abendrot GmbH", false],
    ["Chinese characters", "上海贸易有限公司", true],
    ["Korean characters", "서울상사", true],
    ["a form code", "RE-2026_01", true],
    ["a form code needs a digit", "ABC-DEF", false],
    ["a form code is 3 to 15 characters", "A1234567890123456", false],
    ["a form code is upper case", "Re-2026", false],
    ["page label", "Seite 2", true],
    ["page label with total", "Seite 1 von 3", true],
    ["page label of the receipt", "Beleg Seite 2 von 2", true],
    ["page label of the supplier", "lieferantseite 4", true],
    ["the renderer's page marker", "--- Seite 2 ---", true],
    ["page label within other words", "Seite 2 Impressum", false],
    ["art and nr joined by a hyphen are not the header word", "Art.-Nr. Artikel", false],
    ["table header art nr", "Art. Nr Beschreibung", true],
    ["table header artnr", "artnr preis", true],
    ["table header Menge", "Pos Menge Preis", true],
    ["table header with a legal form", "Einzelpreis Handels GmbH", false],
    ["table header with e.K.", "Bezeichnung Schmidt e.K.", false],
    ["table header with eK", "Bezeichnung Schmidt eK", false],
    ["gesamt only as a word", "Gesamtschule Nord", false],
    ["a label word alone", "Rechnung", true],
    ["a label word and a blank", "Summe netto", true],
    ["a label word glued to more", "Rechnungswesen Kraus", false],
  ])("%s", (_name, value, expected) => {
    expect(isPlaceholderSupplier(value)).toBe(expected);
  });
});

describe("cleanSupplier", () => {
  it.each<[string, string | undefined, string, string | undefined]>([
    ["white space made one blank", "  Kiosk \t Nord ", "", "Kiosk Nord"],
    ["empty gives absent", "   ", "", undefined],
    ["a placeholder gives absent", "Seite 1 von 2", "", undefined],
    ["the corrected name", "METZGEREI TESSMAR & LUEDERSEN", "", "Metzgerei Tessmar & Lüdersen OHG"],
    ["a context the corrections recognise wins", "Filiale 12", "Beleg\nMorvaning  Frischkontor\nSumme", "Morvaning Frischkontor Gastronomiebedarf GmbH & Co. KG"],
    ["a context without a correction leaves the name", "Kiosk Nord", "Rechnung\nSumme 4,00", "Kiosk Nord"],
    ["one surname alone is no correction", "Metzgerei Lüdersen", "", "Metzgerei Lüdersen"],
    // A heading set in spaced capitals names the firm as its bank bookings spell it.
    ["capitals set apart become one word", "R E W E Kerstin Mustermann OHG", "", "REWE Kerstin Mustermann OHG"],
    ["umlauts and a spaced word at the end", "Bäckerei  Ö H L E R", "", "Bäckerei ÖHLER"],
    ["two capitals apart stay apart", "A & B Umzüge", "", "A & B Umzüge"],
    ["a single letter among words stays", "Autohaus K Meyer e K", "", "Autohaus K Meyer e K"],
  ])("%s", (_name, name, context, expected) => {
    expect(cleanSupplier(name, context)).toBe(expected);
  });
});

describe("findSeller", () => {
  it.each<[string, string, string | undefined, string[]?]>([
    [
      "the sender line above the address window, not the user's own firm or the salutation",
      "Hetzner Online GmbH • Industriestr. 25 • 91710 Gunzenhausen\nUsegroup Inh. Jonas Beispiel Tel.: +49 9831 505-0\nHerr Jonas Beispiel\nMusterweg 1\nRechnungsdatum: 19.01.2016",
      "Hetzner Online GmbH",
      ["Usegroup"],
    ],
    [
      "a sender line separated by bars",
      "Acme GmbH | Europa-Allee 1980 | 60486 Frankfurt,\nHerr\nKarl E. Coyote\nRechnungsdatum: 31.01.2014",
      "Acme GmbH",
    ],
    [
      "the name under the seller heading, past a number and a global location number",
      "Testkennzeichen : true\nGeschäftsprozess\nVerkäufer:\nNummer : 549910\nGlobale Nummer: 4333741000005 (GTIN)\nMUSTER-Autovermietung\nKäufer:\nKunden AG Mitte",
      "MUSTER-Autovermietung",
    ],
    [
      "never the recipient block after a salutation, up to the first date",
      "Firma\nKranich Immobilien GmbH\nPoppelsdorfer Allee 80\n18.05.2026\nMalerbetrieb Asmus GmbH",
      "Malerbetrieb Asmus GmbH",
    ],
    [
      "the recipient block ends at its postcode and place: the issuer's name below it, before any date",
      "Herrn\nPeter Lange\nBahnhofstr. 3\n80331 München\nElektro Vogt e.K.\nRechnung 5531 vom 02.05.2024\nGesamt 238,00",
      "Elektro Vogt e.K.",
    ],
    [
      "the name above its address and tax number at the foot",
      "Herrn\nPeter Lange\nBahnhofstr. 3\n80331 München\nRechnung Nr. 77 vom 02.05.2024\nGesamt 119,00\nSchreinerei Holzwurm\nLindenweg 4\n04109 Leipzig\nTel. 0341 123456\nSteuernummer 143/123/45678",
      "Schreinerei Holzwurm",
    ],
    ["the name before its VAT id on one line", "Rechnung 2024-9 vom 03.05.2024\nGesamt 59,50\nFliesenleger Özdemir USt-IdNr. DE812345678", "Fliesenleger Özdemir"],
    ["a bank above the tax number is no seller", "Summe 59,50\nCommerzbank Leipzig\nUSt-IdNr. DE812345678", undefined],
    ["the country below the recipient's postcode is no seller", "Frau\nAnna Berg\nRingstraße 4\nA-1010 Wien\nÖsterreich\nRechnung vom 02.05.2024\nSumme 12,00", undefined],
    ["a name with its legal form at the foot beats a misread first line", "Berne off\nPohlweg 110\nZU ZAHLEN EURO 8,83\nAldi GmbH & Co. KG, Schloß Holte", "Aldi GmbH & Co. KG"],
    ["a name ends with its legal form, without the recognised decoration around it", "4% PENNY -MARKT GmbH wk\nBilker Allee 30", "PENNY -MARKT GmbH"],
    ["a branch after the legal form is no part of the name", "Muster Baustoffe GmbH Niederlassung Süd\nSumme 12,00", "Muster Baustoffe GmbH"],
    ["the name above its owner's line", "Bäckerei Sonnenkorn\nInh. Marlene Vogt\nLindenallee 3, 99423 Weimar", "Bäckerei Sonnenkorn"],
    ["neither a label, a currency, a street nor a price line", "Referenz des Käufers:\nEUR\nWarburger Straße 130\nKiosk Nord\nBananen 1,29 A", "Kiosk Nord"],
    [
      "the head block above the street, not a slogan or recognition noise above it",
      "= ates R SCHE EIRCAUFLS / GENUSS ERLEBEN\nElie]\nwww lehr. honestly. de & Honestly\nMarktkauf Lehr\nDetmolder Str. 4\nA 33102 Paderborn\nJACOBS KROENUNG 3,49",
      "Marktkauf Lehr",
    ],
    ["the first line of the head block, not the owner's name above the street", "= DELPHIN\nAPOTHEKE\nPADERBORN\nAlina Schunk\nDetmolder Straße 8\n33102 Paderborn", "DELPHIN"],
    // Recognition read a speck before the postcode as a figure; the name above it was unreadable.
    ["never a postcode and place, with a speck before it", "dm Am dro0 88 markt\nSE Bilker Allee 43\n2 40219 Düsseldorf\nSUMME 5,85", undefined],
    ["nothing below the first amount: an item is no seller", "Warburger Straße 130\nBananen 1,29 A\nDuschvorhang", undefined],
    ["nothing when only the user's own business is named", "Werkstatt Ost GmbH\nSumme 12,00", undefined, ["Werkstatt Ost"]],
    [
      "an invoice viewer's seller field, not the buyer's name field, the page's section heading or the next column",
      "Übersicht\nInformationen zum Käufer\nName: Kranich Handel AG Land: DE\nPLZ: 12345\nInformationen zum Verkäufer\nFirmenname: Nordwerk Handwerk GbR Ländercode: DE\nAdresszeile 1: Hauptstraße 2",
      "Nordwerk Handwerk GbR",
    ],
    ["a section heading names nobody", "Übersicht\nGesamtsumme brutto 336,90", undefined],
    // Two address columns side by side on one line: the heading above says which is the seller's.
    ["the seller's column of two firms side by side", "Lieferant Käufer RECHNUNG Seite 1\nGLN 4333741000005\nNORDWERK GMBH KRANICH HANDEL AG", "NORDWERK GMBH"],
    ["the seller's column when the buyer's comes first", "Kunde Lieferant\nKRANICH HANDEL AG NORDWERK GMBH & CO. KG", "NORDWERK GMBH & CO. KG"],
    ["two firms side by side without a heading name no seller", "NORDWERK GMBH KRANICH HANDEL AG\nSumme 12,00", undefined],
    // A card slip names the firm behind the shop, its legal form on a line of its own.
    [
      "a legal form on a line of its own completes the name above it",
      "Buchladen am Markt\nMarktplatz 3\n52062 Aachen\nSUMME 14,99\nLeseland Partner\nGmbH & Co. KG\nMarktplatz 3",
      "Leseland Partner GmbH & Co. KG",
    ],
    ["a legal form alone names nobody", "* * Kundenbeleg * *\nGmbH & Co. KG\nSumme 3,00", undefined],
    ["a copy's label is no seller", "Bonkopie\nDragonerstraße 39\n30163 Hannover\nPfirsichring 1,04 A", undefined],
    // Recognition misreads a letter of the name in the head; the document's own address spells it.
    ["a name misread by one letter, as the web address spells it", "Marktkaut Lehr\nDetmolder Str. 4\n33102 Paderborn\nwww. mark tkauf-1ehr. de\nSUMME 27,42", "Marktkauf Lehr"],
    ["a name split by a gap, as the web address spells it", "Mark tkauf Lehr\nDetmolder Str. 4\n33102 Paderborn\nwww. marktkauf . de\nSUMME 31,98", "Marktkauf Lehr"],
    ["a name with a character no letter, as the address further down spells it", "L$DL\nDragonerstraße 39\n30163 Hannover\nBonkopie\nPfirsichring 1,04 A\nwww. lidl.de", "LIDL"],
    ["a name as the mail address spells it", "Buchhandlung Lesezeichem\nMarktplatz 3\n52062 Aachen\ninfo@lesezeichen.de\nSumme 9,99", "Buchhandlung Lesezeichen"],
    ["a name other than the address's stays as read", "Hotel Rosen\nMarktstr. 1\n79098 Freiburg\nwww.rosenhof.de\nSumme 98,00", "Hotel Rosen"],
    // Bills from abroad: the legal forms of other countries, English headings and dates.
    [
      "a foreign legal form ends the name, not the country line below the address",
      "Rechnung\nIndeed Ireland Operations Ltd Rechnung #: 67389368\n124 St. Stephen's Green Datum: 31/08/2022\nDublin 2 Fällig am: 31/08/2022\nIreland",
      "Indeed Ireland Operations Ltd",
    ],
    ["a comma before the legal form is part of the name", "Invoice\nDate of issue December 21, 2022\nUserpilot, Inc. Bill to\n1887 Whitney Mesa Dr", "Userpilot, Inc."],
    ["the name a sentence leads up to", "Total (EUR) 208.13\nPurchased on Fiverr.com through Fiverr Limited", "Fiverr Limited"],
    ["neither a date of issue nor a country names a seller", "Invoice\nDate of issue April 29, 2023\nNetherlands\nStarter €23.00", undefined],
    [
      "the block under an English billing heading is the recipient's",
      "BILLED TO: PRODUCT(S) PROVIDED BY:\nHanna Beispiel\nKranich Handel AG\nRingstraße 4\nSumme 12,00",
      undefined,
    ],
    // A head in two columns: the issuer's name stands beside the recipient's street or place.
    [
      "the issuer's column beside the recipient's street, by the heading over both",
      "BILLED TO: PRODUCT(S) PROVIDED BY:\nEinkauf\nKranich Handel AG\nPfälzer Ufer 4 Nordwerk Software Inc.\nHalle 06108 www.nordwerk.com\nGERMANY 800 Boylston Street, Suite 2475",
      "Nordwerk Software Inc.",
      ["Kranich Handel"],
    ],
    [
      "the issuer's column first, the recipient's postcode and place beside it",
      "Rechnungssteller Rechnungsempfänger\nHolzbau Meier GmbH Kranich Handel AG\nHolzbau Meier GmbH 06108 Halle\nSumme 12,00",
      "Holzbau Meier GmbH",
      ["Kranich Handel"],
    ],
    ["without a heading over both columns the line is not split", "BILLED TO:\nKranich Handel AG\nPfälzer Ufer 4 Nordwerk Software Inc.\nSumme 12,00", undefined],
    ["beside the recipient's street a name without a legal form names nobody", "BILLED TO: PROVIDED BY:\nKranich Handel AG\nRingstraße 4 Nordwerk\nSumme 12,00", undefined],
    // An item line holds a quantity or a price.
    ["an item with its weight is no seller", "Warburger Straße 130\nEUR\nBananen 0,194\n0,162 kg x 1,15 EUR/kg\nSumme 1,15", undefined],
    ["an item with its count is no seller", "Eier 10 Stk\nBrötchen 4 x\nSumme 3,40", undefined],
    ["a whole number in a name is no quantity", "Kiosk 24\nSumme 3,00", "Kiosk 24"],
    ["an English word in lower case is no legal form", "Kiosk Nord\nSumme 12,00\nOur liability is limited to the amount", "Kiosk Nord"],
  ])("%s", (_name, text, seller, ownNames = []) => {
    expect(findSeller(text.split("\n"), ownNames)).toBe(seller);
  });
});

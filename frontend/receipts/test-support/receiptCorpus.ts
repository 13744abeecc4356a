// Receipt texts as the readers deliver them (text layers and recognition), written for the tests:
// German and Austrian till receipts and invoices, each with the fields the parser must propose.
// Every firm, person and address is invented.

import type { ParsedReceipt } from "../receiptParser";

export interface CorpusReceipt {
  name: string;
  text: string;
  expected: Omit<ParsedReceipt, "rawText">;
}

const W = {
  noSupplier: "Lieferant konnte nicht sicher erkannt werden.",
  noDate: "Rechnungsdatum konnte nicht sicher erkannt werden.",
  mixed: "Gemischter Beleg mit 7 % und 19 % erkannt. Bitte Netto/USt vor dem Speichern prüfen.",
  noRate: "Steuersatz konnte nicht sicher erkannt werden.",
  food: "Steuersatz wurde wegen Lebensmittel-/Metzgerei-Beleg als 7%-Vorschlag markiert. Bitte manuell prüfen.",
  vatDerived: "USt-Betrag wurde aus Netto und Brutto abgeleitet, weil OCR offenbar den Steuersatz als Betrag gelesen hat.",
  unconfirmed: "Brutto und USt ließen sich nicht mit den Summen des Belegs bestätigen und bleiben offen. Bitte manuell prüfen.",
};

/** The butcher's receipt, read cleanly or through recognition noise. */
const BUTCHER_RECEIPT: CorpusReceipt["expected"] = {
  supplier: "Metzgerei Tessmar & Lüdersen OHG",
  invoiceDate: "2026-03-21",
  vatRate: 7,
  warnings: [],
  grossAmount: 10.05,
  netAmount: 9.39,
  vatAmount: 0.66,
};

export const RECEIPT_CORPUS: readonly CorpusReceipt[] = [
  {
    name: "supermarket till receipt with an A/B rate legend",
    text: `Frischkorb Markt 0417
Hauptstraße 12
04109 Leipzig
Vollmilch 3,5%            1,19 B
Bananen 1,2 kg            2,38 B
Spülmittel                1,89 A
Batterien AA 4 Stk        4,99 A
SUMME EUR                10,45
Geg. BAR                 20,00
Rückgeld                  9,55
MwSt-Satz  Netto  MwSt  Brutto
A 19%       5,78  1,10   6,88
B  7%       3,34  0,23   3,57
14.03.2026 09:41  Bon 4711  Kasse 3`,
    expected: {
      supplier: "Frischkorb Markt 0417",
      invoiceDate: "2026-03-14",
      vatRate: "mixed",
      warnings: [],
      grossAmount: 10.45,
      netAmount: 9.12,
      vatAmount: 1.33,
      vatSplit: { gross7: 3.57, net7: 3.34, vat7: 0.23, gross19: 6.88, net19: 5.78, vat19: 1.1 },
    },
  },
  {
    name: "bakery without any rate on the receipt",
    text: `Bäckerei Sonnenkorn
Inh. Marlene Vogt
Lindenallee 3, 99423 Weimar
Tel. 03643 123456
2x Roggenbrötchen          1,10
1x Bauernbrot 750g         4,20
1x Mohnkuchen              2,60
Summe                      7,90
Bar                       10,00
Rückgeld                   2,10
Datum: 09.02.2026  08:12
Vielen Dank für Ihren Einkauf!`,
    expected: {
      supplier: "Bäckerei Sonnenkorn",
      invoiceDate: "2026-02-09",
      vatRate: 7,
      // The rate is only a suggestion: net and VAT derived from it are not the receipt's own.
      warnings: [W.food, W.unconfirmed],
      grossAmount: 7.9,
    },
  },
  {
    name: "butcher's shop with the contained VAT",
    text: `METZGEREI TESSMAR & LÜDERSEN
Fleisch- und Wurstwaren aus eigener Schlachtung
Marktplatz 7 · 36037 Fulda
Rinderhack 0,512 kg x 12,90     6,60
Leberwurst fein                 3,45
Summe EUR                      10,05
enth. MwSt 7%                   0,66
Datum 21.03.2026  11:05`,
    expected: BUTCHER_RECEIPT,
  },
  {
    name: "restaurant with food at 7 % and drinks at 19 %",
    text: `Gasthaus Zum Lindenhof
Am Anger 2, 07743 Jena
Rechnung Nr. 2026-0331
Datum: 16.03.2026 19:48   Tisch 12
2 Schnitzel Wiener Art     37,80
1 Käsespätzle              13,50
2 Apfelschorle 0,4l         7,80
1 Hefeweizen 0,5l           4,90
1 Espresso                  2,60
Summe EUR                  66,60
MwSt-Satz     Netto   MwSt   Brutto
A  7,0 %      47,94   3,36    51,30
B 19,0 %      12,86   2,44    15,30
Vielen Dank für Ihren Besuch`,
    expected: {
      supplier: "Gasthaus Zum Lindenhof",
      invoiceDate: "2026-03-16",
      invoiceNumber: "2026-0331",
      vatRate: "mixed",
      warnings: [],
      grossAmount: 66.6,
      netAmount: 60.8,
      vatAmount: 5.8,
      vatSplit: { gross7: 51.3, net7: 47.94, vat7: 3.36, gross19: 15.3, net19: 12.86, vat19: 2.44 },
    },
  },
  {
    name: "fuel station",
    text: `Tankstelle Sonnenhügel
Inh. K. Brandes e.K.
Bergstraße 45, 34131 Kassel
Belegnummer 00815   Kasse 2
Säule 4  Super E10
42,31 l x 1,799 EUR/l
Super E10                 76,12 EUR
Summe                     76,12 EUR
Netto                     63,97 EUR
MwSt 19 %                 12,15 EUR
Brutto                    76,12 EUR
EC-Karte                  76,12 EUR
12.04.2026 17:22`,
    expected: {
      supplier: "Tankstelle Sonnenhügel",
      invoiceDate: "2026-04-12",
      invoiceNumber: "00815",
      vatRate: 19,
      warnings: [],
      grossAmount: 76.12,
      netAmount: 63.97,
      vatAmount: 12.15,
    },
  },
  {
    name: "online shop with Zwischensumme and Gesamtbetrag",
    text: `Nordlicht Versand GmbH
Postfach 11 22, 20095 Hamburg
Rechnungsnummer: NV-2026-104233
Rechnungsdatum: 02.05.2026
Kundennummer: 558812
Pos. Artikel                  Menge   Preis
1   USB-C Ladegerät 65 W        1     39,99
2   Druckerpapier A4 500 Bl.    4     23,96
Zwischensumme (netto)               57,86
zzgl. MwSt 19 %                     10,99
Gesamtbetrag                        68,85
Zahlungsart: Rechnung`,
    expected: {
      supplier: "Nordlicht Versand GmbH",
      invoiceDate: "2026-05-02",
      invoiceNumber: "NV-2026-104233",
      vatRate: 19,
      warnings: [],
      grossAmount: 68.85,
      netAmount: 57.86,
      vatAmount: 10.99,
    },
  },
  {
    name: "craftsman's invoice with the net, VAT and total foot table",
    text: `Malerbetrieb Friedhelm Asmus
Meisterbetrieb · Gartenweg 9 · 53111 Bonn
Steuernummer 205/5712/3344
An: Kranich Immobilien GmbH, Poppelsdorfer Allee 80, 53115 Bonn
Rechnung Nr. R-2026-047
Rechnungsdatum: 18.05.2026
Leistungszeitraum: 04.05.2026 - 08.05.2026
Pos  Bezeichnung                      Menge  Einheit  Einzelpreis  Gesamt
1    Wände spachteln und streichen     84     m²        9,50      798,00
2    Abdeckarbeiten                     1     psch    120,00      120,00
3    Material Dispersionsfarbe          1     psch    186,40      186,40
Netto/Warenwert   MwSt %   MwSt-Betrag   Gesamtbetrag
1.104,40          19,00    209,84        1.314,24
Zahlbar innerhalb von 14 Tagen ohne Abzug.
IBAN DE12 3705 0198 0000 1234 56`,
    expected: {
      supplier: "Malerbetrieb Friedhelm Asmus",
      invoiceDate: "2026-05-18",
      invoiceNumber: "R-2026-047",
      vatRate: 19,
      warnings: [],
      grossAmount: 1314.24,
      netAmount: 1104.4,
      vatAmount: 209.84,
    },
  },
  {
    name: "hotel with the room at 7 % and breakfast and parking at 19 %",
    text: `Hotel Seeblick am Ufer
Uferpromenade 21 · 88709 Meersburg
Rechnung Nr. 26-11873
Datum: 22.06.2026
Gast: Herr Thomas Weber, Anreise 20.06.2026, Abreise 22.06.2026
2 Übernachtungen Einzelzimmer à 98,00    196,00
2 Frühstück à 16,50                       33,00
1 Parkplatz                                8,00
MwSt-Satz   Netto     MwSt     Brutto
7 %         183,18    12,82    196,00
19 %         34,45     6,55     41,00
Gesamtbetrag                             237,00
Bezahlt mit Kreditkarte`,
    expected: {
      supplier: "Hotel Seeblick am Ufer",
      invoiceDate: "2026-06-22",
      invoiceNumber: "26-11873",
      vatRate: "mixed",
      // Every row of the VAT table adds up: the split is confirmed and nothing is left to check.
      warnings: [],
      grossAmount: 237,
      netAmount: 217.63,
      vatAmount: 19.37,
      vatSplit: { gross7: 196, net7: 183.18, vat7: 12.82, gross19: 41, net19: 34.45, vat19: 6.55 },
    },
  },
  {
    name: "reverse-charge invoice of a foreign supplier",
    text: `Kestrel Software Ltd.
14 Harbour Street, Dublin 2, Ireland
VAT No. IE9876543K
Invoice No.: KS-2026-0193
Invoice Date: 03.03.2026
Bill to: Hollmann Medienagentur, Schillerstr. 4, 10627 Berlin
Description                          Amount
Team licence, 12 months            1.200,00
Subtotal                           1.200,00
Total                              1.200,00
Reverse charge: VAT to be accounted for by the recipient.`,
    expected: {
      supplier: "Kestrel Software Ltd.",
      invoiceDate: "2026-03-03",
      invoiceNumber: "KS-2026-0193",
      vatRate: 0,
      warnings: [],
      grossAmount: 1200,
      netAmount: 1200,
      vatAmount: 0,
    },
  },
  {
    name: "small-business invoice without VAT",
    text: `Fotografie Lena Brückner
Auenweg 3, 79098 Freiburg
Rechnung Nr. 2026-014
Datum: 07.07.2026
Leistung: Porträtshooting mit Bildbearbeitung
Honorar                                 350,00 €
Gesamtbetrag                            350,00 €
Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.`,
    expected: {
      supplier: "Fotografie Lena Brückner",
      invoiceDate: "2026-07-07",
      invoiceNumber: "2026-014",
      // A small business under § 19 UStG charges no VAT: rate 0, nothing to ask.
      vatRate: 0,
      warnings: [],
      grossAmount: 350,
      netAmount: 350,
      vatAmount: 0,
    },
  },
  {
    name: "Austrian café with 10 % and 20 %",
    text: `Kaffeehaus Mühlbauer
Praterstraße 18, 1020 Wien
UID: ATU12345678
Rechnung Nr. 4417
Datum: 14.05.2026 10:32
1 Melange                  4,60
1 Apfelstrudel             5,20
1 Mineralwasser 0,33l      3,40
Summe EUR                 13,20
USt-Satz    Netto    USt    Brutto
10,0 %       4,73    0,47     5,20
20,0 %       6,67    1,33     8,00
Bezahlt bar               13,20`,
    expected: {
      supplier: "Kaffeehaus Mühlbauer",
      invoiceDate: "2026-05-14",
      invoiceNumber: "4417",
      vatRate: "mixed",
      warnings: ["Gemischter Beleg mit 10 % und 20 % erkannt. Bitte Netto/USt vor dem Speichern prüfen."],
      grossAmount: 13.2,
      netAmount: 11.4,
      vatAmount: 1.8,
    },
  },
  {
    name: "Austrian theatre tickets at 13 %",
    text: `Stadttheater Wels
Theatergasse 1, 4600 Wels
Rechnung Nr. 88120
Datum: 20.05.2026
2 Karten Parkett Reihe 7        64,00
Gesamtbetrag                    64,00
darin enthalten 13 % USt         7,36`,
    expected: {
      supplier: "Stadttheater Wels",
      invoiceDate: "2026-05-20",
      invoiceNumber: "88120",
      vatRate: 13,
      warnings: [],
      grossAmount: 64,
      netAmount: 56.64,
      vatAmount: 7.36,
    },
  },
  {
    name: "Austrian hardware store at 20 %",
    text: `Baumarkt Alpenland GmbH
Innrain 12, 6020 Innsbruck
Rechnungsnummer: 2026-447812
Rechnungsdatum: 11.06.2026
Akku-Bohrschrauber          129,00
Bohrer-Set HSS               24,90
Summe brutto                153,90
davon 20 % USt               25,65
Summe netto                 128,25`,
    expected: {
      supplier: "Baumarkt Alpenland GmbH",
      invoiceDate: "2026-06-11",
      invoiceNumber: "2026-447812",
      vatRate: 20,
      warnings: [],
      grossAmount: 153.9,
      netAmount: 128.25,
      vatAmount: 25.65,
    },
  },
  {
    name: "recognised butcher's receipt: lost letter, misread umlaut, table bars and noise",
    text: `~ .: ;'
METZGEREI ESSMAR & LIIDERSEN
Marktplatz 7 | 36037 Fulda
R1nderhack 0,512 kg x 12,90 |  6,60
Leberwurst fe1n | 3,45
Summe EUR | 10,05
enth. MwSt 7 % | 0,66
Datum 21.03.2026 11:05`,
    expected: BUTCHER_RECEIPT,
  },
  {
    name: "recognised receipt whose sum label is misread: the largest amount stands in, flagged",
    text: `Metzgerei Tessmar & Ludersen
Rinderhack 0,512 kg x 12,90   6,60
Leberwurst fein               3,45
Surnme EUR                   10,05
enth. MwSt 7%                 0,66
21.03.2026`,
    expected: {
      supplier: "Metzgerei Tessmar & Lüdersen OHG",
      invoiceDate: "2026-03-21",
      vatRate: 7,
      // No total under a label: the largest figure is no total, and the gross stays open.
      warnings: ["Bruttobetrag konnte nicht sicher erkannt werden."],
    },
  },
  {
    name: "recognised fuel receipt with a garbage first line and a split umlaut",
    text: `#*~%$ !! ::
Tankstelle Sonnenhiigel
Bergstraße 45, 34131 Kassel
Summe       76,12 EUR
Netto       63,97 EUR
MwSt 19 %   12,15 EUR
I2.04.2026 17:22`,
    expected: {
      supplier: "Tankstelle Sonnenhiigel",
      vatRate: 19,
      warnings: [W.noDate],
      grossAmount: 76.12,
      netAmount: 63.97,
      vatAmount: 12.15,
    },
  },
  {
    name: "recognised invoice whose rate column was read as the VAT amount",
    text: `Elektro Brinkhaus GmbH
Rechnung Nr. EB-5521
Rechnungsdatum: 30.06.2026
Netto          200,00
MwSt-Satz      19 %
MwSt           19,00
               38,00
Brutto         238,00`,
    expected: {
      supplier: "Elektro Brinkhaus GmbH",
      invoiceDate: "2026-06-30",
      invoiceNumber: "EB-5521",
      vatRate: 19,
      warnings: [W.vatDerived],
      grossAmount: 238,
      netAmount: 200,
      vatAmount: 38,
    },
  },
];

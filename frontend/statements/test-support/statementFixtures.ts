// Small statements in the layouts that German banks export, with invented firms, people, IBANs and
// amounts. Each lists the bookings it must give and its opening and closing balance, so that a test
// can check that the imported amounts add up to the balance's change.

export interface ExpectedBooking {
  date: string;
  amount: number;
  bookingText: string;
}

export interface StatementFixture {
  name: string;
  text: string;
  openingBalance: number;
  closingBalance: number;
  bookings: ExpectedBooking[];
}

/** A fully quoted CSV export whose preamble holds the period and both balances. */
export const quotedCsvWithPreamble: StatementFixture = {
  name: "quoted CSV with a preamble",
  text: [
    '"Umsätze Girokonto";"Zeitraum: 01.03.2026 - 31.03.2026"',
    '"IBAN";"DE55 7605 0999 4711 0815 00"',
    '"Kontoinhaber";"Muster Feinkost GmbH"',
    '"Kontostand vom 28.02.2026:";"2.340,15 €"',
    "",
    '"Buchungstag";"Wertstellung (Valuta)";"Vorgang";"Buchungstext";"Umsatz in EUR"',
    '"02.03.2026";"02.03.2026";"Lastschrift";"Stadtwerke Lindhagen Abschlag Strom März";"-1.245,60"',
    '"04.03.2026";"04.03.2026";"Gutschrift";"Wirtshaus Zur Linde OHG RE 2026-0042";"1.190,00"',
    '"16.03.2026";"16.03.2026";"Kartenzahlung";"Bäckerei Kornblume";"-23,45"',
    '"31.03.2026";"31.03.2026";"Entgelt";"Kontoführung März";"-8,50"',
    '"Kontostand vom 31.03.2026:";"2.252,60 €"',
  ].join("\r\n"),
  openingBalance: 2340.15,
  closingBalance: 2252.6,
  bookings: [
    { date: "2026-03-02", amount: -1245.6, bookingText: "Stadtwerke Lindhagen Abschlag Strom März" },
    { date: "2026-03-04", amount: 1190, bookingText: "Wirtshaus Zur Linde OHG RE 2026-0042" },
    { date: "2026-03-16", amount: -23.45, bookingText: "Bäckerei Kornblume" },
    { date: "2026-03-31", amount: -8.5, bookingText: "Kontoführung März" },
  ],
};

/** A semicolon CSV that writes amounts without thousands dots, with a period line on top. */
export const csvWithoutThousandsDots: StatementFixture = {
  name: "CSV without thousands dots",
  text: [
    "Kontoauszug Girokonto DE90 7605 0999 1234 5678 90",
    "Zeitraum: 01.03.2026 - 31.03.2026",
    "Kontostand am 28.02.2026;1520,40",
    "Buchungstag;Wertstellung;Verwendungszweck;Betrag",
    "01.03.2026;01.03.2026;Immobilien Berger KG Miete Laden März;-1500,00",
    "05.03.2026;05.03.2026;Hofladen Sonnenwiese e.K. RE 2026-0040;2380,00",
    "12.03.2026;12.03.2026;Druckerei Feder Flyer Frühjahr;-412,90",
    "20.03.2026;20.03.2026;Finanzamt Ilgenbach USt 02/2026;-1031,77",
    "27.03.2026;27.03.2026;Catering Hochzeit Albers;1234,56",
    "Kontostand am 31.03.2026;2190,29",
  ].join("\n"),
  openingBalance: 1520.4,
  closingBalance: 2190.29,
  bookings: [
    { date: "2026-03-01", amount: -1500, bookingText: "Immobilien Berger KG Miete Laden März" },
    { date: "2026-03-05", amount: 2380, bookingText: "Hofladen Sonnenwiese e.K. RE 2026-0040" },
    { date: "2026-03-12", amount: -412.9, bookingText: "Druckerei Feder Flyer Frühjahr" },
    { date: "2026-03-20", amount: -1031.77, bookingText: "Finanzamt Ilgenbach USt 02/2026" },
    { date: "2026-03-27", amount: 1234.56, bookingText: "Catering Hochzeit Albers" },
  ],
};

/** A semicolon CSV with a running balance in front of the amount and thousands dots. */
export const csvWithRunningBalance: StatementFixture = {
  name: "CSV with a running balance",
  text: [
    "Buchung;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Saldo;Betrag",
    "02.03.2026;02.03.2026;Stadtwerke Lindhagen;Lastschrift;Abschlag Strom März;3.054,55;-245,60",
    "03.03.2026;03.03.2026;Wirtshaus Zur Linde OHG;Gutschrift;RE 2026-0042;4.244,55;1.190,00",
    "10.03.2026;09.03.2026;Versicherung Ilgenau VVaG;Lastschrift;Betriebshaftpflicht 2026;3.056,25;-1.188,30",
    "18.03.2026;18.03.2026;Anna Beispiel;Überweisung;Aushilfe Februar;2.536,25;-520,00",
  ].join("\n"),
  openingBalance: 3300.15,
  closingBalance: 2536.25,
  bookings: [
    { date: "2026-03-02", amount: -245.6, bookingText: "Abschlag Strom März" },
    { date: "2026-03-03", amount: 1190, bookingText: "Wirtshaus Zur Linde OHG - RE 2026-0042" },
    { date: "2026-03-10", amount: -1188.3, bookingText: "Betriebshaftpflicht 2026" },
    { date: "2026-03-18", amount: -520, bookingText: "Aushilfe Februar" },
  ],
};

/**
 * The text layer of a two-page statement PDF: letterhead and footer lines, page marker, balance
 * lines, SEPA purposes over several lines, card payments with "DATUM … UHR" (one paid two days
 * before it was booked), a standing order whose reference line repeats date and amount, and a
 * purpose that runs on over the page break.
 */
export const pdfTextLayer: StatementFixture = {
  name: "PDF text layer",
  text: [
    "Kreissparkasse Sankt Ilgenau",
    "Ilgenauer Marktplatz 7, 98765 Sankt Ilgenau",
    "Kontoauszug 3/2026 Blatt 1",
    "Muster Feinkost GmbH, Lindenweg 4, 98765 Sankt Ilgenau",
    "IBAN DE55 7605 0999 4711 0815 00",
    "Buchungstag Wert Vorgang Betrag EUR",
    "Alter Saldo per 28.02.2026 4.210,15 +",
    "02.03.2026 02.03.2026 SEPA-Lastschrift 89,90-",
    "Stadtwerke Lindhagen GmbH",
    "Abschlag Strom März Kd-Nr 4711-0815",
    "EREF+ 2026030200123 MREF+ SW-4711-0815",
    "CRED+ DE98ZZZ09999999999",
    "03.03.2026 03.03.2026 Kartenzahlung girocard 23,45−",
    "Bäckerei Kornblume DATUM",
    "03.03.26 18.42 UHR",
    "05.03.2026 05.03.2026 Gutschrift 1.190,00+",
    "Wirtshaus Zur Linde OHG",
    "RE 2026-0042 Catering Februar",
    "IBAN DE95 1203 0999 9876 5432 10",
    "06.03.2026 06.03.2026 Überweisung 2.380,00+",
    "Hofladen Sonnenwiese e.K.",
    "Rechnungen RE 2026-0040, RE 2026-0041",
    "Kreissparkasse Sankt Ilgenau",
    "Ilgenauer Marktplatz 7, 98765 Sankt Ilgenau",
    "--- Seite 2 ---",
    "Kreissparkasse Sankt Ilgenau Vorstand: Dr. Anna Beispiel, Jörg Muster",
    "Buchungstag Wert Vorgang Betrag EUR",
    "Lieferung Februar",
    "10.03.2026 10.03.2026 Kartenzahlung girocard 57,30-",
    "Baumarkt Eichhorn DATUM",
    "08.03.2026, 16.05 UHR",
    "12.03.2026 12.03.2026 Dauerauftrag 1.500,00-",
    "Immobilien Berger KG Miete Laden März",
    "12.03.26 Mietvertrag 17 1.500,00-",
    "16.03.2026 16.03.2026 Kartenzahlung 12,8O-",
    "Tankstelle Am Ring DATUM 14.03.2026, 09.15 UHR",
    "31.03.2026 31.03.2026 Entgelt Kontoführung 8,50-",
    "Neuer Saldo 6.088,20 +",
    "Bitte beachten Sie die Hinweise zum Kontoauszug auf der Rückseite.",
    "Kreissparkasse Sankt Ilgenau",
    "Anstalt des öffentlichen Rechts",
    "Amtsgericht Ilgenbach HRA 1234",
    "USt-IdNr. DE999999999",
    "Sparkassen-Finanzgruppe",
  ].join("\n"),
  openingBalance: 4210.15,
  closingBalance: 6088.2,
  bookings: [
    {
      date: "2026-03-02",
      amount: -89.9,
      bookingText:
        "SEPA-Lastschrift Stadtwerke Lindhagen GmbH Abschlag Strom März Kd-Nr 4711-0815 EREF+ 2026030200123 MREF+ SW-4711-0815 CRED+ DE98ZZZ09999999999",
    },
    { date: "2026-03-03", amount: -23.45, bookingText: "Kartenzahlung girocard Bäckerei Kornblume" },
    { date: "2026-03-05", amount: 1190, bookingText: "Wirtshaus Zur Linde OHG RE 2026-0042 Catering Februar" },
    {
      date: "2026-03-06",
      amount: 2380,
      bookingText: "Überweisung Hofladen Sonnenwiese e.K. Rechnungen RE 2026-0040, RE 2026-0041 Lieferung Februar",
    },
    { date: "2026-03-10", amount: -57.3, bookingText: "Kartenzahlung girocard Baumarkt Eichhorn" },
    // The repeated amount of the reference line stays in the text; the row keeps one amount.
    { date: "2026-03-12", amount: -1500, bookingText: "Dauerauftrag Immobilien Berger KG Miete Laden März Mietvertrag 17 1.500,00" },
    { date: "2026-03-16", amount: -12.8, bookingText: "Kartenzahlung Tankstelle Am Ring" },
    { date: "2026-03-31", amount: -8.5, bookingText: "Entgelt Kontoführung" },
  ],
};

export const statementFixtures: readonly StatementFixture[] = [
  quotedCsvWithPreamble,
  csvWithoutThousandsDots,
  csvWithRunningBalance,
  pdfTextLayer,
];

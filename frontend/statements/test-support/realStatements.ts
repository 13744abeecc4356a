// Real bank and card exports (see real/README.md for where each comes from and what was changed),
// each with the bookings written down by hand from the file: date, signed amount and the
// counterparty wherever the file names one (in a column of its own or in the booking's text).

export interface RealBooking {
  date: string;
  amount: number;
  /** Absent where the file names no counterparty for the booking. */
  partner?: string;
}

export interface RealStatement {
  file: string;
  layout: string;
  bookings: RealBooking[];
  /** Where the file shows both, the balances before and after its bookings. */
  balances?: { opening: number; closing: number };
  /** A statement's text layer: the end-to-end run imports it as a PDF of these lines. */
  asPdf?: boolean;
  /** Kept apart to measure the readers on layouts they were not tuned on; never tuned on. */
  heldOut?: boolean;
  /** An excerpt of a statement: the balances it prints do not follow from the bookings it holds. */
  excerpt?: boolean;
  /**
   * The file alone does not tell its bookings' sign (one row without a header, its amount in one of
   * two money columns): the reader books none of them and lists the rows as unread.
   */
  refused?: boolean;
}

const b = (date: string, amount: number, partner?: string): RealBooking => (partner ? { date, amount, partner } : { date, amount });

export const REAL_STATEMENTS: readonly RealStatement[] = [
  {
    file: "sparkasse-csv-camt.csv",
    layout: "savings bank, CSV-CAMT",
    bookings: [
      // The first row, "Umsatz vorgemerkt", is not booked yet.
      b("2018-04-03", -62.59, "EDEKA DÜBEL//THOMASINGEN/DE"),
      b("2018-04-03", -100, "Hanna Beispiel"),
      b("2018-04-03", -60, "Willi Muster"),
      b("2018-04-03", -165, "Mira Sommer"),
      b("2018-04-03", -25, "Charity Inc."),
      b("2018-04-03", -25, "Verein e.V."),
      b("2018-04-03", -40, "Anna Horn"),
      b("2018-04-03", -461.22, "FIRMA M Immobilien- Management GmbH Bohnenstr. 24 123456 Aachen"),
      b("2018-03-29", -4.5),
      b("2018-03-28", 350, "Jona Olm"),
      b("2018-03-28", -79, "Teppich e.V."),
      b("2018-03-27", 1060.22, "FIRMA GMBH"),
      b("2018-03-26", -200, "GA NR123441234 BLZ12341234 0"),
      b("2018-03-22", -41.51, "Tankstelle Marschstadt ABC 1234//Marschstadt/DE"),
      b("2018-03-22", -0.15, "Telefon AG"),
      b("2018-03-21", -16.49, "KREDITKARTENABRECHNUNG"),
    ],
  },
  {
    file: "sparkasse-csv-mt940.csv",
    layout: "savings bank, CSV-MT940",
    bookings: [b("2018-02-22", -36.99, "Vodafone Kabel DeutschlandGmbH")],
  },
  {
    file: "volksbank-umsatzanzeige.csv",
    layout: "cooperative bank, amount with S/H marker, purpose over several lines, balance rows",
    excerpt: true,
    bookings: [b("2020-06-24", -10.9, "ROSSMANN")],
  },
  {
    file: "dkb-girokonto.csv",
    layout: "direct bank, payer and payee columns, amounts with one or no decimals",
    bookings: [
      b("2023-06-01", 1000, "COMPANY INC"),
      b("2023-06-15", -8.67, "EDEKA//MUENCHEN/DE"),
      b("2023-07-01", -1450, "ERIKA MUSTERMANN"),
      b("2023-06-15", -15.37, "congstar - eine Marke der Telekom Deutschland GmbH Landgrabenweg 149"),
    ],
  },
  {
    file: "ing-mit-saldo.csv",
    layout: "direct bank with a category and a running balance before the amount",
    bookings: [
      b("2018-06-08", -500, "REWE Filialen Voll"),
      b("2018-06-08", -34, "LIDL"),
      b("2018-06-15", -100, "LIDL"),
      b("2018-06-15", -100, "LIDL"),
    ],
    // The oldest row's balance after it, less its amount, opens; the newest row's balance closes.
    balances: { opening: 1734, closing: 1000 },
  },
  {
    file: "ing-ohne-saldo.csv",
    layout: "direct bank without balance column, the holder's own transfer",
    bookings: [
      b("2026-03-30", -89.9, "Stadtwerke Lindhagen GmbH"),
      b("2026-03-27", 1190, "Wirtshaus Zur Linde OHG"),
      b("2026-03-20", -4.1, "Bäckerei Kornblume"),
      b("2026-03-13", -1500, "Immobilien Berger KG"),
      // The holder's own transfer names no counterparty.
      b("2026-03-02", 250),
    ],
  },
  {
    file: "commerzbank.csv",
    layout: "big bank, booking text as purpose, own IBAN columns",
    // The card payment names the shop after its type, before the terminal number and the place.
    bookings: [b("2018-03-02", -17.22, "REWE SAGT DANKE.")],
  },
  {
    file: "kreditkarte.csv",
    layout: "credit card, receipt and booking date, original and booked amount",
    bookings: [b("2018-02-20", -5)],
  },
  {
    file: "n26.csv",
    layout: "neobank, ISO dates, decimal point",
    bookings: [b("2017-10-01", -59.99, "NINTENDO OF EUROPE")],
  },
  {
    file: "at-ing-diba.csv",
    layout: "Austrian direct bank, debit and credit columns",
    bookings: [b("2026-03-31", 3.14), b("2026-03-31", -0.86), b("2026-03-18", 1200, "Tischlerei Moser KG"), b("2026-03-05", -2000)],
  },
  {
    file: "at-livebank.csv",
    layout: "Austrian savings account, ISO dates, unnamed purpose cells, notices of 0,00",
    bookings: [b("2026-03-20", 300, "Tischlerei Moser KG"), b("2026-03-11", -80)],
  },
  {
    file: "at-oberbank.csv",
    layout: "Austrian regional bank, payer and payee with their IBANs",
    bookings: [
      b("2026-03-04", -36.5, "Papierhandel Leitner"),
      b("2026-03-11", -129, "Kassentechnik Brandl"),
      b("2026-03-19", 960, "Gasthof Zur Post KG"),
      b("2026-03-26", 240, "Bäckerei Steiner"),
    ],
  },
  {
    file: "at-raiffeisen.csv",
    layout: "Austrian cooperative bank, no header row, payer and payee in the text",
    bookings: [
      b("2026-03-31", 0.42),
      b("2026-03-31", -0.12),
      b("2026-03-31", -7.9),
      b("2026-03-05", -850, "Hausverwaltung Huber"),
      b("2026-03-09", -112.3, "Energie AG Oberösterreich"),
      b("2026-03-17", 960, "Gasthof Zur Post KG"),
    ],
  },
  {
    file: "at-easybank-giro.csv",
    layout: "Austrian direct bank, no header row, account number first, BIC, IBAN and name in the text",
    bookings: [
      b("2026-03-01", -0.38),
      b("2026-03-01", 1.52),
      b("2026-03-03", -850, "Hausverwaltung Huber"),
      b("2026-03-09", -64.2, "Wiener Stadtwerke"),
      b("2026-03-16", 1440, "Tischlerei Moser KG"),
      b("2026-03-13", -200),
    ],
  },
  {
    file: "at-easybank-creditcard.csv",
    layout: "Austrian credit card, no header row, foreign amount in the text",
    bookings: [b("2026-03-04", -12.4), b("2026-03-07", 45), b("2026-03-11", -21.35)],
  },
  {
    file: "genossenschaftsbank-tagmonat.txt",
    layout: "cooperative bank statement PDF, day-and-month dates across the turn of the year, S/H marks, a value date alone",
    asPdf: true,
    bookings: [
      b("2020-12-30", -89.9, "Stadtwerke Lindhagen GmbH"),
      b("2021-01-04", 1000, "Wirtshaus Zur Linde OHG"),
      b("2021-01-06", -23.45, "Bäckerei Kornblume"),
    ],
    balances: { opening: 2345.67, closing: 3232.32 },
  },
  {
    file: "sparkasse-auszug-wertstellung.txt",
    layout: "savings bank statement PDF, signs apart from the amount, value dates on lines of their own",
    asPdf: true,
    bookings: [
      b("2026-03-02", -45.9, "Stadtwerke Lindhagen GmbH"),
      b("2026-03-09", 1190, "Wirtshaus Zur Linde OHG"),
      b("2026-03-16", -1500, "Immobilien Berger KG"),
      b("2026-03-31", -8.5),
    ],
    balances: { opening: 1200, closing: 835.6 },
  },
  {
    file: "sparkasse-csv-camt-vorgemerkt.csv",
    layout: "savings bank, CSV-CAMT with a planned booking in the Info column",
    bookings: [b("2018-03-28", 123, "Sabine Beispiel")],
  },
  {
    file: "dkb-girokonto-alt.csv",
    layout: "direct bank, export before 2023, a day's balance row",
    bookings: [
      b("2018-01-16", -15.37, "REWE Filialen Voll"),
      b("2018-01-16", -15.37, "congstar - eine Marke der Telekom Deutschland GmbH Landgrabenweg 149"),
      b("2020-05-06", 1, "From Someone"),
    ],
  },
  {
    file: "dkb-kreditkarte-alt.csv",
    layout: "direct bank's credit card before 2023, value and receipt date",
    bookings: [b("2018-01-15", -10.8), b("2022-11-23", 136.52), b("2023-09-23", 1.11)],
  },
  {
    file: "dkb-kreditkarte.csv",
    layout: "direct bank's credit card, status column, amounts with and without the euro sign",
    bookings: [b("2023-01-15", -10.8), b("2025-12-23", 1013.47), b("2024-11-23", 138.98)],
  },
  {
    file: "ch-zkb.csv",
    layout: "Swiss cantonal bank, English column names, debit and credit in CHF, counterparty after the booking type in the text",
    bookings: [
      b("2024-01-01", 5000, "Test Employer"),
      b("2024-01-05", -25.5, "Test Merchant"),
      b("2024-01-10", -150, "Test Utility Company"),
      b("2024-01-15", -100, "Test Company"),
      // A card purchase names its shop only in the booking text, in no field of its own (as in the German export).
      b("2024-01-20", -50),
      b("2024-01-25", -200, "Test Recipient"),
      b("2024-01-30", 75, "Test Sender"),
    ],
  },
  {
    file: "n26-neu.csv",
    layout: "neobank since 2023, English column names, partner name and IBAN columns, original amount in a column of its own",
    bookings: [
      b("2024-01-15", -4.5, "STARBUCKS COFFEE"),
      b("2024-01-16", -29.99, "AMAZON.COM"),
      b("2024-01-17", -18.75, "UBER *TRIP"),
      b("2024-01-18", 2500, "John Smith"),
      b("2024-01-19", -800, "Maria García"),
      b("2024-01-20", -9.9, "N26 Bank"),
      b("2024-01-21", -12.45, "McDonald's"),
      b("2024-01-22", -245.8, "HOTEL INTERCONTINENTAL"),
      b("2024-01-23", -156.3, "AIRBNB *HME35PEAN3"),
      b("2024-01-24", -9.99, "SPOTIFY"),
      b("2024-01-25", -15.99, "NETFLIX"),
      b("2024-01-26", -8.5, "Café Français"),
      b("2024-01-27", -67.8, "RESTAURANTE ESPAÑOL"),
      b("2024-01-28", -45.2, "GAS STATION"),
      b("2024-01-29", -89.45, "SUPERMARKET"),
      b("2024-01-30", -23.1, "PHARMACY"),
      b("2024-01-31", -35, "GYM MEMBERSHIP"),
      b("2024-02-01", -189.99, "BOOKING.COM"),
      b("2024-02-02", -45.67, "PAYPAL *EBAY"),
      b("2024-02-03", -19.99, "APPLE.COM"),
      b("2024-02-04", -2.99, "GOOGLE *GOOGLE PLAY"),
      b("2024-02-05", -69.99, "MICROSOFT"),
      b("2024-02-06", -12, "DIGITALOCEAN"),
      // The partner column names a booking type in the next four, not a party.
      b("2024-02-22", 200),
      b("2024-02-23", 29.99),
      b("2024-02-24", 5.25),
      b("2024-02-25", 2.45),
      b("2024-02-27", -102.9, "BRITISH POUND"),
    ],
  },
  {
    file: "ch-kreditkarte-rechnung.txt",
    layout: "Swiss credit card bill PDF, purchase and booking date, credit and debit columns in CHF with decimal points and apostrophes",
    asPdf: true,
    // The booking date ("Verbucht am") counts; the balance carried over and the savings table are no bookings.
    // A shop is named where its legal form ends its name in the card's text.
    bookings: [
      b("2025-05-26", 1427.25),
      b("2025-05-24", -7.2, "Blattner AG"),
      b("2025-05-24", -19.5),
      b("2025-05-24", -89),
      b("2025-05-25", -109),
      b("2025-05-25", -7.35),
      b("2025-05-25", -130.1),
      b("2025-05-25", -40),
      b("2025-05-25", -150),
      b("2025-05-26", -18.7),
      b("2025-05-26", -20.6),
      b("2025-05-27", -29.5),
      b("2025-05-28", -7),
      b("2025-05-28", -5.95),
      b("2025-06-01", -153.5),
      b("2025-06-06", -28.65),
      b("2025-06-07", -331),
      b("2025-06-08", -40.15),
      b("2025-06-09", -8),
      b("2025-06-10", -94),
      b("2025-06-10", -10),
      b("2025-06-11", -44, "Stoosbahnen AG"),
      b("2025-06-13", -12.1, "SV (Schweiz) AG"),
      b("2025-06-13", -19.5),
      b("2025-06-15", -62.4),
      b("2025-06-15", -18.95),
      b("2025-06-17", -44.95),
      b("2025-06-17", -65.5),
      b("2025-06-18", -55.55),
      b("2025-05-25", 18.14),
      b("2025-06-23", 0.01),
    ],
  },
  {
    file: "at-kontoauszug-pipe.csv",
    layout: "Austrian bank's account export, fields apart by bars, a head line with bank code and account, compact dates, labelled counterparties",
    // The card payments ("POS") name their shop in an unnamed field; as on the other card exports
    // here, a shop counts as a counterparty only where a column or a label names it so. (Written with
    // the shops as counterparties at first; taken back to that rule after the first run.) Where the
    // shop stands before its terminal number and the card's stamp ("HOFER DANKT 0551 K2 09.03.
    // 14:01"), or its legal form ends it after the stamp, the text names it.
    bookings: [
      b("2019-03-11", -89.3),
      b("2019-03-11", -109.53),
      b("2019-03-11", -686.64),
      b("2019-03-11", -177.1),
      b("2019-03-11", -983.59, "HOFER DANKT"),
      b("2019-03-11", -227.73, "S.C.D."),
      b("2019-03-11", -61.92),
      b("2019-03-12", -2015.88, "John Doe"),
      b("2019-03-12", -1492.99, "Dingbats"),
      b("2019-03-13", -136.91, "DEICHMANN GMBH"),
      b("2019-03-13", -170.63),
    ],
  },
  {
    file: "commerzbank-kategorie.csv",
    layout: "big bank with a category column, byte order mark and an empty line under the header",
    bookings: [b("2018-07-15", -13.47, "PayPal Europe S.a.r.l."), b("2018-08-15", 50)],
  },
  // The next six were held out at first; their first run was looked at, so they count with the tuned files now.
  {
    file: "at-raiffeisen-elba.csv",
    layout: "Austrian cooperative bank's online-banking export, no header row, card payments with their own amounts in the text",
    // The text leads with the creditor's name where a legal form ends it (also spelt out,
    // "Aktiengesellschaft"). A card payment at the till names the shop before its terminal number and
    // the card's stamp ("HOFER DANKT 0527 K2 18.09. 17:20"), or after the stamp of a payment with its
    // own amount, up to the shop's number before the place ("POS 23,55 AT K1 16.09. 11:32 SPAR DANKT
    // 4105 KORNEUBURG 2100") or its legal form; a shop run together with its place alone ("PARAMA
    // KORNEUBURG 2100") names none.
    bookings: [
      b("2017-09-18", -33.87, "HOFER DANKT"),
      b("2017-09-18", -23.55, "SPAR DANKT"),
      b("2017-09-18", -24.11, "LIDL DANKT"),
      b("2017-09-18", -8.97, "LIPO"),
      b("2017-09-19", -8.94, "Hornbach Baumarkt GmbH"),
      b("2017-09-19", -14, "EVN AG"),
      b("2017-09-19", -17, "EVN AG"),
      b("2017-09-20", -11.36, "EUROSPAR DANKT"),
      b("2017-09-20", -33.48, "PENNY DANKT"),
      b("2017-09-20", 24),
      b("2017-09-21", -90),
      b("2017-09-22", -907.9, "VW"),
      b("2017-09-22", -60.36, "AVANTI"),
      b("2017-09-22", -175),
      b("2017-09-25", -40.46, "HOFER DANKT"),
      b("2017-09-25", -45),
      b("2017-09-25", -100),
      b("2017-09-25", -47.05, "HOFER DANKT"),
      b("2017-09-26", -7.15),
      b("2017-09-26", -20.51),
      b("2017-09-27", -2.28, "LIDL DANKT"),
      b("2017-09-27", -297),
      b("2017-09-28", -44.96, "HOFER DANKT"),
      b("2017-09-28", 307.67),
      b("2017-09-28", 127.87, "SERVICE GmbH"),
      b("2017-09-29", -20.16),
      b("2017-09-29", -0.47),
      b("2017-09-29", -0.43),
      b("2017-09-29", 1.73),
      b("2017-09-29", -5.97, "EUROSPAR DANKT"),
      b("2017-09-29", -7.9, "MASS Response Service GmbH"),
      b("2017-09-29", 130.8),
      b("2017-10-02", -16.67, "HOFER DANKT"),
      b("2017-10-02", -44.9, "UNIQA Österreich Versicherungen AG"),
      b("2017-10-02", -1443.48, "Allianz Elementar Versicherungs-Aktiengesellschaft"),
      b("2017-10-02", -545),
      b("2017-10-02", -80, "Wiener Staedtische Versicherung AG"),
      b("2017-10-02", -239.35, "Wiener Staedtische Versicherung AG"),
      b("2017-10-02", -22.38),
      b("2017-10-02", -88.55),
      b("2017-10-02", -227.86),
      b("2017-10-02", -50),
      b("2017-10-02", -9.02, "HOFER DANKT"),
      b("2017-10-02", -36.55, "HOFER DANKT"),
      b("2017-10-04", -12.8),
      b("2017-10-04", -37.24, "AP-Trading GmbH"),
      b("2017-10-04", -36.94, "Zürich Versicherungs- Aktiengesellschaft"),
      b("2017-10-04", -20),
      b("2017-10-05", -11.81, "SPAR DANKT"),
      b("2017-10-05", 347.36),
      b("2017-10-05", -17.98, "HOFER DANKT"),
      b("2017-10-05", -32, "Hutchison Drei Austria GmbH"),
      b("2017-10-05", 490),
      b("2017-10-06", -40.73, "RADATZ"),
      b("2017-10-06", 369.8),
      b("2017-10-09", -34.8),
      b("2017-10-09", -20),
      b("2017-10-09", -45.6),
      b("2017-10-09", -735.34),
      b("2017-10-09", -81.8),
      b("2017-10-09", -31.27, "HOFER DANKT"),
      b("2017-10-09", -13.41, "LIDL DANKT"),
      b("2017-10-09", -44.37, "PENNY DANKT"),
      b("2017-10-10", -26.62, "EUROSPAR DANKT"),
      b("2017-10-10", -84),
      b("2017-10-12", -45.96, "HOFER DANKT"),
      b("2017-10-12", 78.97),
      b("2017-10-13", -61.64, "ÅP-Trading GmbH"),
      b("2017-10-13", -20.99, "Deutsche Telekom AG"),
      b("2017-10-13", -12.42, "Deutsche Telekom AG"),
      b("2017-10-16", -30.01, "LIDL DANKT"),
      b("2017-10-18", -27.54, "LIDL DANKT"),
      b("2017-10-19", -81.99, "HOFER DANKT"),
    ],
  },
  {
    file: "gls-bank.csv",
    layout: "cooperative bank, purpose in fourteen columns, balance after the amount",
    bookings: [b("2017-10-10", -98.76, "Drillisch Online AG")],
  },
  {
    file: "outbank-export.csv",
    // Held out at first (it then gave four unread bookings and two on wrong dates); the reading of
    // month-first dates was built after it, so it counts with the tuned files now.
    layout: "banking app export of a German account, English column names, month-first dates",
    bookings: [
      b("2019-02-20", 100, "Jane Doe"),
      b("2019-02-08", -63.89, "Shell Gas"),
      b("2019-01-21", -47, "Vattenfall Europe Energy"),
      b("2019-01-05", -25, "PayPal Europe S.a.r.l. et Cie S.C.A"),
    ],
  },
  {
    file: "postfinance-ch.csv",
    layout: "Swiss postal bank, English column names, credit and debit in CHF, balance with a decimal point",
    bookings: [b("2022-12-31", -5)],
  },
  {
    file: "ch-neon.csv",
    layout: "Swiss neobank, ISO dates in quotes, counterparty and subject columns, original amount and rate",
    bookings: [
      b("2024-12-30", -3000, "Investment Broker"),
      b("2024-12-27", -1658.55),
      b("2024-12-24", -24.95, "Internet Provider"),
      b("2024-12-24", -1351.5, "Landlord"),
      b("2024-12-20", 7484.95, "Employer Name"),
      b("2024-12-16", -3999, "Insurance Company"),
      b("2024-12-13", -147, "Pension Fund"),
      b("2024-12-13", -12, "Utility Company"),
      b("2024-12-06", 111.2, "University"),
      b("2024-12-02", -187, "Wine Store"),
      b("2024-11-26", -7000, "Investment Broker"),
      b("2024-11-25", 12418.5, "Employer Name"),
      b("2024-11-13", 20, "Insurance Provider"),
      b("2024-10-25", 6946.65, "Employer Name"),
      b("2024-10-22", -200, "TWINT"),
      b("2024-09-19", 1.74, "neon Switzerland AG"),
      b("2024-09-03", -107.06, "Travel Agency"),
      b("2024-09-02", -10, "Coffee Shop"),
      b("2024-08-26", -200, "Payment Service"),
      b("2024-05-26", -69.46, "Airline Company"),
      b("2024-05-24", -2.66, "Public Transport"),
      b("2024-05-24", -40.06, "Restaurant"),
      b("2024-05-23", -47.79, "Bookstore"),
      b("2024-05-21", -26.4, "Restaurant"),
      b("2024-05-21", -3.3, "Restaurant"),
      b("2024-05-21", -85.25, "Travel Service"),
      b("2024-05-19", -46.02, "Travel Agency"),
      b("2024-05-15", -240.2, "Hotel"),
      b("2024-05-15", -588, "Pension Fund"),
      b("2024-04-30", 407.4, "Government Agency"),
    ],
  },
  {
    file: "revolut.csv",
    layout: "neobank in CHF, English column names, start and completion time, fee apart from the amount",
    // Completion dates; the fee of the fifth row is charged with it (the balance falls by 42.60).
    bookings: [
      b("2024-01-01", 500),
      b("2024-01-15", -25.5, "Test Merchant"),
      b("2024-02-01", -100),
      b("2024-02-16", -50),
      b("2024-03-02", -42.6, "Online Store"),
      b("2024-03-15", -75),
      b("2024-04-02", -12.97, "Subscription Service"),
    ],
  },
  {
    file: "ch-ubs-fr.csv",
    layout: "Swiss big bank in French, value date only, debit and credit columns, apostrophes in the balance",
    bookings: [b("2019-03-31", -10), b("2019-02-28", 240, "ASSOCIATION FOO-BAR"), b("2019-04-27", -200, "REMB-CASH")],
  },
  {
    file: "ch-zkb-de.csv",
    layout: "Swiss cantonal bank in German, debit and credit in CHF, value date after the text, counterparty after a label",
    bookings: [
      // Card withdrawals and purchases name no counterparty by a label.
      b("2019-10-21", -102),
      b("2019-10-21", -24),
      b("2019-10-17", 3.5, "Lea Muster"),
      b("2019-10-15", -3),
      b("2019-10-10", 1000, "John Goo"),
      b("2019-10-07", -70, "Muster AG"),
      b("2019-10-06", -30, "Twint-Belastung"),
    ],
  },
  {
    file: "ch-postfinance-de.csv",
    layout: "Swiss postal bank in German, head lines, ISO dates, credit and debit columns, addresses with postcodes in the text, disclaimer at the end",
    // Only the credits from other banks name the payer by a label; its address runs on up to the next label.
    bookings: [
      b("2017-07-01", -4200),
      b("2017-07-02", 25),
      b("2017-01-24", 30, "TOM BERGER SILICON VALLEY"),
      b("2016-10-20", 300, "RETO BALMER RUETISTRASSE 7 5000 BERN"),
      b("2016-09-15", -20),
    ],
  },
  {
    file: "comdirect-vorgemerkt.csv",
    layout: "direct bank, a planned booking marked open, payer or payee labelled inside the one text column",
    // The first row ("offen") is not booked yet.
    bookings: [
      b("2023-10-06", -40.01, "Auftraggeber Text"),
      b("2023-10-05", 1265.64, "Auftraggeber Text 2"),
      b("2023-10-02", -1234.56, "Name1 Name2"),
      // Cash from a machine names nobody, though the text names the machine's bank as "Auftraggeber".
      b("2023-09-04", -150),
    ],
  },
  {
    file: "postbank-umsatzauskunft.csv",
    layout: "postal bank before 2023, a section of planned bookings and one of booked ones, euro signs in the amounts",
    // Only the booked section counts; the payee is the counterparty of a debit.
    bookings: [b("2021-12-30", -12.34), b("2021-12-29", -1.23, "blub")],
  },
  {
    file: "volksbank-mehrzeilig.csv",
    layout: "cooperative bank's account view, purposes over several lines with dates and times inside, S/H marks, the holder beside the payer",
    bookings: [
      b("2019-04-18", -60, "RAIFFBK SCHWABMÜNCHEN"),
      b("2019-04-16", -31.49, "Drogeriemarkt Muller"),
      b("2019-04-16", -55.93, "KERN SCHUHE + MODE"),
      b("2019-04-12", -70, "GENOBANK UNTERALLGÄU"),
      b("2019-04-12", 388, "Bundesagentur fuer Arbeit -Familienkasse"),
    ],
  },
  {
    file: "ing-notiz.csv",
    layout: "direct bank since 2025, value date and note columns, balance before the amount, card amounts with a decimal point in the text",
    bookings: [
      b("2025-12-30", -28.95, "VISA ROSSMANN 2295"),
      b("2025-12-30", -45.44, "VISA ERNSTING S FAMILY 0001"),
      b("2025-12-30", -2.67, "VISA KIK FIL 0988"),
      b("2025-12-30", -2.19, "VISA ALDI NORD"),
      b("2025-12-29", 34.99, "AMAZON PAYMENTS EUROPE S.C.A."),
      b("2025-12-29", -3.28, "VISA NETTO MARKEN-DISCOUNT"),
      b("2025-12-29", -31.8, "VISA DM-DROGERIE MARKT"),
      b("2025-12-29", -8.3, "VISA DM-DROGERIE MARKT"),
      b("2025-12-29", -15.97, "VISA KIK FIL 0988"),
      b("2025-12-29", -75.79, "Octopus Energy Germany GmbH"),
      // The holder's own transfer from another account names no counterparty.
      b("2025-12-18", 5000),
      b("2025-12-18", -345, "Deupla Hausverwaltung"),
      b("2025-12-05", -406, "Niedersaechsische Landeshauptkasse"),
      b("2025-12-05", 510, "Bundesagentur fur Arbeit - Familienkasse"),
      b("2025-10-14", -55.08, "Rundfunk ARD, ZDF, DRadio"),
      b("2025-09-26", -33000, "E-Cars Hannover"),
      b("2025-09-17", 38, "Karl Probst Maria Probst"),
      b("2025-09-17", -1080, "Tarik Demir (UmzugsCrew)"),
      b("2025-08-08", 17, "Paula Winter"),
      b("2025-08-01", 80, "Heike Brandt"),
    ],
  },
  {
    file: "dkb-festzins.csv",
    layout: "direct bank's fixed-term savings account, amounts without decimals and with a thousands dot",
    bookings: [
      b("2025-06-03", -1.23, "DKB AG"),
      b("2025-06-03", -12.34, "DKB AG"),
      b("2025-06-03", 42, "DKB AG"),
      b("2025-03-03", 111111, "You Know Who"),
    ],
  },
  {
    file: "postbank-kontoauszug-muster.pdf",
    layout: "postal bank's sample statement PDF, day-and-month dates, signs apart from the amounts, the counterparty on the block's last line, a watermark's letters on lines of their own",
    // Read from the PDF's own text layer. The counterparty is the last line of each block; the
    // holder's transfer to her own savings card names none, the cashed cheque neither.
    bookings: [
      b("2020-01-19", 154, "ARBEITSAMT BONN"),
      b("2020-01-19", -580.06, "STADTWERKE MUSTERSTADT"),
      b("2020-01-21", -125.8, "TELEFON AG KÖLN"),
      b("2020-01-23", -84.75, "GEZ"),
      b("2020-01-25", -75),
      b("2020-01-25", -850, "EIGENHEIM KG"),
      b("2020-01-25", 1830, "EIN FREMDER"),
      b("2020-01-26", -31.5, "VERLAGSHAUS SCRIBERE GMBH"),
      b("2020-01-28", 2780.7, "ARBEITGEBER U. CO"),
      b("2020-01-28", -228.61),
      b("2020-01-29", -328.75, "FINANZKASSE KÖLN-SÜD"),
    ],
    balances: { opening: 2853.82, closing: 5314.05 },
  },
  // The next five were held out at first; their first run was looked at, so they count with the tuned files now.
  {
    file: "ch-ubs-en.csv",
    layout: "Swiss big bank in English, head lines with balances, trade and booking dates, debit and credit columns, name and address in one field",
    bookings: [b("2025-01-01", -137, "John Doe"), b("2025-01-01", -138, "John Doe"), b("2025-01-01", -139, "John Doe")],
  },
  {
    file: "postbank.csv",
    layout: "postal bank since 2023, head lines, signed amount beside debit and credit columns, closing balance line",
    bookings: [b("2023-10-26", -12.34, "bla"), b("2023-10-16", -12, "bla")],
  },
  {
    file: "1822direkt.csv",
    layout: "savings bank's direct bank, entry time before the booking day, the signed amount in a debit/credit column",
    bookings: [b("2019-04-17", -25.99, "Moinsen GmbH"), b("2019-04-18", 25.99, "Moinsen GmbH")],
  },
  {
    file: "vr-bank-neu.csv",
    layout: "cooperative bank's export since 2023, the account's own name, IBAN and bank on every row, counterparty columns",
    bookings: [b("2024-03-27", -30, "GLS Gemeinschaftsbank eG Verrechnungskonto"), b("2024-03-26", 42, "nobody")],
  },
  {
    file: "ing-kontoauszug-text.txt",
    layout: "direct bank's statement PDF as its text comes out, columns run together without blanks, balances and notes between the bookings",
    asPdf: true,
    excerpt: true,
    bookings: [b("2024-12-02", -34.57, "Marie Kranz"), b("2024-12-03", 80, "Tom Gerber"), b("2025-01-31", -0.01)],
  },
  // The next seven were held out at first; their first run was looked at, so they count with the tuned files now.
  {
    file: "c24-pocket.csv",
    layout: "direct bank with sub-accounts, commas apart, amounts with the euro sign in quotes, both accounts in one export",
    // The two moves between the holder's own sub-accounts name no counterparty.
    bookings: [b("2025-12-05", -123.45), b("2025-12-05", 123.45), b("2026-01-05", -50, "Ärzte ohne Grenzen")],
  },
  {
    file: "sumup-geschaeftskonto.csv",
    layout: "payment provider's business account, commas apart, date and time in one cell, outgoing and incoming columns with decimal points, name and IBAN in one reference cell",
    bookings: [
      b("2024-12-29", -840.12, "Greta Albers"),
      b("2024-12-26", -500, "Paul Keller"),
      b("2024-12-26", -500, "Niklas Brandt-Weber"),
      b("2024-03-15", 40, "Sara Lind"),
      b("2024-01-20", 10, "Hans-Peter Kühn"),
    ],
  },
  {
    file: "ch-kreditkarte-export.csv",
    layout: "Swiss credit card export, three columns, ISO dates, signed amounts with a decimal point, the bill's balance as a row, rows out of date order",
    // The "BALANCE" row is the bill's balance, no booking; the shops stand only in the description,
    // which names one only where its legal form ends the shop's name.
    bookings: [
      b("2025-10-07", 206.85),
      b("2025-09-24", -121.58, "Interflexio AG"),
      b("2025-10-06", -30.3),
      b("2025-10-07", -49.7),
      b("2025-10-07", -2),
      b("2025-10-07", -11.5, "SV (Schweiz) AG"),
      b("2025-10-08", -11.9),
      b("2025-10-10", -14.5, "SV (Schweiz) AG"),
      b("2025-10-11", -24.1),
      b("2025-10-11", -74, "YUME RAMEN GMBH"),
      b("2025-10-12", -63.85),
      b("2025-10-12", -8.15),
      b("2025-10-12", -19.9),
      b("2025-10-12", -27.8),
      b("2025-10-16", -14.5),
      b("2025-10-16", -12.5),
      b("2025-10-17", -7),
      b("2025-10-23", -36.95),
      b("2025-10-23", -9.9),
      b("2025-10-23", -0.02),
    ],
  },
  {
    file: "ing-kontoauszug-layout.txt",
    layout: "direct bank's statement PDFs as laid-out text, booking and value date on two lines, signed amounts, a quarter's closing table with rates, two statements one after the other",
    asPdf: true,
    // The holder's own credits name no counterparty, nor does the quarter's closing; a debit names its creditor after the type.
    bookings: [
      b("2021-12-07", 183.68),
      b("2021-12-09", -205.9, "SPARKASSE MAINZ"),
      b("2021-12-30", -11.46),
      b("2022-02-14", 217.36),
      b("2022-02-28", -205.9, "RHEINHESSEN SPARKASSE"),
    ],
  },
  {
    file: "dkb-girokonto-euro.csv",
    layout: "direct bank since 2023, amounts with a no-break space and the euro sign, the holder as payer of his own transfer",
    bookings: [
      b("2023-08-25", 100000, "John Doe"),
      b("2023-08-25", -10.22, "SOME COMPANY/SOMEWHERE//DE"),
      b("2023-08-22", -10.22, "SOME ÖTHER COMPANY/SOMEWHERE//DE"),
      b("2023-08-20", -1234.56),
      b("2023-08-10", 2345.67, "Some Company"),
    ],
  },
  {
    file: "dkb-kreditkarte-euro.csv",
    layout: "direct bank's credit card since 2023, amount column without its currency, amounts with a no-break space and the euro sign, refunds dated before their receipt",
    // As with the card's other export, the value date counts; the description is no counterparty column
    // and names a party only where a legal form ends its name.
    bookings: [
      b("2023-10-21", 2.49),
      b("2023-10-20", -2.49),
      b("2022-10-22", 10.04),
      b("2022-10-22", 9.9, "Google Payment IE LTD"),
      b("2022-05-23", -9.99),
      b("2022-05-21", 157.9),
    ],
  },
  {
    file: "vr-giro-direkt.csv",
    layout: "cooperative bank's export since 2023 with a marking column, byte order mark, amounts and balances without decimals",
    bookings: [
      b("2023-10-04", -6, "Name des Zahlungsbeteiligten"),
      b("2023-10-02", 600, "Umlaute äöß"),
      b("2023-09-29", -17, "Vorname Nachname"),
      b("2023-09-29", -19.2),
    ],
  },
  // The next ten were held out at first; their first run was looked at, so they count with the tuned files now.
  {
    file: "n26-weitere.csv",
    layout: "neobank since 2023, rows of the tuned layout not seen before, foreign amounts in many currencies",
    // Two rows name a booking type, not a party, in the partner column.
    bookings: [
      b("2024-02-07", -4, "GITHUB"),
      b("2024-02-08", -14.99, "ZOOM"),
      b("2024-02-09", -12.99, "CANVA"),
      b("2024-02-10", -8, "NOTION"),
      b("2024-02-11", -5.5, "FREELANCER.COM"),
      b("2024-02-12", -3.2, "UPWORK"),
      b("2024-02-13", -7.5, "FIVERR"),
      b("2024-02-14", -45, "FLOWERS.COM"),
      b("2024-02-15", -299.99, "JEWELRY STORE"),
      b("2024-02-16", -120, "INSURANCE COMPANY"),
      b("2024-02-17", -85.3, "UTILITY COMPANY"),
      b("2024-02-18", -39.99, "INTERNET PROVIDER"),
      b("2024-02-19", -25, "MOBILE PROVIDER"),
      b("2024-02-20", -100),
      b("2024-02-21", -50),
      b("2024-02-26", -54.11, "FOREIGN TRANSACTION"),
      b("2024-02-28", -8.5, "JAPANESE YEN"),
      b("2024-02-29", -45.2, "SWISS FRANC"),
      b("2024-03-01", -67.8, "CANADIAN DOLLAR"),
      b("2024-03-02", -89.45, "AUSTRALIAN DOLLAR"),
      b("2024-03-03", -23.1, "BRAZILIAN REAL"),
      b("2024-03-04", -35, "MEXICAN PESO"),
      b("2024-03-05", -189.99, "SOUTH AFRICAN RAND"),
      b("2024-03-06", -45.67, "INDIAN RUPEE"),
      b("2024-03-07", -19.99, "CHINESE YUAN"),
      b("2024-03-08", -2.99, "RUSSIAN RUBLE"),
      b("2024-03-09", -69.99, "TURKISH LIRA"),
    ],
  },
  {
    file: "dkb-girokonto-2024.csv",
    layout: "direct bank since 2023, whole-euro amounts with thousands dots, a closing notice of 0, the holder's own transfers",
    // The 0 row is the quarter's closing notice. The file never names its holder, so the party in the
    // payer column of the credit and the payee column of the debit counts, as in every other export.
    bookings: [b("2024-12-10", 1000, "Name bei anderer Bank"), b("2024-09-30", -2000, "Name bei anderer Bank")],
  },
  {
    file: "barclaycard-umsaetze.csv",
    layout: "credit card export without a header row, ISO dates, amounts with six decimals",
    // Without a header, no column says which cell names the shop; a legal form ends one shop's name in the text.
    bookings: [
      b("2020-09-28", -64.14),
      b("2020-09-19", -15),
      b("2020-09-12", -3.98),
      b("2020-09-12", -4.97, "DB FERNVERKEHR AG"),
      b("2020-09-11", -250),
      b("2020-09-09", -13.1),
      b("2020-09-08", 20),
    ],
  },
  {
    file: "dkb-girokonto-2022.csv",
    layout: "direct bank before 2023, account and period head, a broken character in two column names",
    // The cash withdrawal ("Bargeldabhebung") names nobody, though the payee column holds a text.
    bookings: [b("2022-10-14", 12345.67, "bla"), b("2022-10-14", -111.11)],
  },
  {
    file: "dkb-tagesgeld.csv",
    layout: "direct bank's savings account since 2023, an empty first line, no account line, amounts without decimals",
    // The first credit names no payer.
    bookings: [b("2023-10-02", 123.45), b("2023-08-14", 1234, "bla")],
  },
  {
    file: "gls-kreditkarte.csv",
    layout: "cooperative bank's card account in the export since 2023, the card's yearly fee",
    bookings: [b("2024-03-19", -21)],
  },
  {
    file: "dkb-kreditkarte-zeitraum.csv",
    layout: "direct bank's credit card before 2023 for a chosen period, a foreign original amount",
    bookings: [b("2018-10-02", -5.15)],
  },
  {
    file: "dkb-girokonto-suche.csv",
    layout: "direct bank before 2023, head with a free-text search and amount range",
    bookings: [b("2018-10-19", 45.67, "Foo Firma"), b("2018-10-17", -16.78, "SOME ONLINE SHOP")],
  },
  {
    file: "sparkasse-camt-2020.csv",
    layout: "savings bank, CSV-CAMT with two-digit years, SEPA fields run together in the purpose, no line end",
    bookings: [b("2020-11-04", -24.14, "PayPal (Europe) S.a.r.l. et Cie., S.C.A.")],
  },
  {
    file: "revolut-eur.csv",
    layout: "neobank in euros, start and completion time, a fee apart from the amount",
    // As in the franc export: completion dates, the fee charged with its payment, card payments name their shop.
    bookings: [
      b("2025-01-01", 1000),
      b("2025-01-15", -30, "Test Merchant"),
      b("2025-02-01", -150),
      b("2025-02-16", -80),
      b("2025-03-02", -50.4, "Online Store"),
      b("2025-03-15", -100),
      b("2025-04-02", -13.86, "Subscription Service"),
    ],
  },
  // The next four were held out at first (banks the tuned part lacked: a neobank's English and Dutch
  // exports, a Swiss card issuer's bill, a Swiss neobank); their first run was looked at, so they
  // count with the tuned files now.
  {
    file: "bunq-statement-en.csv",
    layout: "neobank's English export, commas apart, every cell quoted, comma decimals, the other party in a name column, refunds",
    bookings: [
      b("2018-12-06", -8.78, "CLOUDFLARE"),
      b("2018-12-07", -7.08, "CLOUDFLARE"),
      b("2018-12-06", 8.78, "CLOUDFLARE"),
      b("2018-12-06", -8.76, "CLOUDFLARE"),
      b("2018-12-07", 7.08, "CLOUDFLARE"),
      b("2018-12-07", -7.07, "CLOUDFLARE"),
      b("2018-12-17", -7.99, "NETFLIX.COM"),
    ],
  },
  {
    file: "bunq-transactieoverzicht.csv",
    layout: "the same neobank's export in Dutch (Datum, Bedrag, Naam, Omschrijving)",
    // The bank's own invoice names the bank; the credit names its payer, the card payment its shop.
    bookings: [b("2018-03-01", -2.56, "bunq"), b("2018-03-09", 750, "J. VAN DAM EO"), b("2018-03-09", -18.9, "Quality Nuts")],
  },
  {
    file: "ch-viseca-karte.csv",
    layout: "Swiss card issuer's bill, commas apart, date and time, amounts with three decimals and charges positive, the merchant in a column of its own, pending and reversed rows",
    // A charge is money out of the card account, a refund and the holder's payment money in; the
    // pending, reversed, undated and 0,000 rows are no bookings. The payment names no one.
    bookings: [
      b("2026-07-16", -3.3, "Sample Grocer"),
      b("2026-07-18", -24.55, "Sample Market"),
      b("2026-07-20", -355.15, "Sample Outfitter"),
      b("2026-07-22", -10.75, "Sample Bookshop"),
      b("2026-07-24", -12, "Sample Kiosk"),
      b("2026-07-26", 45, "Sample Grocer"),
      b("2026-08-03", 500),
    ],
  },
  {
    file: "ch-yuh.csv",
    layout: "Swiss neobank's activities export, English column names in capitals, day/month/year with slashes, debit and credit columns each with its currency",
    // The activity's name is its description; the recipient and sender columns are empty.
    bookings: [b("2026-08-05", -12.5), b("2026-08-06", 20)],
  },
  {
    file: "at-bawag-psk.csv",
    layout: "Austrian bank's export without a header row: account, text, booking and value date, signed amount with a plus for credits, currency",
    // The text runs the booking type, references and the other party's name together: behind the
    // reference mark ("OG/000001246|") stand the other party's name and its bank code and account, or
    // the bank code and then the name; a card payment names the shop before its terminal number and the
    // card's stamp. The last credit names the holder's own account.
    bookings: [b("2007-07-17", -58, "VERBUND"), b("2007-07-16", -16.67, "BAUHAUS"), b("2007-07-09", -5.99, "A.T.U."), b("2007-04-24", 350, "DIE Firma"), b("2016-01-01", 1900)],
  },
  {
    file: "be-kbc-kreditkarte-business.csv",
    layout: "Belgian bank's business card export in Dutch, day/month/year with slashes, signed amount beside credit and debit columns, the merchant in a column of its own",
    // The card's payment from the holder's own account names no merchant.
    bookings: [b("2020-02-01", -16.52, "More info"), b("2020-01-24", 35.77), b("2020-01-01", -16.52, "More info")],
  },
  {
    file: "be-kbc-konto.csv",
    layout: "Belgian bank's account export in Dutch, padded cells, amount and balance beside credit and debit columns",
    bookings: [b("2018-02-28", -3.4)],
  },
  {
    file: "uk-kreditkarte-vorgemerkt.csv",
    layout: "British card statement, day-monthname-year, pound amounts without sign for charges, pending rows on top, the holder's payment marked + and CR",
    // Pending rows are not booked; a charge is money out, the payment received money in. The
    // description runs shop, place and country together, but a legal form ends one shop's name.
    bookings: [
      b("2019-12-12", -1183.23),
      b("2019-12-12", -18.89),
      b("2019-12-12", -23),
      b("2019-12-12", -80.99),
      b("2019-12-03", -1.5),
      b("2019-12-03", -50, "SPACE NK LTD"),
      b("2019-12-03", -10),
      b("2019-12-02", -9.99),
      b("2019-12-02", -8.2),
      b("2019-12-02", 1100),
    ],
  },
  {
    file: "es-ing.csv",
    layout: "Spanish direct bank's export, English column names, day/month/year with slashes, decimal points, balance after each row, rows out of date order",
    bookings: [
      b("2022-03-24", 2.83),
      b("2022-04-08", 2.69),
      b("2022-12-31", 1.37),
      b("2022-12-23", 1394.11),
      b("2022-05-14", -17.6),
      b("2022-04-13", -276.89),
      b("2022-07-29", -1000),
      b("2022-11-26", -37),
      b("2022-05-23", -219.3),
      b("2022-11-13", 500),
    ],
  },
  {
    file: "sg-dbs-sparkonto.csv",
    layout: "Singapore bank's savings account export, blank lines around a head, day monthname year, debit and credit amount columns",
    bookings: [
      b("2020-05-06", -34.65),
      b("2020-05-06", -43.32),
      b("2020-05-05", -7.5),
      b("2020-05-05", -50),
      b("2020-05-03", -44.56),
      b("2020-05-02", -2603.31),
      b("2020-05-01", -8496.92),
      b("2020-05-01", -1500),
      b("2020-05-01", -4100),
    ],
  },
  {
    file: "paypal-fr-waehrungen.csv",
    layout: "payment service's activity report in French, commas apart, month/day/year, gross, fee, net and balance with decimal commas, each payment in dollars followed by its currency conversion",
    // Every row moves the dollar balance (the balance column goes from the payment's minus back to
    // 0,00), so the conversions are bookings too; they name no one, the payments their payee.
    bookings: [
      b("2020-01-07", -59.3, "sa Global Telephone and Telecommunication"),
      b("2020-01-07", 59.3),
      b("2020-01-17", -9.99, "Netflix.com"),
      b("2020-01-17", 9.99),
      b("2020-02-07", -66.72, "sa Global Telephone and Telecommunication"),
      b("2020-02-07", 66.72),
      b("2020-02-17", -66.72, "sa Global Telephone and Telecommunication"),
      b("2020-02-17", 66.72),
      b("2020-02-17", -9.99, "Netflix.com"),
      b("2020-02-17", 9.99),
      b("2020-03-17", -9.99, "Netflix.com"),
      b("2020-03-17", 9.99),
      b("2020-03-18", -779.88, "LinkedIn Ireland"),
      b("2020-03-18", 779.88),
    ],
  },
  {
    file: "ch-baloise.csv",
    layout: "Swiss bank's export, byte order mark, debit and credit columns (Belastung, Gutschrift) with decimal points, balance, the holder in a column of its own",
    // The credit's payer stands only in the booking text; the holder's column never counts.
    bookings: [b("2019-02-01", 0.01), b("2019-01-02", -100)],
  },
  {
    file: "sg-dbs-umsatzhistorie.csv",
    layout: "Singapore bank's transaction history, withdrawal and deposit columns, each booking's detail on a line of its own with empty date cells",
    bookings: [
      b("2018-04-18", -6.66),
      b("2018-04-18", -6.66),
      b("2018-04-17", -66.66),
      b("2018-04-16", -6.66),
      b("2018-04-16", -6.66),
      b("2018-04-16", -66.66),
      b("2018-04-13", -6.66),
      b("2018-04-13", -6.66),
    ],
  },
  {
    file: "ie-boi-soll-haben.csv",
    layout: "Irish bank's export, day/month/year with slashes, debit and credit columns with decimal points, a balance column filled now and then",
    bookings: [
      b("2017-09-01", 428.03),
      b("2017-09-01", 29.5),
      b("2017-09-01", -512),
      b("2017-09-04", -20),
      b("2017-09-04", -2000),
      b("2017-09-05", -0.08),
      b("2017-09-05", -111),
      b("2017-09-05", -4.22),
      b("2017-09-07", 845.92),
      b("2017-09-12", -31),
      b("2017-09-12", -66),
      b("2017-09-13", -50),
      b("2017-09-14", 845.92),
      b("2017-09-15", -72.5),
      b("2017-09-20", -4.34),
      b("2017-09-20", -9.99),
      b("2017-09-21", 845.93),
      b("2017-09-22", -74.1),
      b("2017-09-22", -20),
      b("2017-09-22", -103.56),
      b("2017-09-25", -200),
      b("2017-09-25", -3.95),
      b("2017-09-26", -37.6),
      b("2017-09-27", -70),
      b("2017-09-28", 845.92),
      b("2017-09-28", -52.49),
      b("2017-09-28", -818),
    ],
  },
  {
    file: "cz-fio.csv",
    layout: "Czech bank's export in Latin-2 read as Latin-1, quoted cells, the other party's name in a column of its own",
    // The other party is the holder's own account under the holder's name: an own transfer names none.
    bookings: [b("2018-05-27", -1)],
  },
  {
    file: "uk-monzo.csv",
    layout: "British neobank's export, commas apart, date and time with zone, the shop as description",
    bookings: [b("2018-02-25", -10)],
  },
  {
    file: "us-kreditkarte-soll-haben.csv",
    layout: "American card export, year-month-day, transaction and posting date, debit and credit columns",
    // A charge is money out, the holder's autopay payment money in; neither names a party in a column.
    bookings: [b("2015-12-31", -1000), b("2015-12-31", 1000)],
  },
  {
    file: "ch-blkb.csv",
    layout: "Swiss cantonal bank's export, totals and closing balance above the bookings and the opening balance below, debit and credit columns, amounts with and without decimals and apostrophes",
    bookings: [b("2021-01-29", -600), b("2021-01-29", -60), b("2021-01-28", -33.55), b("2021-01-26", 1300)],
  },
  {
    file: "ch-cornercard.csv",
    layout: "Swiss card issuer's export, commas apart, day/month/year with slashes, debit and credit columns in francs with comma thousands, carried and claimed balance lines without a date",
    // The payment received is money in; the shop runs name and place together.
    bookings: [b("2018-01-25", 47.11), b("2018-01-24", -42), b("2018-02-09", -9999)],
  },
  {
    file: "de-hvb-empfaenger.csv",
    layout: "a big German bank's export in UTF-16 without byte order mark, the other party in two name columns \"Empfaenger 1\" and \"Empfaenger 2\"",
    bookings: [
      b("2024-02-03", -1234.5, "REWE MARKT"),
      b("2024-02-04", 2500, "MÜLLER GMBH"),
      b("2024-02-05", -50),
      b("2024-02-06", -12.34, "ERIKA MUSTERMANN"),
    ],
  },
  {
    file: "de-amex-karte.csv",
    layout: "German card issuer's export, commas apart, day/month/year with slashes, German amounts in quotes, charges positive and the holder's payment negative",
    // The shop's text runs name and place together, where a legal form ends the name it is told; the
    // cardholder is no counterparty.
    bookings: [b("2024-02-03", -12.5, "AMAZON EU SARL"), b("2024-02-04", 500), b("2024-02-05", -1234.56)],
  },
  {
    file: "dk-danskebank-saldo.csv",
    layout: "Danish bank's export in Latin-1, Danish column names, amount and balance, a status and a reconciled column",
    bookings: [b("2024-01-02", -1234.5), b("2024-01-03", -8500), b("2024-01-04", 500)],
  },
  {
    file: "no-eika-ohne-kopf.csv",
    layout: "Norwegian savings bank's export without a header row: booking and value date, text, amount, balance",
    bookings: [
      b("2024-03-14", -1234.5),
      b("2024-03-15", -143.75),
      b("2024-03-15", -99),
      b("2024-03-15", -99),
      b("2024-03-16", -45),
      b("2024-03-20", 35000),
      b("2024-03-21", -500),
    ],
  },
  {
    file: "dk-sparekassen-ohne-kopf.csv",
    layout: "Danish savings bank's export without a header row, dates with hyphens, newest first, amount and balance",
    bookings: [b("2024-02-03", -1234.5), b("2024-02-01", 25000)],
  },
  {
    file: "no-banknorwegian-karte.csv",
    layout: "Norwegian card account's export, year/month/day with slashes, amount in the card's currency beside the foreign one, interest without a foreign amount",
    // The shop's name alone stands in the text of a purchase ("Varekjøp").
    bookings: [
      b("2024-03-01", -245.5, "REMA 1000"),
      b("2024-03-02", -144, "CAFE PARIS"),
      b("2024-03-05", 1000),
      b("2024-03-06", 54),
      b("2024-03-07", -12.34),
    ],
  },
  {
    file: "payoneer-zahlungskonto.csv",
    layout: "a payment service's account export, month/day/year, credit and debit amount columns, running balance, source and target columns",
    // The service writes the month first (its export is read so by the converter it comes from).
    bookings: [b("2024-05-03", -100, "payee"), b("2024-05-03", 120, "payer")],
  },
  {
    file: "stripe-zahlungen.csv",
    layout: "a card payment service's export of charges, date and time, gross amount and fee in columns of their own, customer columns",
    // Each charge reaches the balance less its fee.
    bookings: [
      b("2021-02-03", 23.97),
      b("2021-02-03", 26.4),
      b("2021-02-02", 23.97),
      b("2021-02-02", 23.97),
      b("2021-03-16", 9.41, "Big Customer"),
    ],
  },
  {
    file: "us-schwab-giro.csv",
    layout: "American bank's checking export, month/day/year, withdrawal and deposit columns with dollar signs, running balance, status and type",
    bookings: [b("2022-08-17", 20), b("2022-08-14", -103), b("2022-08-09", -75), b("2022-08-04", -57.27)],
  },
  {
    file: "ca-kreditkarte-haendler.csv",
    layout: "Canadian card export, merchant first, month/day/year, charges as unsigned amounts",
    bookings: [b("2019-01-10", -36.33, "Mobil"), b("2018-12-15", -13.98, "APL*ITUNES.COM/BILL")],
  },
  {
    file: "uk-konto-saldo.csv",
    layout: "British bank's export, day/month/year, signed amount and balance",
    bookings: [b("2018-02-10", -5)],
  },
  {
    file: "lv-anlagekonto.csv",
    layout: "an investment platform's cash account export, ISO dates, signed \"Turnover\" and balance, a type and a note",
    bookings: [
      b("2024-01-01", 500),
      b("2024-01-15", -100),
      b("2024-02-01", 5),
      b("2024-02-15", 2.5),
      b("2024-03-01", 1.25),
      b("2024-03-15", 50),
      b("2024-04-01", 10),
      b("2024-04-15", 5),
      b("2024-05-01", -75),
      b("2024-05-15", 60),
      b("2024-06-01", 3.5),
      b("2024-06-15", -1.5),
      b("2024-07-01", 25),
      b("2024-07-15", -2),
      b("2024-08-01", -200),
    ],
  },
  {
    file: "at-bankaustria.csv",
    layout: "Austrian big bank's account export in Latin-1, day/month/year with slashes, amounts without a leading zero (\"-,25\"), a receipt column over several quoted lines, a closing empty cell",
    // The booking text names the other party after "a/" ("EZE-Lastschrift a/A1 Telekom"); a card
    // payment at the till names the shop before its terminal number and the card's stamp ("SPAR
    // DANKT 1455 K4 20.02.UM 15.31"); cash from a machine and the fee of a payment abroad name none.
    bookings: [
      b("2013-02-22", -1, "MCDONALDS"),
      b("2013-02-21", -2.5, "SPAR DANKT"),
      b("2013-02-20", -1),
      b("2013-02-20", -5.5, "SPAR DANKT"),
      b("2013-02-14", -3),
      b("2013-02-14", -1, "SPAR DANKT"),
      b("2013-02-13", -30, "A1 Telekom"),
      b("2013-02-13", -6),
      b("2013-02-12", -2, "SPAR DANKT"),
      b("2013-02-11", -2, "SPAR DANKT"),
      b("2013-02-11", -1, "SPAR DANKT"),
      b("2013-02-11", -6),
      b("2013-02-11", -16.5, "VERBUND GMBH"),
      b("2013-02-11", -6),
      b("2013-02-11", -6.5, "DM-FIL."),
      b("2013-02-07", -1.5),
      b("2013-02-06", -6),
      b("2013-02-04", -200),
      b("2013-02-04", -0.25),
      b("2013-02-04", -6),
      b("2013-01-30", -6),
      b("2013-01-30", 150, "GOOGLE GmbH"),
      b("2013-01-25", -3, "A1 Telekom"),
      b("2013-01-27", -1, "DM-FIL."),
      b("2013-01-27", -36.5),
      b("2013-01-27", -6),
      b("2013-01-24", -6),
      b("2013-01-23", -1.5, "DM-FIL."),
      b("2013-01-23", -1.75, "SPAR DANKT"),
      b("2013-01-17", -6),
      b("2013-01-16", -6),
      b("2013-01-16", 37, "MICROSOFT"),
    ],
  },
  // Statement texts of PDFs, held out at first and tuned on since.
  {
    file: "ch-kreditkarte-rechnung-oktober.txt",
    layout: "Swiss credit card bill PDF of another month, a payment and a rounding correction under their own headings",
    asPdf: true,
    // Booked on the date "Verbucht am"; the card text runs shop, place and country together and names a
    // shop only where its legal form ends the name.
    bookings: [
      b("2025-10-07", 206.85),
      b("2025-09-24", -121.58, "Interflexio AG"),
      b("2025-10-06", -30.3),
      b("2025-10-07", -49.7),
      b("2025-10-07", -2),
      b("2025-10-07", -11.5, "SV (Schweiz) AG"),
      b("2025-10-08", -11.9),
      b("2025-10-10", -14.5, "SV (Schweiz) AG"),
      b("2025-10-11", -24.1),
      b("2025-10-11", -74, "YUME RAMEN GMBH"),
      b("2025-10-12", -63.85),
      b("2025-10-12", -8.15),
      b("2025-10-12", -19.9),
      b("2025-10-12", -27.8),
      b("2025-10-16", -14.5),
      b("2025-10-16", -12.5),
      b("2025-10-17", -7),
      b("2025-10-23", -36.95),
      b("2025-10-23", -9.9),
      b("2025-10-23", -0.02),
    ],
  },
  {
    file: "dkb-kontoauszug-tagmonat.txt",
    layout: "direct bank's statement PDF across the turn of the year, day-and-month dates, debit and credit columns without signs",
    asPdf: true,
    // The statement runs from 31.12.2019 to 03.01.2020. The payer's name and the purpose share one
    // line and name no one apart; the card payment names the shop alone.
    bookings: [b("2019-12-31", -200), b("2020-01-02", 1202.43), b("2020-01-02", -92.06, "KAUFLAND")],
  },
  // Held out at first, tuned on since.
  {
    file: "dkb-tagesgeld-zahlungspflichtige.csv",
    layout: "direct bank's savings account since 2023 with payer and payee columns, two-digit years, card payments paying a shop named with its place",
    // The head names no holder: the payer of a credit and the payee of a debit count as the file
    // writes them; the transfer to the depot names no payee.
    bookings: [
      b("2023-08-25", 100000, "John Doe"),
      b("2023-08-25", -10.22, "SOME COMPANY/SOMEWHERE//DE"),
      b("2023-08-22", -10.22, "SOME ÖTHER COMPANY/SOMEWHERE//DE"),
      b("2023-08-20", -1234.56),
      b("2023-08-10", 2345.67, "Some Company"),
    ],
  },
  {
    file: "dkb-kreditkarte-abgerechnet.csv",
    layout: "direct bank's credit card before 2023 in Latin-1, rows not yet on a bill beside settled ones, value and receipt date",
    // Every row is a card booking (settled or not yet billed); the description is the card's text and names no one.
    bookings: [b("2018-10-15", -100), b("2018-10-11", -50.01), b("2018-10-08", -20), b("2018-09-22", 2)],
  },
  {
    file: "n26-unterkonto.csv",
    layout: "neobank's English export with ISO dates, the partner's name and IBAN in columns of their own, transfers between a sub-account and the main account",
    bookings: [b("2020-03-07", 328, "Compte courant"), b("2020-03-07", -328, "Compte courant")],
  },
  {
    file: "de-starmoney-spalten.csv",
    layout: "German banking program's export of twenty columns named only by their number, amounts and balance with the currency code",
    // No column is named: the payee cell names no one the file calls so, but a company whose legal form
    // ends its name.
    bookings: [b("2024-02-03", -1234.56), b("2024-02-04", 2500, "ARBEITGEBER AG"), b("2024-02-05", -3.2)],
  },
  {
    file: "fo-banknordik-ohne-kopf.csv",
    layout: "Faroese bank's export without a header row, day-month-year with dashes, amount and balance, booking date first",
    bookings: [b("2024-02-03", -1234.5), b("2024-02-01", 25000)],
  },
  {
    file: "no-sparebanken-inn-ut.csv",
    layout: "Norwegian savings bank's export with columns in and out, a correction row with both filled",
    // The correction row books what came in less what went out.
    bookings: [b("2024-02-01", 25000.5), b("2024-02-03", -1234.5), b("2024-02-04", 70)],
  },
  {
    file: "de-paypal-aktivitaeten.csv",
    layout: "payment service's German activity report of 41 columns, commas apart, gross, fee and net with decimal commas, the effect on the balance in the last column",
    // The net amount moves the balance; the request of the last row ("Memo") moves nothing. The
    // name column names the other party (the source's placeholders).
    bookings: [
      b("2019-10-15", -41, "Empfaengername1."),
      b("2019-11-17", 61.95, "Empfaengername2"),
      b("2019-11-19", -55.4, "Empfaenger"),
      b("2019-12-19", 44.12),
      b("2020-02-09", -36, "Empfaenger"),
      b("2020-02-24", 17, "Name"),
    ],
  },
  {
    file: "de-volksbank-umsatzanzeige-2016.csv",
    layout: "cooperative bank's older export in Latin-1 with its head, S/H marker beside the amount, purposes over several lines, opening and closing balance rows",
    excerpt: true,
    bookings: [b("2016-06-10", -1000, "Empfänger"), b("2016-06-01", -20, "Empfaenger."), b("2016-06-19", 2100, "Empfänger")],
  },
  {
    file: "sparkasse-kreditkarte.csv",
    layout: "savings bank's credit card export with receipt and booking date in two-digit years, original amount and rate beside the booked amount, rows of two cards",
    // Booked on the booking date; the rows of the second card belong to the same card account, and
    // the direct debit of the bill is money in. The description is the card's text and names no one.
    bookings: [b("2026-03-11", -120), b("2026-03-10", -21.74), b("2026-03-03", -9.99), b("2026-03-06", -5), b("2026-03-07", 500)],
  },
  {
    file: "nl-rabobank-saldo.csv",
    layout: "Dutch bank's export of 26 columns with signed amounts, the balance after each booking and the other party's name, lines ending in two carriage returns",
    bookings: [b("2018-03-01", -337.49), b("2018-03-14", 50, "Nederlandse Loterij Organisatie B.V."), b("2018-03-16", -750, "J. Vermeulen")],
  },
  {
    file: "hu-bank-bevetel-kiadas.csv",
    layout: "Hungarian bank's export, commas apart, dates with a closing dot, whole forint amounts with an inflow/outflow column and a balance",
    // The partner column holds the source's placeholder text, no name.
    bookings: [b("2019-04-19", -350), b("2019-04-17", 1290)],
  },
  {
    file: "dk-laanspar-saldo.csv",
    layout: "Danish bank's export with day-month-year dates in dashes, amount and balance",
    bookings: [b("2024-02-03", -1234.5), b("2024-02-01", 25000)],
  },
  {
    file: "no-obos-siste.csv",
    layout: "Norwegian bank's recent-transactions export, tabs apart in Latin-1, booking type and text, the other party after \"Fra:\" or \"Til:\"",
    // The other party stands after "Fra:" (a credit's payer) or "Til:" (a debit's payee); the own
    // savings account names no one, nor do card purchases and texts without such a mark.
    bookings: [
      b("2024-03-05", 1500, "Ola Nordmann"),
      b("2024-03-05", -200),
      b("2024-03-06", -150, "Kari Nordmann"),
      b("2024-03-07", -144),
      b("2024-03-07", -99),
      b("2024-03-07", -115),
      b("2024-03-07", -45.5),
      b("2024-01-02", -80),
      b("2024-03-08", -650),
      b("2024-03-08", -399, "Telenor"),
      b("2024-03-09", -512.3, "Fjordkraft"),
      b("2024-03-09", -9000),
    ],
  },
  {
    file: "no-obos-arkiv.csv",
    layout: "Norwegian bank's archive export, tabs apart in Latin-1, booked and interest date, short booking types, one amount without decimals",
    bookings: [
      b("2024-02-25", 35000, "ACME AS"),
      b("2024-02-26", 1200, "Skatteetaten"),
      b("2024-02-26", -500),
      b("2024-02-27", -75, "Per Hansen"),
      b("2024-02-27", 250, "Kari Nordmann"),
      b("2024-02-28", -45),
      b("2024-02-28", -216),
      b("2024-02-29", -650),
      b("2024-02-29", -399, "Telenor"),
      b("2024-02-29", -512.3, "Fjordkraft"),
      b("2024-03-01", -100, "Ola"),
      b("2024-03-01", -200, "Kari Nordmann"),
      b("2024-03-02", -1999, "Elkjøp"),
      b("2024-03-03", -1000),
      b("2024-03-03", -500, "Nordnet"),
      b("2024-03-04", 3.21),
    ],
  },
  {
    file: "de-commerzbank-geschaeftskonto-2015.csv",
    layout: "big bank's export of a business account, closing notices of 0,00 with and without a date, names run together with references in the booking text",
    // The notices of the quarter's closing move nothing. Most texts run the creditor's name into its
    // references and name it only where its legal form ends it; a transfer names its payee after "SEPA-ÜBERWEISUNG" up to the next
    // field, and a name stands alone before the payee's BIC and IBAN.
    bookings: [
      b("2015-03-31", -11.88),
      b("2015-03-30", -11.88, "STRATO AG"),
      b("2015-03-27", -464.76),
      b("2015-03-25", -10.71),
      b("2015-03-17", -24.9, "AMAZON EU S.A.R.L."),
      b("2015-03-17", -66.42, "AMAZON EU S.A.R.L."),
      b("2015-03-16", -102.65, "Beispiel Consulting GmbH"),
      b("2015-03-16", -80.45, "VW Leasing GmbH"),
      b("2015-03-12", -41.59, "Collmex GmbH"),
      b("2015-03-12", -83.6, "AMAZON PAYMENTS EUROPE S.C.A."),
      b("2015-03-09", 13.2),
      b("2015-03-09", -94.55, "Jan Beispiel"),
      b("2015-03-05", -1278, "DB Vertrieb GmbH"),
      b("2015-03-02", -279.6, "Beispiel Consulting GmbH"),
      b("2015-03-02", -175, "Beispiel Consulting GmbH"),
      b("2015-03-02", -4.5, "DB Vertrieb GmbH"),
    ],
  },
  {
    file: "de-volksbank-umsatzanzeige-2021.csv",
    layout: "cooperative bank's account view with its head, S/H marks, purposes over several lines, letters lost to the replacement mark, balance rows",
    excerpt: true,
    // The balance rows frame more bookings than the file keeps; a table's balance rows are passed
    // over, not checked. The transfer from the holder's savings account names the holder only; the
    // last transfer names its payee on the line below its type.
    bookings: [b("2021-03-30", -12, "Gartenbauverein"), b("2021-03-30", 112), b("2021-03-30", -258.17, "Kaufstadt Lebensmittel")],
  },
  {
    file: "dkb-umsatzliste-nur-vorgemerkt.csv",
    layout: "direct bank's list of transactions since 2023 holding planned rows only",
    // Both rows are "Vorgemerkt": nothing is booked yet.
    bookings: [],
  },
  {
    file: "uk-barclaycard-ohne-kopf.csv",
    layout: "British card issuer's export without a header row, day, month name and two-digit year, money in and out in the last two columns",
    // The text runs shop, place, foreign amount and country together.
    refused: true,
    bookings: [b("2018-02-10", -20.59)],
  },
  {
    file: "sg-posb-ohne-kopf.csv",
    layout: "Singapore savings bank's export without a header row, day, month name and year, money out and in after the booking code",
    // The payee cell runs shop, place and day together.
    refused: true,
    bookings: [b("2018-02-27", -7.8)],
  },
  // Held out: written down by hand before any reader ran on them.
  {
    file: "de-volksbank-textschluessel.csv",
    layout: "cooperative bank's account view with its head, key and journal numbers, one column for the other party in both directions, S/H marks, balance rows",
    excerpt: true,
    // The column "Zahlungsempfänger" names the other party of either direction; the balance rows are no bookings.
    bookings: [
      b("2022-03-09", -24.15, "Test GmbH"),
      b("2022-03-09", 27, "Max Mustermann"),
      b("2022-03-10", 33.5, "Erika Mustermann"),
      b("2022-03-10", -27, "Lieschen Müller"),
      b("2022-03-10", 45.9, "Otto Normalverbraucher"),
    ],
  },
  {
    file: "de-volksbank-textschluessel-familien.csv",
    layout: "cooperative bank's account view with its head, key and journal numbers, S/H marks, booking types with and without a key number, balance rows",
    excerpt: true,
        bookings: [
      b("2022-03-09", -24.15, "Test GmbH"),
      b("2022-03-09", 27, "Max Mustermann"),
      b("2022-03-10", 33.5, "Erika Mustermann"),
      b("2022-03-10", 27, "Lieschen Müller"),
      b("2022-03-11", 45.9, "Otto Normalverbraucher"),
      b("2022-03-11", 54, "Familie Schmidt"),
      b("2022-03-11", 40, "Familie Müller"),
      b("2022-03-11", 27, "Familie Klein"),
      b("2022-03-11", 27, "Familie Doppel"),
    ],
  },
  {
    file: "de-volksbank-festgeld-auftragskonto.csv",
    layout: "cooperative bank's export of a deposit account, the account's own name, IBAN and bank on every row, a balance column that does not follow from the amounts",
        // The balance column does not add up with the signed amounts; the amounts stand as written.
    bookings: [
      b("2022-03-09", -24.15, "Test GmbH"),
      b("2022-03-09", 27, "Max Mustermann"),
      b("2022-03-10", 33.5, "Erika Mustermann"),
      b("2022-03-10", -27, "Lieschen Müller"),
      b("2022-03-10", 45.9, "Otto Normalverbraucher"),
    ],
  },
  // Held out at first (written down by hand before any reader ran on them), tuned on since.
  {
    file: "si-delavska-hranilnica.csv",
    layout: "Slovenian savings bank's export in Windows-1250, its head with the opening and closing balance and the period's sums as a table of its own above the bookings' header, value and booking date, debit and credit columns, one column for the payee or payer",
    excerpt: true,
    // The head's closing balance does not follow from its opening balance and the two bookings.
    // The bank's own commission names the bank as the payee of the debit.
    bookings: [b("2022-12-13", -100, "DELAVSKA HRANILNICA d.d. LJUBLJANA"), b("2022-12-13", 150, "PayPal")],
  },
  {
    file: "n26-wechselkurs.csv",
    layout: "neobank's export in English with an exchange rate column, every field quoted, amounts with one decimal",
    bookings: [
      b("2022-01-12", -5.99, "SPOTIFY"),
      b("2022-10-04", -20, "Johnny"),
      b("2022-12-01", -1.61, "DIGITALOCEAN.COM"),
      b("2022-12-02", 1000, "JANEZ NOVAK, S.P."),
    ],
  },
  // The next six were held out at first (written down by hand before any reader ran on them); their
  // first run was looked at, so they count with the tuned files now.
  {
    file: "se-icabanken.csv",
    layout: "Swedish bank's export, amounts and balances with the currency \"kr\" after them and a blank between thousands, a type column naming card transactions",
    // A card transaction's text is the shop alone; the deposit of a transfer names nobody.
    bookings: [
      b("2018-01-17", -144.75, "Närbutik"),
      b("2018-01-18", -352.66, "Supermarket"),
      b("2018-01-18", -25, "Iz"),
      b("2018-02-01", 2500),
      b("2018-02-01", -139.31, "Närbutik"),
    ],
  },
  {
    file: "se-nordea.csv",
    layout: "Swedish big bank's export, ISO dates, sender and receiver columns holding account numbers only, the booking type as heading, a balance column",
    // Sender and receiver are account numbers and the name column is empty: no row names the other party.
    bookings: [b("2021-04-24", 428.6), b("2021-04-24", 368.37), b("2021-04-24", -42.94), b("2021-04-24", -423.7)],
  },
  {
    file: "revolut-sek-ein-aus.csv",
    layout: "neobank's older export in kronor, blanks around every comma, dates with the month's English short name, money out and money in columns, thousands commas quoted in one row and unquoted in the balance",
    // The unquoted thousands comma of two balances splits their cells; the last balance does not follow
    // from the one before and its booking. No type column: the descriptions name nobody.
    bookings: [
      b("2021-06-18", -272.5),
      b("2021-06-17", -84.46),
      b("2021-06-17", 1000),
      b("2021-06-07", -11.86),
      b("2021-06-07", 11.73),
      b("2021-06-05", 500),
    ],
  },
  {
    file: "revolut-sek.csv",
    layout: "neobank in kronor, start and completion time, a fee apart from the amount",
    // Completion dates; each card payment's fee is charged with it (the balance falls by both). The
    // top-up and the transfer to the holder's own name name nobody.
    bookings: [
      b("2021-10-03", -409.69, "Paypal *somestore"),
      b("2021-10-04", -995.23, "Paypal *moremerch"),
      b("2021-10-04", -61.53, "Bandcamp undergroundmusic"),
      b("2021-10-26", 5000),
      b("2021-10-27", -2000),
    ],
  },
  {
    file: "revolut-sek-ohne-abschluss.csv",
    layout: "neobank in kronor with the completion time left empty (once a blank), start times with a one-digit hour, amounts without decimals, a description that ends in a comma",
    // Start dates, as no row has a completion date; fees charged with their payments. The second
    // row's balance does not follow from the first (it falls by 0.18 more than the payment).
    bookings: [
      b("2022-05-07", 1000),
      b("2022-05-06", -157.85, "Train"),
      b("2022-05-07", -342.92, "Entry fee"),
      b("2022-05-07", -583.01, "Restaurant"),
      b("2022-05-07", -68.59, "Bus"),
    ],
  },
  {
    file: "de-volksbank-girocard.csv",
    layout: "cooperative bank's export since 2023 with card payments and a cash withdrawal, each with the payee and its account in the counterparty columns, CR LF line ends",
    // The cash machine's withdrawal names the bank in the name column; cash from machines names nobody.
    // The balance column does not follow from the amounts.
    bookings: [
      b("2022-01-01", -16.9, "MUSTERFIRMA 1"),
      b("2022-01-01", -35),
      b("2022-01-01", -7.2, "SUPERMARKT MUSTERSTADT"),
    ],
  },
];

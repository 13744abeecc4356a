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
    bookings: [b("2018-03-02", -17.22)],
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
  // Held out: read only to measure, never to tune the readers on.
  {
    file: "at-raiffeisen-elba.csv",
    layout: "Austrian cooperative bank's online-banking export, no header row, card payments with their own amounts in the text",
    heldOut: true,
    bookings: [
      b("2017-09-18", -33.87),
      b("2017-09-18", -23.55),
      b("2017-09-18", -24.11),
      b("2017-09-18", -8.97),
      b("2017-09-19", -8.94),
      b("2017-09-19", -14),
      b("2017-09-19", -17),
      b("2017-09-20", -11.36),
      b("2017-09-20", -33.48),
      b("2017-09-20", 24),
      b("2017-09-21", -90),
      b("2017-09-22", -907.9),
      b("2017-09-22", -60.36),
      b("2017-09-22", -175),
      b("2017-09-25", -40.46),
      b("2017-09-25", -45),
      b("2017-09-25", -100),
      b("2017-09-25", -47.05),
      b("2017-09-26", -7.15),
      b("2017-09-26", -20.51),
      b("2017-09-27", -2.28),
      b("2017-09-27", -297),
      b("2017-09-28", -44.96),
      b("2017-09-28", 307.67),
      b("2017-09-28", 127.87),
      b("2017-09-29", -20.16),
      b("2017-09-29", -0.47),
      b("2017-09-29", -0.43),
      b("2017-09-29", 1.73),
      b("2017-09-29", -5.97),
      b("2017-09-29", -7.9),
      b("2017-09-29", 130.8),
      b("2017-10-02", -16.67),
      b("2017-10-02", -44.9),
      b("2017-10-02", -1443.48),
      b("2017-10-02", -545),
      b("2017-10-02", -80),
      b("2017-10-02", -239.35),
      b("2017-10-02", -22.38),
      b("2017-10-02", -88.55),
      b("2017-10-02", -227.86),
      b("2017-10-02", -50),
      b("2017-10-02", -9.02),
      b("2017-10-02", -36.55),
      b("2017-10-04", -12.8),
      b("2017-10-04", -37.24),
      b("2017-10-04", -36.94),
      b("2017-10-04", -20),
      b("2017-10-05", -11.81),
      b("2017-10-05", 347.36),
      b("2017-10-05", -17.98),
      b("2017-10-05", -32),
      b("2017-10-05", 490),
      b("2017-10-06", -40.73),
      b("2017-10-06", 369.8),
      b("2017-10-09", -34.8),
      b("2017-10-09", -20),
      b("2017-10-09", -45.6),
      b("2017-10-09", -735.34),
      b("2017-10-09", -81.8),
      b("2017-10-09", -31.27),
      b("2017-10-09", -13.41),
      b("2017-10-09", -44.37),
      b("2017-10-10", -26.62),
      b("2017-10-10", -84),
      b("2017-10-12", -45.96),
      b("2017-10-12", 78.97),
      b("2017-10-13", -61.64),
      b("2017-10-13", -20.99),
      b("2017-10-13", -12.42),
      b("2017-10-16", -30.01),
      b("2017-10-18", -27.54),
      b("2017-10-19", -81.99),
    ],
  },
  {
    file: "gls-bank.csv",
    layout: "cooperative bank, purpose in fourteen columns, balance after the amount",
    heldOut: true,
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
    heldOut: true,
    bookings: [b("2022-12-31", -5)],
  },
];

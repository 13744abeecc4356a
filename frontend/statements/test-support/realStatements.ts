// Real bank and card exports (see real/README.md for where each comes from and what was changed),
// each with the bookings written down by hand from the file: date, signed amount and the
// counterparty where the file names one in a column of its own.

export interface RealBooking {
  date: string;
  amount: number;
  /** Absent where the export has no counterparty column (or leaves it empty). */
  partner?: string;
}

export interface RealStatement {
  file: string;
  layout: string;
  bookings: RealBooking[];
  /** Where the file shows both, the balances before and after its bookings. */
  balances?: { opening: number; closing: number };
}

const b = (date: string, amount: number, partner?: string): RealBooking => (partner ? { date, amount, partner } : { date, amount });

export const REAL_STATEMENTS: readonly RealStatement[] = [
  {
    file: "sparkasse-csv-camt.csv",
    layout: "savings bank, CSV-CAMT",
    bookings: [
      b("2018-04-03", -22.59, "1u1 Telecom GmbH Elgendorfer Str. 57"),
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
    layout: "direct bank with a running balance before the amount",
    bookings: [
      b("2018-12-28", -5.5, "PayDude (Europe) S.a.r.l. et Cie., S .C.A."),
      b("2018-12-28", 50, "Karl Karlsen"),
      b("2018-12-27", -2.9, "INFOPAY FISCAL SERVICES GMBH"),
      b("2018-12-21", -1.5, "EBUCHT GMBH"),
      b("2018-12-15", -60, "Peter Petersen"),
      b("2018-12-10", -150, "VISA Hotel XY"),
      b("2018-12-09", -2.9, "INFOPAY FISCAL SERVICES GMBH"),
      b("2018-12-09", -2.9, "INFOPAY FISCAL SERVICES GMBH"),
      b("2018-12-09", -2.9, "INFOPAY FISCAL SERVICES GMBH"),
    ],
    // The closing balance heads the file; the opening one is the oldest row's balance before it.
    balances: { opening: 328.6, closing: 150 },
  },
  {
    file: "ing-ohne-saldo.csv",
    layout: "direct bank without balance column",
    bookings: [
      b("2018-12-28", -5.49, "PayDude (Europe) S.a.r.l. et Cie., S .C.A."),
      b("2018-12-28", 50, "Karl Karlsen"),
      b("2018-12-27", -2.9, "INFOPAY FISCAL SERVICES GMBH"),
      b("2018-12-21", -1.54, "EBUCHT GMBH"),
      b("2018-12-15", -69, "Peter Petersen"),
      b("2018-12-10", -152, "VISA Hotel XY"),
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
    bookings: [
      b("2013-12-31", 12.23),
      b("2013-12-31", -34.56),
      b("2013-12-23", 500),
      b("2013-09-25", 20.3),
      b("2013-08-27", -1500),
      b("2013-08-13", 10),
    ],
  },
  {
    file: "at-livebank.csv",
    layout: "Austrian savings account, ISO dates, unnamed purpose cells, notices of 0,00",
    bookings: [b("2013-07-03", 150), b("2013-06-10", -100), b("2013-06-05", 5000)],
  },
  {
    file: "at-oberbank.csv",
    layout: "Austrian regional bank, payer and payee with their IBANs",
    bookings: [
      b("2017-03-15", -11),
      b("2017-03-15", -10),
      b("2017-03-15", -9),
      b("2017-03-15", 11, "Auftraggebername"),
      b("2017-03-15", 10, "Auftraggebername"),
    ],
  },
  {
    file: "at-raiffeisen.csv",
    layout: "Austrian cooperative bank, no header row",
    bookings: [
      b("2013-06-28", 0.58),
      b("2013-06-28", -0.15),
      b("2013-06-28", -0.11),
      b("2013-06-28", -6.65),
      b("2013-07-01", -175.16),
      b("2013-07-01", -100),
      b("2013-07-04", 123.6),
    ],
  },
  {
    file: "at-easybank-giro.csv",
    layout: "Austrian direct bank, no header row, account number first",
    bookings: [
      b("2014-01-01", -0.42),
      b("2014-01-01", 1.23),
      b("2014-01-04", -123.45),
      b("2014-01-08", -32),
      b("2014-01-19", -1001),
      b("2014-01-28", -400),
      b("2014-01-31", -20.9),
      b("2014-02-21", -8.4),
      b("2014-02-28", 12.1),
      b("2015-10-07", 9.98),
    ],
  },
  {
    file: "at-easybank-creditcard.csv",
    layout: "Austrian credit card, no header row, foreign amount in the text",
    bookings: [b("2013-07-02", -5.99), b("2013-06-21", 30.99), b("2013-02-19", -22.69)],
  },
];

import { describe, expect, it } from "vitest";
import {
  findAmountCandidates,
  isContinuationLine,
  isSkippedStatementLine,
  parseStatementLine,
  splitStatementRows,
} from "./statementParser";

describe("parseStatementLine", () => {
  it.each([
    // the sign table
    ["05.03.2026 Miete Büro 500,00-", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Miete Büro 500,00 SOLL", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Miete Büro 500,00+ SOLL", "2026-03-05", "Miete Büro", 500],
    ["05.03.2026 Miete Büro +500,00 SOLL", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Miete Büro -500,00 HABEN", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Zinsen 12,00 haben", "2026-03-05", "Zinsen", 12],
    ["05.03.2026 Gutschrift Hofladen 120,00", "2026-03-05", "Hofladen", 120],
    ["05.03.2026 Belastung Leasing 120,00", "2026-03-05", "Leasing", -120],
    ["05.03.2026 Ausgang Porto 80,00 EUR", "2026-03-05", "Porto", -80],
    ["05.03.2026 Haben oder Soll 5,00", "2026-03-05", "oder", 5],
    ["05.03.2026 Sollzinsen 5,00", "2026-03-05", "Sollzinsen", 5],
    ["05.03.2026 Storno 0,00-", "2026-03-05", "Storno", 0],
    // dates and amount forms
    ["05.03.26 Bäckerei 3,20 EUR", "2026-03-05", "Bäckerei", 3.2],
    ["9.12.2025 Miete 500,00-", "2025-12-09", "Miete", -500],
    ["5/3/26 Porto 1,45 €-", "2026-03-05", "Porto", -1.45],
    ["05.03.2026 Kiosk 12.50 EUR", "2026-03-05", "Kiosk", 12.5],
    ["05.03.2026 Kiosk -12.50", "2026-03-05", "Kiosk", -12.5],
    ["05.03.2026 Ware 12.345.678,90-", "2026-03-05", "Ware", -12345678.9],
    ["O5.O3.2O26 Kiosk 12,5O\u2212", "2026-03-05", "Kiosk", -12.5],
    // the last amount wins
    ["05.03.2026 Miete 500,00- 1.500,00", "2026-03-05", "Miete", 1500],
    // only the first occurrence of each amount text leaves the booking text
    ["05.03.2026 Kd 4711 3,20- 06.03.2026 3,20-", "2026-03-05", "Kd 4711 3,20", -3.2],
    // amounts are never read from the middle of a number
    ["05.03.2026 Miete -1500,00", "2026-03-05", "Miete", -1500],
    ["05.03.2026 Catering 1234,56", "2026-03-05", "Catering", 1234.56],
    ["05.03.2026 Miete 1500,00-", "2026-03-05", "Miete", -1500],
    ["01.03.2026 - 31.03.2026 Zinsen 1,50", "2026-03-01", "Zinsen", 1.5],
    // amounts with one or no decimals, as exports write them
    ["05.03.2026 Abschlag -48", "2026-03-05", "Abschlag", -48],
    ["05.03.2026 Entgelt -10,7", "2026-03-05", "Entgelt", -10.7],
    ["05.03.2026 Kiosk -3.0", "2026-03-05", "Kiosk", -3],
    ["05.03.2026 Gutschrift Muster 1.234 EUR", "2026-03-05", "Muster", 1234],
    // numbers joined to words or other numbers by a hyphen carry no sign
    ["05.03.2026 Kd 4711-0815 SW-12 RE 2026-0042 3,20-", "2026-03-05", "Kd 4711-0815 SW-12 RE 2026-0042", -3.2],
    // a dash between blanks stands for an empty column
    ["05.03.2026 Lieferung 12,50 - Kiosk", "2026-03-05", "Lieferung - Kiosk", 12.5],
    // a card's expiry "01/26" is no date
    ["05.03.2026 Karte 01/26 74,80-", "2026-03-05", "Karte 01/26", -74.8],
    // a CSV row without a header: the date opens a cell, quotes and separators leave the text
    ['AT1234;"Einbehaltene KESt";01.01.2014;31.12.2013;-0,42;EUR', "2014-01-01", "AT1234 Einbehaltene KESt", -0.42],
  ])("%j gives %s, %j, %s", (raw, date, bookingText, amount) => {
    expect(parseStatementLine(raw)).toEqual({ date, bookingText, amount });
  });

  it.each([
    ["05.03.2026 Kiosk 12.50"],
    ["05.03.2026 Kiosk 12.50 eur"],
    ["Zeitraum: 01.03.2026 - 31.03.2026"],
    ["05.03.2026 Kundennummer 12345,678"],
    ["05.03.2026 Posten 1.2345,00"],
    ["05.03.2026 Miete"],
    ["Miete 500,00-"],
    ["05.03.2026 500,00-"],
    // impossible dates and dates inside the text open no booking
    ["31.02.2026 Gebühr 5,00-"],
    ["Buchung vom 05/03/2026: Porto 1,45 €-"],
    ["Karte 01/26 74,80"],
  ])("%j gives no booking", (raw) => {
    expect(parseStatementLine(raw)).toBeNull();
  });
});

describe("findAmountCandidates", () => {
  it.each([
    ["05.03.2026 Miete 500,00- 1.500,00", ["500,00-", "1.500,00"]],
    ["Kiosk 12.50 und 3,20 EUR", ["3,20 EUR"]],
    ["Kiosk 12.50 € und 3.20+", ["12.50 €", "3.20+"]],
    ["Kiosk 4711 und 12 EUR und -7", ["12 EUR", "-7"]],
    ["12.03.2026 bis 31.03.2026", []],
    ["Saldo -1500,00;-1.500,00", ["-1500,00", "-1.500,00"]],
  ])("%j gives %j", (line, expected) => {
    expect(findAmountCandidates(line)).toEqual(expected);
  });
});

describe("isSkippedStatementLine", () => {
  it.each([
    "--- Seite 2 ---",
    "-Seite 12-",
    "Seite 3 von 4",
    "Buchungstag Wertstellung Verwendungszweck Betrag",
    "Datum Text Betrag",
    "DATUM 05.03.2026, 14.25 UHR",
    "Wertstellung",
    "Saldo",
    "Buchungstext",
    "Verwendungszweck: siehe unten",
    "IBAN DE90 7605 0999 1234 5678 90",
    "BIC ABCDDEFFXXX",
    "Kontoauszug 3/2026 Blatt 1",
    "Neuer Saldo 1.234,56",
    "Alter Saldo per 28.02.2026 4.210,15 +",
    "Kontostand am 31.03.2026 1.234,56 +",
    "Saldo vortrag 12,00",
    "Saldo zum 31.03.2026",
    "Summe Soll 1.234,56",
    "Kreissparkasse",
    "S Kreissparkasse",
    "Kreissparkasse Sankt Ilgenau",
    "KREISSPARKASSE ST. ILGENAU",
    "Sankt Ilgenau",
    "St. Ilgenau",
    "Kreissparkasse Sankt Ilgenau Vorstand: Dr. Anna Beispiel",
    "Ilgenauer Marktplatz 7, 98765 Sankt Ilgenau",
    "Amtsgericht Ilgenbach HRA 1234",
    "USt-IdNr. DE999999999",
    "Anstalt des öffentlichen Rechts",
    "Sparkassen-Finanzgruppe",
    // quoted CSV preamble and headings
    '"Kontostand vom 31.03.2026:";"1.234,56 €"',
    '"Buchungstag";"Valuta";"Betrag"',
    ';"Neuer Saldo";"1,00"',
    "\t'Alter Saldo';12,00",
    '"";""',
    // carries, periods, sums and dated balance lines
    "Übertrag 756,04-",
    "Uebertrag auf Blatt 2 756,04-",
    "Zeitraum: 01.03.2026 - 31.03.2026",
    "Anfangssaldo 1.000,00",
    "Endsaldo 1.234,56 H",
    "Zwischensumme 300,00-",
    "31.03.2026 Neuer Saldo 1.234,56",
    '"27.05.2020";;;;"Anfangssaldo";"EUR";"1.176,91";"H"',
  ])("skips %j", (line) => {
    expect(isSkippedStatementLine(line)).toBe(true);
  });

  it.each([
    "05.03.2026 Miete 500,00-",
    '"05.03.2026";"Miete";"-500,00"',
    "Summen-Bonus 5,00",
    "Datumsangabe folgt",
    "Seitenwind GmbH",
    "Ibanez Musikhaus",
    "Kreissparkasse Sankt Ilgenau Filiale Nord",
    "Sparkassen-Finanzgruppe Bonus",
    "Kartenzahlung Bäckerei Kornblume",
    "05.03.2026 Übertrag / Überweisung Muster GmbH 850,00",
    "05.03.2026 Saldenbestätigung Muster 1,00-",
  ])("keeps %j", (line) => {
    expect(isSkippedStatementLine(line)).toBe(false);
  });
});

function rowsOf(lines: string[]) {
  return splitStatementRows(lines.join("\n"));
}

describe("splitStatementRows", () => {
  it("joins undated lines to the row before and drops skipped lines", () => {
    expect(
      rowsOf([
        "--- Seite 2 ---",
        "Buchungstag Wertstellung Verwendungszweck Betrag",
        "05.03.2026 Miete 500,00-",
        "Entgelt 0,50",
        "Neuer Saldo 1.234,56",
        "Kartenzahlung Bäckerei",
      ]),
    ).toEqual([{ rowNumber: 3, raw: "05.03.2026 Miete 500,00- Entgelt 0,50 Kartenzahlung Bäckerei" }]);
  });

  it("keeps a page's carry line away from the page's last booking", () => {
    const text = ["05.03.2026 Miete 500,00-", "Übertrag 756,04-", "--- Seite 2 ---", "Übertrag 756,04-", "06.03.2026 Porto 1,45-"];
    expect(rowsOf(text)).toEqual([
      { rowNumber: 1, raw: "05.03.2026 Miete 500,00-" },
      { rowNumber: 5, raw: "06.03.2026 Porto 1,45-" },
    ]);
  });

  it("counts row numbers among the non-empty lines and splits at LF and CR LF", () => {
    const text = "\r\nKontoauszug\r\n\r\nVortext ohne Datum\n05.03.2026 A 1,00-\n   \n06.03.2026 B 2,00-\nNachtrag";
    expect(splitStatementRows(text)).toEqual([
      { rowNumber: 2, raw: "Vortext ohne Datum" },
      { rowNumber: 3, raw: "05.03.2026 A 1,00-" },
      { rowNumber: 4, raw: "06.03.2026 B 2,00- Nachtrag" },
    ]);
  });

  it.each([
    ["a reference line with a short date and the row's amount", 1, ["05.03.2026 Bäckerei 3,20-", "05.03.26 Kd 4711 3,20-"]],
    ["the same line without the minus", 2, ["05.03.2026 Bäckerei 3,20-", "05.03.26 Kd 4711 3,20"]],
    ["the same line without letters", 2, ["05.03.2026 Bäckerei 3,20-", "05.03.26 4711 3,20-"]],
    ["a second booking of the same amount on the same day", 2, ["05.03.2026 Kiosk 3,20-", "05.03.2026 Kiosk 3,20-"]],
    ["the same with two-digit years", 2, ["05.03.26 Kiosk 3,20-", "05.03.26 Kiosk 3,20-"]],
    ["another booking of the same day", 2, ["05.03.2026 Kiosk 3,20-", "05.03.2026 Porto 1,45-"]],
    ["a time line of the same day", 1, ["05.03.2026 Kartenzahlung 9,90-", "05.03.2026 14.25 UHR"]],
    ["an earlier payment time after DATUM", 1, ["10.03.2026 Kartenzahlung 57,30-", "Baumarkt DATUM", "08.03.2026, 16.05 UHR"]],
    ["an earlier date without DATUM before it", 2, ["10.03.2026 Kartenzahlung 57,30-", "Baumarkt", "08.03.2026, 16.05 UHR"]],
    ["an earlier time with a terminal number", 1, ["10.03.2026 Kartenzahlung 57,30-", "08.03.2026 16:05 Uhr Terminal 654321-00012345"]],
    ["a dated line after a row without amount", 2, ["05.03.2026 Vortext", "05.03.26 Kd 4711 3,20-"]],
  ])("treats %s as %s row(s)", (_case, count, lines) => {
    expect(rowsOf(lines)).toHaveLength(count);
  });

  it("asks the continuation rule only for dated lines", () => {
    expect(isContinuationLine("Kd 4711 3,20-", "05.03.2026 Bäckerei 3,20-")).toBe(false);
    expect(isContinuationLine(" 05.03.26 Kd 4711 3,20-", "05.03.2026 Bäckerei 3,20-")).toBe(true);
  });
});

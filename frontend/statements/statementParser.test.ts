import { describe, expect, it } from "vitest";
import {
  findAmountCandidates,
  isContinuationLine,
  isSkippedStatementLine,
  parseStatementLine,
  readStatementRows,
  splitStatementRows,
} from "./statementParser";

describe("parseStatementLine", () => {
  it.each([
    // the sign table
    ["05.03.2026 Miete Büro 500,00-", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Miete Büro 500,00 SOLL", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Miete Büro 500,00+ SOLL", "2026-03-05", "Miete Büro", 500],
    // a sign written out is a mark, even a leading plus
    ["05.03.2026 Miete Büro +500,00 SOLL", "2026-03-05", "Miete Büro", 500],
    ["05.03.2026 Miete Büro -500,00 HABEN", "2026-03-05", "Miete Büro", -500],
    ["05.03.2026 Zinsen 12,00 haben", "2026-03-05", "Zinsen", 12],
    ["05.03.2026 Gutschrift Hofladen 120,00", "2026-03-05", "Hofladen", 120],
    ["05.03.2026 Belastung Leasing 120,00", "2026-03-05", "Leasing", -120],
    ["05.03.2026 Ausgang Porto 80,00 EUR", "2026-03-05", "Porto", -80],
    ["05.03.2026 Haben oder Soll 5,00", "2026-03-05", "oder", 5],
    ["05.03.2026 Sollzinsen 5,00", "2026-03-05", "Sollzinsen", -5],
    ["05.03.2026 Sollzinsenerstattung 5,00", "2026-03-05", "Sollzinsenerstattung", 5],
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
    // a PDF statement's booking and value date: the booking date comes first
    ["02.03.2026 03.03.2026 Lastschrift Stadtwerke -45,90", "2026-03-02", "Lastschrift Stadtwerke", -45.9],
    ["06.03.2026 05.03.2026 Kartenzahlung Bäckerei 23,45-", "2026-03-06", "Kartenzahlung Bäckerei", -23.45],
    // a card's expiry "01/26" is no date
    ["05.03.2026 Karte 01/26 74,80-", "2026-03-05", "Karte 01/26", -74.8],
    // a CSV row without a header: the date opens a cell, quotes and separators leave the text
    ['AT1234;"Einbehaltene KESt";01.01.2014;31.12.2013;-0,42;EUR', "2014-01-01", "AT1234 Einbehaltene KESt", -0.42],
  ])("%j gives %s, %j, %s", (raw, date, bookingText, amount) => {
    expect(parseStatementLine(raw)).toEqual({ date, bookingText, amount });
  });

  it("books a row on its second date when the heading names the value date first", () => {
    expect(parseStatementLine("03.03.2026 02.03.2026 Lastschrift Stadtwerke -45,90", true)).toEqual({
      date: "2026-03-02",
      bookingText: "Lastschrift Stadtwerke",
      amount: -45.9,
    });
    // A row with one date keeps it; a date inside the text is never the booking date.
    expect(parseStatementLine("03.03.2026 Miete 01.03.2026 -500,00", true)?.date).toBe("2026-03-03");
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
    // A postcode behind its country's code is an address, whatever the dash before it.
    ["Ordre e-banking Quuz SàrL, CH - 1203 GENEVE 200.00", []],
    ["Überweisung Huber GmbH, A - 1010 Wien 580,06-", ["580,06-"]],
    ["Miete - 1200 EUR", ["- 1200 EUR"]],
    ["Gebühr - 1200 Stück", ["- 1200"]],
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
    "Saldoübertrag -756,04",
    "Zwischensaldo 1.234,56",
    "Neuer Kontostand vom 31.03.2026 115,46",
    // the column headings of PDF statements, whole or one word per line as a text layer reads them
    "Bu-Tag Wert Vorgang Betrag EUR",
    "Buchung / Valuta / Erläuterung / Soll / Haben",
    "Bu.-Tag",
    "Wert",
    "Vorgang",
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
    // a sign or a currency on a line of its own belongs to the amount above it
    "EUR",
    "Soll",
    "Wert 12 Stück",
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
    ).toEqual([
      { rowNumber: 3, raw: "05.03.2026 Miete 500,00- Entgelt 0,50" },
      // The closing balance ends the bookings: what follows it is no part of the last one.
      { rowNumber: 6, raw: "Kartenzahlung Bäckerei" },
    ]);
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

  it("keeps a carry or balance figure set under its label away from the page's last booking", () => {
    const text = ["02.03.2026 03.03.2026 Lastschrift", "Stadtwerke", "-45,90", "Übertrag", "-756,04", "Neuer Saldo", "115,46 +"];
    expect(rowsOf(text)).toEqual([{ rowNumber: 1, raw: "02.03.2026 03.03.2026 Lastschrift Stadtwerke -45,90" }]);
  });

  it("joins a booking's two dates set one under the other and books the booking date", () => {
    const lines = ["Bu-Tag", "Wert", "Vorgang", "Betrag", "02.03.2026", "03.03.2026", "Lastschrift Stadtwerke", "-45,90"];
    expect(readStatementRows(lines.join("\n"))).toEqual([
      {
        rowNumber: 5,
        raw: "02.03.2026 03.03.2026 Lastschrift Stadtwerke -45,90",
        parsed: { date: "2026-03-02", bookingText: "Lastschrift Stadtwerke", amount: -45.9 },
        lines: ["02.03.2026", "03.03.2026", "Lastschrift Stadtwerke", "-45,90"],
      },
    ]);
    // Headed the other way round, the second date is the booking date.
    lines.splice(0, 2, "Wert", "Bu-Tag");
    lines.splice(4, 2, "03.03.2026", "02.03.2026");
    expect(readStatementRows(lines.join("\n")).map((row) => row.parsed?.date)).toEqual(["2026-03-02"]);
  });

  it("asks the continuation rule only for dated lines", () => {
    expect(isContinuationLine("Kd 4711 3,20-", "05.03.2026 Bäckerei 3,20-")).toBe(false);
    expect(isContinuationLine(" 05.03.26 Kd 4711 3,20-", "05.03.2026 Bäckerei 3,20-")).toBe(true);
  });
});

describe("amounts as statements write them", () => {
  it.each<[string, string, number]>([
    ["a balance named beside the amount", "05.03.2026 Miete Laden 500,00- Saldo 1.500,00", -500],
    ["blank thousands and a trailing minus", "05.03.2026 Miete Laden 1 234,56-", -1234.56],
    ["non-breaking thousands", "05.03.2026 Miete Laden 1\u00a0234,56-", -1234.56],
    ["narrow thousands", "05.03.2026 Miete Laden 12\u202f345,60", 12345.6],
    ["parentheses", "05.03.2026 Miete Laden (580,06)", -580.06],
    ["a trailing S", "05.03.2026 Basislastschrift PN:931 89,90 S", -89.9],
    ["a trailing H", "05.03.2026 Zahlungseingang PN:801 1.190,00 H", 1190],
    ["a minus one blank apart", "05.03.2026 Miete Laden - 580,06", -580.06],
    ["a plus one blank apart on a debit type", "05.03.2026 Lastschrift Rückgabe + 154,00", 154],
    ["no sign, a debit booking type", "05.03.2026 Lastschrift Stadtwerke Lindhagen 89,90", -89.9],
    ["no sign, a card payment", "05.03.2026 Kartenzahlung Bäckerei Korn 4,10", -4.1],
    ["percentages are no amounts", "05.03.2026 Zinsen 0,60 % p.a. 11,5 Prozentpunkte 1,20", 1.2],
  ])("%s: %s", (_case, line, amount) => {
    expect(parseStatementLine(line)?.amount).toBe(amount);
  });

  it("takes the amount before the balance where the heading puts a balance column after it", () => {
    const text = ["Buchungstag Wert Vorgang Betrag Saldo", "05.03.2026 05.03.2026 Miete Laden 500,00- 1.500,00", "06.03.2026 06.03.2026 Honorar 1.190,00 2.690,00"];
    expect(readStatementRows(text.join("\n")).map((row) => row.parsed?.amount)).toEqual([-500, 1190]);
  });
});

describe("statement texts as banks print them", () => {
  const read = (lines: string[]) => readStatementRows(lines.join("\n")).flatMap((row) => (row.parsed ? [[row.parsed.date, row.parsed.amount]] : []));

  it("gives day-and-month dates the year of the statement's period, the year before for December on a January statement", () => {
    expect(read(["Kontoauszug 1/2021 vom 08.01.2021", "30.12. 31.12. Lastschrift Strom 45,90-", "06.01. 06.01. Überweisung 1.000,00"])).toEqual([
      ["2020-12-30", -45.9],
      ["2021-01-06", 1000],
    ]);
    expect(read(["Zeitraum 01.10.2021 bis 31.12.2021", "30.12. 31.12. Miete Laden 500,00-", "04.10. 04.10. Honorar 1.190,00+"])).toEqual([
      ["2021-12-30", -500],
      ["2021-10-04", 1190],
    ]);
    // A day outside the period takes the year that brings it nearest: December before a January
    // period, January after a December one.
    expect(read(["Zeitraum 01.01.2024 bis 31.01.2024", "29.12. 29.12. Lastschrift Stadtwerke 50,00 S", "02.01. 29.12. Zinsen 0,12 H"])).toEqual([
      ["2023-12-29", -50],
      ["2024-01-02", 0.12],
    ]);
    expect(read(["Zeitraum 01.12.2023 bis 31.12.2023", "02.01. 02.01. Lastschrift Miete 800,00 S"])).toEqual([["2024-01-02", -800]]);
  });

  it("starts no booking from a day-and-month line when the statement names no year", () => {
    expect(read(["06.01. 06.01. Überweisung 1.000,00"])).toEqual([]);
  });

  it("keeps a line that only repeats a date with the booking above it", () => {
    expect(read(["05.03.2026 Miete Laden 500,00-", "05.03.2026", "07.03.2026 Abschlag Strom 45,90-", "08.03.2026"])).toEqual([
      ["2026-03-05", -500],
      ["2026-03-07", -45.9],
    ]);
    expect(read(["05.03.2026 Miete Laden 500,00-", "06.03.2026", "07.03.2026 Abschlag Strom 45,90-"])).toEqual([
      ["2026-03-05", -500],
      ["2026-03-07", -45.9],
    ]);
  });

  it("makes no booking of a period line, of interest prose or of a purpose's fee", () => {
    const lines = [
      "01.10.2021 bis 31.12.2021",
      "05.10.2021 Überweisung Muster GmbH 1.000,00-",
      "Entgelt 5,90EUR",
      "Der Sollzinssatz steigt um 11,5 Prozentpunkte.",
    ];
    expect(read(lines)).toEqual([["2021-10-05", -1000]]);
  });

  it("reads a German statement's plain 12.50 as no amount, but a franc statement's 7.20 and 1'427.25 as amounts", () => {
    expect(read(["05.03.2026 Rechnung 12.50 Miete 500,00-"])).toEqual([["2026-03-05", -500]]);
    const francs = ["Buchung Text Betrag CHF", "05.03.2026 Zahlung Kundin 1'427.25", "06.03.2026 Zahlung Kunde 7.20"];
    expect(read(francs)).toEqual([
      ["2026-03-05", 1427.25],
      ["2026-03-06", 7.2],
    ]);
  });

  describe("a card bill with a purchase and a booking date and unsigned charges", () => {
    const bill = (lines: string[]) => [
      "Rechnung Kreditkarte Mastercard",
      "Neue Belastungen CHF 136.95",
      "Ihre Zahlung/neue Gutschriften CHF 500.01",
      "Verbucht am      Beschreibung                       Gutschrift CHF     Belastung CHF",
      "                 07.05.2026       Ihre Zahlung                     500.00",
      "Einkaufs-Datum Verbucht am  Beschreibung                Gutschrift CHF     Belastung CHF",
      ...lines,
    ];
    const purchases = [" 02.05.2026        04.05.2026       Bäckerei Kornblume Zürich CHE                          7.20", " 03.05.2026        04.05.2026       Hotel Alpenblick Luzern CHE                          129.75"];

    it("books each purchase as a charge on its booking date and the payment as a credit", () => {
      expect(read(bill(purchases))).toEqual([
        ["2026-05-07", 500],
        ["2026-05-04", -7.2],
        ["2026-05-04", -129.75],
      ]);
    });

    it("takes the direction of the column a figure stands in where the text kept its columns", () => {
      const correction = "                 09.05.2026       Rundungskorrektur                  0.01";
      expect(read(bill([...purchases, "Diverses", "Verbucht am      Beschreibung                       Gutschrift CHF     Belastung CHF", correction])).at(-1)).toEqual([
        "2026-05-09",
        0.01,
      ]);
    });

    it("turns the one booking round that the bill's totals contradict where the columns are lost", () => {
      const collapsed = bill([...purchases, "09.05.2026 Rundungskorrektur 0.01"]).map((line) => line.replace(/\s+/g, " ").trim());
      expect(read(collapsed).at(-1)).toEqual(["2026-05-09", 0.01]);
      // Without the bill's totals the figure stays a charge, as every unsigned figure on a card bill.
      expect(read(collapsed.filter((line) => !/^(?:Neue Belastungen|Ihre Zahlung\/)/.test(line))).at(-1)).toEqual(["2026-05-09", -0.01]);
    });
  });

  it("reads an export whose fields stand apart by bars, with dates written without separators", () => {
    const lines = [
      "K|32000|244081|EUR",
      "| POS 6,49 AT K1 09.03. 09:53|20190311|BIPA WIEN |-89.30|",
      "| SEPA Lastschrift|20190312| Zahlungsempfänger:  Muster GmbH|-227.73| Empfänger-Kennung:  AT01ZZZ00000123",
      "| Gutschrift|20190313| Auftraggeber:  Kundin|+1200.00|",
    ];
    expect(read(lines)).toEqual([
      ["2019-03-11", -89.3],
      ["2019-03-12", -227.73],
      ["2019-03-13", 1200],
    ]);
    // A bar among ordinary lines is still a misread letter I.
    expect(read(["05.03.2026 |NTERNET 20,00-"])).toEqual([["2026-03-05", -20]]);
  });

  it("keeps a booking's value date line with it where the heading stacks the value date under the booking date", () => {
    const lines = [
      "Buchung                   Buchung / Verwendungszweck                          Betrag (EUR)",
      "Valuta",
      "09.12.2021                Lastschrift SPARKASSE MAINZ                               -205,90",
      "09.12.2021                MAINZ010//SPARKASSE MAINZ/DE Entgelt 5,90EUR",
      "                          Referenz: 00002223460928081221175700",
      "10.12.2021                Gutschrift Muster GmbH                                     183,68",
      "10.12.2021",
    ];
    expect(read(lines)).toEqual([
      ["2021-12-09", -205.9],
      ["2021-12-10", 183.68],
    ]);
  });

  it("reads a text layer whose columns run together, its balance lines still no bookings", () => {
    const lines = [
      "BuchungBuchung / VerwendungszweckBetrag (EUR)",
      "02.12.2024Dauerauftrag/Terminueberw.Marie Kranz-34,57",
      "02.12.2024",
      "Unfallversicherung",
      "Alter Saldo2.533,78 Euro",
      "Neuer Saldo2.498,78 Euro",
      "03.12.2024GutschriftTom Gerber80,00",
    ];
    expect(read(lines)).toEqual([
      ["2024-12-02", -34.57],
      ["2024-12-03", 80],
    ]);
  });
});

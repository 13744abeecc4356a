import { describe, expect, it } from "vitest";
import { decodeText } from "../documents/textExtraction";
import { csvAmount, csvDate, readCsvStatement, readsAsCentralEuropean, type CsvProgress } from "./statementCsv";
import { importableTransactions, parseStatementText, parseStatementTextInSteps } from "./statementImport";

const settings = { periodId: "2026-03", statementFileName: "umsaetze.csv" };

function bookings(text: string) {
  return importableTransactions(parseStatementText(text, settings)).map(({ date, amount, partner, iban, bookingText }) => ({
    date,
    amount,
    ...(partner !== undefined && { partner }),
    ...(iban !== undefined && { iban }),
    bookingText,
  }));
}

describe("a CSV export with a header row", () => {
  it.each<[string, string, { date: string; amount: number }[]]>([
    [
      "a balance column after the amount is never the amount",
      "Buchungstag;Verwendungszweck;Betrag;Saldo nach Buchung\n02.03.2026;Miete Laden;-500,00;1.234,56",
      [{ date: "2026-03-02", amount: -500 }],
    ],
    [
      "a balance column before the amount neither",
      "Buchung;Verwendungszweck;Saldo;Währung;Betrag;Währung\n02.03.2026;Miete Laden;1.234,56;EUR;-500,00;EUR",
      [{ date: "2026-03-02", amount: -500 }],
    ],
    [
      "debit and credit columns: credit minus debit",
      "Datum;Text;Soll;Haben\n02.03.2026;Miete Laden;500,00;\n03.03.2026;Honorar Muster;;1.190,00\n04.03.2026;Gebühr Konto;-4,50;0,00",
      [
        { date: "2026-03-02", amount: -500 },
        { date: "2026-03-03", amount: 1190 },
        { date: "2026-03-04", amount: -4.5 },
      ],
    ],
    [
      "an S/H marker column, named or without a name",
      'Buchungstag;Verwendungszweck;Umsatz;S/H\n02.03.2026;Miete Laden;500,00;S\n03.03.2026;Honorar Muster;1.190,00;H\n"Buchungstag";"Vorgang";"Umsatz";" "',
      [
        { date: "2026-03-02", amount: -500 },
        { date: "2026-03-03", amount: 1190 },
      ],
    ],
    [
      "a marker written into the amount cell",
      "Buchungstag;Verwendungszweck;Umsatz\n02.03.2026;Miete Laden;500,00 S\n03.03.2026;Honorar Muster;1.190,00 H",
      [
        { date: "2026-03-02", amount: -500 },
        { date: "2026-03-03", amount: 1190 },
      ],
    ],
    [
      "a marker after several blanks or a line break in the cell, a cell of only a letter, a broken amount",
      'Buchungstag;Verwendungszweck;Umsatz\n02.03.2026;Miete Laden;"500,00   S"\n03.03.2026;Honorar Muster;"1.190,00\nH"\n' +
        '04.03.2026;Kasse;"S"\n05.03.2026;Kasse;"12,\n50"\n06.03.2026;Gebühr;"-2,50 X"\n07.03.2026;Gebühr;-2,50',
      [
        { date: "2026-03-02", amount: -500 },
        { date: "2026-03-03", amount: 1190 },
        { date: "2026-03-07", amount: -2.5 },
      ],
    ],
    [
      "the unnamed marker column right after the amount",
      '"Buchungstag";"Vorgang/Verwendungszweck";"Umsatz";" "\n"02.03.2026";"Miete Laden";"500,00";"S"',
      [{ date: "2026-03-02", amount: -500 }],
    ],
    [
      "amounts with one or no decimals and short dates",
      'Buchungsdatum;Verwendungszweck;Betrag (€)\n"9.3.2026";Abschlag Strom;"-48"\n"10.03.26";Entgelt Konto;"-10,7"\n"11.03.26";Honorar Muster;"1.000,0"',
      [
        { date: "2026-03-09", amount: -48 },
        { date: "2026-03-10", amount: -10.7 },
        { date: "2026-03-11", amount: 1000 },
      ],
    ],
    [
      "a column written with decimal points, comma-separated",
      "Datum,Empfänger,Verwendungszweck,Betrag (EUR)\n2026-03-02,Kiosk Nord,Zeitungen,-3.0\n2026-03-03,Muster GmbH,Honorar,1234.54\n2026-03-04,Bank,Zinsen,\"1,234.5\"",
      [
        { date: "2026-03-02", amount: -3 },
        { date: "2026-03-03", amount: 1234.54 },
        { date: "2026-03-04", amount: 1234.5 },
      ],
    ],
    [
      "tab-separated, with a byte order mark",
      "\ufeffBuchungstag\tVerwendungszweck\tBetrag\n02.03.2026\tMiete Laden\t-500,00",
      [{ date: "2026-03-02", amount: -500 }],
    ],
  ])("%s", (_name, text, expected) => {
    expect(bookings(text).map(({ date, amount }) => ({ date, amount }))).toEqual(expected);
  });

  it("reads a quoted cell over several lines as one, and counts rows by their first line", () => {
    const text = [
      '"Umsätze Girokonto";"Zeitraum: 30 Tage"',
      "",
      '"Buchungstag";"Valuta";"Empfänger/Zahlungspflichtiger";"IBAN";"Vorgang/Verwendungszweck";"Umsatz";" "',
      '"02.03.2026";"02.03.2026";"Stadtwerke Lindhagen";"DE89 3704 0044 0532 0130 00";"Basislastschrift',
      "Abschlag Strom",
      'März";"89,90";"S"',
      '"03.03.2026";"03.03.2026";"Muster GmbH";"";"RE 2026-0042";"1.190,00";"H"',
    ].join("\r\n");
    const rows = readCsvStatement(text);
    expect(rows?.map((row) => row.rowNumber)).toEqual([3, 6]);
    expect(bookings(text)).toEqual([
      {
        date: "2026-03-02",
        amount: -89.9,
        partner: "Stadtwerke Lindhagen",
        iban: "DE89370400440532013000",
        bookingText: "Basislastschrift Abschlag Strom März",
      },
      { date: "2026-03-03", amount: 1190, partner: "Muster GmbH", bookingText: "Muster GmbH - RE 2026-0042" },
    ]);
  });

  it.each<[string, string, string, [number, string, number, string][]]>([
    [
      "a purpose over several lines stays one booking",
      "\r\n",
      ['"Buchungstag";"Betrag";"Verwendungszweck"', '"02.03.2026";"-89,90";"Abschlag Strom', 'März 2026"', '"03.03.2026";"-500,00";"Miete"'].join("\n"),
      [
        [2, "2026-03-02", -89.9, "Abschlag Strom März 2026"],
        [4, "2026-03-03", -500, "Miete"],
      ],
    ],
    [
      "a purpose over several lines in rows of one cell more than the header stays one booking",
      "\n",
      ['"Buchungstag";"Betrag";"Verwendungszweck"', '"02.03.2026";"-89,90";"Abschlag Strom', 'März 2026";', '"03.03.2026";"-500,00";"Miete";'].join("\n"),
      [
        [2, "2026-03-02", -89.9, "Abschlag Strom März 2026"],
        [4, "2026-03-03", -500, "Miete"],
      ],
    ],
    [
      "a purpose whose closing quote the export left out: the next line is a booking of its own",
      "\n",
      ['"Buchungstag";"Betrag";"Verwendungszweck"', '"02.03.2026";"-89,90";"Abschlag Strom', '"03.03.2026";"-500,00";"Miete"', '"04.03.2026";"-12,00";"Porto"'].join("\n"),
      [
        [2, "2026-03-02", -89.9, "Abschlag Strom"],
        [3, "2026-03-03", -500, "Miete"],
        [4, "2026-03-04", -12, "Porto"],
      ],
    ],
    [
      "an export whose lines end in a carriage return twice",
      "\r\r\n",
      ['"Datum","Bedrag","Omschrijving"', '"2018-03-01","-337,49","Rente"', '"2018-03-14","+50,00","Loterij"', ""].join("\n"),
      [
        [2, "2018-03-01", -337.49, "Rente"],
        [3, "2018-03-14", 50, "Loterij"],
      ],
    ],
    [
      "a row whose first cell lacks its opening quote, lines ending in a carriage return twice",
      "\r\r\n",
      [
        '"IBAN/BBAN","Datum","Bedrag","Omschrijving"',
        '"NL02RABO0123456789","2018-03-01","-337,49","Rente"',
        'NL02RABO0123456789","2018-03-14","+50,00","Loterij"',
        '"NL02RABO0123456789","2018-03-16","-750,00","Naar Bunq"',
        "",
      ].join("\n"),
      [
        [2, "2018-03-01", -337.49, "Rente"],
        [3, "2018-03-14", 50, "Loterij"],
        [4, "2018-03-16", -750, "Naar Bunq"],
      ],
    ],
  ])("%s", (_case, lineEnd, text, expected) => {
    const exported = text.replace(/\n/g, lineEnd);
    const rows = parseStatementText(exported, settings).rows;
    expect(rows.map(({ rowNumber, transaction }) => [rowNumber, transaction?.date, transaction?.amount, transaction?.bookingText])).toEqual(expected);
    // Each row's text is its own lines, with none of the next row's.
    for (const row of rows) expect(row.raw).toContain(row.transaction!.bookingText.split(" ")[0]);
  });

  it.each([
    ["with no-break spaces", "DE\u00a089\u00a03704\u00a00044\u00a00532\u00a00130\u00a000", "DE89370400440532013000"],
    ["in small letters", "de89 3704 0044 0532 0130 00", "DE89370400440532013000"],
    ["a name with an umlaut", "Bäckerei Kornblume", undefined],
    ["a name with a sharp s", "Straßenbau Nord", undefined],
  ])("takes an IBAN column's cell %s as the IBAN it gives", (_case, cell, iban) => {
    const text = ["Buchungstag;Empfänger;IBAN;Verwendungszweck;Betrag", `02.03.2026;Stadtwerke Lindhagen;${cell};Abschlag Strom;-89,90`].join("\n");
    expect(bookings(text)[0]?.iban).toBe(iban);
  });

  it("keeps doubled quotes inside a quoted cell and a quote inside an unquoted one in the row's text", () => {
    const text = [
      '"Buchungstag";"Betrag";"Verwendungszweck"',
      '"02.03.2026";"-5,00";"Kiosk ""Nord""',
      'Zeitung"',
      '02.03.2026;-3,00;Monitor 27" Display',
      '"03.03.2026";"-1,00";"Bäcker"""',
    ].join("\n");
    expect(readCsvStatement(text)?.map(({ rowNumber, raw }) => [rowNumber, raw])).toEqual([
      [2, '"02.03.2026";"-5,00";"Kiosk ""Nord"" Zeitung"'],
      [4, '02.03.2026;-3,00;Monitor 27" Display'],
      [5, '"03.03.2026";"-1,00";"Bäcker"""'],
    ]);
  });

  it("takes the counterparty from the payer or payee column by the direction of the money", () => {
    const text = [
      '"Buchungsdatum";"Zahlungspflichtige*r";"Zahlungsempfänger*in";"Verwendungszweck";"Betrag (€)"',
      '"02.03.26";"Muster Feinkost GmbH";"Stadtwerke Lindhagen";"Abschlag Strom";"-89,90"',
      '"03.03.26";"Wirtshaus Zur Linde OHG";"Muster Feinkost GmbH";"Catering";"1.190,00"',
    ].join("\n");
    expect(bookings(text).map((booking) => booking.partner)).toEqual(["Stadtwerke Lindhagen", "Wirtshaus Zur Linde OHG"]);
  });

  it("skips preamble, balance rows and notices of 0,00, and marks a row without a calendar date", () => {
    const text = [
      "Kontostand vom 28.02.2026;1.000,00 EUR",
      "Buchungstag;Verwendungszweck;Betrag",
      "28.02.2026;Anfangssaldo;1.000,00",
      "02.03.2026;SVWZ+Miete März EREF+4711;-500,00",
      "31.02.2026;Gebühr;-5,00",
      "15.03.2026;Änderung der Bedingungen;0,00",
      "31.03.2026;Summe;-505,00",
      "31.03.2026;Endsaldo;495,00",
    ].join("\n");
    const { rows } = parseStatementText(text, settings);
    expect(rows.map((row) => [row.rowNumber, row.errors, row.transaction?.bookingText])).toEqual([
      [4, [], "Miete März"],
      [5, ["Keine Buchung erkannt. Erwartet Datum, Buchungstext und Betrag."], undefined],
    ]);
  });

  it("leaves text without a header row to the line reader", () => {
    expect(readCsvStatement('05.03.2026;"Miete Laden";05.03.2026;-500,00;EUR')).toBeNull();
    expect(readCsvStatement("Buchungstag Wertstellung Verwendungszweck Betrag\n05.03.2026 Miete 500,00-")).toBeNull();
    expect(bookings('05.03.2026;"Miete Laden";05.03.2026;-500,00;EUR')).toEqual([
      { date: "2026-03-05", amount: -500, bookingText: "Miete Laden" },
    ]);
  });
});

describe("a card issuer's bill", () => {
  const head = "TransactionId,CardId,Date,ValutaDate,Amount,Currency,MerchantName,StateType,Details,Exchange Rate";
  it("turns the signs where the holder's payment of the bill stands with a minus, and reads amounts with three decimals", () => {
    const csv = [
      head,
      "T1,C1,2026-07-16 15:46:56,2026-07-17 00:00:00,3.300,CHF,Sample Grocer,BOOKED,Sample Grocer 1345,1.000000",
      "T2,C1,2026-07-26 14:00:00,2026-07-27 00:00:00,-45.000,CHF,Sample Grocer,BOOKED,Sample Grocer Refund,1.000000",
      "T3,C1,2026-07-28 11:00:00,2026-07-29 00:00:00,20.000,CHF,Sample Cafe,PENDING,Sample Cafe Counter,1.000000",
      "T4,C1,2026-07-29 11:00:00,2026-07-30 00:00:00,21.000,CHF,Sample Bar,REVERSED,Sample Bar Counter,1.000000",
      "T5,,2026-08-03 18:19:38,2026-08-03 00:00:00,-500.000,CHF,,BOOKED,Ihre Zahlung - Danke,1.000000",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, partner }) => [date, amount, partner])).toEqual([
      ["2026-07-16", -3.3, "Sample Grocer"],
      ["2026-07-26", 45, "Sample Grocer"],
      ["2026-08-03", 500, undefined],
    ]);
  });

  it("keeps the signs of a card export whose payment is a credit, and of any export without a card column", () => {
    const card = [head, "T1,C1,2026-07-16,,-3.30,CHF,Sample Grocer,BOOKED,Sample Grocer 1345,", "T5,,2026-08-03,,500.00,CHF,,BOOKED,Ihre Zahlung,"];
    const bank = ["Buchungstag;Verwendungszweck;Betrag", "03.08.2026;Ihre Zahlung Rechnung 17;-500,00"];
    expect(bookings(card.join("\n")).map(({ amount }) => amount)).toEqual([-3.3, 500]);
    expect(bookings(bank.join("\n")).map(({ amount }) => amount)).toEqual([-500]);
  });
});

describe("a card export of charges to merchants", () => {
  const head = '"Merchant Name","Card Used For Transaction","Date","Description","Amount"';
  it.each<[string, string[], number[]]>([
    [
      "books unsigned amounts that each name the merchant paid as charges",
      ['"Mobil","**** 1234","01/10/2019","Fuel","36.33"', '"APL*ITUNES","**** 4567","12/15/2018","Music","13.98"'],
      [-36.33, -13.98],
    ],
    [
      "keeps the signs where a row names no merchant",
      ['"Mobil","**** 1234","01/10/2019","Fuel","36.33"', '"","**** 1234","12/15/2018","Payment to the card","100.00"'],
      [36.33, 100],
    ],
    [
      "keeps the signs where an amount carries a minus",
      ['"Mobil","**** 1234","01/10/2019","Fuel","36.33"', '"Mobil","**** 1234","12/15/2018","Fuel refund","-5.00"'],
      [36.33, -5],
    ],
  ])("%s", (_case, rows, amounts) => {
    expect(bookings([head, ...rows].join("\n")).map(({ amount }) => amount)).toEqual(amounts);
  });
});

describe("a CSV export without a header row", () => {
  it("reads the columns its rows show: a date in every row and one column of numbers with decimals", () => {
    const csv = [
      "2020-09-28;1;PAYPAL *DEALER 98765432 DE;PayPal Europe;;-64.140000;;",
      "2020-09-12;1;DB FERNVERKEHR AG FRANKFURT DE;DB Fernverkehr AG;;-4.970000;;",
      "2020-09-08;1;Erstattung DB Bahn;;;20.000000;;",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, bookingText }) => [date, amount, bookingText])).toEqual([
      ["2020-09-28", -64.14, "PAYPAL *DEALER 98765432 DE PayPal Europe"],
      ["2020-09-12", -4.97, "DB FERNVERKEHR AG FRANKFURT DE DB Fernverkehr AG"],
      ["2020-09-08", 20, "Erstattung DB Bahn"],
    ]);
  });

  it.each<[string, string[], number[]]>([
    ["oldest first", ["05.03.2026;Miete;-500,00;1.500,00", "06.03.2026;Kiosk;-3,00;1.497,00", "07.03.2026;Honorar;1.000,00;2.497,00"], [-500, -3, 1000]],
    ["newest first, the balance before the amount", ["07.03.2026;Honorar;2.497,00;1.000,00", "06.03.2026;Kiosk;1.497,00;-3,00"], [1000, -3]],
    [
      "with a closing line of another width",
      ["18.09.2017;Kiosk;-3,00;97,00", "19.09.2017;Kiosk;-7,00;90,00", "20.09.2017;Kiosk;-1,00;89,00", "Ende der Liste;;"],
      [-3, -7, -1],
    ],
  ])("tells the amount from the balance beside it by the balance's steps, %s", (_case, lines, amounts) => {
    expect(bookings(lines.join("\n")).map(({ amount }) => amount)).toEqual(amounts);
  });

  it.each<[string, string[], number[]]>([
    [
      "under a row that names the columns by their number only",
      ["Spalte 0;Spalte 1;Spalte 2;Spalte 3", "03.02.2024;Rewe Markt;-1.234,56;x", "04.02.2024;Lohn;2.500,00;y", "05.02.2024;Bäckerei;-3,20;z"],
      [-1234.56, 2500, -3.2],
    ],
    [
      "with the currency's code after each amount, and the balance at the export repeated in every row",
      ["03.02.2024;Rewe Markt;-1.234,56 EUR;1.000,00 EUR", "04.02.2024;Lohn;2.500,00 EUR;1.000,00 EUR", "05.02.2024;Bäckerei;-3,20 EUR;1.000,00 EUR"],
      [-1234.56, 2500, -3.2],
    ],
  ])("reads the amounts %s", (_case, lines, amounts) => {
    expect(bookings(lines.join("\n")).map(({ amount }) => amount)).toEqual(amounts);
  });

  it.each<[string, string[]]>([
    [
      "a repeated number beside amounts without any sign",
      ["03.02.2024;Rewe Markt;1.234,56;1.000,00", "04.02.2024;Lohn;2.500,00;1.000,00", "05.02.2024;Bäckerei;3,20;1.000,00"],
    ],
    [
      "a repeated signed number beside a moving one whose steps are no amounts",
      ["03.02.2024;Miete;-500,00;1.000,00", "04.02.2024;Miete;-500,00;-1.200,00", "05.02.2024;Miete;-500,00;300,00"],
    ],
    ["two columns of numbers whose steps tell neither apart", ["05.03.2026;Miete;-500,00;1.500,00", "06.03.2026;Kiosk;-3,00;1.400,00"]],
    ["a single column of numbers that is no amount of the rows' dates", ["05.03.2026;Miete;Kiosk Nord;2026", "06.03.2026;Kiosk;Muster AG;2026"]],
    ["amounts without any sign, which could be charges as well as credits", ["05.03.2026;Miete;Kiosk Nord;500,00", "06.03.2026;Kiosk;Muster AG;3,00"]],
    ["commas apart, with names no export writes", ["Dato,Tekst,Paid,Left", "18/04/2018,Kiosk,6.66,1300.00", "17/04/2018,Salary,1300.00,1306.66"]],
  ])("books nothing of a table with %s, rather than reading its lines as text", (_case, lines) => {
    const { rows } = parseStatementText(lines.join("\n"), settings);
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.every((row) => row.transaction === undefined && row.errors.length === 1)).toBe(true);
  });

  it.each<[string, string[]]>([
    ["rows of different widths", ["05.03.2026;Miete;-500,00", "06.03.2026;Kiosk;Zeitung;-3,00"]],
    ["a statement's text whose amounts carry a comma", ["05.03.2026 Miete Laden 500,00 S 1.000,00", "06.03.2026 Kiosk Nord 3,00 S 997,00"]],
  ])("leaves it to the line reader with %s", (_case, lines) => {
    expect(readCsvStatement(lines.join("\n"))).toBeNull();
  });
});

describe("a CSV export in sections, with its holder and without a counterparty column", () => {
  it("switches the columns at every header row and books nothing of a planned section", () => {
    const text = [
      "Konto;DE89 3704 0044 0532 0130 00",
      "",
      "Vorgemerkte Umsätze",
      "Datum;Empfänger;Betrag",
      "28.03.2026;Kiosk Nord;-3,20",
      "",
      "Gebuchte Umsätze",
      "Buchungstag;Valuta;Empfänger;Verwendungszweck;Saldo;Betrag",
      "27.03.2026;27.03.2026;Stadtwerke Lindhagen;Abschlag Strom;1.000,00;-89,90",
      "26.03.2026;26.03.2026;Bäckerei Korn;Brötchen;1.089,90;-4,10",
    ].join("\n");
    expect(bookings(text).map(({ date, amount, partner }) => [date, amount, partner])).toEqual([
      ["2026-03-27", -89.9, "Stadtwerke Lindhagen"],
      ["2026-03-26", -4.1, "Bäckerei Korn"],
    ]);
  });

  it("books no row whose status says it is planned", () => {
    const text = [
      '"Buchungsdatum";"Wertstellung";"Status";"Zahlungspflichtige*r";"Zahlungsempfänger*in";"Verwendungszweck";"Betrag (€)"',
      '"28.03.26";"";"Vorgemerkt";"Muster Feinkost GmbH";"Kiosk Nord";"Zeitungen";"-3,20"',
      '"27.03.26";"27.03.26";"Gebucht";"Muster Feinkost GmbH";"Stadtwerke Lindhagen";"Abschlag Strom";"-89,90"',
    ].join("\n");
    expect(bookings(text).map(({ amount }) => amount)).toEqual([-89.9]);
  });

  it.each<[string, string]>([
    ["Lastschrift/Gutschrift", "Buchungstag;Verwendungszweck;Lastschrift;Gutschrift"],
    ["Belastung/Gutschrift", "Datum;Buchungstext;Belastung;Gutschrift"],
    ["Ausgang/Eingang", "Datum;Text;Ausgang;Eingang"],
    ["Debit/Credit in EUR", "Date;Description;Debit (EUR);Credit (EUR)"],
    ["Soll/Haben in EUR", "Buchungstag;Verwendungszweck;Soll in EUR;Haben in EUR"],
  ])("reads debit and credit columns named %s", (_name, headerRow) => {
    const text = [headerRow, "02.03.2026;Miete Laden;500,00;", "03.03.2026;Honorar Muster;;1.190,00"].join("\n");
    expect(bookings(text).map(({ amount }) => amount)).toEqual([-500, 1190]);
  });

  it("never names the account holder as the counterparty, whichever column holds the name", () => {
    const text = [
      "Kunde;Max Muster",
      "Buchungstag;Auftraggeber;Empfänger;Verwendungszweck;Betrag",
      "02.03.2026;Max Muster;Stadtwerke Lindhagen;Abschlag Strom;-89,90",
      "03.03.2026;Wirtshaus Zur Linde OHG;MAX MUSTER;Catering;1.190,00",
      "04.03.2026;;Max Muster;Zinsen;1,20",
    ].join("\n");
    expect(bookings(text).map(({ partner }) => partner)).toEqual(["Stadtwerke Lindhagen", "Wirtshaus Zur Linde OHG", undefined]);
  });

  it("books neither the coming days' bookings nor a row whose date says it is open", () => {
    const text = [
      "Umsatzauskunft;",
      "Umsätze in den nächsten 14 Tagen;",
      "Buchungsdatum;Umsatzart;Buchungsdetails;Empfänger;Betrag (€);",
      "30.03.2026;Lastschrift;Strom;Stadtwerke Lindhagen;-89,90 €;",
      "",
      "gebuchte Umsätze;",
      "Buchungsdatum;Wertstellung;Umsatzart;Buchungsdetails;Empfänger;Betrag (€);Saldo (€);",
      "offen;--;Kartenzahlung;Zeitungen;Kiosk Nord;-3,20 €;;",
      "27.03.2026;27.03.2026;Kartenzahlung;Brötchen;Bäckerei Korn;-4,10 €;995,90 €;",
    ].join("\n");
    expect(bookings(text).map(({ date, amount, partner }) => [date, amount, partner])).toEqual([["2026-03-27", -4.1, "Bäckerei Korn"]]);
  });

  it("tells each holder of a joint account apart, but keeps a surname before a first name whole", () => {
    const joint = ["Kunde;Max Muster, Erika Muster", "Buchung;Auftraggeber/Empfänger;Verwendungszweck;Betrag", "02.03.2026;Erika Muster;Umbuchung;500,00"];
    expect(bookings(joint.join("\n"))[0].partner).toBeUndefined();
    const single = ["Kunde;Muster, Max", "Buchung;Auftraggeber/Empfänger;Verwendungszweck;Betrag", "02.03.2026;Max;Rückzahlung;50,00"];
    expect(bookings(single.join("\n"))[0].partner).toBe("Max");
  });

  it("takes the holder from the Auftragskonto row and the own-account column too", () => {
    const text = [
      "Auftragskonto;Muster Feinkost GmbH",
      "Bezeichnung Auftragskonto;Buchungstag;Name Zahlungsbeteiligter;Verwendungszweck;Betrag",
      "Girokonto;02.03.2026;Muster Feinkost GmbH;Umbuchung;-100,00",
      "Girokonto;03.03.2026;Wirtshaus Zur Linde OHG;Catering;1.190,00",
    ].join("\n");
    expect(bookings(text).map(({ partner }) => partner)).toEqual([undefined, "Wirtshaus Zur Linde OHG"]);
  });

  it.each<[string, number, string | undefined]>([
    ["Lastschrift Auftraggeber: Stadtwerke Lindhagen Kundendaten: 0042 Verwendungszweck: Strom", -89.9, "Stadtwerke Lindhagen"],
    ["Empfänger: Kiosk Nord Kto/IBAN: DE89370400440532013000 BIC: COBADEFFXXX Buchungstext: Zeitungen", -3.2, "Kiosk Nord"],
    ["Empfänger: Kiosk Nord GmbHKto/IBAN: DE89370400440532013000 BLZ/BIC: COBADEFFXXX Buchungstext: Zeitungen", -3.2, "Kiosk Nord GmbH"],
    ["Gutschrift Auftraggeber: Wirtshaus Zur Linde OHG Verwendungszweck: RE 2026-0042", 1190, "Wirtshaus Zur Linde OHG"],
    ["EREF+4711 ABWA+Muster Feinkost GmbH SVWZ+Miete März", 500, "Muster Feinkost GmbH"],
    ["Miete März Laden Nord", -500, undefined],
    ["Gutschrift TWINT: Lea Muster", 3.5, "Lea Muster"],
    ["Belastung eBanking Mobile: Muster AG", -70, "Muster AG"],
    ["GIRO AUS KONTO 80-1-1 ABSENDER: RETO BALMER BERN MITTEILUNGEN: BEITRAG", 300, "RETO BALMER BERN"],
    ["SEPA-Überweisung an Stadtwerke Lindhagen GmbH DE89 3704 0044 0532 0130 00 Abschlag", -89.9, "Stadtwerke Lindhagen GmbH"],
    ["Gutschrift von Wirtshaus Zur Linde OHG IBAN DE89370400440532013000 RE 2026-0042", 1190, "Wirtshaus Zur Linde OHG"],
    // the purpose's own words before a name are no border
    ["Miete Laden Max Muster DE89370400440532013000", -500, undefined],
    ["Kd-Nr 4711 Abschlag Strom Stadtwerke DE89370400440532013000", -89.9, undefined],
    // the other party after an "a/" mark behind the booking type
    ["EZE-Lastschrift a/A1 Telekom", -30, "A1 Telekom"],
    ["Gutschrift a/Wirtshaus Zur Linde OHG", 150, "Wirtshaus Zur Linde OHG"],
    ["Online-Auftrag vom 05.02.", -1.5, undefined],
    // the name before the old domestic bank code and account number, behind the reference mark
    ["Abbuchung Einzugsermächtigung OG/000000104 Wiener Stadtwerke 01234 01234567890", -64.2, "Wiener Stadtwerke"],
    ["Auszahlung Maestro 12.03 MC/000000106 AUTOMAT 00543210 K1 12.03.UM 17.41", -200, undefined],
    // the same behind a bar closing the mark, or the name after the bank code and account
    ["Abbuchung Einzugsermächtigung OG/000001246|VERBUND 31000 0010081", -58, "VERBUND"],
    ["GEHAELTER 4/07 VD/000001246 11000 DIE Firma", 350, "DIE Firma"],
    ["Gutschrift BG/000002236|14000 06710704145 Erika Beispiel", 21.64, "Erika Beispiel"],
    ["Zinsen HABEN BG/000000102", 1.52, undefined],
    // an Austrian card payment at the till: the shop before its terminal number and the card's stamp
    ["SPAR DANKT 1455P K4 20.02.UM 15.31 O", -5.5, "SPAR DANKT"],
    ["MCDONALDS 66 0066 K4 22.02.UM 15.26 O", -1, "MCDONALDS"],
    ["BAUHAUS 1100 0794P K1 14.07. UM 12.07 VD/000001246", -16.67, "BAUHAUS"],
    ["HOFER DANKT 0527 K2 18.09. 17:20", -33.87, "HOFER DANKT"],
    ["BANKOMAT 02950284 K2 21.09. 11:50", -90, undefined],
    ["Einkauf Markt 12 Filiale K2 18.09. 17:20", -9, undefined],
    // … or after the stamp of a payment with its own amount: up to the shop's number before the place, or its legal form
    ["POS 23,55 AT K1 16.09. 11:32 SPAR DANKT 4105 KORNEUBURG 2100", -23.55, "SPAR DANKT"],
    ["POS 8,94 AT K2 18.09. 16:48 Hornbach Baumarkt GmbH Gerasdorf 2201", -8.94, "Hornbach Baumarkt GmbH"],
    ["POS 7,15 AT K2 25.09. 10:40 PARAMA KORNEUBURG 2100", -7.15, undefined],
    ["POS 6,49 AT K1 09.03. 09:53 FORSTINGER", -89.3, undefined],
    // a company's form spelt out ends its name as the short form does
    ["Allianz Elementar Versicherungs-Aktiengesellschaft Hietzinger Kai 101-105 1130 Wien", -1443.48, "Allianz Elementar Versicherungs-Aktiengesellschaft"],
    // the shop after a card payment's type, without its terminal, place, country, date and time
    ["Kartenzahlung REWE SAGT DANKE. 41400673//Hamburg 2018-03-01T11:33:59 KFN 1 VJ 1812", -17.22, "REWE SAGT DANKE."],
    ["Kartenzahlung girocard Bäckerei Lind//Lindhagen/DE", -3.2, "Bäckerei Lind"],
    ["Kartenzahlung girocard Bäckerei Lind 02.03. 10:11", -3.2, "Bäckerei Lind"],
    ["Kartenzahlung girocard 2026-03-02T10:11 Debitk.0 202", -3.2, undefined],
    ["Kartenzahlung Lastschrift", -3.2, undefined],
    ["Kartenzahlung EUR 12,50 Karte 2", -12.5, undefined],
    ["Kartenzahlung Karte 123456******1234 REWE", -12.5, undefined],
    // references, mandates and creditor ids between the SEPA marks are no names
    ["EREF+4711 MREF+SW-4711 CRED+DE98ZZZ09999999999 SVWZ+Abschlag Strom", -89.9, undefined],
    ["EREF+RE-2026-0042 SVWZ+Rechnung 42 ABWE+Muster Feinkost GmbH", -42, "Muster Feinkost GmbH"],
    // a creditor id is no IBAN, and its label no name; the name between it and the IBAN is the party
    ["SEPA-Lastschrift Gläubiger-ID DE98ZZZ09999999999 Autohaus Berg GmbH DE02100500000054540402 Inspektion", -310, "Autohaus Berg GmbH"],
    ["Gläubiger-ID DE98ZZZ09999999999 Mandatsref M-1", -20, undefined],
  ])("finds the counterparty in the purpose's fields: %s", (purpose, amount, partner) => {
    const text = ["Buchungstag;Verwendungszweck;Betrag", `02.03.2026;${purpose};${String(amount).replace(".", ",")}`].join("\n");
    expect(bookings(text)[0].partner).toBe(partner);
  });
});

describe("a Swiss bank's English export", () => {
  it("reads debit and credit columns in francs and the counterparty after the booking type by direction", () => {
    const csv = [
      '\ufeff"Date";"Booking text";"Curr";"Debit CHF";"Credit CHF";"Value date";"Balance CHF"',
      '"01.01.2024";"Credit salary: Muster AG, Bahnhofstrasse 1, Zürich";"";"";"5000.00";"01.01.2024";"5000.00"',
      '"05.01.2024";"Debit TWINT: Café Beispiel";"";"25.50";"";"05.01.2024";"4974.50"',
      '"06.01.2024";"Credit TWINT: Café Beispiel";"";"12.00";"";"06.01.2024";"4962.50"',
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, partner }) => ({ date, amount, partner }))).toEqual([
      { date: "2024-01-01", amount: 5000, partner: "Muster AG" },
      { date: "2024-01-05", amount: -25.5, partner: "Café Beispiel" },
      // The text says credit, the money went out: the direction word and the sign disagree, so no name.
      { date: "2024-01-06", amount: -12, partner: undefined },
    ]);
  });
});

describe("exports of neobanks and of Swiss banks in English and French", () => {
  it("books on the completion date, charges the fee with the amount and skips declined payments", () => {
    const csv = [
      "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance",
      "CARD_PAYMENT,Current,2026-03-01 16:45:00,2026-03-02 10:30:00,Online Store,-42.18,0.42,EUR,COMPLETED,281.90",
      "CARD_PAYMENT,Current,2026-03-03 09:00:00,,Online Store,-10.00,0.00,EUR,DECLINED,281.90",
      "TOPUP,Current,2026-03-04 10:00:00,2026-03-04 10:00:01,Payment from Bank Account,500.00,0.00,EUR,COMPLETED,781.90",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount }) => [date, amount])).toEqual([
      ["2026-03-02", -42.6],
      ["2026-03-04", 500],
    ]);
  });

  it("dates a row without a completion time by its start, and names a shop without the comma its description ends with", () => {
    const csv = [
      "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance",
      "TOPUP,Current,2026-03-07 10:47:26,,Top-Up,1000,0,SEK,COMPLETED,1764.4",
      'CARD_PAYMENT,Current,2026-03-07 8:16:25, ,"Restaurant,",-577.24,5.77,SEK,COMPLETED,1181.39',
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, partner }) => [date, amount, partner])).toEqual([
      ["2026-03-07", 1000, undefined],
      ["2026-03-07", -583.01, "Restaurant"],
    ]);
  });

  it("keeps a quoted amount with a thousands comma whole where the export pads every cell with blanks", () => {
    const csv = [
      "Completed Date , Description , Paid Out (SEK) , Paid In (SEK) , Balance (SEK), Category",
      '17 Mar 2026 , Money added  ,  , "1,000.00" , "1,499.87", Transfers',
      "18 Mar 2026 , webshop.com  , 272.50 ,  , 1227.37, Health",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount }) => [date, amount])).toEqual([
      ["2026-03-17", 1000],
      ["2026-03-18", -272.5],
    ]);
  });

  it("names the description's party where a subject column holds the purpose, unless it is only a booking type", () => {
    const csv = [
      '"Date";"Amount";"Description";"Subject";"Category"',
      '"2026-03-27";"-1658.55";"Bank Transfer";"Payment to Account 1234567890";"finances"',
      '"2026-03-24";"-24.95";"Internet Provider";"Monthly Internet Service";"housing"',
    ].join("\n");
    expect(bookings(csv).map(({ partner, bookingText }) => [partner, bookingText])).toEqual([
      [undefined, "Payment to Account 1234567890"],
      ["Internet Provider", "Monthly Internet Service"],
    ]);
  });

  it("reads a French export dated by its value date alone, its postcodes never an amount", () => {
    const csv = [
      "Produit;Monn.;Description;Date de valeur;Description 1;Description 2;Description 3;N° de transaction;Débit;Crédit;Solde",
      "0123 45678901.23A;CHF;Compte personnel UBS;27.03.2026;Ordre e-banking;Quuz SàrL;CH - 1203 GENEVE;9979360TI2115087;200.00;;11'413.94",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount }) => [date, amount])).toEqual([["2026-03-27", -200]]);
  });

  it("names the party before its address in numbered descriptions, in the type's cell or in its own", () => {
    const csv = [
      "Trade date;Booking date;Currency;Debit;Credit;Balance;Description1;Description2;Description3",
      '2026-03-02;2026-03-02;CHF;-137.00;;1370.17;"Lea Muster;Weissstrasse 19; 4001 Basel; CH";Standing order;"Reason for payment: Miete"',
      "2026-03-03;2026-03-03;CHF;;240.00;1610.17;Virement postal;ASSOCIATION FOO-BAR;BVD DE QUELQUE-PART 1, 1201 GENEVE, CH",
      "2026-03-04;2026-03-04;CHF;-10.00;;1600.17;Solde prix prestations;;",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [-137, "Lea Muster"],
      [240, "ASSOCIATION FOO-BAR"],
      [-10, undefined],
    ]);
  });
});

describe("exports of payment providers, card issuers and banks with sub-accounts", () => {
  it("reads outgoing and incoming columns, a date with its time after a comma and the other party's name and IBAN in one cell", () => {
    const csv = [
      "Datum der Transaktion,Transaktions-ID,Art der Transaktion,Referenz,Zahlungsreferenz,Status,Rechnungsbetrag ausgehend,Rechnungsbetrag eingehend,Währung der Karte",
      '"29.03.26, 13:56",CONPWBBZPL,Ausgehende Banküberweisung,Greta Albers DE89370400440532013000,Miete Lager,Genehmigt,840.12,0.00,EUR',
      '"15.03.26, 09:19",C9B7E6PMEQ,Eingehende Banküberweisung,Hans-Peter Kühn DE02500105170137075030,Rechnung 42,Genehmigt,0.00,40.00,EUR',
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, partner, iban }) => [date, amount, partner, iban])).toEqual([
      ["2026-03-29", -840.12, "Greta Albers", "DE89370400440532013000"],
      ["2026-03-15", 40, "Hans-Peter Kühn", "DE02500105170137075030"],
    ]);
  });

  it("names the shop of a card payment by its description where nothing else names a party", () => {
    const csv = [
      "Type,Product,Started Date,Completed Date,Description,Amount,Fee,Currency,State,Balance",
      "TOPUP,Current,2026-03-01 10:00:00,2026-03-01 10:00:01,Payment from Bank Account,500.00,0.00,EUR,COMPLETED,500.00",
      "CARD_PAYMENT,Current,2026-03-15 12:30:00,2026-03-15 12:30:02,Test Merchant,-25.50,0.00,EUR,COMPLETED,474.50",
      "TRANSFER,Current,2026-03-16 11:00:00,2026-03-16 11:00:01,Transfer to another account,-100.00,0.00,EUR,COMPLETED,374.50",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [500, undefined],
      [-25.5, "Test Merchant"],
      [-100, undefined],
    ]);
  });

  it("books no row that only states the bill's balance", () => {
    const csv = ["Date;Amount;Description", "2026-03-24;540.15;BALANCE", "2026-03-07;206.85;Ihre Zahlung", "2026-03-06;-30.30;Coop-5726 Zürich CHE"].join("\n");
    expect(bookings(csv).map(({ date, amount }) => [date, amount])).toEqual([
      ["2026-03-07", 206.85],
      ["2026-03-06", -30.3],
    ]);
  });

  it("names no counterparty for a move between two accounts of the same export", () => {
    const csv = [
      "Transaktionstyp,Buchungsdatum,Betrag,Zahlungsempfänger,Verwendungszweck,Kontonummer,Kontoname",
      'Pocket-Umbuchung,05.03.2026,"-123,45 €",Rücklagen,Steuer,0987654321,Hauptkonto',
      'Pocket-Umbuchung,05.03.2026,"123,45 €",Hauptkonto,Steuer,1234567890,Rücklagen',
      'SEPA-Lastschrift,06.03.2026,"-50,00 €",Stadtwerke Lindhagen,Abschlag,0987654321,Hauptkonto',
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [-123.45, undefined],
      [123.45, undefined],
      [-50, "Stadtwerke Lindhagen"],
    ]);
  });
});

describe("column names of direct banks and the postal bank", () => {
  it("reads the signed amounts of a Soll/Haben column where the export has no amount column, not the entry time", () => {
    const csv = [
      "Kontonummer;Datum/Zeit;Buchungstag;Wertstellung;Soll/Haben;Buchungsart;Empfänger/Auftraggeber Name;Empfänger/Auftraggeber IBAN;Vwz.0",
      "1234567890;24.03.2026 12:11;18.03.2026;18.03.2026;25,99;Gutschrift;Muster GmbH;DE89370400440532013000;Gutschrift 456",
      "1234567890;17.03.2026 04:07;17.03.2026;17.03.2026;-25,99;Lastschrift;Muster GmbH;DE89370400440532013000;Rechnung 123",
    ].join("\n");
    expect(bookings(csv).map(({ date, amount, partner, iban }) => [date, amount, partner, iban])).toEqual([
      ["2026-03-18", 25.99, "Muster GmbH", "DE89370400440532013000"],
      ["2026-03-17", -25.99, "Muster GmbH", "DE89370400440532013000"],
    ]);
  });

  it.each([
    ["the replacement character", "Auftraggeber / Beg\uFFFDnstigter"],
    ["an umlaut's bytes read as Latin-1", "Auftraggeber / Beg\u00C3\u00BCnstigter"],
  ])("knows a column name whose umlaut the encoding lost: %s", (_case, name) => {
    const csv = [`Buchungstag;Wertstellung;Buchungstext;${name};Verwendungszweck;Betrag (EUR)`, "14.10.2022;14.10.2022;Gutschrift;Foo Firma;RE 17;45,67"].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([[45.67, "Foo Firma"]]);
  });

  it("books no notice of 0,00 even where it names the bank, and names no party that is a cash withdrawal", () => {
    const csv = [
      "Buchungsdatum;Zahlungspflichtige*r;Zahlungsempfänger*in;Verwendungszweck;Betrag (€)",
      "01.10.24;DKB AG;DKB AG;Abrechnung 30.09.2024;0",
      "02.10.24;Eigener Name;ATM WITHDRAWAL;Cash;-50,00",
      "03.10.24;Eigener Name;Bargeldauszahlung;Automat 17;-20,00",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [-50, undefined],
      [-20, undefined],
    ]);
  });

  it("names nobody for a cash withdrawal by its booking type, though the name column holds the machine's bank", () => {
    const csv = [
      "Buchungstag;Valutadatum;Name Zahlungsbeteiligter;Buchungstext;Verwendungszweck;Betrag;Waehrung",
      "01.03.2026;01.03.2026;VOLKSBANK;Auszahlung girocard;Musterstadt 01.03.2026 um 11:41:30 Uhr GA 12345678;-35,00;EUR",
      "02.03.2026;02.03.2026;SUPERMARKT MUSTERSTADT;Kartenzahlung girocard;SUPERMARKT MUSTERSTADT/DE 02.03.2026;-7,20;EUR",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [-35, undefined],
      [-7.2, "SUPERMARKT MUSTERSTADT"],
    ]);
  });

  it("reads a Swedish export's amounts with the crown after them and names the shop of a card transaction", () => {
    const csv = [
      "Datum;Text;Typ;Budgetgrupp;Belopp;Saldo",
      "2026-03-17;Närbutik;Korttransaktion;Övrigt;-144,75 kr;419,87 kr",
      "2026-03-18;Överföring;Insättning;Övrigt;2 500,00 kr;2 919,87 kr",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([
      [-144.75, "Närbutik"],
      [2500, undefined],
    ]);
  });

  it("takes the name column where the counterparty column holds the other party's account, also in Dutch", () => {
    const english = ['"Date","Amount","Account","Counterparty","Name","Description"', '"2018-12-17","-7,99","NL91ABNA0417164300","","NETFLIX.COM","NETFLIX.COM 14087249160, NL"'];
    const dutch = ['"Datum","Bedrag","Rekening","Tegenrekening","Naam","Omschrijving"', '"2018-03-09","750,00","NL91ABNA0417164300","NL02ABNA0123456789","J. VAN DAM EO","Naar Bunq"'];
    expect(bookings(english.join("\n")).map(({ amount, partner }) => [amount, partner])).toEqual([[-7.99, "NETFLIX.COM"]]);
    expect(bookings(dutch.join("\n")).map(({ amount, partner, iban, bookingText }) => [amount, partner, iban, bookingText])).toEqual([
      [750, "J. VAN DAM EO", "NL02ABNA0123456789", "Naar Bunq"],
    ]);
  });

  it("names the party written before its street and postcode, in the purpose or a text column beside it, never the street itself", () => {
    const csv = [
      "Buchungsdatum;Betrag;Verwendungszweck;Text",
      "04.03.2026;-36,50;;Zahlungsreferenz 88120, Papierhandel Leitner, Linzer Straße 4, 4020 Linz",
      "05.03.2026;-12,00;Kiosk am Platz, Hauptplatz 2, 4600 Wels;",
      "06.03.2026;-9,00;Hauptplatz 2, 4600 Wels, Rechnung 17;",
    ].join("\n");
    expect(bookings(csv).map(({ partner }) => partner)).toEqual(["Papierhandel Leitner", "Kiosk am Platz", undefined]);
  });

  it("takes the counterparty from a \"Begünstigter / Auftraggeber\" column", () => {
    const csv = [
      "Buchungstag;Wert;Umsatzart;Begünstigter / Auftraggeber;Verwendungszweck;IBAN / Kontonummer;Betrag;Soll;Haben;Währung",
      "26.03.2026;26.03.2026;SEPA Lastschrift;Stadtwerke Lindhagen;Abschlag März;DE89370400440532013000;-89,90;-89,90;;EUR",
    ].join("\n");
    expect(bookings(csv).map(({ amount, partner }) => [amount, partner])).toEqual([[-89.9, "Stadtwerke Lindhagen"]]);
  });
});

describe("debit, credit and net columns, and signs that only the credits carry", () => {
  it.each<[string, string, { date: string; amount: number; partner?: string }[]]>([
    [
      "debit and credit amount columns, dated by the month's name",
      "Transaction Date,Reference,Debit Amount,Credit Amount\n06 May 2020,MST, 34.65, \n05 May 2020,ICT, ,2603.31",
      [
        { date: "2020-05-06", amount: -34.65 },
        { date: "2020-05-05", amount: 2603.31 },
      ],
    ],
    [
      "a Dutch export's signed amount beside its credit and debet columns, the merchant as payee of a charge only",
      "kaarthouder;datum verrichting;Datum verrekening;bedrag;credit;debet;Handelaar\n" +
        "MUSTER JAN;01/02/2020;03/02/2020;-16,52;;-16,52;Bakkerij Noord\n;24/01/2020;24/01/2020;35,77;35,77;;Payment from Checking account",
      [
        { date: "2020-02-01", amount: -16.52, partner: "Bakkerij Noord" },
        { date: "2020-01-24", amount: 35.77 },
      ],
    ],
    [
      "the net amount of a payment service, its fee not taken off twice",
      '"Date","Name","Type","Gross","Fee","Net"\n"03/11/2026","Anna Example","Payment received","10.00","-0.55","9.45"',
      [{ date: "2026-11-03", amount: 9.45, partner: "Anna Example" }],
    ],
    [
      "the gross amount less its fee where no net column is there",
      "Datum;Name;Brutto;Fee\n03.11.2026;Anna Example;10,00;-0,55",
      [{ date: "2026-11-03", amount: 9.45, partner: "Anna Example" }],
    ],
    [
      "a French activity report: month first where a day above 12 proves it, the name column as party",
      '"Date","Heure","Description","Devise","Brut","Frais","Net","Solde","Nom"\n' +
        '"1/7/2020","04:05:42","Paiement express","USD","-59,30","0,00","-59,30","-59,30","Atelier Nord"\n' +
        '"1/17/2020","19:32:54","Conversion de devise standard","USD","9,99","0,00","9,99","0,00",""',
      [
        { date: "2020-01-07", amount: -59.3, partner: "Atelier Nord" },
        { date: "2020-01-17", amount: 9.99 },
      ],
    ],
    [
      "an abbreviated description column",
      "date,class,desc,amount,balance\n24/03/2022,Compras,Pago en Bar Norte,-17.60,1719.90",
      [{ date: "2022-03-24", amount: -17.6 }],
    ],
  ])("%s", (_case, text, expected) => {
    expect(bookings(text).map(({ date, amount, partner }) => ({ date, amount, ...(partner !== undefined && { partner }) }))).toEqual(expected);
  });

  it("books an unmarked amount as a charge where the export marks only its credits, and no pending row", () => {
    const text =
      "Date Processed,Description,Amount,\nPending,KIOSK NORD LONDON GBR,£67.40,\n12-Dec-2019,ROYAL INSURANCE GBR,\"£1,183.23\",\n" +
      '02-Dec-2019,PAYMENT RECEIVED - THANK YOU,"+ £1,100.00",CR\n02-Dec-2019,REFUND SHOP,+ £8.20,\n01-Dec-2019,NEW TERMS NOTICE,-£0.00,';
    expect(bookings(text).map(({ date, amount }) => [date, amount])).toEqual([
      ["2019-12-12", -1183.23],
      ["2019-12-02", 1100],
      ["2019-12-02", 8.2],
    ]);
  });

  it("keeps unmarked amounts as credits where any amount carries a minus or a debit marker", () => {
    const withMinus = "Datum;Text;Betrag\n02.03.2026;Honorar Muster;1.190,00\n03.03.2026;Miete Laden;-500,00\n04.03.2026;Zinsen;+1,20";
    const withMarker = "Datum;Text;Betrag;\n02.03.2026;Honorar Muster;1.190,00;\n03.03.2026;Miete Laden;500,00;S\n04.03.2026;Zinsen;1,20;H";
    expect(bookings(withMinus).map(({ amount }) => amount)).toEqual([1190, -500, 1.2]);
    expect(bookings(withMarker).map(({ amount }) => amount)).toEqual([1190, -500, 1.2]);
  });
});

describe("the holder in a Dutch export and in an export's own account column", () => {
  it("takes the other party's name column, never the holder's name beside the account", () => {
    const text =
      "Rekeningnummer;Naam;Datum;Omschrijving;Bedrag;rekeningnummer tegenpartij;Naam tegenpartij\n" +
      "BE68539007547034;MUSTER JAN;28/02/2018;BIJDRAGE KBC-PLUSREKENING;-3,40;;\n" +
      "BE68539007547034;MUSTER JAN;01/03/2018;Huur maart;-700,00;BE71096123456769;Verhuur Noord BV";
    expect(bookings(text).map(({ amount, partner, iban }) => ({ amount, partner, iban }))).toEqual([
      { amount: -3.4, partner: undefined, iban: undefined },
      { amount: -700, partner: "Verhuur Noord BV", iban: "BE71096123456769" },
    ]);
  });

  it("never names the holder whose IBAN and name a credit's text repeats after the export's own account column", () => {
    const text = [
      "AT611904300234573201;Rueckerstattung VB/000009999 BKAUATWW AT611904300234573201 ERIKA MUSTER;01.01.2016;01.01.2016;+1900,00;EUR",
      "AT611904300234573201;Gutschrift VB/000009998 GIBAATWW AT483200000012345864 PAPIER NORD GMBH;02.01.2016;02.01.2016;+80,00;EUR",
      "1234567890;BAUHAUS 1100 0794P K1 14.07. UM 12.07 VD/000001246;16.07.2007;14.07.2007;-16,67;EUR",
    ].join("\n");
    expect(bookings(text).map(({ amount, partner, bookingText }) => ({ amount, partner, bookingText }))).toEqual([
      { amount: 1900, partner: undefined, bookingText: expect.stringMatching(/^Rueckerstattung/) },
      { amount: 80, partner: "PAPIER NORD GMBH", bookingText: expect.stringMatching(/^Gutschrift/) },
      { amount: -16.67, partner: "BAUHAUS", bookingText: expect.stringMatching(/^BAUHAUS/) },
    ]);
  });
});

describe("dates of a CSV export", () => {
  it.each<[string, string[], string[]]>([
    ["month first where a cell proves it", ["3/20/26", "3/5/26"], ["2026-03-20", "2026-03-05"]],
    ["day first where a cell proves it", ["20/3/26", "5/3/26"], ["2026-03-20", "2026-03-05"]],
    ["day first without proof", ["5/3/26", "6/3/26"], ["2026-03-05", "2026-03-06"]],
    ["day first with dots, whatever the parts", ["05.03.2026", "06.03.2026"], ["2026-03-05", "2026-03-06"]],
  ])("%s", (_case, dates, expected) => {
    const text = ["Date;Name;Amount", ...dates.map((date, index) => `${date};Kiosk Nord;-${index + 1},00`)].join("\n");
    expect(bookings(text).map(({ date }) => date)).toEqual(expected);
  });
});

describe("cells of dates and amounts", () => {
  it.each<[string, string]>([
    ["29.02.2024", "2024-02-29"],
    ["29.02.2000", "2000-02-29"],
    ["29.02.2100", ""],
    ["29.02.2026", ""],
    ["31.04.2026", ""],
    ["31.12.26", "2026-12-31"],
    ["2026-02-29", ""],
    ["2026-2-3", "2026-02-03"],
    ["2028-02-29 10:15", "2028-02-29"],
    ["06 May 2020", "2020-05-06"],
    ["12-Dec-2019", "2019-12-12"],
    ["3. März 2026", "2026-03-03"],
    ["1 juin 2024", "2024-06-01"],
    ["14 juil. 2024", "2024-07-14"],
    ["5 Okt 26", "2026-10-05"],
    ["31 Sept 2026", ""],
    ["12 Marke 2026", ""],
    ["12 Jux 2026", ""],
    ["2026/03/05", "2026-03-05"],
    ["2026.03.05", "2026-03-05"],
    ["2026/02/30", ""],
    ["2026-03/05", ""],
  ])("the date %s reads as %j", (cell, expected) => {
    expect(csvDate(cell)).toBe(expected);
  });

  it.each<[string, "," | ".", number | undefined]>([
    ["-1234,56", ",", -1234.56],
    ["1234,5", ",", 1234.5],
    ["-0,00", ",", 0],
    ["007,5", ",", 7.5],
    ["-9999999999999,99", ",", -9999999999999.99],
    [",50", ",", 0.5],
    ["12,", ",", undefined],
    ["12,5a", ",", undefined],
    ["0,005", ",", 0.01],
    ["1,005", ",", 1.01],
    ["-1,005", ",", -1],
    ["2.675", ".", 2.68],
    [`${"9".repeat(400)},00`, ",", undefined],
    ["1.234,56-", ",", -1234.56],
    ["\u22121.234,56 EUR", ",", -1234.56],
    ["+12,00", ",", 12],
    ["1,234.56", ".", 1234.56],
    ["12,50", ".", 1250],
    ["1,2,3", ",", undefined],
    ["", ",", undefined],
    ["£67.40", ".", 67.4],
    ["+ £1,100.00", ".", 1100],
    ["-$5.00", ".", -5],
    ["CHF 12.50", ".", 12.5],
    ["12,50 eur", ",", 12.5],
    ["-12,50 EUR", ",", -12.5],
    ["EUR -12,50", ",", -12.5],
    ["1.234,56- EUR", ",", -1234.56],
    ["USD 5.00+", ".", 5],
    ["1'300.00", ".", 1300],
    ["1’300.00", ".", 1300],
    ["-1'234'567.50", ".", -1234567.5],
    ["CHF 1'300.00", ".", 1300],
    ["1'30.00", ".", undefined],
    ["-144,75 kr", ",", -144.75],
    ["2 500,00 kr", ",", 2500],
    ["Fr. 12.50", ".", 12.5],
    ["-12,50 zł", ",", -12.5],
    ["1 234,50 Kč", ",", 1234.5],
    ["12,50 CR", ",", undefined],
    ["1 300,00", ",", 1300],
    ["1\u202f300,00-", ",", -1300],
    // Without the zero before the decimal mark; a lone mark of the other kind is no amount.
    ["-,25", ",", -0.25],
    [",5", ",", 0.5],
    ["-.25", ".", -0.25],
    [".25", ",", undefined],
    [",250", ",", undefined],
  ])("the amount %j with the mark %j reads as %j", (cell, mark, expected) => {
    expect(csvAmount(cell, mark)).toBe(expected);
  });
});

describe("tables whose columns their names alone do not tell", () => {
  it.each<[string, string, { date: string; amount: number }[]]>([
    [
      "withdrawal and deposit columns with the currency in brackets, each booking's detail on a line without a date",
      [
        "Account details for:,Muster Account 123-456789-0",
        "Available Balance,\"1,306.66\"",
        "Transaction date,Value date,Description,Withdrawals (SGD),Deposits (SGD)",
        "18/04/2018,18/04/2018,DEBIT PURCHASE,6.66,",
        ",,15/04/18  12-3456 KIOSK NORD",
        "17/04/2018,17/04/2018,SALARY,,1'300.00",
      ].join("\n"),
      [
        { date: "2018-04-18", amount: -6.66 },
        { date: "2018-04-17", amount: 1300 },
      ],
    ],
    [
      "a date column named otherwise (\"created\"), told by a date in every row",
      "id,created,amount,currency,category,description\ntx_1,2018-02-25 12:34:56 +0000,-10,GBP,general,Kiosk Nord\ntx_2,2018-02-26 08:00:00 +0000,25.5,GBP,income,Muster AG",
      [
        { date: "2018-02-25", amount: -10 },
        { date: "2018-02-26", amount: 25.5 },
      ],
    ],
    [
      "the execution date before the value date",
      "Volgnummer;Uitvoeringsdatum;Valutadatum;Bedrag;Valuta rekening;Details\n2021-0012;12/01/2021;11/01/2021;-8.44;EUR;Kiosk",
      [{ date: "2021-01-12", amount: -8.44 }],
    ],
  ])("%s", (_case, text, expected) => {
    expect(bookings(text).map(({ date, amount }) => ({ date, amount }))).toEqual(expected);
  });

  it("books nothing of a table whose amount column it cannot tell, rather than a date's year or a balance as an amount", () => {
    const text = [
      "Transaction date,Value date,Description,Paid (SGD),Left (SGD)",
      "18/04/2018,18/04/2018,DEBIT PURCHASE,6.66,1300.00",
      "17/04/2018,17/04/2018,SALARY,1300.00,1306.66",
    ].join("\n");
    const { rows } = parseStatementText(text, settings);
    expect(rows.map((row) => [row.rowNumber, row.errors, row.transaction])).toEqual([
      [2, ["Keine Buchung erkannt. Erwartet Datum, Buchungstext und Betrag."], undefined],
      [3, ["Keine Buchung erkannt. Erwartet Datum, Buchungstext und Betrag."], undefined],
    ]);
  });

  it("names no counterparty where the direction's colon is followed by the kind of order and its reference", () => {
    const text = [
      "Buchungsdatum;Text;Belastung;Gutschrift;Valuta;Saldo",
      "29.01.2021;Belastung: Dauerauftrag / Ref.-Nr.  1234567890;60;;29.01.2021;1'206.45",
      "28.01.2021;Belastung eBanking: Papierhandel Leitner, Linzer Strasse 4, Linz;33.55;;28.01.2021;1'266.45",
    ].join("\n");
    expect(bookings(text).map(({ amount, partner }) => ({ amount, partner }))).toEqual([
      { amount: -60, partner: undefined },
      { amount: -33.55, partner: "Papierhandel Leitner" },
    ]);
  });
});

describe("column names of Nordic and English account exports", () => {
  it.each<[string, string[], number[]]>([
    ["Danish, with a status column", ['"Dato";"Tekst";"Beløb";"Saldo";"Status"', '"02.01.2024";"Føtex";"-1.234,50";"10.000,00";"Udført"', '"04.01.2024";"Overførsel";"500,00";"10.500,00";"Udført"'], [-1234.5, 500]],
    ["Norwegian, out of and into the account", ["Dato;Forklaring;Rentedato;Ut fra konto;Inn på konto", "14.03.2024;Varekjøp REMA 1000;14.03.2024;1.234,50;", "20.03.2024;Lønn;20.03.2024;;35.000,00"], [-1234.5, 35000]],
    ["Norwegian, in and out by the short names, a correction with both filled", ["Dato;Beskrivelse;Rentedato;Inn;Ut", "01.02.2024;Lønn;01.02.2024;25000,50;", "03.02.2024;Rema 1000;02.02.2024;;-1234,5", "04.02.2024;Korrigering;04.02.2024;100,00;-30,00"], [25000.5, -1234.5, 70]],
    ["Danish, in and out", ["Dato;Tekst;Ind;Ud", "02.01.2024;Føtex;;1.234,50", "04.01.2024;Overførsel;500,00;"], [-1234.5, 500]],
    ["an investment account's turnover beside its balance", ["TransactionID,Details,Turnover,Balance,Date", "1,deposits,500.00,500.00,2024-01-01", "2,withdrawal,-200.00,300.00,2024-08-01"], [500, -200]],
    [
      "Hungarian, whole amounts beside a balance with decimals, dates closed by a dot",
      ["Tranzakció dátuma,Partner neve,Tranzakció összege,Tranzakció devizaneme,Értéknap,Egyenleg", "2024.03.19.,Bolt,-350,HUF,2024.03.19.,2345.56", "2024.03.17.,Munkaltato,1290,HUF,2024.03.18.,2695.56"],
      [-350, 1290],
    ],
  ])("%s", (_case, lines, amounts) => {
    expect(bookings(lines.join("\n")).map(({ amount }) => amount)).toEqual(amounts);
  });
});

describe("column names of Slovenian and Croatian exports", () => {
  // A Windows-1250 export read in the Western code page shows its "č" as "è".
  it.each<[string, string[], { amount: number; partner?: string }[]]>([
    [
      "Slovenian, debit and credit beside one column for the payee or payer",
      ["Datum valute;Datum knjiženja;Prejemnik / Plačnik;Breme;Dobro;Opis", "13.12.2022;13.12.2022;Banka d.d.;100,00;;Provizija", "13.12.2022;13.12.2022;PayPal;;150,00;Nakazilo"],
      [{ amount: -100, partner: "Banka d.d." }, { amount: 150, partner: "PayPal" }],
    ],
    [
      "Slovenian, its names read in the wrong code page",
      ["Datum valute;Datum knjiženja;Prejemnik / Plaènik;Breme;Dobro;Opis", "13.12.2022;13.12.2022;Banka d.d.;100,00;;Provizija"],
      [{ amount: -100, partner: "Banka d.d." }],
    ],
    ["Croatian, debit and credit", ["Datum knjiženja;Opis;Duguje;Potražuje", "02.01.2024;Konzum;45,20;", "05.01.2024;Plaća;;1.200,00"], [{ amount: -45.2 }, { amount: 1200 }]],
  ])("%s", (_case, lines, expected) => {
    expect(bookings(lines.join("\n")).map(({ amount, partner }) => ({ amount, ...(partner !== undefined && { partner }) }))).toEqual(expected);
  });
});

describe("the code page of an export that is no UTF-8", () => {
  /** The bytes of a text in a one-byte code page, as the bank's export writes them. */
  function encoded(text: string, codePage: "windows-1250" | "windows-1252"): Uint8Array {
    const high = new TextDecoder(codePage).decode(Uint8Array.from({ length: 128 }, (_, index) => 0x80 + index));
    return Uint8Array.from([...text], (char) => (char.charCodeAt(0) < 0x80 ? char.charCodeAt(0) : 0x80 + high.indexOf(char)));
  }

  it.each<[string, "windows-1250" | "windows-1252", string[], { bookingText: string; partner?: string }[]]>([
    [
      "a Slovenian export, told by the names of its head",
      "windows-1250",
      ["Datum knjiženja;Prejemnik / Plačnik;Breme;Dobro;Opis", "13.12.2022;Čebelarstvo Žagar;12,50;;Plačilo računa 7"],
      [{ bookingText: "Plačilo računa 7", partner: "Čebelarstvo Žagar" }],
    ],
    [
      "a Slovenian export whose head is read the same either way stays as it was",
      "windows-1250",
      ["Datum knjiženja;Opis;Breme;Dobro", "13.12.2022;Šola;12,50;"],
      [{ bookingText: "Šola" }],
    ],
    [
      "a French export with grave and acute accents",
      "windows-1252",
      ["Date;Numéro de pièce;Libellé;Débit;Crédit", "02/03/2026;Pièce 12;Crèche Lumière;12,50;"],
      [{ bookingText: "Crèche Lumière" }],
    ],
    [
      "a German export with umlauts",
      "windows-1252",
      ["Buchungstag;Empfänger;Verwendungszweck;Betrag", "02.03.2026;Bäckerei Kornblume;Brötchen;-4,20"],
      [{ bookingText: "Brötchen", partner: "Bäckerei Kornblume" }],
    ],
  ])("%s", (_case, codePage, lines, expected) => {
    const text = decodeText(encoded(lines.join("\r\n"), codePage), readsAsCentralEuropean);
    expect(text).toBe(lines.join("\r\n"));
    expect(bookings(text).map(({ bookingText, partner }) => ({ bookingText, ...(partner !== undefined && { partner }) }))).toEqual(expected);
  });
});

describe("the order of day and month in dates with slashes", () => {
  const head = "Transaction Date,Description,Amount,Currency";
  it.each<[string, string[], string[]]>([
    ["an account in US dollars whose dates prove neither puts the month first", ["05/03/2024,Payout,-100.00,USD", "05/04/2024,Payment,120.00,USD"], ["2024-05-03", "2024-05-04"]],
    ["an account in another currency puts the day first", ["05/03/2024,Payout,-100.00,GBP", "05/04/2024,Payment,120.00,GBP"], ["2024-03-05", "2024-04-05"]],
    ["a date that proves the day first outweighs the dollars", ["05/03/2024,Payout,-100.00,USD", "13/03/2024,Payment,120.00,USD"], ["2024-03-05", "2024-03-13"]],
  ])("%s", (_case, rows, dates) => {
    expect(bookings([head, ...rows].join("\n")).map(({ date }) => date)).toEqual(dates);
  });
});

describe("counterparty columns of further exports", () => {
  it.each<[string, string[], (string | undefined)[]]>([
    [
      "two numbered name columns, the second where the first is empty, for either direction",
      [
        "Kontonummer;Buchungsdatum;Empfaenger 1;Empfaenger 2;Verwendungszweck;Betrag",
        "123456;03.02.2024;REWE MARKT;;KARTENZAHLUNG;-12,50",
        "123456;04.02.2024;MÜLLER GMBH;HANS MÜLLER;LOHN;2.500,00",
        "123456;06.02.2024;;ERIKA MUSTER;UEBERWEISUNG;-12,34",
      ],
      ["REWE MARKT", "MÜLLER GMBH", "ERIKA MUSTER"],
    ],
    [
      "source and target, by the direction",
      ["Transaction Date,Description,Credit Amount,Debit Amount,Currency,Source,Target", "15/03/2024,Payout,,100,USD,Holder Ltd,Muster Studio", "16/03/2024,Payment,120,,USD,Kunde AG,Holder Ltd"],
      ["Muster Studio", "Kunde AG"],
    ],
    [
      "the paying customer of a charge, none where the column is empty",
      ["id,description,created,amount,fee,customer_id,customer_description", "ch_1,Entry 316,2021-02-03 13:12,25.00,1.03,,", "ch_2,Invoice 0001,2021-03-16 11:51,10.00,0.59,cus_1,Big Customer"],
      [undefined, "Big Customer"],
    ],
    [
      "the shop of a card purchase in the text column, not of a payment into the card account",
      ["TransactionDate,Text,Type,Amount", "2024/03/01,REMA 1000,Varekjøp,-245.50", "2024/03/05,Innbetaling,Betaling,1000.00"],
      ["REMA 1000", undefined],
    ],
    [
      "none where a card purchase's text holds the card, the day or a foreign amount besides the shop",
      [
        "Dato\tType\tTekst\tBeløp",
        "07.03.2024\tVarekjøp\t*1234  04.03 EUR 12.50 CAFE PARIS Kurs: 11.52\t-144,00",
        "07.03.2024\tVarekjøp\t06.03 KIWI OSLO\t-45,50",
        "07.03.2024\tVarekjøp\tREMA 1000\t-99,00",
      ],
      [undefined, undefined, "REMA 1000"],
    ],
    [
      "the payer after \"Fra:\" of a credit, the payee after \"Til:\" of a debit, never an account of the holder's",
      [
        "Bokført\tRentedato\tType\tTekst\tBeløp",
        "25.02.2024\t25.02.2024\tLØNN\tFra: ACME AS\t35000,00",
        "26.02.2024\t26.02.2024\tOVERFØRT\tTil: Sparekonto\t-500,00",
        "29.02.2024\t29.02.2024\tIAVTG\tTil: Telenor Betalt: 29.02.24\t-399,00",
        "01.03.2024\t01.03.2024\tNETTGIRO\tNettgiro til: Ola Betalt: 01.03.24\t-100,00",
        "01.03.2024\t01.03.2024\tNETTGIRO\tFra: Brukskonto Til: Kari Nordmann\t-200,00",
        "02.03.2024\t02.03.2024\tRETUR\tTil: Elkjøp\t49,00",
      ],
      ["ACME AS", undefined, "Telenor", "Ola", "Kari Nordmann", undefined],
    ],
    [
      "the party after a transfer's booking type up to the next field, by the direction; none without a field after it or with a purpose",
      [
        "Buchungstag;Umsatzart;Buchungstext;Betrag",
        '16.03.2015;Überweisung;"SEPA-ÜBERWEISUNG Beispiel Consulting GmbH Kundenreferenz: 258";-102,65',
        '17.03.2015;Gutschrift;"SEPA-GUTSCHRIFT Kunde AG End-to-End-Referenz: RE 17";250,00',
        '18.03.2015;Gutschrift;"SEPA-ÜBERWEISUNG Kunde AG Kundenreferenz: 3";40,00',
        '19.03.2015;Überweisung;"SEPA-ÜBERWEISUNG Beispiel Consulting";-10,00',
        '20.03.2015;Überweisung;"SEPA-ÜBERWEISUNG Miete Laden März Kundenreferenz: 9";-900,00',
      ],
      ["Beispiel Consulting GmbH", "Kunde AG", undefined, undefined, undefined],
    ],
    [
      "the name that leads the text before the other party's BIC and IBAN, none before a word of the purpose or a word that is no BIC",
      [
        "Buchungstag;Umsatzart;Buchungstext;Betrag",
        '09.03.2015;Überweisung;"Jan Beispiel COBADEHD001 DE89370400440532013000 Privatentnahme End-to-End-Referenz: NOTPROVIDED";-94,55',
        '10.03.2015;Überweisung;"Miete Laden COBADEHD001 DE89370400440532013000";-900,00',
        '11.03.2015;Überweisung;"Ware Lieferung ZAHLUNGS DE89370400440532013000";-12,00',
      ],
      ["Jan Beispiel", undefined, undefined],
    ],
    [
      "the name on the line below the booking type of a purpose over several lines, also where the file lost the type's umlaut, never the holder",
      [
        '"Kontoinhaber:";"Hermann Testkunde"',
        "",
        '"Buchungstag";"Valuta";"Auftraggeber/Zahlungsempfänger";"Empfänger/Zahlungspflichtiger";"Vorgang/Verwendungszweck";"Währung";"Umsatz";" "',
        '"30.03.2021";"31.03.2021";"Hermann Testkunde";;"\uFFFDBERWEISUNG\nKaufstadt Lebensmittel\nVielen Dank fuer Ihren Einkauf";"EUR";"258,17";"S"',
        '"30.03.2021";"31.03.2021";"Hermann Testkunde";;"Überweisung\nStadtwerke Lindhagen\nAbschlag März";"EUR";"80,00";"S"',
        '"30.03.2021";"31.03.2021";"Hermann Testkunde";"Hermann Testkunde";"\uFFFDBERTRAG\nHermann Testkunde\nUEBERTRAG VOM ANLAGEKONTO";"EUR";"112,00";"H"',
        '"30.03.2021";"31.03.2021";"Hermann Testkunde";;"Überweisung\nJan Neumann Monatsbeitrag";"EUR";"5,00";"S"',
      ],
      ["Kaufstadt Lebensmittel", "Stadtwerke Lindhagen", undefined, undefined],
    ],
    [
      "the payee's block of name and IBAN, with no payer column, for either direction, never the holder",
      [
        "Kontoinhaber:;Turnverein Lindhagen e.V;;;;;",
        "Buchungstag;Valuta;Zahlungsempfänger;ZahlungsempfängerIBAN;Vorgang/Verwendungszweck;Umsatz;Soll/Haben",
        "09.03.2022;09.03.2022;Test GmbH;DE89370400440532013000;Rechnung 20219862;24,15;S",
        "09.03.2022;09.03.2022;Max Beispiel;DE02120300000000202051;22-1423;27,00;H",
        "10.03.2022;10.03.2022;Turnverein Lindhagen e.V;DE02500105170137075030;Umbuchung;100,00;H",
      ],
      ["Test GmbH", "Max Beispiel", undefined],
    ],
    [
      "a payee column without the payee's IBAN names the payee of a debit only",
      ["Buchungstag;Zahlungsempfänger;Verwendungszweck;Betrag", "09.03.2022;Test GmbH;Rechnung 7;-24,15", "09.03.2022;Kartenkonto;Ausgleich;50,00"],
      ["Test GmbH", undefined],
    ],
  ])("%s", (_case, lines, partners) => {
    expect(bookings(lines.join("\n")).map(({ partner }) => partner)).toEqual(partners);
  });
});

describe("a payment service's activity report", () => {
  it("books no row that its balance column says moves nothing", () => {
    const text = [
      '"Datum","Name","Typ","Status","Währung","Brutto","Gebühr","Netto","Auswirkung auf Guthaben"',
      '"24.02.2020","Muster Shop","Handyzahlung","Abgeschlossen","EUR","17,00","0,00","17,00","Haben"',
      '"08.04.2020","Kunde Beispiel","Anforderung gesendet","Abgeschlossen","EUR","16,67","0,00","16,67","Memo"',
      '"09.04.2020","Versand AG","Allgemeine Zahlung","Abgeschlossen","EUR","-36,00","0,00","-36,00","Soll"',
    ].join("\n");
    expect(bookings(text).map(({ date, amount }) => ({ date, amount }))).toEqual([
      { date: "2020-02-24", amount: 17 },
      { date: "2020-04-09", amount: -36 },
    ]);
  });
});

describe("the balance column as the document's own check of the amounts", () => {
  it.each<[string, string[], number[]]>([
    [
      "amounts that add up as read, oldest first, stay",
      ["Datum;Text;Betrag;Saldo", "01.03.2026;Honorar;100,00;1.100,00", "02.03.2026;Miete;-50,00;1.050,00", "03.03.2026;Kiosk;-5,00;1.045,00"],
      [100, -50, -5],
    ],
    [
      "amounts that add up only with their signs turned are turned, newest first too",
      ["Datum;Text;Betrag;Saldo", "03.03.2026;Kiosk;5,00;1.045,00", "02.03.2026;Miete;50,00;1.050,00", "01.03.2026;Honorar;-100,00;1.100,00", "28.02.2026;Vortrag;-1,00;1.000,00"],
      [-5, -50, 100, 1],
    ],
    [
      "a row whose balance did not move is no booking where every other step adds up",
      ["Datum;Text;Betrag;Saldo", "01.03.2026;Honorar;100,00;1.100,00", "02.03.2026;Vormerkung Miete;-50,00;1.100,00", "03.03.2026;Kiosk;-5,00;1.095,00", "04.03.2026;Kiosk;-5,00;1.090,00"],
      [100, -5, -5],
    ],
    [
      "balances that never add up (a balance per day, rows out of order) change nothing",
      ["Datum;Text;Betrag;Saldo", "01.03.2026;Honorar;100,00;900,00", "02.03.2026;Miete;-50,00;1.300,00", "03.03.2026;Kiosk;-5,00;700,00"],
      [100, -50, -5],
    ],
    [
      "a balance left empty in some rows: the amounts between two balances add up together",
      ["Date,Details,Debit,Credit,Balance", "01/09/2017,Salary,,1'000.00,1'100.00", "01/09/2017,Rent,500.00,,", "04/09/2017,Kiosk,20.00,,580.00", "05/09/2017,Kiosk,0.08,,579.92"],
      [1000, -500, -20, -0.08],
    ],
  ])("%s", (_case, lines, expected) => {
    expect(bookings(lines.join("\n")).map(({ amount }) => amount)).toEqual(expected);
  });
});

describe("the opening and closing balance an export prints", () => {
  const table = (...rows: string[]) => ["Buchungstag;Vorgang/Verwendungszweck;Währung;Umsatz;Soll/Haben", ...rows].join("\n");
  const bookingRows = ["04.03.2026;Gutschrift Kunde;EUR;120,00;H", "03.03.2026;Miete Büro;EUR;500,00;S"];
  const mismatch = (from: string, read: string, reached: string, to: string, difference: string) =>
    `Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand ${from}\u00a0€ und Buchungen von zusammen ${read}\u00a0€ ` +
    `ergeben ${reached}\u00a0€, der Auszug nennt als neuen Kontostand ${to}\u00a0€ (Differenz ${difference}\u00a0€). Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.`;

  it.each<[string, string, string[]]>([
    ["balance rows that add up, the newest booking first", table(...bookingRows, "01.03.2026;Anfangssaldo;EUR;1.000,00;H", "31.03.2026;Endsaldo;EUR;620,00;H"), []],
    ["balance rows on the debit side that add up", table(...bookingRows, "01.03.2026;Anfangssaldo;EUR;1.000,00;S", "31.03.2026;Endsaldo;EUR;1.380,00;S"), []],
    [
      "balance rows that do not add up",
      table(...bookingRows, "01.03.2026;Anfangssaldo;EUR;1.000,00;H", "31.03.2026;Endsaldo;EUR;600,00;H"),
      [mismatch("1.000,00", "-380,00", "620,00", "600,00", "-20,00")],
    ],
    [
      "balances in the export's head that do not add up",
      ["Anfangssaldo:;1.000,00 EUR", "Endsaldo:;2.000,00 EUR", "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\n"),
      [mismatch("1.000,00", "-380,00", "620,00", "2.000,00", "1.380,00")],
    ],
    // Only the lines around a balance's name are read again: with either line end, and with the
    // figure on the line below its name.
    [
      "balances in a head whose lines end in CR LF",
      ["Anfangssaldo:;1.000,00 EUR", "Endsaldo:;2.000,00 EUR", "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\r\n"),
      [mismatch("1.000,00", "-380,00", "620,00", "2.000,00", "1.380,00")],
    ],
    [
      "balances in a head, each figure on the line below its name",
      ["Anfangssaldo:", "1.000,00 EUR", "Endsaldo:", "2.000,00 EUR", "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\r\n"),
      [mismatch("1.000,00", "-380,00", "620,00", "2.000,00", "1.380,00")],
    ],
    ["a closing balance alone, which nothing is checked against", table(...bookingRows, "31.03.2026;Endsaldo;EUR;600,00;H"), []],
    [
      "a head that sums up the period as a table of its own, its figures under their names, that does not add up",
      ["Valuta;Začetno stanje;Breme;Dobro;Končno stanje", "EUR;1.000,00;500,00;120,00;2.000,00", "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\n"),
      [mismatch("1.000,00", "-380,00", "620,00", "2.000,00", "1.380,00")],
    ],
    [
      "such a head that adds up, its names read in the wrong code page",
      ["Valuta;Zaèetno stanje;Breme;Dobro;Konèno stanje", "EUR;1.000,00;500,00;120,00;620,00", "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\n"),
      [],
    ],
    // The balance of the day the export was made need not be the balance after its last booking.
    [
      "a head's balance of a day, which is no closing balance",
      ['"Kontostand vom 31.03.2026:";"5.000,00 EUR"', "", "Buchungstag;Verwendungszweck;Betrag", "03.03.2026;Miete Büro;-500,00", "04.03.2026;Gutschrift Kunde;120,00"].join("\n"),
      [],
    ],
  ])("%s", (_case, csv, warnings) => {
    const preview = parseStatementText(csv, settings);
    expect(preview.warnings ?? []).toEqual(warnings);
    // The bookings stay as read, whatever the balances say.
    expect(importableTransactions(preview).map(({ amount }) => amount)).toEqual(csv.includes("Umsatz") ? [120, -500] : [-500, 120]);
  });

  it("lists no row for the figures of a head of balances whose names its header shares with the bookings' columns", () => {
    const csv = ["Valuta;Začetno stanje;Breme;Dobro;Končno stanje", "EUR;1.000,00;500,00;120,00;620,00", "", "Valuta;Datum knjiženja;Prejemnik / Plačnik;Breme;Dobro", "EUR;03.03.2026;Vermieter;500,00;", "EUR;04.03.2026;Kunde;;120,00"].join("\n");
    const preview = parseStatementText(csv, settings);
    expect(preview.rows.map(({ errors, transaction }) => [errors, transaction?.amount])).toEqual([
      [[], -500],
      [[], 120],
    ]);
    expect(preview.warnings ?? []).toEqual([]);
  });

  it("gives the same warning when a long export is read in steps", async () => {
    const csv = table(...bookingRows, "01.03.2026;Anfangssaldo;EUR;1.000,00;H", "31.03.2026;Endsaldo;EUR;600,00;H");
    const preview = await parseStatementTextInSteps(csv, settings, () => undefined, async () => undefined);
    expect(preview.warnings).toEqual(parseStatementText(csv, settings).warnings);
    expect(preview.warnings).toHaveLength(1);
  });
});

describe("a long export read in steps", () => {
  it("gives the same rows as the reading in one go and reports its progress", async () => {
    const rows = Array.from({ length: 11_000 }, (_, index) => `02.03.2026;Kiosk Nord ${index};-${(index % 90) + 1},50`);
    const text = ["Buchungstag;Verwendungszweck;Betrag", ...rows].join("\n");
    const progress: CsvProgress[] = [];
    const inSteps = await parseStatementTextInSteps(text, settings, (step) => progress.push(step), async () => undefined);
    expect(inSteps).toEqual(parseStatementText(text, settings));
    expect(progress).toEqual([
      { done: 5_000, total: 11_000 },
      { done: 10_000, total: 11_000 },
    ]);
  });
});

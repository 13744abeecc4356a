import { describe, expect, it } from "vitest";
import { csvAmount, csvDate, readCsvStatement, type CsvProgress } from "./statementCsv";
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
  ])("the date %s reads as %j", (cell, expected) => {
    expect(csvDate(cell)).toBe(expected);
  });

  it.each<[string, "," | ".", number | undefined]>([
    ["-1234,56", ",", -1234.56],
    ["1234,5", ",", 1234.5],
    ["-0,00", ",", 0],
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
  ])("the amount %j with the mark %j reads as %j", (cell, mark, expected) => {
    expect(csvAmount(cell, mark)).toBe(expected);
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

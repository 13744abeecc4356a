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

  it.each<[string, string[]]>([
    ["two columns of numbers, either of which could be the amount", ["05.03.2026;Miete;-500,00;1.500,00", "06.03.2026;Kiosk;-3,00;1.497,00"]],
    ["rows of different widths", ["05.03.2026;Miete;-500,00", "06.03.2026;Kiosk;Zeitung;-3,00"]],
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
    ["007,5", ",", 7.5],
    ["-9999999999999,99", ",", -9999999999999.99],
    [",50", ",", undefined],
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

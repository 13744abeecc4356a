import { describe, expect, it } from "vitest";
import { validateStatementRows } from "./providerRows";
import { importableTransactions, parseStatementText } from "./statementImport";
import { statementImportMessage } from "./statementImportJob";

const settings = { periodId: "2026-03", statementFileName: "auszug.pdf" };

const read = (lines: string[]) => {
  const preview = parseStatementText(lines.join("\n"), settings);
  return { amounts: importableTransactions(preview).map((booking) => booking.amount), warnings: preview.warnings ?? [], preview };
};

describe("the statement's balances against the bookings read", () => {
  it.each([
    {
      name: "bookings that add up stay as read",
      lines: ["alter Kontostand vom 28.02.2026 1.000,00 H", "02.03.2026 Miete Büro 500,00-", "05.03.2026 Gutschrift Kunde 120,00", "neuer Kontostand vom 31.03.2026 620,00 H"],
      amounts: [-500, 120],
    },
    {
      name: "a sign the booking type did not give is turned",
      lines: ["Alter Saldo 1.000,00", "02.03.2026 Miete Büro 500,00-", "05.03.2026 Rückzahlung Kaution 30,00", "Neuer Saldo 470,00"],
      amounts: [-500, -30],
    },
    {
      name: "the row's other figure is taken as its amount",
      lines: ["Anfangssaldo 1.000,00", "07.03.2026 Lastschrift Stadtwerke 84,00 Abschlag 12,00", "09.03.2026 Gutschrift Kunde 300,00", "Endsaldo 1.216,00"],
      amounts: [-84, 300],
    },
    {
      name: "a row that is no booking is left out",
      lines: ["Kontostand am 28.02.2026 1.000,00", "02.03.2026 Miete Büro 500,00-", "10.03.2026 Info Ihr Dispositionsrahmen 2.000,00", "Kontostand am 31.03.2026 500,00"],
      amounts: [-500],
    },
    {
      name: "negative balances with their marks",
      lines: ["Alter Saldo 1.234,56 S", "03.03.2026 Gutschrift Kunde 234,56", "Neuer Saldo -1.000,00"],
      amounts: [234.56],
    },
    {
      name: "the printed sums of money in and out decide without balances",
      lines: ["03.03.2026 Gutschrift Kunde 234,56", "04.03.2026 Rückgabe Leihgerät 50,00", "Summe Zahlungseingänge 234,56", "Summe Zahlungsausgänge 50,00"],
      amounts: [234.56, -50],
    },
    {
      name: "the balance figure on the line under its word",
      lines: ["Alter Kontostand", "100,00", "03.03.2026 Kartenzahlung Bäckerei 3,20", "Neuer Kontostand", "96,80"],
      amounts: [-3.2],
    },
  ])("$name", ({ lines, amounts }) => {
    const result = read(lines);
    expect(result.amounts).toEqual(amounts);
    expect(result.warnings).toEqual([]);
  });

  it("checks each statement of a text apart, with its balances in the head", () => {
    const { amounts, warnings } = read([
      "Girokonto Auszug 1",
      "Alter Saldo -683,68 Euro",
      "Neuer Saldo -717,36 Euro",
      "Buchung Valuta Vorgang Betrag",
      "03.01.2022 03.01.2022 Lastschrift Versicherung -33,68",
      "Neuer Saldo -717,36",
      "Girokonto Auszug 2",
      "Alter Saldo -717,36 Euro",
      "Neuer Saldo -705,90 Euro",
      "01.02.2022 01.02.2022 Gutschrift Erstattung 11,46",
      "Neuer Saldo -705,90",
    ]);
    expect(amounts).toEqual([-33.68, 11.46]);
    expect(warnings).toEqual([]);
  });

  it("keeps the bookings and says so when no single change makes them add up", () => {
    const lines = ["Alter Saldo 1.000,00", "02.03.2026 Miete Büro 500,00-", "05.03.2026 Gutschrift Kunde 120,00", "Neuer Saldo 600,00"];
    const { amounts, warnings } = read(lines);
    expect(amounts).toEqual([-500, 120]);
    expect(warnings).toEqual([
      "Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand 1.000,00\u00a0€ und Buchungen von zusammen -380,00\u00a0€ ergeben 620,00\u00a0€, der Auszug nennt als neuen Kontostand 600,00\u00a0€ (Differenz -20,00\u00a0€). Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.",
    ]);
    // Two equal bookings that either could be the wrong one: nothing is guessed.
    const twice = read(["Alter Saldo 100,00", "02.03.2026 Erstattung A 30,00", "03.03.2026 Erstattung B 30,00", "Neuer Saldo 100,00"]);
    expect(twice.amounts).toEqual([30, 30]);
    expect(twice.warnings).toHaveLength(1);
  });

  it.each([
    {
      name: "a figure that carries its own sign keeps it",
      lines: ["Alter Saldo 100,00", "02.03.2026 Erstattung Kaution 30,00+", "Neuer Saldo 70,00"],
      amounts: [30],
    },
    {
      name: "a dated row that gave no booking may be the one missing: nothing is settled",
      lines: [
        "Alter Saldo 1.000,00",
        "02.03.2026 Miete Büro 500,00-",
        "05.03.2026 Gutschrift Kunde 60,00",
        "06.03.2026 DATUM 06.03.2026, 14.25 UHR 60,00-",
        "Neuer Saldo 500,00",
      ],
      amounts: [-500, 60],
    },
  ])("warns without changing a booking where $name", ({ lines, amounts }) => {
    const result = read(lines);
    expect(result.amounts).toEqual(amounts);
    expect(result.warnings).toHaveLength(1);
  });

  it("finds a difference on its page by the carries, where the whole statement leaves two readings", () => {
    const lines = [
      "alter Kontostand vom 28.02.2026 100,00 H",
      "02.03.2026 Erstattung Kaution 30,00",
      "Übertrag auf Blatt 2 130,00 H",
      "Übertrag von Blatt 1 130,00 H",
      "05.03.2026 Rückbuchung Kaution 30,00",
      "06.03.2026 Übertrag auf Sparkonto 20,00-",
      "neuer Kontostand vom 31.03.2026 80,00 H",
    ];
    expect(read(lines)).toMatchObject({ amounts: [30, -30, -20], warnings: [] });
    // Without the carries either booking of 30,00 could be the one read wrong.
    expect(read(lines.filter((line) => !line.startsWith("Übertrag"))).warnings).toHaveLength(1);
  });

  it("names the page's carry when the difference lies before it", () => {
    const { warnings } = read(["Alter Saldo 100,00", "02.03.2026 Miete 50,00-", "Übertrag 40,00", "03.03.2026 Kiosk 3,00-", "Neuer Saldo 37,00"]);
    expect(warnings).toEqual([
      "Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand 100,00\u00a0€ und Buchungen von zusammen -50,00\u00a0€ ergeben 50,00\u00a0€, der Auszug nennt als Übertrag 40,00\u00a0€ (Differenz -10,00\u00a0€). Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.",
    ]);
  });

  it("names the sums when the statement prints sums but no balances", () => {
    const { warnings } = read(["03.03.2026 Gutschrift Kunde 234,56", "04.03.2026 Gutschrift Kunde 50,00", "Summe Soll 10,00", "Summe Haben 300,00"]);
    expect(warnings).toEqual([
      "Die gelesenen Buchungen ergeben nicht die Summen des Auszugs: Eingänge 284,56\u00a0€ (laut Auszug 300,00\u00a0€), Ausgänge 0,00\u00a0€ (laut Auszug 10,00\u00a0€). Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.",
    ]);
  });

  it("marks the row left out, so the preview shows why", () => {
    const { preview } = read(["Alter Saldo 1.000,00", "02.03.2026 Miete Büro 500,00-", "10.03.2026 Info Rahmen 2.000,00", "Neuer Saldo 500,00"]);
    expect(preview.rows.map((row) => row.errors)).toEqual([[], ["Keine Buchung: ohne diese Zeile ergeben die Buchungen den Kontostand des Auszugs."]]);
  });

  it("checks nothing where the statement names only one balance", () => {
    expect(read(["02.03.2026 Miete Büro 500,00-", "Neuer Saldo 1,00"]).warnings).toEqual([]);
  });

  it("adds the warning to the import's message", () => {
    expect(statementImportMessage({ imported: 2, skippedDuplicates: 0, warnings: ["Bitte prüfen."] })).toBe(
      "2 Buchung(en) wurden ausgewertet und automatisch importiert. Bitte prüfen.",
    );
  });
});

describe("the provider's rows against the statement's own text", () => {
  const sourceText = ["Alter Kontostand 1.000,00", "02.03.2026 Miete Büro 500,00-", "05.03.2026 Gutschrift Kunde 120,00", "Neuer Kontostand 620,00"].join("\n");
  const row = (date: string, bookingText: string, amount: number) => ({ date, bookingText, amount });

  it("says so when the rows do not give the closing balance, and changes no row", () => {
    const preview = validateStatementRows([row("2026-03-02", "Miete Büro", -500)], { ...settings, sourceText });
    expect(importableTransactions(preview).map((booking) => booking.amount)).toEqual([-500]);
    expect(preview.warnings).toEqual([
      "Die gelesenen Buchungen ergeben nicht den Kontostand des Auszugs: alter Kontostand 1.000,00\u00a0€ und Buchungen von zusammen -500,00\u00a0€ ergeben 500,00\u00a0€, der Auszug nennt als neuen Kontostand 620,00\u00a0€ (Differenz 120,00\u00a0€). Bitte die importierten Buchungen mit dem Kontoauszug vergleichen.",
    ]);
  });

  it("is quiet when they do, or when the text prints no balances", () => {
    const rows = [row("2026-03-02", "Miete Büro", -500), row("2026-03-05", "Gutschrift Kunde", 120)];
    expect(validateStatementRows(rows, { ...settings, sourceText }).warnings).toBeUndefined();
    expect(validateStatementRows(rows.slice(1), { ...settings, sourceText: "02.03.2026 Miete Büro 500,00-" }).warnings).toBeUndefined();
  });
});

import { describe, expect, it } from "vitest";
import {
  extractReferenceTokens,
  isDateLikeNumber,
  matchSourceLine,
  pickStatementReference,
  stripBankingTail,
  validateStatementRows,
  type ProviderStatementRow,
} from "./providerRows";
import { pdfTextLayer } from "./test-support/statementFixtures";

const settings = { periodId: "2026-03", statementFileName: "auszug-maerz.pdf" };

describe("validateStatementRows", () => {
  it("names the partner in place of a generic booking type and builds the raw text", () => {
    const { rows } = validateStatementRows(
      [
        {
          date: " 2026-03-02 ",
          bookingText: "SEPA-Lastschrift",
          partner: " Stadtwerke ",
          iban: " DE95 1203 0999 9876 5432 10 ",
          amount: -89.9,
          statementPage: 2,
        },
      ],
      settings,
    );
    expect(rows).toEqual([
      {
        rowNumber: 1,
        raw: "2026-03-02 SEPA-Lastschrift -89.90",
        errors: [],
        transaction: {
          id: "bank-statement-2026-03-1-1-89.90",
          periodId: "2026-03",
          date: "2026-03-02",
          bookingText: "Stadtwerke",
          amount: -89.9,
          partner: "Stadtwerke",
          iban: "DE95 1203 0999 9876 5432 10",
          category: "Sonstiges",
          status: "receipt_missing",
          direction: "outgoing",
          importSource: "statement_pdf",
          statementFileName: "auszug-maerz.pdf",
          statementPage: 2,
          statementRawText: "2026-03-02 SEPA-Lastschrift -89.90",
          reviewNote: "Ausgang erkannt. Beleg und Steuersatz müssen geklärt werden.",
        },
      },
    ]);
    // the stored order, which the CSV export takes as its columns
    expect(Object.keys(rows[0].transaction ?? {})).toEqual([
      "id",
      "periodId",
      "date",
      "bookingText",
      "amount",
      "partner",
      "iban",
      "category",
      "status",
      "direction",
      "importSource",
      "statementFileName",
      "statementPage",
      "statementRawText",
      "reviewNote",
    ]);
  });

  it("puts the references in place of the placeholder", () => {
    const { rows } = validateStatementRows(
      [{ rowNumber: 7, date: "2026-03-06", bookingText: "Rechnung mehrere Rechnungsnummern", reference: "RE 4711, RE 4712", amount: 2380 }],
      settings,
    );
    expect(rows[0].rowNumber).toBe(7);
    expect(rows[0].transaction).toMatchObject({
      id: "bank-statement-2026-03-7-1-2380.00",
      reference: "4711, 4712",
      bookingText: "Rechnung - 4711, 4712",
      category: "Umsatz",
      direction: "incoming",
    });
    expect(rows[0].transaction).not.toHaveProperty("partner");
  });

  it.each([
    [
      "a missing amount",
      { date: "2026-03-05", bookingText: "Porto", raw: "05.03.2026 Porto ?", warnings: ["Betrag unleserlich", "Seite gedreht", "Pflichtfeld leer", "Datum unklar", "Währung fehlt"] },
      ["Betrag fehlt oder ist ungültig.", "Betrag unleserlich", "Pflichtfeld leer", "Währung fehlt"],
      "05.03.2026 Porto ?",
    ],
    ["an amount given as text", { date: "2026-03-05", bookingText: "Porto", amount: "12,50" }, ["Betrag fehlt oder ist ungültig."], ""],
    ["an amount that is no number", { date: "2026-03-05", bookingText: "Porto", amount: Number.NaN }, ["Betrag fehlt oder ist ungültig."], ""],
    [
      "no date and no text",
      { amount: 5, warnings: ["Zahlungspartner nicht erkannt", "Datum nicht lesbar", "Betrag geprüft", 17] },
      ["Datum fehlt.", "Buchungstext fehlt.", "Zahlungspartner nicht erkannt", "Datum nicht lesbar"],
      "",
    ],
    [
      "nothing at all",
      null,
      ["Datum fehlt.", "Buchungstext fehlt.", "Betrag fehlt oder ist ungültig."],
      "",
    ],
  ])("gives errors and no booking for %s", (_case, row, errors, raw) => {
    const { rows } = validateStatementRows([row as unknown as ProviderStatementRow], settings);
    expect(rows).toEqual([{ rowNumber: 1, raw, errors }]);
  });

  it("takes date and wording from the statement's own line", () => {
    const { rows } = validateStatementRows(
      [
        { date: "2026-03-03", bookingText: "Kartenzahlung", partner: "Bäckerei Kornblume", amount: -23.45, statementPage: 1 },
        { date: "2026-03-11", bookingText: "Kartenzahlung", partner: "Baumarkt Eichhorn", amount: -57.3 },
        { date: "2026-03-20", bookingType: "SEPA", bookingText: "Lastschrift", partner: "Druckerei Feder", amount: -57.3 },
      ],
      { ...settings, sourceText: pdfTextLayer.text },
    );
    expect(rows.map((row) => [row.transaction?.date, row.transaction?.bookingText, row.raw])).toEqual([
      [
        "2026-03-03",
        "Kartenzahlung girocard Bäckerei Kornblume",
        "03.03.2026 03.03.2026 Kartenzahlung girocard 23,45- Bäckerei Kornblume DATUM 03.03.26 18.42 UHR",
      ],
      [
        "2026-03-10",
        "Kartenzahlung girocard Baumarkt Eichhorn",
        "10.03.2026 10.03.2026 Kartenzahlung girocard 57,30- Baumarkt Eichhorn DATUM 08.03.2026, 16.05 UHR",
      ],
      ["2026-03-20", "Druckerei Feder", "2026-03-20 SEPA Lastschrift -57.30"],
    ]);
  });
});

describe("matchSourceLine", () => {
  const sourceText = [
    "05.03.2026 Kartenzahlung Bäckerei Kornblume 3,20-",
    "07.03.2026 08.03.2026 Kartenzahlung Kiosk Am Markt 3,20-",
    "07.03.2026 Gutschrift Hofladen 3,20",
  ].join("\n");
  const first = "05.03.2026 Kartenzahlung Bäckerei Kornblume 3,20-";
  const second = "07.03.2026 08.03.2026 Kartenzahlung Kiosk Am Markt 3,20-";

  it.each([
    ["no date, no mention", { amount: -3.2, partner: "Tabakladen" }, null],
    ["no date, the partner mentioned", { amount: -3.2, partner: "Kiosk am Markt" }, second],
    ["no date, a word of the booking text mentioned", { amount: -3.2, bookingText: "Kornblume Filiale" }, first],
    ["the reference mentioned", { amount: -3.2, reference: "Am Markt" }, second],
    ["the same date wins over a mention", { date: "2026-03-05", amount: -3.2, partner: "Kiosk am Markt" }, first],
    ["a mentioning line of the same date", { date: "2026-03-07", amount: -3.2, partner: "Kiosk" }, second],
    ["the date mentioned on another date's line", { date: "2026-03-08", amount: -3.2 }, second],
    ["another sign", { amount: 3.2, partner: "Bäckerei Kornblume" }, null],
    ["no amount", { partner: "Bäckerei Kornblume" }, null],
  ])("%s", (_case, row, raw) => {
    expect(matchSourceLine(sourceText, row as ProviderStatementRow)?.raw ?? null).toBe(raw);
  });

  it("gives none without a source text", () => {
    expect(matchSourceLine("  \n ", { amount: -3.2 })).toBeNull();
    expect(matchSourceLine(undefined, { amount: -3.2 })).toBeNull();
  });
});

describe("pickStatementReference", () => {
  const cardNumber = "202603051234567";

  it.each([
    ["a keyword in the raw text", { rawText: "Überweisung Hofladen RE-Nr. 2026-0040 Lieferung" }, "2026-0040"],
    ["the reference's keyword before the raw text's", { rawText: "Rechnung 2026-0040", reference: "Re-Nr: 2026-0041" }, "2026-0041"],
    ["a list without keyword", { bookingText: "Sammelzahlung 2026-0040, 2026-0041" }, "2026-0040, 2026-0041"],
    ["a number beside a payment time", { rawText: "Kiosk Kasse 0815347 DATUM 05.03.2026, 14.25 UHR" }, "0815347"],
    ["the cleaned reference", { reference: " Abschlag  März " }, "Abschlag März"],
    ["date and amount are no reference", { rawText: "05.03.2026 Miete 1.500,00 20260305", date: "2026-03-05", amount: -1500 }, ""],
    ["a card number", { reference: cardNumber }, cardNumber],
    ["a card number with the placeholder", { reference: cardNumber, bookingText: "Zahlung mehrere Rechnungsnummern" }, ""],
    ["a card number with the placeholder in the raw text", { reference: cardNumber, rawText: "mehrere Referenzen" }, ""],
    ["the placeholder as reference", { reference: "mehrere Belegnummern" }, ""],
    ["nothing", {}, ""],
  ])("%s", (_case, sources, expected) => {
    expect(pickStatementReference({ date: "", amount: undefined, ...sources })).toBe(expected);
  });
});

describe("extractReferenceTokens", () => {
  it.each([
    ["RE 2026-0042", ["2026-0042"]],
    ["Kd-4711 und Beleg B/17/2026", ["Kd-4711", "B/17/2026"]],
    ["Abschlag RE-2026-03", []],
    ["Kunde 123 4567 und 12 34567", ["1234567"]],
    ["4711, 4711; 4712", ["4711", "4712"]],
    // dates written as numbers
    ["2026 202603 20260305 05032026 31122026", []],
    ["20261305 32122026", ["20261305", "32122026"]],
    // card and transaction numbers, IBAN shapes
    ["202603051234567 1234567-2026030512345 DE89370400440532013000", []],
    ["Kauf IBAN DE89 3704 0044 0532 0130 00", []],
    // too short, too long, too few digits, too many plain digits
    ["AB-12 A1B2C3 123 1234567890123 123456789012", ["123456789012"]],
    ["X".repeat(30) + "1234", []],
    ["Miete 5,00 SVWZ+ RE 4711", []],
    ["Miete TX-99887766 BATCH 55443322 Kto. 12345678", []],
  ])("%j gives %j", (text, expected) => {
    expect(extractReferenceTokens(text, true)).toEqual(expected);
  });

  it("wants at least two tokens unless a single one is allowed", () => {
    expect(extractReferenceTokens("RE 4711", false)).toEqual([]);
    expect(extractReferenceTokens("4711 4711", false)).toEqual([]);
    expect(extractReferenceTokens("4711 und 4712", false)).toEqual(["4711", "4712"]);
  });

  it.each([
    ["1999", true],
    ["2026", true],
    ["2199", false],
    ["202699", true],
    ["20260305", true],
    ["2026-03-05", true],
    ["20261305", false],
    ["20260332", false],
    ["05032026", true],
    ["20032026", true],
    ["20-03-2026", true],
    ["31121899", false],
    ["4711", false],
  ])("isDateLikeNumber(%j) is %s", (token, expected) => {
    expect(isDateLikeNumber(token)).toBe(expected);
  });

  it("cuts a text at its first banking field and drops dates and TX/BATCH marks", () => {
    expect(stripBankingTail("Miete  Laden SVWZ+ RE 4711")).toBe("Miete Laden");
    expect(stripBankingTail("Kauf 05.03.2026 Kasse tx-1 Batch 77 Nr 3 \u2013 Ende").replace(/\s+/g, " ")).toBe(
      "Kauf Kasse Nr 3 - Ende",
    );
    expect(stripBankingTail("Miete Kto. 4711")).toBe("Miete");
    expect(stripBankingTail("Kontoführung")).toBe("Kontoführung");
  });
});

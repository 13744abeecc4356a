import { describe, expect, it } from "vitest";
import { bankStatusLabel, isInboxReceipt, receiptRateLabel, receiptStatusLabel } from "./records";
import { countryOptions, countryTaxProfile, vatRateLabel } from "./taxProfiles";

describe("labels of bookings and receipts", () => {
  it.each([
    ["cleared", "Gebucht", "Offen"],
    ["ignored", "Ignoriert", "Offen"],
    ["receipt_missing", "Beleg fehlt", "Beleg fehlt"],
    ["checked", "Offen", "Gebucht"],
    ["not_deductible", "Offen", "Privat / nicht abziehbar"],
    ["new", "Offen", "Offen"],
    ["", "Offen", "Offen"],
    ["constructor", "Offen", "Offen"],
  ])("status %j: bank %s, receipt %s", (status, bank, receipt) => {
    expect(bankStatusLabel(status)).toBe(bank);
    expect(receiptStatusLabel(status)).toBe(receipt);
  });

  it.each([
    [{ vatRate: 19 }, "19 %"],
    [{ vatRate: 0 }, "0 %"],
    [{ vatRate: "mixed" as const }, "Mix"],
    [
      { vatRate: "mixed" as const, vatSplit: { gross7: 10.7, net7: 10, vat7: 0.7, gross19: 1190, net19: 1000, vat19: 190 } },
      "Mix: 0 % 0,00\u00a0€, 7 % 10,70\u00a0€, 19 % 1.190,00\u00a0€",
    ],
  ])("receiptRateLabel(%j) = %s", (receipt, label) => {
    expect(receiptRateLabel(receipt)).toBe(label);
  });

  it.each([
    [{ id: "receipt-1", inbox: true }, true],
    [{ id: "receipt-inbox-17" }, true],
    [{ id: "receipt-1", note: "Rechnungseingang: eingang/03." }, true],
    [{ id: "receipt-1", inbox: false, note: "Büro" }, false],
  ])("isInboxReceipt(%j) = %s", (receipt, inbox) => {
    expect(isInboxReceipt(receipt)).toBe(inbox);
  });
});

describe("tax profiles", () => {
  it("gives the Austrian profile for AT and the German one otherwise", () => {
    expect(countryTaxProfile({ country: "AT" })).toMatchObject({
      country: "AT",
      countryLabel: "Österreich",
      reportName: "UVA",
      filingPortal: "FinanzOnline",
      standardRate: 20,
      reducedRates: [13, 10],
      salesVatRates: [20, 13, 10, 0],
      receiptVatRates: [20, 13, 10, 0],
      supportsElster: false,
      notes: [
        "Österreich-Profil mit 20 %, 13 %, 10 % und 0 % vorbereitet.",
        "FinanzOnline-Kennzahlen und direkte Übermittlung sind noch nicht Teil des MVP.",
      ],
    });
    for (const profile of [{ country: "DE" }, { country: "CH" }, {}, undefined]) {
      expect(countryTaxProfile(profile)).toMatchObject({
        country: "DE",
        countryLabel: "Deutschland",
        reportName: "UStVA",
        filingPortal: "Mein ELSTER",
        currency: "EUR",
        standardRate: 19,
        reducedRates: [7],
        salesVatRates: [19, 7, 0],
        supportsElster: true,
        notes: ["Deutschland ist das Standardprofil.", "ELSTER-Werte werden als Eingabehilfe vorbereitet, aber nicht direkt übermittelt."],
      });
    }
  });

  it("hands out copies that a caller cannot use to change the table", () => {
    countryTaxProfile({ country: "DE" }).salesVatRates.push(16);
    expect(countryTaxProfile({ country: "DE" }).salesVatRates).toEqual([19, 7, 0]);
  });

  it("offers the two countries and writes rate labels", () => {
    expect(countryOptions).toEqual([
      { value: "DE", label: "Deutschland" },
      { value: "AT", label: "Österreich" },
    ]);
    expect(vatRateLabel(7)).toBe("7 %");
  });
});

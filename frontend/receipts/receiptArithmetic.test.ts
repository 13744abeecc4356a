import { describe, expect, it } from "vitest";
import { readVatColumns, readVatTable } from "./receiptArithmetic";

describe("VAT table rows", () => {
  it.each<[string, string[], ReturnType<typeof readVatTable>]>([
    ["rate, net, VAT and gross of a till receipt", ["C 7,00% 6,59 0,46 7,05"], { rows: [{ rate: 7, net: 6.59, vat: 0.46, gross: 7.05 }], broken: false }],
    ["a row without its gross column", ["1 19,00 % 50,38 9,58"], { rows: [{ rate: 19, net: 50.38, vat: 9.58, gross: 59.96 }], broken: false }],
    ["columns in another order (VAT, net, gross)", ["A 7 % 0,62 8,89 9,51"], { rows: [{ rate: 7, net: 8.89, vat: 0.62, gross: 9.51 }], broken: false }],
    ["columns in another order (gross, net, VAT)", ["1=19,00% 0,85 0,71 0,14"], { rows: [{ rate: 19, net: 0.71, vat: 0.14, gross: 0.85 }], broken: false }],
    ["an Austrian rate", ["B 10% 7,30 0,73 8,03"], { rows: [{ rate: 10, net: 7.3, vat: 0.73, gross: 8.03 }], broken: false }],
    ["a rate column without %", ["Umsatzsteuer (S) 275,00 7 19,25"], { rows: [{ rate: 7, net: 275, vat: 19.25, gross: 294.25 }], broken: false }],
    ["a row of returned deposit", ["D 19,00% 0,21- 0,04- 0,25-"], { rows: [{ rate: 19, net: -0.21, vat: -0.04, gross: -0.25 }], broken: false }],
    ["a misread figure breaks the row", ["B19 % 0,95 5,19 6,16"], { rows: [], broken: true }],
    // One misread figure of three: the gross and one other fit the rate, the third follows from them.
    ["a misread VAT is taken from net and gross", ["V 19,0% 2.32 17,50 20,82"], { rows: [{ rate: 19, net: 17.5, vat: 3.32, gross: 20.82, repaired: true }], broken: false }],
    ["a misread net is taken from VAT and gross", ["B 7% 7,65 0,52 7,97"], { rows: [{ rate: 7, net: 7.45, vat: 0.52, gross: 7.97, repaired: true }], broken: false }],
    ["a 0 % row that carries VAT is broken, never a 0 % rate", ["0 % 10,00 1,90 11,90"], { rows: [], broken: true }],
    ["the same row printed twice counts once", ["A 19% 1,10 5,78 6,88", "A 19% 1,10 5,78 6,88"], { rows: [{ rate: 19, net: 5.78, vat: 1.1, gross: 6.88 }], broken: false }],
    ["an item with a percentage is no row", ["Vollmilch 3,5% 1,19 B", "Rabatt 20% 2,00 -0,40"], { rows: [], broken: false }],
    ["a figure with a recognised blank after its decimal point", ["19.00 % 16. 80 3.19"], { rows: [{ rate: 19, net: 16.8, vat: 3.19, gross: 19.99 }], broken: false }],
    ["a row whose rate mark was misread, its rate from its own arithmetic", ["= AT 0,63 9,04 9,67"], { rows: [{ rate: 7, net: 9.04, vat: 0.63, gross: 9.67 }], broken: false }],
    ["a rate mark misread as a percentage that names no rate", ["E 770% 0,59 8,37 8,96"], { rows: [{ rate: 7, net: 8.37, vat: 0.59, gross: 8.96 }], broken: false }],
    // A hotel bill: the net stands before the rate mark, the VAT after it (14,00 gross at 19 %).
    [
      "a row with its net before the rate mark and its VAT after it",
      ["+ B: 158,88 EUR Netto zzgl. MwSt. 7% 11,12EUR", "+ A: 11,76 EUR Netto zzgl. MwSt. 19% 2,24 EUR"],
      { rows: [{ rate: 7, net: 158.88, vat: 11.12, gross: 170, aroundMark: true }, { rate: 19, net: 11.76, vat: 2.24, gross: 14, aroundMark: true }], broken: false },
    ],
    [
      "an item line or a surcharge with an amount on each side of its rate is neither a row nor a broken one",
      ["1 Lieferung und Montage 20.000,00 1 Stk 19% 20.000,00", "Zuschlag Versandkosten 137,30 7 % UST (S) 5,80"],
      { rows: [], broken: false },
    ],
    [
      "no rate from arithmetic for a labelled line, two amounts, or amounts that fit no rate",
      ["Summe 2,84 20,67 23,51", "A 0,63 9,04", "B 1,00 2,00 3,00", "Kiwi Gold 0,59 2,36 2,95", "Vollmilch 3,5% 0,59 8,37 8,96"],
      { rows: [], broken: false },
    ],
    // A table of totals whose rate column has no "%": base, surcharge and freight columns stand
    // beside net, VAT and gross, and the sum row below carries no rate.
    [
      "rows under a heading with a rate and a VAT amount column",
      [
        "Warenwert Zu-/Abschlag Fracht Nettobetrag MwSt-Betrag MwSt-% Endbetrag",
        "326,50 -8,10 3,00 321,40 61,07 19,0 382,47",
        "130,70 -3,11 127,59 8,93 7,0 136,52",
        "457,20 -11,21 3,00 448,99 70,00 EUR 518,99",
      ],
      { rows: [{ rate: 19, net: 321.4, vat: 61.07, gross: 382.47 }, { rate: 7, net: 127.59, vat: 8.93, gross: 136.52 }], broken: false },
    ],
    [
      "no row from a bare rate under an item table's heading, or under a heading without a gross that adds up",
      [
        "GTIN Menge Nettopreis MwSt-% Nettowert",
        "4123456000014 100,0000 Stk. 1 1,0000 19,0 100,00",
        "Nettobetrag MwSt-Betrag MwSt-% Endbetrag",
        "10,00 19 1,90 12,00",
        "Artikel 2 5,00 7 0,35",
      ],
      { rows: [], broken: false },
    ],
  ])("%s", (_name, lines, expected) => {
    expect(readVatTable(lines)).toEqual(expected);
  });
});

describe("VAT table read column by column", () => {
  const layer = (rates: string[], nets: string[], vats: string[]) => ["USt.", "Menge", "Basisbetrag", ...nets, "USt. %", ...rates, "Steuerbetrag", ...vats, "Belegsummen:"];

  it("pairs the cells of each column by their place and checks each row", () => {
    expect(readVatColumns(layer(["7", "19"], ["275,00", "198,00"], ["19,25", "37,62"]))).toEqual({
      rows: [
        { rate: 7, net: 275, vat: 19.25, gross: 294.25 },
        { rate: 19, net: 198, vat: 37.62, gross: 235.62 },
      ],
      broken: false,
    });
  });

  it("gives nothing for columns of different length and a broken table for a row that does not add up", () => {
    expect(readVatColumns(layer(["7", "19"], ["275,00"], ["19,25", "37,62"]))).toEqual({ rows: [], broken: false });
    expect(readVatColumns(layer(["7", "19"], ["275,00", "198,00"], ["19,25", "37,26"]))).toEqual({ rows: [], broken: true });
  });
});

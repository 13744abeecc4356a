// Real invoices and a recognised till receipt (see real/README.md for where each comes from), each
// with the fields written down by hand from the document: invoice date, gross and the VAT of each
// rate. The parser proposes the VAT total; the rates show how it is made up.

export interface RealReceipt {
  file: string;
  /** ISO date. */
  date: string;
  gross: number;
  /** VAT by rate in percent, as the document states it. */
  vatByRate: Readonly<Record<number, number>>;
}

export const REAL_RECEIPTS: readonly RealReceipt[] = [
  { file: "handelsrechnung-zwei-steuersaetze.txt", date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "gutschrift-selbst-ausgestellt.txt", date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "haftpflichtversicherung.txt", date: "2018-12-06", gross: 59.5, vatByRate: { 0: 0 } },
  { file: "innergemeinschaftliche-lieferung.txt", date: "2018-10-31", gross: 2000, vatByRate: { 0: 0 } },
  { file: "mietrechnung.txt", date: "2018-10-01", gross: 340.96, vatByRate: { 19: 54.44 } },
  { file: "fahrkarte-nahverkehr.txt", date: "2018-09-20", gross: 9, vatByRate: { 7: 0.59 } },
  { file: "heilbehandlung-steuerfrei.txt", date: "2018-10-03", gross: 380, vatByRate: { 0: 0 } },
  { file: "rabatte-und-anzahlung.txt", date: "2018-06-05", gross: 215.07, vatByRate: { 7: 9.06, 19: 12.24 } },
  { file: "rechnungskorrektur-negativ.txt", date: "2018-09-16", gross: -8.79, vatByRate: { 7: -0.2, 19: -0.92 } },
  { file: "reisekosten.txt", date: "2018-07-13", gross: 230.48, vatByRate: { 7: 14.16, 19: 2.23 } },
  { file: "sachversicherung.txt", date: "2018-04-18", gross: 1163.4, vatByRate: { 0: 0 } },
  { file: "betriebskosten-mit-anzahlung.txt", date: "2018-03-05", gross: 18310.63, vatByRate: { 19: 2923.55 } },
  { file: "taxifahrt.txt", date: "2018-10-30", gross: 18.08, vatByRate: { 7: 1.18 } },
  { file: "baurechnung-elektro.txt", date: "2018-04-25", gross: 300, vatByRate: { 19: 47.9 } },
  { file: "warenrechnung-zuschlaege.txt", date: "2018-08-06", gross: 518.99, vatByRate: { 7: 8.93, 19: 61.07 } },
  { file: "kostenrechnung-energie.txt", date: "2018-10-06", gross: 480.22, vatByRate: { 19: 76.67 } },
  { file: "warenrechnung-spaltensummen.txt", date: "2013-08-06", gross: 518.99, vatByRate: { 7: 8.93, 19: 61.07 } },
  { file: "rechnung-werkzeug.txt", date: "2014-01-31", gross: 1589.8, vatByRate: { 19: 269.8 } },
  { file: "kassenbon-supermarkt-ocr.txt", date: "2014-12-04", gross: 0.99, vatByRate: { 7: 0.06 } },
];

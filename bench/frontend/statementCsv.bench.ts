// Reading a bank's CSV export of 20,000 bookings (a savings bank's CSV-CAMT layout: quoted cells,
// a header row, the counterparty with its IBAN, SEPA purposes, now and then a purpose over two
// lines). Targets: under 1 s for one whole read (`parseStatementText` and `importableTransactions`),
// and at most twice the time that papaparse alone takes to split the same text into cells; the
// summary of the run gives the ratio of the two.
//
// Run from frontend/ (not part of `make test`):
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs statementCsv
import Papa from "papaparse";
import { bench, describe } from "vitest";
import { importableTransactions, parseStatementText } from "../../frontend/statements/statementImport";

const BOOKINGS = 20_000;

const HEADER =
  '"Auftragskonto";"Buchungstag";"Valutadatum";"Buchungstext";"Verwendungszweck";"Glaeubiger ID";"Mandatsreferenz";' +
  '"Kundenreferenz (End-to-End)";"Sammlerreferenz";"Lastschrift Ursprungsbetrag";"Auslagenersatz Ruecklastschrift";' +
  '"Beguenstigter/Zahlungspflichtiger";"Kontonummer/IBAN";"BIC (SWIFT-Code)";"Betrag";"Waehrung";"Info"';

const PARTNERS = ["Stadtwerke Lindhagen GmbH", "Wirtshaus Zur Linde OHG", "Bäckerei Kornblume", "Immobilien Berger KG", "Druckerei Feder"];
const KINDS = ["FOLGELASTSCHRIFT", "GUTSCHR. UEBERWEISUNG", "KARTENZAHLUNG", "DAUERAUFTRAG", "ONLINE-UEBERWEISUNG"];

function row(index: number): string {
  const day = String((index % 28) + 1).padStart(2, "0");
  const month = String((Math.floor(index / 28) % 12) + 1).padStart(2, "0");
  const cents = 137 + ((index * 7919) % 250_000);
  const amount = `${index % 5 === 1 ? "" : "-"}${Math.floor(cents / 100)},${String(cents % 100).padStart(2, "0")}`;
  const purpose = index % 50 === 0 ? `RE 2026-${index}\nLieferung und Montage` : `RE 2026-${index} Kd-Nr ${4000 + (index % 900)}`;
  return [
    "DE55760509994711081500",
    `${day}.${month}.26`,
    `${day}.${month}.26`,
    KINDS[index % KINDS.length],
    purpose,
    "DE98ZZZ09999999999",
    `M-${index}`,
    "",
    "",
    "",
    "",
    PARTNERS[index % PARTNERS.length],
    "DE89370400440532013000",
    "COBADEFFXXX",
    amount,
    "EUR",
    "Umsatz gebucht",
  ]
    .map((cell) => `"${cell}"`)
    .join(";");
}

const text = [HEADER, ...Array.from({ length: BOOKINGS }, (_, index) => row(index))].join("\r\n");
const settings = { periodId: "2026-03", statementFileName: "umsaetze.csv" };

describe("CSV export reader", () => {
  bench(
    "20,000 bookings, papaparse alone",
    () => {
      const parsed = Papa.parse<string[]>(text, { delimiter: ";", quoteChar: '"', skipEmptyLines: false });
      if (parsed.data.length !== BOOKINGS + 1) throw new Error(`${parsed.data.length} records read`);
    },
    { time: 5000 },
  );

  bench(
    "20,000 bookings",
    () => {
      const imported = importableTransactions(parseStatementText(text, settings));
      if (imported.length !== BOOKINGS) throw new Error(`${imported.length} bookings read`);
    },
    { time: 5000 },
  );
});

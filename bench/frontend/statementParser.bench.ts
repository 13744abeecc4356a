// Reading a statement text of 10,000 lines (a PDF text layer of about 250 pages: multi-line SEPA
// purposes, card payments with "DATUM … UHR", page markers, headings and balance lines).
// Target: under 200 ms for one whole read (`parseStatementText` and `importableTransactions`).
//
// Run from frontend/ (not part of `make test`):
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs
import { bench, describe } from "vitest";
import { importableTransactions, parseStatementText } from "../../frontend/statements/statementImport";

const LINE_COUNT = 10_000;

function day(index: number): string {
  return String((index % 28) + 1).padStart(2, "0");
}

function amount(index: number): string {
  const cents = 137 + ((index * 7919) % 250_000);
  const whole = Math.floor(cents / 100).toLocaleString("de-DE");
  return `${whole},${String(cents % 100).padStart(2, "0")}`;
}

// One booking in one of the layouts of a statement PDF, as its lines.
function booking(index: number): string[] {
  const date = `${day(index)}.03.2026`;
  switch (index % 4) {
    case 0:
      return [
        `${date} ${date} SEPA-Lastschrift ${amount(index)}-`,
        `Stadtwerke Lindhagen GmbH`,
        `Abschlag Strom März Kd-Nr ${4000 + index}-0815`,
        `EREF+ 2026030${index} MREF+ SW-${index}`,
      ];
    case 1:
      return [`${date} ${date} Kartenzahlung girocard ${amount(index)}-`, `Bäckerei Kornblume DATUM`, `${day(index)}.03.26 18.42 UHR`];
    case 2:
      return [`${date} ${date} Gutschrift ${amount(index)}+`, `Wirtshaus Zur Linde OHG`, `RE 2026-${String(index).padStart(4, "0")} Catering`];
    default:
      return [`${date} ${date} Dauerauftrag ${amount(index)}-`, `Immobilien Berger KG Miete Laden März`];
  }
}

function statementText(): string {
  const lines: string[] = [];
  let page = 1;
  for (let index = 0; lines.length < LINE_COUNT; index += 1) {
    if (lines.length % 40 === 0) {
      page += 1;
      lines.push(`--- Seite ${page} ---`, "Kreissparkasse Sankt Ilgenau", "Buchungstag Wert Vorgang Betrag EUR");
    }
    lines.push(...booking(index));
  }
  lines.length = LINE_COUNT;
  return lines.join("\n");
}

const text = statementText();
const settings = { periodId: "2026-03", statementFileName: "auszug-maerz.pdf" };

describe("statement text parser", () => {
  bench(
    "10,000 lines",
    () => {
      const imported = importableTransactions(parseStatementText(text, settings));
      if (imported.length < 2500) throw new Error(`only ${imported.length} bookings read`);
    },
    { time: 3000 },
  );
});

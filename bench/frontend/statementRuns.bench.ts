// Statement texts with one long run of a separator (a ruled line of 60,000 "-", a cell of commas,
// a row of colons): the statement reader must take time in proportion to the text, so the time for
// 80,000 characters is about four times that for 20,000, never sixteen times. Target: under 200 ms
// for 80,000 characters of any run.
//
// Run from frontend/ (not part of `make test`):
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs statementRuns
import { bench, describe } from "vitest";
import { parseStatementText } from "../../frontend/statements/statementImport";

const settings = { periodId: "2026-03", statementFileName: "lauf.txt" };

// The run alone, inside a booking line, and as a line under a booking (joined to it).
function texts(run: string): string[] {
  return [run, `05.03.2026 ${run} 1,00`, `05.03.2026 Miete 500,00-\n${run}x`, `Buchungstag;Betrag\n05.03.2026;${run}`];
}

for (const character of ["-", ",", ":", ";", ".", "+", " ", "1,"]) {
  describe(`a run of ${JSON.stringify(character)}`, () => {
    for (const length of [20_000, 80_000]) {
      const cases = texts(character.repeat(length / character.length));
      bench(`${length} characters`, () => {
        for (const text of cases) parseStatementText(text, settings);
      }, { iterations: 3, warmupIterations: 1 });
    }
  });
}

// Runs the real exports of test-support/real through the import as the program reads a file, and
// prints how many bookings came out right. The held-out files are only measured, here and in the
// end-to-end run.
import { readFileSync } from "node:fs";
import { afterAll, describe, expect, it } from "vitest";
import { decodeText } from "../documents/textExtraction";
import { round2 } from "../data/money";
import { readsAsCentralEuropean } from "./statementCsv";
import { importableTransactions, parseStatementText } from "./statementImport";
import { REAL_STATEMENTS } from "./test-support/realStatements";

const folder = new URL("./test-support/real/", import.meta.url);
const score = { expected: 0, right: 0, extra: 0, partners: 0, partnersRight: 0 };
// A statement PDF's text layer is read by the native host; the end-to-end run takes it that way.
const TUNED = REAL_STATEMENTS.filter((statement) => !statement.heldOut && !statement.file.endsWith(".pdf"));

describe.each(TUNED.filter((statement) => !statement.refused))("the export $file ($layout)", (statement) => {
  const text = decodeText(new Uint8Array(readFileSync(new URL(statement.file, folder))), readsAsCentralEuropean);
  const preview = parseStatementText(text, { periodId: "2026-03", statementFileName: statement.file });
  const imported = importableTransactions(preview);
  const read = imported.map(({ date, amount, partner }) => ({ date, amount, ...(partner !== undefined && { partner }) }));

  it("gives exactly its bookings, with date and signed amount, and no wrong counterparty", () => {
    const right = statement.bookings.filter((booking, index) => read[index]?.date === booking.date && read[index]?.amount === booking.amount);
    score.expected += statement.bookings.length;
    score.right += right.length;
    score.extra += Math.max(0, read.length - statement.bookings.length);
    const named = statement.bookings.flatMap((booking, index) => (booking.partner !== undefined ? [{ booking, index }] : []));
    score.partners += named.length;
    score.partnersRight += named.filter(({ booking, index }) => read[index]?.partner === booking.partner).length;
    expect(read.map(({ date, amount }) => ({ date, amount }))).toEqual(statement.bookings.map(({ date, amount }) => ({ date, amount })));
    // A counterparty the reader could not find is counted above; a wrong one is a fault.
    read.forEach((entry, index) => {
      if (entry.partner !== undefined) expect(entry.partner).toBe(statement.bookings[index]?.partner);
    });
  });

  it("numbers its rows by their own lines, one after the other", () => {
    const numbers = preview.rows.map((row) => row.rowNumber);
    numbers.slice(1).forEach((number, index) => expect(number).toBeGreaterThan(numbers[index]));
  });

  it("raises a doubt about its balances only where they do not follow from its bookings", () => {
    if (statement.excerpt) expect(preview.warnings).toHaveLength(1);
    else expect(preview.warnings ?? []).toEqual([]);
  });

});

// Where the file alone does not tell a booking's sign, nothing is booked and every row is named as unread.
describe.each(TUNED.filter((statement) => statement.refused))("the export $file, whose sign it cannot tell", (statement) => {
  it("books nothing and lists its rows as unread", () => {
    const text = decodeText(new Uint8Array(readFileSync(new URL(statement.file, folder))), readsAsCentralEuropean);
    const preview = parseStatementText(text, { periodId: "2026-03", statementFileName: statement.file });
    score.expected += statement.bookings.length;
    expect(importableTransactions(preview)).toEqual([]);
    expect(preview.rows.length).toBeGreaterThan(0);
    for (const row of preview.rows) expect(row.errors?.[0]).toMatch(/^Keine Buchung erkannt/);
  });
});

// Only some exports show an opening and a closing balance; those must add up.
describe.each(TUNED.filter((statement) => statement.balances !== undefined))("the export $file with its balances", (statement) => {
  it("adds up to the change of its balance", () => {
    const text = decodeText(new Uint8Array(readFileSync(new URL(statement.file, folder))), readsAsCentralEuropean);
    const imported = importableTransactions(parseStatementText(text, { periodId: "2026-03", statementFileName: statement.file }));
    const { opening, closing } = statement.balances!;
    expect(round2(imported.reduce((sum, booking) => sum + booking.amount, 0))).toBe(round2(closing - opening));
  });
});

// The held-out exports are only measured: their figures are printed, never their misses, and nothing
// about them is asserted, as a test that had to pass on them would make them files to tune on.
const HELD_OUT = REAL_STATEMENTS.filter((statement) => statement.heldOut && !statement.file.endsWith(".pdf"));
const heldOut = { expected: 0, right: 0, extra: 0, partners: 0, partnersRight: 0, wrongPartners: 0 };

describe("the held-out exports", () => {
  it("are read and measured", () => {
    for (const statement of HELD_OUT) {
      const text = decodeText(new Uint8Array(readFileSync(new URL(statement.file, folder))), readsAsCentralEuropean);
      const left = importableTransactions(parseStatementText(text, { periodId: "2026-03", statementFileName: statement.file }));
      heldOut.expected += statement.bookings.length;
      for (const booking of statement.bookings) {
        if (booking.partner !== undefined) heldOut.partners += 1;
        const at = left.findIndex((entry) => entry.date === booking.date && round2(entry.amount) === round2(booking.amount));
        if (at < 0) continue;
        const [entry] = left.splice(at, 1);
        heldOut.right += 1;
        if (entry.partner !== undefined && entry.partner !== booking.partner) heldOut.wrongPartners += 1;
        else if (booking.partner !== undefined && entry.partner === booking.partner) heldOut.partnersRight += 1;
      }
      heldOut.extra += left.length;
    }
  });
});

afterAll(() => {
  const share = score.expected ? ((100 * score.right) / score.expected).toFixed(1) : "0";
  console.log(
    `Real exports: ${score.right} of ${score.expected} bookings right (${share} %), ${score.extra} extra, ` +
      `counterparty filled ${score.partnersRight} of ${score.partners}, ${TUNED.length} layouts`,
  );
  if (HELD_OUT.length > 0) {
    console.log(
      `Held-out exports: ${heldOut.right} of ${heldOut.expected} bookings right, ${heldOut.extra} extra, ` +
        `counterparty filled ${heldOut.partnersRight} of ${heldOut.partners} (${heldOut.wrongPartners} wrong), ${HELD_OUT.length} files`,
    );
  }
});

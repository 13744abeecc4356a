import Papa from "papaparse";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../rules/test-support/seededRandom";
import { splitCsvRecords, splitPlainRecords } from "./csvRecords";

function papaparse(text: string, delimiter: string): string[][] {
  return Papa.parse<string[]>(text, { delimiter, quoteChar: '"', skipEmptyLines: false }).data;
}

describe("splitting an export into records in one pass", () => {
  it.each<[string, string, string[][], [number, number][]]>([
    ["LF line ends, an empty cell, no line end at the close", "a;b\nc;;d", [["a", "b"], ["c", "", "d"]], [[0, 3], [4, 8]]],
    ["CR LF line ends, and a last line end that opens an empty record", "a;b\r\nc;d\r\n", [["a", "b"], ["c", "d"], [""]], [[0, 3], [5, 8], [10, 10]]],
    [
      "quoted cells that hold the delimiter, line breaks and doubled quotes",
      '"Datum";"Text"\r\n"02.03.26";"Miete ""Laden"";\r\nMärz"\r\n"";x',
      [["Datum", "Text"], ["02.03.26", 'Miete "Laden";\r\nMärz'], ["", "x"]],
      [[0, 14], [16, 51], [53, 57]],
    ],
    ["an empty line is a record of one empty cell", "a\n\nb", [["a"], [""], ["b"]], [[0, 1], [2, 2], [3, 4]]],
    ["a quoted cell that closes the text", 'a;"b\nc"', [["a", "b\nc"]], [[0, 7]]],
  ])("%s", (_, text, cells, offsets) => {
    const records = splitPlainRecords(text, ";");
    expect(records?.cells).toEqual(cells);
    expect(records?.starts.map((start, index) => [start, records.ends[index]])).toEqual(offsets);
    expect(records?.cells).toEqual(papaparse(text, ";"));
  });

  // Texts that papaparse reads by its own repairs or its guess of the line end are left to it.
  it.each<[string, string]>([
    ["a quote inside an unquoted cell", 'a;Firma "Muster";b'],
    ["a blank between a closing quote and the delimiter", '"a" ;b'],
    ["text after a closing quote", '"a"b;c'],
    ["a quoted cell that never closes", 'a;"b\nc'],
    ["a doubled quote at the very end", 'a;"b""'],
    ["LF and CR LF mixed", "a;b\r\nc;d\ne;f"],
    ["a carriage return alone", "a;b\rc;d"],
    ["a CR LF file with an LF inside an unquoted cell", "a;b\r\nc\nd;e"],
    ["an LF file with a carriage return inside a quoted cell", 'a;"b\r\nc"\nd;e'],
    ["a byte-order mark", "\ufeffa;b\nc;d"],
    ["no text at all", ""],
  ])("%s", (_, text) => {
    expect(splitPlainRecords(text, ";")).toBeNull();
    expect(splitCsvRecords(text, ";").cells).toEqual(papaparse(text, ";"));
  });
});

describe("the records of any text are papaparse's", () => {
  // Short texts of the characters that matter for the split, and exports with a quoted cell that
  // spans the part of the text papaparse looks at to tell the line end.
  const random = seededRandom(20260342);
  const alphabet = ['"', '"', ";", ",", "\t", "\r\n", "\r\n", "\n", "\r", "a", "b", " ", "ä"];
  const shortTexts = Array.from({ length: 3000 }, () =>
    Array.from({ length: Math.floor(random() * 24) }, () => alphabet[Math.floor(random() * alphabet.length)]).join(""),
  );
  const line = '"02.03.26";"Miete Laden";"-500,00"';
  const long = (lines: number, breaksInCell: string) =>
    `${Array.from({ length: lines }, () => line).join("\r\n")}\r\n"x${breaksInCell}${"y".repeat(1_100_000)}";z\r\n${line}`;
  const longTexts = [long(2, "\r\r\r\r"), long(2, ""), long(20_000, "\r\r\r\r"), long(1, "\r\n")];

  it("gives the same cells as papaparse, by either road", () => {
    for (const delimiter of [";", ",", "\t"]) {
      for (const text of [...shortTexts, ...longTexts]) {
        const expected = papaparse(text, delimiter);
        expect(splitCsvRecords(text, delimiter).cells, JSON.stringify(text.slice(0, 80))).toEqual(expected);
      }
    }
  });

  it("places every record of a plain text where its cells stand", () => {
    let plain = 0;
    for (const text of shortTexts) {
      const records = splitPlainRecords(text, ";");
      if (!records) continue;
      plain += 1;
      records.cells.forEach((cells, index) => {
        const start = records.starts[index];
        const end = records.ends[index];
        expect(splitPlainRecords(text.slice(start, end), ";")?.cells ?? [[""]]).toEqual([cells]);
        if (index + 1 < records.cells.length) expect(text.slice(end, records.starts[index + 1])).toMatch(/^\r?\n$/);
      });
    }
    // The texts must exercise the one-pass road, not only the other.
    expect(plain).toBeGreaterThan(300);
  });
});

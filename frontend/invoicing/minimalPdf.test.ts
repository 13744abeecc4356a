import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { formatEuro } from "../data/money";
import { writeMinimalPdf } from "./minimalPdf";
import { pdfLiteral } from "./pdfCharacters";
import { customer, invoice, item, sender } from "./test-support/documentFixtures";
import { pdfText, qpdfCheck } from "./test-support/pdfTools";

const ascii = (bytes: Uint8Array) => new TextDecoder("latin1").decode(bytes);

describe("writeMinimalPdf", { timeout: 30000 }, () => {
  const oneItem = invoice([item("Beratung", 1, 100)]);

  it("writes the fixture byte for byte", () => {
    const written = writeMinimalPdf(
      invoice([item("Beratung (vor Ort) in Łódź", 1, 100), item("Material  und\tKleinteile für die Montage am Objekt", 2.5, 12.4, 7)]),
      customer,
      sender,
      { mode: "hybrid-einvoice" },
    );
    const fixture = readFileSync(new URL("./fixtures/minimal-invoice.pdf", import.meta.url));
    expect(Buffer.from(written).equals(fixture)).toBe(true);
  });

  it("gives a file whose offsets qpdf accepts and whose text reads back", () => {
    const bytes = writeMinimalPdf(oneItem, customer, sender, { mode: "hybrid-einvoice" });
    expect(bytes.every((byte) => byte < 128)).toBe(true);
    const check = qpdfCheck(bytes);
    expect(check.status).toBe(0);
    expect(check.output).toContain("No syntax or stream encoding errors found");
    expect(check.output).not.toMatch(/WARNING/i);
    const text = pdfText(bytes);
    expect(text).toContain("Gesamt: 119,00 €");
    expect(text).toContain("E-Rechnung");
    expect(text).toContain("Fällig bis 29.03.2026.");
    // The no-break space before the euro sign stays code 160, the euro sign code 128.
    expect(ascii(bytes)).toContain("(Gesamt: 119,00\\240\\200) Tj");
  });

  it("titles a plain print Rechnung and marks a missing service date", () => {
    const text = pdfText(writeMinimalPdf(invoice([item("Beratung", 1, 100)], { serviceDate: "" }), customer, sender));
    expect(text).toMatch(/^\s*Werkstatt Sonnenberg GmbH\s+Rechnung\s*$/m);
    expect(text).toContain("Leistungsdatum: -");
  });

  it("shows Empfänger offen and no further recipient lines without a customer", () => {
    const content = ascii(writeMinimalPdf(oneItem, null, sender));
    expect(content).toContain("(Empf\\344nger offen) Tj");
    expect(content).not.toContain("66 625 Tm");
    expect(content).not.toContain("66 593 Tm");
  });

  it("wraps a long description onto further lines of its row, cutting nothing", () => {
    const description = "Lange Beschreibung einer Leistung mit Anfahrt, Material und Entsorgung";
    const text = pdfText(writeMinimalPdf(invoice([item(description, 1, 10), item("Zweite Position", 1, 5)]), customer, sender)).replace(/\s+/g, " ");
    for (const word of description.split(" ")) expect(text).toContain(word);
    expect(text).not.toContain("…");
    expect(text.indexOf("Zweite Position")).toBeGreaterThan(text.indexOf("Entsorgung"));
  });

  it.each([30, 200])("lists all %i positions over several pages with the carried total, and qpdf accepts the file", (count) => {
    const items = Array.from({ length: count }, (_, index) => item(`Position ${index + 1} Leistung`, 1, 10, 19, String(index)));
    const bytes = writeMinimalPdf(invoice(items), customer, sender);
    const check = qpdfCheck(bytes);
    expect(check.status).toBe(0);
    expect(check.output).not.toMatch(/WARNING/i);
    const pages = pdfText(bytes)
      .split("\f")
      .filter((page) => page.trim())
      .map((page) => page.replace(/\s+/g, " "));
    expect(pages.length).toBeGreaterThan(1);
    pages.forEach((page, index) => expect(page).toContain(`Seite ${index + 1} von ${pages.length}`));
    const whole = pages.join(" ");
    for (let number = 1; number <= count; number += 1) expect(whole).toContain(`Position ${number} Leistung `);
    expect(pages[1]).toMatch(/Übertrag \d/);
    expect(pages.at(-1)).toContain(`Brutto ${formatEuro(count * 11.9).replace("\u00a0", " ")}`);
  });
});

describe("pdfLiteral", () => {
  it.each([
    ["Müller", "M\\374ller"],
    ["Söhne", "S\\366hne"],
    ["A & B (Nord)", "A & B \\(Nord\\)"],
    ["C:\\temp", "C:\\\\temp"],
    ["Łódź", "L\\363dz"],
    ["ok 🙂!", "ok !"],
    ["…", "\\205"],
    ["1\u00a0€", "1\\240\\200"],
    ["a – b", "a \\226 b"],
    ["Zeile\nzwei\tdrei", "Zeilezweidrei"],
    ["ő", "o"],
    ["e\u0301", "\\351"],
  ])("writes %j as %j", (input, expected) => {
    expect(pdfLiteral(input)).toBe(expected);
  });
});

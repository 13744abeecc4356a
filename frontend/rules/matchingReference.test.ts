// The pruned supplier comparison gives the same suggestions, pair for pair, as the comparison
// that measured every window: months shaped like real ones and months of one amount, where every
// pair is scored and the supplier decides, and months made to meet the comparison's own paths
// (suppliers past 32 letters, booking texts that begin alike or contain each other, empty and
// short texts, near amounts, equal scores). Every case runs twice: with the WebAssembly kernel,
// and with the comparison in script alone, as where the kernel cannot run.
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { BankTransaction, Receipt } from "../data/types";
import { suggestReceiptMatches } from "./matching";
import { suggestReceiptMatches as referenceSuggestions } from "./test-support/referenceMatching";
import { seededRandom as randomSource } from "./test-support/seededRandom";
import { containmentKernel } from "./containmentKernel";

const kernelSwitch = vi.hoisted(() => ({ on: true }));
vi.mock("./containmentKernel", async (importOriginal) => {
  const kernel = await importOriginal<typeof import("./containmentKernel")>();
  return { ...kernel, containmentKernel: () => (kernelSwitch.on ? kernel.containmentKernel() : null) };
});

const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Schreinerei", "Büroservice", "Autohaus", "Steuerbüro"];
const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Becker", "Hoffmann", "Krüger", "Weiß"];
const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "", "OHG"];


function bankSpelling(text: string, random: () => number): string {
  let spelled = text.toUpperCase().replace(/Ä/g, "AE").replace(/Ö/g, "OE").replace(/Ü/g, "UE").replace(/ß/g, "SS");
  for (let typo = 0; typo < 2 && random() < 0.3; typo += 1) {
    const at = 1 + Math.floor(random() * (spelled.length - 2));
    spelled = random() < 0.5 ? spelled.slice(0, at) + spelled.slice(at + 1) : spelled.slice(0, at) + "X" + spelled.slice(at);
  }
  return spelled;
}

function month(size: number, seed: number, oneAmount: boolean): { bookings: BankTransaction[]; receipts: Receipt[] } {
  const random = randomSource(seed);
  const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  for (let index = 0; index < size; index += 1) {
    const supplier = `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim();
    const amount = oneAmount ? 49 : Math.round((3 + random() * 300) * 100) / 100;
    const related = random() < 0.6;
    const reference = `RE-2026-${String(Math.floor(random() * 10000)).padStart(4, "0")}`;
    bookings.push({
      id: `b-${index}`,
      periodId: "2026-03",
      date: `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
      bookingText: random() < 0.5 ? `SEPA-LASTSCHRIFT ${bankSpelling(supplier, random)} ${reference}` : `KARTENZAHLUNG ${reference}`,
      partner: random() < 0.7 ? bankSpelling(related ? supplier : `${pick(TRADES)} ${pick(NAMES)}`, random) : undefined,
      amount: -amount,
      status: "receipt_missing",
    });
    receipts.push({
      id: `r-${index}`,
      periodId: "2026-03",
      supplier: related ? supplier : `${pick(NAMES)} ${pick(TRADES)}`,
      invoiceDate: `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
      invoiceNumber: reference,
      grossAmount: oneAmount ? 49 : random() < 0.8 ? amount : Math.round((amount + (random() - 0.5) * 1.8) * 100) / 100,
      netAmount: 0,
      vatAmount: 0,
      vatRate: 19,
      status: "new",
    });
  }
  return { bookings, receipts: receipts.sort(() => random() - 0.5) };
}

describe.each([
  ["with the kernel", true],
  ["without the kernel", false],
])("%s", (_mode, kernelOn) => {
  beforeAll(() => {
    kernelSwitch.on = kernelOn;
  });

  it("runs the comparison the way it says", () => {
    expect(containmentKernel() !== null).toBe(kernelOn);
  });

  describe("pruned supplier comparison", () => {
    it.each([
      ["a month of varied amounts", 120, 11, false],
      ["a month of one amount", 60, 12, true],
      ["another month of one amount", 60, 13, true],
    ])("suggests the same as the full comparison in %s", (_name, size, seed, oneAmount) => {
      const { bookings, receipts } = month(size, seed, oneAmount);
      const suggestions = suggestReceiptMatches(bookings, receipts);
      expect(suggestions.length).toBeGreaterThan(0);
      expect(suggestions).toEqual(referenceSuggestions(bookings, receipts));
    });
  });

  describe("pruned supplier comparison on made-up texts", () => {
    // Suppliers of every length, past 32 letters too, umlauts and ß, empty and short ones.
    const SUPPLIERS = [
      "Gebäudereinigung Zimmermann GmbH & Co. KG Niederlassung Süd-West",
      "Kaffeerösterei und Feinkosthandel Schröder-Weiß GmbH & Co. KG",
      "Weiß",
      "Straßenbau Köhler",
      "",
      "Otto",
      "abcab abc",
      "Druckerei Weber",
      "Druckerei Weber",
      "Elektro Maier e.K.",
    ];
    // Beginnings that booking texts share, one contained in another.
    const OPENINGS = ["SEPA-LASTSCHRIFT ", "SEPA-LASTSCHRIFT SEPA ", "KARTENZAHLUNG ", "", "ABCABCAB "];

    function madeUpMonth(seed: number): { bookings: BankTransaction[]; receipts: Receipt[] } {
      const random = randomSource(seed);
      const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)];
      // Letters dropped, doubled or changed, so that similarities fall on every side of the steps.
      const garble = (text: string) =>
        Array.from(text, (char) => {
          const roll = random();
          if (roll < 0.06) return "";
          if (roll < 0.12) return char + char;
          return roll < 0.18 ? pick(["A", "B", "E", "X"]) : char;
        }).join("");
      const amounts = [10, 10.01, 10.5, 11, 11.01, 49];
      const bookings: BankTransaction[] = [];
      const receipts: Receipt[] = [];
      for (let index = 0; index < 40; index += 1) {
        const periodId = random() < 0.85 ? "2026-03" : "2026-04";
        const roll = random();
        const bookingText =
          roll < 0.1 ? "" : roll < 0.2 ? "ABCABC" : `${pick(OPENINGS)}${garble(bankSpelling(pick(SUPPLIERS), random))} ${random() < 0.5 ? "RE 4711" : ""}`;
        bookings.push({
          id: `b-${index}`,
          periodId,
          // Now and then a date that does not parse, on either side of a pair or on both.
          date: random() < 0.1 ? "kein Datum" : `${periodId}-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
          bookingText,
          partner: random() < 0.4 ? pick(SUPPLIERS) : undefined,
          amount: -pick(amounts),
          status: "receipt_missing",
        });
        receipts.push({
          id: `r-${index}`,
          periodId: random() < 0.85 ? "2026-03" : "2026-04",
          supplier: pick(SUPPLIERS),
          invoiceDate: random() < 0.1 ? "" : `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
          grossAmount: pick(amounts),
          netAmount: 0,
          vatAmount: 0,
          vatRate: 19,
          status: random() < 0.1 ? "not_deductible" : "new",
        });
      }
      return { bookings, receipts };
    }

    it.each([21, 22, 23, 24, 25, 26])("suggests the same as the full comparison (seed %i)", (seed) => {
      const { bookings, receipts } = madeUpMonth(seed);
      const suggestions = suggestReceiptMatches(bookings, receipts);
      expect(new Set(suggestions.map((entry) => entry.score)).size).toBeGreaterThan(2);
      expect(suggestions).toEqual(referenceSuggestions(bookings, receipts));
    });

    it("suggests the same where bookings repeat texts and each supplier meets only some of the texts", () => {
      // Few texts, many of one beginning, one spelled in two ways with the same letters; amounts in
      // groups, so that bookings of one text are near different receipts and a supplier's texts
      // are not neighbours in sorted order.
      const TEXTS = [
        "SEPA-LASTSCHRIFT DRUCKEREI WEBER RE 4711",
        "SEPA-LASTSCHRIFT DRUCKEREI WEBR",
        "SEPA-LASTSCHRIFT DRUCKEREI-WEBER RE 4711",
        "SEPA-LASTSCHRIFT STRASSENBAU KOEHLER",
        "SEPA-LASTSCHRIFT GEBAEUDEREINIGUNG ZIMMERMANN GMBH CO KG NIEDERLASSUNG SUED",
        "KARTENZAHLUNG OTTO",
        "KARTENZAHLUNG",
        "ABCAB ABC ELEKTRO MAIER",
      ];
      const random = randomSource(31);
      const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)];
      const amounts = [10, 10.5, 12, 49, 49.5, 80];
      const bookings = Array.from({ length: 70 }, (_, index) => ({
        id: `b-${index}`,
        periodId: "2026-03",
        date: `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
        bookingText: pick(TEXTS),
        partner: random() < 0.2 ? pick(SUPPLIERS) : undefined,
        amount: -pick(amounts),
        status: "receipt_missing",
      }));
      const receipts = Array.from({ length: 50 }, (_, index) => ({
        id: `r-${index}`,
        periodId: "2026-03",
        supplier: pick(SUPPLIERS),
        invoiceDate: `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`,
        grossAmount: pick(amounts),
        netAmount: 0,
        vatAmount: 0,
        vatRate: 19,
        status: "new",
      }));
      const suggestions = suggestReceiptMatches(bookings, receipts);
      expect(new Set(suggestions.map((entry) => entry.transactionId)).size).toBeGreaterThan(50);
      expect(suggestions).toEqual(referenceSuggestions(bookings, receipts));
    });

    it("compares the same booking text twice and a text that begins another one", () => {
      const text = "SEPA-LASTSCHRIFT GEBAEUDEREINIGUNG ZIMMERMANN GMBH CO KG NIEDERLASSUNG SUED";
      const bookings = [text, text, text.slice(0, 40), text, `${text} WEST`, "SEPA"].map((bookingText, index) => ({
        id: `b-${index}`,
        periodId: "2026-03",
        date: "2026-03-10",
        bookingText,
        amount: -20,
        status: "receipt_missing",
      }));
      const receipts = SUPPLIERS.map((supplier, index) => ({
        id: `r-${index}`,
        periodId: "2026-03",
        supplier,
        invoiceDate: "2026-03-09",
        grossAmount: 20,
        netAmount: 0,
        vatAmount: 0,
        vatRate: 19,
        status: "new",
      }));
      const suggestions = suggestReceiptMatches(bookings, receipts);
      expect(suggestions).toEqual(referenceSuggestions(bookings, receipts));
      expect(suggestions[0]).toMatchObject({ transactionId: "b-4", receiptId: "r-0", score: 100 });
    });
  });
});

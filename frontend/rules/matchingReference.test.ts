// The pruned supplier comparison gives the same suggestions, pair for pair, as the comparison
// that measured every window: months shaped like real ones and months of one amount, where every
// pair is scored and the supplier decides.
import { describe, expect, it } from "vitest";
import type { BankTransaction, Receipt } from "../data/types";
import { suggestReceiptMatches } from "./matching";
import { suggestReceiptMatches as referenceSuggestions } from "./test-support/referenceMatching";

const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Schreinerei", "Büroservice", "Autohaus", "Steuerbüro"];
const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Becker", "Hoffmann", "Krüger", "Weiß"];
const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "", "OHG"];

function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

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

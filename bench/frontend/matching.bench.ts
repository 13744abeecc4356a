// Receipt suggestions for a month of outgoing bookings and open receipts: how long
// `suggestReceiptMatches` takes for 100 to 4,000 of each (target for 500 × 500: under 200 ms),
// and for a month in which every amount is the same (target: under 200 ms too).
// Not part of `make test`. Run from the checkout's root:
//
//   cd frontend && TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs matching
//
// The month is made up but shaped like a real one: suppliers with legal forms and umlauts,
// booking texts as banks write them (upper case, umlauts spelled out, references, now and then a
// typo), most bookings paid one receipt of the same or a nearly equal amount, a few subscription
// amounts that recur, and some bookings and receipts without a partner. The same seed gives the
// same month on every run.

import { bench, describe } from "vitest";
import type { BankTransaction, Receipt } from "../../frontend/data/types";
import { suggestReceiptMatches } from "../../frontend/rules/matching";
import { randomSource } from "./randomSource";

const TRADES = ["Bäckerei", "Druckerei", "Elektro", "Getränke", "Kaffee Rösterei", "Metzgerei", "Schreinerei", "Büroservice", "Gebäudereinigung", "Autohaus", "Steuerbüro", "Blumen"];
const NAMES = ["Müller", "Schmidt", "Weber", "Schäfer", "Köhler", "Wagner", "Becker", "Hoffmann", "Krüger", "Schröder", "Neumann", "Zimmermann", "Braun", "Hartmann", "Lange", "Weiß"];
const FORMS = ["GmbH", "GmbH & Co. KG", "e.K.", "KG", "", "OHG"];
const SUBSCRIPTIONS = [9.99, 19.99, 49, 12.9, 29.75];

function bankSpelling(supplier: string, random: () => number): string {
  let text = supplier.toUpperCase().replace(/Ä/g, "AE").replace(/Ö/g, "OE").replace(/Ü/g, "UE").replace(/ß/g, "SS");
  if (random() < 0.15) {
    // A dropped letter, as truncating bank systems produce.
    const at = 1 + Math.floor(random() * (text.length - 2));
    text = text.slice(0, at) + text.slice(at + 1);
  }
  return text;
}

function month(size: number, seed = 20260315): { bookings: BankTransaction[]; receipts: Receipt[] } {
  const random = randomSource(seed + size);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const day = () => `2026-03-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`;
  const cents = (value: number) => Math.round(value * 100) / 100;
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  for (let index = 0; index < size; index += 1) {
    const supplier = `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim();
    const amount = random() < 0.1 ? pick(SUBSCRIPTIONS) : cents(3 + random() ** 2 * 2500);
    const paid = random();
    // 70 % paid exactly, 10 % with a small difference (fees, rounding, skonto), 20 % unrelated.
    const receiptAmount = paid < 0.7 ? amount : paid < 0.8 ? cents(amount + (random() - 0.5) * 1.8) : cents(3 + random() * 2500);
    const receiptSupplier = paid < 0.8 ? supplier : `${pick(TRADES)} ${pick(NAMES)} ${pick(FORMS)}`.trim();
    const reference = `RE-2026-${String(Math.floor(random() * 10000)).padStart(4, "0")}`;
    bookings.push({
      id: `bank-statement-2026-03-1-${index + 1}-${amount.toFixed(2)}`,
      periodId: "2026-03",
      date: day(),
      bookingText: random() < 0.5 ? `SEPA-LASTSCHRIFT ${bankSpelling(supplier, random)} ${reference} KDNR ${Math.floor(random() * 99999)}` : `KARTENZAHLUNG ${reference}`,
      partner: random() < 0.8 ? bankSpelling(supplier, random) : undefined,
      amount: -amount,
      status: "receipt_missing",
    });
    receipts.push({
      id: `receipt-${1773532800000 + index}`,
      periodId: "2026-03",
      supplier: receiptSupplier,
      invoiceDate: day(),
      invoiceNumber: reference,
      grossAmount: receiptAmount,
      netAmount: cents(receiptAmount / 1.19),
      vatAmount: cents(receiptAmount - receiptAmount / 1.19),
      vatRate: 19,
      status: "new",
    });
  }
  // Statements and receipts do not arrive in the same order.
  receipts.sort(() => random() - 0.5);
  return { bookings, receipts };
}

describe("suggestReceiptMatches for one month", () => {
  for (const size of [100, 250, 500, 1000, 4000]) {
    const { bookings, receipts } = month(size);
    bench(`${size} bookings × ${size} receipts`, () => {
      suggestReceiptMatches(bookings, receipts);
    });
  }

  // The worst case: every booking and receipt of the same amount, so that each of the 250,000
  // pairs is scored and suggested (only pairs within 1 EUR of each other are ever scored).
  const { bookings, receipts } = month(500);
  for (const entry of bookings) entry.amount = -49;
  for (const entry of receipts) entry.grossAmount = 49;
  bench(
    "500 × 500, all of one amount",
    () => {
      suggestReceiptMatches(bookings, receipts);
    },
    { iterations: 9, time: 0, warmupIterations: 2, warmupTime: 0 },
  );
});

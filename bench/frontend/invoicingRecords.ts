// Customers and invoice items of the invoicing benchmarks, drawn from a seeded random source so
// that every run builds the same records.

import type { Customer, InvoiceItem } from "../../frontend/data/invoicingTypes";

const FIRMS = ["Bäckerei", "Brauhaus", "Café", "Metzgerei", "Gasthof", "Weinhandel", "Rösterei", "Konditorei"];
const NAMES = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Becker", "Wagner", "Hoffmann"];
const CITIES = [
  ["80331", "München"],
  ["50667", "Köln"],
  ["10115", "Berlin"],
  ["20457", "Hamburg"],
  ["70173", "Stuttgart"],
] as const;

export function invoicingRecords(random: () => number) {
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];

  /** `count` customers with a firm, a contact, an address and, with `withIds`, a VAT id and every tenth a buyer reference. */
  const customers = (count: number, withIds = false): Customer[] =>
    Array.from({ length: count }, (_, index) => {
      const [postalCode, city] = pick(CITIES);
      const name = pick(NAMES);
      return {
        id: `rv-cust-${index}`,
        companyName: `${pick(FIRMS)} ${name} ${index}`,
        contactName: `Jana ${name}`,
        email: `kontakt${index}@${name.toLowerCase()}.de`,
        street: `Hauptstraße ${index % 200}`,
        postalCode,
        city,
        country: "Deutschland",
        ...(withIds ? { vatId: `DE${100000000 + index}`, buyerReference: index % 10 === 0 ? `04011000-${index}-12` : "" } : {}),
        paymentTermsDays: 14,
      };
    });

  /** One to six items with prices up to 1,000 €, most at 19 %. */
  const items = (prefix: string): InvoiceItem[] =>
    Array.from({ length: 1 + Math.floor(random() * 6) }, (_, index) => ({
      id: `rv-item-${prefix}-${index}`,
      description: "Leistung",
      quantity: 1 + Math.floor(random() * 10),
      unitPrice: Math.round(random() * 100000) / 100,
      vatRate: random() < 0.7 ? 19 : 7,
    }));

  return { pick, customers, items };
}

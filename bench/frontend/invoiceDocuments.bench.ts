// The invoicing documents of a 200-line invoice: drawing the readable PDF (fonts embedded as
// subsets), writing the Factur-X file from it, both together (target: under 500 ms warm), and the
// hand-written one-page PDF of the print pack (target: under 5 ms).
// Not part of `make test`. Run from frontend/:
//
//   TZ=Europe/Berlin npx vitest bench --run --config ../bench/frontend/vitest.config.mjs invoiceDocuments
//
// The fonts and the colour profile are read from the same files the build ships, once, as the
// page's loader keeps them for the session.

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { bench, describe } from "vitest";
import { COLOR_PROFILE_ASSET, INTER_BOLD_ASSET, INTER_REGULAR_ASSET, setDocumentAssetReader } from "../../frontend/invoicing/documentAssets";
import { renderInvoicePdf } from "../../frontend/invoicing/documentPdf";
import { writeFacturXInvoice } from "../../frontend/invoicing/facturX";
import { writeMinimalPdf } from "../../frontend/invoicing/minimalPdf";
import { customer, sender } from "../../frontend/invoicing/test-support/documentFixtures";
import type { Invoice } from "../../frontend/data/invoicingTypes";

const inter = dirname(createRequire(import.meta.url).resolve("../../frontend/node_modules/@fontsource/inter/package.json"));
const assets: Record<string, Uint8Array> = {
  [INTER_REGULAR_ASSET]: new Uint8Array(readFileSync(join(inter, "files", "inter-latin-400-normal.woff"))),
  [INTER_BOLD_ASSET]: new Uint8Array(readFileSync(join(inter, "files", "inter-latin-700-normal.woff"))),
  [COLOR_PROFILE_ASSET]: new Uint8Array(readFileSync("/usr/share/color/icc/sRGB.icc")),
};
setDocumentAssetReader(async (path) => assets[path]);
const profile = assets[COLOR_PROFILE_ASSET];

const invoice: Invoice = {
  id: "rv-inv-1",
  customerId: customer.id,
  invoiceNumber: "RE-2026-014",
  invoiceDate: "2026-03-15",
  serviceDate: "2026-03-10",
  paymentTermsDays: 14,
  status: "finalized",
  note: "",
  items: Array.from({ length: 200 }, (_, index) => ({
    id: `rv-item-${index}`,
    description: `Montage Teil ${index + 1}, Lüftungsanlage Erdgeschoss`,
    quantity: 1 + (index % 4) * 0.25,
    unitPrice: 12.34 + index / 100,
    vatRate: index % 3 === 0 ? 7 : 19,
  })),
};

let readable = new Uint8Array();

describe("invoice documents, 200 lines", () => {
  bench("readable PDF", async () => {
    readable = await renderInvoicePdf(invoice, customer, sender, { mode: "hybrid-einvoice" });
  }, { warmupIterations: 3, iterations: 20 });

  bench("Factur-X file from the readable PDF", async () => {
    if (!readable.length) readable = await renderInvoicePdf(invoice, customer, sender, { mode: "hybrid-einvoice" });
    await writeFacturXInvoice(readable, invoice, customer, sender, profile);
  }, { warmupIterations: 3, iterations: 20 });

  bench("readable PDF and Factur-X file", async () => {
    const pdf = await renderInvoicePdf(invoice, customer, sender, { mode: "hybrid-einvoice" });
    await writeFacturXInvoice(pdf, invoice, customer, sender, profile);
  }, { warmupIterations: 3, iterations: 20 });

  bench("minimal PDF of the print pack", () => {
    writeMinimalPdf(invoice, customer, sender, { mode: "hybrid-einvoice" });
  });
});

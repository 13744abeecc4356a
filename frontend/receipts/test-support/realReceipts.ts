// Real invoices and a recognised till receipt (see real/README.md for where each comes from), each
// with the fields written down by hand from the document: invoice date, gross and the VAT of each
// rate, and on the tuned part the document's own number. The parser proposes the VAT total; the
// rates show how it is made up.
import { round2 } from "../../data/money";
import { foldText } from "../supplierNames";

export interface RealReceipt {
  /** The text as the program reads it, relative to real/; a photo's or PDF's file lies beside it under the same name. */
  file: string;
  /** Words of the seller's name, any of which the proposed supplier must contain (compared folded, as whole words). */
  seller: readonly string[];
  /** ISO date. */
  date: string;
  gross: number;
  /** VAT by rate in percent, as the document states it. */
  vatByRate: Readonly<Record<number, number>>;
  /** The document is right only when left open: it states no VAT, or its figures are in another currency. */
  open?: boolean;
  /** The number the document gives itself, where its text shows it whole; absent where no number is to be read. */
  number?: string;
  /** The user's own business, named on the document as its recipient. */
  ownNames?: readonly string[];
}

/** A hosting invoice to a firm abroad: its lines carry no VAT and no VAT is stated, so it must stay open. */
const HOSTING_INVOICE: RealReceipt = {
  file: "pdf/hosting-rechnung-qualityhosting.txt", number: "30064443",
  seller: ["qualityhosting"],
  date: "2014-05-07",
  gross: 34.73,
  vatByRate: {},
  open: true,
  ownNames: ["iViveLabs"],
};

/** A cloud hosting invoice in US dollars to a firm abroad: its figures are no euros, so it must stay open. */
const HOSTING_INVOICE_IN_DOLLARS: RealReceipt = {
  file: "hosting-rechnung-aws-usd.txt", number: "42183017",
  seller: ["amazon web services"],
  date: "2014-08-03",
  gross: 4.11,
  vatByRate: {},
  open: true,
  ownNames: ["iViveLabs"],
};

export const REAL_RECEIPTS: readonly RealReceipt[] = [
  { file: "handelsrechnung-zwei-steuersaetze.txt", number: "471102", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "gutschrift-selbst-ausgestellt.txt", number: "471102", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "haftpflichtversicherung.txt", number: "01.234.567.8-2018-1", seller: ["musterhafter", "versicherungsverein"], date: "2018-12-06", gross: 59.5, vatByRate: { 0: 0 } },
  { file: "innergemeinschaftliche-lieferung.txt", number: "47110818", seller: ["global supplies"], date: "2018-10-31", gross: 2000, vatByRate: { 0: 0 } },
  { file: "mietrechnung.txt", number: "9314110911/00/M/00/N", seller: ["muster autovermietung"], date: "2018-10-01", gross: 340.96, vatByRate: { 19: 54.44 } },
  { file: "fahrkarte-nahverkehr.txt", number: "E2018092011804", seller: ["verkehrsbetriebe"], date: "2018-09-20", gross: 9, vatByRate: { 7: 0.59 } },
  { file: "heilbehandlung-steuerfrei.txt", number: "R18-31", seller: ["physiotherapeutin", "tanja tinder"], date: "2018-10-03", gross: 380, vatByRate: { 0: 0 } },
  { file: "rabatte-und-anzahlung.txt", number: "471102", seller: ["lieferant gmbh"], date: "2018-06-05", gross: 215.07, vatByRate: { 7: 9.06, 19: 12.24 } },
  { file: "rechnungskorrektur-negativ.txt", number: "RK21012345", seller: ["musterlieferant"], date: "2018-09-16", gross: -8.79, vatByRate: { 7: -0.2, 19: -0.92 } },
  { file: "reisekosten.txt", number: "280081", seller: ["lieferant gmbh"], date: "2018-07-13", gross: 230.48, vatByRate: { 7: 14.16, 19: 2.23 } },
  { file: "sachversicherung.txt", number: "00.123.456.7-2018-1", seller: ["musterhafter", "versicherungsverein"], date: "2018-04-18", gross: 1163.4, vatByRate: { 0: 0 } },
  { file: "betriebskosten-mit-anzahlung.txt", number: "471102", seller: ["grundbesitz"], date: "2018-03-05", gross: 18310.63, vatByRate: { 19: 2923.55 } },
  { file: "taxifahrt.txt", number: "TX-471102", seller: ["taxiunternehmen"], date: "2018-10-30", gross: 18.08, vatByRate: { 7: 1.18 } },
  { file: "baurechnung-elektro.txt", number: "181301674", seller: ["elektron"], date: "2018-04-25", gross: 300, vatByRate: { 19: 47.9 } },
  { file: "warenrechnung-zuschlaege.txt", number: "R87654321012345", seller: ["musterlieferant"], date: "2018-08-06", gross: 518.99, vatByRate: { 7: 8.93, 19: 61.07 } },
  { file: "kostenrechnung-energie.txt", number: "KR87654321012", seller: ["musterlieferant"], date: "2018-10-06", gross: 480.22, vatByRate: { 19: 76.67 } },
  { file: "warenrechnung-spaltensummen.txt", number: "R87654321012345", seller: ["musterlieferant"], date: "2013-08-06", gross: 518.99, vatByRate: { 7: 8.93, 19: 61.07 } },
  { file: "rechnung-werkzeug.txt", number: "42", seller: ["acme"], date: "2014-01-31", gross: 1589.8, vatByRate: { 19: 269.8 } },
  { file: "kassenbon-supermarkt-ocr.txt", seller: ["rewe"], date: "2014-12-04", gross: 0.99, vatByRate: { 7: 0.06 } },
  HOSTING_INVOICE,
  HOSTING_INVOICE_IN_DOLLARS,
];

/**
 * Till receipts scanned at 300 dpi (photos/, read by the program's own character recognition)
 * and e-invoice visualisations (pdf/) that the rules were tuned on. The PDFs' texts are the
 * documents above; they are here for the run through the receipts page.
 */
export const TUNED_RECEIPTS: readonly RealReceipt[] = [
  { file: "photos/aldi_02032020_19_02423.txt", seller: ["aldi"], date: "2020-03-02", gross: 24.23, vatByRate: { 7: 1.21, 19: 0.91 } },
  { file: "photos/aldi_18042020_11_00883.txt", seller: ["aldi"], date: "2020-04-18", gross: 8.83, vatByRate: { 7: 0.46, 19: 0.28 } },
  { file: "photos/aldi_25042020_12_01090.txt", seller: ["aldi"], date: "2020-04-25", gross: 10.9, vatByRate: { 7: 0.6, 19: 0.28 } },
  { file: "photos/aldi_28032020_17_01801.txt", seller: ["aldi"], date: "2020-03-28", gross: 18.01, vatByRate: { 7: 0.69, 19: 1.19 } },
  { file: "photos/apotheke_23042020_01_01990.txt", number: "1505289010", seller: ["delphin", "apotheke"], date: "2020-04-23", gross: 19.9, vatByRate: { 19: 3.18 } },
  { file: "photos/hornbach_23092016_03_15200.txt", seller: ["hornbach"], date: "2016-09-23", gross: 152, vatByRate: {}, open: true },
  { file: "photos/ikea_08102016_12_13439.txt", seller: ["ikea"], date: "2016-10-08", gross: 134.39, vatByRate: {}, open: true },
  { file: "photos/lidl_02032020_02_00716.txt", seller: ["lidl"], date: "2020-03-02", gross: 7.16, vatByRate: { 7: 0.47 } },
  { file: "photos/lidl_07042020_06_01569.txt", seller: ["lidl"], date: "2020-04-07", gross: 15.69, vatByRate: { 7: 0.62, 19: 0.99 } },
  { file: "photos/lidl_11042020_08_01977.txt", seller: ["lidl"], date: "2020-04-11", gross: 19.77, vatByRate: { 7: 0.58, 19: 1.75 } },
  { file: "photos/lidl_21042020_09_01706.txt", seller: ["lidl"], date: "2020-04-21", gross: 17.06, vatByRate: { 7: 0.71, 19: 0.99 } },
  { file: "photos/lidl_30042020_08_01958.txt", seller: ["lidl"], date: "2020-04-30", gross: 19.58, vatByRate: { 7: 0.84, 19: 1.07 } },
  { file: "photos/marktkauf_03042020_12_02881.txt", seller: ["marktkauf"], date: "2020-04-03", gross: 28.81, vatByRate: { 7: 0.66, 19: 2.98 } },
  { file: "photos/marktkauf_08042020_15_02742.txt", seller: ["marktkauf"], date: "2020-04-08", gross: 27.42, vatByRate: { 7: 1.64, 19: 0.37 } },
  { file: "photos/marktkauf_20042020_10_02690.txt", seller: ["marktkauf"], date: "2020-04-20", gross: 26.9, vatByRate: { 7: 0.62, 19: 2.78 } },
  { file: "photos/marktkauf_28022020_12_03198.txt", seller: ["marktkauf"], date: "2020-02-28", gross: 31.98, vatByRate: { 7: 0.52, 19: 3.83 } },
  { file: "photos/real_15042020_04_01946.txt", seller: ["real"], date: "2020-04-15", gross: 19.46, vatByRate: { 7: 0.68, 19: 1.44 } },
  { file: "photos/real_21042020_04_01207.txt", seller: ["real"], date: "2020-04-21", gross: 12.07, vatByRate: { 7: 0.79 } },
  { file: "photos/real_23032020_06_01662.txt", seller: ["real"], date: "2020-03-23", gross: 16.62, vatByRate: { 7: 1, 19: 0.21 } },
  { file: "photos/real_24042020_08_02642.txt", seller: ["real"], date: "2020-04-24", gross: 26.42, vatByRate: { 7: 1.14, 19: 1.44 } },
  { file: "photos/real_25022020_03_00547.txt", seller: ["real"], date: "2020-02-25", gross: 5.47, vatByRate: { 7: 0.36 } },
  { file: "photos/real_29042020_08_02978.txt", seller: ["real"], date: "2020-04-29", gross: 29.78, vatByRate: { 7: 0.59, 19: 3.32 } },
  { file: "photos/roller_26092016_02_05996.txt", number: "05R024747", seller: ["roller"], date: "2016-09-26", gross: 59.96, vatByRate: { 19: 9.58 } },
  { file: "photos/rossmann_27022020_01_00195.txt", number: "3226", seller: ["rossmann"], date: "2020-02-27", gross: 1.95, vatByRate: { 19: 0.31 } },
  { file: "photos/toom_04042020_03_04877.txt", seller: ["toom"], date: "2020-04-04", gross: 48.77, vatByRate: { 19: 7.79 } },
  { file: "photos/toom_06042020_01_04999.txt", seller: ["toom"], date: "2020-04-06", gross: 49.99, vatByRate: { 19: 7.98 } },
  { file: "photos/lidl_12052020_09_02351.txt", seller: ["lidl"], date: "2020-05-12", gross: 23.51, vatByRate: { 7: 0.63, 19: 2.21 } },
  { file: "photos/marktkauf_04052020_11_03620.txt", seller: ["marktkauf"], date: "2020-05-04", gross: 36.2, vatByRate: { 7: 1.92, 19: 1.09 } },
  { file: "photos/marktkauf_15052020_15_02712.txt", seller: ["marktkauf"], date: "2020-05-15", gross: 27.12, vatByRate: { 7: 1.39, 19: 0.93 } },
  { file: "photos/toom_02052020_01_01999.txt", seller: ["toom"], date: "2020-05-02", gross: 19.99, vatByRate: { 19: 3.19 } },
  { file: "photos/asiamarkt-augsburg-27092025.txt", seller: ["go asia"], date: "2025-09-27", gross: 4.46, vatByRate: { 7: 0.29 } },
  { file: "photos/rewe-center-olching-06022019.txt", number: "1963", seller: ["rewe"], date: "2019-02-06", gross: 5.87, vatByRate: { 7: 0.38 } },
  { file: "photos/penny-duesseldorf-06062015.txt", number: "1835", seller: ["penny"], date: "2015-06-06", gross: 5.03, vatByRate: { 7: 0.14, 19: 0.47 } },
  // Deposit vouchers redeemed at 19 % outweigh that rate's goods: its row of the VAT table is negative.
  { file: "photos/real-duesseldorf-05092015.txt", seller: ["real"], date: "2015-09-05", gross: 9.31, vatByRate: { 7: 0.98, 19: -0.91 } },
  // Scans of till receipts of a discounter, a drugstore and a supermarket with service counters,
  // held out at first and tuned on since. The supermarket's VAT table lost its 19 % row to a crease:
  // its one readable row is no total.
  { file: "photos/penny-duesseldorf-18102014.txt", number: "6197", seller: ["penny"], date: "2014-10-18", gross: 10.56, vatByRate: { 7: 0.34, 19: 0.86 } },
  { file: "photos/dm-duesseldorf-11122014.txt", seller: ["dm"], date: "2014-12-11", gross: 5.85, vatByRate: { 19: 0.93 } },
  { file: "photos/kaisers-duesseldorf-31082015.txt", seller: ["kaiser s", "tengelmann"], date: "2015-08-31", gross: 15.95, vatByRate: { 7: 0.8, 19: 0.6 } },
  // Phone photos that cut the receipt off above its VAT table (and the second one above its date):
  // no VAT stands on them, so they are right only when left open.
  { file: "photos/rewe-city-augsburg-27092025.txt", seller: ["rewe"], date: "2025-09-27", gross: 1.49, vatByRate: {}, open: true },
  { file: "photos/asiamarkt-taihy-augsburg.txt", seller: ["asia markt"], date: "", gross: 17.45, vatByRate: {}, open: true },
  // Held out at first and measured there, then moved here to work on its seller: a screenshot of the
  // shop's app receipt, from the half year of the lowered rates (5 % for 7 %).
  { file: "photos/lidl-plus-ebon-hannover.txt", seller: ["lidl"], date: "2020-08-13", gross: 1.04, vatByRate: { 5: 0.05 } },
];

/**
 * Supermarket till receipts sent as PDF by the shop (an e-receipt with a text layer), of the tuned
 * part: a card payment slip printed inside the receipt, deposit returns, staff discounts, coupons
 * booked as negative VAT rows, a second page.
 */
export const TUNED_RECEIPT_PDFS: readonly RealReceipt[] = [
  { file: "pdf/kassenbon-rewe-koeln-13012020.txt", number: "933", seller: ["rewe"], date: "2020-01-13", gross: 13.05, vatByRate: { 7: 0.8, 19: 0.14 } },
  { file: "pdf/kassenbon-rewe-koeln-07122019.txt", number: "2399", seller: ["rewe"], date: "2019-12-07", gross: 50.27, vatByRate: { 7: 2.72, 19: 1.38 } },
  // The coupons' rows lower the VAT of each rate: 2,23 - 0,12 at 7 % and 0,86 - 0,05 at 19 %.
  { file: "pdf/kassenbon-rewe-koeln-11082023.txt", number: "558", seller: ["rewe", "kerstin mustermann"], date: "2023-08-11", gross: 37.36, vatByRate: { 7: 2.11, 19: 0.81 } },
  // The payment slip inside says 01.01.2020, the till's own line 12.01.2020 (the publisher changed
  // the dates when anonymising): the till's line is the receipt's date.
  { file: "pdf/kassenbon-rewe-duplikat-payback.txt", number: "9999", seller: ["rewe"], date: "2020-01-12", gross: 8.62, vatByRate: { 7: 0.58, 19: -0.04 } },
  { file: "pdf/kassenbon-rewe-waage-eccash.txt", number: "1234", seller: ["rewe"], date: "2020-01-01", gross: 11, vatByRate: { 7: 0.72 } },
  { file: "pdf/kassenbon-rewe-aachen-bar.txt", number: "1617", seller: ["rewe"], date: "2025-05-06", gross: 6.85, vatByRate: { 7: 0.45 } },
  // Held out at first and measured there, then moved here to work on its seller: a bookshop's receipt
  // whose card slip names the firm behind the shop, its legal form on a line of its own.
  { file: "pdf/kassenbon-buchhandlung-aachen.txt", seller: ["thalia", "mayersche"], date: "2025-05-12", gross: 14.99, vatByRate: { 7: 0.98 } },
];

/**
 * Service invoices of the tuned part, sent as PDF: a hotel bill with room and breakfast at two rates
 * (once with the text layer its publisher's recognition laid over the scan, once a scan without
 * one), a craftsman's solar installation at the 0 % rate, a project's final invoice after a
 * prepayment and a small business's invoice without VAT.
 */
export const TUNED_SERVICE_PDFS: readonly RealReceipt[] = [
  { file: "pdf/hotelrechnung-berlin-11102025.txt", number: "201851853", seller: ["immobiliengesellschaft"], date: "2025-10-11", gross: 184, vatByRate: { 7: 11.12, 19: 2.24 } },
  { file: "pdf/hotelrechnung-berlin-scan-11072018.txt", number: "201851853", seller: ["immobiliengesellschaft"], date: "2018-07-11", gross: 184, vatByRate: { 7: 11.12, 19: 2.24 } },
  { file: "pdf/handwerkerrechnung-photovoltaik.txt", number: "471102", seller: ["handwerker gmbh"], date: "2024-11-15", gross: 3273, vatByRate: { 0: 0 } },
  // The total of the invoice, before the prepayment of 11.900,00 that leaves 11.900,00 to pay.
  { file: "pdf/projektabschlussrechnung.txt", number: "47110819", seller: ["lieferant gmbh"], date: "2025-11-15", gross: 23800, vatByRate: { 19: 3800 } },
  { file: "pdf/kleinunternehmerrechnung.txt", number: "123", seller: ["test company"], date: "2025-06-03", gross: 1, vatByRate: { 0: 0 } },
  // A magazine subscription's invoice in the layout of a public body's invoice viewer; its seller is
  // named by the publisher's placeholder "[Seller name]".
  { file: "pdf/zeitschriften-abo-rechnung.txt", number: "123456XX", seller: ["seller name"], date: "2016-04-04", gross: 336.9, vatByRate: { 7: 22.04 } },
  // Visualisations of goods invoices whose seller, buyer and delivery address stand as labelled
  // fields: a tool with its serial number, a customer's set of fall-protection goods, goods with
  // their origin and customs numbers.
  { file: "pdf/maschinen-seriennummer-rechnung.txt", number: "6069999999", seller: ["lieferant gmbh"], date: "2026-05-02", gross: 151.84, vatByRate: { 19: 24.24 } },
  { file: "pdf/fallschutz-set-rechnung.txt", number: "9099999999", seller: ["lieferant gmbh"], date: "2026-10-31", gross: 53550, vatByRate: { 19: 8550 } },
  { file: "pdf/warenrechnung-herkunftsland.txt", number: "6069999999", seller: ["musterlieferant"], date: "2026-04-10", gross: 636.71, vatByRate: { 19: 101.66 } },
];

/**
 * Bills of service and software firms to a German firm (the user's own, named on them as the
 * recipient), of the tuned part: an agency's invoice at 19 %, bills from Ireland under the reverse
 * charge, bills in US dollars, and bills that state no VAT at all (right only when left open).
 * Those kept without their PDF named private persons; only their page lines are here.
 */
export const TUNED_BOUGHT_SERVICES: readonly RealReceipt[] = [
  { file: "pdf/agentur-rechnung-reichenschwand.txt", number: "02581", seller: ["medienpilot"], date: "2023-07-04", gross: 119, vatByRate: { 19: 19 }, ownNames: ["SimFin"] },
  { file: "pdf/stellenanzeigen-rechnung-irland.txt", number: "67389368", seller: ["indeed"], date: "2022-08-31", gross: 80.65, vatByRate: { 0: 0 }, ownNames: ["SimFin"] },
  { file: "pdf/terminbuchung-abo-usd.txt", number: "3189846", seller: ["calendly"], date: "2022-09-13", gross: 144, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "pdf/cloud-buerosoftware-reverse-charge.txt", number: "4836212534", seller: ["google"], date: "2023-10-31", gross: 83.2, vatByRate: { 0: 0 }, ownNames: ["SimFin"] },
  { file: "pdf/nutzeranalyse-abo-niederlande.txt", seller: ["squeaky"], date: "2023-04-29", gross: 23, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "pdf/onboarding-software-usd.txt", seller: ["userpilot"], date: "2022-12-21", gross: 299, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  // Charged in US dollars; the euro column is printed "for reference only".
  { file: "pdf/seo-werkzeug-usd.txt", number: "XZZ5672cdf32cf60900LFNLZ7EASNE4T", seller: ["semrush"], date: "2023-04-23", gross: 119.95, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "pdf/freelancer-plattform-rechnung.txt", number: "FI15636047324", seller: ["fiverr"], date: "2023-03-04", gross: 208.13, vatByRate: {}, open: true, ownNames: ["SimFin"] },
];

/** PDFs of the tuned part that go through the receipts page: the invoices' texts are documents of REAL_RECEIPTS. */
export const TUNED_PDFS: readonly RealReceipt[] = [
  { file: "pdf/zugferd_2p0_EN16931_Einfach.txt", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "pdf/zugferd_2p0_EN16931_Miete.txt", seller: ["muster autovermietung"], date: "2018-10-01", gross: 340.96, vatByRate: { 19: 54.44 } },
  { file: "pdf/zugferd_2p0_EN16931_Physiotherapeut.txt", seller: ["physiotherapeutin", "tanja tinder"], date: "2018-10-03", gross: 380, vatByRate: { 0: 0 } },
  { file: "pdf/zugferd_2p0_BASIC_Taxifahrt.txt", seller: ["taxiunternehmen"], date: "2018-10-30", gross: 18.08, vatByRate: { 7: 1.18 } },
  { file: "pdf/zugferd_2p0_EN16931_OEPNV.txt", seller: ["verkehrsbetriebe"], date: "2018-09-20", gross: 9, vatByRate: { 7: 0.59 } },
  { file: "pdf/zugferd_2p0_EN16931_Elektron.txt", seller: ["elektron"], date: "2018-04-25", gross: 300, vatByRate: { 19: 47.9 } },
  HOSTING_INVOICE,
  ...TUNED_RECEIPT_PDFS,
  ...TUNED_SERVICE_PDFS,
  ...TUNED_BOUGHT_SERVICES,
];

/**
 * The held-out part: looked at only to measure, never to tune the rules. Till receipts of other
 * days and shops (uncropped scans), an electronics chain, a drugstore, petrol stations, a hosting
 * invoice addressed to the user's own firm, e-invoice visualisations of other kinds, a bookshop
 * receipt, a scanned mail-order invoice to Austria with its 20 % VAT, supermarket receipts sent as
 * PDF (one returning only a deposit), a booking aid that is no invoice, and an invoice viewer's
 * renderings of a craftsman's invoice and a service bill. A document moves to the tuned part once
 * its reading is worked on, after it was measured here.
 */
export const HELD_OUT_RECEIPTS: readonly RealReceipt[] = [
  { file: "heldout/aldi_16052020_15_01416.txt", seller: ["aldi"], date: "2020-05-16", gross: 14.16, vatByRate: { 7: 0.44, 19: 1.19 } },
  { file: "heldout/aldi_19052020_10_01133.txt", seller: ["aldi"], date: "2020-05-19", gross: 11.33, vatByRate: { 7: 0.76, 19: -0.04 } },
  { file: "heldout/dm_18052020_03_00355.txt", seller: ["dm"], date: "2020-05-18", gross: 3.55, vatByRate: { 7: 0.18, 19: 0.14 } },
  { file: "heldout/kaufland_14052020_04_01378.txt", seller: ["kaufland"], date: "2020-05-14", gross: 13.78, vatByRate: { 19: 2.2 } },
  { file: "heldout/marktkauf_18052020_12_02384.txt", seller: ["marktkauf"], date: "2020-05-18", gross: 23.84, vatByRate: { 7: 1.24, 19: 0.78 } },
  { file: "heldout/mediamarkt_19052020_01_22500.txt", seller: ["media markt", "hifi elektro", "hifi elektr"], date: "2020-05-19", gross: 225, vatByRate: { 19: 35.92 } },
  { file: "heldout/mediamarkt_31012019_01_15500.txt", seller: ["media markt", "hifi elektro", "hifi elektr"], date: "2019-01-31", gross: 155, vatByRate: { 19: 24.75 } },
  { file: "heldout/rossmann_20052020_03_01733.txt", seller: ["rossmann"], date: "2020-05-20", gross: 17.33, vatByRate: { 7: 0.12, 19: 2.47 } },
  { file: "heldout/saturn_08092017_112900.txt", seller: ["saturn"], date: "2017-09-08", gross: 1129, vatByRate: { 19: 180.26 } },
  { file: "heldout/saturn_11022020_02_11498.txt", seller: ["saturn"], date: "2020-02-11", gross: 114.98, vatByRate: { 19: 18.36 } },
  { file: "heldout/saturn_15022020_01_05999.txt", seller: ["saturn"], date: "2020-02-15", gross: 59.99, vatByRate: { 19: 9.58 } },
  { file: "heldout/saturn_20052020_02_09986.txt", seller: ["saturn"], date: "2020-05-20", gross: 99.86, vatByRate: { 19: 15.95 } },
  { file: "heldout/tanke_07092018_01_03400.txt", seller: ["westfalen"], date: "2018-09-07", gross: 34, vatByRate: { 19: 5.43 } },
  { file: "heldout/tanke_07092018_01_03935.txt", seller: ["auto"], date: "2018-09-07", gross: 39.35, vatByRate: { 19: 6.28 } },
  { file: "heldout/hosting-rechnung-hetzner.txt", seller: ["hetzner"], date: "2016-01-19", gross: 104, vatByRate: { 19: 16.61 }, ownNames: ["Usegroup"] },
  { file: "heldout/zugferd_2p0_EN16931_Kraftfahrversicherung_Bruttopreise.txt", seller: ["musterhafter", "versicherungsverein"], date: "2018-03-11", gross: 220, vatByRate: { 0: 0 } },
  { file: "heldout/zugferd_2p0_EN16931_1_Teilrechnung.txt", seller: ["lieferant gmbh"], date: "2018-06-05", gross: 197.65, vatByRate: { 7: 7.91, 19: 12.25 } },
  { file: "heldout/zugferd_2p0_EN16931_2_Teilrechnung.txt", seller: ["lieferant gmbh"], date: "2018-06-13", gross: 23.54, vatByRate: { 7: 1.54 } },
  { file: "heldout/zugferd_2p0_EN16931_AbweichenderZahlungsempf.txt", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "heldout/zugferd_2p0_EN16931_SEPA_Prenotification.txt", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 529.87, vatByRate: { 7: 19.25, 19: 37.62 } },
  { file: "heldout/zugferd_2p0_EN16931_ElektronischeAdresse.txt", seller: ["muster autovermietung"], date: "2018-10-01", gross: 340.96, vatByRate: { 19: 54.44 } },
  { file: "heldout/zugferd_2p0_EN16931_RechnungsUebertragung.txt", seller: ["muster autovermietung"], date: "2018-10-01", gross: 340.96, vatByRate: { 19: 54.44 } },
  { file: "heldout/zugferd_2p0_EXTENDED_Fremdwaehrung.txt", seller: ["rohstoff"], date: "2018-10-31", gross: 1021.91, vatByRate: { 19: 163.16 }, open: true },
  { file: "heldout/zugferd_2p0_EXTENDED_InnergemeinschLieferungMehrereBestellungen.txt", seller: ["global supplies"], date: "2018-10-31", gross: 2000, vatByRate: { 0: 0 } },
  { file: "heldout/marktkauf_06052020_13_02008.txt", seller: ["marktkauf"], date: "2020-05-06", gross: 20.08, vatByRate: { 7: 1.08, 19: 0.57 } },
  { file: "heldout/mediamarkt_14052020_03900.txt", seller: ["media markt", "hifi elektro", "hifi elektr"], date: "2020-05-14", gross: 39, vatByRate: { 19: 6.23 } },
  { file: "heldout/thalia_06052020_01_04990.txt", seller: ["thalia"], date: "2020-05-06", gross: 49.9, vatByRate: { 7: 3.26 } },
  { file: "heldout/kassenbon-rewe-koeln-17012020.txt", seller: ["rewe"], date: "2020-01-17", gross: 56.27, vatByRate: { 7: 2.45, 19: 3 } },
  { file: "heldout/kassenbon-rewe-koeln-24032023.txt", seller: ["rewe"], date: "2023-03-24", gross: 36.9, vatByRate: { 7: 1.9, 19: 1.25 } },
  { file: "heldout/kassenbon-rewe-leergut.txt", seller: ["rewe"], date: "2020-01-01", gross: -0.25, vatByRate: { 19: -0.04 } },
  { file: "heldout/kassenbon-rewe-aachen-karte.txt", seller: ["rewe"], date: "2025-05-07", gross: 19.29, vatByRate: { 7: 0.75, 19: 1.26 } },
  { file: "heldout/aldi-sued-augsburg-27092025.txt", seller: ["aldi"], date: "2025-09-27", gross: 16.64, vatByRate: { 7: 0.97, 19: 0.29 } },
  { file: "heldout/zugferd_2p0_MINIMUM.txt", seller: ["lieferant gmbh"], date: "2018-03-05", gross: 235.62, vatByRate: { 19: 37.62 } },
  {
    file: "heldout/versandhandel-rechnung-oesterreich.txt",
    seller: ["amazon"],
    date: "2014-06-04",
    gross: 35.24,
    vatByRate: { 20: 5.87 },
    ownNames: ["iViveLabs"],
  },
  // A builder's two instalment invoices and the final invoice that sets off the instalments paid:
  // each document's total with its VAT, not the amount left to pay.
  { file: "heldout/bau-abschlagsrechnung-1.txt", seller: ["musterbetrieb"], date: "2025-05-30", gross: 4284, vatByRate: { 19: 684 } },
  { file: "heldout/bau-abschlagsrechnung-2.txt", seller: ["musterbetrieb"], date: "2025-06-06", gross: 15291.5, vatByRate: { 19: 2441.5 } },
  { file: "heldout/bau-schlussrechnung.txt", seller: ["musterbetrieb"], date: "2025-06-30", gross: 16779, vatByRate: { 19: 2679 } },
  { file: "heldout/auslandslieferung-steuerbefreit.txt", seller: ["musterlieferant"], date: "2025-01-31", gross: 465, vatByRate: { 0: 0 } },
  // A French internet provider's monthly bill (20 % VAT), kept as its page lines only.
  { file: "heldout/telekom-rechnung-frankreich.txt", seller: ["free"], date: "2015-07-02", gross: 29.99, vatByRate: { 20: 5 } },
  // A phone photo that ends below the total: neither the date nor the VAT table is on it.
  { file: "heldout/edeka-augsburg-genussmarkt.txt", seller: ["hillenbrand", "edeka"], date: "", gross: 44.9, vatByRate: {}, open: true },
  // Two invoices in the layout of a public body's invoice viewer: a craftsman's invoice after a
  // payment of 10.000,00 on account (the invoice's total, not the 4.918,84 left to pay), and a
  // service bill collected by direct debit whose seller is the placeholder "[Seller name]".
  { file: "heldout/handwerker-rechnung-mit-anzahlung.txt", seller: ["m meier handwerk"], date: "2019-05-15", gross: 14918.84, vatByRate: { 19: 2382 } },
  { file: "heldout/kundencenter-rechnung-lastschrift.txt", seller: ["seller name"], date: "2019-05-15", gross: 32.99, vatByRate: { 19: 5.27 } },
  // Visualisations of goods invoices: one invoice for three orders at 7 and 19 %, an IT firm's
  // hardware with its parts as sub-lines, a coffee set whose parts carry 7 and 19 %.
  { file: "heldout/sammelrechnung-drei-bestellungen.txt", seller: ["lieferant gmbh"], date: "2026-08-27", gross: 655.38, vatByRate: { 7: 2.65, 19: 98.18 } },
  { file: "heldout/hardware-rechnung-systemhaus.txt", seller: ["musterbetrieb systemhaus"], date: "2026-05-30", gross: 1785, vatByRate: { 19: 285 } },
  { file: "heldout/kaffee-set-rechnung.txt", seller: ["musterbetrieb kaffee"], date: "2026-05-30", gross: 235.44, vatByRate: { 7: 12.6, 19: 6.84 } },
  // Bills of service and software firms to a German firm, held out before any reader ran: a consent
  // service's invoice from Bonn at 19 %, an Austrian firm's and a Polish firm's bills under the
  // reverse charge, bills in US dollars (one of them with a text layer whose letters cannot be read).
  { file: "heldout/cookie-dienst-rechnung-bonn.txt", seller: ["papoo", "ccm19"], date: "2023-11-01", gross: 202.8, vatByRate: { 19: 32.38 }, ownNames: ["SimFin"] },
  { file: "heldout/cms-abo-rechnung-linz.txt", seller: ["storyblok"], date: "2023-04-13", gross: 99, vatByRate: { 0: 0 }, ownNames: ["SimFin"] },
  { file: "heldout/stellenboerse-rechnung-polen.txt", seller: ["swissdev"], date: "2022-09-27", gross: 390, vatByRate: { 0: 0 }, ownNames: ["SimFin"] },
  { file: "heldout/wiki-software-usd.txt", seller: ["atlassian"], date: "2022-12-28", gross: 47.9, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "heldout/vorlese-software-usd.txt", seller: ["naturalsoft", "naturalreaders"], date: "2023-04-16", gross: 19, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "heldout/webhosting-rechnung-usd.txt", seller: ["netlify"], date: "2023-11-13", gross: 75.87, vatByRate: {}, open: true, ownNames: ["SimFin"] },
  { file: "heldout/projektplanung-abo-usd.txt", seller: ["teamgantt"], date: "2023-05-11", gross: 48, vatByRate: {}, open: true, ownNames: ["SimFin"] },
];

/** A receipt as the app stores it, in the fields compared with a real receipt's. */
export interface StoredReceiptFigures {
  fileName?: string;
  supplier: string;
  source?: string;
  invoiceDate?: string;
  grossAmount: number;
  vatAmount: number;
}

/** The VAT of all rates of a real receipt. */
export function vatOf(receipt: RealReceipt): number {
  return round2(Object.values(receipt.vatByRate).reduce((sum, value) => sum + value, 0));
}

/** The seller is right when it holds one of the expected names as whole words. */
export function sellerIsRight(supplier: string | undefined, receipt: RealReceipt): boolean {
  const folded = ` ${foldText(supplier ?? "")} `;
  return receipt.seller.some((name) => folded.includes(` ${foldText(name)} `));
}

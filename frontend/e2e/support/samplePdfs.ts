// PDFs made for the reading tests and the benchmark: a clean two-page invoice of a bakery, and a
// bank statement laid out in columns, with the bookings it holds. Drawn with pdf-lib in Helvetica.
import { PDFDocument, StandardFonts, type PDFFont, type PDFPage } from "pdf-lib";

function lines(page: PDFPage, font: PDFFont, rows: ReadonlyArray<readonly [number, number, string]>, size = 10) {
  for (const [x, y, text] of rows) page.drawText(text, { x, y, size, font });
}

/** Right-aligned at `right`. */
function amount(page: PDFPage, font: PDFFont, right: number, y: number, text: string) {
  page.drawText(text, { x: right - font.widthOfTextAtSize(text, 10), y, size: 10, font });
}

/** A clean two-page invoice of a bakery: the sender and items on page 1, the totals on page 2. */
export async function bakeryInvoice(): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  const first = pdf.addPage([595, 842]);
  lines(first, bold, [[50, 780, "Bäckerei Schmidt GmbH"]], 14);
  lines(first, font, [
    [50, 762, "Lindenstraße 12, 80331 München"],
    [50, 700, "Rechnung Nr. RE-2026-0311"],
    [380, 700, "Rechnungsdatum: 11.03.2026"],
    [50, 660, "Pos."],
    [90, 660, "Artikel"],
    [50, 640, "1"],
    [90, 640, "Brotkorb Büro-Frühstück"],
    [50, 622, "2"],
    [90, 622, "Kuchenplatte Besprechung"],
  ]);
  amount(first, font, 540, 660, "Betrag");
  amount(first, font, 540, 640, "60,00 €");
  amount(first, font, 540, 622, "40,00 €");
  const second = pdf.addPage([595, 842]);
  lines(second, font, [
    [50, 780, "Nettobetrag"],
    [50, 762, "USt 19 %"],
  ]);
  lines(second, bold, [[50, 744, "Gesamtbetrag"]]);
  amount(second, font, 540, 780, "100,00 €");
  amount(second, font, 540, 762, "19,00 €");
  amount(second, bold, 540, 744, "119,00 €");
  return pdf.save();
}

export const statementBookings = [
  { date: "2026-03-02", amount: -89.9, lines: ["SEPA-Lastschrift", "Stadtwerke Lindhagen GmbH", "Abschlag Strom März"], shown: "89,90-" },
  { date: "2026-03-03", amount: -23.45, lines: ["Kartenzahlung girocard", "Bäckerei Kornblume"], shown: "23,45-" },
  { date: "2026-03-05", amount: 1190, lines: ["Gutschrift", "Wirtshaus Zur Linde OHG", "RE 2026-0042 Catering"], shown: "1.190,00+" },
  { date: "2026-03-09", amount: -640, lines: ["Dauerauftrag", "Hausverwaltung Ahorn KG", "Miete Lager März"], shown: "640,00-" },
  { date: "2026-03-12", amount: 2380, lines: ["Überweisung", "Hofladen Sonnenwiese e.K."], shown: "2.380,00+" },
];

/**
 * A bank statement laid out in columns as banks print them, and drawn column by column: every
 * booking date first, then the value dates, the texts and the amounts, so that the order in the
 * file is not the order on the page.
 */
export async function columnStatement(): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([595, 842]);
  lines(page, font, [
    [50, 790, "Kreissparkasse Sankt Ilgenau"],
    [50, 772, "Kontoauszug 3/2026 Blatt 1"],
    [50, 754, "IBAN DE55 7605 0999 4711 0815 00"],
    [50, 720, "Buchungstag"],
    [120, 720, "Wert"],
    [190, 720, "Vorgang"],
  ]);
  amount(page, font, 540, 720, "Betrag EUR");
  const rows: number[] = [];
  let y = 696;
  for (const booking of statementBookings) {
    rows.push(y);
    y -= 16 * booking.lines.length + 8;
  }
  const german = (iso: string) => iso.split("-").reverse().join(".");
  statementBookings.forEach((booking, index) => lines(page, font, [[50, rows[index], german(booking.date)]]));
  statementBookings.forEach((booking, index) => lines(page, font, [[120, rows[index], german(booking.date)]]));
  statementBookings.forEach((booking, index) =>
    lines(page, font, booking.lines.map((line, at) => [190, rows[index] - 16 * at, line] as const)),
  );
  statementBookings.forEach((booking, index) => amount(page, font, 540, rows[index], booking.shown));
  return pdf.save();
}

/**
 * The same bookings with debit, credit and balance columns, the bookings' first lines in bold and
 * the further ones smaller: a reader that follows text flows rather than lines takes the amount
 * columns for blocks of their own.
 */
export async function ledgerStatement(): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  const page = pdf.addPage([595, 842]);
  const right = (text: string, at: number, y: number) => page.drawText(text, { x: at - font.widthOfTextAtSize(text, 9), y, size: 9, font });
  const german = (iso: string) => iso.split("-").reverse().join(".");
  page.drawText("Kontoauszug 3/2026", { x: 50, y: 790, size: 12, font: bold });
  let y = 720;
  let balance = 1000;
  for (const booking of statementBookings) {
    page.drawText(german(booking.date), { x: 40, y, size: 9, font });
    page.drawText(german(booking.date).slice(0, 6), { x: 95, y, size: 9, font });
    booking.lines.forEach((line, at) =>
      page.drawText(line, { x: 130, y: y - at * 12, size: at === 0 ? 9 : 7.5, font: at === 0 ? bold : font }),
    );
    right(booking.shown.replace(/[+-]$/, ""), booking.amount < 0 ? 430 : 500, y);
    balance += booking.amount;
    right(balance.toFixed(2).replace(".", ","), 560, y);
    y -= booking.lines.length * 12 + 10;
  }
  return pdf.save();
}

// Runs inside the page under test (the desktop window or a served page): reads a PDF by both of the
// front end's roads, the host's text layer (extract_pdf_text, through `extractFileText` where a host
// is there) and the renderer's page lines in this page, and parses a text as a receipt and as a
// bank statement. Built into one script by `pdfRoadsScript()`.
import { base64ToBytes } from "../../data/base64";
import { parseReceiptText } from "../../receipts/receiptParser";
import { extractFileText, readRendererText } from "../../documents/textExtraction";
import { readStatementRows } from "../../statements/statementParser";

const roads = {
  /** The text layer as the PDF road gives it; in the window and the serve mode that is the host's. */
  hostText: (base64: string, name: string) =>
    extractFileText({ bytes: base64ToBytes(base64), type: "application/pdf", name }, { ocrScannedPdf: false }),
  /** The renderer's page lines, as a page outside the window reads the PDF. */
  browserText: (base64: string) => readRendererText(base64ToBytes(base64)),
  receipt(text: string) {
    const { supplier, invoiceDate, invoiceNumber, vatRate, grossAmount, netAmount, vatAmount } = parseReceiptText(text);
    return { supplier, invoiceDate, invoiceNumber, vatRate, grossAmount, netAmount, vatAmount };
  },
  bookings: (text: string) => readStatementRows(text).flatMap((row) => (row.parsed ? [row.parsed] : [])),
};

export type PdfRoads = typeof roads;

(window as unknown as { __tolmekPdfRoads: PdfRoads }).__tolmekPdfRoads = roads;

// The one road by which a received e-invoice's XML becomes figures for the receipt import: XML
// text in, the reader's result out. Until the invoicing module's reader is joined here, every text
// gets the "unknown" result, so an XML file is stored as an open receipt and nothing is lost.

export interface EInvoiceIssue {
  severity: "error" | "warning";
  field: string;
  message: string;
}

/** A received UBL invoice or credit note, read into a few header figures. */
export interface ReceivedEInvoice {
  format: "xrechnung-ubl" | "xrechnung-credit-note-ubl" | "unknown";
  invoiceNumber?: string;
  invoiceDate?: string;
  sellerName?: string;
  buyerName?: string;
  buyerReference?: string;
  netAmount?: number;
  vatAmount?: number;
  grossAmount?: number;
  currency: "EUR";
  lineCount: number;
  issues: EInvoiceIssue[];
}

/** The figures of a received e-invoice's XML. */
export function readReceivedEInvoice(_xml: string): ReceivedEInvoice {
  return {
    format: "unknown",
    currency: "EUR",
    lineCount: 0,
    issues: [{ severity: "error", field: "Format", message: "Keine UBL-XRechnung oder UBL-Gutschrift erkannt." }],
  };
}

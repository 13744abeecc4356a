// The one road by which a received e-invoice's XML becomes figures for the receipt import: the
// invoicing module's UBL reader, XML text in, the header figures (or its "unknown" result) out. The
// import reads in turns, so that a large file does not hold up the page.

export {
  readUblInvoiceInTurns as readReceivedEInvoice,
  needsReview as eInvoiceNeedsReview,
  MAX_EINVOICE_BYTES,
  EINVOICE_TOO_LARGE_MESSAGE,
  type ReceivedEInvoice,
} from "../documents/ublReader";

// The cancellations of the month: the cancelled invoices and the cancelled e-credit notes with
// their cancellation documents.

import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import type { Period } from "../../data/types";
import { creditNoteGross, invoiceGross } from "../creditNotes";
import type { InvoiceOperations } from "../invoiceOperations";
import { creditNoteDate, creditNoteStatus, isInPeriod } from "../invoicingRules";
import type { Customer, Invoice, InvoicingData } from "../../data/invoicingTypes";
import { IconButton, RowIcon } from "./RowIcons";
import { InvoicingPanel } from "./widgets";

export function CancellationsPanel({ data, activePeriod, ops }: {
  data: InvoicingData;
  activePeriod: Period | null;
  ops: InvoiceOperations;
}) {
  const periodLabel = activePeriod?.label;
  const cancelledInvoices = data.invoices.filter((invoice) => invoice.status === "cancelled" && invoice.cancellationDate && isInPeriod(invoice.cancellationDate, activePeriod));
  const cancelledNotes = data.creditNotes.filter((note) => creditNoteStatus(note) === "cancelled" && isInPeriod(creditNoteDate(note, data.invoices), activePeriod));
  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);
  const invoiceOf = (invoiceId: string): Invoice | undefined => data.invoices.find((invoice) => invoice.id === invoiceId);

  return (
    <InvoicingPanel title="Stornos">
      <p className="rv-eyebrow">Stornierungen</p>
      {cancelledInvoices.length === 0 && cancelledNotes.length === 0 ? (
        <p className="rv-empty">Keine Stornierung in {periodLabel ?? "diesem Monat"}.</p>
      ) : (
        <>
          <h3 className="rv-subtitle">Stornierte Rechnungen</h3>
          <div className="rv-table-scroll">
            <table className="rv-table">
              <thead>
                <tr>
                  <th>Storno</th>
                  <th>Datum</th>
                  <th>Originalrechnung</th>
                  <th>Kunde</th>
                  <th>Betrag</th>
                  <th>Grund</th>
                  <th>Status</th>
                  <th>Aktion</th>
                </tr>
              </thead>
              <tbody>
                {cancelledInvoices.map((invoice) => (
                  <tr key={invoice.id} aria-label={`Storno ${invoice.cancellationNumber}`}>
                    <td className="rv-strong">{invoice.cancellationNumber}</td>
                    <td>{formatGermanDate(invoice.cancellationDate)}</td>
                    <td>{invoice.invoiceNumber}</td>
                    <td>{customerOf(invoice.customerId)?.companyName || "Kunde fehlt"}</td>
                    <td className="rv-strong">-{formatEuro(invoiceGross(invoice))}</td>
                    <td>{invoice.cancellationReason}</td>
                    <td>
                      <span className="rv-badge rv-status-cancelled">
                        <RowIcon name="lock" /> Storniert
                      </span>
                    </td>
                    <td>
                      <div className="rv-actions">
                        <IconButton glyph="eye" title="Stornorechnung anzeigen" onClick={() => ops.previewCancellation(invoice)} />
                        <IconButton glyph="printer" title="Stornorechnung als PDF speichern" onClick={() => ops.saveCancellationPdf(invoice)} />
                        <IconButton
                          glyph="history"
                          title="Änderungsverlauf der Stornorechnung anzeigen"
                          onClick={() => ops.showInvoiceHistory(invoice)}
                        />
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <hr className="rv-rule" />
          <h3 className="rv-subtitle">Stornierte E-Gutschriften</h3>
          <div className="rv-table-scroll">
            <table className="rv-table">
              <thead>
                <tr>
                  <th>Storno</th>
                  <th>Datum</th>
                  <th>Original E-Gutschrift</th>
                  <th>Ausgangsrechnung</th>
                  <th>Kunde</th>
                  <th>Betrag</th>
                  <th>Grund</th>
                  <th>Aktion</th>
                </tr>
              </thead>
              <tbody>
                {cancelledNotes.map((note) => {
                  const invoice = invoiceOf(note.invoiceId);
                  return (
                    <tr key={note.id} aria-label={`Storno ${note.cancellationNumber ?? note.creditNoteNumber}`}>
                      <td className="rv-strong">{note.cancellationNumber || "-"}</td>
                      <td>{note.cancellationDate ? formatGermanDate(note.cancellationDate) : "-"}</td>
                      <td>{note.creditNoteNumber}</td>
                      <td>{invoice?.invoiceNumber ?? "Rechnung fehlt"}</td>
                      <td>{customerOf(invoice?.customerId)?.companyName || "Kunde fehlt"}</td>
                      <td className="rv-strong">-{formatEuro(creditNoteGross(note))}</td>
                      <td>{note.cancellationReason}</td>
                      <td>
                        <div className="rv-actions">
                          <IconButton glyph="eye" title="Storno zur E-Gutschrift anzeigen" onClick={() => ops.previewNoteCancellation(note)} />
                          <IconButton
                            glyph="printer"
                            title="Storno zur E-Gutschrift als PDF speichern"
                            onClick={() => ops.saveCreditNoteCancellationPdf(note)}
                          />
                          <IconButton
                            glyph="history"
                            title="Änderungsverlauf der stornierten E-Gutschrift"
                            onClick={() => ops.showCreditNoteHistory(note)}
                          />
                        </div>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}
    </InvoicingPanel>
  );
}

// The invoice list of the month: the search and the rows with their outputs, status buttons,
// deletion, history and cancellation request.

import { useMemo, useState } from "react";
import { addDays, effectiveInvoiceStatus } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import { invoiceGross } from "../creditNotes";
import { searchInvoices } from "../invoiceList";
import type { InvoiceOperations } from "../invoiceOperations";
import { invoiceHistory } from "../invoicingData";
import { isDraftInvoice, isIssuedInvoice } from "../invoicingRules";
import type { Customer, Invoice, InvoicingData } from "../../data/invoicingTypes";
import { IconButton, RowIcon } from "./RowIcons";
import { InvoicingPanel, ListSearch, StatusBadge } from "./widgets";

export function InvoiceListPanel({ data, monthInvoices, periodLabel, ops }: {
  data: InvoicingData;
  /** The invoices of the active month, newest first. */
  monthInvoices: Invoice[];
  periodLabel: string | undefined;
  ops: InvoiceOperations;
}) {
  const [search, setSearch] = useState("");
  const shownInvoices = useMemo(() => searchInvoices(monthInvoices, data.customers, search), [monthInvoices, data.customers, search]);
  const now = new Date();
  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);

  return (
    <InvoicingPanel title="Rechnungsliste">
      <div className="rv-panel-row">
        <p className="rv-muted">Rechnungen für {periodLabel ?? "den aktiven Monat"} anlegen, bearbeiten, versenden und als bezahlt markieren.</p>
        <div className="rv-actions">
          <button type="button" className="rv-button rv-button-ghost" onClick={() => ops.update({ templateOpen: true })}>
            E-Mail-Text
          </button>
          <button type="button" className="rv-button" onClick={ops.newInvoice}>
            Neue Rechnung
          </button>
        </div>
      </div>
      <ListSearch
        id="invoice-search"
        label="Rechnungen suchen"
        value={search}
        placeholder="Rechnungsnummer, Kunde, Betrag oder Datum suchen..."
        onChange={setSearch}
        found={`${shownInvoices.length} von ${monthInvoices.length} Rechnungen in ${periodLabel ?? "diesem Monat"} gefunden.`}
      />
      <div className="rv-table-scroll">
        <table className="rv-table rv-invoice-table">
          <thead>
            <tr>
              <th>Nr.</th>
              <th>Kunde</th>
              <th>Datum</th>
              <th>Fällig</th>
              <th>Betrag</th>
              <th>Status</th>
              <th>Aktion</th>
            </tr>
          </thead>
          <tbody>
            {shownInvoices.length === 0 && (
              <tr>
                <td colSpan={7} className="rv-empty-cell">
                  {monthInvoices.length === 0 ? `Keine Rechnungen in ${periodLabel ?? "diesem Monat"}.` : "Keine Rechnung passt zu dieser Suche."}
                </td>
              </tr>
            )}
            {shownInvoices.map((invoice) => {
              const draft = isDraftInvoice(invoice);
              const effective = effectiveInvoiceStatus(invoice, now);
              const hasHistory = invoiceHistory(data, invoice.id).length > 0;
              return (
                <tr key={invoice.id} aria-label={`Rechnung ${invoice.invoiceNumber}`}>
                  <td className="rv-strong">{invoice.invoiceNumber}</td>
                  <td>
                    {customerOf(invoice.customerId)?.companyName || "Unbekannt"}
                    {invoice.note.trim() && (
                      <p className="rv-note">
                        <span>Interne Notiz:</span> {invoice.note}
                      </p>
                    )}
                  </td>
                  <td>{formatGermanDate(invoice.invoiceDate)}</td>
                  <td>{formatGermanDate(addDays(invoice.invoiceDate, invoice.paymentTermsDays))}</td>
                  <td className="rv-strong">{formatEuro(invoiceGross(invoice))}</td>
                  <td>
                    <StatusBadge status={effective} />
                  </td>
                  <td>
                    <div className="rv-actions">
                      {draft ? (
                        <IconButton glyph="pencil" title="Bearbeiten" label="Rechnung bearbeiten" onClick={() => ops.openEditor(invoice)} />
                      ) : (
                        <span className="rv-icon-button rv-locked" title="Nach der endgültigen Ausgabe gesperrt" role="img" aria-label="Rechnung ist gesperrt">
                          <RowIcon name="lock" />
                        </span>
                      )}
                      <IconButton glyph="printer" title="PDF" label="Rechnung als PDF speichern" onClick={() => ops.requestInvoiceOutput(invoice, "pdf")} />
                      <IconButton glyph="eye" title="Vorschau" label="Rechnungsvorschau öffnen" onClick={() => ops.previewInvoice(invoice)} />
                      <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.requestInvoiceOutput(invoice, "email")}>
                        E-Mail
                      </button>
                      {draft && <IconButton glyph="bin" title="Rechnung löschen" danger onClick={() => ops.update({ deleting: invoice })} />}
                      {hasHistory && (
                        <IconButton
                          glyph="history"
                          title="Änderungsverlauf"
                          label="Änderungsverlauf der Rechnung anzeigen"
                          onClick={() => ops.showInvoiceHistory(invoice)}
                        />
                      )}
                    </div>
                    <div className="rv-actions rv-actions-second">
                      <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.requestInvoiceOutput(invoice, "xml")}>
                        XML
                      </button>
                      <button
                        type="button"
                        className={`rv-button rv-small${effective === "sent" || effective === "overdue" ? " rv-button-on" : " rv-button-ghost"}`}
                        disabled={invoice.status !== "finalized"}
                        onClick={() => ops.markInvoiceStatus(invoice, "sent")}
                      >
                        Versendet
                      </button>
                      <button
                        type="button"
                        className={`rv-button rv-small${invoice.status === "paid" ? " rv-button-on" : " rv-button-ghost"}`}
                        disabled={invoice.status !== "sent"}
                        onClick={() => ops.markInvoiceStatus(invoice, "paid")}
                      >
                        Bezahlt
                      </button>
                      {isIssuedInvoice(invoice) && (
                        <IconButton
                          glyph="cancel"
                          title="Stornoanfrage"
                          label="Stornoanfrage öffnen"
                          danger
                          onClick={() => ops.requestCancellation(invoice)}
                        />
                      )}
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </InvoicingPanel>
  );
}

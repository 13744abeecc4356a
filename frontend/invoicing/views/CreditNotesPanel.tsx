// The e-credit notes of the month: each row with its outputs, its status and its deletion or
// cancellation.

import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import type { Period } from "../../data/types";
import { creditNoteGross } from "../creditNotes";
import type { InvoiceOperations } from "../invoiceOperations";
import { creditNoteStatusLabel } from "../invoicingData";
import { creditNoteDate, creditNoteStatus, isInPeriod } from "../invoicingRules";
import type { Customer, Invoice, InvoicingData } from "../../data/invoicingTypes";
import { IconButton } from "./RowIcons";
import { InvoicingPanel } from "./widgets";

export function CreditNotesPanel({ data, activePeriod, ops }: {
  data: InvoicingData;
  activePeriod: Period | null;
  ops: InvoiceOperations;
}) {
  const periodLabel = activePeriod?.label;
  const monthNotes = data.creditNotes.filter((note) => creditNoteStatus(note) !== "cancelled" && isInPeriod(creditNoteDate(note, data.invoices), activePeriod));
  const customerOf = (customerId: string | undefined): Customer | undefined => data.customers.find((customer) => customer.id === customerId);
  const invoiceOf = (invoiceId: string): Invoice | undefined => data.invoices.find((invoice) => invoice.id === invoiceId);

  return (
    <InvoicingPanel title="E-Gutschriften">
      <div className="rv-panel-row">
        <div>
          <p className="rv-eyebrow">Gutschriften</p>
          <p className="rv-muted">Erstelle nur dann eine E-Gutschrift, wenn zu einer bestehenden Rechnung wirklich eine Korrektur oder Rückerstattung gebraucht wird.</p>
        </div>
        <button type="button" className="rv-button" onClick={ops.openNewCreditNote}>
          Neue E-Gutschrift
        </button>
      </div>
      <div className="rv-table-scroll">
        <table className="rv-table rv-credit-table">
          <thead>
            <tr>
              <th>E-Gutschrift</th>
              <th>Datum</th>
              <th>Ausgangsrechnung</th>
              <th>Kunde</th>
              <th>Betrag</th>
              <th>Status</th>
              <th>Aktion</th>
            </tr>
          </thead>
          <tbody>
            {monthNotes.length === 0 && (
              <tr>
                <td colSpan={7} className="rv-empty-cell">
                  {data.creditNotes.length === 0
                    ? "Noch keine E-Gutschrift angelegt. Gutschriften werden nicht automatisch erstellt, sondern nur bei Bedarf zu einer vorhandenen Rechnung."
                    : `Keine E-Gutschrift in ${periodLabel ?? "diesem Monat"}.`}
                </td>
              </tr>
            )}
            {monthNotes.map((note) => {
              const invoice = invoiceOf(note.invoiceId);
              const status = creditNoteStatus(note);
              const draft = status === "draft";
              const date = creditNoteDate(note, data.invoices);
              return (
                <tr key={note.id} aria-label={`E-Gutschrift ${note.creditNoteNumber}`}>
                  <td>
                    <span className="rv-strong">{note.creditNoteNumber}</span>
                    <p className="rv-muted">{note.draft.reason}</p>
                  </td>
                  <td>{date ? formatGermanDate(date) : "-"}</td>
                  <td>{invoice?.invoiceNumber ?? "Rechnung fehlt"}</td>
                  <td>{customerOf(invoice?.customerId)?.companyName || "Kunde fehlt"}</td>
                  <td className="rv-strong">{formatEuro(creditNoteGross(note))}</td>
                  <td>
                    <span className={`rv-badge rv-status-${status}`}>{creditNoteStatusLabel(status)}</span>
                  </td>
                  <td>
                    <div className="rv-actions">
                      <IconButton
                        glyph="pencil"
                        title={draft ? "Bearbeiten" : "Nach Ausgabe gesperrt"}
                        label="E-Gutschrift bearbeiten"
                        disabled={!draft}
                        onClick={() => ops.editCreditNote(note)}
                      />
                      <IconButton glyph="printer" title="PDF" label="E-Gutschrift als PDF speichern" onClick={() => ops.saveCreditNotePdf(note)} />
                      <IconButton glyph="eye" title="Vorschau" label="E-Gutschrift-Vorschau öffnen" onClick={() => ops.previewCreditNote(note)} />
                      <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.prepareCreditNoteMail(note)}>
                        E-Mail
                      </button>
                      <IconButton
                        glyph={draft ? "bin" : "cancel"}
                        title={draft ? "E-Gutschrift-Entwurf löschen" : "E-Gutschrift stornieren"}
                        danger
                        onClick={() => ops.removeCreditNote(note)}
                      />
                    </div>
                    <div className="rv-actions rv-actions-second">
                      <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.saveCreditNoteXml(note)}>
                        XML
                      </button>
                      <button
                        type="button"
                        className={`rv-button rv-small${status === "sent" ? " rv-button-on" : " rv-button-ghost"}`}
                        disabled={status === "sent"}
                        onClick={() => ops.markCreditNoteSent(note)}
                      >
                        Versendet
                      </button>
                      <IconButton
                        glyph="history"
                        title="Änderungsverlauf"
                        label="Änderungsverlauf der E-Gutschrift"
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
    </InvoicingPanel>
  );
}

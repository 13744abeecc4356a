// The payments view of one business and month: what is still unpaid, the upload of a bank statement
// whose incoming payments the matching job compares with the open invoices, the confirmation of
// its proposals, and below it the payment reminders. The job's progress is the shell banner's
// business; this view shows the stored proposals and reloads them when the job announces new ones.

import { useEffect, useMemo, useRef, useState, type ChangeEvent } from "react";
import { BUSINESS_SELECTION_EVENT } from "../../data/businesses";
import type { Period } from "../../data/types";
import { effectiveInvoiceStatus } from "../../rules/invoices";
import { formatEuro } from "../../data/money";
import { formatGermanDate } from "../../data/calendarDate";
import type { InvoicingChange } from "../invoicingPageStore";
import { createPaymentOperations, initialPaymentsPage, withReloadedMatches, type PaymentsPageState, type PaymentsTab } from "../paymentOperations";
import { invoiceDueDate, invoiceGross, type PaymentMatch } from "../paymentMatching";
import { PAYMENT_MATCH_DATA_EVENT } from "../paymentMatchStore";
import type { Customer, Invoice, InvoicingData } from "../types";
import { PaymentReminders } from "./PaymentReminders";
import { StatusBadge, Tile } from "./widgets";
import "./payments.css";

export interface PaymentsViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  activePeriod: Period | null;
}

export type { PaymentsTab };

const STATEMENT_TYPES = ".pdf,.jpg,.jpeg,.png,.csv,.txt";

function customerIndex(customers: readonly Customer[]): Map<string, Customer> {
  const index = new Map<string, Customer>();
  for (const customer of customers) if (!index.has(customer.id)) index.set(customer.id, customer);
  return index;
}

export interface OpenInvoiceTableProps {
  invoices: readonly Invoice[];
  customers: readonly Customer[];
  emptyText: string;
  /** Invoice id → the statement position of its proposal. */
  matchPositions?: ReadonlyMap<string, number>;
}

export function OpenInvoiceTable({ invoices, customers, emptyText, matchPositions }: OpenInvoiceTableProps) {
  const byId = useMemo(() => customerIndex(customers), [customers]);
  const now = new Date();
  return (
    <div className="rv-table-scroll">
      <table className="rv-table pv-table">
        <thead>
          <tr>
            <th>Rechnung</th>
            <th>Kunde</th>
            <th>Fällig</th>
            <th>Betrag</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {invoices.length === 0 ? (
            <tr>
              <td colSpan={5} className="rv-empty-cell">
                {emptyText}
              </td>
            </tr>
          ) : (
            invoices.map((invoice) => {
              const position = matchPositions?.get(invoice.id);
              const note = (invoice.note ?? "").trim();
              return (
                <tr key={invoice.id} className={position !== undefined ? "pv-row-matched" : undefined}>
                  <td>
                    <strong>{invoice.invoiceNumber}</strong>
                    {position !== undefined && <span className="rv-badge pv-position">Gefundener Treffer: Position {position}</span>}
                    {note && (
                      <span className="pv-note" title={note}>
                        Notiz: {note}
                      </span>
                    )}
                  </td>
                  <td>{byId.get(invoice.customerId)?.companyName || "Kunde unbekannt"}</td>
                  <td>{formatGermanDate(invoiceDueDate(invoice))}</td>
                  <td className="pv-amount">{formatEuro(invoiceGross(invoice))}</td>
                  <td>
                    <StatusBadge status={effectiveInvoiceStatus(invoice, now)} />
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}

function MatchTable({ matches, onMarkPaid }: { matches: readonly PaymentMatch[]; onMarkPaid: (match: PaymentMatch) => void }) {
  return (
    <div className="rv-table-scroll">
      <table className="rv-table pv-table">
        <thead>
          <tr>
            <th>Kontoauszug</th>
            <th>Kunde</th>
            <th>Fällig</th>
            <th>Betrag</th>
            <th>Grund</th>
            <th>Aktion</th>
          </tr>
        </thead>
        <tbody>
          {matches.length === 0 ? (
            <tr>
              <td colSpan={6} className="rv-empty-cell">
                Noch kein Kontoauszug abgeglichen oder keine Treffer gefunden.
              </td>
            </tr>
          ) : (
            matches.map((match) => (
              <tr key={match.id}>
                <td className="pv-statement">
                  <span className="rv-badge pv-position">Position {match.statementPosition}</span>
                  <span className="pv-line">{match.line}</span>
                  <span className="rv-muted">passt zu Rechnung {match.invoice.invoiceNumber}</span>
                </td>
                <td>{match.customer?.companyName || "Kunde unbekannt"}</td>
                <td>{formatGermanDate(invoiceDueDate(match.invoice))}</td>
                <td className="pv-amount">{formatEuro(match.amount)}</td>
                <td>
                  <span className={`rv-badge pv-reason-${match.confidence === "high" ? "high" : "medium"}`}>{match.reason}</span>
                </td>
                <td>
                  <button type="button" className="rv-button rv-small" onClick={() => onMarkPaid(match)}>
                    als bezahlt markieren
                  </button>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}

export function PaymentsView({ data, setData, setNotice, activePeriod }: PaymentsViewProps) {
  const [page, setPage] = useState<PaymentsPageState>(initialPaymentsPage);
  const { tab, info } = page;
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const onMatches = () => setPage(withReloadedMatches(true));
    // Another business has proposals of its own.
    const onBusiness = () => setPage(withReloadedMatches(false));
    window.addEventListener(PAYMENT_MATCH_DATA_EVENT, onMatches);
    window.addEventListener(BUSINESS_SELECTION_EVENT, onBusiness);
    return () => {
      window.removeEventListener(PAYMENT_MATCH_DATA_EVENT, onMatches);
      window.removeEventListener(BUSINESS_SELECTION_EVENT, onBusiness);
    };
  }, []);

  const ops = createPaymentOperations({ data, setData, setNotice, activePeriod, page, setPage });
  const { openInvoices, openAmount, overdueCount, paidInvoices, monthMatches, matchPositions, hasSureMatches } = ops.figures;

  const startStatementMatching = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset, so that choosing the same file again starts again.
    event.target.value = "";
    ops.startStatementMatching(file);
  };

  const tabs: Array<{ id: PaymentsTab; label: string; count: number }> = [
    { id: "open", label: "Offene Rechnungen", count: openInvoices.length },
    { id: "matches", label: "Gefundene Treffer", count: monthMatches.length },
    { id: "paid", label: "Bezahlt", count: paidInvoices.length },
  ];

  return (
    <>
      <section className="rv-panel pv-panel" aria-label="Zahlungseingänge prüfen">
        <div className="rv-panel-row">
          <div>
            <p className="rv-eyebrow">Zahlungen</p>
            <h2 className="rv-panel-title">Zahlungseingänge prüfen</h2>
            <p className="rv-muted">
              Kontoauszug hochladen, offene Rechnungen für {activePeriod?.label || "den aktiven Monat"} abgleichen und sichere Treffer als bezahlt
              markieren.
            </p>
          </div>
          <div className="rv-actions">
            <button type="button" className="rv-button rv-button-ghost" onClick={ops.writeTestStatement}>
              Testdatei erzeugen
            </button>
            <button type="button" className="rv-button" onClick={() => fileInput.current?.click()}>
              Kontoauszug abgleichen
            </button>
            <input
              ref={fileInput}
              type="file"
              accept={STATEMENT_TYPES}
              className="pv-file"
              aria-label="Kontoauszug abgleichen"
              onChange={startStatementMatching}
            />
          </div>
        </div>
        <div className="rv-tiles pv-tiles">
          <Tile
            label="Nicht bezahlt"
            value={String(openInvoices.length)}
            help="Versendete oder überfällige Rechnungen in diesem Monat, die noch nicht als bezahlt markiert sind."
          />
          <Tile
            label="Überfällig"
            value={String(overdueCount)}
            tone="risk"
            help="Versendete Rechnungen dieses Monats, deren Zahlungsziel abgelaufen ist und die noch nicht bezahlt sind."
          />
          <Tile
            label="Offener Betrag"
            value={formatEuro(openAmount)}
            tone="basil"
            help="Summe der versendeten und überfälligen Rechnungen dieses Monats, die noch nicht bezahlt sind."
          />
        </div>
        {info && (
          <p className="pv-info" role="status">
            {info}
          </p>
        )}
        <div className="pv-tabs" role="tablist" aria-label="Zahlungen">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              className={`pv-tab${tab === entry.id ? " pv-tab-active" : ""}`}
              onClick={() => ops.showTab(entry.id)}
            >
              {entry.label} <span className="pv-tab-count">{entry.count}</span>
            </button>
          ))}
        </div>
        <div role="tabpanel" aria-label={tabs.find((entry) => entry.id === tab)?.label}>
          {tab === "open" && (
            <OpenInvoiceTable
              invoices={openInvoices}
              customers={data.customers}
              emptyText="Keine offenen Rechnungen. Alles bezahlt oder noch als Entwurf gespeichert."
              matchPositions={matchPositions}
            />
          )}
          {tab === "matches" && <MatchTable matches={monthMatches} onMarkPaid={ops.markPaid} />}
          {tab === "paid" && (
            <OpenInvoiceTable invoices={paidInvoices} customers={data.customers} emptyText="Noch keine Rechnung als bezahlt markiert." />
          )}
        </div>
        {hasSureMatches && (
          <div className="rv-actions pv-sure">
            <button type="button" className="rv-button" onClick={ops.markSureMatchesPaid}>
              sichere Treffer als bezahlt markieren
            </button>
          </div>
        )}
      </section>
      <PaymentReminders openInvoices={openInvoices} customers={data.customers} setNotice={setNotice} />
    </>
  );
}

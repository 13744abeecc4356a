// The overview of all businesses: the office figures summed and one row per business, over all
// their invoices.

import { formatEuro } from "../../rules/money";
import { allBusinessFigures } from "../officeFigures";
import type { BusinessInvoicingData } from "../types";
import { InvoicingPanel, Tile } from "./widgets";

export function AllBusinessSummary({ allBusinessData, now = new Date() }: { allBusinessData: readonly BusinessInvoicingData[]; now?: Date }) {
  const { rows, total } = allBusinessFigures(allBusinessData, now);
  return (
    <>
      <div className="rv-tiles">
        <Tile
          label="Nicht bezahlt"
          value={String(total.openCount)}
          help="Versendete oder überfällige Rechnungen, die noch nicht als bezahlt markiert sind. Entwürfe zählen hier nicht mit."
        />
        <Tile
          label="Rechnungen Entwurf"
          value={String(total.draftCount)}
          tone="muted"
          help="Rechnungen mit Status Entwurf. Sie wurden noch nicht versendet und zählen nicht zum offenen Betrag."
        />
        <Tile
          label="Überfällig"
          value={String(total.overdueCount)}
          tone="risk"
          help="Versendete Rechnungen, deren Zahlungsziel abgelaufen ist und die noch nicht bezahlt sind."
        />
        <Tile
          label="Offener Betrag"
          value={formatEuro(total.openTotal)}
          tone="basil"
          help="Summe der versendeten und überfälligen Rechnungen, die noch nicht bezahlt sind. Entwürfe sind nicht enthalten."
        />
        <Tile label="Kunden" value={String(total.customerCount)} help="Anzahl der gespeicherten Kunden in dieser Ansicht." />
      </div>
      <InvoicingPanel title="Alle Betriebe zusammen">
        <p className="rv-muted">
          Diese Ansicht fasst nur die wichtigsten Office-Zahlen zusammen. Angebote, Rechnungen, Kunden und Zahlungen bleiben bewusst pro Betrieb
          getrennt, damit nichts vermischt wird.
        </p>
        <div className="rv-table-scroll">
          <table className="rv-table">
            <thead>
              <tr>
                <th scope="col">Betrieb</th>
                <th scope="col">Nicht bezahlt</th>
                <th scope="col">Entwurf</th>
                <th scope="col">Überfällig</th>
                <th scope="col">Offener Betrag</th>
                <th scope="col">Kunden</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.businessId}>
                  <td className="rv-strong">{row.businessName}</td>
                  <td>{row.openCount}</td>
                  <td>{row.draftCount}</td>
                  <td className="rv-risk">{row.overdueCount}</td>
                  <td>{formatEuro(row.openTotal)}</td>
                  <td>{row.customerCount}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </InvoicingPanel>
    </>
  );
}

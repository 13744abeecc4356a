// The overview of all businesses: the office figures summed and one row per business, over all
// their invoices.

import { formatEuro } from "../../data/money";
import { allBusinessFigures } from "../officeFigures";
import type { BusinessInvoicingData } from "../types";
import { OfficeFigureTiles, type OfficeFigureHelp } from "./OfficeFigureTiles";
import { InvoicingPanel } from "./widgets";

const ALL_BUSINESSES_HELP: OfficeFigureHelp = {
  open: "Versendete oder überfällige Rechnungen, die noch nicht als bezahlt markiert sind. Entwürfe zählen hier nicht mit.",
  draft: "Rechnungen mit Status Entwurf. Sie wurden noch nicht versendet und zählen nicht zum offenen Betrag.",
  overdue: "Versendete Rechnungen, deren Zahlungsziel abgelaufen ist und die noch nicht bezahlt sind.",
  openTotal: "Summe der versendeten und überfälligen Rechnungen, die noch nicht bezahlt sind. Entwürfe sind nicht enthalten.",
  customers: "Anzahl der gespeicherten Kunden in dieser Ansicht.",
};

export function AllBusinessSummary({ allBusinessData, now = new Date() }: { allBusinessData: readonly BusinessInvoicingData[]; now?: Date }) {
  const { rows, total } = allBusinessFigures(allBusinessData, now);
  return (
    <>
      <OfficeFigureTiles figures={total} help={ALL_BUSINESSES_HELP} />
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

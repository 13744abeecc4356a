// The office dashboard of one business: the month's key figures and the next sensible steps.

import { Link } from "react-router-dom";
import type { Period } from "../../data/types";
import { invoicesInPeriod, quotesInPeriod } from "../invoicingRules";
import { officeFigures, officeTasks, TASK_BADGES } from "../officeFigures";
import type { InvoicingData } from "../../data/invoicingTypes";
import { OfficeFigureTiles, type OfficeFigureHelp } from "./OfficeFigureTiles";
import { InvoicingPanel } from "./widgets";

const MONTH_HELP: OfficeFigureHelp = {
  open: "Versendete oder überfällige Rechnungen in diesem Monat, die noch nicht als bezahlt markiert sind. Entwürfe zählen hier nicht mit.",
  draft: "Rechnungen dieses Monats mit Status Entwurf. Sie wurden noch nicht versendet und zählen nicht zum offenen Betrag.",
  overdue: "Versendete Rechnungen dieses Monats, deren Zahlungsziel abgelaufen ist und die noch nicht bezahlt sind.",
  openTotal: "Summe der versendeten und überfälligen Rechnungen dieses Monats, die noch nicht bezahlt sind. Entwürfe sind nicht enthalten.",
  customers: "Anzahl der gespeicherten Kunden im aktuellen Betrieb.",
};

export function OfficeDashboard({ data, activePeriod, now = new Date() }: { data: InvoicingData; activePeriod: Period | null; now?: Date }) {
  const invoices = invoicesInPeriod(data.invoices, activePeriod);
  const quotes = quotesInPeriod(data.quotes, activePeriod);
  const figures = officeFigures(invoices, data.customers.length, now);
  const tasks = officeTasks(invoices, quotes, data.customers, now).slice(0, 6);
  return (
    <>
      <OfficeFigureTiles figures={figures} help={MONTH_HELP} />
      <InvoicingPanel title="Nächste sinnvolle Schritte">
        <div className="rv-panel-row">
          <p className="rv-muted">Rechnungen werden für {activePeriod?.label ?? "den aktiven Monat"} ausgewertet.</p>
          <Link className="rv-link" to="/rechnungsvardon/rechnungen">
            Rechnungen öffnen
          </Link>
        </div>
        <ul className="rv-tasks">
          {tasks.map((task) => (
            <li key={task.id}>
              <Link className="rv-task" to={task.href}>
                <span className={`rv-task-badge rv-priority-${task.priority}`}>{TASK_BADGES[task.priority]}</span>
                <span className="rv-task-text">
                  <strong>{task.title}</strong>
                  <span className="rv-muted">{task.description}</span>
                </span>
              </Link>
            </li>
          ))}
        </ul>
      </InvoicingPanel>
    </>
  );
}

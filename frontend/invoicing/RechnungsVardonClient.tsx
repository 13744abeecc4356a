// The invoicing page: loads the store of the active business and month, shows the header with
// its notice line and the view of the address; in the view of all businesses only the overview,
// every other view then says that it works per business.

import { useState } from "react";
import { currentSender } from "./invoicingStore";
import { useInvoicingData } from "./useInvoicingData";
import { AllBusinessSummary } from "./views/AllBusinessSummary";
import { CustomersView } from "./views/CustomersView";
import { InvoicesView } from "./views/InvoicesView";
import { OfficeDashboard } from "./views/OfficeDashboard";
import { PaymentsView } from "./views/PaymentsView";
import { QuotesView } from "./views/QuotesView";
import { InvoicingPanel } from "./views/widgets";
import "./invoicing.css";

/** The views of the invoicing page, each the key of an address of its own. */
export type InvoicingView = "dashboard" | "quotes" | "customers" | "invoices" | "reminders";

export const VIEW_TITLES: Readonly<Record<InvoicingView, string>> = {
  dashboard: "Office-Dashboard",
  customers: "Kunden",
  invoices: "Rechnungen",
  quotes: "Angebote",
  reminders: "Zahlungen",
};

export function InvoicingHeader({ title, aggregate, notice }: { title: string; aggregate: boolean; notice: string }) {
  return (
    <header className="rv-header">
      <p className="rv-eyebrow">Angebot & Rechnung</p>
      <h1>{title}</h1>
      <p className="rv-muted">
        {aggregate
          ? "Gesamtansicht über alle Betriebe. Detailarbeit in Angeboten, Rechnungen, Kunden und Zahlungen erfolgt pro Betrieb."
          : "Angebote, Rechnungen und Kunden zentral verwalten. Relevante Umsätze können anschließend in die UStVA-Auswertung einfließen."}
      </p>
      {notice && (
        <p className="rv-notice" role="status">
          {notice}
        </p>
      )}
    </header>
  );
}

export function AllBusinessesNotice({ title }: { title: string }) {
  return (
    <InvoicingPanel title={`${title} ist nur pro Betrieb verfügbar`} className="rv-aggregate-notice">
      <p className="rv-eyebrow">Alle Betriebe ausgewählt</p>
      <p>
        Angebote, Rechnungen, Kunden und Zahlungen werden nicht über alle Betriebe gemischt. Bitte wähle oben einen einzelnen Betrieb aus, damit die Daten
        sauber getrennt bleiben.
      </p>
      <p className="rv-box">Die UStVA-Gesamtansicht kann alle Betriebe zusammenfassen. Die Office-Bereiche bleiben getrennt.</p>
    </InvoicingPanel>
  );
}

export function RechnungsVardonClient({ view }: { view: InvoicingView }) {
  const { data, setData, ready, activePeriod, isAllBusinesses, allBusinessData, problem } = useInvoicingData();
  const [notice, setNotice] = useState("");
  const [sender] = useState(() => currentSender());
  const title = VIEW_TITLES[view];

  if (!ready) {
    return (
      <div className="invoicing">
        <InvoicingPanel title="RechnungsVardon">
          <p>RechnungsVardon wird geladen...</p>
        </InvoicingPanel>
      </div>
    );
  }

  // A failed write leaves the store's own text; it stands above the view's last notice.
  const shownNotice = problem || notice;

  if (isAllBusinesses) {
    return (
      <div className="invoicing">
        <InvoicingHeader title={title} aggregate notice={shownNotice} />
        {view === "dashboard" ? <AllBusinessSummary allBusinessData={allBusinessData} /> : <AllBusinessesNotice title={title} />}
      </div>
    );
  }

  return (
    <div className="invoicing">
      <InvoicingHeader title={title} aggregate={false} notice={shownNotice} />
      {view === "dashboard" && <OfficeDashboard data={data} activePeriod={activePeriod} />}
      {view === "customers" && <CustomersView data={data} setData={setData} setNotice={setNotice} />}
      {view === "quotes" && (
        <QuotesView data={data} setData={setData} setNotice={setNotice} officeSenderProfile={sender} activePeriod={activePeriod} />
      )}
      {view === "invoices" && (
        <InvoicesView data={data} setData={setData} setNotice={setNotice} officeSenderProfile={sender} activePeriod={activePeriod} />
      )}
      {view === "reminders" && <PaymentsView data={data} setData={setData} setNotice={setNotice} activePeriod={activePeriod} />}
    </div>
  );
}

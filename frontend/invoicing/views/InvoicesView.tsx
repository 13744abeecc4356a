// The invoices view of one business. Its list, outputs and the panels of credit notes and
// cancellations come with the invoice outputs; until then it shows the month's empty list.

import type { Period } from "../../data/types";
import type { InvoicingChange } from "../invoicingPageStore";
import type { InvoicingData, SenderProfile } from "../types";
import { InvoicingPanel } from "./widgets";

export interface InvoicesViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  officeSenderProfile: SenderProfile;
  activePeriod: Period | null;
}

export function InvoicesView({ activePeriod }: InvoicesViewProps) {
  return (
    <InvoicingPanel title="Rechnungsliste">
      <p className="rv-muted">Rechnungen für {activePeriod?.label ?? "den aktiven Monat"} anlegen, bearbeiten, versenden und als bezahlt markieren.</p>
      <p className="rv-empty">Die Rechnungsliste ist in dieser Version noch nicht verfügbar.</p>
    </InvoicingPanel>
  );
}

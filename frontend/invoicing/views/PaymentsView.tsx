// The payments view of one business. Payment matching and reminders come with the payments work;
// until then it shows the view's empty state.

import type { Period } from "../../data/types";
import type { InvoicingChange } from "../invoicingPageStore";
import type { InvoicingData } from "../types";
import { InvoicingPanel } from "./widgets";

export interface PaymentsViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  activePeriod: Period | null;
}

export function PaymentsView({ activePeriod }: PaymentsViewProps) {
  return (
    <InvoicingPanel title="Zahlungen">
      <p className="rv-muted">Zahlungseingänge und Zahlungserinnerungen für {activePeriod?.label ?? "den aktiven Monat"}.</p>
      <p className="rv-empty">Der Zahlungsabgleich ist in dieser Version noch nicht verfügbar.</p>
    </InvoicingPanel>
  );
}

// The invoices view of one business and month: the invoice list with its outputs and statuses,
// the e-credit notes and the cancellations. The work itself lies in the invoice operations; this
// view holds what is open and passes the user's clicks on.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Period } from "../../data/types";
import { listedInvoices } from "../invoiceList";
import { createInvoiceOperations, initialInvoicesPage, type InvoicesPageState } from "../invoiceOperations";
import type { InvoicingChange } from "../invoicingPageStore";
import type { InvoicingData, SenderProfile } from "../types";
import { CancellationsPanel } from "./CancellationsPanel";
import { CreditNotesPanel } from "./CreditNotesPanel";
import { InvoiceListPanel } from "./InvoiceListPanel";
import { InvoicesPageDialogs } from "./InvoicesPageDialogs";

export interface InvoicesViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  officeSenderProfile: SenderProfile;
  activePeriod: Period | null;
}

export function InvoicesView({ data, setData, setNotice, officeSenderProfile, activePeriod }: InvoicesViewProps) {
  const [page, setPage] = useState<InvoicesPageState>(() => initialInvoicesPage());
  // Set while a finalization runs, so that a second click never starts another.
  const finalizing = useRef(false);

  // The outputs run asynchronously; they read and change the data as it is when they get there.
  const dataRef = useRef(data);
  useLayoutEffect(() => {
    dataRef.current = data;
  }, [data]);

  // The operations read the two holders only when the user acts, never while the page renders.
  // eslint-disable-next-line react-hooks/refs
  const ops = createInvoiceOperations({
    data,
    readData: () => dataRef.current,
    setData,
    setNotice,
    sender: officeSenderProfile,
    activePeriod,
    page,
    setPage,
    busy: finalizing,
  });
  const monthInvoices = useMemo(() => listedInvoices(data.invoices, activePeriod), [data.invoices, activePeriod]);

  return (
    <>
      <InvoiceListPanel data={data} monthInvoices={monthInvoices} periodLabel={activePeriod?.label} ops={ops} />
      <CreditNotesPanel data={data} activePeriod={activePeriod} ops={ops} />
      <CancellationsPanel data={data} activePeriod={activePeriod} ops={ops} />
      <InvoicesPageDialogs page={page} data={data} pickable={monthInvoices} ops={ops} />
    </>
  );
}

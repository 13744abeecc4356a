// The customers list of one business: search, the customer dialog for new and changed customers,
// and deleting with the confirmation that names the documents still using the customer.

import { useMemo, useState } from "react";
import { CLOSED_CUSTOMERS_PAGE, createCustomerOperations, customerDeleteDescription, type CustomersPageState } from "../customerOperations";
import { customerSearchIndex, searchCustomers } from "../officeFigures";
import type { InvoicingData } from "../../data/invoicingTypes";
import type { InvoicingChange } from "../invoicingPageStore";
import { CustomerDialog } from "./CustomerDialog";
import { DeleteDraftDialog } from "./DeleteDraftDialog";
import { InvoicingPanel, ListSearch } from "./widgets";

export interface CustomersViewProps {
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
}

export function CustomersView({ data, setData, setNotice }: CustomersViewProps) {
  const [query, setQuery] = useState("");
  const [page, setPage] = useState<CustomersPageState>(CLOSED_CUSTOMERS_PAGE);
  const { form, deleting } = page;
  const searchIndex = useMemo(() => customerSearchIndex(data.customers), [data.customers]);
  const shown = useMemo(() => searchCustomers(searchIndex, query), [searchIndex, query]);

  const ops = createCustomerOperations({ setData, setNotice, page, setPage });

  return (
    <>
      <InvoicingPanel title="Kundenliste">
        <div className="rv-panel-row">
          <p className="rv-muted">Kunden für Angebote und Rechnungen. Neue Kunden sind sofort in der Rechnungserstellung verfügbar.</p>
          <button type="button" className="rv-button" onClick={ops.openNew}>
            Neuer Kunde
          </button>
        </div>
        <ListSearch
          label="Kunden suchen"
          value={query}
          placeholder="Name, Firma, E-Mail, Ort oder USt-ID suchen..."
          onChange={setQuery}
          found={`${shown.length} von ${data.customers.length} Kunden gefunden.`}
        />
        <div className="rv-table-scroll">
          <table className="rv-table">
            <thead>
              <tr>
                <th scope="col">Firma</th>
                <th scope="col">Kontakt</th>
                <th scope="col">E-Mail</th>
                <th scope="col">Zahlungsziel</th>
                <th scope="col">Aktion</th>
              </tr>
            </thead>
            <tbody>
              {shown.length === 0 ? (
                <tr>
                  <td colSpan={5} className="rv-empty-cell">
                    Kein Kunde passt zu dieser Suche.
                  </td>
                </tr>
              ) : (
                shown.map((customer) => (
                  <tr key={customer.id}>
                    <td className="rv-strong">{customer.companyName}</td>
                    <td>{customer.contactName}</td>
                    <td>{customer.email}</td>
                    <td>{customer.paymentTermsDays} Tage</td>
                    <td>
                      <div className="rv-actions">
                        <button type="button" className="rv-button rv-button-ghost rv-small" onClick={() => ops.edit(customer)}>
                          Bearbeiten
                        </button>
                        <button
                          type="button"
                          className="rv-icon-button rv-danger"
                          title="Kunden löschen"
                          aria-label={`${customer.companyName || "Kunde"} löschen`}
                          onClick={() => ops.update({ deleting: customer })}
                        >
                          🗑
                        </button>
                      </div>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </InvoicingPanel>
      {form && (
        <CustomerDialog
          customer={form.customer}
          mode={form.mode}
          onChange={ops.change}
          onClose={() => ops.update({ form: null })}
          onSave={ops.save}
        />
      )}
      {deleting && (
        <DeleteDraftDialog
          eyebrow="Kunde löschen"
          title={`${deleting.companyName || "Diesen Kunden"} wirklich löschen?`}
          description={customerDeleteDescription(data, deleting.id)}
          onClose={() => ops.update({ deleting: null })}
          onConfirm={ops.confirmDelete}
        />
      )}
    </>
  );
}

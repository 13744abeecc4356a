// The operations of the customers page: saving a new or changed customer and deleting one after
// the confirmation that names the documents still using it. The page renders what the state holds
// and calls these; they change the document and set the notice.

import type { InvoicingChange } from "./invoicingPageStore";
import { deleteCustomer, makeCustomer, upsertCustomer } from "./invoicingRules";
import type { Customer, InvoicingData } from "./types";

/** What the customers page has open. */
export interface CustomersPageState {
  form: { customer: Customer; mode: "new" | "edit" } | null;
  deleting: Customer | null;
}

export const CLOSED_CUSTOMERS_PAGE: CustomersPageState = { form: null, deleting: null };

/** The confirmation's description for a customer. */
export function customerDeleteDescription(data: InvoicingData, customerId: string): string {
  const invoices = data.invoices.filter((invoice) => invoice.customerId === customerId).length;
  const quotes = data.quotes.filter((quote) => quote.customerId === customerId).length;
  if (invoices === 0 && quotes === 0) return "Der Kunde wird aus der Kundenliste entfernt.";
  return `Dieser Kunde ist noch mit ${invoices} Rechnung(en) und ${quotes} Angebot(en) verknüpft. Diese Dokumente bleiben erhalten, zeigen danach aber keinen passenden Kunden mehr.`;
}

export interface CustomerOperationsContext {
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  /** The page state as rendered now, and its update. */
  page: CustomersPageState;
  setPage: (update: (page: CustomersPageState) => CustomersPageState) => void;
}

export type CustomerOperations = ReturnType<typeof createCustomerOperations>;

export function createCustomerOperations({ setData, setNotice, page, setPage }: CustomerOperationsContext) {
  const update = (changes: Partial<CustomersPageState>) => setPage((current) => ({ ...current, ...changes }));

  const save = () => {
    const form = page.form;
    if (!form) return;
    if (!setData((current) => upsertCustomer(current, form.customer))) return;
    setNotice("Kunde gespeichert. Er ist sofort in Rechnungen auswählbar.");
    update({ form: null });
  };

  const confirmDelete = () => {
    if (!page.deleting) return;
    const id = page.deleting.id;
    update({ deleting: null });
    if (!setData((current) => deleteCustomer(current, id))) return;
    if (page.form?.customer.id === id) update({ form: null });
    setNotice("Kunde gelöscht.");
  };

  return {
    update,
    openNew: () => update({ form: { customer: makeCustomer(), mode: "new" } }),
    edit: (customer: Customer) => update({ form: { customer, mode: "edit" } }),
    change: (customer: Customer) => setPage((current) => (current.form ? { ...current, form: { ...current.form, customer } } : current)),
    save,
    confirmDelete,
  };
}

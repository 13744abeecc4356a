// The operations of the sales page: saving the form as a new or changed sale, opening a sale for
// editing, leaving the edit and deleting a sale. The page renders and calls; these pass the guard of
// every month the change writes to, change the document stored at that moment (the sales rules
// write the audit entries) and reset the form.

import { dispatchPeriodSelection } from "../../data/periods";
import type { AppData, Period } from "../../data/types";
import type { CountryTaxProfile } from "../../data/taxProfiles";
import { emptySalesForm, type SalesForm } from "../frame";
import { INVALID_GROSS_MESSAGE, readGrossAmount } from "../formFigures";
import { DELETE_SALE_ACTION, deleteSale, monthsWrittenBySave, saveSale, saveSaleAction, salesFormFromEntry, type SavedSale } from "../sales";

/** The work area and the page's own state as the sales operations see them, taken at one render. */
export interface SalesOperationsContext {
  data: AppData;
  activePeriod: Period | undefined;
  taxProfile: CountryTaxProfile;
  form: SalesForm;
  change(change: (data: AppData) => AppData): boolean;
  requireEditablePeriod(action: string, otherPeriodIds?: readonly string[]): boolean;
  setSalesForm(form: SalesForm): void;
  setGrossError(text: string): void;
  scrollToForm(): void;
  /** Tells the header that the work area moved to another month. */
  selectPeriod: typeof dispatchPeriodSelection;
}

export interface SalesOperations {
  save(): void;
  edit(id: string): void;
  cancel(): void;
  remove(id: string): void;
}

export function createSalesOperations(context: SalesOperationsContext): SalesOperations {
  const { data, activePeriod, taxProfile, form, change, requireEditablePeriod, setSalesForm } = context;
  const cancel = () => setSalesForm(emptySalesForm(activePeriod, taxProfile));
  return {
    save() {
      if (!requireEditablePeriod(saveSaleAction(form), monthsWrittenBySave(data, form))) return;
      if (readGrossAmount(form.gross) === undefined) {
        context.setGrossError(INVALID_GROSS_MESSAGE);
        return;
      }
      const result: { saved?: SavedSale } = {};
      const before = activePeriod?.id;
      const stored = change((current) => {
        result.saved = saveSale(current, form);
        return result.saved?.data ?? current;
      });
      if (!stored || !result.saved) return;
      context.setGrossError("");
      const { period } = result.saved;
      setSalesForm(emptySalesForm(period, taxProfile));
      // The work area moved to the sale's month: the header's month follows.
      if (period.id !== before) context.selectPeriod({ year: period.year, month: period.month, businessId: period.businessId });
    },

    edit(id) {
      const entry = data.salesEntries.find((candidate) => candidate.id === id);
      if (!entry) return;
      setSalesForm(salesFormFromEntry(entry));
      context.scrollToForm();
    },

    cancel,

    remove(id) {
      if (!requireEditablePeriod(DELETE_SALE_ACTION)) return;
      if (change((current) => deleteSale(current, id)) && form.editingId === id) cancel();
    },
  };
}

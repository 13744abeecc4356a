// The bank page's own state, which the work-area frame keeps across renders and provides beside
// its core: the filters, the manual booking form, the drawers and the confirmations of the page.

import { createContext, useContext, type Dispatch, type RefObject, type SetStateAction } from "react";
import type { BankFilters } from "../books/lists";
import type { BankDrawerOperations, BankDrawerRequest, BankDrawerState } from "./bankDrawerOperations";
import type { IgnoreIncomingConfirmation, ManualBookingForm } from "./bankRules";
import type { DeleteAllConfirmation } from "./monthBookingOperations";

export interface BankPageValue {
  bankFilters: BankFilters;
  setBankFilters: Dispatch<SetStateAction<BankFilters>>;
  manualBankForm: ManualBookingForm;
  setManualBankForm: Dispatch<SetStateAction<ManualBookingForm>>;

  /** Opens a drawer of the bank page (or removes an income document's link, or previews a receipt). */
  openBankDrawer(request: BankDrawerRequest | null): void;
  /** The bank edit, the incoming payment and the receipt preview of the bank page. */
  bankDrawers: BankDrawerState;
  bankDrawerOperations: BankDrawerOperations;
  /** The hidden picker for external invoices that the incoming-payment drawer opens. */
  externalInvoiceInput: RefObject<HTMLInputElement | null>;
  /** The booking whose receipt picker is open; empty when none. */
  openPickerId: string;
  setOpenPickerId: Dispatch<SetStateAction<string>>;

  deleteAllConfirmation: DeleteAllConfirmation | null;
  openDeleteAll(): void;
  closeDeleteAll(): void;
  confirmDeleteAll(): void;
  ignoreIncomingConfirmation: IgnoreIncomingConfirmation | null;
  openIgnoreIncoming(): void;
  closeIgnoreIncoming(): void;
  confirmIgnoreIncoming(): void;
}

export const BankPageContext = createContext<BankPageValue | null>(null);

export function useBankPage(): BankPageValue {
  const value = useContext(BankPageContext);
  if (!value) throw new Error("useBankPage outside the work area");
  return value;
}

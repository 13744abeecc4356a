// The receipts page's own state, which the work-area frame keeps across renders and provides
// beside its core: the filters, the receipt editor, the receipt for a booking, the receipts area
// and the inbox, with the operations that change them. The bank page opens the same editor.

import { createContext, useContext, type Dispatch, type SetStateAction } from "react";
import type { ReceiptWorkState } from "./receiptWork";
import type { ReceiptFilters } from "../books/lists";
import type { ReceiptOperations } from "./receiptOperations";

export interface ReceiptsPageValue {
  receiptFilters: ReceiptFilters;
  setReceiptFilters: Dispatch<SetStateAction<ReceiptFilters>>;
  receiptWork: ReceiptWorkState;
  updateReceiptWork(update: (current: ReceiptWorkState) => ReceiptWorkState): void;
  receiptOperations: ReceiptOperations;
}

export const ReceiptsPageContext = createContext<ReceiptsPageValue | null>(null);

export function useReceiptsPage(): ReceiptsPageValue {
  const value = useContext(ReceiptsPageContext);
  if (!value) throw new Error("useReceiptsPage outside the work area");
  return value;
}

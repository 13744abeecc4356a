// The month pages' own state, which the work-area frame keeps across renders and provides beside
// its core: the sales form and the month's closing (its warnings, readiness, lock and reopening).

import { createContext, useContext, type Dispatch, type SetStateAction } from "react";
import type { SalesForm } from "../books/frame";

export interface MonthPageValue {
  salesForm: SalesForm;
  setSalesForm: Dispatch<SetStateAction<SalesForm>>;
  warningsAccepted: boolean;
  setWarningsAccepted(accepted: boolean): void;
  reopenDialogOpen: boolean;
  setReopenDialogOpen(open: boolean): void;
  markMonthReady(): void;
  lockMonth(): void;
  reopenMonth(): void;
}

export const MonthPageContext = createContext<MonthPageValue | null>(null);

export function useMonthPage(): MonthPageValue {
  const value = useContext(MonthPageContext);
  if (!value) throw new Error("useMonthPage outside the work area");
  return value;
}

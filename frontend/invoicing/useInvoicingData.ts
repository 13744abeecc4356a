// The store of the invoicing pages as a React hook: it loads when a page opens and again when the
// shell announces another business or month, and hands out the document with its change road.

import { useEffect, useState, useSyncExternalStore } from "react";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { BUSINESS_SELECTION_EVENT } from "../data/businesses";
import { PERIOD_SELECTION_EVENT } from "../data/periods";
import { InvoicingPageStore, type InvoicingChange, type InvoicingPageState } from "./invoicingPageStore";

export interface InvoicingDataHook extends InvoicingPageState {
  setData: (change: InvoicingChange) => boolean;
  dismissProblem: () => void;
}

export function useInvoicingData(store: KeyValueStore = browserStorage): InvoicingDataHook {
  const [pageStore] = useState(() => new InvoicingPageStore(store));
  const state = useSyncExternalStore(pageStore.subscribe, pageStore.getSnapshot);
  useEffect(() => {
    const reload = () => pageStore.load();
    reload();
    window.addEventListener(BUSINESS_SELECTION_EVENT, reload);
    window.addEventListener(PERIOD_SELECTION_EVENT, reload);
    return () => {
      window.removeEventListener(BUSINESS_SELECTION_EVENT, reload);
      window.removeEventListener(PERIOD_SELECTION_EVENT, reload);
    };
  }, [pageStore]);
  return { ...state, setData: pageStore.setData, dismissProblem: pageStore.dismissProblem };
}

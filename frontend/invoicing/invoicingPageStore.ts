// The invoicing document as the invoicing pages hold it: loaded for the business and month chosen
// in the shell, and written to browser storage inside every change. A write that fails (a full
// storage) changes nothing in memory and leaves the work area's notice text instead, so what the
// page shows is always what is stored.

import { appDataForDisplay } from "../data/appDataStore";
import type { KeyValueStore } from "../data/browserStorage";
import { getActiveBusinessId } from "../data/businesses";
import { currentDataKey } from "../data/localAccounts";
import { ALL_BUSINESSES_ID, type Period } from "../data/types";
import { SAVE_FAILED_MESSAGE } from "../books/workAreaStore";
import { normalizeInvoicingData } from "./invoicingData";
import { allBusinessInvoicingData, loadInvoicingData, saveInvoicingData } from "./invoicingStore";
import { emptyInvoicingData, type BusinessInvoicingData, type InvoicingData } from "../data/invoicingTypes";

export interface InvoicingPageState {
  data: InvoicingData;
  /** False until the first load is done. */
  ready: boolean;
  businessId: string;
  activePeriod: Period | null;
  isAllBusinesses: boolean;
  allBusinessData: BusinessInvoicingData[];
  /** The last failed write, for the page's notice line; empty when none. */
  problem: string;
}

export type InvoicingChange = InvoicingData | ((data: InvoicingData) => InvoicingData);

export class InvoicingPageStore {
  private state: InvoicingPageState = {
    data: emptyInvoicingData(),
    ready: false,
    businessId: "",
    activePeriod: null,
    isAllBusinesses: false,
    allBusinessData: [],
    problem: "",
  };
  private readonly listeners = new Set<() => void>();

  constructor(private readonly store: KeyValueStore) {}

  getSnapshot = (): InvoicingPageState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(next: Partial<InvoicingPageState>): void {
    this.state = { ...this.state, ...next };
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * Reads the active business and month and the business's document, and writes the repaired
   * document back at once (nothing in the view of all businesses).
   */
  load = (now: Date = new Date()): void => {
    const appData = appDataForDisplay(this.store, currentDataKey(this.store), now);
    const businessId = getActiveBusinessId(appData);
    const isAllBusinesses = businessId === ALL_BUSINESSES_ID;
    const activePeriod = appData.periods.find((period) => period.id === appData.activePeriodId) ?? appData.periods[0] ?? null;
    const data = isAllBusinesses ? emptyInvoicingData() : loadInvoicingData(this.store, businessId, now);
    if (!isAllBusinesses) {
      try {
        saveInvoicingData(this.store, data, businessId, now);
      } catch {
        // The repairs are made again on the next read; the page works on the repaired copy.
      }
    }
    this.publish({
      data,
      ready: true,
      businessId,
      activePeriod,
      isAllBusinesses,
      allBusinessData: allBusinessInvoicingData(this.store, now),
    });
  };

  /**
   * Replaces the document (or applies a function to it) and writes it at once. False when the
   * page has not loaded, in the view of all businesses, or when the write failed; a change that
   * returns its input writes nothing.
   */
  setData = (change: InvoicingChange): boolean => {
    if (!this.state.ready || this.state.isAllBusinesses) return false;
    const base = this.state.data;
    const next = typeof change === "function" ? change(base) : change;
    if (next === base) return true;
    const normalized = normalizeInvoicingData(next);
    try {
      saveInvoicingData(this.store, normalized, this.state.businessId);
    } catch {
      this.publish({ problem: SAVE_FAILED_MESSAGE });
      return false;
    }
    this.publish({
      data: normalized,
      allBusinessData: allBusinessInvoicingData(this.store),
      problem: this.state.problem === SAVE_FAILED_MESSAGE ? "" : this.state.problem,
    });
    return true;
  };

  dismissProblem = (): void => {
    if (this.state.problem) this.publish({ problem: "" });
  };
}

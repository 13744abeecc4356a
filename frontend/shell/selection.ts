// The active business and month as the shell's header shows and sets them. Every choice is written
// into the account's application data first and only then announced, so that a page reloading on
// the event reads the new selection.

import { appDataForChange, changeThatMayComeToNothing, loadAppData, writeAppData } from "../data/appDataStore";
import type { KeyValueStore } from "../data/browserStorage";
import {
  getActiveBusinessId,
  listBusinesses,
  notifyBusinessSelectionChanged,
  selectPeriod,
} from "../data/businesses";
import { dispatchPeriodSelection } from "../data/periods";
import { seedAppData } from "../data/seed";
import { ALL_BUSINESSES_ID, DEFAULT_BUSINESS_ID, type AppData, type Business } from "../data/types";

export interface MonthChoice {
  year: number;
  month: number;
}

export interface BusinessState {
  activeBusinessId: string;
  businesses: Business[];
}

export const EMPTY_BUSINESS_STATE: BusinessState = { activeBusinessId: DEFAULT_BUSINESS_ID, businesses: [] };

export function currentMonth(now: Date = new Date()): MonthChoice {
  return { year: now.getFullYear(), month: now.getMonth() + 1 };
}

function businessStateOf(data: AppData): BusinessState {
  return { activeBusinessId: getActiveBusinessId(data), businesses: listBusinesses(data) };
}

/** The month in use: of the active period, else of the first period, else of the demo document's first. */
export function monthInUse(data: AppData, now: Date = new Date()): MonthChoice {
  const period =
    data.periods.find((candidate) => candidate.id === data.activePeriodId) ?? data.periods[0] ?? seedAppData(now).periods[0];
  return period ? { year: period.year, month: period.month } : currentMonth(now);
}

/** What the header shows for the data under the key; the current month and no businesses when it cannot be read. */
export function readSelection(store: KeyValueStore, dataKey: string, now: Date = new Date()): {
  selectedMonth: MonthChoice;
  businessState: BusinessState;
} {
  try {
    const { data, error } = loadAppData(store, dataKey);
    if (error) throw new Error(error);
    const shown = data ?? seedAppData(now);
    return { selectedMonth: monthInUse(shown, now), businessState: businessStateOf(shown) };
  } catch {
    return { selectedMonth: currentMonth(now), businessState: EMPTY_BUSINESS_STATE };
  }
}

function applySelection(store: KeyValueStore, dataKey: string, year: number, month: number, businessId: string): BusinessState {
  const { data } = appDataForChange(store, dataKey);
  const select = changeThatMayComeToNothing((books: AppData) => selectPeriod(books, year, month, businessId).data);
  const selected = select(data);
  writeAppData(store, selected, dataKey, select);
  return businessStateOf(selected);
}

/** Makes a business (or the view of all businesses) active for the shown month, then announces it. */
export function chooseBusiness(store: KeyValueStore, dataKey: string, shown: MonthChoice, businessId: string): BusinessState {
  const state = applySelection(store, dataKey, shown.year, shown.month, businessId);
  notifyBusinessSelectionChanged();
  dispatchPeriodSelection({ year: shown.year, month: shown.month, businessId });
  return state;
}

/** Makes a month active for the active business, then announces it (no business event). */
export function chooseMonth(store: KeyValueStore, dataKey: string, chosen: MonthChoice, activeBusinessId: string): BusinessState {
  const state = applySelection(store, dataKey, chosen.year, chosen.month, activeBusinessId);
  dispatchPeriodSelection({ year: chosen.year, month: chosen.month, businessId: activeBusinessId });
  return state;
}

/** One calendar month back (-1) or forward (+1), across year boundaries. */
export function stepMonth(shown: MonthChoice, step: -1 | 1): MonthChoice {
  const index = shown.year * 12 + (shown.month - 1) + step;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The business selector's value. */
export function businessPickerValue(state: BusinessState): string {
  if (state.activeBusinessId === ALL_BUSINESSES_ID) return "Alle Betriebe";
  const active = state.businesses.find((business) => business.id === state.activeBusinessId);
  return active?.name || state.businesses[0]?.name || "Betrieb";
}

/** Non-empty parts joined by " · ", else the fallback. */
export function joinedDetails(parts: Array<string | undefined>, fallback: string): string {
  return parts.map((part) => part?.trim() ?? "").filter(Boolean).join(" · ") || fallback;
}

// Everything the views show, derived once per change of the document or of a filter and shared
// by all views: the scope, the summary in view, the month's checks and steps, the year overview,
// the dashboard sums and the lists. The match suggestions of the drawers are costly and are
// computed only when a view asks for them.

import type { AppData, BankTransaction, Receipt } from "../data/types";
import { suggestReceiptMatches, type MatchSuggestion } from "../rules/matching";
import { ustvaFigures, type PeriodSummary, type UstvaFigures } from "../rules/vat";
import {
  balancesOver,
  closingChecks,
  closingCockpit,
  dashboardSums,
  makeYearOverviewCache,
  monthRecords,
  monthState,
  nextActions,
  profileCompleteness,
  salesByRate,
  summariesByCountry,
  summaryInView,
  vatDonutSegments,
  yearOverview,
  type Balances,
  type ClosingCheck,
  type ClosingCockpitSummary,
  type CountrySummary,
  type DashboardSums,
  type DonutSegment,
  type MonthState,
  type NextAction,
  type ProfileCompleteness,
  type SalesByRate,
  type YearOverviewCache,
  type YearOverviewRow,
} from "./figures";
import {
  bankListFigures,
  isFullyAllocatedReceipt,
  isOpenForAssignment,
  isStillToCover,
  receiptListFigures,
  type BankFilters,
  type BankListFigures,
  type ReceiptFilters,
  type ReceiptListFigures,
} from "./lists";
import { workAreaScope, type WorkAreaScope } from "./scope";

/** The figures that depend on the document alone. */
export interface DocumentFigures {
  scope: WorkAreaScope;
  balances: Balances;
  summary: PeriodSummary;
  /** The summary per country of the businesses in view; more than one only in the view of all businesses. */
  countries: CountrySummary[];
  ustva: UstvaFigures;
  donut: DonutSegment[];
  salesByRate: SalesByRate;
  profile: ProfileCompleteness;
  month: MonthState;
  checks: ClosingCheck[];
  nextActions: NextAction[];
  cockpit: ClosingCockpitSummary;
  year: { year: number; rows: YearOverviewRow[] };
  /** With businesses of several countries in view: the year overview of each country; else none. */
  yearsByCountry: Array<{ profile: CountrySummary["profile"]; year: number; rows: YearOverviewRow[] }>;
  sums: DashboardSums;
  openForAssignment: Receipt[];
  stillToCover: BankTransaction[];
  fullyAllocated: Receipt[];
  /** The suggestions of receipts for bookings in view, and those assignable without asking; computed on first use. */
  matchSuggestions(): { all: MatchSuggestion[]; assignable: MatchSuggestion[] };
}

/** What one derivation leaves for the next: the figures of the months that did not change. */
export interface DerivationCache {
  year: YearOverviewCache;
  yearByCountry: Map<string, YearOverviewCache>;
}

export function makeDerivationCache(): DerivationCache {
  return { year: makeYearOverviewCache(), yearByCountry: new Map() };
}

function countryCache(cache: DerivationCache, country: string): YearOverviewCache {
  let found = cache.yearByCountry.get(country);
  if (!found) {
    found = makeYearOverviewCache();
    cache.yearByCountry.set(country, found);
  }
  return found;
}

export function deriveDocumentFigures(data: AppData, now: Date = new Date(), cache: DerivationCache = makeDerivationCache()): DocumentFigures {
  const scope = workAreaScope(data);
  const balances = balancesOver(scope.receipts);
  const summary = summaryInView(scope);
  const countries = summariesByCountry(scope);
  // With one business in view, the records in view are the active month's own.
  const month = scope.allBusinesses
    ? monthState(scope.activePeriod, monthRecords(data, scope.activePeriod), undefined, data.salesEntries)
    : monthState(scope.activePeriod, scope, balances, data.salesEntries);
  let suggestions: { all: MatchSuggestion[]; assignable: MatchSuggestion[] } | undefined;
  return {
    scope,
    balances,
    summary,
    countries,
    ustva: ustvaFigures(summary),
    donut: vatDonutSegments(summary),
    salesByRate: salesByRate(scope.sales, scope.taxProfile, (entry) => scope.profileOfPeriod(entry.periodId)),
    profile: profileCompleteness(scope.business),
    month,
    checks: closingChecks(month),
    nextActions: nextActions(month),
    cockpit: closingCockpit(month),
    year: yearOverview(data, now, cache.year),
    yearsByCountry:
      countries.length > 1
        ? countries.map(({ profile }) => ({ profile, ...yearOverview(data, now, countryCache(cache, profile.country), profile.country) }))
        : [],
    sums: dashboardSums(scope, balances),
    openForAssignment: scope.receipts.filter(isOpenForAssignment),
    stillToCover: scope.bookings.filter((booking) => isStillToCover(booking, balances)),
    fullyAllocated: scope.receipts.filter(isFullyAllocatedReceipt),
    matchSuggestions() {
      if (!suggestions) {
        const all = suggestReceiptMatches(scope.bookings, scope.receipts);
        suggestions = { all, assignable: all.filter((suggestion) => suggestion.autoAssignable) };
      }
      return suggestions;
    },
  };
}

/** The lists of the bank and receipts views, which also follow their filters. */
export interface ListFigures {
  bank: BankListFigures;
  receipts: ReceiptListFigures;
}

export function deriveListFigures(figures: DocumentFigures, bankFilters: BankFilters, receiptFilters: ReceiptFilters): ListFigures {
  return {
    bank: bankListFigures(figures.scope.bookings, bankFilters, figures.balances),
    receipts: receiptListFigures(figures.scope.receipts, receiptFilters),
  };
}

// The figures of the month that the dashboard, the UStVA view and the closing view show: the VAT
// summary of the months in view, the donut and the sales by rate, the profile's completeness,
// the closing checks, the next actions, the closing cockpit, the year overview and the dashboard
// sums. All are derived from the document; none is stored.

import { activeBusiness, isAllBusinesses, listBusinesses } from "../data/businesses";
import { germanMonthName } from "../data/periods";
import { countryTaxProfile, type CountryTaxProfile } from "../data/taxProfiles";
import type { AppData, BankTransaction, CompanyProfile, Period, Receipt, SalesEntry } from "../data/types";
import {
  isFullyAllocated,
  isSettledReceiptStatus,
  openReceiptAmount,
  receiptsByBooking,
  transactionBalance,
  type TransactionBalance,
} from "../rules/allocation";
import { centsToEuros, formatMoney, round2, sumCents } from "../data/money";
import { isBookedAsSale } from "../rules/bankStatus";
import { summarizePeriod, summaryVatLines, type PeriodSummary } from "../rules/vat";
import { mergeVatLines, salesEntryVatLines } from "../data/vatLines";
import { activePeriodOf, inPeriods, type WorkAreaScope } from "./scope";

// ---------------------------------------------------------------------------------------------
// Shared predicates

/** A stored amount that is not a number (damaged data) counts as nothing. */
export function amountOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * The balance of each booking against the receipts, computed once per booking. The receipts are
 * indexed by the bookings they are allocated to, so that balancing every booking of a month
 * looks at each receipt once rather than once per booking.
 */
export interface Balances {
  of(booking: BankTransaction): TransactionBalance;
}

export function balancesOver(receipts: readonly Receipt[]): Balances {
  const linked = receiptsByBooking(receipts);
  const cache = new WeakMap<BankTransaction, TransactionBalance>();
  return {
    of(booking) {
      let balance = cache.get(booking);
      if (!balance) {
        balance = transactionBalance(booking, linked.get(booking.id) ?? []);
        cache.set(booking, balance);
      }
      return balance;
    },
  };
}

export const isOutgoing = (booking: BankTransaction) => amountOf(booking.amount) < 0;
export const isIncoming = (booking: BankTransaction) => amountOf(booking.amount) > 0;
export const isIgnored = (booking: BankTransaction) => booking.status === "ignored";

/** An outgoing booking that is neither cleared nor ignored and is not balanced by its receipts. */
export function needsReceipt(booking: BankTransaction, balances: Balances): boolean {
  if (!isOutgoing(booking) || booking.status === "cleared" || isIgnored(booking)) return false;
  return !balances.of(booking).isBalanced;
}

/**
 * An incoming booking still to book: neither ignored nor cleared. With `needsReceipt` this is the
 * one rule for "open" that the bank lists, the receipts page, the dashboard and the closing share.
 */
export function isOpenIncoming(booking: BankTransaction): boolean {
  return isIncoming(booking) && !isIgnored(booking) && booking.status !== "cleared";
}

/** Outgoing, not ignored, with receipts, and more than 1 EUR apart from them. */
export function hasAmountDifference(booking: BankTransaction, balances: Balances, includeIgnored = false): boolean {
  if (!isOutgoing(booking) || (!includeIgnored && isIgnored(booking))) return false;
  const balance = balances.of(booking);
  return balance.receiptCount > 0 && balance.delta > 1;
}

/** Not yet reviewed: neither checked nor deliberately not deductible. */
export function isOpenForReview(receipt: Receipt): boolean {
  return !isSettledReceiptStatus(receipt.status);
}

/** Something of it is not paid by a booking, and it was not booked or judged otherwise. */
export function isUnlinkedReceipt(receipt: Receipt): boolean {
  return (
    openReceiptAmount(receipt) > 0 &&
    !receipt.manualBookedAt &&
    !receipt.manualPaymentMethod &&
    receipt.status !== "not_deductible"
  );
}

/** A receipt with several rates whose split is not confirmed. */
export function mixedNeedsReview(receipt: Receipt): boolean {
  return receipt.vatRate === "mixed" && (receipt.status !== "checked" || !receipt.vatSplit);
}

/** Booked by hand (cash, card, other) and paid by no booking. */
export function isManualOnlyReceipt(receipt: Receipt): boolean {
  if (!receipt.manualBookedAt && !receipt.manualPaymentMethod) return false;
  if (receipt.bankTransactionId) return false;
  return !(receipt.bankAllocations ?? []).some((allocation) => amountOf(allocation.amount) > 0);
}

export function isSaleFromBank(entry: SalesEntry): boolean {
  return (entry.note ?? "").includes("Aus Bankbuchung übernommen");
}

export function isMonthSale(entry: SalesEntry): boolean {
  return entry.entryType === "month" && !isSaleFromBank(entry);
}

function countOf<T>(items: readonly T[], test: (item: T) => boolean): number {
  let count = 0;
  for (const item of items) if (test(item)) count += 1;
  return count;
}

function grossOfSales(sales: readonly SalesEntry[]): number {
  return round2(sales.reduce((sum, entry) => sum + amountOf(entry.totalGross), 0));
}

/** A status value as a text: "ready_for_elster" reads "ready for elster". */
export function statusText(status: string): string {
  return status.replace(/_/g, " ");
}

// ---------------------------------------------------------------------------------------------
// Summary of the months in view

const EMPTY_SUMMARY: PeriodSummary = {
  periodId: "",
  netSales7: 0,
  vatSales7: 0,
  netSales19: 0,
  vatSales19: 0,
  vatBreakdown: [],
  totalOutputVat: 0,
  inputVat: 0,
  payable: 0,
  refund: 0,
  checkedReceipts: 0,
  openReceipts: 0,
};

/** Several months' figures as one: sums, payable or refund from the summed VAT, the lines merged. */
export function combineSummaries(summaries: readonly PeriodSummary[]): PeriodSummary {
  if (summaries.length === 0) return { ...EMPTY_SUMMARY };
  if (summaries.length === 1) return summaries[0];
  const sum = (pick: (summary: PeriodSummary) => number) => centsToEuros(sumCents(summaries.map(pick)));
  const totalOutputVat = sum((summary) => summary.totalOutputVat);
  const inputVat = sum((summary) => summary.inputVat);
  const balance = round2(totalOutputVat - inputVat);
  return {
    periodId: summaries.map((summary) => summary.periodId).join("+"),
    netSales7: sum((summary) => summary.netSales7),
    vatSales7: sum((summary) => summary.vatSales7),
    netSales19: sum((summary) => summary.netSales19),
    vatSales19: sum((summary) => summary.vatSales19),
    vatBreakdown: mergeVatLines(summaries.flatMap(summaryVatLines)),
    totalOutputVat,
    inputVat,
    payable: balance > 0 ? balance : 0,
    refund: balance < 0 ? round2(-balance) : 0,
    checkedReceipts: summaries.reduce((total, summary) => total + summary.checkedReceipts, 0),
    openReceipts: summaries.reduce((total, summary) => total + summary.openReceipts, 0),
  };
}

/** The figures of the given months, each summarised on its own and then combined. */
export function summaryOfPeriods(
  periodIds: readonly string[],
  sales: readonly SalesEntry[],
  receipts: readonly Receipt[],
  bookings: readonly BankTransaction[],
): PeriodSummary {
  return combineSummaries(
    periodIds.map((periodId) =>
      periodIds.length === 1
        ? summarizePeriod(periodId, sales, receipts, bookings)
        : summarizePeriod(periodId, inPeriods(sales, [periodId]), inPeriods(receipts, [periodId]), inPeriods(bookings, [periodId])),
    ),
  );
}

/** The summary of the months in view: the figures of the dashboard, the UStVA view, the lock and the exports. */
export function summaryInView(scope: WorkAreaScope): PeriodSummary {
  return summaryOfPeriods(scope.periodIds, scope.sales, scope.receipts, scope.bookings);
}

/** The figures of the months in view that belong to businesses of one country. */
export interface CountrySummary {
  profile: CountryTaxProfile;
  summary: PeriodSummary;
}

/**
 * The months in view grouped by their business's country, each group summarised on its own, in the
 * order the countries first occur. Returns of two countries are filed apart and never make one
 * figure, so a view of businesses in Germany and Austria shows one summary per country.
 */
export function summariesByCountry(scope: WorkAreaScope): CountrySummary[] {
  const groups = new Map<string, { profile: CountryTaxProfile; periodIds: string[] }>();
  for (const periodId of scope.periodIds) {
    const profile = scope.profileOfPeriod(periodId);
    const group = groups.get(profile.country) ?? { profile, periodIds: [] };
    group.periodIds.push(periodId);
    groups.set(profile.country, group);
  }
  return [...groups.values()].map(({ profile, periodIds }) => ({
    profile,
    summary: summaryOfPeriods(periodIds, inPeriods(scope.sales, periodIds), inPeriods(scope.receipts, periodIds), inPeriods(scope.bookings, periodIds)),
  }));
}

// ---------------------------------------------------------------------------------------------
// VAT donut and sales by rate

/** Colour of a VAT rate in charts. */
export function vatRateColor(rate: number): string {
  switch (rate) {
    case 0:
      return "#cbd5e1";
    case 7:
      return "#10a99a";
    case 10:
      return "#14b8a6";
    case 13:
      return "#0f766e";
    case 20:
      return "#0f172a";
    default:
      return "#061426";
  }
}

export type DonutTone = "green" | "dark";

export interface DonutSegment {
  label: string;
  value: number;
  color: string;
  tone: DonutTone;
}

/** One segment per rate of the summary with VAT above 0. */
export function vatDonutSegments(summary: PeriodSummary): DonutSegment[] {
  return summaryVatLines(summary)
    .filter((line) => line.vat > 0)
    .map((line) => ({
      label: `${line.vatRate} % USt`,
      value: line.vat,
      color: vatRateColor(line.vatRate),
      tone: [7, 10, 13].includes(line.vatRate) ? "green" : "dark",
    }));
}

export interface SalesByRate {
  /** Per sales rate of the profiles in view, in the profile's order (further profiles' rates after it). */
  rates: Array<{ rate: number; gross: number }>;
  total: number;
  /** The rates whose sum is above 0. */
  ratesWithSales: number[];
  mixed: boolean;
}

/**
 * Gross sales per sales rate. Each entry counts at the rates of its own business's profile, so in
 * the view of all businesses an Austrian 20 % sale counts beside a German 19 % one; a rate its
 * profile does not offer counts nowhere.
 */
export function salesByRate(
  sales: readonly SalesEntry[],
  profile: CountryTaxProfile,
  profileOf: (entry: SalesEntry) => CountryTaxProfile = () => profile,
): SalesByRate {
  const sums = new Map<number, number>(profile.salesVatRates.map((rate) => [rate, 0]));
  for (const entry of sales) {
    const offered = profileOf(entry).salesVatRates;
    for (const rate of offered) if (!sums.has(rate)) sums.set(rate, 0);
    for (const line of salesEntryVatLines(entry)) {
      if (offered.includes(line.vatRate)) sums.set(line.vatRate, (sums.get(line.vatRate) ?? 0) + line.gross);
    }
  }
  const rates = [...sums].map(([rate, sum]) => ({ rate, gross: round2(sum) }));
  const ratesWithSales = rates.filter((entry) => entry.gross > 0).map((entry) => entry.rate);
  return {
    rates,
    total: round2(rates.reduce((sum, entry) => sum + entry.gross, 0)),
    ratesWithSales,
    mixed: ratesWithSales.length > 1,
  };
}

// ---------------------------------------------------------------------------------------------
// Profile completeness

export interface ProfileItem {
  key: string;
  label: string;
  complete: boolean;
  detail: string;
}

export interface ProfileCompleteness {
  percent: number;
  completedCount: number;
  totalCount: number;
  items: ProfileItem[];
  missingItems: ProfileItem[];
}

type ProfileField = keyof CompanyProfile;

const PROFILE_ITEMS: ReadonlyArray<{ key: string; label: string; detail: string; complete: (has: (field: ProfileField) => boolean) => boolean }> = [
  { key: "name", label: "Firmenname", detail: "Wird für Dashboard, Rechnungen und Exporte genutzt.", complete: (has) => has("name") },
  {
    key: "contact",
    label: "Kontaktperson",
    detail: "Hilft bei Rechnungen, E-Mails und späteren Kontoangaben.",
    complete: (has) => has("ownerName") || has("contactFirstName") || has("contactLastName"),
  },
  { key: "email", label: "E-Mail", detail: "Wichtig für Angebots- und Rechnungsversand.", complete: (has) => has("contactEmail") },
  { key: "phone", label: "Telefon", detail: "Wird für E-Rechnungsdaten und Rückfragen genutzt.", complete: (has) => has("phone") },
  {
    key: "address",
    label: "Adresse",
    detail: "Nötig für saubere Rechnungs- und E-Rechnungsdaten.",
    complete: (has) => has("street") && has("postalCode") && has("city"),
  },
  {
    key: "tax",
    label: "Steuernummer oder USt-ID",
    detail: "Relevant für Steuerunterlagen und Rechnungsangaben.",
    complete: (has) => has("taxNumber") || has("vatId"),
  },
  { key: "taxOffice", label: "Finanzamt", detail: "Hilft bei UStVA-Unterlagen und Exporten.", complete: (has) => has("taxOffice") },
  { key: "bank", label: "IBAN", detail: "Nötig, sobald Rechnungen oder E-Rechnungen erstellt werden.", complete: (has) => has("iban") },
  {
    key: "logo",
    label: "Firmenlogo",
    detail: "Macht Angebot und Rechnung fertig für den Kundenversand.",
    complete: (has) => has("logoDataUrl") || has("logoFileName"),
  },
];

export function profileCompleteness(profile: CompanyProfile): ProfileCompleteness {
  const has = (field: ProfileField) => {
    const value = profile?.[field];
    return typeof value === "string" && value.trim() !== "";
  };
  const items = PROFILE_ITEMS.map(({ key, label, detail, complete }) => ({ key, label, detail, complete: complete(has) }));
  const completedCount = countOf(items, (item) => item.complete);
  return {
    percent: Math.round((completedCount / items.length) * 100),
    completedCount,
    totalCount: items.length,
    items,
    missingItems: items.filter((item) => !item.complete),
  };
}

// ---------------------------------------------------------------------------------------------
// The active month's own state: the counts behind checks, next actions and the cockpit

export interface MonthState {
  period: Period | undefined;
  summary: PeriodSummary;
  salesCount: number;
  grossSales: number;
  monthSales: number;
  bankSales: number;
  bookingsNeedingReceipt: number;
  receiptsOpenForReview: number;
  checkedReceipts: number;
  privateReceipts: number;
  mixedNeedingReview: number;
  mixedUnchecked: number;
  mixedWithoutSplit: number;
  unlinkedReceipts: number;
  statementBookings: number;
  /** Incoming, not ignored, and no sales entry made from it. */
  incomingNotBooked: number;
  outgoingNotIgnored: number;
  /** Outgoing, not ignored, not cleared and not balanced. */
  outgoingOpen: number;
  /** Outgoing, not ignored, with receipts more than 1 EUR apart. */
  withDifference: number;
  /** As `withDifference`, ignored bookings included (the next actions count these). */
  amountDeltas: number;
}

export interface MonthRecords {
  sales: SalesEntry[];
  bookings: BankTransaction[];
  receipts: Receipt[];
}

/** The active month's own records (never those of other businesses). */
export function monthRecords(data: AppData, period: Period | undefined): MonthRecords {
  const ids = period ? [period.id] : [];
  return {
    sales: inPeriods(data.salesEntries, ids),
    bookings: inPeriods(data.bankTransactions, ids),
    receipts: inPeriods(data.receipts, ids),
  };
}

/**
 * The counts of the active month's own records; `balances` over the same receipts when the caller
 * has them, and `allSales` the stored sales of every month (a sale made from a booking may lie in
 * another month than the booking).
 */
export function monthState(
  period: Period | undefined,
  { sales, bookings, receipts }: MonthRecords,
  balances: Balances = balancesOver(receipts),
  allSales: readonly SalesEntry[] = sales,
): MonthState {
  const ids = period ? [period.id] : [];
  const outgoing = bookings.filter(isOutgoing);
  const outgoingNotIgnored = outgoing.filter((booking) => !isIgnored(booking));
  const mixed = receipts.filter((receipt) => receipt.vatRate === "mixed");
  return {
    period,
    summary: summaryOfPeriods(ids, sales, receipts, bookings),
    salesCount: sales.length,
    grossSales: grossOfSales(sales),
    monthSales: countOf(sales, isMonthSale),
    bankSales: countOf(sales, isSaleFromBank),
    bookingsNeedingReceipt: countOf(bookings, (booking) => needsReceipt(booking, balances)),
    receiptsOpenForReview: countOf(receipts, isOpenForReview),
    checkedReceipts: countOf(receipts, (receipt) => receipt.status === "checked"),
    privateReceipts: countOf(receipts, (receipt) => receipt.status === "not_deductible"),
    mixedNeedingReview: countOf(receipts, mixedNeedsReview),
    mixedUnchecked: countOf(mixed, (receipt) => receipt.status !== "checked"),
    mixedWithoutSplit: countOf(mixed, (receipt) => !receipt.vatSplit),
    unlinkedReceipts: countOf(receipts, isUnlinkedReceipt),
    statementBookings: countOf(bookings, (booking) => booking.importSource === "statement_pdf"),
    incomingNotBooked: countOf(bookings, (booking) => isIncoming(booking) && !isIgnored(booking) && !isBookedAsSale(booking, allSales)),
    outgoingNotIgnored: outgoingNotIgnored.length,
    outgoingOpen: countOf(
      outgoingNotIgnored,
      (booking) => booking.status !== "cleared" && !balances.of(booking).isBalanced,
    ),
    withDifference: countOf(outgoing, (booking) => hasAmountDifference(booking, balances)),
    amountDeltas: countOf(outgoing, (booking) => hasAmountDifference(booking, balances, true)),
  };
}

// ---------------------------------------------------------------------------------------------
// Closing checks

export type ClosingCheckStatus = "ok" | "warning" | "error";

export interface ClosingCheck {
  label: string;
  status: ClosingCheckStatus;
  detail: string;
}

export function closingChecks(state: MonthState): ClosingCheck[] {
  const mixedOpen = state.mixedUnchecked > 0 || state.mixedWithoutSplit > 0;
  return [
    state.grossSales > 0
      ? {
          label: "Umsätze erfasst",
          status: "ok",
          detail: `${state.salesCount} Umsatzzeile(n), gesamt ${formatMoney(state.grossSales)} brutto.`,
        }
      : { label: "Umsätze erfasst", status: "error", detail: "Noch keine Umsätze für diesen Zeitraum erfasst." },
    state.monthSales > 0 && state.bankSales > 0
      ? {
          label: "Doppelte Umsätze vermeiden",
          status: "warning",
          detail:
            "Monatsumsatz und Bankeingang-Umsätze sind gleichzeitig vorhanden. Bitte prüfen, ob Umsätze doppelt gezählt werden.",
        }
      : {
          label: "Doppelte Umsätze vermeiden",
          status: "ok",
          detail: "Kein offensichtlicher Mix aus Monatsumsatz und übernommenen Bankeingang-Umsätzen.",
        },
    state.bookingsNeedingReceipt > 0
      ? {
          label: "Ausgänge mit Beleg",
          status: "warning",
          detail: `${state.bookingsNeedingReceipt} Ausgangsbuchung(en) haben noch keinen Beleg oder sind noch nicht ohne Vorsteuer abgeschlossen.`,
        }
      : {
          label: "Ausgänge mit Beleg",
          status: "ok",
          detail: "Alle relevanten Ausgangsbuchungen haben einen Beleg, sind ohne Vorsteuer abgeschlossen oder sind ignoriert.",
        },
    state.receiptsOpenForReview > 0
      ? {
          label: "Belege geprüft",
          status: "warning",
          detail: `${state.receiptsOpenForReview} Beleg(e) sind noch nicht geprüft.`,
        }
      : {
          label: "Belege geprüft",
          status: "ok",
          detail: "Alle vorsteuerrelevanten Belege sind geprüft oder bewusst nicht abziehbar.",
        },
    mixedOpen
      ? {
          label: "Gemischte Belege",
          status: "warning",
          detail: `${state.mixedUnchecked} gemischte Beleg(e) offen, ${state.mixedWithoutSplit} ohne gespeicherte 7-/19-%-Aufteilung.`,
        }
      : { label: "Gemischte Belege", status: "ok", detail: "Keine offenen gemischten Belege." },
    state.statementBookings > 0
      ? {
          label: "Ablage-Druckmappe",
          status: "ok",
          detail: `${state.statementBookings} Kontoauszugsbuchung(en) für die Druckmappe vorhanden.`,
        }
      : {
          label: "Ablage-Druckmappe",
          status: "warning",
          detail: "Noch keine importierten Kontoauszugsbuchungen für die Druckmappe.",
        },
  ];
}

/** No error, and no warning unless the user accepted the warnings. */
export function canMarkReady(checks: readonly ClosingCheck[], warningsAccepted: boolean): boolean {
  if (checks.some((check) => check.status === "error")) return false;
  return warningsAccepted || !checks.some((check) => check.status === "warning");
}

// ---------------------------------------------------------------------------------------------
// Next actions

export type ActionTone = "error" | "warning" | "ok";

export interface NextAction {
  key: string;
  label: string;
  detail: string;
  href: string;
  actionLabel: string;
  tone: ActionTone;
}

export function nextActions(state: MonthState): NextAction[] {
  const actions: NextAction[] = [];
  if (state.salesCount === 0) {
    actions.push({
      key: "sales-missing",
      label: "Umsätze erfassen",
      detail: "Es gibt noch keine Umsatzzeilen für den Zeitraum.",
      href: "/umsaetze",
      actionLabel: "Zu Umsätzen",
      tone: "error",
    });
  }
  if (state.monthSales > 0 && state.bankSales > 0) {
    actions.push({
      key: "sales-duplicate-risk",
      label: "Mögliche doppelte Umsätze prüfen",
      detail: "Monatsumsatz und aus Bankeingängen übernommene Umsätze sind gleichzeitig vorhanden.",
      href: "/umsaetze",
      actionLabel: "Umsätze prüfen",
      tone: "warning",
    });
  }
  if (state.bookingsNeedingReceipt > 0) {
    actions.push({
      key: "open-outgoing",
      label: "Bankausgänge klären",
      detail: `${state.bookingsNeedingReceipt} Ausgangsbuchung(en) brauchen noch Beleg, manuelle Klärung oder Abschluss ohne Vorsteuer.`,
      href: "/kontoauszuege?direction=outgoing&status=open",
      actionLabel: "Zu Kontoauszügen",
      tone: "error",
    });
  }
  if (state.receiptsOpenForReview > 0) {
    actions.push({
      key: "open-receipts",
      label: "Belege prüfen",
      detail: `${state.receiptsOpenForReview} Beleg(e) sind noch nicht geprüft und zählen nicht zur Vorsteuer.`,
      href: "/belege?status=open",
      actionLabel: "Zu Belegen",
      tone: "warning",
    });
  }
  if (state.mixedNeedingReview > 0) {
    actions.push({
      key: "mixed-receipts",
      label: "Gemischte Belege bestätigen",
      detail: `${state.mixedNeedingReview} gemischte Beleg(e) brauchen Prüfung der 7-/19-%-Aufteilung.`,
      href: "/belege?issue=mixed",
      actionLabel: "Gemischte Belege prüfen",
      tone: "warning",
    });
  }
  if (state.amountDeltas > 0) {
    actions.push({
      key: "amount-deltas",
      label: "Betragsabweichungen klären",
      detail: `${state.amountDeltas} Beleg(e) weichen von der Bankbuchung ab.`,
      href: "/kontoauszuege?direction=outgoing&status=all&issue=difference",
      actionLabel: "Abweichungen prüfen",
      tone: "error",
    });
  }
  if (actions.length === 0) {
    actions.push({
      key: "print-pack",
      label: "Druckmappe prüfen",
      detail: "Alle offensichtlichen Arbeitsschritte sind erledigt. Jetzt Druckmappe und ELSTER-Werte final prüfen.",
      href: "/export",
      actionLabel: "Zur Druckmappe",
      tone: "ok",
    });
  }
  return actions;
}

// ---------------------------------------------------------------------------------------------
// Closing cockpit

export type ClosingStepStatus = "done" | "warning" | "blocked";

export interface ClosingStep {
  key: string;
  title: string;
  detail: string;
  status: ClosingStepStatus;
  href: string;
  actionLabel: string;
  count: number;
}

export interface ClosingCockpitSummary {
  periodId: string;
  doneSteps: number;
  warningSteps: number;
  blockedSteps: number;
  totalSteps: number;
  progressPercent: number;
  headline: string;
  steps: ClosingStep[];
}

function step(
  key: string,
  title: string,
  status: ClosingStepStatus,
  detail: string,
  href: string,
  actionLabel: string,
  count: number,
): ClosingStep {
  return { key, title, detail, status, href, actionLabel, count };
}

export function closingCockpit(state: MonthState): ClosingCockpitSummary {
  const s = state.summary;
  const hasSales = state.grossSales > 0;
  const fromStatements = state.statementBookings > 0;
  const duplicateRisk = state.monthSales > 0 && state.bankSales > 0;
  const steps: ClosingStep[] = [
    step(
      "sales",
      "Umsätze für den Monat erfasst",
      hasSales ? "done" : "blocked",
      hasSales
        ? `${state.salesCount} Umsatzzeile(n), ${formatMoney(state.grossSales)} brutto. USt gesamt: ${formatMoney(s.totalOutputVat)}.`
        : "Noch keine Umsätze erfasst. Ohne Monatsumsatz können Zahllast und ELSTER-Kennzahlen nicht plausibel sein.",
      "/umsaetze",
      "Umsätze erfassen",
      state.salesCount,
    ),
    step(
      "sales-source",
      "Umsatzquelle nicht doppelt gezählt",
      duplicateRisk ? "warning" : "done",
      duplicateRisk
        ? "Monatsumsatz und aus Bankeingängen erzeugte Umsätze sind gleichzeitig vorhanden. Bitte prüfen, ob Umsätze doppelt in die UStVA laufen."
        : state.incomingNotBooked > 0
          ? `${state.incomingNotBooked} Eingangsbuchung(en) sind importiert und werden aktuell nicht automatisch als Umsatz gezählt.`
          : "Keine Hinweise auf doppelt gezählte Umsätze.",
      "/umsaetze",
      "Umsatzquelle prüfen",
      state.monthSales + state.bankSales,
    ),
    step(
      "statements",
      "Kontoauszug importiert",
      fromStatements ? "done" : "warning",
      fromStatements
        ? `${state.statementBookings} Buchung(en) aus Kontoauszug/PDF für die Abstimmung und Druckmappe vorhanden.`
        : "Noch keine Kontoauszugsbuchungen aus PDF/Foto importiert. Manuelle Buchungen können helfen, ersetzen aber nicht die Ablage-Druckmappe.",
      "/kontoauszuege",
      "Kontoauszug prüfen",
      state.statementBookings,
    ),
    step(
      "outgoing",
      "Ausgänge mit Beleg oder Entscheidung",
      state.outgoingOpen > 0 ? "blocked" : "done",
      state.outgoingOpen > 0
        ? `${state.outgoingOpen} Ausgangsbuchung(en) brauchen noch Beleg, manuelle Prüfung oder Abschluss ohne Vorsteuer.`
        : `${state.outgoingNotIgnored} Ausgangsbuchung(en) sind ausgeglichen, ignoriert oder bewusst ohne Vorsteuer abgeschlossen.`,
      "/kontoauszuege?direction=outgoing&status=open",
      "Ausgänge klären",
      state.outgoingOpen,
    ),
    step(
      "receipt-status",
      "Belege fachlich geprüft",
      state.receiptsOpenForReview > 0 ? "warning" : "done",
      state.receiptsOpenForReview > 0
        ? `${state.receiptsOpenForReview} Beleg(e) sind noch nicht geprüft und zählen nicht zur Vorsteuer. ${state.checkedReceipts} Beleg(e) zählen bereits.`
        : `${state.checkedReceipts} geprüfte Beleg(e) zählen zur Vorsteuer. ${state.privateReceipts} Beleg(e) sind bewusst nicht abziehbar.`,
      "/belege?status=open",
      "Belege prüfen",
      state.receiptsOpenForReview,
    ),
    step(
      "receipt-amounts",
      "Bankbetrag und Belegsumme passen",
      state.withDifference > 0 ? "blocked" : "done",
      state.withDifference > 0
        ? `${state.withDifference} Buchung(en) haben noch eine Differenz zwischen Bankbetrag und zugeordneten Belegen.`
        : "Keine offenen Betragsabweichungen zwischen Bankausgängen und Belegsumme gefunden.",
      "/kontoauszuege?direction=outgoing&status=all&issue=difference",
      "Differenzen prüfen",
      state.withDifference,
    ),
    step(
      "mixed-receipts",
      "Gemischte Belege 7 % / 19 % geprüft",
      state.mixedNeedingReview > 0 ? "warning" : "done",
      state.mixedNeedingReview > 0
        ? `${state.mixedNeedingReview} gemischte Beleg(e) brauchen noch die fachliche Prüfung oder eine gespeicherte Aufteilung.`
        : "Keine offenen gemischten Belege ohne geprüfte Aufteilung.",
      "/belege?issue=mixed",
      "Gemischte Belege prüfen",
      state.mixedNeedingReview,
    ),
    step(
      "unlinked-receipts",
      "Belege ohne Bankzuordnung geklärt",
      state.unlinkedReceipts > 0 ? "warning" : "done",
      state.unlinkedReceipts > 0
        ? `${state.unlinkedReceipts} Beleg(e) haben keine Bankbuchung. Das kann korrekt sein, sollte aber vor Abschluss bewusst geprüft werden.`
        : "Alle abziehbaren Belege sind einer Bankbuchung zugeordnet oder bewusst anders behandelt.",
      "/belege?issue=unlinked",
      "Zuordnungen prüfen",
      state.unlinkedReceipts,
    ),
    step(
      "ustva",
      "UStVA-Werte bereit zur Kontrolle",
      hasSales && state.outgoingOpen === 0 && state.withDifference === 0 ? "done" : "warning",
      s.payable > 0
        ? `Zahllast aktuell ${formatMoney(s.payable)}. Kz 86/81/66 in der UStVA-Seite prüfen.`
        : `Erstattung aktuell ${formatMoney(s.refund)}. Kz 86/81/66 in der UStVA-Seite prüfen.`,
      "/ustva",
      "UStVA prüfen",
      1,
    ),
    step(
      "print-pack",
      "Druckmappe für Ablage vorbereitet",
      fromStatements ? "done" : "warning",
      fromStatements
        ? "Druckmappe kann Kontoauszugsseiten mit zugeordneten Belegen sortiert ausgeben."
        : "Druckmappe ist nutzbar, aber ohne importierte Kontoauszugsseiten noch nicht vollständig sortiert.",
      "/export",
      "Druckmappe öffnen",
      state.statementBookings,
    ),
  ];
  const doneSteps = countOf(steps, (item) => item.status === "done");
  const warningSteps = countOf(steps, (item) => item.status === "warning");
  const blockedSteps = countOf(steps, (item) => item.status === "blocked");
  return {
    periodId: state.period?.id ?? "",
    doneSteps,
    warningSteps,
    blockedSteps,
    totalSteps: steps.length,
    progressPercent: Math.round((doneSteps / steps.length) * 100),
    headline: blockedSteps > 0 ? "Noch nicht abschlussbereit" : warningSteps > 0 ? "Fachlich prüfen, dann abschließen" : "Abschlussbereit",
    steps,
  };
}

// ---------------------------------------------------------------------------------------------
// Year overview

export type YearOverviewStatus = "missing" | "submitted" | "ready_for_elster" | "in_review" | "open";

export interface YearOverviewRow {
  periodId: string;
  month: number;
  label: string;
  status: YearOverviewStatus;
  grossSales: number;
  outputVat: number;
  inputVat: number;
  payable: number;
  refund: number;
  openItems: number;
}

function groupByPeriod<T extends { periodId: string }>(records: readonly T[]): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const record of records) {
    const group = groups.get(record.periodId);
    if (group) group.push(record);
    else groups.set(record.periodId, [record]);
  }
  return groups;
}

function yearRowStatus(periods: readonly Period[]): YearOverviewStatus {
  if (periods.length === 0) return "missing";
  if (periods.every((period) => period.status === "submitted")) return "submitted";
  for (const status of ["ready_for_elster", "in_review"] as const) {
    if (periods.some((period) => period.status === status)) return status;
  }
  return "open";
}

/** A month's own figures in the year overview. */
interface MonthFigures {
  summary: PeriodSummary;
  grossSales: number;
  openItems: number;
}

interface CachedMonth extends MonthFigures {
  period: Period;
  sales: SalesEntry[];
  receipts: Receipt[];
  bookings: BankTransaction[];
}

/**
 * The figures of each month from the last derivation. A change replaces only the records it
 * touches, so a month whose period and records are the very same objects as before has the same
 * figures, and the year overview recomputes only the months that changed.
 */
export type YearOverviewCache = Map<string, CachedMonth>;

export function makeYearOverviewCache(): YearOverviewCache {
  return new Map();
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

function monthFigures(period: Period, sales: SalesEntry[], receipts: Receipt[], bookings: BankTransaction[]): MonthFigures {
  const balances = balancesOver(receipts);
  const openItems =
    countOf(receipts, isOpenForReview) +
    countOf(
      bookings,
      (booking) => isOpenIncoming(booking) || needsReceipt(booking, balances),
    );
  return {
    summary: summarizePeriod(period.id, sales, receipts, bookings),
    grossSales: grossOfSales(sales),
    openItems,
  };
}

/**
 * Twelve rows from January of the active month's year: the months of the active business (of
 * every business in the view of all businesses) with their figures and open items.
 */
export function yearOverview(
  data: AppData,
  now: Date = new Date(),
  cache: YearOverviewCache = makeYearOverviewCache(),
  country?: CountryTaxProfile["country"],
): { year: number; rows: YearOverviewRow[] } {
  const active = activePeriodOf(data);
  const year = active?.year ?? now.getFullYear();
  const businessId = activeBusinessIdInView(data);
  // With `country`, only the months of that country's businesses: returns of two countries are never added.
  const countryOf = new Map(listBusinesses(data).map((business) => [business.id, countryTaxProfile(business).country]));
  const periods = data.periods.filter(
    (period) =>
      period.year === year &&
      (businessId === null || period.businessId === businessId) &&
      (country === undefined || (countryOf.get(period.businessId) ?? "DE") === country),
  );
  const periodIds = new Set(periods.map((period) => period.id));
  const inYear = <T extends { periodId: string }>(records: readonly T[]) => records.filter((record) => periodIds.has(record.periodId));
  const sales = groupByPeriod(inYear(data.salesEntries));
  const bookings = groupByPeriod(inYear(data.bankTransactions));
  const receipts = groupByPeriod(inYear(data.receipts));

  const figuresOf = (period: Period): MonthFigures => {
    const ofPeriod = { sales: sales.get(period.id) ?? [], receipts: receipts.get(period.id) ?? [], bookings: bookings.get(period.id) ?? [] };
    const cached = cache.get(period.id);
    if (
      cached &&
      cached.period === period &&
      sameItems(cached.sales, ofPeriod.sales) &&
      sameItems(cached.receipts, ofPeriod.receipts) &&
      sameItems(cached.bookings, ofPeriod.bookings)
    ) {
      return cached;
    }
    const figures = monthFigures(period, ofPeriod.sales, ofPeriod.receipts, ofPeriod.bookings);
    cache.set(period.id, { ...figures, period, ...ofPeriod });
    return figures;
  };
  for (const id of cache.keys()) if (!periodIds.has(id)) cache.delete(id);

  const rows: YearOverviewRow[] = [];
  for (let month = 1; month <= 12; month += 1) {
    const ofMonth = periods.filter((period) => period.month === month);
    const monthly = ofMonth.map(figuresOf);
    const summary = combineSummaries(monthly.map((figures) => figures.summary));
    rows.push({
      periodId: ofMonth[0]?.id ?? `${year}-${String(month).padStart(2, "0")}`,
      month,
      label: germanMonthName(month),
      status: yearRowStatus(ofMonth),
      grossSales: round2(monthly.reduce((sum, figures) => sum + figures.grossSales, 0)),
      outputVat: summary.totalOutputVat,
      inputVat: summary.inputVat,
      payable: summary.payable,
      refund: summary.refund,
      openItems: monthly.reduce((sum, figures) => sum + figures.openItems, 0),
    });
  }
  return { year, rows };
}

/** The business whose months the year overview shows; null for all businesses. */
function activeBusinessIdInView(data: AppData): string | null {
  return isAllBusinesses(data) ? null : activeBusiness(data).id;
}

export interface YearTotals {
  grossSales: number;
  outputVat: number;
  inputVat: number;
  payable: number;
  refund: number;
}

export function yearTotals(rows: readonly YearOverviewRow[]): YearTotals {
  const sum = (pick: (row: YearOverviewRow) => number) => centsToEuros(sumCents(rows.map(pick)));
  return {
    grossSales: sum((row) => row.grossSales),
    outputVat: sum((row) => row.outputVat),
    inputVat: sum((row) => row.inputVat),
    payable: sum((row) => row.payable),
    refund: sum((row) => row.refund),
  };
}

// ---------------------------------------------------------------------------------------------
// Dashboard sums

export interface DashboardSums {
  openReceipts: number;
  unlinkedReceipts: number;
  bookingsNeedingReceipt: number;
  incomingNew: number;
  /** Incoming "new" plus bookings needing a receipt. */
  openItems: number;
  reconciledAmount: number;
  incomingTotal: number;
  outgoingTotal: number;
  /** Outgoing total plus the gross of receipts booked without the bank. */
  grossOutgoing: number;
}

export function dashboardSums(scope: Pick<WorkAreaScope, "bookings" | "receipts">, balances: Balances): DashboardSums {
  let bookingsNeedingReceipt = 0;
  let incomingNew = 0;
  let reconciled = 0;
  let incomingTotal = 0;
  let outgoingTotal = 0;
  for (const booking of scope.bookings) {
    if (needsReceipt(booking, balances)) bookingsNeedingReceipt += 1;
    if (isIgnored(booking)) continue;
    const amount = Math.abs(amountOf(booking.amount));
    if (isIncoming(booking)) {
      incomingTotal += amount;
      if (isOpenIncoming(booking)) incomingNew += 1;
    } else if (isOutgoing(booking)) {
      outgoingTotal += amount;
      const balance = balances.of(booking);
      if (balance.isBalanced || (booking.status === "cleared" && balance.receiptCount === 0)) reconciled += amount;
    }
  }
  let manualOnlyGross = 0;
  for (const receipt of scope.receipts) {
    const gross = amountOf(receipt.grossAmount);
    if (isManualOnlyReceipt(receipt)) manualOnlyGross += gross;
    if (receipt.manualBookedAt && isSettledReceiptStatus(receipt.status) && !isFullyAllocated(receipt)) reconciled += gross;
  }
  const outgoing = round2(outgoingTotal);
  return {
    openReceipts: countOf(scope.receipts, isOpenForReview),
    unlinkedReceipts: countOf(scope.receipts, isUnlinkedReceipt),
    bookingsNeedingReceipt,
    incomingNew,
    openItems: incomingNew + bookingsNeedingReceipt,
    reconciledAmount: round2(reconciled),
    incomingTotal: round2(incomingTotal),
    outgoingTotal: outgoing,
    grossOutgoing: round2(outgoing + manualOnlyGross),
  };
}

// What the export view writes and shows: the export file names, the three record CSV files, the
// bank-receipt reconciliation CSV, the whole document as JSON, the counts of open points and the
// figure rows of the VAT summary. Plain values in, texts out; saving is the view's business.

import { germanMonthName } from "../data/periods";
import { countryTaxProfile, vatRateLabel } from "../data/taxProfiles";
import type { AppData, BankTransaction, CompanyProfile, Period, Receipt } from "../data/types";
import { isAllocatedTo } from "../rules/allocation";
import { bookingNeedsReceipt, reconciliationStatusLabel } from "../rules/bankStatus";
import { round2 } from "../data/money";
import { manualInputGrossOf, manualInputVatOf, summaryVatLines, type PeriodSummary, type UstvaFigures } from "../rules/vat";
import { displayNote, reconciliationRows } from "../statements/bankRules";
import { toCsv } from "./csv";

export const CSV_MEDIA_TYPE = "text/csv;charset=utf-8";
export const JSON_MEDIA_TYPE = "application/json";

// ---------------------------------------------------------------------------------------------
// File names

/** The longest name the desktop stores a download under (its safe form). */
const STORED_NAME_LENGTH = 80;

/**
 * The name the desktop stores a download under, before its cut to 80 characters: every character
 * other than a–z, 0–9, ".", "_" and "-" (capitals are lowered) becomes one "-", and dashes at both
 * ends go. Kept here only to measure a name before handing it over.
 */
export function storedDownloadName(name: string): string {
  let safe = "";
  for (const character of name) {
    if (/^[a-z0-9._-]$/.test(character)) safe += character;
    else if (/^[A-Z]$/.test(character)) safe += character.toLowerCase();
    else safe += "-";
  }
  return safe.replace(/^-+|-+$/g, "");
}

export interface ExportNameContext {
  company: Pick<CompanyProfile, "name">;
  businessName?: string;
  period: Pick<Period, "year" | "month"> | undefined;
}

/**
 * prefix + " " + company + " " + month name + " " + year + "." + extension. A company name too
 * long for the stored form is shortened and ends in "...", so that the stored name still ends in
 * its extension; the other parts are never cut.
 */
export function exportFileName(prefix: string, extension: string, context: ExportNameContext): string {
  const company = context.company.name?.trim() || context.businessName?.trim() || "TOLMEK";
  const month = context.period ? germanMonthName(context.period.month) : "";
  const year = context.period ? String(context.period.year).padStart(4, "0") : "";
  const nameWith = (companyPart: string) => `${prefix} ${companyPart} ${month} ${year}.${extension}`;
  const fits = (name: string) => storedDownloadName(name).length <= STORED_NAME_LENGTH;
  const full = nameWith(company);
  if (fits(full)) return full;
  const characters = [...company];
  for (let keep = characters.length - 1; keep > 0; keep -= 1) {
    const candidate = nameWith(`${characters.slice(0, keep).join("").trimEnd()}...`);
    if (fits(candidate)) return candidate;
  }
  return nameWith("...");
}

// ---------------------------------------------------------------------------------------------
// Record CSV files

/**
 * Every field that any record holds, the first record's fields first, the others in order of
 * first appearance: a field missing from the first record still gets its column.
 */
export function recordColumns(records: readonly object[]): string[] {
  const columns = new Set<string>();
  for (const record of records) for (const key of Object.keys(record)) columns.add(key);
  return [...columns];
}

/** The CSV of stored records, one line per record, a column for every field any of them holds. */
export function recordsCsv(records: readonly object[]): string {
  const columns = recordColumns(records);
  return toCsv(
    records.map((record) => {
      const values = record as Record<string, unknown>;
      return Object.fromEntries(columns.map((column) => [column, values[column]]));
    }),
  );
}

// ---------------------------------------------------------------------------------------------
// Reconciliation

const LIST_JOIN = " | ";

/** The reconciliation CSV: one line per outgoing, not ignored booking. */
export function reconciliationCsv(bookings: readonly BankTransaction[], receipts: readonly Receipt[]): string {
  return toCsv(
    reconciliationRows(bookings, receipts).map(({ booking, balance, status }) => {
      const allocated = receipts.filter((receipt) => isAllocatedTo(receipt, booking.id));
      const bankAmount = round2(Math.abs(booking.amount));
      return {
        datum: booking.date,
        buchungstext: booking.bookingText,
        zahlungspartner: booking.partner ?? "",
        notiz: displayNote(booking),
        bankbetrag: bankAmount,
        beleganzahl: balance.receiptCount,
        belegsumme: balance.receiptGrossTotal,
        vorsteuerAusBelegen: balance.receiptVatTotal,
        manuelleBankVorsteuer: manualInputVatOf(booking),
        restOderDifferenz: round2(bankAmount - balance.receiptGrossTotal - manualInputGrossOf(booking)),
        status: reconciliationStatusLabel(status),
        belegnummern: allocated.map((receipt) => receipt.invoiceNumber || receipt.id).join(LIST_JOIN),
        lieferanten: [...new Set(allocated.map((receipt) => receipt.supplier))].join(LIST_JOIN),
      };
    }),
  );
}

// ---------------------------------------------------------------------------------------------
// The whole document

/** The whole document, indented by two blanks per level. */
export function monthDataJson(data: AppData): string {
  return JSON.stringify(data, null, 2);
}

// ---------------------------------------------------------------------------------------------
// Open points

export interface OpenPoints {
  receipts: number;
  bookings: number;
}

export function openPoints(bookings: readonly BankTransaction[], receipts: readonly Receipt[]): OpenPoints {
  return {
    receipts: receipts.filter((receipt) => receipt.status !== "checked" && receipt.status !== "not_deductible").length,
    bookings: bookings.filter((booking) => bookingNeedsReceipt(booking, receipts)).length,
  };
}

export function openPointsText(points: OpenPoints): string {
  return `Es gibt noch ${points.receipts} offene Beleg(e) und ${points.bookings} offene Bankbuchung(en). Die Druckmappe kann trotzdem als Zwischenstand gedruckt werden; offene Punkte erscheinen in der Prüfliste.`;
}

// ---------------------------------------------------------------------------------------------
// VAT summary rows

export interface SummaryRow {
  label: string;
  amount: number;
}

/**
 * The figure rows of the VAT summary, grouped as the cover page pairs them: per VAT line its net
 * row and (above 0 %) its VAT row, then the totals, payable and refund, then the form figures of
 * the country.
 */
export function vatSummaryRowGroups(company: Pick<CompanyProfile, "country">, summary: PeriodSummary, figures: UstvaFigures): SummaryRow[][] {
  const profile = countryTaxProfile(company);
  const lines = summaryVatLines(summary);
  const groups: SummaryRow[][] = lines.map((line) => [
    { label: `Umsatz ${vatRateLabel(line.vatRate)} netto`, amount: line.net },
    ...(line.vatRate > 0 ? [{ label: `Umsatzsteuer ${vatRateLabel(line.vatRate)}`, amount: line.vat }] : []),
  ]);
  groups.push(
    [
      { label: "Umsatzsteuer gesamt", amount: summary.totalOutputVat },
      { label: "Vorsteuer gesamt", amount: summary.inputVat },
    ],
    [
      { label: "Zahllast", amount: summary.payable },
      { label: "Erstattung", amount: summary.refund },
    ],
  );
  if (profile.supportsElster) {
    groups.push(
      [
        { label: "Kz 86", amount: figures.kz86 },
        { label: "Kz 81", amount: figures.kz81 },
      ],
      [{ label: "Kz 66", amount: figures.kz66 }],
    );
  } else {
    // Summed to cents step by step, as a reader adding up the lines would.
    const nets = lines.reduce((sum, line) => round2(sum + line.net), 0);
    groups.push([
      { label: `${profile.filingPortal} Netto-Umsätze`, amount: nets },
      { label: `${profile.filingPortal} Vorsteuer`, amount: summary.inputVat },
    ]);
  }
  return groups;
}

export function vatSummaryRows(company: Pick<CompanyProfile, "country">, summary: PeriodSummary, figures: UstvaFigures): SummaryRow[] {
  return vatSummaryRowGroups(company, summary, figures).flat();
}

export function vatSummaryHeading(company: Pick<CompanyProfile, "country">): string {
  return `${countryTaxProfile(company).reportName}-Zusammenfassung`;
}

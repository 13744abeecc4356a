// The export view: the month's CSV files, the whole document as JSON, the print pack and the mail
// to the tax advisor, with the status line, the open points, the VAT summary and the bank-receipt
// reconciliation of the records in view. No export changes the data, so none is guarded.

import { useState } from "react";
import { flushSync } from "react-dom";
import { saveTextDownload } from "../data/workAreaDownloads";
import type { CompanyProfile } from "../data/types";
import { formatMoney } from "../data/money";
import { ustvaFigures, type PeriodSummary, type UstvaFigures } from "../rules/vat";
import { ReconciliationSummary } from "../statements/ReconciliationSummary";
import { CompanyBlock } from "../workarea/widgets/overview";
import { Panel } from "../workarea/widgets/basics";
import { useWorkArea } from "../workarea/WorkAreaContext";
import {
  CSV_MEDIA_TYPE,
  JSON_MEDIA_TYPE,
  exportFileName,
  monthDataJson,
  openPoints,
  openPointsText,
  reconciliationCsv,
  recordsCsv,
  vatSummaryHeading,
  vatSummaryRows,
} from "./exportData";
import { prepareTaxAdvisorMail, savePrintPack, type PackActionContext } from "./packActions";
import { buildPrintPack } from "./printPack";
import { hasStoredStatement } from "./printPackPlan";
import { taxAdvisorMail } from "./taxAdvisorMail";
import "./exports.css";

export interface PrintVatSummaryProps {
  periodLabel: string;
  company: CompanyProfile;
  summary: PeriodSummary;
  figures: UstvaFigures;
  /** Named after the heading when the view holds businesses of several countries. */
  countryLabel?: string;
}

export function PrintVatSummary({ periodLabel, company, summary, figures, countryLabel }: PrintVatSummaryProps) {
  const heading = countryLabel ? `${vatSummaryHeading(company)} ${countryLabel}` : vatSummaryHeading(company);
  return (
    <section className="wa-panel ex-summary" aria-label={heading}>
      <h2>{heading}</h2>
      <p className="wa-note">{`${company.name} · ${periodLabel}`}</p>
      <CompanyBlock company={company} periodLabel={periodLabel} />
      <dl className="ex-figures">
        {vatSummaryRows(company, summary, figures).map((row) => (
          <div key={row.label} className="ex-figure">
            <dt>{row.label}</dt>
            <dd>{formatMoney(row.amount)}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

const CSV_ICON = "▤";

export function ExportView() {
  const { figures, document, files, invoicing, messages, setMessage } = useWorkArea();
  const [progress, setProgress] = useState("");
  const { scope, summary, ustva } = figures;
  const data = document.data;
  const company = data.company;
  const period = scope.activePeriod;
  const periodLabel = period?.label ?? "";
  const status = messages.export;
  const open = openPoints(scope.bookings, scope.receipts);
  const nameContext = { company, businessName: scope.business.name, period };
  // Businesses of two countries file two returns: their figures are shown and packed per country.
  const byCountry = figures.countries.length > 1 ? figures.countries : null;

  const saveCsv = (fileName: string, text: string) => void saveTextDownload(fileName, text, CSV_MEDIA_TYPE);

  const packContext = (): PackActionContext => ({
    hasStatements: scope.bookings.some((booking) => hasStoredStatement(booking, files)),
    fileName: exportFileName("Druckmappe", "pdf", nameContext),
    build: (onProgress) =>
      buildPrintPack(
        {
          bookings: scope.bookings,
          receipts: scope.receipts,
          invoicing: scope.allBusinesses ? null : invoicing,
          company,
          files,
          periodLabel,
          summary,
          figures: ustva,
          ...(byCountry ? { countrySummaries: byCountry.map(({ profile, summary: ofCountry }) => ({ country: profile.country, summary: ofCountry, figures: ustvaFigures(ofCountry) })) } : {}),
        },
        { onProgress },
      ),
    setStatus: (text) => setMessage("export", text),
    // Each step is drawn before the next document is read, so every count is seen.
    setProgress: (text) => flushSync(() => setProgress(text)),
  });

  const buttons: Array<{ label: string; icon: string; action: () => void }> = [
    { label: "Bankbuchungen CSV", icon: CSV_ICON, action: () => saveCsv("bankbuchungen.csv", recordsCsv(scope.bookings)) },
    { label: "Belege CSV", icon: CSV_ICON, action: () => saveCsv("belege.csv", recordsCsv(scope.receipts)) },
    { label: "Umsätze CSV", icon: CSV_ICON, action: () => saveCsv("umsätze.csv", recordsCsv(scope.sales)) },
    {
      label: "Abstimmung CSV",
      icon: CSV_ICON,
      action: () => saveCsv("bank-beleg-abstimmung.csv", reconciliationCsv(scope.bookings, scope.receipts)),
    },
    {
      label: "Monatsdaten JSON",
      icon: "{}",
      action: () => void saveTextDownload(exportFileName("monatsdaten", "json", nameContext), monthDataJson(data), JSON_MEDIA_TYPE),
    },
    { label: "Druckmappe PDF", icon: "▣", action: () => void savePrintPack(packContext()) },
    {
      label: "An Steuerberater senden",
      icon: "✉",
      action: () => void prepareTaxAdvisorMail(packContext(), taxAdvisorMail(company, scope.allBusinesses ? undefined : scope.business, periodLabel)),
    },
  ];

  return (
    <>
      <Panel title="Export und Druckansicht" className="ex-card">
        <div className="wa-actions ex-buttons">
          {buttons.map((button) => (
            <button key={button.label} type="button" className="wa-button wa-button-ghost ex-button" onClick={button.action}>
              <span className="ex-icon" aria-hidden="true">
                {button.icon}
              </span>
              {button.label}
            </button>
          ))}
        </div>
        {status && (
          <p className="ex-status" role="status">
            {status}
          </p>
        )}
        {progress && (
          <p className="ex-progress" aria-live="polite">
            {progress}
          </p>
        )}
        {(open.receipts > 0 || open.bookings > 0) && (
          <div className="ex-open-points" role="note">
            <strong>Druck trotz offener Punkte möglich.</strong>
            <p>{openPointsText(open)}</p>
          </div>
        )}
      </Panel>
      {byCountry ? (
        byCountry.map(({ profile, summary: ofCountry }) => (
          <PrintVatSummary
            key={profile.country}
            periodLabel={periodLabel}
            company={{ ...company, country: profile.country }}
            summary={ofCountry}
            figures={ustvaFigures(ofCountry)}
            countryLabel={profile.countryLabel}
          />
        ))
      ) : (
        <PrintVatSummary periodLabel={periodLabel} company={company} summary={summary} figures={ustva} />
      )}
      <ReconciliationSummary bookings={scope.bookings} receipts={scope.receipts} />
    </>
  );
}

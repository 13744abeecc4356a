// The UStVA view: the month actions, the VAT figures of the months in view, the input aid for the
// tax authority's portal, the pre-closing checks and the next steps.

import type { CountryTaxProfile } from "../../data/taxProfiles";
import { formatMoney } from "../../data/money";
import { summaryVatLines, ustvaFigures, type PeriodSummary } from "../../rules/vat";
import { vatDonutSegments, type CountrySummary } from "../figures";
import { Panel, SimpleTable } from "../widgets/basics";
import { KpiDonut, KpiTile, type KpiTileProps } from "../widgets/kpi";
import { useWorkArea } from "../WorkAreaContext";
import { MonthActions, NextSteps, PreClosingChecks } from "./monthClosing";

function InputAid({ summary, profile, title }: { summary: PeriodSummary; profile: CountryTaxProfile; title?: string }) {
  const ustva = ustvaFigures(summary);
  return (
    <Panel title={title ?? `${profile.reportName}-Eingabehilfe`} className="wa-input-aid">
      {profile.supportsElster ? (
        <SimpleTable
          headers={["Kennzahl", "Bedeutung", "Wert"]}
          rows={[
            ["Kz 86", "steuerpflichtige Umsätze zum Steuersatz von 7 %", formatMoney(ustva.kz86)],
            ["Kz 81", "steuerpflichtige Umsätze zum Steuersatz von 19 %", formatMoney(ustva.kz81)],
            ["Kz 66", "abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer", formatMoney(ustva.kz66)],
          ]}
        />
      ) : (
        <SimpleTable
          headers={["Steuersatz", "Netto-Umsatz", "Umsatzsteuer"]}
          rows={[
            ...summaryVatLines(summary).map((line) => [`${line.vatRate} %`, formatMoney(line.net), formatMoney(line.vat)]),
            ["Vorsteuer", "Belege und manuelle Bankbuchungen", formatMoney(summary.inputVat)],
          ]}
        />
      )}
      <p className="wa-note">{`Bitte Werte vor Übermittlung in ${profile.filingPortal} prüfen. Dieses Tool ersetzt keine Steuerberatung.`}</p>
    </Panel>
  );
}

function VatTiles({ summary }: { summary: PeriodSummary }) {
  const lines = summaryVatLines(summary);
  const lineTiles: KpiTileProps[] =
    lines.length === 0
      ? [{ label: "Umsatz netto", value: formatMoney(0) }]
      : lines.flatMap((line) => [
          { label: `Umsatz ${line.vatRate} % netto`, value: formatMoney(line.net) },
          ...(line.vatRate > 0 ? [{ label: `Umsatzsteuer ${line.vatRate} %`, value: formatMoney(line.vat) }] : []),
        ]);
  const payable = summary.payable > 0;
  return (
    <div className="wa-kpi-grid">
      {lineTiles.map((tile) => (
        <KpiTile key={tile.label} {...tile} />
      ))}
      <KpiDonut label="Umsatzsteuer gesamt" value={formatMoney(summary.totalOutputVat)} segments={vatDonutSegments(summary)} />
      <KpiTile label="Abziehbare Vorsteuer" value={formatMoney(summary.inputVat)} tone="basil" />
      <KpiTile
        label={payable ? "Zahllast" : "Erstattung"}
        value={formatMoney(payable ? summary.payable : summary.refund)}
        tone={payable ? "tomato" : "basil"}
      />
    </div>
  );
}

/** The figures of each country on their own: one return per country, never one sum. */
function CountryFigures({ countries }: { countries: readonly CountrySummary[] }) {
  return (
    <>
      <p className="wa-note wa-country-note" role="note">
        {`Die Betriebe in dieser Ansicht melden in ${countries.map((group) => group.profile.countryLabel).join(" und ")} getrennt an. Die Werte stehen deshalb je Land und werden nicht zusammengerechnet.`}
      </p>
      {countries.map(({ profile, summary }) => (
        <section key={profile.country} className="wa-country-figures" aria-label={`${profile.reportName} ${profile.countryLabel}`}>
          <h2 className="wa-country-title">{`${profile.countryLabel}: ${profile.reportName}`}</h2>
          <VatTiles summary={summary} />
          <InputAid summary={summary} profile={profile} title={`${profile.reportName}-Eingabehilfe ${profile.countryLabel}`} />
        </section>
      ))}
    </>
  );
}

export function UstvaView() {
  const { figures } = useWorkArea();
  const { summary, countries, scope } = figures;
  return (
    <>
      <MonthActions />
      {countries.length > 1 ? (
        <CountryFigures countries={countries} />
      ) : (
        <>
          <VatTiles summary={summary} />
          <InputAid summary={summary} profile={scope.taxProfile} />
        </>
      )}
      <PreClosingChecks checks={figures.checks} />
      <NextSteps actions={figures.nextActions} />
    </>
  );
}

// The UStVA view: the month actions, the VAT figures of the months in view, the input aid for the
// tax authority's portal, the pre-closing checks and the next steps.

import { formatMoney } from "../../rules/money";
import { summaryVatLines } from "../../rules/vat";
import { Panel, SimpleTable } from "../widgets/basics";
import { KpiDonut, KpiTile, type KpiTileProps } from "../widgets/kpi";
import { useWorkArea } from "../WorkAreaContext";
import { MonthActions, NextSteps, PreClosingChecks } from "./monthClosing";

function InputAid() {
  const { figures } = useWorkArea();
  const { scope, summary, ustva } = figures;
  const profile = scope.taxProfile;
  return (
    <Panel title={`${profile.reportName}-Eingabehilfe`} className="wa-input-aid">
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

export function UstvaView() {
  const { figures } = useWorkArea();
  const { summary, donut } = figures;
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
    <>
      <MonthActions />
      <div className="wa-kpi-grid">
        {lineTiles.map((tile) => (
          <KpiTile key={tile.label} {...tile} />
        ))}
        <KpiDonut label="Umsatzsteuer gesamt" value={formatMoney(summary.totalOutputVat)} segments={donut} />
        <KpiTile label="Abziehbare Vorsteuer" value={formatMoney(summary.inputVat)} tone="basil" />
        <KpiTile
          label={payable ? "Zahllast" : "Erstattung"}
          value={formatMoney(payable ? summary.payable : summary.refund)}
          tone={payable ? "tomato" : "basil"}
        />
      </div>
      <InputAid />
      <PreClosingChecks checks={figures.checks} />
      <NextSteps actions={figures.nextActions} />
    </>
  );
}

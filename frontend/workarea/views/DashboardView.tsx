// The dashboard: the profile's completeness, twelve key figures of the months in view, the year
// overview and the next steps towards closing the month.

import { Fragment } from "react";
import { formatMoney } from "../../data/money";
import type { PeriodSummary } from "../../rules/vat";
import { vatDonutSegments } from "../figures";
import { KpiDonut, KpiTile, type KpiTileProps } from "../widgets/kpi";
import { ProfileCompletenessRing, YearOverview } from "../widgets/overview";
import { useWorkArea } from "../WorkAreaContext";
import { NextSteps } from "./monthClosing";

function amountTile(label: string, amount: number, tone: KpiTileProps["tone"], help: string): KpiTileProps {
  return { label, value: formatMoney(amount), number: amount, format: "currency", animate: true, tone, help, size: "dashboard" };
}

function countTile(label: string, count: number, help: string): KpiTileProps {
  return {
    label,
    value: String(count),
    number: count,
    format: "integer",
    animate: true,
    tone: count > 0 ? "tomato" : "basil",
    help,
    size: "dashboard",
  };
}

export function DashboardView() {
  const { figures } = useWorkArea();
  const { scope, summary, sums, salesByRate: sales, donut, year } = figures;
  const period = scope.activePeriod;
  const rateTiles =
    sales.ratesWithSales.length >= 2
      ? sales.rates
          .filter((entry) => entry.gross > 0)
          .map((entry) =>
            amountTile(
              `Bruttoumsatz ${entry.rate} %`,
              entry.gross,
              "ink",
              entry.rate === 0
                ? "Steuerfreie oder mit 0 % erfasste Umsätze. Sie erhöhen den Gesamtumsatz, erzeugen aber keine Umsatzsteuer."
                : `Teil des Bruttoumsatzes, der mit ${entry.rate} % Umsatzsteuer erfasst wurde.`,
            ),
          )
      : [];
  const tilesBeforeDonut: KpiTileProps[] = [
    {
      label: "Voranmeldungszeitraum",
      value: (period?.label ?? "").replace(" ", "\n"),
      tone: "basil",
      help: "Der aktuell ausgewählte Monat, für den Dashboard, UStVA, Abschluss und Export gerechnet werden.",
      size: "dashboard",
    },
    amountTile("Bruttoumsatz gesamt", sales.total, "basil", "Alle erfassten Umsätze des aktiven Monats inklusive Umsatzsteuer."),
    amountTile(
      "Bruttoausgang gesamt",
      sums.grossOutgoing,
      "tomato",
      "Alle nicht ignorierten Kontoausgänge plus manuell gebuchte Belege ohne Bankzuordnung, zum Beispiel Barzahlung oder Kreditkarte. Die Kontoauszug-Seite bleibt dagegen reine Bankstatistik.",
    ),
    ...rateTiles,
  ];
  const inputVatHelp =
    "Umsatzsteuer aus geprüften Eingangsrechnungen, auch wenn sie manuell als Barzahlung oder Kreditkarte gebucht wurden, plus bewusst manuell gebuchten Bankausgängen. Nur geprüfte oder manuell abgeschlossene Werte mindern die Zahlung.";
  const payableHelp =
    "Umsatzsteuer gesamt minus abziehbare Vorsteuer. Wenn der Wert positiv ist, ist das die voraussichtliche Zahlung ans Finanzamt; wenn negativ, entsteht eine Erstattung.";
  const inputVatTile = (of: PeriodSummary, suffix: string) => amountTile(`Abziehbare Vorsteuer${suffix}`, of.inputVat, "basil", inputVatHelp);
  const payableTile = (of: PeriodSummary, suffix: string) =>
    of.payable > 0
      ? amountTile(`USt-Zahlung ans Finanzamt${suffix}`, of.payable, "tomato", payableHelp)
      : amountTile(`Voraussichtliche Erstattung${suffix}`, of.refund, "basil", payableHelp);
  const reconciledTile = amountTile(
    "Geklärte Ausgaben",
    sums.reconciledAmount,
    "ink",
    "Summe der betrieblich geklärten Ausgaben im aktiven Monat. Gezählt werden ausgeglichene Bankabgänge, bewusst abgeschlossene Ausgaben ohne Vorsteuer und manuell geprüfte Belege ohne Bankzuordnung, z. B. Barzahlungen. Offene oder ignorierte/private Buchungen zählen nicht.",
  );
  const countTiles: KpiTileProps[] = [
    countTile(
      "Offene Belege",
      sums.openReceipts,
      "Belege im aktiven Monat, die noch geprüft werden müssen. Nicht abziehbare Belege zählen hier nicht als offen.",
    ),
    countTile(
      "Ungeklärte Bankbuchungen",
      sums.openItems,
      `Offene Eingänge plus Ausgänge ohne ausgeglichene Belegzuordnung. Aktuell: ${sums.incomingNew} Eingang/Eingänge und ${sums.bookingsNeedingReceipt} Ausgang/Ausgänge.`,
    ),
    countTile(
      "Belege ohne Bankzuordnung",
      sums.unlinkedReceipts,
      "Belege, die noch keiner Bankbuchung zugeordnet sind. Das kann korrekt sein, sollte aber geprüft werden.",
    ),
    countTile(
      "Bankbuchungen ohne Beleg",
      sums.bookingsNeedingReceipt,
      "Ausgangsbuchungen, für die noch ein Beleg, eine Entscheidung ohne Vorsteuer oder ein Ignorieren fehlt.",
    ),
  ];
  const tilesAfterDonut: KpiTileProps[] = [inputVatTile(summary, ""), reconciledTile, payableTile(summary, ""), ...countTiles];
  // Businesses of two countries file two returns: their VAT figures stand per country, never summed.
  const byCountry = figures.countries.length > 1 ? figures.countries : null;

  return (
    <>
      <ProfileCompletenessRing profile={figures.profile} businessName={scope.business.name} />
      <div className="wa-kpi-grid wa-kpi-grid-dashboard">
        {tilesBeforeDonut.map((tile) => (
          <KpiTile key={tile.label} {...tile} />
        ))}
        {byCountry ? (
          <>
            {byCountry.map(({ profile, summary: ofCountry }) => (
              <Fragment key={profile.country}>
                <KpiDonut
                  label={`Umsatzsteuer ${profile.countryLabel}`}
                  value={formatMoney(ofCountry.totalOutputVat)}
                  number={ofCountry.totalOutputVat}
                  format="currency"
                  animate
                  segments={vatDonutSegments(ofCountry)}
                  size="dashboard"
                  help={`Umsatzsteuer aus den Umsätzen der Betriebe im Steuerprofil ${profile.countryLabel}, bevor die Vorsteuer abgezogen wird.`}
                />
                {[inputVatTile(ofCountry, ` ${profile.countryLabel}`), payableTile(ofCountry, ` ${profile.countryLabel}`)].map((tile) => (
                  <KpiTile key={tile.label} {...tile} />
                ))}
              </Fragment>
            ))}
            {[reconciledTile, ...countTiles].map((tile) => (
              <KpiTile key={tile.label} {...tile} />
            ))}
          </>
        ) : (
          <>
            <KpiDonut
              label="Umsatzsteuer gesamt"
              value={formatMoney(summary.totalOutputVat)}
              number={summary.totalOutputVat}
              format="currency"
              animate
              segments={donut}
              size="dashboard"
              help={`Umsatzsteuer aus deinen Umsätzen im Steuerprofil ${scope.taxProfile.countryLabel}, bevor die Vorsteuer abgezogen wird.`}
            />
            {tilesAfterDonut.map((tile) => (
              <KpiTile key={tile.label} {...tile} />
            ))}
          </>
        )}
      </div>
      {figures.yearsByCountry.length > 0 ? (
        figures.yearsByCountry.map(({ profile, year: countryYear, rows }) => (
          <YearOverview
            key={profile.country}
            year={countryYear}
            rows={rows}
            // The active month is marked in each country's overview.
            activePeriodId={rows.find((row) => row.month === period?.month)?.periodId ?? ""}
            country={profile.countryLabel}
          />
        ))
      ) : (
        <YearOverview year={year.year} rows={year.rows} activePeriodId={period?.id ?? ""} />
      )}
      <NextSteps actions={figures.nextActions} />
    </>
  );
}

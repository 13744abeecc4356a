// The year overview table, the profile ring of the dashboard and the company block of the
// export's VAT summary.

import { Link } from "react-router-dom";
import type { CompanyProfile } from "../../data/types";
import { formatMoney } from "../../data/money";
import { statusText, yearTotals, type ProfileCompleteness, type YearOverviewRow } from "../figures";
import { Panel, SmallStat, TableHead } from "./basics";

function signClass(value: number): string {
  return value > 0 ? "wa-amount-red" : value < 0 ? "wa-amount-green" : "wa-amount-plain";
}

export function YearOverview({
  year,
  rows,
  activePeriodId,
  country,
}: {
  year: number;
  rows: readonly YearOverviewRow[];
  activePeriodId: string;
  /** The country whose businesses the rows hold, when the view has businesses of several. */
  country?: string;
}) {
  const totals = yearTotals(rows);
  return (
    <Panel title={country ? `Jahresübersicht ${year} ${country}` : `Jahresübersicht ${year}`} className="wa-year">
      <div className="wa-small-stats">
        <SmallStat label="Bruttoumsatz" value={formatMoney(totals.grossSales)} />
        <SmallStat label="USt gesamt" value={formatMoney(totals.outputVat)} />
        <SmallStat label="Vorsteuer" value={formatMoney(totals.inputVat)} />
        <SmallStat label="Zahlung" value={formatMoney(totals.payable)} tone="tomato" />
        <SmallStat label="Erstattung" value={formatMoney(totals.refund)} tone="basil" />
      </div>
      <div className="wa-table-scroll">
        <table className="wa-table wa-year-table">
          <TableHead headers={["Monat", "Status", "Brutto", "USt", "Vorsteuer", "Finanzamt", "Offen"]} numeric={(index) => index >= 2} />
          <tbody>
            {rows.map((row) => {
              const active = row.periodId === activePeriodId;
              const office = row.payable > 0 ? row.payable : -row.refund;
              return (
                <tr key={row.month} className={active ? "is-active" : undefined}>
                  <td>
                    {row.label}
                    {active && <span className="wa-badge wa-badge-active">aktiv</span>}
                  </td>
                  <td>{row.status === "missing" ? "leer" : statusText(row.status)}</td>
                  <td className="wa-num">{formatMoney(row.grossSales)}</td>
                  <td className="wa-num">{formatMoney(row.outputVat)}</td>
                  <td className="wa-num">{formatMoney(row.inputVat)}</td>
                  <td className={`wa-num ${signClass(office)}`}>{formatMoney(office)}</td>
                  <td className={`wa-num ${row.openItems > 0 ? "wa-amount-red" : "wa-amount-green"}`}>{row.openItems}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <p className="wa-note">Die Jahresübersicht ist nur ein Dashboard-Überblick. Bearbeitet wird weiterhin der oben ausgewählte Monat.</p>
    </Panel>
  );
}

const VISIBLE_CHIPS = 4;

export function ProfileCompletenessRing({ profile, businessName }: { profile: ProfileCompleteness; businessName: string }) {
  const complete = profile.percent >= 100;
  const hidden = profile.missingItems.length - VISIBLE_CHIPS;
  return (
    <section className="wa-panel wa-profile" aria-label="Profil">
      <div
        className="wa-profile-ring"
        style={{ background: `conic-gradient(#10a99a 0deg ${profile.percent * 3.6}deg, #e2e8f0 ${profile.percent * 3.6}deg 360deg)` }}
      >
        <span className="wa-profile-ring-hole">{profile.percent}%</span>
      </div>
      <div className="wa-profile-text">
        <p className="wa-eyebrow">Profil</p>
        <h2>{complete ? "Profil vollständig" : `Profil ${profile.percent}% vollständig`}</h2>
        <p>
          {complete
            ? `${businessName} ist für Rechnungen, E-Rechnung und UStVA-Unterlagen gut vorbereitet.`
            : `Vervollständige die Firmendaten für ${businessName}. Du kannst weiterarbeiten; fehlende Angaben werden erst wichtig, wenn Rechnungen, E-Rechnungen oder Exporte erstellt werden.`}
        </p>
        {!complete && (
          <ul className="wa-chips">
            {profile.missingItems.slice(0, VISIBLE_CHIPS).map((item) => (
              <li key={item.key} className="wa-chip" title={item.detail}>
                {item.label}
              </li>
            ))}
            {hidden > 0 && <li className="wa-chip wa-chip-more">+{hidden} weitere</li>}
          </ul>
        )}
        <p className="wa-profile-count">
          {profile.completedCount} von {profile.totalCount} Angaben
        </p>
        <Link className="wa-link" to="/konto">
          Profil vervollständigen
        </Link>
      </div>
    </section>
  );
}

/** Street, then postal code and city: the parts present, joined by ", ". */
export function companyAddressLine(company: Pick<CompanyProfile, "street" | "postalCode" | "city">): string {
  const place = [company.postalCode, company.city].map((part) => part?.trim() ?? "").filter(Boolean).join(" ");
  return [company.street?.trim() ?? "", place].filter(Boolean).join(", ");
}

/** The label and value rows of a company, only those with a value. */
export function companyBlockRows(company: CompanyProfile, periodLabel: string): Array<[string, string]> {
  const rows: Array<[string, string | undefined]> = [
    ["Unternehmen", company.name],
    ["Inhaber", company.ownerName],
    ["Branche", company.businessType],
    ["Adresse", companyAddressLine(company)],
    ["Voranmeldung", company.filingFrequency],
    ["Zeitraum", periodLabel],
    ["Steuernummer", company.taxNumber],
    ["USt-ID", company.vatId],
    ["Finanzamt", company.taxOffice],
  ];
  return rows.filter((row): row is [string, string] => Boolean(row[1]?.trim()));
}

export function CompanyBlock({ company, periodLabel }: { company: CompanyProfile; periodLabel: string }) {
  return (
    <dl className="wa-company-block">
      {companyBlockRows(company, periodLabel).map(([label, value]) => (
        <div key={label} className="wa-company-row">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

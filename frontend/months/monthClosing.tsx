// The pieces of closing a month that the UStVA and closing views share: the month actions panel
// with its reopen dialog, the pre-closing checks, the next steps, the closing cockpit and the
// month's change history.

import { Link } from "react-router-dom";
import { listAuditEntries } from "../data/audit";
import { isPeriodLocked } from "../data/periods";
import type { AccountingAuditEntry, Period } from "../data/types";
import { formatGermanDateTime } from "../rules/texts";
import { canMarkReady, statusText, type ClosingCheck, type ClosingCockpitSummary, type NextAction } from "../books/figures";
import { changeHistoryTitle } from "../books/frame";
import { Panel } from "../books/widgets/basics";
import { ModalDialog } from "../books/widgets/ModalDialog";
import { useWorkArea } from "../books/WorkAreaContext";
import { useMonthPage } from "./MonthPageContext";

export interface MonthStatusActionsProps {
  status: string;
  lockedAt?: string;
  canMarkReady: boolean;
  warningCount: number;
  hasError: boolean;
  warningsAccepted: boolean;
  onWarningsAcceptedChange(accepted: boolean): void;
  onMarkReady(): void;
  onLock(): void;
  onReopen(): void;
}

export function MonthStatusActions(props: MonthStatusActionsProps) {
  const { status, lockedAt, warningCount, hasError, warningsAccepted } = props;
  const locked = isPeriodLocked({ status, lockedAt });
  const lockTime = lockedAt ? formatGermanDateTime(lockedAt) : "Status abgegeben";
  return (
    <Panel title="Monat abschließen" className="wa-month-actions">
      <p className="wa-status-line">
        Aktueller Status: <strong>{statusText(status)}</strong>
      </p>
      {locked && (
        <div className="wa-locked">
          <p>
            <strong>Monat ist abgeschlossen und gesperrt.</strong>
          </p>
          <p>{`Gesperrt seit: ${lockTime}. Nachträgliche Änderungen zeigen eine Warnung, bevor Daten geändert werden.`}</p>
        </div>
      )}
      <p>
        {hasError
          ? "Es gibt noch blockierende Punkte. Bitte die Prüfhinweise weiter unten klären."
          : warningCount > 0
            ? `${warningCount} Hinweis(e) sind noch offen. Der Monat kann erst als bereit markiert werden, wenn du die Hinweise bewusst bestätigst.`
            : "Keine blockierenden Punkte gefunden. Der Monat kann als bereit für die ELSTER-Eingabe markiert werden."}
      </p>
      <p className="wa-note">Die App übermittelt nicht direkt an ELSTER. Nach der manuellen Abgabe kannst du den Status hier als abgegeben markieren.</p>
      {warningCount > 0 && !hasError && (
        <label className="wa-tick">
          <input type="checkbox" checked={warningsAccepted} onChange={(event) => props.onWarningsAcceptedChange(event.target.checked)} />
          <span>Ich habe die offenen Hinweise geprüft und möchte den Monat trotzdem als bereit für die ELSTER-Eingabe markieren.</span>
        </label>
      )}
      <div className="wa-actions">
        <button type="button" className="wa-button" disabled={locked || !props.canMarkReady} onClick={props.onMarkReady}>
          Bereit markieren
        </button>
        <button
          type="button"
          className="wa-button wa-button-dark"
          disabled={status !== "ready_for_elster" && status !== "submitted"}
          onClick={props.onLock}
        >
          Abschließen &amp; sperren
        </button>
        {locked && (
          <button type="button" className="wa-button wa-button-ghost" onClick={props.onReopen}>
            Sperre lösen
          </button>
        )}
        <Link className="wa-link" to="/export">
          Zur Druckmappe
        </Link>
      </div>
    </Panel>
  );
}

export function ReopenDialog({ periodLabel, onCancel, onConfirm }: { periodLabel: string; onCancel(): void; onConfirm(): void }) {
  const title = `${periodLabel} wieder öffnen?`;
  return (
    <ModalDialog className="wa-modal" label={title} onCancel={onCancel}>
      <p className="wa-eyebrow">Monatsabschluss</p>
      <h2>{title}</h2>
      <p>
        {
          "Der Monat wird wieder zur Bearbeitung freigegeben. Die Wiederöffnung wird im Änderungsverlauf protokolliert; frühere Abschlussstände bleiben erhalten."
        }
      </p>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" onClick={onCancel}>
          Abbrechen
        </button>
        <button type="button" className="wa-button wa-button-dark" onClick={onConfirm}>
          Monat öffnen
        </button>
      </div>
    </ModalDialog>
  );
}

/** The month actions panel of the active month, wired to the frame. */
export function MonthActions() {
  const area = useWorkArea();
  const monthPage = useMonthPage();
  const { checks, scope } = area.figures;
  const period: Period | undefined = scope.activePeriod;
  const warningCount = checks.filter((check) => check.status === "warning").length;
  const hasError = checks.some((check) => check.status === "error");
  return (
    <>
      <MonthStatusActions
        status={period?.status ?? "open"}
        lockedAt={period?.lockedAt}
        canMarkReady={Boolean(period) && canMarkReady(checks, monthPage.warningsAccepted)}
        warningCount={warningCount}
        hasError={hasError}
        warningsAccepted={monthPage.warningsAccepted}
        onWarningsAcceptedChange={monthPage.setWarningsAccepted}
        onMarkReady={monthPage.markMonthReady}
        onLock={monthPage.lockMonth}
        onReopen={() => monthPage.setReopenDialogOpen(true)}
      />
      {monthPage.reopenDialogOpen && period && (
        <ReopenDialog periodLabel={period.label} onCancel={() => monthPage.setReopenDialogOpen(false)} onConfirm={monthPage.reopenMonth} />
      )}
    </>
  );
}

const CHECK_BADGES: Record<ClosingCheck["status"], string> = { ok: "OK", warning: "Prüfen", error: "Fehlt" };

export function PreClosingChecks({ checks }: { checks: readonly ClosingCheck[] }) {
  const banner = checks.some((check) => check.status === "error")
    ? { text: "Nicht bereit", tone: "error" }
    : checks.some((check) => check.status === "warning")
      ? { text: "Prüfung offen", tone: "warning" }
      : { text: "Bereit für ELSTER-Eingabe", tone: "ok" };
  return (
    <Panel title="Abschlussprüfung vor UStVA">
      <p className={`wa-banner wa-tone-${banner.tone}`}>{banner.text}</p>
      <ul className="wa-check-list">
        {checks.map((check) => (
          <li key={check.label} className={`wa-check wa-tone-${check.status}`}>
            <span className="wa-badge">{CHECK_BADGES[check.status]}</span>
            <div>
              <strong>{check.label}</strong>
              <p>{check.detail}</p>
            </div>
          </li>
        ))}
      </ul>
      <p className="wa-note">
        {"Diese Prüfung ersetzt keine Steuerberatung. Sie weist auf offensichtliche Lücken vor der Übernahme der Werte in Mein ELSTER hin."}
      </p>
    </Panel>
  );
}

export function NextSteps({ actions }: { actions: readonly NextAction[] }) {
  return (
    <Panel title="Nächste Schritte bis zum Abschluss">
      {actions.length === 0 ? (
        <p>Keine offenen Arbeitsschritte gefunden.</p>
      ) : (
        <ul className="wa-next-steps">
          {actions.map((action) => (
            <li key={action.key} className={`wa-step-card wa-tone-${action.tone}`}>
              <div>
                <strong>{action.label}</strong>
                <p>{action.detail}</p>
              </div>
              <Link className="wa-link" to={action.href}>
                {action.actionLabel}
              </Link>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

const STEP_BADGES = { done: "OK", blocked: "Offen", warning: "Prüfen" } as const;
const STEP_TONES = { done: "ok", blocked: "error", warning: "warning" } as const;

export function ClosingCockpit({ cockpit, periodLabel, locked }: { cockpit: ClosingCockpitSummary; periodLabel: string; locked: boolean }) {
  return (
    <Panel title="Monatsabschluss-Cockpit" className="wa-cockpit">
      <div className="wa-cockpit-head">
        <div>
          <p className="wa-eyebrow">Zeitraum</p>
          <p className="wa-cockpit-period">{periodLabel}</p>
          <p className="wa-cockpit-headline">{cockpit.headline}</p>
        </div>
        <div className="wa-counters">
          <span className="wa-counter wa-tone-ok">
            <strong>{cockpit.doneSteps}</strong> OK
          </span>
          <span className="wa-counter wa-tone-warning">
            <strong>{cockpit.warningSteps}</strong> Prüfen
          </span>
          <span className="wa-counter wa-tone-error">
            <strong>{cockpit.blockedSteps}</strong> Offen
          </span>
        </div>
      </div>
      <div className="wa-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={cockpit.progressPercent}>
        <span style={{ width: `${cockpit.progressPercent}%` }} />
      </div>
      <p className="wa-note">
        {locked
          ? "Der Monat ist bereits gesperrt. Korrekturen sind möglich, zeigen aber vorher eine Warnung."
          : "Arbeite die offenen Punkte ab. Danach UStVA prüfen, Druckmappe erzeugen und den Monat sperren."}
      </p>
      <ul className="wa-step-grid">
        {cockpit.steps.map((step) => (
          <li key={step.key} className={`wa-step-card wa-tone-${STEP_TONES[step.status]}`}>
            <div className="wa-step-top">
              <span className="wa-badge">{STEP_BADGES[step.status]}</span>
              <span className="wa-step-count">{step.count}</span>
            </div>
            <strong>{step.title}</strong>
            <p>{step.detail}</p>
            <Link className="wa-link" to={step.href}>
              {step.actionLabel}
            </Link>
          </li>
        ))}
      </ul>
    </Panel>
  );
}

export function ChangeHistory({ entries }: { entries: readonly AccountingAuditEntry[] }) {
  return (
    <Panel title="Änderungsverlauf">
      <p className="wa-note">
        {
          "Hier stehen erfolgreiche steuerlich relevante Änderungen dieses Monats. KI-Auslesungen und normale Klicks werden nicht als manuelle Korrektur protokolliert."
        }
      </p>
      {entries.length === 0 ? (
        <p>Noch keine protokollierte Änderung in diesem Monat.</p>
      ) : (
        <ul className="wa-history">
          {entries.map((entry) => (
            <li key={entry.id} className="wa-history-card">
              <strong>{changeHistoryTitle(entry)}</strong>
              <p className="wa-history-meta">
                <span>{entry.entityLabel}</span>
                {entry.reason && <span>{entry.reason}</span>}
                <time dateTime={entry.timestamp}>{formatGermanDateTime(entry.timestamp)}</time>
              </p>
              <ul className="wa-history-changes">
                {entry.changes.map((change, index) => (
                  <li key={`${change.field}-${index}`}>
                    {`${change.label}: ${change.before} → `}
                    <em>{change.after}</em>
                  </li>
                ))}
              </ul>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

/** The change history of the active business's active month. */
export function MonthHistory() {
  const { figures } = useWorkArea();
  const { scope } = figures;
  const entries = scope.activePeriod
    ? listAuditEntries(scope.data, { businessId: scope.business.id, periodId: scope.activePeriod.id })
    : [];
  return <ChangeHistory entries={entries} />;
}

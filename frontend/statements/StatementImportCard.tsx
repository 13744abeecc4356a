// The bank page's import card: the statement file being read, the job's step and its outcome.

import type { BackgroundJobStatus } from "../data/backgroundJobs";

export function Spinner() {
  return <span className="bk-spinner" aria-hidden="true" />;
}

interface StatementImportCardProps {
  fileName: string;
  busy: boolean;
  step: string;
  line: string;
  status: BackgroundJobStatus | null;
  permission: string;
  onAllow(): void;
  onConfirm(): void;
}

export function StatementImportCard({ fileName, busy, step, line, status, permission, onAllow, onConfirm }: StatementImportCardProps) {
  const state = status?.status;
  const tone = state === "done" ? "bk-job bk-job-done" : state === "failed" ? "bk-job bk-job-failed" : "bk-job";
  const label = state === "done" ? "Auswertung fertig" : state === "failed" ? "Auswertung nicht abgeschlossen" : "Auswertung angenommen";
  return (
    <section className="wa-panel bk-import-card" aria-label="Importstatus">
      <p className="wa-eyebrow">Importstatus</p>
      <h2>{fileName || "Kontoauszug wird vorbereitet"}</h2>
      <p className="bk-sub">{busy ? step || "Die Datei wird gelesen und die Buchungen werden vorbereitet." : line}</p>
      {busy && (
        <div className="wa-box bk-running">
          <Spinner />
          <strong>Kontoauszuganalyse läuft...</strong>
          <span>Du kannst währenddessen weiterarbeiten. Bei mehrseitigen PDFs oder Fotos kann das etwas dauern.</span>
        </div>
      )}
      {status && (
        <div className={tone}>
          <div>
            <strong>{label}</strong>
            <p>{status.fileName}</p>
            <p>{status.message}</p>
            {(state === "accepted" || state === "running") && (
              <p className="bk-sub">Du kannst in der App weiterarbeiten. Für eine Meldung nach Abschluss muss dieser Browser-Tab offen bleiben.</p>
            )}
          </div>
          <div className="bk-job-side">
            {typeof status.rowCount === "number" && <span>{`${status.rowCount} Buchungen`}</span>}
            {permission === "default" && (
              <button type="button" className="wa-button wa-button-ghost" onClick={onAllow}>
                Benachrichtigung erlauben
              </button>
            )}
            {permission === "granted" && <span className="bk-badge">Browser-Meldung aktiv</span>}
            {(state === "done" || state === "failed") && (
              <button type="button" className="wa-button" onClick={onConfirm}>
                OK
              </button>
            )}
          </div>
        </div>
      )}
    </section>
  );
}

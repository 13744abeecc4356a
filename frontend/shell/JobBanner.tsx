// The banners of the four background jobs. Each shows the job's last status until its "OK"
// clears it, so a finished banner stays while the user moves between pages.

import { useEffect, useState } from "react";
import { jobSlot, type BackgroundJobStatus, type JobKind } from "../data/backgroundJobs";

interface BannerTexts {
  running: string;
  done: string;
  failed: string;
  chip(status: BackgroundJobStatus): string[];
  details(status: BackgroundJobStatus): string[];
  closeLabel: string;
}

const present = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const stepElseMessage = (status: BackgroundJobStatus) => status.step || status.message || "";

export const BANNER_TEXTS: Record<JobKind, BannerTexts> = {
  statementImport: {
    running: "Kontoauszuganalyse läuft",
    done: "Kontoauszug importiert",
    failed: "Kontoauszug nicht importiert",
    chip: (status) => (present(status.rowCount) ? [`${status.rowCount.toLocaleString("de-DE")} Buchungen`] : []),
    details: (status) => [status.fileName ?? "", stepElseMessage(status)],
    closeLabel: "Importmeldung schließen",
  },
  receiptUpload: {
    running: "Belege werden hochgeladen",
    done: "Belege gespeichert",
    failed: "Beleg-Upload nicht abgeschlossen",
    chip: (status) => [
      `${status.savedCount ?? 0} / ${status.totalCount ?? 0} Belege`,
      ...(present(status.warningCount) && status.warningCount > 0 ? [`${status.warningCount} Hinweis(e)`] : []),
    ],
    details: (status) => [
      stepElseMessage(status),
      status.step && status.message && status.step !== status.message ? status.message : "",
    ],
    closeLabel: "Beleg-Upload-Meldung schließen",
  },
  receiptMatch: {
    running: "Belege werden zugeordnet",
    done: "Belege zugeordnet",
    failed: "Belegzuordnung nicht abgeschlossen",
    chip: (status) => (present(status.matchCount) ? [`${status.matchCount} Treffer`] : []),
    details: (status) => [stepElseMessage(status)],
    closeLabel: "Belegzuordnung-Meldung schließen",
  },
  paymentMatch: {
    running: "Zahlungseingänge werden geprüft",
    done: "Zahlungseingänge geprüft",
    failed: "Zahlungsabgleich fehlgeschlagen",
    chip: (status) => (present(status.matchCount) ? [`${status.matchCount} Treffer`] : []),
    details: (status) => [
      status.fileName ?? "",
      status.message ?? "",
      status.step && status.step !== status.message ? status.step : "",
    ],
    closeLabel: "Zahlungsabgleich-Meldung schließen",
  },
};

/** The order of the banners under the header. */
export const BANNER_ORDER: JobKind[] = ["statementImport", "receiptUpload", "receiptMatch", "paymentMatch"];

/** The current status of a job kind, following every change while the component lives. */
export function useJobStatus(kind: JobKind): BackgroundJobStatus | null {
  const [status, setStatus] = useState<BackgroundJobStatus | null>(() => jobSlot(kind).get());
  useEffect(() => jobSlot(kind).subscribe(setStatus), [kind]);
  return status;
}

function StateIcon({ state }: { state: BackgroundJobStatus["status"] }) {
  if (state === "done") return <span className="job-icon done" aria-hidden="true">✓</span>;
  if (state === "failed") return <span className="job-icon failed" aria-hidden="true">!</span>;
  return <span className="job-icon spinner" aria-hidden="true" />;
}

export function JobBanner({ kind }: { kind: JobKind }) {
  const status = useJobStatus(kind);
  if (!status) return null;
  const texts = BANNER_TEXTS[kind];
  const finished = status.status === "done" || status.status === "failed";
  const title = status.status === "done" ? texts.done : status.status === "failed" ? texts.failed : texts.running;
  const details = texts.details(status).filter(Boolean);
  return (
    <section className={`job-banner ${status.status}`} role={status.status === "failed" ? "alert" : "status"} data-job={kind}>
      <StateIcon state={status.status} />
      <div className="job-body">
        <div className="job-head">
          <strong className="job-title">{title}</strong>
          {texts.chip(status).map((chip) => (
            <span className="job-chip" key={chip}>
              {chip}
            </span>
          ))}
        </div>
        {details.map((line, index) => (
          <p className="job-detail" key={index}>
            {line}
          </p>
        ))}
      </div>
      {finished && (
        <button type="button" className="job-ok" aria-label={texts.closeLabel} onClick={() => jobSlot(kind).clear()}>
          OK
        </button>
      )}
    </section>
  );
}

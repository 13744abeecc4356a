// Sits around every page: the page mounts only once the stored values are loaded. Afterwards it
// shows whether changes are kept: a message stays while persisting fails (the changes are held
// and retried meanwhile), and a page whose snapshot could not be loaded says that its changes do
// not reach the data file, and a change that no longer fitted the newer data of another window
// (and so was not saved) is named. The document's "data-storage" attribute tells "saved", "pending" or
// "failed", so that whoever drives the page can see when a change is safely kept.

import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { observeStorageStatus, storageStatus, type StorageStatus } from "./browserStorage";
import { flushWhenLeaving, openBrowserStorage, type StorageOpenState } from "./storageBootstrap";

const panelStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  font: "16px system-ui, sans-serif",
};

const warningStyle: CSSProperties = {
  margin: 0,
  padding: "8px 16px",
  background: "#fff4e5",
  color: "#7a4100",
  font: "14px system-ui, sans-serif",
};

export const PERSIST_FAILED_MESSAGE =
  "Änderungen konnten nicht dauerhaft gespeichert werden (Speicher voll oder nicht erreichbar). TOLMEK behält sie und versucht es weiter; bitte Speicherplatz freigeben und das Fenster geöffnet lassen.";

export const CHANGE_LOST_MESSAGE =
  "Eine Änderung ließ sich nicht auf den neueren Datenstand aus einem anderen Fenster übertragen und wurde nicht gespeichert. Bitte die letzten Eingaben prüfen.";

export const UNPERSISTED_MESSAGE = "Hier steht kein dauerhafter Speicher zur Verfügung: Änderungen gehen beim Schließen verloren.";

function statusText(status: StorageStatus): "saved" | "pending" | "failed" {
  if (status.failed) return "failed";
  return status.pending > 0 ? "pending" : "saved";
}

export function DesktopStorageBootstrap({ children }: { children: ReactNode }) {
  const [state, setState] = useState<StorageOpenState | null>(null);
  const [status, setStatus] = useState<StorageStatus>(storageStatus);
  const [progress, setProgress] = useState<number | null>(null);

  useEffect(() => {
    let present = true;
    const stopWatching = observeStorageStatus((next) => {
      setStatus(next);
      document.documentElement.dataset.storage = statusText(next);
    });
    const stopFlushing = flushWhenLeaving();
    void openBrowserStorage((done) => {
      if (present) setProgress(done);
    }).then((opened) => {
      if (!present) return;
      const now = storageStatus();
      document.documentElement.dataset.storage = statusText(now);
      setStatus(now);
      setState(opened);
    });
    return () => {
      present = false;
      stopWatching();
      stopFlushing();
    };
  }, []);

  if (state === null) {
    return (
      <div role="status" style={panelStyle}>
        {progress === null ? "TOLMEK wird vorbereitet..." : `Buchhaltungsdaten werden geladen... ${Math.floor(progress * 100)} %`}
      </div>
    );
  }
  return (
    <>
      {state === "load-failed" && (
        <p role="alert" style={warningStyle}>
          Der TOLMEK-Datenstand konnte nicht geladen werden. Änderungen werden derzeit nicht in der Datendatei gespeichert.
        </p>
      )}
      {state === "unpersisted" && (
        <p role="alert" style={warningStyle}>
          {UNPERSISTED_MESSAGE}
        </p>
      )}
      {state === "persisted" && status.failed && (
        <p role="alert" style={warningStyle}>
          {PERSIST_FAILED_MESSAGE}
        </p>
      )}
      {status.lost > 0 && (
        <p role="alert" style={warningStyle}>
          {CHANGE_LOST_MESSAGE}
        </p>
      )}
      {children}
    </>
  );
}

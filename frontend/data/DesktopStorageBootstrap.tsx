// Sits around every page: inside the desktop window the page mounts only after browser storage
// has been brought in line with the snapshot file, and a page whose snapshot could not be loaded
// says that its changes do not reach the data file.

import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { startDesktopStorageMirror, type MirrorState } from "./desktopStorageMirror";
import { isDesktopApp } from "./hostBridge";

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

export function DesktopStorageBootstrap({ children }: { children: ReactNode }) {
  const [state, setState] = useState<MirrorState | null>(() => (isDesktopApp() ? null : "unmirrored"));

  useEffect(() => {
    const mirror = startDesktopStorageMirror(setState);
    return () => mirror.dispose();
  }, []);

  if (state === null) {
    return (
      <div role="status" style={panelStyle}>
        TOLMEK wird vorbereitet...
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
      {children}
    </>
  );
}

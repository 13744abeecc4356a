// Mirrors the program's browser-storage keys into the desktop's snapshot file. On page load the
// snapshot is brought into browser storage (the file wins); afterwards every change of a mirrored
// key, a timer and the page being hidden save the keys back, one save at a time and only when
// their JSON text changed. A page whose load failed never saves: it would overwrite a snapshot it
// has not seen.

import { browserStorage, observeBrowserStorage } from "./browserStorage";
import { callHostCommand, isDesktopApp } from "./hostBridge";
import { DESKTOP_PROVIDER_TOKEN_KEY, DESKTOP_PROVIDER_URL_KEY, DESKTOP_VAULT_ROOT_KEY } from "./storageKeys";
import { isRecord } from "./types";

const LOAD_FAILED = "Nativer TOLMEK-Datenstand konnte nicht geladen werden.";
const SAVE_FAILED = "Nativer TOLMEK-Datenstand konnte nicht aktualisiert werden.";
const SAVE_INTERVAL_MS = 2000;
/** A failed load is tried once more before the page goes on without the mirror. */
const LOAD_ATTEMPTS = 2;

const MIRRORED_SETTINGS = new Set([DESKTOP_PROVIDER_URL_KEY, DESKTOP_PROVIDER_TOKEN_KEY, DESKTOP_VAULT_ROOT_KEY]);

/** Keys beginning with "ustva-" or "tolmek-", and the three "tolmek." settings keys. */
export function isMirroredKey(key: string): boolean {
  return key.startsWith("ustva-") || key.startsWith("tolmek-") || MIRRORED_SETTINGS.has(key);
}

/** Every mirrored key in browser storage with its value, in the storage's key order. */
export function mirroredValues(): Record<string, string> {
  const values: Record<string, string> = {};
  for (const key of browserStorage.keys()) {
    if (!isMirroredKey(key)) continue;
    const value = browserStorage.getItem(key);
    if (value !== null) values[key] = value;
  }
  return values;
}

/** The `values` of a loaded snapshot; anything else is a failed load, so that nothing is removed on its account. */
function snapshotValues(snapshot: unknown): Record<string, string> {
  const values = (snapshot as { values?: unknown } | null)?.values;
  if (!isRecord(values)) {
    throw new Error("Der Datenstand enthält keine Werte.");
  }
  for (const value of Object.values(values)) {
    if (typeof value !== "string") throw new Error("Der Datenstand enthält Werte, die kein Text sind.");
  }
  return values as Record<string, string>;
}

/** "mirroring": changes reach the snapshot; "unmirrored": outside the desktop window; "load-failed": inside it, but unsaved. */
export type MirrorState = "mirroring" | "unmirrored" | "load-failed";

export interface DesktopStorageMirror {
  /** The page goes away: no further saves, and browser storage is no longer watched. */
  dispose(): void;
}

/**
 * Brings browser storage in line with the snapshot and starts mirroring; `onReady` is called once
 * the page may mount (not at all when the mirror is disposed before).
 */
export function startDesktopStorageMirror(onReady: (state: MirrorState) => void): DesktopStorageMirror {
  if (!isDesktopApp()) {
    onReady("unmirrored");
    return { dispose() {} };
  }

  let disposed = false;
  let pending = false;
  let saving = false;
  let lastSaved = "";
  let stopWatching: (() => void) | null = null;
  let timer: ReturnType<typeof setInterval> | undefined;

  const onVisibilityChange = () => {
    if (document.visibilityState === "hidden") requestSave();
  };

  function stopMirroring(): void {
    clearInterval(timer);
    timer = undefined;
    document.removeEventListener("visibilitychange", onVisibilityChange);
    stopWatching?.();
    stopWatching = null;
  }

  function requestSave(): void {
    pending = true;
    void runSaves();
  }

  async function runSaves(): Promise<void> {
    if (saving || disposed) return;
    saving = true;
    try {
      while (pending && !disposed) {
        pending = false;
        const values = mirroredValues();
        const text = JSON.stringify(values);
        if (text === lastSaved) continue;
        try {
          await callHostCommand("save_desktop_storage_snapshot", { values });
          lastSaved = text;
        } catch (error) {
          console.error(SAVE_FAILED, error);
          break;
        }
      }
    } finally {
      saving = false;
    }
    if (pending && !disposed) void runSaves();
  }

  /** One load; false when the page went away meanwhile. */
  async function loadAndMirror(): Promise<boolean> {
    const snapshot = await callHostCommand("load_desktop_storage_snapshot", { legacyValues: mirroredValues() });
    if (disposed) return false;
    const values = snapshotValues(snapshot);
    for (const key of browserStorage.keys()) {
      if (isMirroredKey(key) && !Object.hasOwn(values, key)) browserStorage.removeItem(key);
    }
    for (const [key, value] of Object.entries(values)) browserStorage.setItem(key, value);
    lastSaved = JSON.stringify(mirroredValues());
    stopWatching = observeBrowserStorage((change) => {
      if (change.kind === "clear" || isMirroredKey(change.key)) requestSave();
    });
    timer = setInterval(requestSave, SAVE_INTERVAL_MS);
    document.addEventListener("visibilitychange", onVisibilityChange);
    requestSave();
    return true;
  }

  void (async () => {
    let lastError: unknown;
    for (let attempt = 0; attempt < LOAD_ATTEMPTS; attempt += 1) {
      try {
        if (await loadAndMirror()) onReady("mirroring");
        return;
      } catch (error) {
        stopMirroring();
        if (disposed) return;
        lastError = error;
      }
    }
    console.error(LOAD_FAILED, lastError);
    onReady("load-failed");
  })();

  return {
    dispose() {
      disposed = true;
      stopMirroring();
    },
  };
}

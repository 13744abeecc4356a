// The one place that touches the desktop host's object `window.__TOLMEK__`. Inside the desktop
// window (or the serve mode) the host defines it before any script of the page runs; in a plain
// browser it is absent, and every desktop-only road is skipped.

/** The host's object as the page sees it. */
export interface HostObject {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  assetUrl(absolutePath: string): string;
  pickFolder(title: string): Promise<string | null>;
  openPath(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  writeDownload(name: string, bytes: Uint8Array): Promise<string>;
}

function hostObject(): HostObject | null {
  if (typeof window === "undefined") return null;
  const host = (window as unknown as { __TOLMEK__?: HostObject }).__TOLMEK__;
  return host && typeof host.invoke === "function" ? host : null;
}

/** True inside the desktop window (the host's object is present). */
export function isDesktopApp(): boolean {
  return hostObject() !== null;
}

/**
 * Sends one named command with its arguments. Resolves with the reply; rejects with the host's
 * plain text (a string) when the command fails or no host is present.
 */
export async function callHostCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = hostObject();
  if (!host) throw "Kein Desktop-Host vorhanden.";
  try {
    return (await host.invoke(command, args)) as T;
  } catch (error) {
    throw typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  }
}

/** The host's own facilities (folder dialog, opening, downloads, asset addresses), or null outside the window. */
export function hostFacilities(): Omit<HostObject, "invoke"> | null {
  return hostObject();
}

/** File bytes as the commands take them: a JSON list of numbers 0 to 255. */
export function byteList(bytes: Uint8Array): number[] {
  return Array.from(bytes);
}

const NO_FILE_DATA = "Antwort des Desktop-Hosts enthält keine Dateidaten.";

/** The bytes of a command reply that is a list of numbers 0 to 255; anything else rejects like a failed command. */
export function bytesFromReply(reply: unknown): Uint8Array<ArrayBuffer> {
  if (!Array.isArray(reply)) throw NO_FILE_DATA;
  const bytes = new Uint8Array(reply.length);
  for (let index = 0; index < reply.length; index += 1) {
    const value = reply[index];
    if (!Number.isInteger(value) || value < 0 || value > 255) throw NO_FILE_DATA;
    bytes[index] = value;
  }
  return bytes;
}

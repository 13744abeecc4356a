// The one place that touches the desktop host's object `window.__TOLMEK__`. Inside the desktop
// window (or the serve mode) the host defines it before any script of the page runs; in a plain
// browser it is absent, and every desktop-only road is skipped.

export interface InvokeOptions {
  /** Resolve with nothing once the command succeeded, without reading its reply. */
  ignoreReply?: boolean;
  /** Resolve with the reply's JSON text as it came, not parsed. */
  replyAsText?: boolean;
  /**
   * Resolve with the reply's JSON text in UTF-8 as it came, neither decoded nor parsed: a
   * Uint8Array over the value's bytes, whose buffer has room behind them.
   */
  replyAsBytes?: boolean;
  /** The arguments already written as JSON text, or as its UTF-8 bytes; sent in place of writing `args`. */
  argsJson?: string | Uint8Array;
}

/** The host's object as the page sees it. */
export interface HostObject {
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  assetUrl(absolutePath: string): string;
  pickFolder(title: string): Promise<string | null>;
  openPath(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  writeDownload(name: string, bytes: Uint8Array): Promise<string>;
  /** True where an `assetUrl` address loads only through `readAsset` (the serve mode). */
  assetsByReading?: boolean;
  /** The file behind an `assetUrl` address, read with the session's token; rejects with a text. */
  readAsset?(address: string): Promise<Blob>;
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
 * plain text (a string) when the command fails or no host is present. File bytes go as they are
 * (a Uint8Array): the bridge hands them to the command as the list of numbers it reads, without
 * building that list in the page.
 */
export async function callHostCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invokeHost<T>(command, args);
}

/**
 * Sends one named command whose reply the caller does not use: resolves with nothing once it
 * succeeded, rejects as `callHostCommand` does. A large reply is then neither decoded nor parsed.
 * `argsJson`, when given, is `args` written as JSON text already (or as the UTF-8 bytes of that
 * text), and is sent as it is.
 */
export async function callHostCommandIgnoringReply(
  command: string,
  args: Record<string, unknown>,
  argsJson?: string | Uint8Array,
): Promise<void> {
  await invokeHost(command, args, { ignoreReply: true, ...(argsJson === undefined ? {} : { argsJson }) });
}

async function invokeHost<T>(command: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
  const host = hostObject();
  if (!host) throw "Kein Desktop-Host vorhanden.";
  try {
    return (await (options ? host.invoke(command, args, options) : host.invoke(command, args))) as T;
  } catch (error) {
    throw typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  }
}

/**
 * Sends one named command whose reply is a JSON object, and resolves with that reply's JSON text,
 * not parsed: a reply as large as the books is then read by the caller a slice at a time rather
 * than in one parse that stops the page. Rejects as `callHostCommand` does. A host that gives the
 * reply parsed anyway has it written as text here.
 */
export async function callHostCommandForText(command: string, args: Record<string, unknown>): Promise<string> {
  const reply = await invokeHost<unknown>(command, args, { replyAsText: true });
  return typeof reply === "string" ? reply : JSON.stringify(reply);
}

/**
 * Sends one named command whose reply is a JSON object, and resolves with that reply's JSON text
 * in UTF-8, neither decoded nor parsed: a reply as large as the books is then read by the caller
 * straight from its bytes, and the bytes can serve again (the buffer behind them has some room to
 * spare). Rejects as `callHostCommand` does. A host that gives the reply parsed anyway has it
 * written and encoded here.
 */
export async function callHostCommandForBytes(command: string, args: Record<string, unknown>): Promise<Uint8Array<ArrayBuffer>> {
  const reply = await invokeHost<unknown>(command, args, { replyAsBytes: true });
  if (reply instanceof Uint8Array && reply.buffer instanceof ArrayBuffer) return reply as Uint8Array<ArrayBuffer>;
  return new TextEncoder().encode(typeof reply === "string" ? reply : JSON.stringify(reply));
}

/** The host's own facilities (folder dialog, opening, downloads, asset addresses), or null outside the window. */
export function hostFacilities(): Omit<HostObject, "invoke"> | null {
  return hostObject();
}

const NO_FILE_DATA = "Antwort des Desktop-Hosts enthält keine Dateidaten.";

/**
 * The bytes of a command reply that carries file data: the bridge hands them over as a Uint8Array,
 * a host that answers in plain JSON as a list of numbers 0 to 255. Anything else rejects like a
 * failed command.
 */
export function bytesFromReply(reply: unknown): Uint8Array<ArrayBuffer> {
  if (reply instanceof Uint8Array && reply.buffer instanceof ArrayBuffer) return reply as Uint8Array<ArrayBuffer>;
  if (!Array.isArray(reply)) throw NO_FILE_DATA;
  const bytes = new Uint8Array(reply.length);
  for (let index = 0; index < reply.length; index += 1) {
    const value = reply[index];
    if (!Number.isInteger(value) || value < 0 || value > 255) throw NO_FILE_DATA;
    bytes[index] = value;
  }
  return bytes;
}

function readsAssets(host: HostObject | null): host is HostObject & { readAsset(address: string): Promise<Blob> } {
  return Boolean(host?.assetsByReading && typeof host.readAsset === "function");
}

/** True for an address of a stored file of this host (what `assetUrl` gives). */
function isHostAssetAddress(address: string): boolean {
  if (typeof window === "undefined") return false;
  try {
    const url = new URL(address, window.location.href);
    return url.origin === window.location.origin && url.pathname.startsWith("/__tolmek/asset/");
  } catch {
    return false;
  }
}

/**
 * The bytes behind an address the page keeps for a stored file (a data URL in the browser, an
 * asset address on the desktop). In the serve mode a stored file needs the session's token,
 * which only the host's object sends; everywhere else the address is fetched as it is.
 */
export async function fetchStoredFile(address: string): Promise<Blob> {
  const host = hostObject();
  if (readsAssets(host) && isHostAssetAddress(address)) {
    try {
      return await host.readAsset(address);
    } catch (error) {
      throw new Error(typeof error === "string" ? error : String(error), { cause: error });
    }
  }
  const response = await fetch(address);
  if (!response.ok && response.status !== 0) throw new Error(`Datei konnte nicht geladen werden (${response.status})`);
  return response.blob();
}

/** True when `address` must be read (and shown from a Blob address) rather than loaded as it is. */
export function needsReading(address: string | undefined): boolean {
  return Boolean(address) && readsAssets(hostObject()) && isHostAssetAddress(address!);
}

/**
 * Sends one named command with its arguments written as JSON text already (or as the UTF-8 bytes
 * of that text), sent as they are; resolves with the reply as `callHostCommand` does.
 */
export async function callHostCommandWithJson<T = unknown>(
  command: string,
  args: Record<string, unknown>,
  argsJson: string | Uint8Array,
): Promise<T> {
  return invokeHost<T>(command, args, { argsJson });
}

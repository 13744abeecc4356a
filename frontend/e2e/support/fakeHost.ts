// A stand-in for the desktop host inside a plain Chromium page: it installs `window.__TOLMEK__`
// with an init script before any page script runs, and answers each call in the test's own
// process, so page tests can walk every desktop road without the native host.
import type { Page } from "playwright-core";

export type FakeReply = unknown;
/** A handler answers with a reply, or throws a string (or Error) that the page sees as the rejection text. */
export type FakeHandler = (args: Record<string, unknown>) => FakeReply | Promise<FakeReply>;

export interface FakeHostCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeHostOptions {
  commands?: Record<string, FakeHandler>;
  /** Answer of pickFolder; null stands for a cancelled dialog. */
  pickFolder?: (title: string) => string | null;
  assetBase?: string;
}

export interface FakeHost {
  calls: FakeHostCall[];
  /** Facility calls (pickFolder, openPath, openUrl, writeDownload) in order. */
  facilities: FakeHostCall[];
  commands: Record<string, FakeHandler>;
}

export async function installFakeHost(page: Page, options: FakeHostOptions = {}): Promise<FakeHost> {
  const host: FakeHost = { calls: [], facilities: [], commands: { ...(options.commands ?? {}) } };

  await page.exposeFunction("__tolmekFakeInvoke", async (command: string, argsJson: string) => {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    host.calls.push({ command, args });
    const handler = host.commands[command];
    if (!handler) return { ok: false, error: `Command ${command} not found` };
    try {
      const value = (await handler(args)) ?? null;
      // A handler may answer file data as bytes: they travel as base64, far quicker than a list.
      if (value instanceof Uint8Array) return { ok: true, bytesBase64: Buffer.from(value).toString("base64") };
      return { ok: true, value };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  });

  await page.exposeFunction("__tolmekFakeFacility", async (name: string, argsJson: string) => {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    host.facilities.push({ command: name, args });
    if (name === "pickFolder") return options.pickFolder ? options.pickFolder(String(args.title ?? "")) : null;
    if (name === "writeDownload") return `/home/test/Downloads/${String(args.name)}`;
    return null;
  });

  await page.addInitScript((assetBase: string) => {
    type Bridge = (name: string, argsJson: string) => Promise<{ ok: boolean; value?: unknown; bytesBase64?: string; error?: string }>;
    const w = window as unknown as {
      __tolmekFakeInvoke: Bridge;
      __tolmekFakeFacility: (name: string, argsJson: string) => Promise<unknown>;
      __TOLMEK__?: unknown;
    };
    // Byte arrays travel as plain number lists, as they do on the real wire.
    const encode = (value: unknown) =>
      JSON.stringify(value ?? {}, (_key, v) => (ArrayBuffer.isView(v) ? Array.from(v as Uint8Array) : v));
    // A reply that is a non-empty list of byte values reaches the page as a Uint8Array, as the
    // host's bridge hands it over.
    const isByteList = (value: unknown): value is number[] =>
      Array.isArray(value) && value.length > 0 && value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255);
    w.__TOLMEK__ = {
      async invoke(command: string, args?: Record<string, unknown>) {
        const envelope = await w.__tolmekFakeInvoke(command, encode(args));
        if (!envelope.ok) throw envelope.error;
        if (typeof envelope.bytesBase64 === "string") return Uint8Array.from(atob(envelope.bytesBase64), (c) => c.charCodeAt(0));
        return isByteList(envelope.value) ? new Uint8Array(envelope.value) : envelope.value;
      },
      assetUrl(absolutePath: string) {
        return `${assetBase}${encodeURIComponent(absolutePath)}`;
      },
      pickFolder: (title: string) => w.__tolmekFakeFacility("pickFolder", encode({ title })),
      openPath: (path: string) => w.__tolmekFakeFacility("openPath", encode({ path })).then(() => undefined),
      openUrl: (url: string) => w.__tolmekFakeFacility("openUrl", encode({ url })).then(() => undefined),
      writeDownload: (name: string, bytes: Uint8Array) => w.__tolmekFakeFacility("writeDownload", encode({ name, bytes })),
    };
  }, options.assetBase ?? "/__tolmek/asset/");

  return host;
}

// A stand-in for the desktop host's object in unit tests: commands answer through handlers (a
// thrown string is the host's refusal text), every call is recorded with its arguments as the
// host receives them, and the facilities are spies.
// In the node environment it also gives the test a `window` and a browser storage of its own.

import { vi } from "vitest";
import type { HostObject } from "../hostBridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface HostStub {
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  host: HostObject;
  handlers: Record<string, CommandHandler>;
  /** The arguments of the only call of a command. */
  argsOf(command: string): Record<string, unknown>;
}

export function assetUrlOf(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/** A minimal `Storage` for the node environment, holding its values in insertion order. */
export function memoryStorage(initial: Record<string, string> = {}): Storage {
  const values = new Map(Object.entries(initial));
  return {
    get length() {
      return values.size;
    },
    key: (index) => [...values.keys()][index] ?? null,
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, String(value)),
    removeItem: (key) => void values.delete(key),
    clear: () => values.clear(),
  };
}

/** The arguments as the host's commands get them: byte arrays become lists of numbers, as on the wire. */
function asSent(args: Record<string, unknown>): Record<string, unknown> {
  return JSON.parse(JSON.stringify(args, (_key, value: unknown) => (ArrayBuffer.isView(value) ? Array.from(value as Uint8Array) : value)));
}

/** The UTF-8 bytes of `text` as the bridge hands over a reply's value: behind the envelope's head, with room behind. */
export function repliedBytes(text: string): Uint8Array<ArrayBuffer> {
  const head = '{"ok":true,"value":';
  const bytes = new TextEncoder().encode(`${head}${text}}`);
  const buffer = new Uint8Array(bytes.byteLength + (bytes.byteLength >> 4));
  buffer.set(bytes);
  return buffer.subarray(head.length, bytes.byteLength - 1);
}

/** Installs the stand-in as `window.__TOLMEK__`; undo with `vi.unstubAllGlobals()` and `removeHostStub()`. */
export function installHostStub(handlers: Record<string, CommandHandler> = {}, facilities: Partial<HostObject> = {}): HostStub {
  const calls: HostStub["calls"] = [];
  const host: HostObject = {
    invoke: async (command, given = {}, options) => {
      const args = asSent(given);
      calls.push({ command, args });
      const handler = handlers[command];
      if (!handler) throw `Command ${command} not found`;
      const reply = await handler(args);
      // As the bridge does: the reply's JSON text when asked for it, or its bytes (a view behind the
      // envelope's head, in a buffer with room to spare).
      if (options?.replyAsBytes) return repliedBytes(JSON.stringify(reply));
      return options?.replyAsText ? JSON.stringify(reply) : reply;
    },
    assetUrl: assetUrlOf,
    pickFolder: vi.fn(async () => null),
    openPath: vi.fn(async () => undefined),
    openUrl: vi.fn(async () => undefined),
    writeDownload: vi.fn(async (name: string) => `/home/test/Downloads/${name}`),
    ...facilities,
  };
  if (typeof window === "undefined") vi.stubGlobal("window", {});
  (window as unknown as { __TOLMEK__?: HostObject }).__TOLMEK__ = host;
  return {
    calls,
    host,
    handlers,
    argsOf(command) {
      const matching = calls.filter((call) => call.command === command);
      if (matching.length !== 1) throw new Error(`${command} was sent ${matching.length} times`);
      return matching[0].args;
    },
  };
}

export function removeHostStub(): void {
  if (typeof window !== "undefined") delete (window as unknown as { __TOLMEK__?: unknown }).__TOLMEK__;
}

/**
 * A snapshot save's arguments as the host takes them: the values sent, with the gaps that their
 * `storedRanges` name filled from `stored` (the bytes of the stored file those ranges refer to).
 * Gives the composed values' bytes, and the arguments' JSON text with them and without the ranges.
 */
export function composedSave(body: Uint8Array, stored?: Uint8Array): { values: Uint8Array; text: string } {
  const bytes = Buffer.from(body.buffer, body.byteOffset, body.byteLength);
  const valuesAt = bytes.indexOf('"values":') + '"values":'.length;
  const rangesAt = bytes.lastIndexOf(',"storedRanges":[');
  const sent = bytes.subarray(valuesAt, rangesAt < 0 ? bytes.length - 1 : rangesAt);
  const ranges = rangesAt < 0 ? [] : (JSON.parse(bytes.subarray(rangesAt + ',"storedRanges":'.length, bytes.length - 1).toString()) as number[]);
  const parts: Uint8Array[] = [];
  let sentAt = 0;
  for (let index = 0; index < ranges.length; index += 3) {
    const [at, from, length] = ranges.slice(index, index + 3);
    if (!stored || at < sentAt || from + length > stored.byteLength) throw new Error("Bereich außerhalb der gespeicherten Datei");
    parts.push(sent.subarray(sentAt, at), stored.subarray(from, from + length));
    sentAt = at;
  }
  parts.push(sent.subarray(sentAt));
  const values = Buffer.concat(parts);
  return { values, text: `${bytes.subarray(0, valuesAt).toString()}${values.toString()}}` };
}

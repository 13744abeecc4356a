// Debian's Chromium driven over its DevTools pipe with nothing but script evaluation. Playwright
// switches on DevTools' network domain for every page, which copies each request body and buffers
// each response for the inspector: a 10 MB upload then takes seconds that a user's browser never
// spends. The measurements of the serve mode run the page without that.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Readable, Writable } from "node:stream";
import { chromiumPath } from "../../frontend/e2e/support/chromium";
import { stopProcess } from "../../frontend/e2e/support/display";

interface Message {
  id?: number;
  method?: string;
  params?: Record<string, unknown>;
  result?: Record<string, unknown>;
  error?: { message: string };
}

export interface QuietPage {
  /** Runs an async function body in the page and gives its JSON value. */
  run<T>(body: string): Promise<T>;
  /** Sends one DevTools command to the page's session (the profilers of the measurements). */
  devtools(method: string, params?: Record<string, unknown>): Promise<Record<string, unknown>>;
  /** Calls `listener` with the parameters of every DevTools event of that name until the returned function is called. */
  onEvent(method: string, listener: (params: Record<string, unknown>) => void): () => void;
  close(): Promise<void>;
}

export async function openQuietPage(url: string): Promise<QuietPage> {
  const profile = mkdtempSync(join(tmpdir(), "tolmek-chromium-"));
  const child: ChildProcess = spawn(
    chromiumPath,
    ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank"],
    // A process group of its own, so that closing ends Chromium's helper processes too, before
    // its profile folder is removed.
    { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"], detached: true },
  );
  const toBrowser = child.stdio[3] as Writable;
  const fromBrowser = child.stdio[4] as Readable;
  const waiting = new Map<number, (message: Message) => void>();
  const listeners = new Map<string, Set<(params: Record<string, unknown>) => void>>();
  let pending = "";
  fromBrowser.on("data", (chunk: Buffer) => {
    pending += chunk.toString("utf8");
    for (let end; (end = pending.indexOf("\0")) >= 0; pending = pending.slice(end + 1)) {
      const message = JSON.parse(pending.slice(0, end)) as Message;
      if (message.id !== undefined) waiting.get(message.id)?.(message);
      else if (message.method) for (const listener of listeners.get(message.method) ?? []) listener(message.params ?? {});
    }
  });
  let lastId = 0;
  const send = (method: string, params: Record<string, unknown>, sessionId?: string) =>
    new Promise<Record<string, unknown>>((done, fail) => {
      const id = (lastId += 1);
      waiting.set(id, (message) => {
        waiting.delete(id);
        if (message.error) fail(new Error(`${method}: ${message.error.message}`));
        else done(message.result ?? {});
      });
      toBrowser.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    });

  const { targetId } = (await send("Target.createTarget", { url })) as { targetId: string };
  const { sessionId } = (await send("Target.attachToTarget", { targetId, flatten: true })) as { sessionId: string };
  const evaluate = async <T>(expression: string): Promise<T> => {
    const reply = (await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId)) as {
      result: { value: T };
      exceptionDetails?: { exception?: { description?: string }; text: string };
    };
    if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.exception?.description ?? reply.exceptionDetails.text);
    return reply.result.value;
  };
  const deadline = Date.now() + 20_000;
  while (!(await evaluate<boolean>("document.readyState === 'complete' && location.href !== 'about:blank'"))) {
    if (Date.now() > deadline) throw new Error(`${url} did not load`);
    await new Promise((done) => setTimeout(done, 50));
  }
  return {
    run: (body) => evaluate(`(async () => { ${body} })()`),
    devtools: (method, params = {}) => send(method, params, sessionId),
    onEvent: (method, listener) => {
      const set = listeners.get(method) ?? new Set();
      listeners.set(method, set);
      set.add(listener);
      return () => void set.delete(listener);
    },
    close: async () => {
      const ended = stopProcess(child);
      if (child.pid !== undefined && child.exitCode === null) process.kill(-child.pid, "SIGTERM");
      await ended;
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/** Installed before any script of each new document: notes the page's long tasks in `window.__longTasks` as [start, duration]. */
export const LONG_TASKS = `
  window.__longTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push([Math.round(entry.startTime), Math.round(entry.duration)]);
    }).observe({ type: "longtask", buffered: true });
  } catch {}
`;

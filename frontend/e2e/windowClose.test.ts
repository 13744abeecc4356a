// Closing the desktop window: the program ends at once when nothing is left to save, even while
// a provider request hangs on a server that never answers, and it waits for a change that the
// page has not yet sent to be saved, so the change is there after a restart.
import { existsSync } from "node:fs";
import { createServer, type Server, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startPrivateDisplay, type PrivateDisplay } from "./support/display";
import { hostBinary, hostEnv, makeHome } from "./support/host";
import { dataHarnessScript } from "./support/pageScripts";
import { runningProgram, startWindowDriver, type WindowDriver, type WindowSession } from "./support/webdriver";

const canRun = existsSync(hostBinary);

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/**
 * Closes the window the way a desktop session's end does (SIGTERM runs the same close as the
 * window's close button; the driver's own close would take the page away at once) and gives the
 * milliseconds until the program has ended.
 */
async function closeAndTime(window: WindowSession, binary: string): Promise<number> {
  const pid = runningProgram(binary, window.driverPid);
  if (pid === undefined) throw new Error(`${binary} does not run`);
  const started = Date.now();
  process.kill(pid, "SIGTERM");
  while (runningProgram(binary, window.driverPid) !== undefined) {
    if (Date.now() - started > 15_000) throw new Error(`${binary} still runs 15 s after its window closed`);
    await sleep(10);
  }
  const ms = Date.now() - started;
  await window.close().catch(() => undefined);
  return ms;
}

/** A server on 127.0.0.1 that takes every connection and never answers. */
async function silentServer(): Promise<{ server: Server; url: string; connected: Promise<void> }> {
  const sockets: Socket[] = [];
  let connected!: () => void;
  const first = new Promise<void>((done) => (connected = done));
  const server = createServer((socket) => {
    sockets.push(socket);
    connected();
  });
  server.on("close", () => sockets.forEach((socket) => socket.destroy()));
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return { server, url: `http://127.0.0.1:${port}/extract`, connected: first };
}

describe.runIf(canRun)("closing the desktop window", () => {
  let display: PrivateDisplay;
  let driver: WindowDriver;
  let home: string;
  let harness: string;

  beforeAll(async () => {
    display = await startPrivateDisplay();
    home = makeHome();
    harness = await dataHarnessScript();
    driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
  });
  afterAll(async () => {
    await driver?.stop();
    await display?.stop();
  });

  async function openProduct(): Promise<WindowSession> {
    const window = await driver.open(hostBinary);
    await window.waitFor("document.documentElement.dataset.storage === 'saved'", 20_000);
    await window.run(harness);
    return window;
  }

  it("ends the program within a second while a provider request hangs", async () => {
    const provider = await silentServer();
    try {
      const window = await openProduct();
      await window.run(
        `window.__hangs = window.__TOLMEK__.invoke("post_desktop_provider_request", { request: { endpointUrl: arguments[0], payload: {} } })
           .then(() => "answered", (error) => String(error));`,
        provider.url,
      );
      await provider.connected;
      expect(await closeAndTime(window, hostBinary)).toBeLessThan(1000);
    } finally {
      provider.server.close();
    }
  });

  it("keeps a change that the page had not yet sent to be saved when the window closed", async () => {
    let window = await openProduct();
    // The change is made, and the page is busy for a moment before it can hand it to a save:
    // the window closes within that moment.
    await window.run(`
      setTimeout(() => {
        window.__tolmekData.setValue("ustva-e2e-letzte-aenderung", "gerade eben");
        const busyUntil = performance.now() + 1500;
        while (performance.now() < busyUntil);
      }, 0);`);
    expect(await closeAndTime(window, hostBinary)).toBeLessThan(6000);

    window = await openProduct();
    expect(await window.run(`return window.__tolmekData.storedValue("ustva-e2e-letzte-aenderung");`)).toBe("gerade eben");
    // With nothing left to save, the close takes less than a second.
    expect(await closeAndTime(window, hostBinary)).toBeLessThan(1000);
  });
});

// Drives the real desktop window through WebKitWebDriver (Debian's webkit2gtk-driver): the driver
// starts the host binary with `--automation`, and each session is one run of the program.
import { spawn, type ChildProcess } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { stopProcess } from "./display";
import { track } from "./processes";

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function request<T>(base: string, method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<T> {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    // Opening a window that loads large books can take a while on a busy machine.
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = (await response.json()) as { value: T & { error?: string; message?: string } };
  if (!response.ok) {
    throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error ?? response.status} ${answer.value?.message ?? ""}`);
  }
  return answer.value;
}

export class WindowSession {
  constructor(
    private readonly base: string,
    readonly id: string,
    /** The driver that started the window's program (its parent process). */
    readonly driverPid?: number,
  ) {}

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  title(): Promise<string> {
    return this.call("GET", "/title");
  }

  url(): Promise<string> {
    return this.call("GET", "/url");
  }

  windowRect(): Promise<WindowRect> {
    return this.call("GET", "/window/rect");
  }

  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return this.call("POST", "/window/rect", rect);
  }

  /** Runs `body` as the body of an async function in the page and gives its result. */
  run<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value }), (error) => done({ thrown: String(error && error.stack || error) }));`;
    return this.call<{ value?: T; thrown?: string }>("POST", "/execute/async", { script, args }).then((result) => {
      if (result.thrown !== undefined) throw new Error(`page script failed: ${result.thrown}`);
      return result.value as T;
    });
  }

  /** Waits until `condition` (a page expression) holds; throws after `ms`. */
  async waitFor(condition: string, ms = 10_000): Promise<void> {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await this.run<boolean>(`return Boolean(${condition});`)) return;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${condition}`);
  }

  async findCss(selector: string): Promise<string> {
    const found = await this.call<Record<string, string>>("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  async click(element: string): Promise<void> {
    await this.call("POST", `/element/${element}/click`, {});
  }

  alertText(): Promise<string> {
    return this.call("GET", "/alert/text");
  }

  async dismissAlert(): Promise<void> {
    await this.call("POST", "/alert/dismiss", {});
  }

  /** Waits until the page shows an alert, confirm or prompt. */
  async waitForAlert(ms = 10_000): Promise<void> {
    const end = Date.now() + ms;
    for (;;) {
      try {
        await this.alertText();
        return;
      } catch (error) {
        if (!String(error).includes("no such alert") || Date.now() > end) throw error;
        await sleep(50);
      }
    }
  }

  /** PNG bytes of the window's page. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call<string>("GET", "/screenshot"), "base64");
  }

  /** Ends the session: the driver closes the window and the program ends. */
  async close(): Promise<void> {
    try {
      await request(this.base, "DELETE", `/session/${this.id}`);
    } catch (error) {
      // The program ends on the window's close; the driver may then find the window gone.
      if (!String(error).includes("no such window")) throw error;
    }
  }
}

export interface WindowDriver {
  open(binary: string, args?: string[]): Promise<WindowSession>;
  stop(): Promise<void>;
}

interface RunningDriver {
  process: ChildProcess;
  base: string;
}

async function launchDriver(env: NodeJS.ProcessEnv): Promise<RunningDriver> {
  const port = await freePort();
  const driver: ChildProcess = track(spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] }));
  // A missing driver fails the test: scripts/install-deps installs it (webkit2gtk-driver).
  let failedStart: Error | undefined;
  driver.once("error", (error) => (failedStart = error));
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + 15_000;
  for (;;) {
    if (failedStart) throw new Error(`WebKitWebDriver could not start (scripts/install-deps installs webkit2gtk-driver): ${failedStart.message}`);
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended at start (exit ${driver.exitCode})`);
    try {
      await request(base, "GET", "/status");
      return { process: driver, base };
    } catch (error) {
      if (Date.now() > end) {
        await stopProcess(driver);
        throw new Error("WebKitWebDriver did not answer within 15 s", { cause: error });
      }
      await sleep(100);
    }
  }
}

const isTimeout = (error: unknown) => error instanceof Error && (error.name === "TimeoutError" || error.name === "AbortError");

/** Starts WebKitWebDriver; every program it starts gets `env` (the private display, a temporary HOME). */
export async function startWindowDriver(env: NodeJS.ProcessEnv): Promise<WindowDriver> {
  let current = await launchDriver(env);
  return {
    open: async (binary, args = []) => {
      const capabilities = {
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
        },
      };
      for (let attempt = 1; ; attempt += 1) {
        try {
          const session = await request<{ sessionId: string }>(current.base, "POST", "/session", capabilities, 50_000);
          return new WindowSession(current.base, session.sessionId, current.process.pid);
        } catch (error) {
          if (attempt > 1 || !isTimeout(error)) throw error;
          // On a loaded machine the driver now and then never hears from the window it started and
          // keeps the session waiting: end that window and that driver, and open with a fresh one.
          const stray = runningProgram(binary, current.process.pid);
          if (stray !== undefined) process.kill(stray, "SIGKILL");
          await untilProgramsEnded(binary, current.process.pid);
          await stopProcess(current.process);
          current = await launchDriver(env);
        }
      }
    },
    stop: () => stopProcess(current.process),
  };
}

/**
 * The process id of a running program started from `binary`; with `parent`, only one that this
 * process started (a window's driver): other test files may run windows of the same program.
 */
export function runningProgram(binary: string, parent?: number): number | undefined {
  const pid = readdirSync("/proc").find((entry) => {
    if (!/^\d+$/.test(entry)) return false;
    try {
      if (!readFileSync(`/proc/${entry}/cmdline`, "utf8").startsWith(`${binary}\0`)) return false;
      return parent === undefined || Number(readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]) === parent;
    } catch {
      return false;
    }
  });
  return pid === undefined ? undefined : Number(pid);
}

/** Waits until no program started from `binary` (by `parent`, when given) runs: it ends a moment after its window closes. */
export async function untilProgramsEnded(binary: string, parent?: number): Promise<void> {
  const end = Date.now() + 15_000;
  while (runningProgram(binary, parent) !== undefined) {
    if (Date.now() > end) throw new Error(`${binary} still runs 15 s after its window closed`);
    await sleep(100);
  }
}

/** A test's teardown: closes the window where there is one and waits until its programs have ended, whatever fails. */
export async function closeWindowAndWait(window: WindowSession | undefined, binary: string): Promise<void> {
  if (!window) return;
  await window.close().catch(() => undefined);
  await untilProgramsEnded(binary, window.driverPid).catch(() => undefined);
}

/**
 * Ends the program the way a desktop session does (SIGTERM closes the window as the user would),
 * not through the driver, which may end it before browser storage has reached the disk.
 */
export async function closeGently(window: WindowSession, binary: string): Promise<void> {
  const pid = runningProgram(binary, window.driverPid);
  if (pid !== undefined) process.kill(pid, "SIGTERM");
  await untilProgramsEnded(binary, window.driverPid);
  await window.close().catch(() => undefined);
}

// A private X display (Xvfb) and D-Bus session bus for desktop tests, so they run the same on a
// machine without a display (CI) and never touch the user's own session.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import type { Readable } from "node:stream";
import { track } from "./processes";

export interface PrivateDisplay {
  /** DISPLAY, DBUS_SESSION_BUS_ADDRESS and the settings desktop tests run with. */
  env: Record<string, string>;
  stop(): Promise<void>;
}

function firstLine(stream: Readable, what: string, child: ChildProcess): Promise<string> {
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`${what} did not start within 15 s`)), 15_000);
    createInterface({ input: stream }).once("line", (line) => {
      clearTimeout(timer);
      done(line.trim());
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`${what} ended at start (exit ${code})`));
    });
  });
}

export function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const force = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => {
      clearTimeout(force);
      done();
    });
    child.kill("SIGTERM");
  });
}

export async function startPrivateDisplay(): Promise<PrivateDisplay> {
  // Xvfb picks a free display number itself and writes it to file descriptor 3.
  const xvfb = track(
    spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    }),
  );
  let bus: ChildProcess | undefined;
  try {
    const display = await firstLine(xvfb.stdio[3] as Readable, "Xvfb", xvfb);
    bus = track(
      spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
        stdio: ["ignore", "pipe", "ignore"],
      }),
    );
    const address = await firstLine(bus.stdout!, "dbus-daemon", bus);
    const started = bus;
    return {
      env: {
        DISPLAY: `:${display}`,
        DBUS_SESSION_BUS_ADDRESS: address,
        WEBKIT_DISABLE_COMPOSITING_MODE: "1",
        NO_AT_BRIDGE: "1",
        GDK_BACKEND: "x11",
      },
      stop: async () => {
        await stopProcess(started);
        await stopProcess(xvfb);
      },
    };
  } catch (error) {
    if (bus) await stopProcess(bus);
    await stopProcess(xvfb);
    throw error;
  }
}

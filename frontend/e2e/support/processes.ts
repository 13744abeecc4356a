// Every program the browser tests start (hosts, displays, buses, window drivers) is noted here, so
// that none outlives its test file: the set-up file ends what a file left running when the file is
// done, and a worker that ends early takes its programs with it.
import type { ChildProcess } from "node:child_process";

const started = new Set<ChildProcess>();

function running(child: ChildProcess): boolean {
  return child.exitCode === null && child.signalCode === null;
}

/** Notes a started program; it is forgotten once it has ended. */
export function track<T extends ChildProcess>(child: T): T {
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
}

/** The programs still running, by their command line, for the set-up file's warning. */
export function stillRunning(): string[] {
  return [...started].filter(running).map((child) => child.spawnargs.join(" "));
}

/** Ends every noted program still running: SIGTERM, and SIGKILL after `graceMs`. */
export async function endStarted(graceMs = 5_000): Promise<void> {
  const left = [...started].filter(running);
  await Promise.all(
    left.map(
      (child) =>
        new Promise<void>((done) => {
          const force = setTimeout(() => child.kill("SIGKILL"), graceMs);
          child.once("exit", () => {
            clearTimeout(force);
            done();
          });
          child.kill("SIGTERM");
        }),
    ),
  );
}

// A worker that ends without its hooks (a crash, a timeout) still ends what it started.
process.once("exit", () => {
  for (const child of started) if (running(child)) child.kill("SIGKILL");
});

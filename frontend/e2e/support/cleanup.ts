// Set-up file of the browser tests: when a test file is done, no program it started still runs.
import { afterAll } from "vitest";
import { endStarted, stillRunning } from "./processes";

afterAll(async () => {
  const left = stillRunning();
  if (left.length === 0) return;
  process.stderr.write(`test file left programs running, now ended:\n  ${left.join("\n  ")}\n`);
  await endStarted();
});

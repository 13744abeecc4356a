// Where the time of opening the books and of saving one change goes inside the desktop window
// (books of one business, as storage.measure.ts makes them): the steps of the open from the
// page's paint entry and marks, and for each change the page's own work, the command's
// request as the page hands it to fetch, the wait for the host's answer and the reading of the
// answer, with any copy to other windows. Not a test; run with the product build:
//   cd frontend && npx vitest run --config ../bench/host/vitest.config.ts windowTrace
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startPrivateDisplay } from "../../frontend/e2e/support/display";
import { hostBinary, hostEnv, makeHome, repoRoot } from "../../frontend/e2e/support/host";
import { closeGently, startWindowDriver } from "../../frontend/e2e/support/webdriver";
import { booksScript, DASHBOARD_SHOWN, settled, STORE_OPENED, STORED, until } from "./storagePage";

// Installed in the page after the books script: wraps fetch and the other windows' channel to
// note when each step begins and ends (milliseconds since the navigation began).
const TRACER = `
  const trace = (window.__trace = []);
  const fetched = window.fetch;
  window.fetch = function (input, init) {
    const entry = { command: String(input).split("/").pop(), called: performance.now() };
    const body = init && init.body;
    entry.size = typeof body === "string" ? body.length : body ? body.byteLength ?? body.size : 0;
    const pending = fetched.call(this, input, init);
    entry.handedOn = performance.now();
    trace.push(entry);
    return pending.then((response) => {
      entry.answered = performance.now();
      return response;
    });
  };
  const post = BroadcastChannel.prototype.postMessage;
  BroadcastChannel.prototype.postMessage = function (message) {
    const began = performance.now();
    post.call(this, message);
    trace.push({ command: "(other windows)", called: began, handedOn: performance.now() });
  };
  const books = window.__tolmekBooks;
  const change = books.change;
  books.change = async (turn) => {
    trace.length = 0;
    performance.clearMarks();
    const began = performance.now();
    const [total, own] = await change(turn);
    const marks = performance.getEntriesByType("mark").map((mark) => mark.name + " +" + Math.round(mark.startTime - began)).join(", ");
    return { began, total, own, steps: trace.slice(), marks };
  };
  return true;`;

// The window keeps no resource entries of the app's own scheme: the steps of the open are the
// marks the page sets (performance.mark, say around the snapshot's load and the books' parse).
const OPEN_STEPS = `
  const paint = performance.getEntriesByType("paint")[0];
  const marks = performance.getEntriesByType("mark").map((mark) => ({ name: mark.name, at: Math.round(mark.startTime) }));
  return { firstPaint: Math.round(paint ? paint.startTime : -1), marks };`;

interface Step {
  command: string;
  called: number;
  handedOn: number;
  answered?: number;
  size?: number;
}

it("window, one business: where opening and saving spend their time", async () => {
  const script = await booksScript();
  const display = await startPrivateDisplay();
  const driver = await startWindowDriver({ ...hostEnv(makeHome()), ...display.env });
  const window = await driver.open(hostBinary);
  const run = <T>(body: string) => window.run<T>(body);
  const report: string[] = [`load average at the start: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`];
  try {
    await until(run, STORED);
    await run(script);
    await settled(run, "window.__tolmekBooks.create(1)");
    for (let open = 0; open < 3; open += 1) {
      await run("setTimeout(() => location.assign('/dashboard'), 0); return true;");
      await new Promise((done) => setTimeout(done, 200));
      const loaded = await until<number>(run, STORE_OPENED);
      const shown = await until<number>(run, DASHBOARD_SHOWN);
      await until(run, STORED);
      report.push(`open ${open + 1}: stored values loaded ${Math.round(loaded)} ms, dashboard ${Math.round(shown)} ms`);
      if (open === 0) {
        // The dashboard as the user sees it with the books.
        mkdirSync(join(repoRoot, "test-results"), { recursive: true });
        writeFileSync(join(repoRoot, "test-results", "window-books-dashboard.png"), await window.screenshot());
      }
      const steps = await run<{ firstPaint: number; marks: Array<{ name: string; at: number }> }>(OPEN_STEPS);
      report.push(`  first paint ${steps.firstPaint} ms${steps.marks.map((mark) => `, ${mark.name} ${mark.at} ms`).join("")}`);
    }
    await run(script);
    await run(TRACER);
    for (let turn = 0; turn < 5; turn += 1) {
      const { began, total, own, steps, marks } = await settled<{ began: number; total: number; own: number; steps: Step[]; marks: string }>(
        run,
        `window.__tolmekBooks.change(${turn})`,
      );
      const lines = [`change ${turn + 1}: ${Math.round(total)} ms, document made and written ${Math.round(own)} ms`];
      // Marks the page sets (performance.mark) while the change is made and saved.
      if (marks) lines.push(`  marks: ${marks}`);
      for (const step of steps) {
        const from = (step.called - began).toFixed(0);
        const handed = (step.handedOn - step.called).toFixed(0);
        const answer = step.answered === undefined ? "" : `, answered after ${(step.answered - step.handedOn).toFixed(0)} ms`;
        lines.push(`  ${step.command} at +${from} ms (${step.size ?? "-"} chars): handed to the browser in ${handed} ms${answer}`);
      }
      const last = steps.find((step) => step.command === "save_desktop_storage_snapshot");
      if (last?.answered !== undefined) lines.push(`  answer read by +${Math.round(total)} ms (after the headers: ${(began + total - last.answered).toFixed(0)} ms)`);
      report.push(lines.join("\n"));
    }
  } finally {
    report.push(`load average at the end: ${loadavg().map((load) => load.toFixed(1)).join(" ")}`);
    await closeGently(window, hostBinary);
    await driver.stop();
    await display.stop();
    console.log(report.join("\n"));
  }
});

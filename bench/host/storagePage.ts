// What the storage measurements share: the books script built for the page (books.ts), and
// waiting in steps for something the page does, through the window's driver or the quiet Chromium.
import { join } from "node:path";
import { repoRoot } from "../../frontend/e2e/support/host";

/** Runs a function body in the page and gives its value: the window's driver or the quiet Chromium. */
export type Run = <T>(body: string) => Promise<T>;

export async function booksScript(): Promise<string> {
  // This folder lies outside the front end's node_modules: Vite is taken from there.
  const { build } = (await import(join(repoRoot, "frontend", "node_modules", "vite", "dist", "node", "index.js"))) as typeof import("vite");
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: true, lib: { entry: join(import.meta.dirname, "books.ts"), formats: ["iife"], name: "tolmekBooks" } },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunk = outputs.flatMap((output) => ("output" in output ? output.output : [])).find((item) => item.type === "chunk");
  if (!chunk || chunk.type !== "chunk") throw new Error("books.ts did not build");
  return chunk.code;
}

export async function until<T>(run: Run, body: string, ms = 120_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      const value = await run<T | null>(body);
      if (value !== null && value !== undefined) return value;
    } catch {
      // The page is between two documents.
    }
    if (Date.now() > deadline) throw new Error(`not reached: ${body}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

/** The value of a promise made in the page, waited for in steps: a driver's call may not last long. */
export async function settled<T>(run: Run, promise: string): Promise<T> {
  // Started from a timer: the promise's synchronous part (making the books) may outlast a driver's call too.
  await run(`window.__measured = undefined; setTimeout(() => ${promise}.then((value) => (window.__measured = { value })), 200); return true;`);
  return (await until<{ value: T }>(run, "return window.__measured ?? null;", 600_000)).value;
}

export const STORED = "return document.documentElement.dataset.storage === 'saved' ? true : null;";
// The stored values loaded (the bootstrap lets the page mount), in milliseconds since the navigation began.
export const STORE_OPENED = "return document.documentElement.dataset.storage ? performance.now() : null;";
// The dashboard with the books' figures, in milliseconds since the navigation began. The frame
// shows a fresh document's tiles (every amount 0,00 €) until the stored books are read, so the
// figures count as shown once an amount other than zero is on screen (the books have one in every
// month).
export const DASHBOARD_SHOWN =
  "return [...document.querySelectorAll('.wa-kpi-value')].some((tile) => /€/.test(tile.textContent) && /[1-9]/.test(tile.textContent)) ? performance.now() : null;";

/** What the page showed while it opened the dashboard of the books it holds. */
export interface DashboardOpening {
  /** The stored values loaded, in milliseconds since the navigation began. */
  loaded: number | null;
  /** The figures shown, in milliseconds since the navigation began. */
  shown: number | null;
  /** The longest wait for the page's answer meanwhile: the longest time it was frozen (within the driver's own delay). */
  longest: number;
  /** When that wait began, in milliseconds since the navigation (as the page's clock tells it at the answer after it). */
  longestFrom: number;
}

/** Goes to the dashboard and asks the page every 20 ms whether the figures are shown, until they are. */
export async function openDashboard(run: Run): Promise<DashboardOpening> {
  await run("setTimeout(() => location.assign('/dashboard'), 0); return true;");
  await new Promise((done) => setTimeout(done, 200));
  const opening: DashboardOpening = { loaded: null, shown: null, longest: 0, longestFrom: 0 };
  const deadline = Date.now() + 120_000;
  while (opening.shown === null && Date.now() < deadline) {
    const asked = Date.now();
    try {
      opening.loaded ??= await run<number | null>(STORE_OPENED);
      opening.shown = await run<number | null>(DASHBOARD_SHOWN);
      const waited = Date.now() - asked;
      if (waited > opening.longest) {
        opening.longest = waited;
        opening.longestFrom = Math.round((await run<number>("return performance.now();")) - waited);
      }
    } catch {
      // Between two documents.
    }
    await new Promise((done) => setTimeout(done, 20));
  }
  return opening;
}

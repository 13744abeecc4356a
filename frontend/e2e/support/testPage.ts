// A test page of its own (a folder below e2e/ with an index.html) built with the product's Vite
// configuration into a temporary folder, so it carries the same library files as the product, and
// served on loopback until stopped.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { serveStatic } from "./host";

const frontend = resolve(import.meta.dirname, "../..");

export interface ServedHarness {
  origin: string;
  stop(): Promise<void>;
}

export async function serveTestPage(folder: string): Promise<ServedHarness> {
  const outDir = mkdtempSync(join(tmpdir(), `tolmek-${folder}-`));
  await build({
    configFile: join(frontend, "vite.config.ts"),
    root: join(frontend, "e2e", folder),
    cacheDir: join(frontend, ".vite-cache"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true },
  });
  const server = await serveStatic(outDir);
  const address = server.address();
  return {
    origin: `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`,
    stop: () =>
      new Promise<void>((done) => {
        server.close(() => {
          rmSync(outDir, { recursive: true, force: true });
          done();
        });
        server.closeAllConnections();
      }),
  };
}

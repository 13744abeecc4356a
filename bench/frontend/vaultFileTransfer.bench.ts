// Run by hand from frontend/ after `make frontend`:
//   npx vitest bench --run --root ../bench/frontend --hookTimeout 600000
//
// What a 10 MiB file costs the page on its way to `save_local_vault_file`: making the command's
// byte list and its JSON text, posting that text over a loopback connection as the serve mode's
// wire does, and the whole `saveFile` through the fake host (whose own wire goes through the
// browser's debugging protocol, so its figure is an upper bound of the page's side).
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, bench, describe } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../../frontend/e2e/support/chromium";
import { installFakeHost } from "../../frontend/e2e/support/fakeHost";
import { startHost, type RunningHost } from "../../frontend/e2e/support/host";
import { dataHarnessScript } from "../../frontend/e2e/support/pageScripts";

const SIZE = 10 * 1024 * 1024;
const options = { iterations: 5, warmupIterations: 1, time: 0, warmupTime: 0 };

let browser: Browser;
let host: RunningHost;
let page: Page;
let sink: Server;
let sinkUrl = "";

beforeAll(async () => {
  host = await startHost({ staticOnly: true });
  browser = await launchChromium();
  page = await browser.newPage();
  await installFakeHost(page, {
    commands: { save_local_vault_file: (args) => ({ id: args.id, size: (args.bytes as number[]).length, absolute_path: "/x" }) },
  });
  await page.addInitScript({ content: await dataHarnessScript() });
  sink = createServer((request, response) => {
    const headers = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*", "Content-Type": "application/json" };
    request.resume();
    request.on("end", () => response.writeHead(200, headers).end('{"ok":true,"value":null}'));
  });
  await new Promise<void>((done) => sink.listen(0, "127.0.0.1", done));
  const address = sink.address();
  sinkUrl = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/__tolmek/invoke/save_local_vault_file`;
  await page.goto(host.baseUrl);
  await page.evaluate((size) => {
    const bytes = new Uint8Array(size);
    crypto.getRandomValues(bytes.subarray(0, 65536));
    for (let index = 65536; index < size; index += 1) bytes[index] = bytes[index % 65536];
    (window as unknown as { benchBytes: Uint8Array }).benchBytes = bytes;
  }, SIZE);
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  sink?.close();
});

describe("10 MiB through save_local_vault_file, page side", () => {
  bench(
    "byte list and JSON text of the arguments",
    async () => {
      await page.evaluate(() => {
        const bytes = (window as unknown as { benchBytes: Uint8Array }).benchBytes;
        return JSON.stringify({ id: "document-1", bytes: Array.from(bytes) }).length;
      });
    },
    options,
  );

  bench(
    "byte list, JSON text and a loopback POST of it",
    async () => {
      await page.evaluate(async (url) => {
        const bytes = (window as unknown as { benchBytes: Uint8Array }).benchBytes;
        const body = JSON.stringify({ id: "document-1", bytes: Array.from(bytes) });
        await (await fetch(url, { method: "POST", body, headers: { "Content-Type": "application/json" } })).json();
      }, sinkUrl);
    },
    options,
  );

  bench(
    "saveFile through the fake host",
    async () => {
      await page.evaluate(async () => {
        const api = (window as unknown as { __tolmekData: { saveTestFile(size: number, name: string, kind: string): Promise<unknown> } })
          .__tolmekData;
        await api.saveTestFile(10 * 1024 * 1024, "scan.pdf", "document");
      });
    },
    options,
  );
});

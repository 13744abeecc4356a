// The serve mode on its wire: the product binary (`build/tolmek --serve`) for the pages, the
// refusals and the router's answers, and the host with a fake command handler for the bridge's
// round trips from a Chromium page.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "./support/chromium";
import { closeSession } from "./support/session";
import { fakeHostBinary, hostBinary, hostEnv, outDir, startHost, type RunningHost } from "./support/host";

type Bridge = {
  invoke(command: string, args?: unknown): Promise<unknown>;
  assetUrl(path: string): string;
  assetsByReading: boolean;
  readAsset(address: string): Promise<Blob>;
  writeDownload(name: string, bytes: Uint8Array): Promise<string>;
};

const hasHost = existsSync(hostBinary);
const hasFakeHost = existsSync(fakeHostBinary);

function post(host: RunningHost, path: string, body: string | Uint8Array<ArrayBuffer>, headers: Record<string, string> = {}) {
  return fetch(new URL(path, host.baseUrl), {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Tolmek-Token": host.token, ...headers },
    body,
  });
}

describe.runIf(hasHost)("serve mode of the product", () => {
  let host: RunningHost;

  beforeAll(async () => {
    host = await startHost();
  });
  afterAll(async () => {
    await host?.stop();
  });

  it("serves every page address and the built files without the token, never holding or setting it", async () => {
    for (const address of ["", "konto", "rechnungsvardon/zahlungen/", `?token=${host.token}`]) {
      const page = await fetch(new URL(address, host.baseUrl), { redirect: "manual" });
      expect(page.status).toBe(200);
      expect(page.headers.get("content-type")).toBe("text/html; charset=utf-8");
      expect(page.headers.get("set-cookie")).toBeNull();
      const html = await page.text();
      expect(html).toContain("<title>TOLMEK</title>");
      expect(html).toContain("__TOLMEK__");
      expect(html).not.toContain(host.token);
    }
    const script = readdirSync(join(outDir, "assets")).find((name) => name.endsWith(".js"))!;
    const served = await fetch(new URL(`assets/${script}`, host.baseUrl));
    expect(served.headers.get("content-type")).toBe("text/javascript; charset=utf-8");
    expect(Buffer.from(await served.arrayBuffer()).equals(readFileSync(join(outDir, "assets", script)))).toBe(true);
    expect((await fetch(new URL("fonts/inter/gibt-es-nicht.woff", host.baseUrl))).status).toBe(404);
    // A HEAD request has headers and no body (stopping the host then fails on a library critical).
    const head = await fetch(host.baseUrl, { method: "HEAD" });
    expect([head.status, head.headers.get("content-type"), await head.text()]).toEqual([200, "text/html; charset=utf-8", ""]);
    // Commands need the header; a cookie of the old form opens nothing.
    const port = new URL(host.baseUrl).port;
    for (const headers of [{}, { Cookie: `tolmek_session_${port}=${host.token}` }] as Array<Record<string, string>>) {
      const refused = await fetch(new URL("__tolmek/invoke/get_local_vault_status", host.baseUrl), { method: "POST", body: "{}", headers });
      expect(refused.status).toBe(403);
    }
  });

  it("runs commands through the router and answers with its envelope", async () => {
    const saved = await post(host, "__tolmek/invoke/save_desktop_storage_snapshot", JSON.stringify({ values: { "tolmek.desktopVaultRoot": "/daten" } }));
    expect(saved.status).toBe(200);
    expect(await saved.json()).toMatchObject({ ok: true, value: { version: 1, values: { "tolmek.desktopVaultRoot": "/daten" } } });
    const loaded = await (await post(host, "__tolmek/invoke/load_desktop_storage_snapshot", JSON.stringify({ legacyValues: {} }))).json();
    expect(loaded).toMatchObject({ ok: true, value: { values: { "tolmek.desktopVaultRoot": "/daten" } } });
    expect(await (await post(host, "__tolmek/invoke/open_file_path", "{}")).json()).toEqual({
      ok: false,
      error: "invalid args `path` for command `open_file_path`: command open_file_path missing required key path",
    });
    expect(await (await post(host, "__tolmek/invoke/gibt_es_nicht", "{}")).json()).toEqual({
      ok: false,
      error: "Command gibt_es_nicht not found",
    });
  });

  it("refuses a missing or wrong token, a foreign Origin and a foreign Host, and runs nothing", async () => {
    const port = new URL(host.baseUrl).port;
    const download = (headers: Record<string, string>, name: string) =>
      post(host, `__tolmek/host/writeDownload?name=${name}`, new Uint8Array([1, 2, 3]), {
        "Content-Type": "application/octet-stream",
        ...headers,
      });
    const refusals: Array<Record<string, string>> = [
      { "X-Tolmek-Token": "" },
      { "X-Tolmek-Token": "0".repeat(64) },
      { Origin: "http://evil.example" },
      { Origin: `http://127.0.0.1:${Number(port) + 1}` },
    ];
    for (const [index, headers] of refusals.entries()) {
      expect((await download(headers, `refused-${index}.bin`)).status).toBe(403);
    }
    // fetch sets Host itself; a request naming another host (DNS rebinding) takes node's client.
    const rebound = await new Promise<number>((done, fail) => {
      const sent = request(
        { host: "127.0.0.1", port, method: "POST", path: "/__tolmek/host/writeDownload?name=rebound.bin",
          headers: { Host: `evil.example:${port}`, "X-Tolmek-Token": host.token } },
        (response) => {
          response.resume();
          done(response.statusCode ?? 0);
        },
      );
      sent.on("error", fail);
      sent.end("x");
    });
    expect(rebound).toBe(403);
    expect(readdirSync(join(host.home, "Downloads"))).toEqual([]);

    // The same request with the token and from the own origin does write.
    const written = await download({ Origin: `http://localhost:${port}` }, "accepted.bin");
    expect(await written.json()).toEqual({ ok: true, value: join(host.home, "Downloads", "accepted.bin") });
    expect(readdirSync(join(host.home, "Downloads"))).toEqual(["accepted.bin"]);
  });

  it("serves local files only inside the asset scope", async () => {
    mkdirSync(join(host.home, "Belege"), { recursive: true });
    writeFileSync(join(host.home, "Belege", "beleg.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><script>1</script></svg>");
    const asset = (path: string) =>
      fetch(new URL(`__tolmek/asset/${encodeURIComponent(path)}`, host.baseUrl), { headers: { "X-Tolmek-Token": host.token } });
    const inside = await asset(join(host.home, "Belege", "beleg.svg"));
    expect(inside.status).toBe(200);
    expect(inside.headers.get("content-type")).toBe("image/svg+xml");
    expect(inside.headers.get("content-security-policy")).toBe("sandbox");
    expect(inside.headers.get("x-content-type-options")).toBe("nosniff");
    const outside = mkdtempSync(join(tmpdir(), "tolmek-outside-"));
    try {
      writeFileSync(join(outside, "geheim.txt"), "geheim");
      expect((await asset(join(outside, "geheim.txt"))).status).toBe(404);
      // ".." out of the home folder into the same file (libsoup itself already refuses it with 400)
      expect([400, 404]).toContain((await asset(`${host.home}/../${basename(outside)}/geheim.txt`)).status);
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
    const withoutToken = await fetch(new URL(`__tolmek/asset/${encodeURIComponent(join(host.home, "Belege", "beleg.svg"))}`, host.baseUrl));
    expect(withoutToken.status).toBe(403);
  });
});

describe.runIf(hasHost)("the product's bridge in a browser page", () => {
  let host: RunningHost;
  let browser: Browser;

  beforeAll(async () => {
    host = await startHost();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  it("carries a 10 MB file through the data folder and back byte for byte", async () => {
    const page = await browser.newPage();
    await page.goto(host.baseUrl);
    const result = await page.evaluate(async () => {
      const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
      const bytes = new Uint8Array(10 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7 + (i >> 12)) & 255;
      const stored = (await bridge.invoke("save_local_vault_file", {
        id: "beleg-1",
        kind: "receipt",
        fileName: "Großer Beleg.pdf",
        mimeType: "application/pdf",
        createdAt: "1700000000000",
        bytes,
      })) as { absolute_path: string; size: number };
      const back = await bridge.invoke("read_local_binary_file", { path: stored.absolute_path });
      const same = back instanceof Uint8Array && back.length === bytes.length && back.every((value, i) => value === bytes[i]);
      return { size: stored.size, same };
    });
    expect(result).toEqual({ size: 10 * 1024 * 1024, same: true });
    await page.close();
  });
});

describe.runIf(hasHost)("the printed address in a browser", () => {
  let host: RunningHost;
  let browser: Browser;
  let other: Server;
  let otherUrl: string;
  const seenElsewhere: string[] = [];

  beforeAll(async () => {
    host = await startHost();
    // This block opens the host as a user does, through the printed address alone.
    closeSession(host.baseUrl);
    browser = await launchChromium();
    // Another local server, as any program on the machine could run one.
    other = createServer((incoming, answer) => {
      seenElsewhere.push(JSON.stringify([incoming.url, incoming.headers]));
      answer.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain" }).end("anderer Server");
    });
    await new Promise<void>((done) => other.listen(0, "127.0.0.1", () => done()));
    otherUrl = `http://127.0.0.1:${(other.address() as AddressInfo).port}/`;
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
    await new Promise<void>((done) => (other ? other.close(() => done()) : done()));
  });

  it("hands the token over in the fragment only: the tab keeps it, no cookie and no other server gets it", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${host.baseUrl}konto#token=${host.token}`);
    await page.waitForFunction(() => "__TOLMEK__" in window);
    // The token leaves the address bar at once.
    expect(page.url()).toBe(`${host.baseUrl}konto`);
    const status = () =>
      page.evaluate(async () => {
        const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
        try {
          return ((await bridge.invoke("get_local_vault_status", {})) as { message: string }).message;
        } catch (error) {
          return `abgelehnt: ${String(error)}`;
        }
      });
    expect(await status()).toBe("TOLMEK-Datenordner ist noch nicht vorbereitet.");
    await page.reload();
    expect(await status()).toBe("TOLMEK-Datenordner ist noch nicht vorbereitet.");

    // A stored file reads with the token through the bridge; its address alone gives nothing.
    const file = await page.evaluate(async () => {
      const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
      const stored = (await bridge.invoke("save_local_vault_file", {
        id: "logo-1",
        kind: "logo",
        fileName: "Logo.png",
        mimeType: "image/png",
        createdAt: "1700000000000",
        bytes: new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
      })) as { absolute_path: string };
      const address = bridge.assetUrl(stored.absolute_path);
      const read = await bridge.readAsset(address);
      return { size: read.size, type: read.type, plain: (await fetch(address)).status, byReading: bridge.assetsByReading };
    });
    expect(file).toEqual({ size: 8, type: "image/png", plain: 403, byReading: true });

    // Requests of the page to another local server, with whatever the browser adds of its own.
    await page.evaluate(async (address) => {
      // With credentials, as a cookie would go; the answer itself is the browser's to refuse.
      await fetch(address, { credentials: "include" }).catch(() => undefined);
      await new Promise((done) => {
        const image = new Image();
        image.onload = image.onerror = done;
        image.src = `${address}bild.png`;
      });
    }, otherUrl);
    expect(seenElsewhere.length).toBeGreaterThanOrEqual(2);
    for (const request of seenElsewhere) expect(request).not.toContain(host.token);
    expect((await context.cookies()).filter((cookie) => cookie.value.includes(host.token))).toEqual([]);

    // A tab opened at a plain address has no session: its calls are refused.
    const second = await context.newPage();
    await second.goto(host.baseUrl);
    await second.waitForFunction(() => "__TOLMEK__" in window);
    expect(
      await second.evaluate(async () =>
        (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__.invoke("get_local_vault_status", {}).then(
          () => "angenommen",
          (error) => String(error),
        ),
      ),
    ).toBe("TOLMEK host answered 403 without an envelope");
    await context.close();
  });
});

describe.runIf(hasHost)("the product without a display", () => {
  it("says so and names the serve mode", () => {
    const env: NodeJS.ProcessEnv = { ...hostEnv("/nonexistent-home"), DISPLAY: "", WAYLAND_DISPLAY: "" };
    const result = spawnSync(hostBinary, [], { env, encoding: "utf8", timeout: 20_000 });
    expect(result.status).toBe(101);
    expect(result.stderr).toMatch(/no display/);
    expect(result.stderr).toContain("--serve");
    expect(result.stderr.trim().split("\n")).toHaveLength(1);
  });
});

describe.runIf(hasFakeHost)("the bridge in a browser page", () => {
  let host: RunningHost;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    host = await startHost({ binary: fakeHostBinary });
    browser = await launchChromium();
    page = await browser.newPage();
    await page.goto(`${host.baseUrl}belege`);
  });
  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  it("resolves replies and rejects with the plain text", async () => {
    const results = await page.evaluate(async () => {
      const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
      const settle = (promise: Promise<unknown>) => promise.then((value) => ({ value }), (error) => ({ error }));
      return [
        await settle(bridge.invoke("echo", { rootPath: "/ä ö", receiptContext: null, bytes: new Uint8Array([0, 255]) })),
        await settle(bridge.invoke("fail", { message: "Datei konnte nicht gelesen werden: kaputt" })),
        await settle(bridge.invoke("gibt es nicht")),
        await settle(bridge.invoke("later", { ms: 50, value: { status: 200 } })),
        await settle(bridge.invoke("echo", new Uint8Array([1, 2, 3]))),
      ];
    });
    expect(results).toEqual([
      { value: { rootPath: "/ä ö", receiptContext: null, bytes: [0, 255] } },
      { error: "Datei konnte nicht gelesen werden: kaputt" },
      { error: "Command gibt es nicht not found" },
      { value: { status: 200 } },
      { value: { raw: true, size: 3 } },
    ]);
  });

  it("answers other commands while a relay task is running", async () => {
    const order = await page.evaluate(async () => {
      const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
      const seen: string[] = [];
      const slow = bridge.invoke("later", { ms: 400, value: "relay" }).then(() => seen.push("relay"));
      await bridge.invoke("count").then(() => seen.push("count"));
      await slow;
      return seen;
    });
    expect(order).toEqual(["count", "relay"]);
  });

  it("reads stored files through the asset address with the token and writes downloads", async () => {
    writeFileSync(join(host.home, "logo.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
    const result = await page.evaluate(async (home) => {
      const bridge = (window as unknown as { __TOLMEK__: Bridge }).__TOLMEK__;
      const address = bridge.assetUrl(`${home}/logo.png`);
      const plain = await fetch(address);
      const read = await bridge.readAsset(address);
      const foreign = await bridge.readAsset("http://127.0.0.1:1/__tolmek/asset/x").catch((error: unknown) => error);
      const written = await bridge.writeDownload("rechnung-R-2024-001.pdf", new Uint8Array([37, 80, 68, 70]));
      const refused = await bridge.writeDownload("../entkommen.pdf", new Uint8Array([1])).catch((error: unknown) => error);
      return { plain: plain.status, foreign, type: read.type, bytes: [...new Uint8Array(await read.arrayBuffer())], written, refused };
    }, host.home);
    expect(result).toEqual({
      plain: 403,
      foreign: "Keine Datei dieses TOLMEK-Hosts.",
      type: "image/png",
      bytes: [0x89, 0x50, 0x4e, 0x47],
      written: join(host.home, "Downloads", "rechnung-R-2024-001.pdf"),
      refused: "writeDownload needs a file name without folders.",
    });
    expect(readFileSync(join(host.home, "Downloads", "rechnung-R-2024-001.pdf")).toString()).toBe("%PDF");
  });
});

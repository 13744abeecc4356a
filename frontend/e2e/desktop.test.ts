// The desktop window as users meet it, under a private X display and driven through
// WebKitWebDriver: the window "main" on the embedded page, the bridge (with the host's fake command
// handler, then the product's router), the safe forms, and browser storage across a restart.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startPrivateDisplay, type PrivateDisplay } from "./support/display";
import { fakeHostBinary, hostBinary, hostEnv, makeHome, repoRoot } from "./support/host";
import { startWindowDriver, type WindowDriver, type WindowSession } from "./support/webdriver";

const canRun = existsSync(hostBinary) && existsSync(fakeHostBinary) && existsSync("/usr/bin/WebKitWebDriver");

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// The program ends a moment after its window closes; the next start must not share the storage
// folder with it.
async function untilProgramsEnded(binary: string): Promise<void> {
  const end = Date.now() + 15_000;
  const running = () =>
    readdirSync("/proc").some((pid) => {
      if (!/^\d+$/.test(pid)) return false;
      try {
        return readFileSync(`/proc/${pid}/cmdline`, "utf8").startsWith(`${binary}\0`);
      } catch {
        return false;
      }
    });
  while (running()) {
    if (Date.now() > end) throw new Error(`${binary} still runs 15 s after its window closed`);
    await sleep(100);
  }
}

// A default program for web and mail addresses that only notes what it was given.
function installRecordingOpener(home: string): string {
  const record = join(home, "opened.txt");
  const script = join(home, "opener.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = join(home, ".local/share/applications");
  mkdirSync(applications, { recursive: true });
  const schemes = ["http", "https", "mailto", "tel"].map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(
    join(applications, "tolmek-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Opener\nExec=${script} %u\nNoDisplay=true\nMimeType=${schemes.join(";")};\n`,
  );
  writeFileSync(
    join(home, ".config/mimeapps.list"),
    `[Default Applications]\n${schemes.map((type) => `${type}=tolmek-test-opener.desktop`).join("\n")}\n`,
  );
  return record;
}

describe.runIf(canRun)("the desktop window", () => {
  let display: PrivateDisplay;
  let driver: WindowDriver;
  let window: WindowSession;
  let home: string;
  let opened: string;

  beforeAll(async () => {
    display = await startPrivateDisplay();
    home = makeHome();
    opened = installRecordingOpener(home);
    driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
    window = await driver.open(fakeHostBinary);
    await window.waitFor("document.readyState === 'complete' && document.querySelector('h1')");
  });
  afterAll(async () => {
    await window?.close().catch(() => undefined);
    await driver?.stop();
    await display?.stop();
  });

  it('opens "main" with the title TOLMEK at 1280 × 840 on the embedded index.html', async () => {
    expect(await window.url()).toBe("tolmek://localhost/");
    expect(await window.title()).toBe("TOLMEK");
    expect(await window.run("return document.querySelector('h1').textContent")).toBe("TOLMEK");
    const rect = await window.windowRect();
    expect([rect.width, rect.height]).toEqual([1280, 840]);
    const shrunk = await window.setWindowRect({ width: 800, height: 500 });
    expect(shrunk.width).toBeGreaterThanOrEqual(1024);
    expect(shrunk.height).toBeGreaterThanOrEqual(700);
    await window.setWindowRect({ width: 1280, height: 840 });
  });

  it("answers commands through window.__TOLMEK__.invoke with replies and plain-text rejections", async () => {
    const results = await window.run(`
      const bridge = window.__TOLMEK__;
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
      return [
        await settle(bridge.invoke("echo", { fileName: "Beleg März.pdf", bytes: new Uint8Array([0, 128, 255]) })),
        await settle(bridge.invoke("fail", { message: "Datei konnte nicht gespeichert werden: Zugriff verweigert" })),
        await settle(bridge.invoke("gibt_es_nicht", {})),
        await settle(bridge.invoke("later", { ms: 100, value: { ok: true, status: 200 } })),
      ];`);
    expect(results).toEqual([
      { value: { fileName: "Beleg März.pdf", bytes: [0, 128, 255] } },
      { error: "Datei konnte nicht gespeichert werden: Zugriff verweigert" },
      { error: "Command gibt_es_nicht not found" },
      { value: { ok: true, status: 200 } },
    ]);
  });

  it("carries a 10 MB file there and back byte for byte", async () => {
    const same = await window.run(`
      const bridge = window.__TOLMEK__;
      const bytes = new Uint8Array(10 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7 + (i >> 12)) & 255;
      const stored = await bridge.invoke("save_local_vault_file", { fileName: "gross.pdf", bytes });
      const back = await bridge.invoke("read_local_binary_file", { path: stored.absolute_path });
      return Array.isArray(back) && back.length === bytes.length && back.every((value, i) => value === bytes[i]);`);
    expect(same).toBe(true);
  });

  it("runs nothing for a call without the page's secret or from a frame showing a stored file", async () => {
    writeFileSync(
      join(home, "fremd.html"),
      `<script>
        fetch("/__tolmek/host/writeDownload?name=aus-dem-rahmen.txt", { method: "POST", body: "x" });
        try { parent.__TOLMEK__.writeDownload("ueber-parent.txt", new Uint8Array([1])); } catch (e) {}
        top.postMessage("script ran", "*");
      </script>`,
    );
    const outcome = await window.run(
      `
      const before = await window.__TOLMEK__.invoke("count");
      const messages = [];
      addEventListener("message", (event) => messages.push(event.data));
      const plain = await fetch("/__tolmek/invoke/count", { method: "POST", body: "{}" });
      const guessed = await fetch("/__tolmek/invoke/count", { method: "POST", body: "{}", headers: { "X-Tolmek-Token": "0".repeat(64) } });
      const frame = document.createElement("iframe");
      const loaded = new Promise((done) => (frame.onload = done));
      frame.src = window.__TOLMEK__.assetUrl(arguments[0] + "/fremd.html");
      document.body.append(frame);
      await loaded;
      await new Promise((done) => setTimeout(done, 700));
      const after = await window.__TOLMEK__.invoke("count");
      frame.remove();
      return { plain: plain.status, guessed: guessed.status, ranBetween: after - before - 1, messages };`,
      home,
    );
    expect(outcome).toEqual({ plain: 403, guessed: 403, ranBetween: 0, messages: [] });
    expect(readdirSync(join(home, "Downloads"))).toEqual([]);
  });

  it("opens web links with target _blank in the system's browser and stays on its page", async () => {
    await window.run(`
      const link = document.createElement("a");
      link.id = "extern";
      link.href = "https://example.org/hilfe?x=1";
      link.target = "_blank";
      link.textContent = "Hilfe";
      document.body.append(link);`);
    await window.click(await window.findCss("#extern"));
    const end = Date.now() + 10_000;
    while (!existsSync(opened) && Date.now() < end) await sleep(50);
    expect(readFileSync(opened, "utf8")).toBe("https://example.org/hilfe?x=1\n");
    expect(await window.url()).toBe("tolmek://localhost/");
    // A script cannot take the window away from the app either.
    await window.run(`location.href = "https://example.org/weg"; await new Promise((done) => setTimeout(done, 300));`);
    expect(await window.url()).toBe("tolmek://localhost/");
  });

  it("lets confirm answer the script before it goes on", async () => {
    await window.run(`setTimeout(() => { window.__answer = confirm("Betrieb wirklich löschen?"); }, 300);`);
    await window.waitForAlert();
    expect(await window.alertText()).toBe("Betrieb wirklich löschen?");
    await window.dismissAlert();
    await window.waitFor("window.__answer === false");
  });

  it("keeps browser storage and the browser databases across a restart", async () => {
    const bigValue = "€".repeat(1_000_000);
    await window.run(
      `
      localStorage.setItem("ustva-vardon-data-v1", arguments[0]);
      const db = await new Promise((done, fail) => {
        const open = indexedDB.open("ustva-vardon-files", 1);
        open.onupgradeneeded = () => open.result.createObjectStore("files", { keyPath: "id" });
        open.onsuccess = () => done(open.result);
        open.onerror = () => fail(open.error);
      });
      await new Promise((done, fail) => {
        const tx = db.transaction("files", "readwrite");
        tx.objectStore("files").put({ id: "file-1", name: "beleg.pdf", bytes: new Uint8Array([37, 80, 68, 70]) });
        tx.oncomplete = done;
        tx.onerror = () => fail(tx.error);
      });
      db.close();`,
      bigValue,
    );
    await window.close();
    await untilProgramsEnded(fakeHostBinary);

    // The product this time, and with compositing on, as users run it, for the screenshot.
    const { WEBKIT_DISABLE_COMPOSITING_MODE: _off, ...compositing } = display.env;
    const productDriver = await startWindowDriver({ ...hostEnv(home), ...compositing });
    try {
      window = await productDriver.open(hostBinary);
      await window.waitFor("document.readyState === 'complete' && document.querySelector('h1')");
      const kept = await window.run(`
        const value = localStorage.getItem("ustva-vardon-data-v1");
        const db = await new Promise((done, fail) => {
          const open = indexedDB.open("ustva-vardon-files", 1);
          open.onsuccess = () => done(open.result);
          open.onerror = () => fail(open.error);
        });
        const file = await new Promise((done) => {
          const get = db.transaction("files").objectStore("files").get("file-1");
          get.onsuccess = () => done(get.result);
        });
        return { length: value && value.length, same: value === "€".repeat(1000000), name: file.name, bytes: [...file.bytes] };`);
      expect(kept).toEqual({ length: 1_000_000, same: true, name: "beleg.pdf", bytes: [37, 80, 68, 70] });
      // The product's router behind the same bridge.
      const routed = await window.run(`
        const bridge = window.__TOLMEK__;
        const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
        return [
          await settle(bridge.invoke("load_desktop_storage_snapshot", { legacyValues: { "tolmek.desktopProviderUrl": "https://x.example/" } })),
          await settle(bridge.invoke("open_file_path", { path: null })),
          await settle(bridge.invoke("gibt_es_nicht")),
        ];`);
      expect(routed).toMatchObject([
        { value: { version: 1, values: { "tolmek.desktopProviderUrl": "https://x.example/" } } },
        { error: expect.stringMatching(/^invalid args `path` for command `open_file_path`: /) },
        { error: "Command gibt_es_nicht not found" },
      ]);
      // Let the page paint before taking its picture.
      await window.run(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
      await sleep(500);
      mkdirSync(join(repoRoot, "test-results"), { recursive: true });
      writeFileSync(join(repoRoot, "test-results", "desktop-window.png"), await window.screenshot());
      await window.close();
      await untilProgramsEnded(hostBinary);
    } finally {
      await productDriver.stop();
    }
  });
});

// The desktop window as users meet it, under a private X display and driven through
// WebKitWebDriver: the window "main" on the embedded page and the bridge's safe forms (first with
// the host's fake command handler), then, after a restart, the product with its router, what
// browser storage kept, and a 10 MB file through the data folder and back.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startPrivateDisplay, type PrivateDisplay } from "./support/display";
import { snapshotValues } from "./support/fakeLocalStore";
import { dataHarnessScript } from "./support/pageScripts";
import { fakeHostBinary, hostBinary, hostEnv, makeHome, outDir, repoRoot } from "./support/host";
import {
  closeGently,
  startWindowDriver,
  untilProgramsEnded,
  type WindowDriver,
  type WindowSession,
} from "./support/webdriver";

const canRun = existsSync(hostBinary) && existsSync(fakeHostBinary);

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A key outside the snapshot file: written into the web view's own storage by the fake host's
// page, it is taken over into the browser database by the product's first start.
const keptKey = "tolmek.rechnungsvardon.reminderTemplates.v1";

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
  let harness: string;

  beforeAll(async () => {
    display = await startPrivateDisplay();
    home = makeHome();
    opened = installRecordingOpener(home);
    harness = await dataHarnessScript();
    driver = await startWindowDriver({ ...hostEnv(home), ...display.env });
    window = await driver.open(fakeHostBinary);
    await window.waitFor("document.readyState === 'complete'");
  });
  afterAll(async () => {
    await window?.close().catch(() => undefined);
    await driver?.stop();
    await display?.stop();
  });

  it('opens "main" with the title TOLMEK at 1280 × 840 on the embedded index.html', async () => {
    expect(await window.url()).toBe("tolmek://localhost/");
    expect(await window.title()).toBe("TOLMEK");
    // The page is the embedded build's index.html: the same module script.
    const built = /<script type="module" crossorigin src="([^"]+)"/.exec(readFileSync(join(outDir, "index.html"), "utf8"))![1];
    expect(await window.run(`return document.querySelector("script[type=module]").getAttribute("src")`)).toBe(built);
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

  it("runs nothing for a call without the page's secret or from a frame showing a stored file", async () => {
    writeFileSync(
      join(home, "fremd.html"),
      `<script>
        fetch("/__tolmek/invoke/aus_dem_rahmen", { method: "POST", body: "{}" });
        fetch("/__tolmek/host/writeDownload?name=aus-dem-rahmen.txt", { method: "POST", body: "x" });
        try { parent.__TOLMEK__.invoke("ueber_parent"); } catch (e) {}
        top.postMessage("script ran", "*");
      </script>`,
    );
    const outcome = await window.run(
      `
      const messages = [];
      addEventListener("message", (event) => messages.push(event.data));
      const plain = await fetch("/__tolmek/invoke/ohne_geheimnis", { method: "POST", body: "{}" });
      const guessed = await fetch("/__tolmek/invoke/geraten", { method: "POST", body: "{}", headers: { "X-Tolmek-Token": "0".repeat(64) } });
      const frame = document.createElement("iframe");
      const loaded = new Promise((done) => (frame.onload = done));
      frame.src = window.__TOLMEK__.assetUrl(arguments[0] + "/fremd.html");
      document.body.append(frame);
      await loaded;
      await new Promise((done) => setTimeout(done, 700));
      frame.remove();
      return { plain: plain.status, guessed: guessed.status, seen: await window.__TOLMEK__.invoke("seen"), messages };`,
      home,
    );
    expect(outcome).toMatchObject({ plain: 403, guessed: 403, messages: [] });
    for (const name of ["ohne_geheimnis", "geraten", "aus_dem_rahmen", "ueber_parent"]) {
      expect((outcome as { seen: string[] }).seen).not.toContain(name);
    }
    expect(readdirSync(join(home, "Downloads"))).toEqual([]);
  });

  it("opens web links with target _blank in the system's browser and stays on its page", async () => {
    await window.run(`
      const link = document.createElement("a");
      link.id = "extern";
      link.href = "https://example.org/hilfe?x=1";
      link.target = "_blank";
      link.textContent = "Hilfe";
      link.style = "position: fixed; top: 0; left: 0; z-index: 99999; background: white";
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

  it("compiles and runs the matching's WebAssembly kernel, SIMD included, on the page's own thread", async () => {
    const wasm = /containmentWasm = "([^"]+)"/.exec(readFileSync(join(repoRoot, "frontend/rules/kernel/containmentWasm.ts"), "utf8"))![1];
    const answer = await window.run(`
      const text = atob(arguments[0]);
      const bytes = new Uint8Array(text.length);
      for (let at = 0; at < text.length; at += 1) bytes[at] = text.charCodeAt(at);
      const kernel = new WebAssembly.Instance(new WebAssembly.Module(bytes), {}).exports;
      return [WebAssembly.validate(bytes), typeof kernel.supplier_comparisons, kernel.heap_base() > 0];
    `, wasm);
    expect(answer).toEqual([true, "function", true]);
  });

  it("loads the PDF font library's own file from the embedded files, as the first invoice PDF does", async () => {
    const chunk = readdirSync(join(outDir, "assets")).find((name) => /^fontkit\b.*\.js$/.test(name));
    expect(chunk).toBeDefined();
    const answer = await window.run(`
      const library = (await import(new URL("/assets/" + arguments[0], location.href).href)).default;
      return typeof library.create;
    `, chunk);
    expect(answer).toBe("function");
  });

  it("loads the files of the pages shown later (views of the work area, the invoicing module) from the embedded files", async () => {
    const files = readdirSync(join(outDir, "assets"));
    const chunks = ["ReceiptsView", "BankView", "ExportView", "RechnungsVardonClient"].map((page) => files.find((file) => file.startsWith(`${page}-`) && file.endsWith(".js")));
    expect(chunks.every((file) => file !== undefined)).toBe(true);
    const answer = await window.run(
      `const found = [];
      for (const file of arguments[0]) {
        const module = await import(new URL("/assets/" + file, location.href).href);
        found.push(Object.values(module).some((value) => typeof value === "function"));
      }
      return found;`,
      chunks,
    );
    expect(answer).toEqual([true, true, true, true]);
  });

  it("lets confirm answer the script before it goes on", async () => {
    await window.run(`setTimeout(() => { window.__answer = confirm("Betrieb wirklich löschen?"); }, 300);`);
    await window.waitForAlert();
    expect(await window.alertText()).toBe("Betrieb wirklich löschen?");
    await window.dismissAlert();
    await window.waitFor("window.__answer === false");
  });

  it("after a restart, the product still has browser storage and the browser databases", async () => {
    await window.run(
      `
      localStorage.setItem(arguments[0], "€".repeat(1000000));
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
      keptKey,
    );
    await closeGently(window, fakeHostBinary);
    await driver.stop();

    // The product from here on, with compositing on as users run it (the screenshot needs it).
    const { WEBKIT_DISABLE_COMPOSITING_MODE: _off, ...compositing } = display.env;
    driver = await startWindowDriver({ ...hostEnv(home), ...compositing });
    window = await driver.open(hostBinary);
    await window.waitFor("document.readyState === 'complete'");
    // The product takes the page's former storage over into its own store on the first start.
    await window.waitFor("localStorage.getItem('tolmek:storage-taken-over-v1') !== null", 20_000);
    await window.run(harness);
    const kept = await window.run(
      `
      const value = window.__tolmekData.storedValue(arguments[0]);
      const db = await new Promise((done, fail) => {
        const open = indexedDB.open("ustva-vardon-files", 1);
        open.onsuccess = () => done(open.result);
        open.onerror = () => fail(open.error);
      });
      const file = await new Promise((done) => {
        const get = db.transaction("files").objectStore("files").get("file-1");
        get.onsuccess = () => done(get.result);
      });
      return { length: value && value.length, same: value === "€".repeat(1000000), name: file.name, bytes: [...file.bytes] };`,
      keptKey,
    );
    expect(kept).toEqual({ length: 1_000_000, same: true, name: "beleg.pdf", bytes: [37, 80, 68, 70] });
  });

  it("runs the router's commands, a 10 MB file through the data folder and back included", async () => {
    const routed = await window.run(`
      const bridge = window.__TOLMEK__;
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
      const bytes = new Uint8Array(10 * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7 + (i >> 12)) & 255;
      const stored = await bridge.invoke("save_local_vault_file", {
        id: "beleg-1", kind: "receipt", fileName: "Großer Beleg.pdf", mimeType: "application/pdf", createdAt: "1700000000000", bytes,
      });
      const back = await bridge.invoke("read_local_binary_file", { path: stored.absolute_path });
      return [
        { size: stored.size, same: back instanceof Uint8Array && back.length === bytes.length && back.every((value, i) => value === bytes[i]) },
        await settle(bridge.invoke("open_file_path", { path: null })),
        await settle(bridge.invoke("gibt_es_nicht")),
      ];`);
    expect(routed).toMatchObject([
      { size: 10 * 1024 * 1024, same: true },
      { error: expect.stringMatching(/^invalid args `path` for command `open_file_path`: /) },
      { error: "Command gibt_es_nicht not found" },
    ]);
  });

  it("keeps a value of 20 MB in the window across a reload and a restart", async () => {
    const size = 20 * 1000 * 1000;
    const text = "Beleg 12,34 € Müller; ";
    await window.run(harness);
    await window.run(`await window.__tolmekData.storeRepeated("ustva-e2e-gross", arguments[0], arguments[1]);`, text, size);
    expect(await window.run(`return document.documentElement.dataset.storage;`)).toBe("saved");

    await window.run(`setTimeout(() => location.reload(), 0);`);
    await sleep(300);
    await window.waitFor("document.documentElement.dataset.storage === 'saved'", 20_000);
    await window.run(harness);
    expect(await window.run(`return window.__tolmekData.repeatedValue("ustva-e2e-gross", arguments[0]);`, text)).toEqual({ length: size, same: true });

    // A reply this large comes in parts of a megabyte, each asked for in order as the one
    // before arrives, and is whole at the end; the rest is for the app's page alone.
    const parted = await window.run<{ asked: number[]; length: number; same: boolean; stranger: number }>(
      `const text = arguments[0];
      const asked = [];
      const fetched = window.fetch;
      window.fetch = (input, init) => {
        const from = /replyPart\\?id=[^&]+&from=(\\d+)$/.exec(String(input));
        if (from) asked.push(Number(from[1]));
        return fetched(input, init);
      };
      let bytes;
      try {
        bytes = await window.__TOLMEK__.invoke("load_desktop_storage_snapshot", { legacyValues: {} }, { replyAsBytes: true });
      } finally {
        window.fetch = fetched;
      }
      const value = JSON.parse(new TextDecoder().decode(bytes)).values["ustva-e2e-gross"];
      const stranger = (await fetch("/__tolmek/host/replyPart?id=x&from=0", { method: "POST" })).status;
      return { asked, length: value.length, same: value === text.repeat(Math.ceil(value.length / text.length)).slice(0, value.length), stranger };`,
      text,
    );
    expect(parted).toMatchObject({ length: size, same: true, stranger: 403 });
    expect(parted.asked.length).toBeGreaterThanOrEqual(4);
    expect(parted.asked.every((from, index) => from === (index + 1) * 1024 * 1024)).toBe(true);

    // The buffer the reply is read into is made on a thread of its own; without one (or when it
    // fails) the page makes it itself and reads the same bytes.
    const withoutWorker = await window.run<{ length: number; same: boolean }[]>(
      `const text = arguments[0];
      const made = window.Worker;
      const read = async () => {
        const bytes = await window.__TOLMEK__.invoke("load_desktop_storage_snapshot", { legacyValues: {} }, { replyAsBytes: true });
        const value = JSON.parse(new TextDecoder().decode(bytes)).values["ustva-e2e-gross"];
        return { length: value.length, same: value === text.repeat(Math.ceil(value.length / text.length)).slice(0, value.length) };
      };
      try {
        window.Worker = function () { throw new Error("no worker"); };
        const refused = await read();
        window.Worker = function () { return new made(URL.createObjectURL(new Blob(["throw new Error('failed')"]))); };
        const failed = await read();
        return [refused, failed];
      } finally {
        window.Worker = made;
      }`,
      text,
    );
    expect(withoutWorker).toEqual([{ length: size, same: true }, { length: size, same: true }]);

    await closeGently(window, hostBinary);
    window = await driver.open(hostBinary);
    await window.waitFor("document.documentElement.dataset.storage === 'saved'", 20_000);
    await window.run(harness);
    expect(await window.run(`return window.__tolmekData.repeatedValue("ustva-e2e-gross", arguments[0]);`, text)).toEqual({ length: size, same: true });
    await window.run(`await window.__tolmekData.storeValue("ustva-e2e-gross", "klein");`);
  });

  it("saves books written in parts in the window exactly as JSON.stringify writes them, and has them after a restart", async () => {
    const key = "ustva-vardon-local-account-data-v1:local-e2e-buecher";
    await window.run(harness);
    const expected = await window.run<string>(`return await window.__tolmekData.storeBooks(arguments[0], 5);`, key);
    expect(snapshotValues(home)?.[key]).toBe(expected);

    await closeGently(window, hostBinary);
    window = await driver.open(hostBinary);
    await window.waitFor("document.documentElement.dataset.storage === 'saved'", 20_000);
    await window.run(harness);
    expect(await window.run(`return window.__tolmekData.storedValue(arguments[0]);`, key)).toBe(expected);
    await window.run(`await window.__tolmekData.storeValue(arguments[0], "{}");`, key);
  });

  it("shows the page (screenshot in test-results/)", async () => {
    await window.run(`await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
    await sleep(500);
    const picture = await window.screenshot();
    expect(picture.subarray(1, 4).toString()).toBe("PNG");
    mkdirSync(join(repoRoot, "test-results"), { recursive: true });
    writeFileSync(join(repoRoot, "test-results", "desktop-window.png"), picture);
    await window.close();
    await untilProgramsEnded(hostBinary, window.driverPid);
  });
});

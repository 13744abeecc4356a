// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { bytesFromReply, callHostCommand, fetchStoredFile, isDesktopApp, needsReading } from "./hostBridge";
import { withStoredFilesInline } from "./shownAddress";

const w = window as unknown as { __TOLMEK__?: unknown };

describe("host bridge", () => {
  afterEach(() => {
    delete w.__TOLMEK__;
  });

  it("sees no host in a plain browser and sends nothing", async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(callHostCommand("open_file_path", { path: "/x" })).rejects.toBe("Kein Desktop-Host vorhanden.");
  });

  it("passes replies through and rejects with the host's plain text", async () => {
    const sent: unknown[] = [];
    w.__TOLMEK__ = {
      invoke: async (command: string, args: unknown) => {
        sent.push([command, args]);
        if (command === "open_file_path") throw "System-Oeffnen wurde vom Betriebssystem abgelehnt.";
        if (command === "boom") throw new Error("kaputt");
        return [1, 2, 3];
      },
    };
    expect(isDesktopApp()).toBe(true);
    await expect(callHostCommand("read_local_binary_file", { path: "/a" })).resolves.toEqual([1, 2, 3]);
    await expect(callHostCommand("open_file_path", { path: "/a" })).rejects.toBe(
      "System-Oeffnen wurde vom Betriebssystem abgelehnt.",
    );
    await expect(callHostCommand("boom")).rejects.toBe("kaputt");
    expect(sent[0]).toEqual(["read_local_binary_file", { path: "/a" }]);
  });
});

describe("file bytes on the wire", () => {
  afterEach(() => {
    delete w.__TOLMEK__;
  });

  it("hands byte arrays to the bridge as they are, not as a list built in the page", async () => {
    let sent: unknown;
    w.__TOLMEK__ = { invoke: async (_command: string, args: { bytes: unknown }) => void (sent = args.bytes) };
    const bytes = new Uint8Array([37, 80, 68, 70]);
    await callHostCommand("save_local_vault_file", { bytes });
    expect(sent).toBe(bytes);
  });

  it("reads the bytes of a reply from the bridge's Uint8Array and from a plain list", () => {
    const fromBridge = new Uint8Array([0, 127, 255]);
    expect(bytesFromReply(fromBridge)).toBe(fromBridge);
    expect(bytesFromReply([0, 127, 255])).toEqual(new Uint8Array([0, 127, 255]));
    expect(bytesFromReply([])).toEqual(new Uint8Array());
  });

  it.each([
    [null],
    ["JVBERg=="],
    [[1, 256]],
    [[1, -1]],
    [[1.5]],
    [["1"]],
    [new Uint16Array([1, 2])],
    [new Int8Array([-1])],
    [{ 0: 1, length: 1 }],
  ])("refuses the reply %j like a failed command", (reply) => {
    expect(() => bytesFromReply(reply)).toThrow("Antwort des Desktop-Hosts enthält keine Dateidaten.");
  });
});

// jsdom's Blob has no text(); the one of a fetched Response is node's and has.
function textOf(blob: Blob): Promise<string> {
  if (typeof blob.text === "function") return blob.text();
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });
}

describe("stored files in the serve mode", () => {
  const own = (path: string) => `${window.location.origin}/__tolmek/asset/${encodeURIComponent(path)}`;

  afterEach(() => {
    delete w.__TOLMEK__;
    vi.unstubAllGlobals();
  });

  function serveHost(byReading: boolean) {
    const read: string[] = [];
    w.__TOLMEK__ = {
      invoke: async () => null,
      assetsByReading: byReading,
      readAsset: async (address: string) => {
        read.push(address);
        if (address.includes("fehlt")) throw "Datei konnte nicht geladen werden (404).";
        return new Blob(["PNGDATEN"], { type: "image/png" });
      },
    };
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (address: string) => {
      fetched.push(address);
      return new Response("ANDERS", { status: 200 });
    });
    return { read, fetched };
  }

  it("reads only this host's stored files through the host's object, and only where they need it", async () => {
    const cases: Array<{ byReading: boolean; address: string; needs: boolean }> = [
      { byReading: true, address: own("/home/a/Beleg 1.png"), needs: true },
      // another server on 127.0.0.1 (an old port, say) never gets the token
      { byReading: true, address: "http://127.0.0.1:1/__tolmek/asset/%2Fa.png", needs: false },
      { byReading: true, address: `${window.location.origin}/assets/logo.png`, needs: false },
      { byReading: true, address: "data:image/png;base64,AAAA", needs: false },
      // the window loads its stored files as they are
      { byReading: false, address: own("/home/a/Beleg 1.png"), needs: false },
    ];
    for (const { byReading, address, needs } of cases) {
      const { read, fetched } = serveHost(byReading);
      expect(needsReading(address), address).toBe(needs);
      const text = await textOf(await fetchStoredFile(address));
      expect(text, address).toBe(needs ? "PNGDATEN" : "ANDERS");
      expect(read, address).toEqual(needs ? [address] : []);
      expect(fetched, address).toEqual(needs ? [] : [address]);
    }
    serveHost(true);
    await expect(fetchStoredFile(own("/home/a/fehlt.png"))).rejects.toThrow("Datei konnte nicht geladen werden (404).");
  });

  it("puts the stored files of a document in as data URLs, and leaves everything else as it was", async () => {
    serveHost(true);
    const logo = own("/home/a/logo & co.png").replace(/&/g, "&amp;");
    const html = `<img class="logo" src="${logo}"><img src="data:image/png;base64,AA"><img src="${own("/home/a/fehlt.png")}">`;
    expect(await withStoredFilesInline(html)).toBe(
      `<img class="logo" src="data:image/png;base64,${btoa("PNGDATEN")}"><img src="data:image/png;base64,AA"><img src="${own("/home/a/fehlt.png")}">`,
    );
    serveHost(false);
    expect(await withStoredFilesInline(html)).toBe(html);
  });
});

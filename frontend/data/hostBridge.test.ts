// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { bytesFromReply, callHostCommand, isDesktopApp } from "./hostBridge";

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

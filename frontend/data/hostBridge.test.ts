// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { callHostCommand, isDesktopApp } from "./hostBridge";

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

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installHostStub, removeHostStub } from "./test-support/hostStub";
import * as invoicing from "./invoicingDownloads";
import * as workArea from "./workAreaDownloads";
import { mailtoAddress } from "./desktopCommands";

const downloads: Array<{ name: string; href: string }> = [];
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  downloads.length = 0;
  URL.createObjectURL = vi.fn(() => "blob:tolmek/1");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, href: this.href });
  });
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  error = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  removeHostStub();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const PATH = "/home/anna/Downloads/ustva-2026-03.csv";

describe("work-area downloads", () => {
  it("downloads a CSV file in the browser outside the desktop window and gives no path", async () => {
    vi.useFakeTimers();
    expect(await workArea.saveTextDownload("UStVA 2026-03.csv", "a;b", "text/csv;charset=utf-8")).toBeUndefined();
    expect(downloads).toEqual([{ name: "UStVA 2026-03.csv", href: "blob:tolmek/1" }]);
    expect(document.querySelector("a")).toBeNull();
    expect(vi.mocked(URL.createObjectURL).mock.calls[0][0]).toMatchObject({ type: "text/csv;charset=utf-8", size: 3 });
    vi.advanceTimersByTime(999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:tolmek/1");
  });

  it("saves into the Downloads folder and shows the file unless asked not to", async () => {
    const stub = installHostStub({ write_download_text_file: () => PATH, reveal_file_in_folder: () => true });
    expect(await workArea.saveTextDownload("ustva.csv", "a;b", "text/csv")).toBe(PATH);
    expect(await workArea.saveTextDownload("ustva.csv", "a;b", "text/csv", { reveal: false })).toBe(PATH);
    expect(stub.calls).toEqual([
      { command: "write_download_text_file", args: { fileName: "ustva.csv", contents: "a;b" } },
      { command: "reveal_file_in_folder", args: { path: PATH } },
      { command: "write_download_text_file", args: { fileName: "ustva.csv", contents: "a;b" } },
    ]);
    expect(downloads).toEqual([]);
  });

  it("logs a refused download command and still hands the file over through the browser", async () => {
    installHostStub({
      write_download_text_file: () => {
        throw "Datei konnte nicht gespeichert werden: Keine Berechtigung";
      },
    });
    expect(await workArea.saveTextDownload("daten.json", "{}", "application/json")).toBeUndefined();
    expect(warn).toHaveBeenCalledWith(
      expect.stringContaining("write_download_text_file"),
      "Datei konnte nicht gespeichert werden: Keine Berechtigung",
    );
    expect(downloads).toEqual([{ name: "daten.json", href: "blob:tolmek/1" }]);
  });

  it.each([
    ["opened", true, ["write_download_binary_file", "open_file_path"]],
    ["refused", false, ["write_download_binary_file", "open_file_path", "reveal_file_in_folder"]],
  ])("opens the print pack and shows it in its folder when opening is %s", async (_name, opened, commands) => {
    const stub = installHostStub({
      write_download_binary_file: () => "/home/anna/Downloads/druckmappe.pdf",
      open_file_path: () => {
        if (!opened) throw "System-Oeffnen wurde vom Betriebssystem abgelehnt.";
        return true;
      },
      reveal_file_in_folder: () => true,
    });
    const path = await workArea.saveBinaryDownload("Druckmappe.pdf", new Uint8Array([37, 80]), "application/pdf", { open: true });
    expect(path).toBe("/home/anna/Downloads/druckmappe.pdf");
    expect(stub.calls.map((call) => call.command)).toEqual(commands);
    expect(stub.calls[0].args).toEqual({ fileName: "Druckmappe.pdf", bytes: [37, 80] });
  });

  it("downloads only the bytes of a view into a larger buffer", async () => {
    const buffer = new Uint8Array([9, 9, 1, 2, 9]);
    await workArea.saveBinaryDownload("teil.pdf", buffer.subarray(2, 4), "application/pdf");
    const blob = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(blob.size).toBe(2);
  });
});

describe("invoicing downloads", () => {
  it("answers true after a browser download and false when even that fails", async () => {
    expect(await invoicing.saveTextDownload("rechnung.xml", "<x/>", "application/xml;charset=utf-8")).toBe(true);
    expect(vi.mocked(URL.createObjectURL).mock.calls[0][0]).toMatchObject({ type: "application/xml;charset=utf-8" });
    await invoicing.saveTextDownload("daten.json", "{}");
    expect(vi.mocked(URL.createObjectURL).mock.calls[1][0]).toMatchObject({ type: "application/json;charset=utf-8" });

    const broken = new Error("kein Speicher");
    vi.mocked(URL.createObjectURL).mockImplementation(() => {
      throw broken;
    });
    expect(await invoicing.saveTextDownload("rechnung.xml", "<x/>")).toBe(false);
    expect(error).toHaveBeenCalledWith("Textdatei konnte nicht gespeichert werden:", broken);
    expect(await invoicing.saveBinaryDownload("rechnung.pdf", new Uint8Array([1]))).toBe(false);
    expect(error).toHaveBeenCalledWith("PDF-Speicherung fehlgeschlagen:", broken);
  });

  it("shows the saved file and only logs when that fails", async () => {
    const stub = installHostStub({ write_download_binary_file: () => "/home/anna/Downloads/rechnung-5.pdf", reveal_file_in_folder: () => false });
    expect(await invoicing.saveBinaryDownload("rechnung-5.pdf", new Uint8Array([1]))).toBe(true);
    expect(stub.calls.map((call) => call.command)).toEqual(["write_download_binary_file", "reveal_file_in_folder"]);
    expect(warn).toHaveBeenCalledWith("Gespeicherte Datei konnte nicht automatisch im Finder angezeigt werden.");
  });

  it("falls back to the host's own download facility, then to the browser download", async () => {
    const stub = installHostStub({ write_download_binary_file: () => null, reveal_file_in_folder: () => true });
    expect(await invoicing.saveBinaryDownload("rechnung-5.pdf", new Uint8Array([1, 2]))).toBe(true);
    expect(stub.host.writeDownload).toHaveBeenCalledWith("rechnung-5.pdf", new Uint8Array([1, 2]));
    expect(stub.calls.at(-1)).toEqual({ command: "reveal_file_in_folder", args: { path: "/home/test/Downloads/rechnung-5.pdf" } });
    expect(downloads).toEqual([]);

    vi.mocked(stub.host.writeDownload).mockRejectedValueOnce("Schreiben nicht erlaubt");
    expect(await invoicing.saveBinaryDownload("rechnung-6.pdf", new Uint8Array([1]))).toBe(true);
    expect(downloads).toEqual([{ name: "rechnung-6.pdf", href: "blob:tolmek/1" }]);
    expect(vi.mocked(URL.createObjectURL).mock.calls[0][0]).toMatchObject({ type: "application/pdf" });
  });

  const refuse = () => {
    throw "Datei konnte nicht gespeichert werden: Keine Berechtigung";
  };

  it.each([
    ["XML", () => invoicing.saveTextDownload("xrechnung-re-2026-001.xml", "<x/>", "application/xml"), "Textdatei konnte nicht gespeichert werden:"],
    ["PDF", () => invoicing.saveBinaryDownload("e-rechnung-re-2026-001.pdf", new Uint8Array([1])), "PDF-Speicherung fehlgeschlagen:"],
  ])("answers false when the host refuses to write the %s file, and hands nothing to the browser", async (_kind, save, logged) => {
    installHostStub(
      { write_download_text_file: refuse, write_download_binary_file: refuse },
      { writeDownload: vi.fn(async () => Promise.reject("Schreiben nicht erlaubt")) },
    );
    expect(await save()).toBe(false);
    expect(downloads).toEqual([]);
    expect(error).toHaveBeenCalledWith(logged, "Datei konnte nicht gespeichert werden: Keine Berechtigung");
  });

  it("saves a refused PDF through the host's own facility, and hands text without a path to the browser", async () => {
    const stub = installHostStub({ write_download_binary_file: refuse, write_download_text_file: () => "", reveal_file_in_folder: () => true });
    expect(await invoicing.saveBinaryDownload("e-rechnung-re-2026-001.pdf", new Uint8Array([1]))).toBe(true);
    expect(stub.calls.at(-1)).toEqual({ command: "reveal_file_in_folder", args: { path: "/home/test/Downloads/e-rechnung-re-2026-001.pdf" } });
    expect(await invoicing.saveTextDownload("xrechnung-re-2026-001.xml", "<x/>", "application/xml")).toBe(true);
    expect(downloads).toEqual([{ name: "xrechnung-re-2026-001.xml", href: "blob:tolmek/1" }]);
  });

  it("saves a produced PDF and gives false when the producer gives nothing", async () => {
    const stub = installHostStub({ write_download_binary_file: () => "/home/anna/Downloads/angebot-7.pdf", reveal_file_in_folder: () => true });
    const preview = { title: "Angebot 7", html: "<html></html>" };
    const produce = vi.fn(async () => new Uint8Array([37]));
    expect(await invoicing.savePdfDownload("angebot-7.pdf", preview, produce)).toBe(true);
    expect(produce).toHaveBeenCalledWith(preview);
    expect(await invoicing.savePdfDownload("angebot-7.pdf", preview, async () => null)).toBe(false);
    expect(await invoicing.savePdfDownload("angebot-7.pdf", preview, async () => new Uint8Array(0))).toBe(false);
    expect(stub.calls.filter((call) => call.command === "write_download_binary_file")).toHaveLength(1);
  });

  it.each([
    ["Rechnung Nr. 5/2026", "Rechnung-Nr.-5-2026"],
    ["", "dokument"],
    ["  //  ", "dokument"],
    ["Müller & Söhne GmbH", "Müller-Söhne-GmbH"],
    ["RE_2026\t001", "RE_2026-001"],
    ["--Gutschrift--", "Gutschrift"],
  ])("safeDocumentFileName(%j) is %j", (text, name) => {
    expect(invoicing.safeDocumentFileName(text)).toBe(name);
  });
});

describe("opening addresses and mail drafts", () => {
  it("opens through the host, then through its own opener, and never moves the window away", async () => {
    const stub = installHostStub({ open_external_target: () => false });
    await workArea.openExternal("https://www.elster.de/");
    expect(stub.calls).toEqual([{ command: "open_external_target", args: { target: "https://www.elster.de/" } }]);
    expect(stub.host.openUrl).toHaveBeenCalledWith("https://www.elster.de/");

    vi.mocked(stub.host.openUrl).mockRejectedValueOnce("Adresse nicht erlaubt");
    await invoicing.openExternal("mailto:steuer@example.de");
    expect(warn).toHaveBeenCalledWith("Externes Öffnen fehlgeschlagen:", "Adresse nicht erlaubt");
    expect(window.location.href).toBe("http://localhost:3000/");
  });

  it("opens one mail draft per 1500 ms, with a guard per module", async () => {
    vi.useFakeTimers({ now: 1_000_000, toFake: ["Date"] });
    const stub = installHostStub({ open_external_target: () => true });
    const opened = () => stub.calls.map((call) => call.args.target);

    expect(await workArea.openMailDraft("steuer@example.de", "UStVA März", "Hallo & guten Tag,\nanbei.")).toBe(true);
    vi.setSystemTime(1_001_000);
    expect(await workArea.openMailDraft("steuer@example.de", "zweite", "")).toBe(false);
    expect(await invoicing.openMailDraft("kunde@example.de", "Rechnung 5", "")).toBe(true);
    expect(opened()).toEqual([
      "mailto:steuer%40example.de?subject=UStVA%20M%C3%A4rz&body=Hallo%20%26%20guten%20Tag%2C%0Aanbei.",
      mailtoAddress("kunde@example.de", "Rechnung 5", ""),
    ]);

    vi.setSystemTime(1_001_600);
    await workArea.openMailDraft("steuer@example.de", "dritte", "");
    expect(opened()).toHaveLength(3);
  });

  it("answers false when neither the host nor its opener opens the draft, and lets the user try again at once", async () => {
    vi.useFakeTimers({ now: 2_000_000, toFake: ["Date"] });
    const stub = installHostStub(
      { open_external_target: () => false },
      { openUrl: vi.fn(async () => Promise.reject("Kein Programm für mailto: gefunden")) },
    );
    expect(await invoicing.openExternal("mailto:kunde@example.de")).toBe(false);
    for (const module of [invoicing, workArea]) {
      expect(await module.openMailDraft("kunde@example.de", "Rechnung 5", "")).toBe(false);
      expect(module.openMailDraft.waiting()).toBe(false);
    }
    expect(window.location.href).toBe("http://localhost:3000/");

    stub.handlers.open_external_target = () => true;
    expect(await invoicing.openMailDraft("kunde@example.de", "Rechnung 5", "")).toBe(true);
    expect(invoicing.openMailDraft.waiting()).toBe(true);
    expect(await invoicing.openMailDraft("kunde@example.de", "Rechnung 5", "")).toBe(false);
  });
});

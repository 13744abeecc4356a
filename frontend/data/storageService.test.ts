import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserStorageAdapter, type AttachmentStore } from "./browserFiles";
import { desktopStorageAdapter } from "./desktopFiles";
import { browserFingerprint, fnv1a32Hex } from "./fingerprint";
import {
  attachmentsById,
  browserFileId,
  browserFileSlug,
  desktopFileId,
  desktopFileSlug,
  guessMimeType,
  openVaultRootFolder,
  prepareDesktopVault,
  storedVaultRoot,
  type LocalAttachment,
  type ReceiptFolderContext,
} from "./storageService";
import { assetUrlOf, installHostStub, removeHostStub } from "./test-support/hostStub";
import { seedBrowserStorage } from "./test-support/memoryStore";
import { browserStorage } from "./browserStorage";

const context: ReceiptFolderContext = {
  businessId: "business-cafe",
  businessName: "Café Sonne",
  year: 2026,
  month: 3,
  monthLabel: "März",
};

const vaultFile = (overrides: Record<string, unknown> = {}) => ({
  id: "receipt-1-abc123-beleg.pdf",
  kind: "receipt",
  file_name: "Beleg.pdf",
  mime_type: "application/pdf",
  size: 3,
  created_at: "2026-03-15T10:00:00.000Z",
  rel_path: "betriebe/cafe-sonne/belege/verarbeitet/2026/03-maerz/receipt-1-abc123-beleg.pdf",
  absolute_path: "/home/anna/TOLMEK/betriebe/cafe-sonne/belege/verarbeitet/2026/03-maerz/receipt-1-abc123-beleg.pdf",
  fingerprint: "3-a1b2c3d4e5f60718",
  ...overrides,
});

const attachmentOf = (record = vaultFile()): LocalAttachment => ({
  id: record.id,
  kind: record.kind,
  fileName: record.file_name,
  mimeType: record.mime_type,
  size: record.size,
  fingerprint: record.fingerprint,
  createdAt: record.created_at,
  dataUrl: assetUrlOf(record.absolute_path),
  absolutePath: record.absolute_path,
});

beforeEach(() => {
  seedBrowserStorage();
  vi.useFakeTimers({ now: new Date("2026-03-15T10:00:00.000Z"), toFake: ["Date"] });
});

afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("file ids", () => {
  it.each([
    ["Rechnung März 2026.pdf", "rechnung-m-rz-2026.pdf", "rechnung-m-rz-2026-pdf"],
    ["Scan.JPEG", "scan.jpeg", "scan-jpeg"],
    ["  --Beleg (1).pdf-- ", "beleg-1-.pdf", "beleg-1-pdf"],
    ["квитанция.png", ".png", "png"],
    ["квитанция", "datei", "datei"],
    ["", "datei", "datei"],
    [`${"a".repeat(70)}.pdf`, "a".repeat(60), "a".repeat(42)],
  ])("%j gives the desktop slug %j and the browser slug %j", (name, desktop, browser) => {
    expect(desktopFileSlug(name)).toBe(desktop);
    expect(browserFileSlug(name)).toBe(browser);
  });

  it("puts kind, time, six random base-36 characters and the slug together", () => {
    const time = Date.now();
    expect(desktopFileId("receipt", "Rechnung März 2026.pdf")).toMatch(
      new RegExp(`^receipt-${time}-[0-9a-z]{6}-rechnung-m-rz-2026\\.pdf$`),
    );
    expect(browserFileId("logo", "Logo.PNG")).toMatch(new RegExp(`^logo-${time}-[0-9a-z]{6}-logo-png$`));
  });
});

describe("media types and fingerprints", () => {
  it.each([
    ["beleg.pdf", "application/pdf"],
    ["Beleg.PDF", "application/pdf"],
    ["bild.png", "image/png"],
    ["Scan.JPEG", "image/jpeg"],
    ["foto.jpg", "image/jpeg"],
    ["foto.webp", "image/webp"],
    ["auszug.csv", "application/octet-stream"],
    ["ohne-endung", "application/octet-stream"],
    ["pdf", "application/octet-stream"],
  ])("guesses %j as %j", (name, type) => {
    expect(guessMimeType(name)).toBe(type);
  });

  it.each([
    ["", "811c9dc5"],
    ["a", "e40c292c"],
    ["foobar", "bf9cf968"],
  ])("FNV-1a 32 of %j is %s", (text, hash) => {
    expect(fnv1a32Hex(new TextEncoder().encode(text))).toBe(hash);
  });

  it("writes the byte count and a hash with leading zeros", () => {
    expect(browserFingerprint(new TextEncoder().encode("foobar"))).toBe("6-bf9cf968");
    expect(browserFingerprint(new Uint8Array(0))).toBe("0-811c9dc5");
    expect(browserFingerprint(new Uint8Array([0, 17]))).toBe("2-00767d0a");
  });
});

describe("desktop adapter", () => {
  it("sends save_local_vault_file with the receipt context only for receipts, and maps the reply", async () => {
    browserStorage.setItem("tolmek.desktopVaultRoot", "  /home/anna/TOLMEK  ");
    const stub = installHostStub({ save_local_vault_file: () => vaultFile() });
    const file = new File([new Uint8Array([1, 2, 255])], "Scan.JPEG");

    await expect(desktopStorageAdapter.saveFile(file, "receipt", context)).resolves.toEqual(attachmentOf());
    await desktopStorageAdapter.saveFile(new File(["x"], "Auszug März.pdf", { type: "application/pdf" }), "statement", context);

    const [receipt, statement] = stub.calls.map((call) => call.args);
    expect(receipt).toEqual({
      rootPath: "/home/anna/TOLMEK",
      receiptContext: context,
      id: expect.stringMatching(/^receipt-\d+-[0-9a-z]{6}-scan\.jpeg$/),
      kind: "receipt",
      fileName: "Scan.JPEG",
      mimeType: "image/jpeg",
      createdAt: "2026-03-15T10:00:00.000Z",
      bytes: [1, 2, 255],
    });
    expect(statement).toMatchObject({ receiptContext: null, kind: "statement", mimeType: "application/pdf", bytes: [120] });
    expect(statement.id).toMatch(/^statement-\d+-[0-9a-z]{6}-auszug-m-rz\.pdf$/);
  });

  it("sends the inbox commands with their argument records and maps the replies", async () => {
    const entryRecord = {
      file_name: "Tankbeleg.jpg",
      mime_type: "",
      size: 4,
      modified_at: "1773568800000",
      absolute_path: "/home/anna/TOLMEK/betriebe/cafe-sonne/belege/eingang/2026/03-maerz/Tankbeleg.jpg",
      fingerprint: "4-0011223344556677",
    };
    const stub = installHostStub({
      list_local_vault_files: () => [vaultFile(), vaultFile({ id: "logo-2", kind: "logo", fingerprint: null })],
      list_receipt_inbox_files: () => [entryRecord],
      claim_receipt_inbox_file: () => vaultFile(),
      move_local_vault_file: () => vaultFile({ absolute_path: "/home/anna/TOLMEK/fehler/x.pdf" }),
      open_receipt_inbox_folder: () => "/home/anna/TOLMEK/betriebe/cafe-sonne/belege/eingang/2026/03-maerz",
    });

    const files = await desktopStorageAdapter.listFiles();
    expect(files[0]).toEqual(attachmentOf());
    expect(files[1]).not.toHaveProperty("fingerprint");
    expect(stub.argsOf("list_local_vault_files")).toEqual({ rootPath: null });

    const [entry] = await desktopStorageAdapter.listReceiptInboxFiles(context, ["1-aa"]);
    expect(entry).toEqual({
      fileName: "Tankbeleg.jpg",
      mimeType: "",
      size: 4,
      modifiedAt: "1773568800000",
      absolutePath: entryRecord.absolute_path,
      fingerprint: "4-0011223344556677",
    });
    expect(stub.argsOf("list_receipt_inbox_files")).toEqual({
      rootPath: null,
      receiptContext: context,
      activeReceiptFingerprints: ["1-aa"],
    });
    // A file the host could not read comes with its warning; no warning and a null one add nothing.
    stub.handlers.list_receipt_inbox_files = () => [
      { ...entryRecord, fingerprint: "", warning: "Beleg-Datei konnte nicht gelesen werden: Permission denied" },
      { ...entryRecord, warning: null },
    ];
    const [unreadable, plain] = await desktopStorageAdapter.listReceiptInboxFiles(context, null);
    expect(unreadable).toMatchObject({ fingerprint: "", warning: "Beleg-Datei konnte nicht gelesen werden: Permission denied" });
    expect(plain).not.toHaveProperty("warning");
    await desktopStorageAdapter.listReceiptInboxFiles(null);
    expect(stub.calls.at(-1)?.args).toEqual({ rootPath: null, receiptContext: null, activeReceiptFingerprints: null });

    await expect(desktopStorageAdapter.claimReceiptInboxFile(entry, context, null)).resolves.toEqual(attachmentOf());
    expect(stub.argsOf("claim_receipt_inbox_file")).toEqual({
      rootPath: null,
      receiptContext: context,
      activeReceiptFingerprints: null,
      id: expect.stringMatching(/^receipt-\d+-[0-9a-z]{6}-tankbeleg\.jpg$/),
      absolutePath: entryRecord.absolute_path,
      fileName: "Tankbeleg.jpg",
      mimeType: "image/jpeg",
      createdAt: "2026-03-15T10:00:00.000Z",
    });

    const moved = await desktopStorageAdapter.moveFileToReceiptFolder("receipt-1", "error", context);
    expect(moved.dataUrl).toBe(assetUrlOf("/home/anna/TOLMEK/fehler/x.pdf"));
    expect(stub.argsOf("move_local_vault_file")).toEqual({
      rootPath: null,
      receiptContext: context,
      id: "receipt-1",
      destination: "error",
    });

    await expect(desktopStorageAdapter.openReceiptInboxFolder(context)).resolves.toBe(
      "/home/anna/TOLMEK/betriebe/cafe-sonne/belege/eingang/2026/03-maerz",
    );
    expect(stub.argsOf("open_receipt_inbox_folder")).toEqual({ rootPath: null, receiptContext: context });
  });

  it.each([
    ["1773568800000", 1773568800000],
    ["0", Date.parse("2026-03-15T10:00:00.000Z")],
    ["kein Datum", Date.parse("2026-03-15T10:00:00.000Z")],
  ])("reads an inbox file modified at %j as a file with that time", async (modifiedAt, lastModified) => {
    const stub = installHostStub({ read_local_binary_file: () => [37, 80, 68, 70] });
    const file = await desktopStorageAdapter.readReceiptInboxFile({
      fileName: "Beleg.pdf",
      mimeType: "application/pdf",
      size: 4,
      modifiedAt,
      absolutePath: "/home/anna/TOLMEK/eingang/Beleg.pdf",
      fingerprint: "4-x",
    });
    expect(stub.argsOf("read_local_binary_file")).toEqual({ path: "/home/anna/TOLMEK/eingang/Beleg.pdf" });
    expect([file.name, file.type, file.lastModified]).toEqual(["Beleg.pdf", "application/pdf", lastModified]);
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(new Uint8Array([37, 80, 68, 70]));
  });

  it("passes the host's refusal text to the caller", async () => {
    installHostStub({
      save_local_vault_file: () => {
        throw "Datei konnte nicht gespeichert werden: Kein Speicherplatz";
      },
    });
    await expect(desktopStorageAdapter.saveFile(new File(["x"], "a.pdf"), "document")).rejects.toBe(
      "Datei konnte nicht gespeichert werden: Kein Speicherplatz",
    );
  });
});

describe("browser adapter", () => {
  const memoryAttachments = (): AttachmentStore & { records: LocalAttachment[] } => {
    const records: LocalAttachment[] = [];
    return {
      records,
      put: async (record) => {
        const index = records.findIndex((stored) => stored.id === record.id);
        if (index < 0) records.push(record);
        else records[index] = record;
      },
      getAll: async () => [...records],
    };
  };

  it("keeps the whole file as a data URL with the 32-bit fingerprint", async () => {
    const store = memoryAttachments();
    const service = browserStorageAdapter(store);
    const saved = await service.saveFile(new File(["foobar"], "Scan.JPEG"), "receipt", context);
    expect(saved).toEqual({
      id: expect.stringMatching(/^receipt-\d+-[0-9a-z]{6}-scan-jpeg$/),
      kind: "receipt",
      fileName: "Scan.JPEG",
      mimeType: "image/jpeg",
      size: 6,
      fingerprint: "6-bf9cf968",
      createdAt: "2026-03-15T10:00:00.000Z",
      dataUrl: "data:image/jpeg;base64,Zm9vYmFy",
    });
    await expect(service.listFiles()).resolves.toEqual([saved]);
  });

  it("has no receipt inbox", async () => {
    const service = browserStorageAdapter(memoryAttachments());
    const entry = { fileName: "a.pdf", mimeType: "", size: 0, modifiedAt: "0", absolutePath: "/a.pdf", fingerprint: "" };
    await expect(service.listReceiptInboxFiles(context, [])).resolves.toEqual([]);
    await expect(service.openReceiptInboxFolder(context)).resolves.toBeNull();
    for (const attempt of [
      service.readReceiptInboxFile(entry),
      service.claimReceiptInboxFile(entry, context, null),
      service.moveFileToReceiptFolder("receipt-1", "processed", context),
    ]) {
      await expect(attempt).rejects.toThrow("Beleg-Eingangsordner ist nur in der Desktop-App verfügbar.");
    }
  });
});

describe("data folder root", () => {
  it("reads the stored root trimmed, none when blank", () => {
    expect(storedVaultRoot()).toBeNull();
    browserStorage.setItem("tolmek.desktopVaultRoot", "   ");
    expect(storedVaultRoot()).toBeNull();
    browserStorage.setItem("tolmek.desktopVaultRoot", " /home/anna/Belege ");
    expect(storedVaultRoot()).toBe("/home/anna/Belege");
  });

  it("opens the root with the host's command, and with its own opener when the command fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const stub = installHostStub({ open_file_path: () => true });
    expect(await openVaultRootFolder()).toBe(false);
    expect(stub.calls).toEqual([]);

    browserStorage.setItem("tolmek.desktopVaultRoot", "/home/anna/Belege");
    expect(await openVaultRootFolder()).toBe(true);
    expect(stub.host.openPath).not.toHaveBeenCalled();

    stub.handlers.open_file_path = () => {
      throw "System-Oeffnen wurde vom Betriebssystem abgelehnt.";
    };
    expect(await openVaultRootFolder()).toBe(true);
    expect(stub.host.openPath).toHaveBeenCalledWith("/home/anna/Belege");

    stub.handlers.open_file_path = () => false;
    vi.mocked(stub.host.openPath).mockRejectedValueOnce("Ordner fehlt");
    await expect(openVaultRootFolder()).rejects.toBe("Ordner fehlt");
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it("prepares the data folder and remembers the reported root", async () => {
    expect(await prepareDesktopVault("/x")).toBeNull();

    const stub = installHostStub({
      prepare_local_vault: () => ({
        configured: true,
        root_path: " /home/anna/.local/share/app/TOLMEK ",
        folders: ["belege", "backups"],
        message: "Datenordner ist bereit.",
      }),
    });
    await expect(prepareDesktopVault("   ")).resolves.toEqual({
      configured: true,
      rootPath: " /home/anna/.local/share/app/TOLMEK ",
      folders: ["belege", "backups"],
      message: "Datenordner ist bereit.",
    });
    expect(stub.argsOf("prepare_local_vault")).toEqual({ rootPath: null });
    expect(browserStorage.getItem("tolmek.desktopVaultRoot")).toBe("/home/anna/.local/share/app/TOLMEK");

    await prepareDesktopVault("  /mnt/daten/Belege ");
    expect(stub.calls.at(-1)?.args).toEqual({ rootPath: "/mnt/daten/Belege" });
  });

  it("indexes attachments by id", () => {
    const first = attachmentOf();
    const second = { ...first, id: "logo-2" };
    expect([...attachmentsById([first, second]).entries()]).toEqual([
      [first.id, first],
      ["logo-2", second],
    ]);
  });
});

// @vitest-environment jsdom
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";
import { MemoryRouter } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dispatchPeriodSelection } from "../data/periods";
import { memoryStore } from "../data/test-support/memoryStore";
import { accountDataKey } from "../data/storageKeys";
import type { ReceiptInboxEntry, StorageService } from "../data/storedFiles";
import type { WorkAreaEnvironment } from "../shell/environment";
import type { WorkAreaView } from "../books/frame";
import { monthDocument, receipt } from "../books/test-support/documents";
import { UstvaClient } from "../shell/UstvaClient";
import { loadWorkAreaView } from "../shell/WorkAreaPage";
import { browserReceiptServices } from "./receiptOperations";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const KEY = accountDataKey("user-test");
const unmounts: Array<() => void> = [];

afterEach(() => {
  while (unmounts.length) unmounts.pop()?.();
  document.body.innerHTML = "";
});

async function render(view: WorkAreaView, inbox: ReceiptInboxEntry[] = []) {
  const store = memoryStore({ [KEY]: JSON.stringify(monthDocument({ receipts: [receipt({ id: "receipt-7", grossAmount: 10 })] })) });
  const windowStore = memoryStore({ "tolmek:pending-receipt-edit-id": "receipt-7" });
  const listReceiptInboxFiles = vi.fn(async () => inbox);
  const environment: WorkAreaEnvironment = {
    store,
    resolveDataKey: async () => KEY,
    listFiles: async () => [],
    saveFile: () => Promise.reject(new Error("kein Speicher")),
    migrateLogos: async () => undefined,
    windowStore,
    receiptServices: { ...browserReceiptServices(() => true), storage: { listReceiptInboxFiles } as unknown as StorageService },
  };
  await loadWorkAreaView(view);
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  await act(async () => {
    root.render(createElement(MemoryRouter, { initialEntries: ["/"] }, createElement(UstvaClient, { view, environment })));
  });
  unmounts.push(() => act(() => root.unmount()));
  return { container, windowStore, listReceiptInboxFiles };
}

const inboxEntry = (fileName: string, warning?: string): ReceiptInboxEntry => ({
  fileName,
  mimeType: "application/pdf",
  size: 2048,
  modifiedAt: "1773532800000",
  absolutePath: `/daten/belege/eingang/${fileName}`,
  fingerprint: warning ? "" : `fp-${fileName}`,
  ...(warning ? { warning } : {}),
});

describe("the receipt roads in the work area", () => {
  it("on the receipts view checks the inbox quietly for the month, again after a month change, and opens a pending receipt", async () => {
    const { windowStore, listReceiptInboxFiles } = await render("receipts");
    expect(listReceiptInboxFiles).toHaveBeenCalledTimes(1);
    expect(listReceiptInboxFiles).toHaveBeenLastCalledWith(expect.objectContaining({ year: 2026, month: 3, monthLabel: "März" }), []);
    expect(windowStore.getItem("tolmek:pending-receipt-edit-id")).toBeNull();

    await act(async () => dispatchPeriodSelection({ year: 2026, month: 4, businessId: "" }));
    expect(listReceiptInboxFiles).toHaveBeenCalledTimes(2);
    expect(listReceiptInboxFiles).toHaveBeenLastCalledWith(expect.objectContaining({ month: 4, monthLabel: "April" }), []);
  });

  it("shows each file of the inbox that cannot be read with its warning, as plain text", async () => {
    const unread = "Beleg-Datei konnte nicht gelesen werden: Too many levels of symbolic links";
    const { container } = await render("receipts", [
      inboxEntry("rechnung.pdf"),
      inboxEntry("verweis.pdf", unread),
      inboxEntry("<b>fett</b>.pdf", "Beleg-Datei konnte nicht gelesen werden: <i>Permission denied</i>"),
    ]);
    const card = container.querySelector('[aria-label="Beleg-Eingang"]');
    const warnings = [...(card?.querySelectorAll('[aria-label="Nicht lesbare Dateien"] li') ?? [])];
    expect(warnings.map((item) => item.textContent)).toEqual([
      `verweis.pdf: ${unread}`,
      "<b>fett</b>.pdf: Beleg-Datei konnte nicht gelesen werden: <i>Permission denied</i>",
    ]);
    expect(card?.querySelector("b, i")).toBeNull();
    const read = [...(card?.querySelectorAll("button") ?? [])].find((item) => item.textContent === "Jetzt auslesen");
    expect(read?.disabled).toBe(false);
  });

  it("has nothing to read in when every waiting file is unreadable", async () => {
    const { container } = await render("receipts", [inboxEntry("verweis.pdf", "Beleg-Datei konnte nicht gelesen werden: Permission denied")]);
    const read = [...container.querySelectorAll("button")].find((item) => item.textContent === "Jetzt auslesen");
    expect(read?.disabled).toBe(true);
    expect(container.querySelector('[aria-label="Nicht lesbare Dateien"]')?.textContent).toBe(
      "verweis.pdf: Beleg-Datei konnte nicht gelesen werden: Permission denied",
    );
  });

  it("leaves the inbox and a pending receipt alone on other views", async () => {
    const { windowStore, listReceiptInboxFiles } = await render("bank");
    expect(listReceiptInboxFiles).not.toHaveBeenCalled();
    expect(windowStore.getItem("tolmek:pending-receipt-edit-id")).toBe("receipt-7");
  });
});

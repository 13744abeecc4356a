import { describe, expect, it, vi } from "vitest";
import { loadAppData, writeAppData } from "../data/appDataStore";
import { memoryStore } from "../data/test-support/memoryStore";
import { accountDataKey } from "../data/storageKeys";
import type { AppData } from "../data/types";
import { setPeriodStatus } from "./frame";
import { booking, monthDocument, MARCH, receipt } from "./test-support/documents";
import { applyMigratedLogos, WorkAreaStore } from "./workAreaStore";

const KEY = accountDataKey("user-1");

function loadedStore(initial?: AppData) {
  const storage = memoryStore(initial ? { [KEY]: JSON.stringify(initial) } : {});
  const workArea = new WorkAreaStore(storage, MARCH);
  workArea.load(KEY, MARCH);
  return { storage, workArea, stored: () => loadAppData(storage, KEY).data! };
}

/** What a background job does: read the stored document, add its receipt, write, announce. */
function jobAddsReceipt(storage: ReturnType<typeof memoryStore>, id: string) {
  const { data } = loadAppData(storage, KEY);
  writeAppData(storage, { ...data!, receipts: [...data!.receipts, receipt({ id, grossAmount: 10 })] }, KEY);
}

describe("the work area's document", () => {
  it("starts a fresh document when nothing is stored, and writes it at once", () => {
    const { workArea, stored } = loadedStore();
    expect(workArea.getSnapshot()).toMatchObject({ loaded: true, dataKey: KEY, problem: "" });
    expect(stored().company.name).toBe("Mein Betrieb");
    expect(stored().activePeriodId).toBe("2026-03");
  });

  it("replaces a damaged document by a fresh one and says so", () => {
    const storage = memoryStore({ [KEY]: "{kaputt" });
    const workArea = new WorkAreaStore(storage, MARCH);
    workArea.load(KEY, MARCH);
    expect(workArea.getSnapshot().problem).toBe("Lokale Browser-Daten konnten nicht gelesen werden und wurden entfernt.");
    expect(loadAppData(storage, KEY).data?.company.name).toBe("Mein Betrieb");
  });

  it("changes nothing before loading", () => {
    const storage = memoryStore();
    const workArea = new WorkAreaStore(storage, MARCH);
    expect(workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(false);
    expect(storage.values.size).toBe(0);
  });

  it("loses neither a job's write nor a user's change made before the job's event arrived", () => {
    const { storage, workArea, stored } = loadedStore(monthDocument());
    jobAddsReceipt(storage, "receipt-from-job");
    // The user's click was handled before the job's event: it is made on the newer stored document.
    expect(workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(true);
    expect(stored().receipts.map((r) => r.id)).toEqual(["receipt-from-job"]);
    expect(stored().periods[0].status).toBe("in_review");
    expect(workArea.getSnapshot().data.receipts.map((r) => r.id)).toEqual(["receipt-from-job"]);

    // And the job's next write, followed by the reload on its event, keeps the user's change.
    jobAddsReceipt(storage, "second-receipt");
    expect(workArea.reload()).toBe(true);
    expect(workArea.getSnapshot().data.receipts.map((r) => r.id)).toEqual(["receipt-from-job", "second-receipt"]);
    expect(workArea.getSnapshot().data.periods[0].status).toBe("in_review");
  });

  describe("the check pass after loading", () => {
    // A receipt the statement import linked with a fitting sum: the pass counts it as checked.
    const importedPair = () =>
      monthDocument({
        bookings: [booking({ id: "b", periodId: "2026-03", amount: -100, status: "new" })],
        receipts: [
          receipt({ id: "r", periodId: "2026-03", grossAmount: 100.5, status: "new", supplier: "Metro", bankTransactionId: "b", note: "Belegsumme passt zur Bankbuchung." }),
        ],
      });

    it("shows the stored books at once and makes and writes the pass right after", async () => {
      const { workArea, stored } = loadedStore(importedPair());
      expect(workArea.getSnapshot()).toMatchObject({ loaded: true, dataKey: KEY });
      await vi.waitFor(() => expect(stored().receipts[0].status).toBe("checked"));
      expect(stored().bankTransactions[0].status).toBe("cleared");
      expect(workArea.getSnapshot().data.receipts[0].status).toBe("checked");
    });

    it("is made before a change, a reload or a job's write that come first, and on the newest books", async () => {
      const early = loadedStore(importedPair());
      expect(early.workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(true);
      expect(early.stored().receipts[0].status).toBe("checked");
      expect(early.stored().periods[0].status).toBe("in_review");

      const reloaded = loadedStore(importedPair());
      expect(reloaded.workArea.reload()).toBe(true);
      expect(reloaded.stored().receipts[0].status).toBe("checked");

      const withJob = loadedStore(importedPair());
      jobAddsReceipt(withJob.storage, "receipt-from-job");
      await vi.waitFor(() => expect(withJob.stored().receipts[0].status).toBe("checked"));
      expect(withJob.stored().receipts.map((r) => r.id)).toEqual(["r", "receipt-from-job"]);
      // A later change starts from the pass's result on the job's books.
      expect(withJob.workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(true);
      expect(withJob.stored().receipts.map((r) => [r.id, r.status])).toEqual([["r", "checked"], ["receipt-from-job", "checked"]]);
      expect(withJob.stored().periods[0].status).toBe("in_review");
    });
  });

  it("keeps the last saved state and says so when the storage is full", () => {
    const { storage, workArea, stored } = loadedStore(monthDocument());
    storage.failWrites = new Error("QuotaExceededError");
    expect(workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(false);
    expect(workArea.getSnapshot().problem).toBe(
      "Änderung nicht gespeichert: Der Browser-Speicher ist voll oder nicht erreichbar. Die Daten bleiben auf dem letzten gespeicherten Stand.",
    );
    expect(workArea.getSnapshot().data.periods[0].status).toBe("open");
    expect(stored().periods[0].status).toBe("open");

    storage.failWrites = undefined;
    expect(workArea.change((data) => setPeriodStatus(data, "in_review"))).toBe(true);
    expect(workArea.getSnapshot().problem).toBe("");
    expect(stored().periods[0].status).toBe("in_review");
  });
});

describe("logos moved to the data folder while the document changed", () => {
  it("gives the profiles that still carry the old logo the new address and keeps the other changes", () => {
    const original = monthDocument({ profile: { logoDataUrl: "data:image/png;base64,AAAA" } });
    const migrated = {
      ...original,
      company: { ...original.company, logoDataUrl: "asset://logo.png" },
      businesses: [{ ...original.businesses[0], logoDataUrl: "asset://logo.png" }],
    };
    const current = setPeriodStatus(original, "in_review");
    const result = applyMigratedLogos(current, original, migrated);
    expect(result.company.logoDataUrl).toBe("asset://logo.png");
    expect(result.businesses[0].logoDataUrl).toBe("asset://logo.png");
    expect(result.periods[0].status).toBe("in_review");
    expect(applyMigratedLogos(current, original, original)).toBe(current);
  });
});

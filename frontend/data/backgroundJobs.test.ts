import { describe, expect, it } from "vitest";
import { jobSlot, startReceiptMatchJob, subscribeReceiptMatchJob, type BackgroundJobStatus } from "./backgroundJobs";

describe("background job status slots", () => {
  it("tells a new listener the current status at once, merges updates of the current job only, and clears", () => {
    const slot = jobSlot("statementImport");
    const first: BackgroundJobStatus = { id: "statement-import-1", status: "running", acceptedAt: "2026-03-15T10:00:00.000Z" };
    slot.set(first);
    const seen: Array<BackgroundJobStatus | null> = [];
    const stop = slot.subscribe((status) => seen.push(status));
    slot.update("statement-import-0", { status: "failed" });
    slot.update("statement-import-1", { status: "done", rowCount: 12 });
    slot.clear();
    stop();
    slot.set(first);
    expect(seen).toEqual([first, { ...first, status: "done", rowCount: 12 }, null]);
    slot.clear();
  });

  it("starts a receipt matching with its first status", () => {
    const seen: Array<BackgroundJobStatus | null> = [];
    const stop = subscribeReceiptMatchJob((status) => seen.push(status));
    const started = startReceiptMatchJob(undefined, new Date("2026-03-15T10:00:00.000Z"));
    stop();
    expect(started).toEqual({
      id: `receipt-match-${Date.parse("2026-03-15T10:00:00.000Z")}`,
      status: "accepted",
      acceptedAt: "2026-03-15T10:00:00.000Z",
      message: "Belege werden mit Kontoauszügen abgeglichen.",
      step: "Abgleich wird vorbereitet.",
    });
    expect(seen).toEqual([null, started]);
    jobSlot("receiptMatch").clear();
  });
});

import { describe, expect, it } from "vitest";
import { dedupeBankIds, makeAppData, makeFreshAppData, normalizeAppData, removeSeedRows, repairAppData, repairAppDataInTurns, updateMainBusiness } from "./appData";
import { companyFromForm, defaultCompanyProfile } from "./company";
import type { AppData, BankTransaction } from "./types";

function bank(id: string, reviewNote?: string): BankTransaction {
  return { id, periodId: "2026-03", date: "2026-03-02", bookingText: id, amount: -10, status: "new", ...(reviewNote ? { reviewNote } : {}) };
}

describe("company profiles", () => {
  it("makes an empty profile with the German defaults", () => {
    const profile = defaultCompanyProfile("  Café Nord ");
    expect(profile).toMatchObject({ name: "Café Nord", country: "DE", businessType: "Sonstiges", filingFrequency: "monatlich", city: "" });
    expect(defaultCompanyProfile().name).toBe("");
  });

  it("leaves blank fields of a sign-up form out and names a nameless firm Mein Betrieb", () => {
    expect(
      companyFromForm({ name: "  ", contactFirstName: "  ", contactLastName: " ", phone: " ", businessType: "Handel", filingFrequency: "jaehrlich" }),
    ).toEqual({ name: "Mein Betrieb", country: "DE", businessType: "Handel", filingFrequency: "jaehrlich" });
  });

  it("takes the owner from the contact names and trims what it takes; no tax advisor fields", () => {
    expect(
      companyFromForm({
        name: " Bäckerei Kurz ",
        country: "AT",
        contactFirstName: " Eva ",
        contactLastName: "Kurz ",
        city: " Wien",
        taxAdvisorName: "Kanzlei",
      }),
    ).toEqual({ name: "Bäckerei Kurz", country: "AT", ownerName: "Eva Kurz", contactFirstName: "Eva", contactLastName: "Kurz", city: "Wien" });
    expect(companyFromForm({ ownerName: " Max Muster ", contactFirstName: "Eva" }).ownerName).toBe("Max Muster");
    expect(companyFromForm({ contactLastName: "Kurz" }).ownerName).toBe("Kurz");
  });
});

describe("makeAppData", () => {
  it.each([
    ["2026-03-15T12:00:00.000Z", "2026-03", "März 2026"],
    // Local time decides the month: 00:30 on 1 April in Berlin is still March in UTC.
    ["2026-03-31T22:30:00.000Z", "2026-04", "April 2026"],
    // The night the clocks go forward.
    ["2026-03-29T01:30:00.000Z", "2026-03", "März 2026"],
    ["2026-12-31T23:30:00.000Z", "2027-01", "Januar 2027"],
  ])("at %s starts with the month %s", (now, id, label) => {
    const data = makeAppData(defaultCompanyProfile("Mein Betrieb"), new Date(now));
    expect(data.periods).toEqual([{ id, businessId: "business-default", businessName: "Mein Betrieb", label, year: Number(id.slice(0, 4)), month: Number(id.slice(5)), status: "open" }]);
    expect(data.activePeriodId).toBe(id);
  });

  it("holds the profile as the main business and empty lists", () => {
    const profile = defaultCompanyProfile("Mein Betrieb");
    const data = makeAppData(profile, new Date("2026-03-15T12:00:00Z"));
    expect(data).toMatchObject({
      company: profile,
      businesses: [{ ...profile, id: "business-default" }],
      activeBusinessId: "business-default",
      salesEntries: [],
      bankTransactions: [],
      receipts: [],
      menuSplits: [],
      importBatches: [],
      importTestReports: [],
      manualCheckItems: [],
      auditLog: [],
    });
    expect(makeFreshAppData(new Date("2026-03-15T12:00:00Z")).company).toMatchObject({ name: "Mein Betrieb", country: "DE", filingFrequency: "monatlich" });
  });
});

describe("normalizeAppData", () => {
  it("reads a document without businesses as one main business built from the company", () => {
    const data = normalizeAppData({
      company: { name: "Altbestand", city: "Köln" },
      activePeriodId: "2026-01",
      periods: [{ id: "2026-01", label: "Januar 2026", year: 2026, month: 1, status: "open" }],
    });
    expect(data.businesses).toEqual([{ name: "Altbestand", city: "Köln", id: "business-default" }]);
    expect(data.activeBusinessId).toBe("business-default");
    expect(data.periods[0]).toMatchObject({ businessId: "business-default", businessName: "Altbestand" });
  });

  it("names a period after its business, else the company, and keeps a stored name", () => {
    const data = normalizeAppData({
      company: { name: "Haupt" },
      businesses: [
        { id: "business-default", name: "Haupt" },
        { id: "business-cafe", name: "Café" },
      ],
      periods: [
        { id: "business-cafe-2026-01", businessId: "business-cafe", year: 2026, month: 1 },
        { id: "business-gone-2026-01", businessId: "business-gone", year: 2026, month: 1 },
        { id: "2026-01", businessName: "Früherer Name", year: 2026, month: 1 },
      ],
    });
    expect(data.periods.map((period) => [period.businessId, period.businessName])).toEqual([
      ["business-cafe", "Café"],
      ["business-gone", "Haupt"],
      ["business-default", "Früherer Name"],
    ]);
    expect(data.activeBusinessId).toBe("business-default");
  });

  it("keeps the stored active business without checking it, and unknown fields", () => {
    const data = normalizeAppData({
      company: { name: "A", extraProfileField: 1 },
      activeBusinessId: "all-businesses",
      activePeriodId: "does-not-exist",
      futureField: { keep: true },
      receipts: [{ id: "r1", futureReceiptField: "x" }],
    });
    expect(data.activeBusinessId).toBe("all-businesses");
    expect(data.activePeriodId).toBe("does-not-exist");
    expect(data).toMatchObject({ futureField: { keep: true }, company: { extraProfileField: 1 }, receipts: [{ futureReceiptField: "x" }] });
  });

  it("drops incomplete audit entries and sorts the log newest first", () => {
    const entry = (id: string, timestamp: string, extra: object = {}) => ({
      id,
      businessId: "business-default",
      periodId: "2026-03",
      entityType: "receipt",
      entityId: "r1",
      entityLabel: "Beleg 1",
      action: "updated",
      timestamp,
      changes: [],
      ...extra,
    });
    const data = normalizeAppData({
      company: { name: "A" },
      auditLog: [
        entry("old", "2026-03-01T10:00:00.000Z"),
        entry("no-label", "2026-03-05T10:00:00.000Z", { entityLabel: "" }),
        entry("bad-changes", "2026-03-05T10:00:00.000Z", { changes: "x" }),
        entry("new", "2026-03-04T10:00:00.000Z"),
      ],
    });
    expect(data.auditLog.map((item) => item.id)).toEqual(["new", "old"]);
    expect(normalizeAppData({ company: { name: "A" }, auditLog: "kaputt" }).auditLog).toEqual([]);
  });

  it("turns malformed lists into empty lists and a missing company into Mein Betrieb", () => {
    const data = normalizeAppData({ bankTransactions: "x", receipts: null, manualCheckItems: 5 });
    expect(data.bankTransactions).toEqual([]);
    expect(data.receipts).toEqual([]);
    expect(data).not.toHaveProperty("manualCheckItems");
    expect(data.company.name).toBe("Mein Betrieb");
    expect(data.businesses.map((business) => business.id)).toEqual(["business-default"]);
    expect(normalizeAppData(null).salesEntries).toEqual([]);
  });
});

describe("load repairs", () => {
  it("drops the demo rows of earlier versions and nothing else", () => {
    const stored = {
      bankTransactions: [bank("bank-001"), bank("bank-014"), bank("bank-015"), bank("bank-manual-1")],
      receipts: [{ id: "receipt-013" }, { id: "receipt-014" }, { id: "receipt-001-x" }],
    } as unknown as Partial<AppData>;
    const repaired = removeSeedRows(stored);
    expect(repaired.bankTransactions?.map((booking) => booking.id)).toEqual(["bank-015", "bank-manual-1"]);
    expect(repaired.receipts?.map((receipt) => receipt.id)).toEqual(["receipt-014", "receipt-001-x"]);
    const clean = { bankTransactions: [bank("bank-015")], receipts: [] };
    expect(removeSeedRows(clean)).toBe(clean);
  });

  it("renames repeated bank ids with -dup-n and a review note", () => {
    const stored = { bankTransactions: [bank("X"), bank("Y"), bank("X", "Bitte prüfen."), bank("X")] };
    const repaired = dedupeBankIds(stored);
    expect(repaired.bankTransactions.map((booking) => [booking.id, booking.reviewNote])).toEqual([
      ["X", undefined],
      ["Y", undefined],
      ["X-dup-2", "Bitte prüfen. Interne Doppel-ID automatisch bereinigt."],
      ["X-dup-3", "Interne Doppel-ID automatisch bereinigt."],
    ]);
    const clashing = { bankTransactions: [bank("X"), bank("X"), bank("X-dup-2"), bank("X"), bank("X-dup-2")] };
    expect(dedupeBankIds(clashing).bankTransactions.map((booking) => booking.id)).toEqual([
      "X",
      "X-dup-3",
      "X-dup-2",
      "X-dup-4",
      "X-dup-2-dup-2",
    ]);
    const clean = { bankTransactions: [bank("X"), bank("Y")] };
    expect(dedupeBankIds(clean)).toBe(clean);
  });

  it("repairs in order: demo rows first, then duplicates, then normalisation", () => {
    const data = repairAppData({
      company: { name: "A" },
      bankTransactions: [bank("bank-001"), bank("bank-001"), bank("Z"), bank("Z")],
    });
    expect(data.bankTransactions.map((booking) => booking.id)).toEqual(["Z", "Z-dup-2"]);
    expect(data.businesses).toHaveLength(1);
  });

  it("repairs the same with turns of the page between the steps", async () => {
    const stored = {
      company: { name: "A" },
      bankTransactions: [bank("bank-001"), bank("bank-001"), bank("Z"), bank("Z")],
    };
    let turns = 0;
    const repaired = await repairAppDataInTurns(stored, async () => {
      turns += 1;
    });
    expect(repaired).toEqual(repairAppData(stored));
    expect(turns).toBe(2);
  });
});

describe("updateMainBusiness", () => {
  it("replaces the main business, renames its periods and keeps the other businesses", () => {
    const data = normalizeAppData({
      company: { name: "Alt", city: "Bonn", logoDataUrl: "data:image/png;base64,AAA" },
      businesses: [
        { id: "business-main", name: "Alt", city: "Bonn", logoDataUrl: "data:image/png;base64,AAA" },
        { id: "business-cafe", name: "Café" },
      ],
      periods: [
        { id: "business-main-2026-03", businessId: "business-main", businessName: "Alt", year: 2026, month: 3 },
        { id: "business-cafe-2026-03", businessId: "business-cafe", businessName: "Café", year: 2026, month: 3 },
      ],
    });
    const updated = updateMainBusiness(data, { name: "Neu", city: "Köln" });
    // Fields the edited profile no longer has (an emptied city, a removed logo) stay away.
    expect(updated.businesses[0]).toEqual({ id: "business-main", name: "Neu", city: "Köln" });
    expect(updateMainBusiness(data, { name: "Alt" }).businesses[0]).toEqual({ id: "business-main", name: "Alt" });
    expect(updated.businesses[1]).toEqual({ id: "business-cafe", name: "Café" });
    expect(updated.company).toEqual({ name: "Neu", city: "Köln" });
    expect(updated.periods.map((period) => period.businessName)).toEqual(["Neu", "Café"]);
  });

  it("keeps the main id when the edited profile carries another", () => {
    const data = makeAppData(defaultCompanyProfile("Alt"), new Date("2026-03-15T12:00:00Z"));
    const updated = updateMainBusiness(data, { ...defaultCompanyProfile("Neu"), id: "business-x" } as never);
    expect(updated.businesses[0].id).toBe("business-default");
    expect(updated.company).not.toHaveProperty("id");
    expect(updated.periods[0]).toMatchObject({ businessId: "business-default", businessName: "Neu" });
  });
});

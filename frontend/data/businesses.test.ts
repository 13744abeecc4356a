import { describe, expect, it } from "vitest";
import { makeAppData } from "./appData";
import { makeAccountingAuditEntry } from "./audit";
import {
  activeBusiness,
  addBusiness,
  getActiveBusinessId,
  isAllBusinesses,
  listBusinesses,
  periodIdsForView,
  removeBusiness,
  selectPeriod,
} from "./businesses";
import { defaultCompanyProfile } from "./company";
import type { AppData } from "./types";

const MARCH = new Date("2026-03-15T12:00:00.000Z");

function withBusinesses(...names: string[]): AppData {
  let data = makeAppData(defaultCompanyProfile("Hauptbetrieb"), MARCH);
  for (const name of names) data = addBusiness(data, name).data;
  return data;
}

describe("listing and the active business", () => {
  it("lists the company as the main business when none is stored", () => {
    const data = { company: { name: "Solo" }, businesses: [], activeBusinessId: "" } as unknown as AppData;
    expect(listBusinesses(data)).toEqual([{ name: "Solo", id: "business-default" }]);
    expect(getActiveBusinessId(data)).toBe("business-default");
    expect(activeBusiness(data).name).toBe("Solo");
  });

  it("falls back to the first business for the view of all businesses and unknown ids", () => {
    const data = withBusinesses("Café");
    expect(activeBusiness({ ...data, activeBusinessId: "business-cafe" }).name).toBe("Café");
    expect(activeBusiness({ ...data, activeBusinessId: "all-businesses" }).name).toBe("Hauptbetrieb");
    expect(activeBusiness({ ...data, activeBusinessId: "business-gone" }).name).toBe("Hauptbetrieb");
    expect(isAllBusinesses({ activeBusinessId: "all-businesses" })).toBe(true);
    expect(isAllBusinesses({ activeBusinessId: "business-default" })).toBe(false);
  });
});

describe("addBusiness", () => {
  it.each([
    [["Café Nord", "Cafe Nord"], ["business-cafe-nord", "business-cafe-nord-2"]],
    [["Café Nord", "Cafe Nord", "CAFE  NORD!"], ["business-cafe-nord", "business-cafe-nord-2", "business-cafe-nord-3"]],
    [["!!!"], ["business-betrieb-2"]],
    [["Zweig", "€€€"], ["business-zweig", "business-betrieb-3"]],
    [["  Müller & Söhne GmbH  "], ["business-muller-sohne-gmbh"]],
    [["x".repeat(60)], [`business-${"x".repeat(48)}`]],
  ])("names %j get the ids %j", (names, ids) => {
    const data = withBusinesses(...names);
    expect(data.businesses.slice(1).map((business) => business.id)).toEqual(ids);
  });

  it("copies the main profile under the given fields and changes neither the selection nor the periods", () => {
    const start = makeAppData({ ...defaultCompanyProfile("Haupt"), city: "Bonn", logoDataUrl: "data:image/png;base64,AA" }, MARCH);
    const { business, data } = addBusiness(start, { name: "Filiale", city: "Köln", id: "business-fremd" } as never);
    expect(business).toMatchObject({ id: "business-filiale", name: "Filiale", city: "Köln", logoDataUrl: "data:image/png;base64,AA", country: "DE" });
    expect(data.businesses.at(-1)).toEqual(business);
    expect(data.activeBusinessId).toBe(start.activeBusinessId);
    expect(data.periods).toEqual(start.periods);
  });
});

describe("removeBusiness", () => {
  function populated(): AppData {
    let data = withBusinesses("Café");
    data = selectPeriod(data, 2026, 3, "business-cafe").data;
    data = selectPeriod(data, 2026, 4, "business-cafe").data;
    const audit = (businessId: string, periodId: string) =>
      makeAccountingAuditEntry({ businessId, periodId, entityType: "receipt", entityId: `r-${periodId}`, entityLabel: "Beleg", action: "created", changes: [], timestamp: "2026-03-10T10:00:00.000Z" });
    return {
      ...data,
      activeBusinessId: "all-businesses",
      activePeriodId: "business-cafe-2026-04",
      salesEntries: [{ id: "s-main", periodId: "2026-03" }, { id: "s-cafe", periodId: "business-cafe-2026-03" }] as never,
      bankTransactions: [{ id: "b-main", periodId: "2026-03" }, { id: "b-cafe", periodId: "business-cafe-2026-04" }] as never,
      receipts: [{ id: "r-main", periodId: "2026-03" }, { id: "r-cafe", periodId: "business-cafe-2026-03" }] as never,
      importBatches: [{ id: "i-main", periodId: "2026-03" }, { id: "i-cafe", periodId: "business-cafe-2026-03" }] as never,
      importTestReports: [{ id: "import-test-1" }] as never,
      menuSplits: [{ description: "x" }] as never,
      auditLog: [audit("business-cafe", "business-cafe-2026-03"), audit("business-default", "2026-03")],
    };
  }

  it("removes the business with its months, bookings, receipts, batches and audit entries, but no test report", () => {
    const result = removeBusiness(populated(), "business-cafe");
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const data = result.data;
    expect(result.removed.id).toBe("business-cafe");
    expect(data.businesses.map((business) => business.id)).toEqual(["business-default"]);
    expect(data.periods.map((period) => period.id)).toEqual(["2026-03"]);
    expect(data.salesEntries.map((entry) => entry.id)).toEqual(["s-main"]);
    expect(data.bankTransactions.map((booking) => booking.id)).toEqual(["b-main"]);
    expect(data.receipts.map((receipt) => receipt.id)).toEqual(["r-main"]);
    expect(data.importBatches.map((batch) => batch.id)).toEqual(["i-main"]);
    expect(data.auditLog.map((entry) => entry.businessId)).toEqual(["business-default"]);
    expect(data.importTestReports).toHaveLength(1);
    expect(data.menuSplits).toHaveLength(1);
    // The view of all businesses gives way to the first remaining business; the lost month to the first left.
    expect(data.activeBusinessId).toBe("business-default");
    expect(data.activePeriodId).toBe("2026-03");
  });

  it("keeps another active business and a remaining active month", () => {
    let data = withBusinesses("Café", "Bar");
    data = selectPeriod(data, 2026, 3, "business-bar").data;
    const result = removeBusiness(data, "business-cafe");
    expect(result.data).toMatchObject({ activeBusinessId: "business-bar", activePeriodId: "business-bar-2026-03" });
  });

  it("creates the current month of the active business when no month is left", () => {
    const data = { ...withBusinesses("Café"), periods: [{ ...makeAppData(defaultCompanyProfile("x"), MARCH).periods[0], id: "business-cafe-2026-01", businessId: "business-cafe" }], activeBusinessId: "business-cafe" };
    const result = removeBusiness(data, "business-cafe", new Date("2026-05-31T22:30:00.000Z"));
    expect(result.data.periods.map((period) => period.id)).toEqual(["2026-06"]);
    expect(result.data).toMatchObject({ activeBusinessId: "business-default", activePeriodId: "2026-06" });
  });

  it.each([
    ["business-default", "Der Hauptbetrieb bleibt erhalten. Bitte bearbeite ihn stattdessen in den Konto-Daten."],
    ["business-unbekannt", "Betrieb wurde nicht gefunden."],
  ])("refuses %s and changes nothing", (id, error) => {
    const data = withBusinesses("Café");
    const result = removeBusiness(data, id);
    expect(result).toMatchObject({ ok: false, error });
    expect(result.data).toEqual(data);
  });

  it("refuses to remove the only business", () => {
    const data = makeAppData(defaultCompanyProfile("Solo"), MARCH);
    expect(removeBusiness(data, "business-default")).toMatchObject({
      ok: false,
      error: "Der Hauptbetrieb bleibt erhalten. Bitte bearbeite ihn stattdessen in den Konto-Daten.",
    });
  });
});

describe("selectPeriod and the periods in view", () => {
  it("creates the month for the first business and keeps the view of all businesses", () => {
    const data = { ...withBusinesses("Café"), activeBusinessId: "all-businesses" };
    const { period, data: selected } = selectPeriod(data, 2026, 5);
    expect(period).toMatchObject({ id: "2026-05", businessId: "business-default", businessName: "Hauptbetrieb", status: "open" });
    expect(selected).toMatchObject({ activeBusinessId: "all-businesses", activePeriodId: "2026-05" });
    expect(selected.periods.map((item) => item.id)).toEqual(["2026-03", "2026-05"]);
  });

  it("reuses a stored month with its status and lock", () => {
    const start = withBusinesses("Café");
    const locked = { ...start, periods: [{ ...start.periods[0], status: "submitted", lockedAt: "2026-04-02T08:00:00.000Z" }] };
    const { period, data } = selectPeriod(locked, 2026, 3, "business-default");
    expect(period).toMatchObject({ status: "submitted", lockedAt: "2026-04-02T08:00:00.000Z" });
    expect(data.periods).toEqual(locked.periods);
  });

  it("makes a month of another business under that business's id and name", () => {
    const { period, data } = selectPeriod(withBusinesses("Café"), 2026, 3, "business-cafe");
    expect(period).toMatchObject({ id: "business-cafe-2026-03", businessName: "Café" });
    expect(data.activeBusinessId).toBe("business-cafe");
  });

  it("shows the same month of every business in the view of all businesses, else one month", () => {
    let data = withBusinesses("Café", "Bar");
    data = selectPeriod(data, 2026, 3, "business-cafe").data;
    data = selectPeriod(data, 2026, 4, "business-bar").data;
    const march = data.periods[0];
    expect(periodIdsForView({ ...data, activeBusinessId: "all-businesses" }, march)).toEqual(["2026-03", "business-cafe-2026-03"]);
    expect(periodIdsForView({ ...data, activeBusinessId: "business-default" }, march)).toEqual(["2026-03"]);
    expect(periodIdsForView(data, undefined)).toEqual([]);
  });
});

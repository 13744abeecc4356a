import { afterEach, describe, expect, it, vi } from "vitest";
import { makeAppData } from "../data/appData";
import { addBusiness } from "../data/businesses";
import { defaultCompanyProfile } from "../data/company";
import { memoryStore } from "../data/test-support/memoryStore";
import type { AppData } from "../data/types";
import { businessPickerValue, chooseBusiness, chooseMonth, readSelection, stepMonth } from "./selection";

const KEY = "ustva-vardon-local-account-data-v1:local-anna-1";
const march = new Date(2026, 2, 15);

function twoBusinesses(): AppData {
  return addBusiness(makeAppData(defaultCompanyProfile("Café Sonne"), march), {
    name: "Bäckerei Mond",
    businessType: "Handel",
    city: "Köln",
  }).data;
}

afterEach(() => vi.unstubAllGlobals());

/** Records the window events and, for each, the active selection stored at that moment. */
function recordEvents(store: ReturnType<typeof memoryStore>) {
  const seen: Array<{ type: string; detail: unknown; stored: { activeBusinessId: string; activePeriodId: string } }> = [];
  const target = new EventTarget();
  vi.stubGlobal("window", target);
  for (const type of ["tolmek:business-selection-changed", "ustva-period-selection-change"]) {
    target.addEventListener(type, (event) => {
      const stored = JSON.parse(store.getItem(KEY) ?? "{}");
      seen.push({ type, detail: (event as CustomEvent).detail ?? null, stored: { activeBusinessId: stored.activeBusinessId, activePeriodId: stored.activePeriodId } });
    });
  }
  return seen;
}

describe("the header's selection", () => {
  it("steps months across year boundaries and past the year list", () => {
    const cases: Array<[number, number, -1 | 1, number, number]> = [
      [2025, 12, 1, 2026, 1],
      [2026, 1, -1, 2025, 12],
      [2026, 6, 1, 2026, 7],
      [2999, 12, 1, 3000, 1],
    ];
    for (const [year, month, step, nextYear, nextMonth] of cases) {
      expect(stepMonth({ year, month }, step)).toEqual({ year: nextYear, month: nextMonth });
    }
  });

  it("shows the selector's value from the active id", () => {
    const businesses = twoBusinesses().businesses;
    expect(businessPickerValue({ activeBusinessId: "all-businesses", businesses })).toBe("Alle Betriebe");
    expect(businessPickerValue({ activeBusinessId: businesses[1].id, businesses })).toBe("Bäckerei Mond");
    expect(businessPickerValue({ activeBusinessId: "weg", businesses })).toBe("Café Sonne");
    expect(businessPickerValue({ activeBusinessId: "weg", businesses: [] })).toBe("Betrieb");
  });

  it("reads the active period's month, and falls back to the current month for unreadable data", () => {
    const data = twoBusinesses();
    const store = memoryStore({ [KEY]: JSON.stringify({ ...data, activePeriodId: "", periods: [{ ...data.periods[0], id: "2025-11", year: 2025, month: 11 }] }) });
    expect(readSelection(store, KEY, march).selectedMonth).toEqual({ year: 2025, month: 11 });
    store.setItem(KEY, "{kaputt");
    expect(readSelection(store, KEY, march)).toEqual({
      selectedMonth: { year: 2026, month: 3 },
      businessState: { activeBusinessId: "business-default", businesses: [] },
    });
  });

  it("writes a picked business and its month before both events are sent", () => {
    const store = memoryStore({ [KEY]: JSON.stringify(twoBusinesses()) });
    const seen = recordEvents(store);
    const state = chooseBusiness(store, KEY, { year: 2026, month: 5 }, "business-backerei-mond");
    expect(state.activeBusinessId).toBe("business-backerei-mond");
    const selected = { activeBusinessId: "business-backerei-mond", activePeriodId: "business-backerei-mond-2026-05" };
    expect(seen).toEqual([
      { type: "tolmek:business-selection-changed", detail: null, stored: selected },
      { type: "ustva-period-selection-change", detail: { year: 2026, month: 5, businessId: "business-backerei-mond" }, stored: selected },
    ]);

    seen.length = 0;
    chooseBusiness(store, KEY, { year: 2026, month: 5 }, "all-businesses");
    expect(seen[1].detail).toEqual({ year: 2026, month: 5, businessId: "all-businesses" });
    expect(seen[1].stored).toEqual({ activeBusinessId: "all-businesses", activePeriodId: "2026-05" });
  });

  it("writes a picked month for the active business and sends only the month event", () => {
    const store = memoryStore({ [KEY]: JSON.stringify(twoBusinesses()) });
    const seen = recordEvents(store);
    chooseMonth(store, KEY, { year: 2027, month: 1 }, "business-default");
    expect(seen).toEqual([
      {
        type: "ustva-period-selection-change",
        detail: { year: 2027, month: 1, businessId: "business-default" },
        stored: { activeBusinessId: "business-default", activePeriodId: "2027-01" },
      },
    ]);
  });
});

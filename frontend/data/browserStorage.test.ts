// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { readAppData, writeAppData } from "./appDataStore";
import { makeAppData } from "./appData";
import { browserStorage, windowStorage } from "./browserStorage";
import { dispatchPeriodSelection } from "./periods";
import { notifyBusinessSelectionChanged } from "./businesses";
import { defaultCompanyProfile } from "./company";

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe("browser storage", () => {
  it("reads, writes, lists and removes the page's values", () => {
    browserStorage.setItem("ustva-a", "1");
    browserStorage.setItem("tolmek-b", "2");
    expect(localStorage.getItem("ustva-a")).toBe("1");
    expect(browserStorage.getItem("tolmek-b")).toBe("2");
    expect(browserStorage.getItem("fehlt")).toBeNull();
    expect(browserStorage.keys().sort()).toEqual(["tolmek-b", "ustva-a"]);
    browserStorage.removeItem("ustva-a");
    expect(browserStorage.keys()).toEqual(["tolmek-b"]);
  });

  it("keeps the per-window storage apart", () => {
    windowStorage.setItem("tolmek:pending-receipt-edit-id", "receipt-1");
    expect(sessionStorage.getItem("tolmek:pending-receipt-edit-id")).toBe("receipt-1");
    expect(browserStorage.keys()).toEqual([]);
  });

  it("holds the application data document", () => {
    const data = makeAppData(defaultCompanyProfile("A"), new Date("2026-03-15T12:00:00Z"));
    writeAppData(browserStorage, data);
    expect(readAppData(browserStorage).data).toEqual(data);
  });
});

describe("window events", () => {
  it("announces a chosen month with its detail and a changed business selection", () => {
    const seen: Array<[string, unknown]> = [];
    const listen = (name: string) => window.addEventListener(name, (event) => seen.push([name, (event as CustomEvent).detail]));
    listen("ustva-period-selection-change");
    listen("tolmek:business-selection-changed");
    dispatchPeriodSelection({ year: 2026, month: 3, businessId: "business-cafe" });
    notifyBusinessSelectionChanged();
    expect(seen).toEqual([
      ["ustva-period-selection-change", { year: 2026, month: 3, businessId: "business-cafe" }],
      ["tolmek:business-selection-changed", null],
    ]);
  });
});

import { describe, expect, it } from "vitest";
import { makeAppData } from "../data/appData";
import { addBusiness } from "../data/businesses";
import { defaultCompanyProfile } from "../data/company";
import { memoryStore } from "../data/test-support/memoryStore";
import type { AppData } from "../data/types";
import { InvoicingPageStore } from "./invoicingPageStore";
import {
  allBusinessInvoicingData,
  currentSender,
  invoicingDataKey,
  loadInvoicingData,
  removeInvoicingData,
  saveInvoicingData,
} from "./invoicingStore";

const NOW = new Date("2026-05-28T10:00:00.000Z");
const DATA_KEY = "ustva-vardon-data-v1";
const ACCOUNT_KEY = "ustva-vardon-local-account-data-v1:local-anna-1";
const FIRST = `${DATA_KEY}:rechnungsvardon:business-default`;
const SECOND = `${DATA_KEY}:rechnungsvardon:business-backerei-mond`;
const LEGACY = "tolmek-rechnungsvardon-data-v1";

function twoBusinesses(active = "business-default"): AppData {
  const data = addBusiness(makeAppData({ ...defaultCompanyProfile("Café Sonne"), contactEmail: "info@sonne.example" }, NOW), { name: "Bäckerei Mond" }).data;
  return { ...data, activeBusinessId: active };
}

const legacyDocument = JSON.stringify({
  customers: [{ id: "rv-cust-1", companyName: "Altkunde" }],
  invoices: [{ id: "rv-inv-1", status: "overdue", invoiceNumber: "RE-2025-001", invoiceDate: "2025-01-02", items: [] }],
  quotes: [],
});

function storeWith(values: Record<string, string>, data: AppData = twoBusinesses()) {
  return memoryStore({ [DATA_KEY]: JSON.stringify(data), ...values });
}

describe("loading a business's document", () => {
  it("takes the older store over into the first business only, and keeps the older key", () => {
    const store = storeWith({ [LEGACY]: legacyDocument });
    const businessIds = twoBusinesses().businesses.map((business) => business.id);
    expect(businessIds).toEqual(["business-default", "business-backerei-mond"]);

    const first = loadInvoicingData(store, "business-default", NOW);
    expect(first.customers.map((customer) => customer.companyName)).toEqual(["Altkunde"]);
    expect(first.invoices[0].status).toBe("sent");
    expect(JSON.parse(store.getItem(FIRST)!)).toEqual(first);
    expect(loadInvoicingData(store, "business-backerei-mond", NOW).customers).toEqual([]);
    expect(store.getItem(SECOND)).toBeNull();
    expect(store.getItem(LEGACY)).toBe(legacyDocument);
  });

  it("reads a signed-in account's older key beside its data key", () => {
    const store = memoryStore({
      "ustva-vardon-local-accounts-v1": JSON.stringify([{ id: "local-anna-1", email: "anna@example.de", displayName: "Anna", passwordHash: "x", createdAt: "" }]),
      "ustva-vardon-local-session-v1": JSON.stringify({ userId: "local-anna-1", email: "anna@example.de", displayName: "Anna", signedInAt: "" }),
      [ACCOUNT_KEY]: JSON.stringify(twoBusinesses()),
      [`${ACCOUNT_KEY}:rechnungsvardon`]: legacyDocument,
      [LEGACY]: JSON.stringify({ customers: [{ id: "other" }] }),
    });
    expect(invoicingDataKey(store)).toBe(`${ACCOUNT_KEY}:rechnungsvardon:business-default`);
    expect(loadInvoicingData(store, undefined, NOW).customers.map((customer) => customer.id)).toEqual(["rv-cust-1"]);
  });

  it.each([
    ["a business key", FIRST, {}],
    ["the older key", LEGACY, {}],
  ])("keeps an unreadable text under %s aside, removes it and starts empty", (_name, key) => {
    const store = storeWith({ [key]: "{kaputt" });
    expect(loadInvoicingData(store, "business-default", NOW).invoices).toEqual([]);
    expect(store.getItem(key)).toBeNull();
    expect(store.getItem(`ustva-unreadable-data-v1:${key}:${NOW.getTime()}`)).toBe("{kaputt");
  });

  it("never writes under 'all-businesses' and gives it an empty document", () => {
    const store = storeWith({ [LEGACY]: legacyDocument }, twoBusinesses("all-businesses"));
    const before = [...store.values.keys()];
    expect(loadInvoicingData(store, undefined, NOW).customers).toEqual([]);
    saveInvoicingData(store, JSON.parse(legacyDocument), "all-businesses", NOW);
    removeInvoicingData(store, "all-businesses");
    expect([...store.values.keys()]).toEqual(before);
  });

  it("saves the repaired document and lists every business's document in order", () => {
    const store = storeWith({});
    saveInvoicingData(store, JSON.parse(legacyDocument), "business-backerei-mond", NOW);
    expect(JSON.parse(store.getItem(SECOND)!).invoices[0].status).toBe("sent");
    expect(allBusinessInvoicingData(store, NOW).map((entry) => [entry.businessName, entry.data.customers.length])).toEqual([
      ["Café Sonne", 0],
      ["Bäckerei Mond", 1],
    ]);
    expect(currentSender(store)).toMatchObject({ name: "Café Sonne", email: "info@sonne.example" });
  });
});

describe("the invoicing pages' store", () => {
  it("loads the active business, writes the repairs back and writes each change at once", () => {
    const store = storeWith({ [SECOND]: legacyDocument }, twoBusinesses("business-backerei-mond"));
    const page = new InvoicingPageStore(store);
    page.load(NOW);
    const state = page.getSnapshot();
    expect(state).toMatchObject({ ready: true, businessId: "business-backerei-mond", isAllBusinesses: false });
    expect(state.activePeriod?.year).toBe(2026);
    expect(JSON.parse(store.getItem(SECOND)!).invoices[0].status).toBe("sent");

    expect(page.setData((data) => ({ ...data, customers: [] }))).toBe(true);
    expect(JSON.parse(store.getItem(SECOND)!).customers).toEqual([]);
    expect(page.getSnapshot().allBusinessData[1].data.customers).toEqual([]);
  });

  it("keeps the document as it was and shows the notice when the storage is full", () => {
    const store = storeWith({ [FIRST]: legacyDocument });
    const page = new InvoicingPageStore(store);
    page.load(NOW);
    const before = page.getSnapshot().data;
    store.failWrites = new Error("QuotaExceededError");
    expect(page.setData((data) => ({ ...data, customers: [] }))).toBe(false);
    expect(page.getSnapshot().data).toBe(before);
    expect(page.getSnapshot().problem).toBe(
      "Änderung nicht gespeichert: Der Browser-Speicher ist voll oder nicht erreichbar. Die Daten bleiben auf dem letzten gespeicherten Stand.",
    );
    expect(store.getItem(FIRST)).toBe(JSON.stringify(before));
  });

  it("changes nothing in the view of all businesses", () => {
    const store = storeWith({}, twoBusinesses("all-businesses"));
    const page = new InvoicingPageStore(store);
    page.load(NOW);
    expect(page.getSnapshot().isAllBusinesses).toBe(true);
    expect(page.setData((data) => ({ ...data, customers: [] }))).toBe(false);
    expect(store.keys().filter((key) => key.includes("rechnungsvardon"))).toEqual([]);
  });
});

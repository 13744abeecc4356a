// @vitest-environment jsdom
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import { makeAppData } from "../data/appData";
import { addBusiness, notifyBusinessSelectionChanged } from "../data/businesses";
import { defaultCompanyProfile } from "../data/company";
import { memoryStore } from "../data/test-support/memoryStore";
import { useInvoicingData, type InvoicingDataHook } from "./useInvoicingData";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const unmounts: Array<() => void> = [];
afterEach(() => unmounts.splice(0).forEach((unmount) => unmount()));

it("loads when the page opens and again when the shell picks another business", async () => {
  const data = addBusiness(makeAppData(defaultCompanyProfile("Café Sonne"), new Date("2026-05-28T10:00:00Z")), { name: "Bäckerei Mond" }).data;
  const store = memoryStore({
    "ustva-vardon-data-v1": JSON.stringify({ ...data, activeBusinessId: "business-default" }),
    "ustva-vardon-data-v1:rechnungsvardon:business-backerei-mond": JSON.stringify({ customers: [{ id: "rv-cust-1", companyName: "Mondkunde" }] }),
  });
  let seen: InvoicingDataHook | undefined;
  function Probe() {
    seen = useInvoicingData(store);
    return null;
  }
  const root = createRoot(document.createElement("div"));
  unmounts.push(() => act(() => root.unmount()));
  await act(async () => root.render(createElement(Probe)));
  expect(seen).toMatchObject({ ready: true, businessId: "business-default", data: { customers: [] } });

  store.setItem("ustva-vardon-data-v1", JSON.stringify({ ...data, activeBusinessId: "business-backerei-mond" }));
  await act(async () => notifyBusinessSelectionChanged());
  expect(seen?.businessId).toBe("business-backerei-mond");
  expect(seen?.data.customers.map((customer) => customer.companyName)).toEqual(["Mondkunde"]);

  await act(async () => void seen!.setData((current) => ({ ...current, customers: [] })));
  expect(seen?.data.customers).toEqual([]);
  expect(JSON.parse(store.getItem("ustva-vardon-data-v1:rechnungsvardon:business-backerei-mond")!).customers).toEqual([]);
});

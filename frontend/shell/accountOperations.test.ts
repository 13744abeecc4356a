import { afterEach, describe, expect, it, vi } from "vitest";
import { makeAppData } from "../data/appData";
import { addBusiness, selectPeriod } from "../data/businesses";
import { defaultCompanyProfile } from "../data/company";
import { memoryStore } from "../data/test-support/memoryStore";
import type { AppData, Business } from "../data/types";
import { createBusiness, deleteBusiness, deleteQuestion, saveBusiness, storeAccountChange } from "./accountOperations";
import { businessForEditor, cleanEditedBusiness, emptyCreateForm, splitContactName } from "./businessFields";

const SESSION = "ustva-vardon-local-session-v1";
const ACCOUNTS = "ustva-vardon-local-accounts-v1";
const DATA_KEY = "ustva-vardon-local-account-data-v1:local-anna-1";
const march = new Date(2026, 2, 15);

function twoBusinesses(): AppData {
  return addBusiness(makeAppData(defaultCompanyProfile("Café Sonne"), march), { name: "Bäckerei Mond", city: "Köln" }).data;
}

function signedInStore(data: AppData) {
  return memoryStore({
    [ACCOUNTS]: JSON.stringify([{ id: "local-anna-1", email: "anna@example.de", displayName: "Anna", passwordHash: "x", createdAt: "" }]),
    [SESSION]: JSON.stringify({ userId: "local-anna-1", email: "anna@example.de", displayName: "Anna", signedInAt: "" }),
    [DATA_KEY]: JSON.stringify(data),
  });
}

afterEach(() => vi.unstubAllGlobals());

describe("business master data on the account page", () => {
  it("splits an older combined tax-advisor contact: the last word is the last name", () => {
    const cases: Array<[string | undefined, { first: string; last: string }]> = [
      ["Meyer", { first: "", last: "Meyer" }],
      ["  Anna Maria   Meyer ", { first: "Anna Maria", last: "Meyer" }],
      [undefined, { first: "", last: "" }],
    ];
    for (const [combined, expected] of cases) expect(splitContactName(combined)).toEqual(expected);
    const shown = businessForEditor({ id: "b", name: "X", taxAdvisorContactName: "Dr. Eva Weiß", country: "" });
    expect(shown).toMatchObject({ taxAdvisorContactFirstName: "Dr. Eva", taxAdvisorContactLastName: "Weiß", country: "DE" });
  });

  it("cleans the editor's values: trimmed, empty ones left out, defaults, contact rewritten, logo kept", () => {
    const edited: Business = {
      id: "business-x",
      name: "   ",
      ownerName: " Anna ",
      city: "  Köln ",
      street: "   ",
      country: "",
      logoDataUrl: "data:image/png;base64,AAAA",
      logoFileName: " logo.png",
      taxAdvisorContactFirstName: " Eva ",
      taxAdvisorContactLastName: "",
      taxAdvisorContactName: "Eva Weiß",
    };
    expect(cleanEditedBusiness(edited)).toEqual({
      id: "business-x",
      name: "Mein Betrieb",
      ownerName: " Anna ",
      city: "Köln",
      country: "DE",
      businessType: "Sonstiges",
      filingFrequency: "monatlich",
      taxAdvisorSalutation: "neutral",
      logoDataUrl: "data:image/png;base64,AAAA",
      logoFileName: " logo.png",
      taxAdvisorContactFirstName: "Eva",
      taxAdvisorContactLastName: "Weiß",
      taxAdvisorContactName: "Eva Weiß",
    });
  });

  it("saves the first business as the company profile and renames its months; another only in its own months", () => {
    const data = twoBusinesses();
    const withOtherMonth = selectPeriod(data, 2026, 3, data.businesses[1].id).data;
    const main = saveBusiness(withOtherMonth, { ...withOtherMonth.businesses[0], name: " Café Sonne GmbH " });
    expect(main).toMatchObject({
      ok: true,
      message:
        "Café Sonne GmbH wurde gespeichert. Die Daten gelten für Angebote, Rechnungen, Belege, Kontoauszüge und UStVA dieses Betriebs.",
    });
    if (!main.ok) return;
    expect(main.data.company.name).toBe("Café Sonne GmbH");
    expect(main.data.periods.map((period) => period.businessName)).toEqual(["Café Sonne GmbH", "Bäckerei Mond"]);

    const other = saveBusiness(main.data, { ...main.data.businesses[1], name: "Mond & Sterne" });
    if (!other.ok) throw new Error(other.error);
    expect(other.data.company.name).toBe("Café Sonne GmbH");
    expect(other.data.periods.map((period) => period.businessName)).toEqual(["Café Sonne GmbH", "Mond & Sterne"]);

    expect(saveBusiness(data, { id: "business-weg", name: "Weg" })).toEqual({
      ok: false,
      error: "Betrieb wurde nicht gefunden. Bitte Seite neu laden und erneut versuchen.",
    });
  });

  it("creates a business from the dialog and makes it active for the month in use, also from the view of all businesses", () => {
    const data = { ...twoBusinesses(), activeBusinessId: "all-businesses" };
    expect(createBusiness(data, { ...emptyCreateForm(), name: "   " })).toEqual({
      ok: false,
      error: "Bitte mindestens den Firmennamen eintragen.",
    });
    const created = createBusiness(data, { ...emptyCreateForm(), name: " Kiosk Nord ", city: "Kiel" });
    if (!created.ok) throw new Error(created.error);
    expect(created.message).toBe("Kiosk Nord wurde angelegt und oben als Betrieb auswählbar gemacht.");
    expect(created.data.activeBusinessId).toBe("business-kiosk-nord");
    expect(created.data.activePeriodId).toBe("business-kiosk-nord-2026-03");
    expect(created.data.businesses.map((business) => business.name)).toEqual(["Café Sonne", "Bäckerei Mond", "Kiosk Nord"]);
  });

  it("deletes a business with its invoicing document (not its payment matches); the main business stays", () => {
    const data = selectPeriod(twoBusinesses(), 2026, 3, "business-backerei-mond").data;
    const store = signedInStore(data);
    const invoicing = `${DATA_KEY}:rechnungsvardon:business-backerei-mond`;
    store.setItem(invoicing, "{}");
    store.setItem(`${invoicing}:payment-matches`, "[]");
    store.setItem(`${DATA_KEY}:rechnungsvardon:business-default`, "{}");

    expect(deleteQuestion("Bäckerei Mond")).toBe(
      "Bäckerei Mond wirklich löschen?\n\nAlle UStVA-Daten, Umsätze, Kontoauszüge, Belege, Kunden, Angebote und Rechnungen dieses Betriebs werden aus diesem lokalen Konto entfernt.",
    );
    expect(deleteBusiness(store, data, "business-default")).toEqual({
      ok: false,
      error: "Der Hauptbetrieb bleibt erhalten. Bitte bearbeite ihn stattdessen in den Konto-Daten.",
    });
    const deleted = deleteBusiness(store, data, "business-backerei-mond");
    if (!deleted.ok) throw new Error(deleted.error);
    expect(deleted).toMatchObject({ message: "Bäckerei Mond wurde gelöscht.", selectId: "business-default" });
    expect(deleted.data.activeBusinessId).toBe("business-default");
    expect(store.getItem(invoicing)).toBeNull();
    expect(store.getItem(`${invoicing}:payment-matches`)).toBe("[]");
    expect(store.getItem(`${DATA_KEY}:rechnungsvardon:business-default`)).toBe("{}");
  });

  it("stores a change under the data key before it announces it", () => {
    const store = signedInStore(twoBusinesses());
    const target = new EventTarget();
    vi.stubGlobal("window", target);
    const storedAtEvent: string[] = [];
    target.addEventListener("tolmek:business-selection-changed", () =>
      storedAtEvent.push(JSON.parse(store.getItem(DATA_KEY) ?? "{}").businesses.length),
    );
    const created = createBusiness(twoBusinesses(), { ...emptyCreateForm(), name: "Kiosk Nord" });
    if (!created.ok) throw new Error(created.error);
    storeAccountChange(store, DATA_KEY, created.data);
    expect(storedAtEvent).toEqual([3]);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { dispatchPeriodSelection, PERIOD_SELECTION_EVENT } from "../data/periods";
import type { AppData, SalesEntry } from "../data/types";
import { CONTEXTUAL_TOUR_EVENT } from "../shell/UstvaClient";
import { euro, monthDocument, sale, twoBusinessesDocument } from "../books/test-support/documents";
import { button, click, field, renderWorkArea, typeInto, unmountAll } from "../shell/test-support/render";

afterEach(unmountAll);

function lockedMonths(data: AppData, ...ids: string[]): AppData {
  return {
    ...data,
    periods: data.periods.map((period) => (ids.includes(period.id) ? { ...period, status: "submitted", lockedAt: "2026-04-02T09:00:00.000Z" } : period)),
  };
}

/** March active, with a stored April (so that a sale dated there has a month to go to). */
function withApril(data: AppData): AppData {
  const march = data.periods[0];
  return { ...data, periods: [...data.periods, { ...march, id: "2026-04", label: "April 2026", month: 4 }] };
}

const rateButton = (container: HTMLElement, rate: number) =>
  container.querySelector<HTMLButtonElement>(`[aria-label="Steuersatz ${rate} Prozent"]`)!;

const entryTypeButton = (container: HTMLElement, label: string) =>
  [...container.querySelectorAll<HTMLButtonElement>(".wa-choice-button")].find((element) => element.querySelector("strong")?.textContent === label)!;

const figuresLine = (container: HTMLElement) => container.querySelector(".wa-sales-save p")?.textContent;

const tableRows = (container: HTMLElement) =>
  [...container.querySelectorAll(".wa-sales-table tbody tr")].map((row) => [...row.querySelectorAll("td")].slice(0, 16).map((cell) => cell.textContent));

function rowButton(container: HTMLElement, description: string, text: string): HTMLButtonElement {
  const row = [...container.querySelectorAll(".wa-sales-table tbody tr")].find((candidate) => candidate.textContent?.includes(description));
  return [...(row?.querySelectorAll("button") ?? [])].find((element) => element.textContent === text)!;
}

describe("sales form", () => {
  it("starts as the month total of the active month at the profile's standard rate", async () => {
    const german = await renderWorkArea("sales", monthDocument());
    expect(german.container.querySelector("#umsatz-formular h2")?.textContent).toBe("Umsatz erfassen");
    expect(field(german.container, "Monatsabschluss").value).toBe("2026-03-31");
    expect(field(german.container, "Beschreibung").value).toBe("Monatsumsatz März 2026");
    expect(rateButton(german.container, 19).getAttribute("aria-pressed")).toBe("true");
    expect(figuresLine(german.container)).toBe("Gib einen Bruttobetrag ein, dann berechnet TOLMEK Netto und Umsatzsteuer.");
    // No page header of its own: the form card comes first.
    expect(german.container.querySelector("h1")).toBeNull();
    german.unmount();

    const austrian = await renderWorkArea("sales", monthDocument({ profile: { country: "AT" } }));
    const rates = [...austrian.container.querySelectorAll('[aria-label="Steuersatz"] button')].map((element) => [
      element.getAttribute("aria-label"),
      element.textContent,
      element.getAttribute("aria-pressed"),
    ]);
    expect(rates).toEqual([
      ["Steuersatz 20 Prozent", "20 %", "true"],
      ["Steuersatz 13 Prozent", "13 %", "false"],
      ["Steuersatz 10 Prozent", "10 %", "false"],
      ["Steuersatz 0 Prozent", "0 %", "false"],
    ]);
  });

  it.each([
    ["1.190,00", 19, "1.000,00 €", "190,00 €", "1.190,00 €"],
    ["100", 7, "93,46 €", "6,54 €", "100,00 €"],
    ["50,5", 0, "50,50 €", "0,00 €", "50,50 €"],
    ["abc", 19, "0,00 €", "0,00 €", "0,00 €"],
  ])("shows net, VAT and gross of %s at %i %% while typing", async (gross, rate, net, vat, total) => {
    const { container } = await renderWorkArea("sales", monthDocument());
    await click(rateButton(container, rate));
    await typeInto(field(container, "Bruttobetrag"), gross);
    expect(figuresLine(container)).toBe(`Netto: ${euro(net)}USt: ${euro(vat)}Brutto: ${euro(total)}`);
  });

  it("switches between a month total and a single entry, overwriting the description", async () => {
    const { container } = await renderWorkArea("sales", monthDocument());
    await typeInto(field(container, "Monatsabschluss"), "2026-03-14");
    await click(entryTypeButton(container, "Tages-/Einzeleintrag"));
    expect(field(container, "Datum").value).toBe("2026-03-14");
    expect(field(container, "Beschreibung").value).toBe("Tagesumsatz / Einzelerlös");
    expect(entryTypeButton(container, "Tages-/Einzeleintrag").getAttribute("aria-pressed")).toBe("true");
    await typeInto(field(container, "Beschreibung"), "Markt");
    await click(entryTypeButton(container, "Monatsumsatz"));
    expect(field(container, "Monatsabschluss").value).toBe("2026-03-31");
    expect(field(container, "Beschreibung").value).toBe("Monatsumsatz März 2026");
  });

  it("sends the sales tour's start event from the help button", async () => {
    const { container } = await renderWorkArea("sales", monthDocument());
    const areas: unknown[] = [];
    const hear = (event: Event) => areas.push((event as CustomEvent).detail);
    window.addEventListener(CONTEXTUAL_TOUR_EVENT, hear);
    await click(button(container, "Hilfe"));
    window.removeEventListener(CONTEXTUAL_TOUR_EVENT, hear);
    expect(areas).toEqual([{ area: "sales" }]);
    expect(button(container, "Hilfe").title).toBe("Umsatz-Tour starten");
  });
});

describe("saving", () => {
  it("puts a new entry first in the active month and empties the form", async () => {
    const { container, stored } = await renderWorkArea("sales", monthDocument({ sales: [sale("2026-03", { 7: 107 }, { id: "old", description: "Alt" })] }));
    await typeInto(field(container, "Bruttobetrag"), "1.190,00");
    await typeInto(field(container, "Notiz / Herkunft optional"), "Kasse");
    await click(button(container, "Umsatz speichern"));
    const [saved, old] = stored().salesEntries;
    expect(old.id).toBe("old");
    expect(saved.id).toMatch(/^sale-\d+$/);
    expect(saved).toMatchObject({
      periodId: "2026-03",
      entryType: "month",
      date: "2026-03-31",
      description: "Monatsumsatz März 2026",
      paymentMethod: "Überweisung/Rechnung",
      note: "Kasse",
      vatBreakdown: [{ vatRate: 19, net: 1000, vat: 190, gross: 1190 }],
      totalGross: 1190,
    });
    expect(stored().auditLog.map((entry) => [entry.entityType, entry.action, entry.entityId])).toEqual([["sales_entry", "created", saved.id]]);
    expect(field(container, "Bruttobetrag").value).toBe("");
    expect(field(container, "Notiz / Herkunft optional").value).toBe("");
    expect(tableRows(container)[0]).toEqual([
      "Monatsumsatz",
      "31.03.2026",
      "Monatsumsatz März 2026",
      ...["0,00 €", "0,00 €", "0,00 €", "1.000,00 €", "190,00 €", "1.190,00 €", "0,00 €", "0,00 €", "0,00 €", "1.000,00 €", "190,00 €", "1.190,00 €"].map(euro),
      "Kasse",
    ]);
  });

  it("stores a sale dated in another month there, creating the month, and moves the work area and the header along", async () => {
    const { container, stored } = await renderWorkArea("sales", monthDocument());
    await click(entryTypeButton(container, "Tages-/Einzeleintrag"));
    await typeInto(field(container, "Datum"), "2026-05-04");
    await typeInto(field(container, "Bruttobetrag"), "119");
    const announced: unknown[] = [];
    const hear = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener(PERIOD_SELECTION_EVENT, hear);
    await click(button(container, "Umsatz speichern"));
    window.removeEventListener(PERIOD_SELECTION_EVENT, hear);
    expect(announced).toEqual([{ year: 2026, month: 5, businessId: "business-default" }]);
    const data = stored();
    expect(data.activePeriodId).toBe("2026-05");
    expect(data.periods.find((period) => period.id === "2026-05")).toMatchObject({ label: "Mai 2026", status: "open", businessId: "business-default" });
    expect(data.salesEntries[0]).toMatchObject({ periodId: "2026-05", date: "2026-05-04", entryType: "day" });
    // The form and the table now belong to May.
    expect(field(container, "Monatsabschluss").value).toBe("2026-05-31");
    expect(field(container, "Beschreibung").value).toBe("Monatsumsatz Mai 2026");
    expect(tableRows(container).map((row) => row[2])).toEqual(["Tagesumsatz / Einzelerlös"]);
  });

  it("saves into the active month when the date is not a calendar date", async () => {
    const { container, stored } = await renderWorkArea("sales", monthDocument());
    await typeInto(field(container, "Monatsabschluss"), "");
    await typeInto(field(container, "Bruttobetrag"), "50");
    await click(button(container, "Umsatz speichern"));
    expect(stored().salesEntries).toMatchObject([{ periodId: "2026-03", date: "", totalGross: 50 }]);
  });

  it.each(["", "0", "0,00", "abc", "1e5", "100 €", "1,234.56", "9".repeat(400)])(
    "refuses the gross amount %j with a message and stores nothing",
    async (gross) => {
      const data = monthDocument({ sales: [sale("2026-03", { 19: 119 }, { id: "old", description: "Alt" })] });
      const { container, stored } = await renderWorkArea("sales", data);
      await typeInto(field(container, "Bruttobetrag"), gross);
      await click(button(container, "Umsatz speichern"));
      expect(container.querySelector(".wa-field-error")?.textContent).toBe("Bitte einen gültigen Bruttobetrag eingeben.");
      expect(stored()).toEqual(data);
      expect(tableRows(container).map((row) => row[2])).toEqual(["Alt"]);
      // Typing again clears the message; a valid amount then saves.
      await typeInto(field(container, "Bruttobetrag"), "1.234");
      expect(container.querySelector(".wa-field-error")).toBeNull();
      await click(button(container, "Umsatz speichern"));
      expect(stored().salesEntries.map((entry) => entry.totalGross)).toEqual([1234, 119]);
    },
  );

  it("stores one entry for a double click", async () => {
    const { container, stored } = await renderWorkArea("sales", monthDocument());
    await typeInto(field(container, "Bruttobetrag"), "119");
    const save = button(container, "Umsatz speichern");
    await act(async () => {
      save.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 1 }));
      save.dispatchEvent(new MouseEvent("click", { bubbles: true, detail: 2 }));
    });
    expect(stored().salesEntries).toHaveLength(1);
    expect(container.querySelector(".wa-field-error")).toBeNull();
  });

  it("keeps the lock of the month active when saving began, and of the month a sale would go to", async () => {
    // March locked: refused, even for a sale dated in open April.
    const locked = lockedMonths(withApril(monthDocument()), "2026-03");
    const first = await renderWorkArea("sales", locked);
    await typeInto(field(first.container, "Monatsabschluss"), "2026-04-10");
    await typeInto(field(first.container, "Bruttobetrag"), "500");
    await click(button(first.container, "Umsatz speichern"));
    expect(first.container.querySelector(".wa-notice")?.textContent).toBe(
      "Umsatz speichern ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    );
    expect(first.stored()).toEqual(locked);
    // The refused form stays as typed.
    expect(field(first.container, "Monatsabschluss").value).toBe("2026-04-10");
    expect(field(first.container, "Bruttobetrag").value).toBe("500");
    first.unmount();

    // March open, April locked: a sale dated in April is refused with April named.
    const aprilLocked = lockedMonths(withApril(monthDocument()), "2026-04");
    const second = await renderWorkArea("sales", aprilLocked);
    await typeInto(field(second.container, "Monatsabschluss"), "2026-04-10");
    await click(button(second.container, "Umsatz speichern"));
    expect(second.container.querySelector(".wa-notice")?.textContent).toBe(
      "Umsatz speichern ist nicht möglich, solange April 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    );
    expect(second.stored()).toEqual(aprilLocked);
    // A sale of open March goes through and clears the refusal.
    await typeInto(field(second.container, "Monatsabschluss"), "2026-03-31");
    await typeInto(field(second.container, "Bruttobetrag"), "500");
    await click(button(second.container, "Umsatz speichern"));
    expect(second.container.querySelector(".wa-notice")).toBeNull();
    expect(second.stored().salesEntries).toHaveLength(1);
  });

  it("refuses deleting in a locked month", async () => {
    const data = lockedMonths(monthDocument({ sales: [sale("2026-03", { 19: 119 }, { id: "s", description: "Kasse" })] }), "2026-03");
    const { container, stored } = await renderWorkArea("sales", data);
    await click(rowButton(container, "Kasse", "Löschen"));
    expect(container.querySelector(".wa-notice")?.textContent).toBe(
      "Umsatz löschen ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    );
    expect(stored().salesEntries).toHaveLength(1);
  });

  it("shows only the single-business notice in the view of all businesses", async () => {
    const { container } = await renderWorkArea("sales", twoBusinessesDocument());
    expect(container.querySelector("h2")?.textContent).toBe("Umsätze ist in der Gesamtansicht gesperrt.");
    expect(container.querySelector("#umsatz-formular")).toBeNull();
  });
});

describe("editing and deleting", () => {
  const twoRates: SalesEntry = sale("2026-03", {}, {
    id: "sale-two",
    entryType: "day",
    date: "2026-03-12",
    description: "Feier",
    paymentMethod: "Bar",
    note: "Catering",
    vatBreakdown: [
      { vatRate: 7, net: 100, vat: 7, gross: 107 },
      { vatRate: 19, net: 0, vat: 0, gross: 0 },
      { vatRate: 19, net: 200, vat: 38, gross: 238 },
    ],
  });

  it("edits a two-rate entry at its highest rate with an amount and replaces the breakdown on saving", async () => {
    const other = sale("2026-03", { 0: 10 }, { id: "first", description: "Vorher" });
    const { container, stored } = await renderWorkArea("sales", monthDocument({ sales: [other, twoRates] }));
    await click(rowButton(container, "Feier", "Bearbeiten"));
    expect(container.querySelector("#umsatz-formular h2")?.textContent).toBe("Umsatz bearbeiten");
    expect(container.querySelector(".wa-sales-editing")?.textContent).toBe(
      "Bearbeitungsmodus aktiv für Umsatz sale-two. Speichern aktualisiert den vorhandenen Eintrag.",
    );
    expect(rateButton(container, 19).getAttribute("aria-pressed")).toBe("true");
    expect(field(container, "Bruttobetrag").value).toBe("238,00");
    expect(field(container, "Datum").value).toBe("2026-03-12");
    expect(field(container, "Notiz / Herkunft optional").value).toBe("Catering");

    await click(button(container, "Änderungen speichern"));
    const entries = stored().salesEntries;
    expect(entries.map((entry) => entry.id)).toEqual(["first", "sale-two"]);
    expect(entries[1]).toMatchObject({ paymentMethod: "Bar", vatBreakdown: [{ vatRate: 19, net: 200, vat: 38, gross: 238 }], totalGross: 238, net7: 0 });
    expect(container.querySelector("#umsatz-formular h2")?.textContent).toBe("Umsatz erfassen");
  });

  it("opens an entry without amounts at 19 % and 0,00", async () => {
    const empty = sale("2026-03", {}, { id: "leer", description: "Leer", entryType: "" });
    const { container } = await renderWorkArea("sales", monthDocument({ sales: [empty] }));
    await click(rowButton(container, "Leer", "Bearbeiten"));
    expect(field(container, "Bruttobetrag").value).toBe("0,00");
    expect(rateButton(container, 19).getAttribute("aria-pressed")).toBe("true");
    expect(entryTypeButton(container, "Tages-/Einzeleintrag").getAttribute("aria-pressed")).toBe("true");
  });

  it("ends editing when the edited entry is deleted, and not when another one is", async () => {
    const other = sale("2026-03", { 7: 21.4 }, { id: "other", description: "Andere" });
    const { container, stored } = await renderWorkArea("sales", monthDocument({ sales: [twoRates, other] }));
    await click(rowButton(container, "Feier", "Bearbeiten"));
    await click(rowButton(container, "Andere", "Löschen"));
    expect(container.querySelector("#umsatz-formular h2")?.textContent).toBe("Umsatz bearbeiten");
    await click(rowButton(container, "Feier", "Löschen"));
    expect(stored().salesEntries).toEqual([]);
    expect(container.querySelector("#umsatz-formular h2")?.textContent).toBe("Umsatz erfassen");
    expect(field(container, "Bruttobetrag").value).toBe("");
    expect(container.querySelectorAll(".wa-sales-table tbody tr")).toHaveLength(0);
  });

  it("keeps the edited values when the month changes, and saves into the month of the entry's date", async () => {
    const { container, stored } = await renderWorkArea("sales", withApril(monthDocument({ sales: [twoRates] })));
    await click(rowButton(container, "Feier", "Bearbeiten"));
    await typeInto(field(container, "Bruttobetrag"), "300");
    await act(async () => dispatchPeriodSelection({ year: 2026, month: 4, businessId: "business-default" }));
    expect(field(container, "Bruttobetrag").value).toBe("300");
    expect(tableRows(container)).toEqual([]);
    await click(button(container, "Änderungen speichern"));
    expect(stored().activePeriodId).toBe("2026-03");
    expect(stored().salesEntries).toMatchObject([{ id: "sale-two", periodId: "2026-03", totalGross: 300 }]);
    expect(tableRows(container).map((row) => row[2])).toEqual(["Feier"]);
  });

  it("refuses an edit that would move an entry out of a locked month", async () => {
    const data = lockedMonths(withApril(monthDocument({ sales: [twoRates] })), "2026-03");
    const { container, stored } = await renderWorkArea("sales", data);
    await click(rowButton(container, "Feier", "Bearbeiten"));
    await act(async () => dispatchPeriodSelection({ year: 2026, month: 4, businessId: "business-default" }));
    await typeInto(field(container, "Datum"), "2026-04-02");
    await click(button(container, "Änderungen speichern"));
    expect(container.querySelector(".wa-notice")?.textContent).toBe(
      "Umsatz bearbeiten ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    );
    expect(stored().salesEntries).toEqual(data.salesEntries);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { writeAppData } from "../data/appDataStore";
import { dispatchPeriodSelection } from "../data/periods";
import type { AppData } from "../data/types";
import { setPeriodStatus } from "../books/frame";
import { pressEscapeIn } from "../books/test-support/dialogs";
import { euro, germanAndAustrianDocument, monthDocument, receipt, sale, twoBusinessesDocument } from "../books/test-support/documents";
import { button, click, prefersReducedMotion, renderWorkArea, TEST_KEY, tileLabels, tileValue, unmountAll } from "./test-support/render";
import { RECEIPT_UPLOAD_EVENT } from "./UstvaClient";

/** 1.070,00 € at 7 %, 1.190,00 € at 19 %, a checked receipt with 38,00 € VAT. */
function salesMonth(profile: Partial<AppData["company"]> = {}): AppData {
  return monthDocument({
    profile,
    sales: [sale("2026-03", { 7: 1070 }, { id: "s7" }), sale("2026-03", { 19: 1190 }, { id: "s19" })],
    receipts: [receipt({ id: "r", grossAmount: 238, netAmount: 200, vatAmount: 38 })],
  });
}

afterEach(() => {
  unmountAll();
  prefersReducedMotion(false);
});

describe("dashboard", () => {
  it("shows the final values at once under reduced motion, with one tile per sales rate", async () => {
    prefersReducedMotion(true);
    const { container } = await renderWorkArea("dashboard", salesMonth());
    expect(tileValue(container, "USt-Zahlung ans Finanzamt")).toBe(euro("222,00 €"));
    expect(tileValue(container, "Bruttoumsatz gesamt")).toBe(euro("2.260,00 €"));
    expect(tileValue(container, "Umsatzsteuer gesamt")).toBe(euro("260,00 €"));
    expect(tileValue(container, "Voranmeldungszeitraum")).toBe("März\n2026");
    expect(tileLabels(container).slice(0, 6)).toEqual([
      "Voranmeldungszeitraum",
      "Bruttoumsatz gesamt",
      "Bruttoausgang gesamt",
      "Bruttoumsatz 19 %",
      "Bruttoumsatz 7 %",
      "Umsatzsteuer gesamt",
    ]);
    expect(tileValue(container, "Bruttoumsatz 7 %")).toBe(euro("1.070,00 €"));
    expect(container.querySelector(".wa-year-table tr.is-active")?.textContent).toContain("Märzaktiv");
    expect(container.textContent).toContain("Jahresübersicht 2026");
  });

  it("counts up from zero when motion is allowed", async () => {
    // The test holds the animation frames, so a slow machine cannot run the count ahead.
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => undefined);
    try {
      const { container } = await renderWorkArea("dashboard", salesMonth());
      expect(tileValue(container, "USt-Zahlung ans Finanzamt")).toBe(euro("0,00 €"));
      await act(async () => frames.splice(0).forEach((frame) => frame(1000)));
      await act(async () => frames.splice(0).forEach((frame) => frame(1300)));
      expect(tileValue(container, "USt-Zahlung ans Finanzamt")).not.toBe(euro("222,00 €"));
      // The count ends 600 ms after its first frame.
      await act(async () => frames.splice(0).forEach((frame) => frame(1600)));
      expect(tileValue(container, "USt-Zahlung ans Finanzamt")).toBe(euro("222,00 €"));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("shows the final figures on time when the window holds its display frames back", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => undefined);
    try {
      const { container } = await renderWorkArea("dashboard", salesMonth());
      expect(tileValue(container, "USt-Zahlung ans Finanzamt")).toBe(euro("0,00 €"));
      await act(async () => new Promise((resolve) => setTimeout(resolve, 700)));
      expect(tileValue(container, "USt-Zahlung ans Finanzamt")).toBe(euro("222,00 €"));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("shows a refund, and no per-rate tiles with sales at one rate only", async () => {
    prefersReducedMotion(true);
    const data = monthDocument({
      sales: [sale("2026-03", { 19: 626.32 })],
      receipts: [receipt({ id: "r", grossAmount: 813.68, vatAmount: 130 })],
    });
    const { container } = await renderWorkArea("dashboard", data);
    expect(tileValue(container, "Voraussichtliche Erstattung")).toBe(euro("30,00 €"));
    expect(tileLabels(container)).not.toContain("Bruttoumsatz 19 %");
  });

  it("follows the month chosen in the shell and ignores a year out of range", async () => {
    prefersReducedMotion(true);
    const { container, stored } = await renderWorkArea("dashboard", salesMonth());
    await act(async () => dispatchPeriodSelection({ year: 1999, month: 4, businessId: "business-default" }));
    expect(tileValue(container, "Voranmeldungszeitraum")).toBe("März\n2026");
    await act(async () => dispatchPeriodSelection({ year: 2026, month: 4, businessId: "business-default" }));
    expect(tileValue(container, "Voranmeldungszeitraum")).toBe("April\n2026");
    expect(stored().activePeriodId).toBe("2026-04");
  });

  it("shows the VAT tiles and the year overview per country when German and Austrian businesses are in view", async () => {
    prefersReducedMotion(true);
    const data = germanAndAustrianDocument({
      sales: [
        sale("2026-03", { 19: 1190 }, { id: "de" }),
        sale("business-wiener-beisl-2026-03", {}, { id: "at", vatBreakdown: [{ vatRate: 20, net: 1000, vat: 200, gross: 1200 }] }),
      ],
      receipts: [receipt({ id: "r-de", grossAmount: 238, netAmount: 200, vatAmount: 38 })],
    });
    const { container } = await renderWorkArea("dashboard", data);
    expect(tileValue(container, "USt-Zahlung ans Finanzamt Deutschland")).toBe(euro("152,00 €"));
    expect(tileValue(container, "USt-Zahlung ans Finanzamt Österreich")).toBe(euro("200,00 €"));
    expect(tileValue(container, "Abziehbare Vorsteuer Deutschland")).toBe(euro("38,00 €"));
    expect(tileValue(container, "Umsatzsteuer Österreich")).toBe(euro("200,00 €"));
    expect(tileLabels(container)).not.toContain("USt-Zahlung ans Finanzamt");
    const years = [...container.querySelectorAll(".wa-year")];
    expect(years.map((panel) => panel.querySelector("h2")?.textContent)).toEqual(["Jahresübersicht 2026 Deutschland", "Jahresübersicht 2026 Österreich"]);
    const march = (panel: Element) => [...panel.querySelectorAll("tbody tr")][2].querySelectorAll("td")[5].textContent;
    expect(years.map(march)).toEqual([euro("152,00 €"), euro("200,00 €")]);
  });

  it("reloads the document when the receipt upload announces new data", async () => {
    prefersReducedMotion(true);
    const { container, storage } = await renderWorkArea("dashboard", salesMonth());
    const changed = JSON.parse(storage.getItem(TEST_KEY)!) as AppData;
    writeAppData(storage, { ...changed, receipts: [...changed.receipts, receipt({ id: "neu", grossAmount: 5, status: "new" })] }, TEST_KEY);
    await act(async () => window.dispatchEvent(new CustomEvent(RECEIPT_UPLOAD_EVENT, { detail: { receiptId: "neu", periodId: "2026-03" } })));
    expect(tileValue(container, "Offene Belege")).toBe("1");
  });
});

describe("UStVA view", () => {
  it("shows the form figures of the German profile", async () => {
    const { container } = await renderWorkArea("ustva", salesMonth());
    const rows = [...container.querySelectorAll(".wa-input-aid tbody tr")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent),
    );
    expect(rows).toEqual([
      ["Kz 86", "steuerpflichtige Umsätze zum Steuersatz von 7 %", euro("1.000,00 €")],
      ["Kz 81", "steuerpflichtige Umsätze zum Steuersatz von 19 %", euro("1.000,00 €")],
      ["Kz 66", "abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer", euro("38,00 €")],
    ]);
    expect(container.textContent).toContain("UStVA-Eingabehilfe");
    expect(container.textContent).toContain("Bitte Werte vor Übermittlung in Mein ELSTER prüfen. Dieses Tool ersetzt keine Steuerberatung.");
    expect(tileValue(container, "Umsatz 19 % netto")).toBe(euro("1.000,00 €"));
    expect(tileValue(container, "Umsatzsteuer 7 %")).toBe(euro("70,00 €"));
    expect(tileValue(container, "Zahllast")).toBe(euro("222,00 €"));
  });

  it("shows the rate table for an Austrian business, with FinanzOnline named", async () => {
    const data = monthDocument({
      profile: { country: "AT" },
      sales: [sale("2026-03", {}, { id: "at", vatBreakdown: [{ vatRate: 20, net: 100, vat: 20, gross: 120 }, { vatRate: 10, net: 50, vat: 5, gross: 55 }] })],
    });
    const { container } = await renderWorkArea("ustva", data);
    expect(container.textContent).toContain("UVA-Eingabehilfe");
    const rows = [...container.querySelectorAll(".wa-input-aid tbody tr")].map((row) => row.textContent);
    expect(rows).toEqual([
      `20 %${euro("100,00 €")}${euro("20,00 €")}`,
      `10 %${euro("50,00 €")}${euro("5,00 €")}`,
      `VorsteuerBelege und manuelle Bankbuchungen${euro("0,00 €")}`,
    ]);
    expect(container.textContent).toContain("Bitte Werte vor Übermittlung in FinanzOnline prüfen.");
    expect(container.textContent).toContain("Lücken vor der Übernahme der Werte in Mein ELSTER hin.");
  });

  it("shows the figures of German and Austrian businesses per country in the view of all businesses, never summed", async () => {
    const data = germanAndAustrianDocument({
      sales: [
        sale("2026-03", { 19: 1190 }, { id: "de" }),
        sale("business-wiener-beisl-2026-03", {}, { id: "at", vatBreakdown: [{ vatRate: 20, net: 1000, vat: 200, gross: 1200 }] }),
      ],
      receipts: [
        receipt({ id: "r-de", grossAmount: 238, netAmount: 200, vatAmount: 38 }),
        receipt({ id: "r-at", periodId: "business-wiener-beisl-2026-03", grossAmount: 120, netAmount: 100, vatAmount: 20 }),
      ],
    });
    const { container } = await renderWorkArea("ustva", data);
    const section = (name: string) => container.querySelector<HTMLElement>(`section[aria-label="${name}"]`)!;
    const rows = (element: HTMLElement) =>
      [...element.querySelectorAll(".wa-input-aid tbody tr")].map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent));
    expect(rows(section("UStVA Deutschland"))).toEqual([
      ["Kz 86", "steuerpflichtige Umsätze zum Steuersatz von 7 %", euro("0,00 €")],
      ["Kz 81", "steuerpflichtige Umsätze zum Steuersatz von 19 %", euro("1.000,00 €")],
      ["Kz 66", "abziehbare Vorsteuerbeträge aus Rechnungen anderer Unternehmer", euro("38,00 €")],
    ]);
    expect(tileValue(section("UStVA Deutschland"), "Zahllast")).toBe(euro("152,00 €"));
    expect(rows(section("UVA Österreich"))).toEqual([
      ["20 %", euro("1.000,00 €"), euro("200,00 €")],
      ["Vorsteuer", "Belege und manuelle Bankbuchungen", euro("20,00 €")],
    ]);
    expect(tileValue(section("UVA Österreich"), "Zahllast")).toBe(euro("180,00 €"));
    // No figure of the page adds the two countries: 332,00 € would be the sum.
    expect(container.querySelectorAll(".wa-input-aid")).toHaveLength(2);
    expect(container.textContent).not.toContain(euro("332,00 €"));
    expect(container.textContent).toContain(
      "Die Betriebe in dieser Ansicht melden in Deutschland und Österreich getrennt an. Die Werte stehen deshalb je Land und werden nicht zusammengerechnet.",
    );
  });

  it("shows the export page's VAT summary per country in the view of all businesses", async () => {
    const data = germanAndAustrianDocument({
      sales: [
        sale("2026-03", { 19: 1190 }, { id: "de" }),
        sale("business-wiener-beisl-2026-03", {}, { id: "at", vatBreakdown: [{ vatRate: 20, net: 1000, vat: 200, gross: 1200 }] }),
      ],
    });
    const { container } = await renderWorkArea("export", data, "/export");
    const summaries = [...container.querySelectorAll<HTMLElement>(".ex-summary")];
    expect(summaries.map((section) => section.querySelector("h2")?.textContent)).toEqual(["UStVA-Zusammenfassung Deutschland", "UVA-Zusammenfassung Österreich"]);
    const figure = (section: HTMLElement, label: string) =>
      [...section.querySelectorAll(".ex-figure")].find((row) => row.querySelector("dt")?.textContent === label)?.querySelector("dd")?.textContent;
    expect(summaries.map((section) => figure(section, "Zahllast"))).toEqual([euro("190,00 €"), euro("200,00 €")]);
    expect(figure(summaries[1], "Kz 81")).toBeUndefined();
  });

  it("refuses to mark the month ready in the view of all businesses", async () => {
    const data = twoBusinessesDocument({ sales: [sale("2026-03", { 19: 119 }, { entryType: "month" })] });
    const withStatements = { ...data, bankTransactions: [] };
    const { container, stored } = await renderWorkArea("ustva", withStatements);
    await click(container.querySelector<HTMLInputElement>(".wa-tick input")!);
    await click(button(container, "Bereit markieren"));
    expect(container.querySelector(".wa-notice")?.textContent).toBe(
      'Monatsstatus ändern ist in "Alle Betriebe zusammen" nicht möglich. Bitte oben einen einzelnen Betrieb auswählen.',
    );
    expect(stored().periods[0].status).toBe("open");
  });

  it("refuses locking and reopening in the view of all businesses, so no month records the figures of all", async () => {
    const data = twoBusinessesDocument({ sales: [sale("2026-03", { 19: 119 })] });
    const ready = { ...data, periods: data.periods.map((period) => ({ ...period, status: "ready_for_elster" })) };
    const { container, stored } = await renderWorkArea("ustva", ready);
    await click(button(container, "Abschließen & sperren"));
    expect(container.querySelector(".wa-notice")?.textContent).toBe(
      'Monatsstatus ändern ist in "Alle Betriebe zusammen" nicht möglich. Bitte oben einen einzelnen Betrieb auswählen.',
    );
    expect(stored().periods.map((period) => period.lockedAt)).toEqual([undefined, undefined]);
    expect(stored().auditLog).toEqual([]);

    const locked = { ...data, periods: data.periods.map((period) => ({ ...period, status: "submitted", lockedAt: "2026-04-02T09:00:00.000Z" })) };
    const second = await renderWorkArea("ustva", locked);
    await click(button(second.container, "Sperre lösen"));
    await click(button(second.container, "Monat öffnen"));
    expect(second.stored().periods.map((period) => period.status)).toEqual(["submitted", "submitted"]);
    expect(second.container.querySelector(".wa-notice")?.textContent).toContain("Monatsstatus ändern ist in");
    expect(second.container.querySelector("dialog")).toBeNull();
  });
});

describe("month closing", () => {
  it("marks ready after the hints are confirmed, locks, refuses changes, reopens, and records every step", async () => {
    const { container, stored } = await renderWorkArea("closing", salesMonth());
    const ready = button(container, "Bereit markieren");
    expect(ready.disabled).toBe(true);
    expect(button(container, "Abschließen & sperren").disabled).toBe(true);
    await click(container.querySelector<HTMLInputElement>(".wa-tick input")!);
    expect(ready.disabled).toBe(false);
    await click(ready);
    expect(stored().periods[0].status).toBe("ready_for_elster");

    await click(button(container, "Abschließen & sperren"));
    expect(stored().periods[0].status).toBe("submitted");
    expect(container.textContent).toContain("Monat ist abgeschlossen und gesperrt.");
    expect(container.textContent).toContain("Der Monat ist bereits gesperrt. Korrekturen sind möglich, zeigen aber vorher eine Warnung.");

    const unlock = button(container, "Sperre lösen");
    unlock.focus();
    await click(unlock);
    const dialog = container.querySelector("dialog")!;
    expect(dialog.getAttribute("aria-label")).toBe("März 2026 wieder öffnen?");
    expect(dialog.open).toBe(true);
    expect(dialog.contains(document.activeElement)).toBe(true);
    await click(button(container, "Abbrechen"));
    expect(container.querySelector("dialog")).toBeNull();
    expect(document.activeElement).toBe(unlock);
    // Escape closes it as well and leaves the month locked.
    await click(unlock);
    await act(async () => pressEscapeIn(container.querySelector("dialog")!));
    expect(container.querySelector("dialog")).toBeNull();
    expect(document.activeElement).toBe(unlock);
    expect(stored().periods[0].status).toBe("submitted");
    await click(button(container, "Sperre lösen"));
    await click(button(container, "Monat öffnen"));
    expect(stored().periods[0]).toMatchObject({ status: "in_review" });
    expect(stored().periods[0].lockedAt).toBeUndefined();
    expect(container.querySelector<HTMLInputElement>(".wa-tick input")!.checked).toBe(false);

    const cards = [...container.querySelectorAll(".wa-history-card strong")].map((title) => title.textContent);
    expect(cards).toEqual(["Monat wieder geöffnet", "Monat abgeschlossen", "Monatstatus geändert"]);
    expect(container.querySelector(".wa-history-changes")?.textContent).toBe("Status: Abgeschlossen und gesperrt → Offen");
  });

  it("offers no marking ready while the month is locked", async () => {
    const data = setPeriodStatus(salesMonth(), "ready_for_elster");
    const locked = { ...data, periods: data.periods.map((period) => ({ ...period, status: "submitted", lockedAt: "2026-04-02T09:00:00.000Z" })) };
    const { container, stored } = await renderWorkArea("closing", locked);
    const tick = container.querySelector<HTMLInputElement>(".wa-tick input");
    if (tick) await click(tick);
    expect(button(container, "Bereit markieren").disabled).toBe(true);
    expect(stored().periods[0].status).toBe("submitted");
  });

  it("shows only the single-business notice in the view of all businesses", async () => {
    const { container } = await renderWorkArea("closing", twoBusinessesDocument());
    expect(container.querySelector("h2")?.textContent).toBe("Monatsabschluss ist in der Gesamtansicht gesperrt.");
    expect(container.textContent).toContain(
      'In "Alle Betriebe zusammen" werden Daten nur zusammengefasst angezeigt. Monate abschließen und freigeben bleibt pro Betrieb getrennt',
    );
    expect(container.querySelector(".wa-month-actions")).toBeNull();
  });

  it("says that a change was not saved when the storage is full", async () => {
    const data = setPeriodStatus(salesMonth(), "in_review");
    const { container, storage } = await renderWorkArea("closing", data);
    storage.failWrites = new Error("QuotaExceededError");
    await click(container.querySelector<HTMLInputElement>(".wa-tick input")!);
    await click(button(container, "Bereit markieren"));
    expect(container.querySelector('[role="alert"]')?.textContent).toContain("Änderung nicht gespeichert");
    expect(container.textContent).toContain("Aktueller Status: in review");
  });
});

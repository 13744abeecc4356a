// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { addBusiness, selectPeriod } from "../data/businesses";
import type { AppData, Receipt } from "../data/types";
import { CONTEXTUAL_TOUR_EVENT } from "../shell/UstvaClient";
import { allocations, booking, monthDocument, receipt, twoBusinessesDocument } from "../books/test-support/documents";
import { button, click, field, renderWorkArea, tileValue, typeInto, unmountAll } from "../shell/test-support/render";

afterEach(unmountAll);

/** A money text as the page writes it, with a non-breaking space before each euro sign. */
const money = (text: string) => text.replace(/ €/g, "\u00a0€");

const rows = (container: HTMLElement) => [...container.querySelectorAll<HTMLTableRowElement>(".rc-table tbody tr")];

/** The cells of the row whose text holds `text`, by column header. */
function rowCells(container: HTMLElement, text: string): Record<string, HTMLTableCellElement> {
  const headers = [...container.querySelectorAll(".rc-table thead th")].map((cell) => cell.textContent ?? "");
  const row = rows(container).find((candidate) => candidate.textContent?.includes(text));
  if (!row) throw new Error(`no row with "${text}"`);
  const cells = [...row.querySelectorAll("td")];
  return Object.fromEntries(headers.map((header, index) => [header, cells[index]]));
}

const texts = (element: Element | undefined, selector: string) => [...(element?.querySelectorAll(selector) ?? [])].map((part) => part.textContent);

function lockedMarch(data: AppData): AppData {
  return { ...data, periods: data.periods.map((period) => ({ ...period, status: "submitted", lockedAt: "2026-04-02T09:00:00.000Z" })) };
}

describe("receipts table", () => {
  it("names a receipt by supplier, unread mark, file name or as unnamed", async () => {
    const { container } = await renderWorkArea(
      "receipts",
      monthDocument({
        receipts: [
          receipt({ id: "r-1", grossAmount: 0, supplier: "Scan GmbH", fileName: "scan-1.jpg", note: "WERTE KONNTEN NICHT SICHER GELESEN werden" }),
          receipt({ id: "r-2", grossAmount: 12, supplier: "", fileName: "kassenbon.png" }),
          receipt({ id: "r-3", grossAmount: 12, supplier: "", invoiceNumber: " A-17 " }),
          receipt({ id: "r-4", grossAmount: 12, supplier: "Copyshop" }),
        ],
      }),
      "/belege",
    );
    const beleg = rows(container).map((row) => texts(row, "td:nth-child(2) strong, td:nth-child(2) .rc-sub"));
    expect(beleg).toEqual([
      ["Nicht ausgelesen", "scan-1.jpg"],
      ["kassenbon.png", "kassenbon.png"],
      ["Unbenannter Beleg", "Re-Nr. A-17"],
      ["Copyshop", "manuelle Eingabe"],
    ]);
    expect(rows(container).map((row) => row.querySelector("td:nth-child(3)")?.textContent)).toEqual(["-", "-", "A-17", "-"]);
    // The file mark is red for a receipt with a file name.
    expect(rows(container).map((row) => row.querySelector(".rc-file-mark")?.classList.contains("has-file"))).toEqual([true, true, false, false]);
  });

  it("adds the invoice month under a date of another month than the period, for any business", async () => {
    const onDates = (data: AppData, businessId: string) => {
      const april = selectPeriod(data, 2026, 4, businessId).data;
      const periodId = april.activePeriodId;
      return {
        ...april,
        receipts: [
          receipt({ id: "r-march", periodId, grossAmount: 10, supplier: "Vormonat", invoiceDate: "2026-03-30" }),
          receipt({ id: "r-april", periodId, grossAmount: 10, supplier: "Laufend", invoiceDate: "2026-04-02" }),
        ],
      };
    };
    const first = onDates(monthDocument(), "business-default");
    const second = onDates(addBusiness(monthDocument(), "Café Nord").data, "business-cafe-nord");
    for (const data of [first, second]) {
      const { container, unmount } = await renderWorkArea("receipts", data, "/belege");
      expect(rowCells(container, "Vormonat").Datum.textContent).toBe("30.03.2026Belegdatum: März 2026");
      expect(rowCells(container, "Laufend").Datum.textContent).toBe("02.04.2026");
      unmount();
    }
  });

  it("shows the VAT cell in its five forms", async () => {
    const split = { gross0: 5, net0: 5, vat0: 0, gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 };
    const { container } = await renderWorkArea(
      "receipts",
      monthDocument({
        receipts: [
          receipt({ id: "r-1", grossAmount: 0, supplier: "Ohne Betrag" }),
          receipt({ id: "r-2", grossAmount: 20, supplier: "Mix offen", vatRate: "mixed" }),
          receipt({ id: "r-3", grossAmount: 27.6, vatAmount: 2.6, supplier: "Mix geteilt", vatRate: "mixed", vatSplit: split }),
          receipt({ id: "r-4", grossAmount: 15, supplier: "Porto", vatRate: 0 }),
          receipt({ id: "r-5", grossAmount: 119, vatAmount: 19, supplier: "Papier", vatRate: 19 }),
        ],
      }),
      "/belege",
    );
    const vat = (supplier: string) => rowCells(container, supplier).USt;
    expect(vat("Ohne Betrag").textContent).toBe("USt fehltbitte prüfen");
    expect(vat("Mix offen").textContent).toBe("MixAufteilung offen");
    expect(texts(vat("Mix geteilt"), "strong, .rc-sub")).toEqual([money("Mix · 2,60 € USt"), money("0 %: 5,00 €"), money("7 %: 0,70 € USt"), money("19 %: 1,90 € USt")]);
    expect(vat("Mix geteilt").querySelector(".rc-vat")?.getAttribute("title")).toBe(
      money("0 %: 5,00 € brutto · 7 %: 10,70 € brutto, 0,70 € USt · 19 %: 11,90 € brutto, 1,90 € USt"),
    );
    expect(vat("Porto").textContent).toBe("0 %ohne USt");
    expect(vat("Papier").textContent).toBe(money("19 %19,00 € USt"));
  });

  it("offers booking, viewing and the private toggle only where they fit", async () => {
    const { container } = await renderWorkArea(
      "receipts",
      monthDocument({
        receipts: [
          receipt({ id: "r-1", grossAmount: 50, supplier: "Privat", status: "not_deductible", fileName: "a.pdf" }),
          receipt({ id: "r-2", grossAmount: 50, supplier: "Bezahlt", bankAllocations: allocations(["b-1", 50]), attachmentId: "file-1" }),
          receipt({ id: "r-3", grossAmount: 50, supplier: "Handschrift" }),
          receipt({ id: "r-4", grossAmount: 50, supplier: "Bar", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-03T10:00:00.000Z" }),
        ],
        bookings: [booking({ id: "b-1", amount: -50 })],
      }),
      "/belege",
    );
    const actions = (supplier: string) => {
      const cells = rowCells(container, supplier);
      const [book, view] = [...cells.Aktion.querySelectorAll("button")];
      const toggle = cells.Privat.querySelector("button")!;
      return [cells.Status.textContent, book.disabled, book.title, view.disabled, toggle.textContent, toggle.title];
    };
    expect(actions("Privat")).toEqual(["Privat", true, "Eingangsrechnung buchen", false, "Privat", "Wieder geschäftlich markieren"]);
    expect(actions("Bezahlt")).toEqual(["Zugeordnet", true, "Eingangsrechnung buchen", false, "-", "Als privat ausblenden"]);
    expect(actions("Handschrift")).toEqual(["Offen", false, "Eingangsrechnung buchen", true, "-", "Als privat ausblenden"]);
    expect(actions("Bar")).toEqual(["Manuell gebucht", false, "Gebucht: Barzahlung", true, "-", "Als privat ausblenden"]);
    expect(rows(container)[0].classList.contains("rc-private")).toBe(true);
  });
});

describe("receipts page", () => {
  const month = () =>
    monthDocument({
      receipts: [
        receipt({ id: "r-1", grossAmount: 40, supplier: "Offen AG", status: "new" }),
        receipt({ id: "r-2", grossAmount: 60, supplier: "Zugeordnet KG", bankAllocations: allocations(["b-1", 60]) }),
        receipt({ id: "r-3", grossAmount: 25, supplier: "Kasse", manualPaymentMethod: "Barzahlung", manualBookedAt: "2026-03-03T10:00:00.000Z" }),
        receipt({ id: "r-4", grossAmount: 9, supplier: "Kino", status: "not_deductible" }),
        receipt({ id: "r-5", grossAmount: 30, supplier: "Gemischt OHG", vatRate: "mixed", status: "new" }),
      ],
      bookings: [booking({ id: "b-1", amount: -60 }), booking({ id: "b-2", amount: -80, bookingText: "Lastschrift" }), booking({ id: "b-3", amount: -0.5 })],
    });

  it("shows the header, tiles and filter counts of the month", async () => {
    const { container } = await renderWorkArea("receipts", month(), "/belege");
    expect(container.querySelector("h1")?.textContent).toBe("Belege und Rechnungen");
    expect(
      [...container.querySelectorAll("[data-contextual-tour]")].map((element) => element.getAttribute("data-contextual-tour")),
    ).toEqual(["receipts-header", "receipts-upload", "receipts-einvoice", "receipts-folder", "receipts-filters", "receipts-table"]);
    expect(["Belege im Monat", "Noch ohne Kontoauszug", "Bereits zugeordnet", "Offene Abbuchungen"].map((label) => tileValue(container, label))).toEqual([
      "5",
      "2",
      "1",
      // b-2 and the fee of 0,50 € without receipt: open on the bank page too.
      "2",
    ]);
    expect(container.querySelector('[aria-label="Noch ohne Kontoauszug"]')?.classList.contains("wa-tone-tomato")).toBe(true);
    expect([...container.querySelectorAll(".rc-filter")].map((element) => element.textContent)).toEqual([
      "Alle Belege5",
      "Offen2",
      "Zugeordnet1",
      "Manuell gebucht1",
      "Privat1",
    ]);
    await click(button(container, "Manuell gebucht1"));
    expect(rows(container).map((row) => [row.querySelector("td")?.textContent, row.querySelector("strong")?.textContent])).toEqual([["Manuell gebucht", "Kasse"]]);
  });

  it("opens with the closing filter of the address and drops its notice with a state filter", async () => {
    const mixed = await renderWorkArea("receipts", month(), "/belege?issue=mixed");
    const notice = () => mixed.container.querySelector(".rc-closing-filter span")?.textContent;
    expect(notice()).toBe("Abschlussfilter aktiv: Es werden nur gemischte Belege ohne abgeschlossene fachliche Prüfung oder vollständige Steueraufteilung gezeigt.");
    expect(mixed.container.querySelector('.rc-filter[aria-pressed="true"]')?.textContent).toBe("Alle Belege5");
    expect(rows(mixed.container)).toHaveLength(1);
    await click(button(mixed.container, "Offen2"));
    expect(notice()).toBeUndefined();
    expect(rows(mixed.container)).toHaveLength(2);
    mixed.unmount();

    const unlinked = await renderWorkArea("receipts", month(), "/belege?issue=unlinked");
    expect(unlinked.container.querySelector(".rc-closing-filter span")?.textContent).toBe(
      "Abschlussfilter aktiv: Es werden nur noch nicht anderweitig gebuchte Belege ohne vollständige Bankzuordnung gezeigt.",
    );
    await click(button(unlinked.container, "Filter aufheben"));
    expect(rows(unlinked.container)).toHaveLength(5);
    unlinked.unmount();

    const privateOnly = await renderWorkArea("receipts", month(), "/belege?status=private");
    expect(rows(privateOnly.container).map((row) => row.querySelector("strong")?.textContent)).toEqual(["Kino"]);
  });

  it("searches with a hit column and says how many were found, or that none fit", async () => {
    const { container } = await renderWorkArea("receipts", month(), "/belege");
    const help = () => container.querySelector(".rc-search-help")?.textContent;
    expect(help()).toBe("Exakte Treffer stehen oben, ähnliche Schreibweisen und Teiltreffer folgen nach Trefferstärke.");
    await typeInto(field(container, "Suche in Belegen"), "Kasse");
    expect(help()).toBe("Exakte Treffer stehen oben, ähnliche Schreibweisen und Teiltreffer folgen nach Trefferstärke. 1 Treffer im aktiven Monat.");
    expect(container.querySelector(".rc-table thead th")?.textContent).toBe("Treffer");
    expect(texts(rows(container)[0].querySelector(".rc-hit")!, ":scope > *")).toEqual(["Suche 100 %", "Kasse"]);
    await typeInto(field(container, "Suche in Belegen"), "Zeppelin");
    expect(container.querySelector(".rc-empty")?.textContent).toBe(
      "Kein Beleg passt zur aktuellen Suche. Probiere Lieferant, Rechnungsnummer, Betrag, Status oder Dateiname.",
    );
  });

  it("names an empty month and an empty filter", async () => {
    const empty = await renderWorkArea("receipts", monthDocument(), "/belege");
    expect(empty.container.querySelector(".rc-empty")?.textContent).toBe("Noch keine Belege im aktiven Monat vorhanden.");
    empty.unmount();
    const onlyOpen = await renderWorkArea("receipts", monthDocument({ receipts: [receipt({ id: "r-1", grossAmount: 5, status: "new" })] }), "/belege?status=private");
    expect(onlyOpen.container.querySelector(".rc-empty")?.textContent).toBe("In diesem Filter gibt es aktuell keine Belege.");
  });

  it("sends the tour event from Hilfe", async () => {
    const { container } = await renderWorkArea("receipts", month(), "/belege");
    const areas: unknown[] = [];
    const listen = (event: Event) => areas.push((event as CustomEvent).detail);
    window.addEventListener(CONTEXTUAL_TOUR_EVENT, listen);
    await click(button(container, "Hilfe"));
    window.removeEventListener(CONTEXTUAL_TOUR_EVENT, listen);
    expect(areas).toEqual([{ area: "receipts" }]);
    expect(button(container, "Hilfe").title).toBe("Beleg-Tour starten");
  });

  it("shows the single-business notice in the view of all businesses", async () => {
    const { container } = await renderWorkArea("receipts", twoBusinessesDocument(), "/belege");
    expect(container.querySelector(".wa-business-only h2")?.textContent).toBe("Belege ist in der Gesamtansicht gesperrt.");
    expect(container.querySelector(".rc-page")).toBeNull();
  });

  it("refuses every change in a locked month with the guard's text on all message lines", async () => {
    const stored = receipt({ id: "r-1", grossAmount: 40, supplier: "Offen AG", status: "new", bankAllocations: allocations(["b-1", 20]) });
    const data = lockedMarch(monthDocument({ receipts: [stored], bookings: [booking({ id: "b-1", amount: -80 })] }));
    const { container, stored: storedData } = await renderWorkArea("receipts", data, "/belege");
    const refusals: string[] = [];
    const areaMessage = () => container.querySelector(".rc-area-message")?.textContent;
    const actionButtons = () => rowCells(container, "Offen AG").Aktion.querySelectorAll("button");

    await click(rowCells(container, "Offen AG").Privat.querySelector("button")!);
    refusals.push(areaMessage()!);
    await click(actionButtons()[3]);
    refusals.push(areaMessage()!);
    await click(actionButtons()[0]);
    await click(button(container, "Buchen"));
    refusals.push(areaMessage()!);
    await click(button(container, "Abbrechen"));
    await click(actionButtons()[2]);
    await click(button(container, "Zuordnung lösen"));
    refusals.push(container.querySelector(".rc-editor-message")?.textContent ?? "");
    await click(button(container, "Änderungen speichern"));
    refusals.push(container.querySelector(".rc-editor-message")?.textContent ?? "");

    const guard = (action: string) => `${action} ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.`;
    expect(refusals).toEqual([
      guard("Beleg als privat markieren"),
      guard("Beleg löschen"),
      guard("Eingangsrechnung manuell buchen"),
      guard("Bankzuordnung vom Beleg lösen"),
      guard("Beleg bearbeiten"),
    ]);
    expect(storedData().receipts).toEqual([stored]);
  });
});

describe("receipt editor", () => {
  const linked: Receipt = receipt({
    id: "r-1",
    grossAmount: 22.6,
    netAmount: 20,
    vatAmount: 2.6,
    vatRate: "mixed",
    vatSplit: { gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 },
    supplier: "Markt",
    invoiceNumber: "M-1",
    fileName: "markt.pdf",
    bankTransactionId: "b-1",
  });

  const checkRows = (container: HTMLElement) =>
    [...container.querySelectorAll(".rc-check-row")].map((row) => [row.querySelector(".rc-check-label")?.textContent, row.querySelector(".rc-check-value")?.textContent, row.getAttribute("data-state")]);

  it("shows a mixed receipt's split and a passing pre-save check", async () => {
    const { container } = await renderWorkArea(
      "receipts",
      monthDocument({ receipts: [linked], bookings: [booking({ id: "b-1", amount: -22.6, bookingText: "Markt Kartenzahlung" })] }),
      "/belege",
    );
    await click(rowCells(container, "Markt").Aktion.querySelectorAll("button")[2]);
    expect(container.querySelector("#beleg-formular h2")?.textContent).toBe("Eingangsrechnung bearbeiten");
    expect(container.querySelector(".rc-editor-message")?.textContent).toBe("Beleg geladen. Werte korrigieren und danach speichern.");
    expect(field(container, "Brutto 7 %").value).toBe("10,70");
    expect(texts(container.querySelector(".rc-editor")!, ".rc-split-line")).toEqual([
      money("0 % Anteil: 0,00 €"),
      money("7 % Anteil: 10,00 € netto + 0,70 € USt = 10,70 €"),
      money("19 % Anteil: 10,00 € netto + 1,90 € USt = 11,90 €"),
    ]);
    expect(container.querySelector(".rc-check .wa-badge")?.textContent).toBe("manuell bestätigt");
    expect(checkRows(container)).toEqual([
      ["Quelle", "markt.pdf", "fine"],
      ["Pflichtfelder", "Lieferant, Datum und Brutto vorhanden", "fine"],
      ["Rechnungsnummer", "M-1", "fine"],
      ["Steuersatz", "gemischt, bitte prüfen", "neutral"],
      ["Steuerrechnung", money("20,00 € + 2,60 € = 22,60 €"), "fine"],
      ["Bankabgleich", "Belegsumme passt zur Bankbuchung", "fine"],
    ]);
    expect(container.querySelector(".rc-link")?.textContent).toContain("Ältere Vollzuordnung");
  });

  it("opens an unread file's placeholder with supplier, date and amounts empty, and saves nothing unsure", async () => {
    const placeholder = receipt({
      id: "r-unread",
      source: "upload",
      supplier: "Nicht ausgelesen",
      invoiceDate: "2026-03-31",
      grossAmount: 0,
      vatRate: 0,
      fileName: "foto.jpg",
      status: "new",
    });
    const { container, stored } = await renderWorkArea("receipts", monthDocument({ receipts: [placeholder] }), "/belege");
    await click(rowCells(container, "foto.jpg").Aktion.querySelectorAll("button")[2]);
    expect([field(container, "Lieferant").value, field(container, "Rechnungsdatum").value, field(container, "Betrag brutto").value]).toEqual(["", "", ""]);
    expect(container.querySelector(".rc-warning-labels")?.textContent).toBe("Nicht lesbar · Werte bitte manuell prüfen");
    // Empty figures add up to nothing: the check before saving confirms none of them.
    expect(container.querySelector(".rc-check .wa-badge")?.textContent).toBe("noch prüfen");
    expect(checkRows(container).find(([label]) => label === "Steuerrechnung")?.[2]).toBe("neutral");
    await click(button(container, "Änderungen speichern"));
    expect(container.querySelector(".rc-editor-message")?.textContent).toBe("Bitte mindestens Lieferant, Rechnungsdatum und Bruttobetrag erfassen.");
    expect(stored().receipts).toEqual([placeholder]);
  });

  it("checks a new receipt typed in by hand and names what is missing", async () => {
    const { container, stored } = await renderWorkArea("receipts", monthDocument({ receipts: [linked] }), "/belege");
    await click(button(container, "+ Manuell erfassen"));
    expect(container.querySelector("#beleg-formular .wa-eyebrow")?.textContent).toBe("Neuer Beleg");
    expect(container.querySelector(".rc-check")).toBeNull();
    await typeInto(field(container, "Betrag brutto"), "abc");
    await typeInto(field(container, "Lieferant"), "Markt");
    expect(checkRows(container)).toEqual([
      ["Quelle", "manuelle Eingabe", "neutral"],
      ["Pflichtfelder", "Lieferant, Datum oder Brutto fehlt", "problem"],
      ["Rechnungsnummer", "optional nicht erkannt", "neutral"],
      ["Steuersatz", "19 %", "fine"],
      ["Steuerrechnung", money("0,00 € + 0,00 € = 0,00 €"), "neutral"],
      ["Bankabgleich", "keine Bankbuchung verknüpft", "neutral"],
    ]);
    await click(button(container, "Beleg speichern"));
    expect(container.querySelector(".rc-editor-message")?.textContent).toBe("Bitte mindestens Lieferant, Rechnungsdatum und Bruttobetrag erfassen.");
    expect(container.querySelector(".rc-editor-message")?.classList.contains("wa-alert")).toBe(true);
    expect(stored().receipts).toHaveLength(1);

    await typeInto(field(container, "Rechnungsdatum"), "2026-03-05");
    await click(button(container, "Mix"));
    await typeInto(field(container, "Brutto 19 %"), "119");
    await typeInto(field(container, "Brutto 7 %"), "10,70");
    await click(button(container, "Beleg speichern"));
    expect(container.querySelector("#beleg-formular")).toBeNull();
    expect(stored().receipts[0]).toMatchObject({ supplier: "Markt", grossAmount: 129.7, netAmount: 110, vatAmount: 19.7, vatRate: "mixed", status: "checked" });
  });
});

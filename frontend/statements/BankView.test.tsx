// @vitest-environment jsdom
import { act } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { dispatchPeriodSelection } from "../data/periods";
import type { AppData } from "../data/types";
import { booking, monthDocument } from "../books/test-support/documents";
import { button, click, renderWorkArea, unmountAll } from "../shell/test-support/render";
import { StatementImportCard } from "./StatementImportCard";

afterEach(() => unmountAll());

function lockedMarch(): AppData {
  const data = monthDocument({
    bookings: [booking({ id: "out", amount: -40, bookingText: "Druckerei Weber" }), booking({ id: "in", amount: 250, bookingText: "Kundenzahlung" })],
  });
  return { ...data, periods: data.periods.map((period) => ({ ...period, status: "submitted", lockedAt: "2026-04-02T08:00:00.000Z" })) };
}

describe("bank statements page", () => {
  it("keeps a locked month's bookings when the month is switched while the delete-all dialog is open", async () => {
    const { container, stored } = await renderWorkArea("bank", lockedMarch(), "/kontoauszuege?status=all");
    await click(button(container, "Alle Buchungen löschen"));
    const dialog = container.querySelector("dialog")!;
    expect(dialog.getAttribute("aria-label")).toBe("Alle Buchungen von März 2026 löschen?");
    expect(dialog.textContent).toContain("2 Bankbuchung(en) dieses Monats werden gelöscht.");
    await act(async () => dispatchPeriodSelection({ year: 2026, month: 4, businessId: stored().activeBusinessId }));
    await click(button(container, "Alle löschen"));
    expect(stored().bankTransactions.map((item) => item.id)).toEqual(["out", "in"]);
    expect(container.textContent).toContain("Alle Buchungen löschen ist nicht möglich, solange März 2026 abgeschlossen ist.");
  });

  it("asks before ignoring all incoming bookings; Abbrechen changes nothing", async () => {
    const data = monthDocument({ bookings: [booking({ id: "in", amount: 250, bookingText: "Kundenzahlung" }), booking({ id: "in2", amount: 19.5, bookingText: "Trinkgeld" })] });
    const { container, stored } = await renderWorkArea("bank", data, "/kontoauszuege?direction=incoming&status=all");
    await click(button(container, "Alle Buchungen ignorieren"));
    expect(container.querySelector("dialog")?.textContent).toContain("2 Eingangsbuchung(en) über zusammen 269,50\u00a0€");
    await click(button(container, "Abbrechen"));
    expect(stored().bankTransactions.every((item) => item.status === "new")).toBe(true);
    await click(button(container, "Alle Buchungen ignorieren"));
    await click(button(container, "Alle ignorieren"));
    expect(stored().bankTransactions.every((item) => item.status === "ignored")).toBe(true);
    expect(container.textContent).toContain("2 Eingangsbuchung(en) wurden ignoriert.");
    expect(container.querySelector('[role="tab"][aria-selected="true"]')?.textContent).toBe("Ignoriert 2");
  });

  it("groups the thousands of the counts it shows", async () => {
    const bookings = Array.from({ length: 1_001 }, (_, index) => booking({ id: `out-${index}`, amount: -(index + 1), bookingText: `Lastschrift ${index}` }));
    const { container } = await renderWorkArea("bank", monthDocument({ bookings }), "/kontoauszuege?status=all");
    expect(button(container, "Ausgang 1.001")).toBeTruthy();
    expect(container.querySelector('[role="tab"][aria-selected="true"]')?.textContent).toBe("Alle 1.001");

    const card = renderToStaticMarkup(
      <StatementImportCard
        fileName="umsaetze.csv"
        busy={false}
        step=""
        line=""
        status={{ id: "statement-import-1", fileName: "umsaetze.csv", status: "done", acceptedAt: "2026-03-20T09:00:00.000Z", message: "", rowCount: 99_779 }}
        permission="denied"
        onAllow={() => undefined}
        onConfirm={() => undefined}
      />,
    );
    expect(card).toContain("99.779 Buchungen");
  });

  it("warns on each row dated outside the month it is kept in", async () => {
    const bookings = [
      booking({ id: "b-march", amount: -10, date: "2026-03-03", bookingText: "Bäckerei" }),
      booking({ id: "b-2018", amount: -240, date: "2018-11-14", bookingText: "Versicherung" }),
      booking({ id: "b-nodate", amount: -5, date: "", bookingText: "Gebühr" }),
    ];
    const { container } = await renderWorkArea("bank", monthDocument({ bookings }), "/kontoauszuege?status=all");
    const warnings = [...container.querySelectorAll("tr.bk-row[data-booking-id]")].map((row) => [
      row.getAttribute("data-booking-id"),
      row.querySelector(".bk-date-warning")?.textContent ?? null,
    ]);
    expect(warnings).toEqual([
      ["b-march", null],
      ["b-2018", "Datum außerhalb von März 2026"],
      ["b-nodate", null],
    ]);
  });

  it("refuses row actions in a locked month with the guard's text", async () => {
    const { container, stored } = await renderWorkArea("bank", lockedMarch(), "/kontoauszuege?status=all");
    await click(container.querySelector<HTMLButtonElement>('button[title="Privat ausblenden"]')!);
    expect(stored().bankTransactions.every((item) => item.status !== "ignored")).toBe(true);
    expect(container.textContent).toContain(
      "Bankbewegung als privat ausblenden ist nicht möglich, solange März 2026 abgeschlossen ist. Bitte im Monatsabschluss zuerst die Sperre lösen.",
    );
  });

  it("draws a long month's reconciliation around the viewport and counts every booking", async () => {
    const bookings = Array.from({ length: 120 }, (_, index) => booking({ id: `out-${index}`, amount: -(10 + index), bookingText: `Lastschrift ${index}` }));
    const { container } = await renderWorkArea("bank", monthDocument({ bookings }), "/kontoauszuege?status=all");
    const table = container.querySelector(".bk-recon-table")!;
    expect(table.getAttribute("aria-rowcount")).toBe("121");
    expect(table.querySelectorAll("tbody tr[data-booking-id]").length).toBeLessThan(60);
    expect(container.querySelector(".bk-recon-tiles")?.textContent).toContain("Ohne Beleg120");
  });
});

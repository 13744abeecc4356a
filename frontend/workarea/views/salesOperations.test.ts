import { describe, expect, it, vi } from "vitest";
import type { AppData } from "../../data/types";
import { emptySalesForm, type SalesForm } from "../frame";
import { workAreaScope } from "../scope";
import { monthDocument } from "../test-support/documents";
import { createSalesOperations } from "./salesOperations";

function harness(start: AppData, fields: Partial<SalesForm>, locked = false) {
  let data = start;
  const scope = workAreaScope(start);
  const state = { form: { ...emptySalesForm(scope.activePeriod, scope.taxProfile), ...fields }, grossError: "", guarded: [] as Array<[string, readonly string[] | undefined]> };
  const selectPeriod = vi.fn();
  const operations = createSalesOperations({
    data,
    activePeriod: scope.activePeriod,
    taxProfile: scope.taxProfile,
    form: state.form,
    change(update) {
      data = update(data);
      return true;
    },
    requireEditablePeriod(action, others) {
      state.guarded.push([action, others]);
      return !locked;
    },
    setSalesForm: (form) => (state.form = form),
    setGrossError: (text) => (state.grossError = text),
    scrollToForm: () => undefined,
    selectPeriod,
  });
  return { operations, state, selectPeriod, data: () => data };
}

describe("sales operations", () => {
  it("refuses an unreadable amount after the guard, with the field's message and no change", () => {
    const start = monthDocument();
    const sales = harness(start, { gross: "zwölf", date: "2026-03-31" });
    sales.operations.save();
    expect(sales.state.guarded).toEqual([["Umsatz speichern", ["2026-03"]]]);
    expect(sales.state.grossError).toBe("Bitte einen gültigen Bruttobetrag eingeben.");
    expect(sales.data()).toBe(start);
  });

  it("a locked month a sale would go to stops it before anything is read", () => {
    const start = monthDocument();
    const sales = harness(start, { gross: "119,00", date: "2026-03-31" }, true);
    sales.operations.save();
    expect(sales.state.grossError).toBe("");
    expect(sales.data()).toBe(start);
  });

  it("a sale dated in another month is stored there with its audit entry, and the header follows", () => {
    const sales = harness(monthDocument(), { gross: "119,00", date: "2026-04-10" });
    sales.operations.save();
    const saved = sales.data().salesEntries;
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ totalGross: 119, totalNet: 100, totalVat: 19 });
    expect(sales.data().auditLog[0]?.entityId).toBe(saved[0].id);
    expect(sales.selectPeriod).toHaveBeenCalledWith(expect.objectContaining({ year: 2026, month: 4 }));
    expect(sales.state.form.gross).toBe("");
    expect(sales.state.form.date).toBe("2026-04-30");
  });
});

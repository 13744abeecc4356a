import { describe, expect, it } from "vitest";
import type { AppData } from "../data/types";
import { emptyInvoicingData } from "../invoicing/types";
import type { MessageLine } from "../workarea/frame";
import type { BankFilters } from "../workarea/lists";
import { workAreaScope } from "../workarea/scope";
import { booking, monthDocument } from "../workarea/test-support/documents";
import type { IgnoreIncomingConfirmation } from "./bankRules";
import { createMonthBookingOperations, type DeleteAllConfirmation, type MonthBookingContext } from "./monthBookingOperations";

function harness(start: AppData, drawerBookingId = "") {
  let data = start;
  const state = {
    deleteAll: null as DeleteAllConfirmation | null,
    ignore: null as IgnoreIncomingConfirmation | null,
    messages: [] as Array<[MessageLine, string]>,
    filters: { direction: "outgoing", status: "all", search: "", issue: null } as BankFilters,
    drawerClosed: false,
    assignClosedFor: [] as readonly string[],
  };
  // Each call sees the page as it is after the calls before it, as each render does.
  const operations = () => {
    const scope = workAreaScope(data);
    const context: MonthBookingContext = {
      scope,
      data: () => data,
      change(update) {
        data = update(data);
        return true;
      },
      requireEditablePeriod: () => true,
      setMessage: (line, text) => state.messages.push([line, text]),
      deleteAllConfirmation: state.deleteAll,
      setDeleteAllConfirmation: (next) => (state.deleteAll = next),
      ignoreIncomingConfirmation: state.ignore,
      setIgnoreIncomingConfirmation: (next) => (state.ignore = next),
      invoicing: emptyInvoicingData(),
      storeInvoicingData: () => undefined,
      closeAssignFormForDeletedBookings: (ids) => (state.assignClosedFor = ids),
      incomingDrawerBookingId: () => drawerBookingId,
      closeIncomingDrawer: () => (state.drawerClosed = true),
      setBankFilters: (update) => (state.filters = update(state.filters)),
    };
    return createMonthBookingOperations(context);
  };
  return { operations, state, data: () => data };
}

const month = () =>
  monthDocument({
    bookings: [booking({ id: "out", amount: -40 }), booking({ id: "in", amount: 250.1 }), booking({ id: "in2", amount: 19.45 })],
  });

describe("operations on every booking of the month", () => {
  it("ignoring all incoming bookings asks with their sum, then ignores them, closes the drawer on one and shows them", () => {
    const bank = harness(month(), "in2");
    bank.operations().openIgnoreIncoming();
    expect(bank.state.ignore).toEqual({ periodId: "2026-03", periodLabel: "März 2026", count: 2, total: 269.55 });
    bank.operations().confirmIgnoreIncoming();
    expect(bank.state.ignore).toBeNull();
    expect(bank.data().bankTransactions.map((item) => item.status)).toEqual(["receipt_missing", "ignored", "ignored"]);
    expect(bank.state.drawerClosed).toBe(true);
    expect(bank.state.filters).toMatchObject({ direction: "incoming", status: "ignored" });
    expect(bank.state.messages).toEqual([["statements", "2 Eingangsbuchung(en) wurden ignoriert."]]);
  });

  it("deleting all bookings removes the month's bookings and frees the receipt form that held one", () => {
    const bank = harness(month());
    bank.operations().openDeleteAll();
    expect(bank.state.deleteAll).toEqual({ periodId: "2026-03", periodLabel: "März 2026", count: 3 });
    bank.operations().confirmDeleteAll();
    expect(bank.data().bankTransactions).toEqual([]);
    expect(bank.state.assignClosedFor).toEqual(["out", "in", "in2"]);
    expect(bank.state.messages).toEqual([["statements", "3 Kontoauszug-Buchung(en) wurden gelöscht."]]);
  });
});

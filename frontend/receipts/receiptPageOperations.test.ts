import { describe, expect, it } from "vitest";
import type { AppData } from "../data/types";
import { initialReceiptWorkState, type MessageLine } from "../workarea/frame";
import { monthDocument, receipt } from "../workarea/test-support/documents";
import type { ManualBookingState } from "./ManualBookingDrawer";
import { createReceiptPageOperations } from "./receiptPageOperations";

function harness(start: AppData, booking: ManualBookingState | null, locked = false) {
  let data = start;
  const state = { booking, messages: [] as Array<[MessageLine, string]>, guarded: [] as string[] };
  const operations = createReceiptPageOperations({
    data,
    editor: initialReceiptWorkState().editor,
    booking,
    change(update) {
      data = update(data);
      return true;
    },
    requireEditablePeriod(action) {
      state.guarded.push(action);
      return !locked;
    },
    setMessage: (line, text) => state.messages.push([line, text]),
    closeEditor: () => undefined,
    updateEditorForm: () => undefined,
    setEditorWarnings: () => undefined,
    setBooking: (next) => (state.booking = next),
  });
  return { operations, state, data: () => data };
}

const withReceipt = () => monthDocument({ receipts: [receipt({ id: "r1", grossAmount: 23.8, supplier: "Bäckerei Huber", status: "open" })] });

describe("receipt page operations", () => {
  it("books a receipt without the bank: audit entry, message, drawer closed", () => {
    const page = harness(withReceipt(), { receiptId: "r1", method: "Barzahlung", note: "" });
    page.operations.book();
    expect(page.data().receipts[0].manualPaymentMethod).toBe("Barzahlung");
    expect(page.data().auditLog[0]?.entityId).toBe("r1");
    expect(page.state.messages).toEqual([["receiptMatching", "Beleg wurde als Barzahlung gebucht."]]);
    expect(page.state.booking).toBeNull();
  });

  it("a locked month keeps the receipt unbooked and the drawer open", () => {
    const start = withReceipt();
    const booking = { receiptId: "r1", method: "Barzahlung", note: "" };
    const page = harness(start, booking, true);
    page.operations.book();
    page.operations.remove("r1");
    expect(page.state.guarded).toEqual(["Eingangsrechnung manuell buchen", "Beleg löschen"]);
    expect(page.data()).toBe(start);
    expect(page.state.booking).toBe(booking);
    expect(page.state.messages).toEqual([]);
  });
});

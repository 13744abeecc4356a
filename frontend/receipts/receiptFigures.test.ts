import { describe, expect, it } from "vitest";
import { booking, receipt } from "../books/test-support/documents";
import { editorFigures, type ReceiptEditorFields } from "./receiptEditing";
import { openableMediaType, originalKind, receiptDateLines, receiptPreSaveCheck } from "./receiptFigures";
import { emptyReceiptForm } from "./receiptWork";

const form = (fields: Partial<ReceiptEditorFields>): ReceiptEditorFields => ({ ...emptyReceiptForm(), supplier: "Lager", date: "2026-03-04", ...fields });

describe("pre-save check", () => {
  const bookings = [booking({ id: "b-1", amount: -100 })];
  const others = [receipt({ id: "r-other", grossAmount: 30, bankTransactionId: "b-1" }), receipt({ id: "r-edited", grossAmount: 70, bankTransactionId: "b-1" })];
  const check = (fields: Partial<ReceiptEditorFields>, editedId = "") => {
    const typed = form(fields);
    return receiptPreSaveCheck(typed, editorFigures(typed), bookings, others, editedId);
  };
  const bank = (result: ReturnType<typeof check>) => result.rows.find((row) => row.label === "Bankabgleich");

  it("leaves a receipt whose typed amounts do not add up open for review", () => {
    const result = check({ vatRate: "mixed", gross: "50,00", net: "20,00", vat: "3,80" });
    expect([result.status, result.badge, result.text]).toEqual(["new", "noch prüfen", "Dieser Beleg bleibt zur Prüfung offen und zählt noch nicht zur Vorsteuer."]);
    expect(result.rows.find((row) => row.label === "Steuerrechnung")?.state).toBe("problem");
  });

  it.each<[string, Partial<ReceiptEditorFields>]>([
    ["an unread file's placeholder", { supplier: "Nicht ausgelesen", date: "2026-03-31", gross: "", net: "", vat: "", vatRate: "0", fileName: "scan-1.jpg" }],
    ["a form with a gross of 0", { gross: "0,00" }],
  ])("confirms nothing without figures: %s", (_case, fields) => {
    const result = check(fields);
    expect([result.status, result.badge]).toEqual(["new", "noch prüfen"]);
    expect(result.rows.find((row) => row.label === "Steuerrechnung")?.state).toBe("neutral");
  });

  it.each([
    ["the edited receipt's own part is replaced by the form", { gross: "70,00", bankTransactionId: "b-1" }, "r-edited", "Belegsumme passt zur Bankbuchung", "fine"],
    ["within 1 EUR the sum fits", { gross: "70,90", bankTransactionId: "b-1" }, "r-edited", "Belegsumme passt zur Bankbuchung", "fine"],
    ["a new receipt adds to the linked ones", { gross: "70,00", bankTransactionId: "b-1" }, "", "Rest/Differenz 70,00\u00a0€", "problem"],
    ["a booking not in view counts as none", { gross: "70,00", bankTransactionId: "b-gone" }, "", "keine Bankbuchung verknüpft", "neutral"],
  ])("bank row: %s", (_case, fields, editedId, value, state) => {
    expect(bank(check(fields, editedId))).toEqual({ label: "Bankabgleich", value, state });
  });
});

describe("stored originals", () => {
  it.each([
    [{ fileName: "foto.WEBP", mimeType: "", dataUrl: "asset" }, "image", "image/webp"],
    [{ fileName: "scan", mimeType: "", dataUrl: "data:image/jpeg;base64,AAAA" }, "image", "image/jpeg"],
    [{ fileName: "scan", mimeType: "", dataUrl: "data:image/svg+xml;base64,AAAA" }, "image", null],
    [{ fileName: "logo.svg", mimeType: "image/svg+xml", dataUrl: "asset" }, "image", null],
    [{ fileName: "rechnung.pdf", mimeType: "", dataUrl: "asset" }, "pdf", "application/pdf"],
    [{ fileName: "rechnung", mimeType: "application/pdf", dataUrl: "asset" }, "pdf", "application/pdf"],
    [{ fileName: "vertrag.docx", mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document", dataUrl: "asset" }, "other", null],
    [{ fileName: "seite.html", mimeType: "text/html", dataUrl: "asset" }, "other", null],
  ])("%o is previewed as %s and opens in a tab as %s", (file, kind, openable) => {
    expect(originalKind(file)).toBe(kind);
    expect(openableMediaType(file)).toBe(openable);
  });
});

describe("the date cell of a receipt", () => {
  const periods = [{ id: "period-2026-03", year: 2026, month: 3 }];
  it.each<[string, { date: string; otherMonth?: string }]>([
    ["2026-03-04", { date: "04.03.2026" }],
    ["2026-02-27", { date: "27.02.2026", otherMonth: "Belegdatum: Februar 2026" }],
    ["2026-02-10T09:00:00.000Z", { date: "10.02.2026", otherMonth: "Belegdatum: Februar 2026" }],
    // A day that does not exist names no month.
    ["2026-02-30", { date: "2026-02-30" }],
  ])("%s", (invoiceDate, expected) => {
    expect(receiptDateLines({ invoiceDate, periodId: "period-2026-03" }, periods)).toEqual(expected);
  });
});

import { describe, expect, it } from "vitest";
import { memoryStore } from "../data/test-support/memoryStore";
import {
  defaultReminderTemplates,
  fillReminderTemplate,
  loadReminderTemplates,
  reminderTemplateFromText,
  saveReminderTemplates,
} from "./paymentReminders";
import type { Customer, Invoice } from "../data/invoicingTypes";

const KEY = "tolmek.rechnungsvardon.reminderTemplates.v1";

const invoice: Invoice = {
  id: "rv-inv-1",
  customerId: "rv-cust-1",
  invoiceNumber: "RE-2026-004",
  invoiceDate: "2026-03-02",
  serviceDate: "2026-03-02",
  paymentTermsDays: 14,
  status: "sent",
  note: "",
  items: [{ id: "rv-item-1", description: "Beratung", quantity: 2, unitPrice: 500, vatRate: 19 }],
};

function customer(companyName: string, contactName = ""): Customer {
  return { id: "rv-cust-1", companyName, contactName, email: "", street: "", postalCode: "", city: "", country: "Deutschland", paymentTermsDays: 14 };
}

describe("fillReminderTemplate", () => {
  it("fills every placeholder: the contact person, else the firm, else the word Kunde", () => {
    const template = "{{kontakt}} | {{kunde}} | {{rechnungsnummer}} | {{betrag}} | {{faelligkeit}}";
    expect(fillReminderTemplate(template, invoice, customer("Müller Bau GmbH", "Jana Müller"))).toBe(
      "Jana Müller | Müller Bau GmbH | RE-2026-004 | 1.190,00\u00a0€ | 16.03.2026",
    );
    expect(fillReminderTemplate(template, invoice, customer("Müller Bau GmbH"))).toBe(
      "Müller Bau GmbH | Müller Bau GmbH | RE-2026-004 | 1.190,00\u00a0€ | 16.03.2026",
    );
    expect(fillReminderTemplate(defaultReminderTemplates.friendly, invoice, undefined).split("\n")[0]).toBe("Hallo Kunde,");
    expect(fillReminderTemplate(defaultReminderTemplates.firm, invoice, undefined)).toContain("die Rechnung RE-2026-004 an Kunde über 1.190,00\u00a0€ war am 16.03.2026 fällig.");
  });

  it("gives the filled friendly default for an empty template", () => {
    expect(fillReminderTemplate("", invoice, customer("Café Sonne"))).toBe(
      fillReminderTemplate(defaultReminderTemplates.friendly, invoice, customer("Café Sonne")),
    );
  });
});

describe("reminderTemplateFromText", () => {
  it("turns the invoice's values back into placeholders; without a contact the firm becomes {{kontakt}}", () => {
    const sonne = customer("Café Sonne");
    const edited = `${fillReminderTemplate(defaultReminderTemplates.firm, invoice, sonne)}\nPS: Café Sonne, bitte bis Freitag.`;
    const template = reminderTemplateFromText(edited, invoice, sonne);
    expect(template).toContain("die Rechnung {{rechnungsnummer}} an {{kontakt}} über {{betrag}} war am {{faelligkeit}} fällig.");
    expect(template.endsWith("PS: {{kontakt}}, bitte bis Freitag.")).toBe(true);
    // Filled for another customer, the saved placeholder takes that customer's contact person.
    const other = { ...invoice, invoiceNumber: "RE-2026-009" };
    expect(fillReminderTemplate(template, other, customer("Nordwind Reisen", "Ole Berg"))).toContain("an Ole Berg über");
  });

  it("uses Kunde for an invoice without customer", () => {
    const text = fillReminderTemplate(defaultReminderTemplates.friendly, invoice, undefined);
    expect(reminderTemplateFromText(text, invoice, undefined)).toBe(defaultReminderTemplates.friendly);
  });

  it("leaves dashes alone when the invoice has no due date", () => {
    const undated = { ...invoice, invoiceDate: "" };
    expect(reminderTemplateFromText("Rechnung RE-2026-004 - bitte zahlen", undated, customer("A-Z GmbH"))).toBe(
      "Rechnung {{rechnungsnummer}} - bitte zahlen",
    );
  });
});

describe("stored reminder templates", () => {
  it.each([
    ["nothing stored", undefined, defaultReminderTemplates],
    ["text that is no JSON", "{kaputt", defaultReminderTemplates],
    ["a list", JSON.stringify(["a"]), defaultReminderTemplates],
    ["other values than texts for a tone", JSON.stringify({ friendly: 5, firm: null, final: { text: "x" } }), defaultReminderTemplates],
    ["an empty text and a text", JSON.stringify({ friendly: "", final: "Zahlen Sie {{betrag}}." }), { ...defaultReminderTemplates, friendly: "", final: "Zahlen Sie {{betrag}}." }],
  ])("%s", (_case, stored, expected) => {
    const store = memoryStore(stored === undefined ? {} : { [KEY]: stored });
    expect(loadReminderTemplates(store)).toEqual(expected);
  });

  it("writes all three tones as one JSON object, also after unreadable text", () => {
    const store = memoryStore({ [KEY]: "{kaputt" });
    const templates = { ...loadReminderTemplates(store), final: "Letzte Mahnung für {{rechnungsnummer}}" };
    saveReminderTemplates(store, templates);
    expect(JSON.parse(store.getItem(KEY)!)).toEqual({
      friendly: defaultReminderTemplates.friendly,
      firm: defaultReminderTemplates.firm,
      final: "Letzte Mahnung für {{rechnungsnummer}}",
    });
  });
});

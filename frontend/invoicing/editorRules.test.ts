import { describe, expect, it } from "vitest";
import { invoiceTotals } from "../rules/invoices";
import { formatEuro } from "../data/money";
import type { KeyValueStore } from "../data/browserStorage";
import {
  appendPlaceholder,
  applyInvoiceExtraction,
  changeVatRate,
  checkInvoice,
  checkQuote,
  loadMailTemplate,
  readProviderAnswer,
  saveBlockMessage,
  saveMailTemplate,
  shownPrice,
  switchPriceMode,
  typePrice,
  type PriceEntry,
} from "./editorRules";
import { makeCustomer } from "./invoicingRules";
import { defaultQuoteMailTemplate } from "./mailTexts";
import { customer, invoice, item, quote } from "./test-support/documentFixtures";
import type { Customer, Invoice } from "./types";

describe("prices typed net or gross", () => {
  it("reads a gross price at 19 %, keeps the gross when the rate changes, and totals to the cent", () => {
    const start = item("Menü", 1, 450);
    let entry: PriceEntry = switchPriceMode(start, "gross");
    expect(shownPrice(start, entry)).toBe("535,50");
    const typed = typePrice(start, entry, "119,00");
    entry = typed.entry;
    expect(typed.item.unitPrice).toBe(100);
    const at7 = changeVatRate(typed.item, entry, 7);
    expect(at7.vatRate).toBe(7);
    expect(at7.unitPrice).toBeCloseTo(111.2149532, 6);
    expect(shownPrice(at7, entry)).toBe("119,00");
    expect(formatEuro(invoiceTotals([at7]).net)).toBe("111,21\u00a0€");
  });

  it.each([
    ["1.234,5", 1234.5],
    ["1234.50", 1234.5],
    ["abc", 450],
    ["", 450],
  ])("a typed net price %j sets %j and stays as typed", (text, unitPrice) => {
    const typed = typePrice(item("X", 1, 450), { mode: "net" }, text);
    expect(typed.item.unitPrice).toBe(unitPrice);
    expect(shownPrice(typed.item, typed.entry)).toBe(text);
  });

  it("changes only the rate in the net mode", () => {
    expect(changeVatRate(item("X", 1, 100), { mode: "net" }, 7)).toMatchObject({ unitPrice: 100, vatRate: 7 });
    expect(changeVatRate(item("X", 1, 100), undefined, 0)).toMatchObject({ unitPrice: 100, vatRate: 0 });
  });
});

describe("checks before saving", () => {
  const draft = invoice([item("Beratung", 1, 100)], { status: "draft", invoiceNumber: "ENT-2026-1" });
  const message = (value: Invoice) => saveBlockMessage(checkInvoice(value));

  it("names the missing invoice fields in their order", () => {
    expect(message(draft)).toBeUndefined();
    expect(message({ ...draft, invoiceNumber: " ", invoiceDate: "", serviceDate: "", customerId: "", items: [], paymentTermsDays: 0 })).toBe(
      "Bitte Pflichtfelder prüfen: Rechnungsnummer, Rechnungsdatum, Leistungsdatum, Kunde, Positionen, Zahlungsziel.",
    );
    expect(message({ ...draft, paymentTermsDays: 0 })).toBe("Bitte Pflichtfelder prüfen: Zahlungsziel.");
  });

  it.each([
    ["a quantity of 0", { quantity: 0 }],
    ["a negative quantity", { quantity: -1 }],
    ["a blank description", { description: "  " }],
    ["a negative price", { unitPrice: -0.01 }],
    ["a negative rate", { vatRate: -7 }],
    ["a price that is no number", { unitPrice: Number.NaN }],
    ["a quantity that is no number", { quantity: "2" as unknown as number }],
  ])("blocks %s with Positionsdaten", (_, change) => {
    expect(message({ ...draft, items: [item("Ok", 1, 1), { ...item("Beratung", 1, 100), ...change }] })).toBe(
      "Bitte Pflichtfelder prüfen: Positionsdaten.",
    );
  });

  it("names the missing quote fields in their order", () => {
    const base = quote([item("Leistung", 1, 450)]);
    expect(saveBlockMessage(checkQuote(base))).toBeUndefined();
    expect(saveBlockMessage(checkQuote({ ...base, customerId: "", quoteNumber: "" }))).toBe("Bitte Pflichtfelder prüfen: Kunde, Angebotsnummer.");
    expect(saveBlockMessage(checkQuote({ ...base, quoteDate: "", validUntil: "", items: [] }))).toBe(
      "Bitte Pflichtfelder prüfen: Angebotsdatum, Gültig bis, Positionen.",
    );
  });
});

describe("reading provider answers", () => {
  const fallback = "Rechnung konnte nicht gelesen werden. Bitte manuell eintragen.";
  const answer = (status: number, body: string) => () => Promise.resolve(new Response(body, { status }));

  it.each([
    ["no JSON", answer(200, "<html>Fehler</html>"), fallback],
    ["an HTTP 500 without message", answer(500, "{}"), fallback],
    ["an HTTP 500 with message", answer(500, '{"ok":false,"message":"upstream timeout"}'), fallback],
    ["a refusal with message", answer(422, '{"ok":false,"message":"Datei ist leer."}'), "Datei ist leer."],
    ["ok false at HTTP 200", answer(200, '{"ok":false,"message":"Kein Empfänger gefunden."}'), "Kein Empfänger gefunden."],
    ["ok without extraction", answer(200, '{"ok":true}'), fallback],
    ["a JSON text", answer(200, '"nur Text"'), fallback],
    ["a failed request", () => Promise.reject(new TypeError("Failed to fetch")), fallback],
  ])("%s gives its message", async (_, request, text) => {
    expect(await readProviderAnswer(request, fallback)).toEqual({ ok: false, message: text });
  });

  it("gives the extraction of a successful answer", async () => {
    expect(await readProviderAnswer(answer(200, '{"ok":true,"extraction":{"customerName":"A"}}'), fallback)).toEqual({
      ok: true,
      extraction: { customerName: "A" },
    });
  });
});

describe("an invoice read from a document", () => {
  const noFirm: Customer = { ...customer, id: "empty", companyName: "" };
  const other: Customer = { ...customer, id: "other", companyName: "Bäckerei Korn", paymentTermsDays: 10 };
  const draft = invoice([item("Alt", 1, 50)], { status: "draft", customerId: "other", paymentTermsDays: 10, note: "" });
  const quick = { ...makeCustomer(), paymentTermsDays: 10 };

  it("never takes a customer with an empty firm as the known one", () => {
    const intake = applyInvoiceExtraction(draft, [noFirm, other], quick, { customerName: "Neukunde AG" }, "t");
    expect(intake.knownCustomer).toBeUndefined();
    expect(intake.quickCustomer?.companyName).toBe("Neukunde AG");
  });

  it("switches an unknown name to a quick customer and keeps the chosen id until saving", () => {
    const intake = applyInvoiceExtraction(
      draft,
      [noFirm, other],
      quick,
      {
        customerName: "Neukunde AG",
        customerContactName: "Eva Stern",
        customerPostalCode: "80331",
        customerEmail: 42,
        paymentTermsDays: 21,
        invoiceDate: "2026-04-02",
        note: "Bestellung 17",
        warnings: [],
      },
      "t",
    );
    expect(intake.quickCustomer).toMatchObject({ companyName: "Neukunde AG", contactName: "Eva Stern", postalCode: "80331", city: "München", email: "", paymentTermsDays: 21 });
    expect(intake.invoice).toMatchObject({ customerId: "other", invoiceDate: "2026-04-02", serviceDate: "2026-04-02", paymentTermsDays: 21, note: "Bestellung 17" });
    expect(intake.invoice.items).toEqual(draft.items);
  });

  it("finds a known customer by a part of its firm and takes its payment term", () => {
    const intake = applyInvoiceExtraction(draft, [noFirm, other, customer], quick, { customerName: "Müller & Söhne (Nord) KG, Hamburg", paymentTermsDays: -3 }, "t");
    expect(intake.knownCustomer?.id).toBe(customer.id);
    expect(intake.quickCustomer).toBeUndefined();
    expect(intake.invoice).toMatchObject({ customerId: customer.id, paymentTermsDays: 14 });
  });

  it("drops broken items with a warning and gives the others fresh ids", () => {
    const intake = applyInvoiceExtraction(
      draft,
      [other],
      quick,
      {
        items: [
          { id: "same", description: "Tisch", quantity: 2, unitPrice: "1.234,50", vatRate: 19 },
          { id: "same", description: "Stuhl", quantity: "1", unitPrice: 80, vatRate: "7" },
          { id: "same", description: "Kaputt", quantity: 1, unitPrice: "abc", vatRate: 19 },
          { id: "same", description: "Ohne Steuer", quantity: 1, unitPrice: 5 },
          "keine Position",
        ],
      },
      "1700",
    );
    expect(intake.invoice.items).toEqual([
      { id: "rv-item-1700-1", description: "Tisch", quantity: 2, unitPrice: 1234.5, vatRate: 19 },
      { id: "rv-item-1700-2", description: "Stuhl", quantity: 1, unitPrice: 80, vatRate: 7 },
    ]);
    expect(intake.warnings).toEqual(["3 Position(en) konnten nicht übernommen werden."]);
  });
});

describe("mail texts", () => {
  function memoryStore(): KeyValueStore & { values: Map<string, string> } {
    const values = new Map<string, string>();
    return {
      values,
      getItem: (key) => values.get(key) ?? null,
      setItem: (key, value) => void values.set(key, value),
      removeItem: (key) => void values.delete(key),
      keys: () => [...values.keys()],
    };
  }

  it("stores an empty text as the default and a text trimmed", () => {
    const store = memoryStore();
    expect(loadMailTemplate("quote", store)).toBe(defaultQuoteMailTemplate);
    expect(saveMailTemplate("quote", "  \n ", store).text).toBe(defaultQuoteMailTemplate);
    expect(store.values.get("tolmek-quote-mail-template-v1")).toBe(defaultQuoteMailTemplate);
    saveMailTemplate("invoice", "  Hallo {kontakt}\n", store);
    expect(loadMailTemplate("invoice", store)).toBe("Hallo {kontakt}");
  });

  it("reports a failed write", () => {
    const store = { ...memoryStore(), setItem: () => { throw new Error("voll"); } };
    expect(saveMailTemplate("quote", "Text", store)).toEqual({ text: "Text", saved: false });
  });

  it.each([
    ["", "{kunde}"],
    ["Hallo\n", "Hallo\n{kunde}"],
    ["Hallo", "Hallo {kunde}"],
  ])("a chip on %j gives %j", (text, result) => {
    expect(appendPlaceholder(text, "{kunde}")).toBe(result);
  });
});

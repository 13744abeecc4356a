import { describe, expect, it } from "vitest";
import { makeInvoiceMail, makeQuoteMail } from "./mailTexts";
import { customer, invoice, item, quote, sender } from "./test-support/documentFixtures";

describe("mail texts", () => {
  it("fills the invoice template", () => {
    expect(makeInvoiceMail(invoice([item("Beratung", 1, 100)]), customer, sender)).toEqual({
      to: "einkauf@mueller-soehne.de",
      subject: "Rechnung RE-2026-014",
      body:
        "Guten Tag Jana Müller,\n\nanbei erhalten Sie die Rechnung RE-2026-014 über 119,00\u00a0€.\nFälligkeit: 29.03.2026.\n\n" +
        "Hinweis: Bitte die heruntergeladene E-Rechnung-PDF anhängen.\n\nViele Grüße\nKatrin Sonnenberg",
    });
  });

  it("fills the quote template", () => {
    expect(makeQuoteMail(quote([item("Beratung", 2, 50, 7)]), customer, sender)).toEqual({
      to: "einkauf@mueller-soehne.de",
      subject: "Angebot 2026-007",
      body:
        "Guten Tag Jana Müller,\n\nanbei erhalten Sie unser Angebot 2026-007 über 107,00\u00a0€.\nDas Angebot ist gültig bis 31.03.2026.\n\n" +
        "Bei Fragen melden Sie sich gerne.\n\nViele Grüße\nKatrin Sonnenberg",
    });
  });

  it("greets the company without a contact and signs with the firm without an owner", () => {
    const mail = makeInvoiceMail(invoice([item("x", 1, 1)]), { ...customer, contactName: "" }, { ...sender, ownerName: "" });
    expect(mail.body.startsWith("Guten Tag Müller & Söhne (Nord) KG,\n")).toBe(true);
    expect(mail.body.endsWith("\nWerkstatt Sonnenberg GmbH")).toBe(true);
    expect(makeQuoteMail(quote([item("x", 1, 1)]), null, sender)).toMatchObject({ to: "" });
  });

  it("replaces every occurrence of both spellings of each placeholder", () => {
    const template = "{kunde}/{kunde} {faellig_bis} {fällig_bis} {rechnungsnummer}{rechnungsnummer} {unbekannt}";
    expect(makeInvoiceMail(invoice([item("x", 1, 1)]), customer, sender, template).body).toBe(
      "Müller & Söhne (Nord) KG/Müller & Söhne (Nord) KG 29.03.2026 29.03.2026 RE-2026-014RE-2026-014 {unbekannt}",
    );
    expect(makeQuoteMail(quote([item("x", 1, 1)]), customer, sender, "{gueltig_bis}|{gültig_bis}|{angebotsnummer}").body).toBe("31.03.2026|31.03.2026|2026-007");
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  renderCancellationHtml,
  renderCreditNoteCancellationHtml,
  renderCreditNoteHtml,
  renderInvoiceHtml,
  renderQuoteHtml,
} from "./documentHtml";
import { customer, invoice, item, quote, sender } from "./test-support/documentFixtures";

const items = [item("Beratung vor Ort", 2.5, 80), item("Fachbuch", 1, 30, 7)];
const cancelled = invoice(items, { cancellationNumber: "ST-RE-2026-014", cancellationDate: "2026-04-02", cancellationReason: "Doppelt berechnet" });

function read(html: string) {
  const page = new DOMParser().parseFromString(html, "text/html");
  const texts = (selector: string) => [...page.querySelectorAll(selector)].map((node) => node.textContent ?? "");
  const documentBox = page.querySelectorAll(".box")[1];
  return {
    page,
    title: page.title,
    heading: texts("h1")[0],
    number: texts(".title .number")[0],
    documentLines: [...documentBox.querySelectorAll("div")].map((node) => node.textContent),
    note: texts(".note")[0],
    footer: texts(".footer div"),
    rows: [...page.querySelectorAll("tbody tr")].map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent)),
  };
}

describe("document previews", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-04-10T23:30:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  const footerLines = ["Steuernummer: 27/123/45678 · USt-ID: DE123456789 · Finanzamt: Finanzamt Berlin-Mitte", "Berliner Sparkasse · IBAN: DE89 3704 0044 0532 0130 00"];

  it.each([
    {
      name: "quote",
      html: () => renderQuoteHtml(quote(items), customer, sender),
      heading: "Angebot", number: "2026-007", lines: ["Angebotsdatum: 01.03.2026", "Gültig bis: 31.03.2026"], note: undefined,
      footer: "Dieses Angebot ist freibleibend bis zur schriftlichen Annahme.", mode: "PDF-Druckansicht.",
    },
    {
      name: "invoice, plain",
      html: () => renderInvoiceHtml(invoice(items), customer, sender),
      heading: "Rechnung", number: "RE-2026-014", lines: ["Rechnungsdatum: 15.03.2026", "Leistungsdatum: 10.03.2026"], note: undefined,
      footer: "Fällig bis 29.03.2026.", mode: "PDF-Druckansicht.",
    },
    {
      name: "invoice, hybrid",
      html: () => renderInvoiceHtml(invoice(items), customer, sender, { mode: "hybrid-einvoice" }),
      heading: "E-Rechnung", number: "RE-2026-014", lines: ["Rechnungsdatum: 15.03.2026", "Leistungsdatum: 10.03.2026"], note: undefined,
      footer: "Fällig bis 29.03.2026.", mode: "ZUGFeRD/Factur-X-PDF mit eingebetteter EN16931-XML.",
    },
    {
      name: "invoice, draft",
      html: () => renderInvoiceHtml(invoice(items, { invoiceNumber: "ENT-2026-000123" }), customer, sender, { mode: "draft" }),
      heading: "Rechnungsentwurf", number: "ENT-2026-000123", lines: ["Rechnungsdatum: 15.03.2026", "Leistungsdatum: 10.03.2026"], note: undefined,
      footer: "Entwurf – noch keine endgültige Rechnung.", mode: "Nicht finalisierter Rechnungsentwurf.",
    },
    {
      name: "credit note without number and date",
      html: () => renderCreditNoteHtml(invoice(items), customer, sender),
      heading: "Gutschrift", number: "GS-RE-2026-014", lines: ["Gutschriftdatum: 10.04.2026", "Zur Rechnung: RE-2026-014"], note: undefined,
      footer: "Gutschrift zur Rechnung RE-2026-014 vom 15.03.2026.", mode: "PDF-Druckansicht.",
    },
    {
      name: "e-credit note",
      html: () => renderCreditNoteHtml(invoice(items), customer, sender, "GS-2026-003", { mode: "hybrid-credit-note", issueDate: "2026-04-01" }),
      heading: "E-Gutschrift", number: "GS-2026-003", lines: ["Gutschriftdatum: 01.04.2026", "Zur Rechnung: RE-2026-014"], note: undefined,
      footer: "Gutschrift zur Rechnung RE-2026-014 vom 15.03.2026.", mode: "ZUGFeRD/Factur-X-PDF mit eingebetteter EN16931-XML.",
    },
    {
      name: "invoice cancellation",
      html: () => renderCancellationHtml(cancelled, customer, sender),
      heading: "Stornorechnung", number: "ST-RE-2026-014", lines: ["Stornodatum: 02.04.2026", "Zur Rechnung: RE-2026-014"], note: "Stornogrund: Doppelt berechnet",
      footer: "Diese Stornorechnung hebt die Rechnung RE-2026-014 vom 15.03.2026 vollständig auf.", mode: "ZUGFeRD/Factur-X-E-Stornorechnung mit eingebetteter EN16931-XML.",
    },
    {
      name: "invoice cancellation without number, date and reason",
      html: () => renderCancellationHtml(invoice(items), customer, sender),
      heading: "Stornorechnung", number: "ST-RE-2026-014", lines: ["Stornodatum: 10.04.2026", "Zur Rechnung: RE-2026-014"], note: undefined,
      footer: "Diese Stornorechnung hebt die Rechnung RE-2026-014 vom 15.03.2026 vollständig auf.", mode: "ZUGFeRD/Factur-X-E-Stornorechnung mit eingebetteter EN16931-XML.",
    },
    {
      name: "credit-note cancellation",
      html: () => renderCreditNoteCancellationHtml(invoice(items), customer, sender, "ST-GS-2026-003", "GS-2026-003", "2026-04-01", "2026-04-05", "Falscher Betrag"),
      heading: "Storno zur Gutschrift", number: "ST-GS-2026-003", lines: ["Stornodatum: 05.04.2026", "Zur E-Gutschrift: GS-2026-003"], note: "Stornogrund: Falscher Betrag",
      footer: "Dieses Dokument hebt die E-Gutschrift GS-2026-003 vom 01.04.2026 vollständig auf.", mode: "ZUGFeRD/Factur-X-E-Stornorechnung mit eingebetteter EN16931-XML.",
    },
  ])("$name", ({ html, heading, number, lines, note, footer, mode }) => {
    const view = read(html());
    expect(view.title).toBe(`${heading} ${number}`);
    expect(view.heading).toBe(heading);
    expect(view.number).toBe(number);
    expect(view.documentLines).toEqual([number, ...lines, "USt-ID: DE987654321"]);
    expect(view.note).toBe(note);
    expect(view.footer).toEqual([footer, ...footerLines, mode]);
  });

  it("lists every item with German quantities and rates and totals over all", () => {
    const many = Array.from({ length: 10 }, (_, index) => item(`Leistung ${index + 1}`, index === 0 ? 2.5 : 1, 10, index === 1 ? 7 : 19, String(index)));
    const view = read(renderQuoteHtml(quote(many), customer, sender));
    expect(view.rows).toHaveLength(10);
    expect(view.rows[0]).toEqual(["Leistung 1", "2,5", "10,00\u00a0€", "19 %", "29,75\u00a0€"]);
    expect(view.rows[1]).toEqual(["Leistung 2", "1", "10,00\u00a0€", "7 %", "10,70\u00a0€"]);
    expect(view.page.querySelector(".totals")?.textContent).toBe("Netto115,00\u00a0€Umsatzsteuer20,65\u00a0€Brutto135,65\u00a0€");
  });

  it("shows a negative cancellation and the item gross without earlier rounding", () => {
    const view = read(renderCancellationHtml(invoice([item("Wartung", 1, 100), item("Schrauben", 3, 0.335)]), customer, sender));
    expect(view.rows[0]).toEqual(["Wartung", "1", "-100,00\u00a0€", "19 %", "-119,00\u00a0€"]);
    // 3 × 0.335 × 1.19 = 1.19595: rounded once, at the end.
    expect(view.rows[1][4]).toBe("-1,20\u00a0€");
  });

  it("escapes texts and attributes", () => {
    const hostile = { ...customer, companyName: `<b>&"'`, contactName: "<script>alert(1)</script>" };
    const logoSender = { ...sender, logoDataUrl: 'data:image/png;base64,AAAA" onerror="alert(1)', logoFileName: 'Firmen"logo.png' };
    const html = renderInvoiceHtml(invoice(items), hostile, logoSender);
    expect(html).toContain("<div class=\"strong\">&lt;b&gt;&amp;&quot;&#039;</div>");
    expect(html).toContain('alt="Firmen&quot;logo.png"');
    expect(html).toContain('src="data:image/png;base64,AAAA&quot; onerror=&quot;alert(1)"');
    const view = read(html);
    expect(view.page.querySelector(".box .strong")?.textContent).toBe(`<b>&"'`);
    expect(view.page.querySelector("img")?.getAttribute("alt")).toBe('Firmen"logo.png');
    expect(view.page.querySelector("img")?.hasAttribute("onerror")).toBe(false);
    expect(view.page.querySelectorAll("script, b")).toHaveLength(0);
  });

  it("names the missing customer and falls back to the sample sender", () => {
    const view = read(renderInvoiceHtml(invoice(items), null));
    expect(view.page.querySelector(".box .strong")?.textContent).toBe("Kunde nicht ausgewählt");
    expect(view.documentLines).not.toContain("USt-ID: DE987654321");
    expect(view.page.querySelector(".brand")?.textContent).toBeTruthy();
    expect(view.page.querySelector("img")).toBeNull();
  });

  it("prints the page alone: toolbar hidden, sheet of A4 width", () => {
    const html = renderInvoiceHtml(invoice(items), customer, sender);
    expect(html).toMatch(/^<!doctype html>\n<html lang="de">/);
    expect(html).toContain('<meta charset="utf-8">');
    expect(html).toContain("@page{size:A4;margin:0}");
    expect(html).toMatch(/@media print\{\.toolbar\{display:none\}body\{background:#fff\}\.sheet\{width:210mm;[^}]*border:0;border-radius:0;box-shadow:none\}/);
    expect(read(html).page.querySelector(".toolbar button")?.textContent).toBe("Drucken / als PDF sichern");
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { browserStorage, resetBrowserStorage } from "../../data/browserStorage";
import type { Period } from "../../data/types";
import { installDialogMethods } from "../../books/test-support/dialogs";
import type { InvoicingChange } from "../invoicingPageStore";
import { defaultQuoteMailTemplate } from "../mailTexts";
import { customer, item, quote, sender } from "../test-support/documentFixtures";
import { emptyInvoicingData, type InvoicingData } from "../../data/invoicingTypes";
import { QuotesView } from "./QuotesView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
installDialogMethods();

const march = { id: "2026-03", year: 2026, month: 3, label: "März 2026" } as Period;
let root: Root | null = null;
let container: HTMLElement;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  resetBrowserStorage();
});

/** The view over `shown`, while the store holds `stored` (another window may have changed it). */
function show(shown: InvoicingData, stored: InvoicingData = shown) {
  const state = { stored, notices: [] as string[] };
  const setData = (change: InvoicingChange) => {
    state.stored = typeof change === "function" ? change(state.stored) : change;
    return true;
  };
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() =>
    root!.render(
      <QuotesView data={shown} setData={setData} setNotice={(notice) => state.notices.push(notice)} officeSenderProfile={sender} activePeriod={march} />,
    ),
  );
  return state;
}

function button(name: string, scope: ParentNode = container): HTMLButtonElement {
  const found = [...scope.querySelectorAll("button")].filter((candidate) => candidate.textContent === name || candidate.getAttribute("aria-label") === name);
  if (found.length !== 1) throw new Error(`${found.length} buttons named ${name}`);
  return found[0];
}

const click = (element: HTMLElement) => act(() => element.click());

function typeInto(element: HTMLTextAreaElement | HTMLInputElement, value: string) {
  const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const data: InvoicingData = { ...emptyInvoicingData(), customers: [customer], quotes: [quote([item("Leistung", 1, 450)], { quoteDate: "2026-03-10" })] };

describe("quotes view", () => {
  it("converts a quote on the stored document and says so when the quote is gone there", () => {
    const converted = show(data);
    click(button("In Rechnung umwandeln"));
    expect(converted.notices).toEqual(["Angebot 2026-007 wurde als Rechnung ENT-2026-007 angelegt."]);
    expect(converted.stored.invoices.map((invoice) => [invoice.invoiceNumber, invoice.invoiceDate, invoice.status])).toEqual([["ENT-2026-007", "2026-03-31", "draft"]]);
    act(() => root?.unmount());

    const elsewhere = { ...data, quotes: [] };
    const vanished = show(data, elsewhere);
    click(button("In Rechnung umwandeln"));
    expect(vanished.notices).toEqual(["Angebot nicht gefunden."]);
    expect(vanished.stored).toBe(elsewhere);
  });

  it("shows an unknown customer, the month's empty state and the search count", () => {
    show({ ...data, customers: [] });
    expect(container.textContent).toContain("Unbekannter Kunde · gültig bis 31.03.2026");
    typeInto(container.querySelector<HTMLInputElement>("#quote-search")!, "535,50");
    expect(container.textContent).toContain("1 von 1 Angeboten in März 2026 gefunden.");
    typeInto(container.querySelector<HTMLInputElement>("#quote-search")!, "2026 999");
    expect(container.textContent).toContain("Kein Angebot passt zu dieser Suche.");
    act(() => root?.unmount());
    show({ ...data, quotes: [quote([], { quoteDate: "2026-02-27" })] });
    expect(container.textContent).toContain("Keine Angebote in März 2026.");
  });

  it("edits the mail text with placeholder chips and stores an emptied text as the default", () => {
    browserStorage.setItem("tolmek-quote-mail-template-v1", "Hallo\n");
    const state = show(data);
    click(button("E-Mail-Text"));
    const dialog = container.querySelector("dialog")!;
    const text = dialog.querySelector("textarea")!;
    expect(text.value).toBe("Hallo\n");
    click(button("{kunde}", dialog));
    click(button("{betrag}", dialog));
    expect(text.value).toBe("Hallo\n{kunde} {betrag}");
    typeInto(text, "   ");
    click(button("Text speichern", dialog));
    expect(browserStorage.getItem("tolmek-quote-mail-template-v1")).toBe(defaultQuoteMailTemplate);
    expect(state.notices).toEqual(["E-Mail-Text für Angebote gespeichert."]);
    expect(container.querySelector("dialog")).toBeNull();
  });

  it("deletes a quote after the confirmation", () => {
    const state = show(data);
    click(button("Löschen"));
    const dialog = container.querySelector("dialog")!;
    expect(dialog.getAttribute("aria-label")).toBe("2026-007 wirklich löschen?");
    click(button("Löschen", dialog));
    expect(state.stored.quotes).toEqual([]);
    expect(state.notices).toEqual(["Angebot 2026-007 wurde gelöscht."]);
  });
});

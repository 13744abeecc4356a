// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserStorage, resetBrowserStorage } from "../../data/browserStorage";
import { installHostStub, removeHostStub } from "../../data/test-support/hostStub";
import type { Period } from "../../data/types";
import type { InvoicingChange } from "../invoicingPageStore";
import type { PaymentMatch } from "../paymentMatching";
import { loadPaymentMatches, savePaymentMatches } from "../paymentMatchStore";
import { emptyInvoicingData, type Invoice, type InvoicingData } from "../../data/invoicingTypes";
import { PaymentsView } from "./PaymentsView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const NOW = new Date("2026-03-20T10:00:00+01:00");
const march = { id: "2026-03", year: 2026, month: 3, label: "März 2026" } as Period;
let root: Root | null = null;
let container: HTMLElement;

function invoice(sequence: string, invoiceDate: string, status: Invoice["status"], net = 100): Invoice {
  return {
    id: `rv-inv-${sequence}`,
    customerId: "",
    invoiceNumber: `RE-2026-${sequence}`,
    invoiceDate,
    serviceDate: invoiceDate,
    paymentTermsDays: 14,
    status,
    note: "",
    items: [{ id: `rv-item-${sequence}`, description: "Leistung", quantity: 1, unitPrice: net, vatRate: 19 }],
  };
}

function match(target: Invoice, confidence: PaymentMatch["confidence"], position: number): PaymentMatch {
  return {
    id: `payment-match-${target.id}-${position - 1}`,
    statementPosition: position,
    line: `Rechnung ${target.invoiceNumber} +119,00 EUR`,
    invoice: target,
    amount: 119,
    confidence,
    reason: confidence === "high" ? "Rechnungsnummer + Betrag" : "Eindeutiger Betrag",
  };
}

function show(data: InvoicingData) {
  const state = { stored: data, notices: [] as string[] };
  const setData = (change: InvoicingChange) => {
    state.stored = typeof change === "function" ? change(state.stored) : change;
    return true;
  };
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root!.render(<PaymentsView data={data} setData={setData} setNotice={(notice) => state.notices.push(notice)} activePeriod={march} />));
  return state;
}

const texts = (selector: string) => [...container.querySelectorAll(selector)].map((node) => node.textContent);
const button = (name: string) => [...container.querySelectorAll("button")].find((candidate) => candidate.textContent === name)!;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  resetBrowserStorage();
  removeHostStub();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("payments view", () => {
  it("counts only the month's sent and overdue invoices, a finalised one not", () => {
    const data = {
      ...emptyInvoicingData(),
      invoices: [
        invoice("001", "2026-03-05", "sent"), // due yesterday: overdue
        invoice("002", "2026-03-10", "sent", 200),
        invoice("003", "2026-03-10", "finalized"),
        invoice("004", "2026-03-11", "paid"),
        invoice("005", "2026-02-11", "sent"),
      ],
    };
    show(data);
    expect(texts(".rv-tile-value")).toEqual(["2", "1", "357,00\u00a0€"]);
    expect(texts('[role="tab"]')).toEqual(["Offene Rechnungen 2", "Gefundene Treffer 0", "Bezahlt 1"]);
    expect(texts('[role="tabpanel"] tbody tr td:first-child strong')).toEqual(["RE-2026-001", "RE-2026-002"]);
  });

  it("shows only the month's matches, and marking the sure ones also clears other months' sure matches", () => {
    const sent = invoice("001", "2026-03-05", "sent");
    const unsure = invoice("002", "2026-03-06", "sent");
    const february = invoice("009", "2026-02-20", "sent");
    const data = { ...emptyInvoicingData(), invoices: [sent, unsure, february] };
    savePaymentMatches(browserStorage, [match(february, "high", 1), match(sent, "high", 2), match(unsure, "medium", 3)]);

    const state = show(data);
    expect(texts('[role="tab"][aria-selected="true"]')).toEqual(["Gefundene Treffer 2"]);
    expect(texts(".pv-position")).toEqual(["Position 2", "Position 3"]);

    act(() => button("sichere Treffer als bezahlt markieren").click());
    expect(state.notices).toEqual(["1 sichere Zahlungseingänge wurden als bezahlt markiert."]);
    expect(state.stored.invoices.map((entry) => entry.status)).toEqual(["paid", "sent", "sent"]);
    expect(loadPaymentMatches(browserStorage).map((entry) => entry.invoice.id)).toEqual(["rv-inv-002"]);
  });

  it("tells a reminder mail that could not be opened from one dropped by the guard", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const stub = installHostStub({ open_external_target: () => false }, { openUrl: vi.fn(async () => Promise.reject("Kein Programm für mailto: gefunden")) });
    const state = show({ ...emptyInvoicingData(), invoices: [invoice("001", "2026-03-10", "sent")] });
    const mail = async (notices: number) => {
      await act(async () => button("E-Mail").click());
      await vi.waitFor(() => expect(state.notices).toHaveLength(notices));
      return state.notices.at(-1);
    };
    expect(await mail(1)).toBe("E-Mail-Entwurf konnte nicht geöffnet werden. Bitte den Text kopieren und selbst per E-Mail senden.");
    stub.handlers.open_external_target = () => true;
    expect(await mail(2)).toBe("E-Mail für RE-2026-001 wurde ohne Empfänger vorbereitet.");
    expect(await mail(3)).toBe("Es wurde gerade ein E-Mail-Entwurf geöffnet. Bitte kurz warten und erneut versuchen.");
  });

  it("says so when there is no open invoice for a test statement", () => {
    const state = show(emptyInvoicingData());
    act(() => button("Testdatei erzeugen").click());
    expect(state.notices).toEqual(["Keine offenen Rechnungen vorhanden. Testdatei kann erst mit offenen Rechnungen erzeugt werden."]);
    expect(texts('[role="tabpanel"] tbody tr')).toEqual(["Keine offenen Rechnungen. Alles bezahlt oder noch als Entwurf gespeichert."]);
  });
});

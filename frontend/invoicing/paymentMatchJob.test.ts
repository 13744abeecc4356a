import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearPaymentMatchJob, getPaymentMatchJob, subscribePaymentMatchJob, type BackgroundJobStatus } from "../data/backgroundJobs";
import { browserStorage } from "../data/browserStorage";
import { installHostStub, removeHostStub, type CommandHandler } from "../data/test-support/hostStub";
import { seedBrowserStorage } from "../data/test-support/memoryStore";
import { isProviderFile, startPaymentMatch, type PaymentMatchSettings } from "./paymentMatchJob";
import { loadPaymentMatches, PAYMENT_MATCH_DATA_EVENT, savePaymentMatches } from "./paymentMatchStore";
import type { PaymentMatch } from "./paymentMatching";
import type { Customer, Invoice } from "../data/invoicingTypes";

const DATA_KEY = "ustva-vardon-data-v1";
const ENDPOINT = "https://provider.example/api/tolmek-provider";
const NOW = new Date("2026-03-20T10:00:00+01:00");

function appData(activeBusinessId: string) {
  return JSON.stringify({
    company: { name: "Café Sonne" },
    businesses: [
      { id: "business-default", name: "Café Sonne" },
      { id: "business-mond", name: "Bäckerei Mond" },
    ],
    activeBusinessId,
    periods: [],
    activePeriodId: "",
  });
}

const matchKey = (businessId: string) => `${DATA_KEY}:rechnungsvardon:${businessId}:payment-matches`;

function invoice(number: string, gross: number): Invoice {
  return {
    id: `rv-inv-${number}`,
    customerId: "",
    invoiceNumber: number,
    invoiceDate: "2026-03-15",
    serviceDate: "2026-03-15",
    paymentTermsDays: 14,
    status: "sent",
    note: "",
    items: [{ id: "rv-item-1", description: "Leistung", quantity: 1, unitPrice: gross, vatRate: 0 }],
  };
}

const INVOICES = [invoice("RE-2026-001", 1190), invoice("RE-2026-002", 595)];
const settings = (extra: Partial<PaymentMatchSettings> = {}): PaymentMatchSettings => ({
  invoices: INVOICES,
  customers: [],
  today: NOW,
  now: () => NOW,
  ...extra,
});

const csv = (text: string, name = "auszug.csv") => new File([text], name, { type: "text/csv" });
const pdf = (name = "auszug.pdf") => new File([new Uint8Array([37, 80, 68, 70])], name, { type: "application/pdf" });

/** A provider answering each request with the next reply (a function of the request's form). */
function provider(...replies: Array<(form: Record<string, unknown>) => unknown>) {
  const forms: Array<Record<string, unknown>> = [];
  const handler: CommandHandler = (args) => {
    const request = args.request as { payload: { payload: Record<string, unknown> } };
    forms.push(request.payload.payload);
    const reply = replies[Math.min(forms.length, replies.length) - 1];
    return reply(request.payload.payload);
  };
  installHostStub({ post_desktop_provider_request: handler });
  return forms;
}

const rowsAnswer = (transactions: unknown[]) => () => ({ ok: true, status: 200, payload: { ok: true, extraction: { transactions } }, message: null });
const failure = (message: string) => () => ({ ok: false, status: 422, payload: { ok: false, message }, message: null });

/** Lets the job's pending steps run (the timers stay where they are) until the check holds. */
async function until(check: () => boolean): Promise<void> {
  for (let round = 0; round < 200 && !check(); round += 1) await new Promise((resolve) => setImmediate(resolve));
  expect(check()).toBe(true);
}

function recordStatuses(): BackgroundJobStatus[] {
  const seen: BackgroundJobStatus[] = [];
  subscribePaymentMatchJob((status) => {
    if (status) seen.push(status);
  });
  return seen;
}

beforeEach(() => {
  clearPaymentMatchJob();
  seedBrowserStorage({ [DATA_KEY]: appData("business-default"), "tolmek.desktopProviderUrl": ENDPOINT });
});

afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("isProviderFile", () => {
  it.each([
    [{ name: "auszug.PDF", type: "" }, true],
    [{ name: "scan", type: "image/heic" }, true],
    [{ name: "Foto.JpEg", type: "" }, true],
    [{ name: "seite.webp", type: "" }, true],
    [{ name: "auszug.csv", type: "text/csv" }, false],
    [{ name: "auszug.txt", type: "" }, false],
  ])("%o", (file, expected) => {
    expect(isProviderFile(file)).toBe(expected);
  });
});

describe("the payment-matching job", () => {
  it("reads a CSV statement locally, goes from accepted through running to done, and stores the proposals", async () => {
    const statuses = recordStatuses();
    const events: unknown[] = [];
    vi.stubGlobal("window", { dispatchEvent: (event: CustomEvent) => events.push([event.type, event.detail]) });

    await startPaymentMatch(csv("03.03.2026 Rechnung RE-2026-001 +1.190,00 EUR\n04.03.2026 Zahlung +595,00 EUR\n"), settings());

    expect(statuses.map((status) => [status.status, status.message, status.step])).toEqual([
      ["accepted", 'Datei "auszug.csv" wurde angenommen. Du kannst währenddessen weiterarbeiten.', "Zahlungseingänge werden vorbereitet."],
      ["running", "Zahlungseingänge werden überprüft. Du kannst Kunden, Rechnungen oder andere Seiten öffnen.", "Kontoauszug wird lokal gelesen."],
      ["done", "2 mögliche Zahlungseingänge gefunden.", "Abgleich abgeschlossen."],
    ]);
    expect(getPaymentMatchJob()).toMatchObject({
      id: `payment-match-${NOW.getTime()}`,
      fileName: "auszug.csv",
      acceptedAt: NOW.toISOString(),
      finishedAt: NOW.toISOString(),
      matchCount: 2,
      highMatchCount: 1,
    });
    expect(loadPaymentMatches(browserStorage, "business-default").map((match) => match.reason)).toEqual([
      "Rechnungsnummer + Betrag",
      "Eindeutiger Betrag",
    ]);
    expect(events).toEqual([[PAYMENT_MATCH_DATA_EVENT, { matchCount: 2 }]]);
  });

  it("reads an ordinary bank CSV by its columns: invoice number, amount and customer in cells of their own", async () => {
    const customer = { id: "rv-cust-meier", companyName: "Meier Bau GmbH" } as Customer;
    const invoices = [{ ...invoice("RE-2026-001", 1190), customerId: customer.id }, invoice("RE-2026-002", 595)];
    const text = [
      "Buchungstag;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Betrag;Währung",
      "03.03.2026;03.03.2026;Meier Bau GmbH;Gutschrift;RE-2026-001;1.190,00;EUR",
      "04.03.2026;04.03.2026;Stadtwerke;Lastschrift;Strom März;-84,00;EUR",
    ].join("\r\n");
    await startPaymentMatch(csv(text, "Umsaetze.csv"), settings({ invoices, customers: [customer] }));
    expect(getPaymentMatchJob()).toMatchObject({ status: "done", matchCount: 1, highMatchCount: 1 });
    const [match] = loadPaymentMatches(browserStorage, "business-default");
    expect(match).toMatchObject({ reason: "Rechnungsnummer + Betrag", amount: 1190, statementPosition: 1, customer: { companyName: "Meier Bau GmbH" } });
    expect(match.invoice.invoiceNumber).toBe("RE-2026-001");
    expect(match.line).toContain("03.03.2026");
  });

  it("ends as done without matches when nothing fits", async () => {
    await startPaymentMatch(csv("Gutschrift +12,00 EUR"), settings());
    expect(getPaymentMatchJob()).toMatchObject({
      status: "done",
      matchCount: 0,
      highMatchCount: 0,
      message: "Keine passenden Zahlungseingänge gefunden. Bitte Kontoauszug oder offene Rechnungen prüfen.",
      step: "Keine Treffer gefunden.",
    });
  });

  it("ignores a second start while one runs, and stores the result for the business it started for", async () => {
    let answer: (value: unknown) => void = () => {};
    const forms = provider(() => new Promise((resolve) => (answer = resolve)));
    const extractText = async () => ({ text: "", warnings: [] });
    const first = startPaymentMatch(pdf(), settings({ extractText }));
    await until(() => forms.length === 1);
    expect(getPaymentMatchJob()?.status).toBe("running");
    expect(getPaymentMatchJob()?.step).toBe("Kontoauszug wird per KI gelesen.");

    await startPaymentMatch(csv("Rechnung RE-2026-002 +595,00 EUR", "zweiter.csv"), settings());
    expect(getPaymentMatchJob()?.fileName).toBe("auszug.pdf");

    // The user switches business meanwhile.
    browserStorage.setItem(DATA_KEY, appData("business-mond"));
    answer(rowsAnswer([{ date: "2026-03-04", partner: "Kunde", bookingText: "RE-2026-002", amount: 595 }])());
    await first;
    expect(getPaymentMatchJob()).toMatchObject({ status: "done", matchCount: 1, highMatchCount: 1 });
    expect(loadPaymentMatches(browserStorage, "business-default").map((match) => match.line)).toEqual(["2026-03-04 Kunde RE-2026-002 595.00"]);
    expect(browserStorage.getItem(matchKey("business-mond"))).toBeNull();
  });

  it("ends a PDF whose text was read as done without matches, and never reports the provider's missing reader", async () => {
    savePaymentMatches(browserStorage, [{ id: "old", invoice: INVOICES[0] } as PaymentMatch], "business-default");
    const forms = provider(failure("Kein externer Kontoauszug-Provider für PDF konfiguriert."), failure("Seite 2 ist unlesbar."));
    const extractText = async () => ({ text: "Auszug ohne Beträge", warnings: [] });

    await startPaymentMatch(pdf(), settings({ extractText }));

    expect(forms.map((form) => Object.keys(form.fields as object).concat((form.files as unknown[]).length ? ["file"] : []))).toEqual([
      ["text", "sourceName"],
      ["file"],
    ]);
    // Text was read, so the end is "done" without matches rather than a failure.
    expect(getPaymentMatchJob()).toMatchObject({ status: "done", matchCount: 0 });

    provider(failure("Kein externer Kontoauszug-Provider für PDF konfiguriert."));
    await startPaymentMatch(pdf(), settings({ extractText: async () => ({ text: "", warnings: ["kein Text"] }) }));
    expect(getPaymentMatchJob()).toMatchObject({ status: "failed", message: "Keine Buchungen erkannt. Bitte Kontoauszug prüfen oder CSV verwenden." });
  });

  it.each([
    ["the provider's message", failure("Seite 2 ist unlesbar."), "Seite 2 ist unlesbar."],
    ["the fallback for a file", () => ({ ok: true, status: 200, payload: { ok: true }, message: null }), "PDF-Kontoauszug konnte nicht gelesen werden."],
    ["no bookings when the answer has no rows", rowsAnswer([]), "Keine Buchungen erkannt. Bitte Kontoauszug prüfen oder CSV verwenden."],
  ])("a PDF without text fails with %s and stores the empty list", async (_case, reply, message) => {
    savePaymentMatches(browserStorage, [{ id: "old", invoice: INVOICES[0] } as PaymentMatch], "business-default");
    provider(reply);
    await startPaymentMatch(pdf(), settings({ extractText: async () => ({ text: "", warnings: [] }) }));
    expect(getPaymentMatchJob()).toMatchObject({ status: "failed", message, step: "Zahlungsabgleich abgebrochen.", finishedAt: NOW.toISOString() });
    expect(browserStorage.getItem(matchKey("business-default"))).toBe("[]");
  });

  it("falls back to the text's own lines when the provider reads no rows from it", async () => {
    provider(failure("PDF-Text konnte nicht als Kontoauszug gelesen werden."));
    const extractText = async () => ({ text: "  Rechnung RE-2026-001 +1.190,00 EUR  ", warnings: [] });
    await startPaymentMatch(pdf(), settings({ extractText }));
    expect(getPaymentMatchJob()).toMatchObject({ status: "done", matchCount: 1, highMatchCount: 1 });
  });

  it("gives up a request after 180000 ms with its text and still tries the file", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const forms = provider(
      () => new Promise(() => {}),
      rowsAnswer([{ date: "2026-03-03", bookingText: "Rechnung RE-2026-001", amount: 1190 }]),
    );
    const job = startPaymentMatch(pdf(), settings({ extractText: async () => ({ text: "Kontoauszug März", warnings: [] }) }));
    await until(() => forms.length === 1);
    await vi.advanceTimersByTimeAsync(179999);
    expect(forms).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await job;
    expect(forms).toHaveLength(2);
    expect(getPaymentMatchJob()).toMatchObject({ status: "done", matchCount: 1 });

    clearPaymentMatchJob();
    provider(() => new Promise(() => {}));
    const slow = startPaymentMatch(pdf(), settings({ extractText: async () => ({ text: "", warnings: [] }) }));
    await vi.advanceTimersByTimeAsync(180000);
    await slow;
    expect(getPaymentMatchJob()).toMatchObject({
      status: "failed",
      message: "Zahlungsabgleich dauert zu lange. Bitte Datei erneut prüfen oder CSV verwenden.",
    });
  });

  it("stores the result of a job the user dismissed", async () => {
    let answer: (value: unknown) => void = () => {};
    const forms = provider(() => new Promise((resolve) => (answer = resolve)));
    const job = startPaymentMatch(pdf(), settings({ extractText: async () => ({ text: "", warnings: [] }) }));
    await until(() => forms.length === 1);
    clearPaymentMatchJob();
    answer(rowsAnswer([{ bookingText: "RE-2026-001", amount: 1190 }])());
    await job;
    expect(getPaymentMatchJob()).toBeNull();
    expect(loadPaymentMatches(browserStorage)).toHaveLength(1);
  });
});

describe("stored proposals", () => {
  const valid = { id: "m1", statementPosition: 1, line: "x", invoice: { id: "rv-inv-1", invoiceDate: "2026-03-15" }, amount: 1, confidence: "high", reason: "Rechnungsnummer + Betrag" };

  it.each([
    ["nothing stored", null, []],
    ["not a list", JSON.stringify({ matches: [valid] }), []],
    ["entries without a showable invoice", JSON.stringify([valid, null, { id: "m2" }, { ...valid, invoice: { id: 5, invoiceDate: "2026-03-15" } }, { ...valid, invoice: { id: "rv-inv-2" } }]), [valid]],
  ])("%s", (_case, stored, expected) => {
    if (stored !== null) browserStorage.setItem(matchKey("business-default"), stored);
    expect(loadPaymentMatches(browserStorage)).toEqual(expected);
    expect(browserStorage.getItem(matchKey("business-default"))).toBe(stored);
  });

  it("copies an unreadable text aside before removing it", () => {
    browserStorage.setItem(matchKey("business-default"), "[{kaputt");
    expect(loadPaymentMatches(browserStorage, undefined, NOW)).toEqual([]);
    expect(browserStorage.getItem(matchKey("business-default"))).toBeNull();
    expect(browserStorage.getItem(`ustva-unreadable-data-v1:${matchKey("business-default")}:${NOW.getTime()}`)).toBe("[{kaputt");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { writeAppData } from "../data/appDataStore";
import { clearReceiptUploadJob, getReceiptUploadJob, jobSlot } from "../data/backgroundJobs";
import { lockPeriod } from "../data/periods";
import { memoryStore } from "../data/test-support/memoryStore";
import type { LocalAttachment, ReceiptInboxEntry, StorageService } from "../data/storedFiles";
import type { AppData, BankTransaction } from "../data/types";
import { checkEditablePeriod, checkSingleBusiness, GUARD_LINES, INITIAL_MESSAGES, type MessageLine } from "../books/frame";
import { initialReceiptWorkState, receiptFormFromBooking } from "./receiptWork";
import { DEFAULT_RECEIPT_FILTERS, type ReceiptFilters } from "../books/lists";
import { booking, monthDocument, receipt, twoBusinessesDocument } from "../books/test-support/documents";
import { WorkAreaStore } from "../books/workAreaStore";
import { customer, invoice as invoiceDocument, item, sender } from "../invoicing/test-support/eInvoiceFixtures";
import { writeXRechnungInvoice } from "../invoicing/xrechnung";
import { EINVOICE_TOO_LARGE_MESSAGE, MAX_EINVOICE_BYTES, readReceivedEInvoice, type ReceivedEInvoice } from "./eInvoiceReading";
import { buildFacturXXml } from "../invoicing/facturX";
import { createReceiptOperations, createStateCell, readInboxFiles, type ReceiptServices } from "./receiptOperations";
import type { ReceiptExtractionResult } from "./receiptPipeline";
import { startReceiptUpload } from "./receiptUploadJob";

const KEY = "ustva-vardon-local-account-data-v1:konto-1";
const NOW = new Date("2026-03-15T10:00:00.000Z");
const euro = (text: string) => text.replace(" €", "\u00a0€");
const pdf = (name: string) => new File([`%PDF ${name}`], name, { type: "application/pdf", lastModified: 1773532800000 });
const reading = (extracted: ReceiptExtractionResult["extracted"], warnings: string[] = [], provider = "OpenAI"): ReceiptExtractionResult => ({
  extracted,
  warnings,
  provider,
});
const cleanReading = reading({ supplier: "Tischlerei Abendrot", invoiceDate: "2026-03-12", grossAmount: 119, vatRate: 19 });

const debit = (fields: Partial<BankTransaction> = {}) =>
  booking({ id: "booking-1", amount: -119, date: "2026-03-12", bookingText: "Kartenzahlung", partner: "Tischlerei Abendrot", ...fields });

function attachment(file: File, id = `receipt-file-${file.name}`): LocalAttachment {
  return { id, kind: "receipt", fileName: file.name, mimeType: file.type, size: file.size, fingerprint: `fp-${file.name}`, createdAt: NOW.toISOString(), dataUrl: "" };
}

interface Setup {
  document?: AppData;
  services?: Partial<ReceiptServices>;
  storage?: Partial<StorageService>;
  storeFails?: boolean;
}

function setup({ document = monthDocument({ bookings: [debit()] }), services = {}, storage = {}, storeFails = false }: Setup = {}) {
  const store = memoryStore();
  const windowStore = memoryStore();
  writeAppData(store, document, KEY);
  const workArea = new WorkAreaStore(store, NOW);
  workArea.load(KEY, NOW);
  const messages: Record<MessageLine, string> = { ...INITIAL_MESSAGES };
  const state = createStateCell(initialReceiptWorkState());
  let filters: ReceiptFilters = { ...DEFAULT_RECEIPT_FILTERS, search: "abendrot", state: "manual" };
  const refuse = (result: { ok: boolean; message?: string }) => {
    if (!result.ok) for (const line of GUARD_LINES) messages[line] = result.message ?? "";
    return result.ok;
  };
  const extract = vi.fn(async (_file: File, _useProvider: boolean) => cleanReading);
  const context = {
    document: workArea,
    store,
    windowStore,
    state,
    setMessage: (line: MessageLine, text: string) => {
      messages[line] = text;
    },
    requireSingleBusiness: (action: string) => refuse(checkSingleBusiness(workArea.getSnapshot().data, action)),
    requireEditablePeriod: (action: string) => refuse(checkEditablePeriod(workArea.getSnapshot().data, action)),
    storeWorkAreaFile: async (file: File) => (storeFails ? null : attachment(file)),
    files: () => new Map<string, LocalAttachment>(),
    setReceiptFilters: (update: (current: ReceiptFilters) => ReceiptFilters) => {
      filters = update(filters);
    },
    clearMatchCandidates: vi.fn(),
    services: {
      isDesktop: () => false,
      storage: storage as StorageService,
      extractReceipt: extract,
      askReceiptProviderConsent: () => true,
      askBulkProviderConsent: () => true,
      readEInvoice: readReceivedEInvoice,
      startReceiptUpload,
      now: () => NOW,
      ...services,
    },
  };
  const operations = createReceiptOperations(context);
  return {
    operations,
    messages,
    state,
    extract,
    workArea,
    windowStore,
    store,
    context,
    filters: () => filters,
    receipts: () => workArea.getSnapshot().data.receipts,
  };
}

// The job announces its writes on the page's window; an event target stands in for it here.
beforeEach(() => {
  vi.stubGlobal("window", new EventTarget());
});

afterEach(() => {
  clearReceiptUploadJob();
  vi.unstubAllGlobals();
});

describe("a receipt read for a bank booking", () => {
  it("saves a clean reading at once as checked, with one allocation of the booking's amount, and closes the form", async () => {
    const { operations, messages, state, receipts } = setup();
    await operations.readReceiptForBooking(pdf("abendrot.pdf"), "booking-1");
    expect(receipts()).toEqual([
      expect.objectContaining({
        status: "checked",
        source: "extracted",
        supplier: "Tischlerei Abendrot",
        invoiceDate: "2026-03-12",
        grossAmount: 119,
        netAmount: 100,
        vatAmount: 19,
        vatRate: 19,
        fileName: "abendrot.pdf",
        attachmentId: "receipt-file-abendrot.pdf",
        attachmentFingerprint: "fp-abendrot.pdf",
        bankAllocations: [
          { id: `receipt-bank-allocation-booking-1-${NOW.getTime()}`, bankTransactionId: "booking-1", amount: 119, createdAt: NOW.toISOString(), note: "Direkt zur Bankbuchung erfasst." },
        ],
      }),
    ]);
    expect(messages.receiptForBooking).toBe("Beleg gespeichert.");
    expect(state.get().assign).toMatchObject({ busy: false, readingBookingId: "", warnings: [], form: { bankTransactionId: "" } });
  });

  it("lists the difference and saves nothing when the reading does not meet the booking", async () => {
    const { operations, messages, state, receipts, extract } = setup();
    extract.mockResolvedValue(reading({ ...cleanReading.extracted, grossAmount: 100 }));
    await operations.readReceiptForBooking(pdf("abendrot.pdf"), "booking-1");
    expect(receipts()).toEqual([]);
    expect(state.get().assign.warnings).toEqual([euro("Abweichung 19,00 €")]);
    expect(messages.receiptForBooking).toBe(euro("Bitte prüfen: Abweichung 19,00 €."));
    expect(state.get().assign.form).toMatchObject({ bankTransactionId: "booking-1", gross: "100,00", vatRate: "19", fileName: "abendrot.pdf" });
  });

  it("collects every issue of an unsure reading in order, with the warnings' labels first", async () => {
    const unsure = setup();
    unsure.extract.mockResolvedValue(reading({ vatRate: "mixed" }, ["Gemischter Beleg mit 7 % und 19 % erkannt."]));
    await unsure.operations.readReceiptForBooking(pdf("bon.pdf"), "booking-1");
    expect(unsure.state.get().assign.warnings).toEqual([
      "Gemischter Beleg mit 7 % und 19 % erkannt.",
      "Analyse prüfen",
      "Lieferant fehlt",
      "Datum fehlt",
      "Brutto fehlt",
      "Split fehlt",
      "Rechnung unplausibel",
    ]);
    expect(unsure.state.get().assign.form).toMatchObject({ supplier: "Tischlerei Abendrot", invoiceDate: "2026-03-12", status: "new", vatRate: "mixed" });
    expect(unsure.messages.receiptForBooking).toBe("Bitte prüfen: Steuer prüfen · Analyse prüfen · Lieferant fehlt · Datum fehlt · Brutto fehlt · Rechnung prüfen.");
  });

  it("refills the form with the rest after a partial receipt, and closes it when the second covers the booking", async () => {
    const { operations, messages, state, receipts, extract } = setup();
    const first = { ...receiptFormFromBooking(debit(), []), gross: "50,00", supplier: "Teil 1" };
    expect(operations.saveReceiptForBooking(debit(), first, [], { successMessage: "Beleg gespeichert." })).toBe(true);
    expect(messages.receiptForBooking).toBe(euro("Beleg gespeichert. Rest 69,00 €."));
    expect(state.get().assign.form).toMatchObject({ bankTransactionId: "booking-1", gross: "69,00", fileName: "", net: "" });

    extract.mockResolvedValue(reading({ ...cleanReading.extracted, grossAmount: 69, invoiceNumber: "R-2" }));
    await operations.readReceiptForBooking(pdf("teil2.pdf"));
    expect(receipts().map((stored) => stored.grossAmount)).toEqual([69, 50]);
    expect(messages.receiptForBooking).toBe("Beleg gespeichert.");
    expect(state.get().assign.form.bankTransactionId).toBe("");
  });

  it("stores a file that could not be read as a receipt to check, with the booking's amount at 0 %", async () => {
    const { operations, messages, receipts, extract } = setup();
    extract.mockRejectedValue(new Error("Belegauslesung unplausibel: Brutto ist nicht positiv"));
    await operations.readReceiptForBooking(pdf("unlesbar.pdf"), "booking-1");
    expect(receipts()).toEqual([
      expect.objectContaining({ status: "new", grossAmount: 119, vatRate: 0, netAmount: 119, vatAmount: 0, supplier: "Tischlerei Abendrot", fileName: "unlesbar.pdf" }),
    ]);
    expect(messages.receiptForBooking).toBe("Belegdatei gespeichert. Werte konnten nicht gelesen werden und müssen geprüft werden.");
  });

  it("without a booking fills the form, and on failure keeps it to fill in by hand", async () => {
    const { operations, messages, state, receipts, extract } = setup();
    await operations.readReceiptForBooking(pdf("frei.pdf"));
    expect(messages.receiptForBooking).toBe("Per OpenAI vorbefüllt. Bitte prüfen.");
    expect(state.get().assign.form).toMatchObject({ supplier: "Tischlerei Abendrot", gross: "119,00", vatRate: "19", attachmentId: "receipt-file-frei.pdf" });

    state.set((current) => ({ ...current, assign: { ...current.assign, form: { ...current.assign.form, supplier: "", invoiceDate: "" } } }));
    extract.mockRejectedValue(new Error("kaputt"));
    await operations.readReceiptForBooking(pdf("Scan 7.pdf"));
    expect(state.get().assign.form).toMatchObject({ supplier: "Scan 7", invoiceDate: "2026-03-31", status: "new", fileName: "Scan 7.pdf" });
    expect(state.get().assign.warnings).toEqual(["Nicht lesbar", "Werte bitte manuell prüfen"]);
    expect(messages.receiptForBooking).toBe("Belegdatei gespeichert. Werte konnten nicht gelesen werden. Bitte manuell ergänzen.");
    expect(receipts()).toEqual([]);
  });

  it("refuses in a locked month, also without asking, and refuses a receipt that is stored already", async () => {
    const document = monthDocument({ bookings: [debit()] });
    const locked = setup({ document: { ...document, periods: document.periods.map((period) => lockPeriod(period, NOW)) } });
    await locked.operations.readReceiptForBooking(pdf("abendrot.pdf"), "booking-1");
    expect(locked.receipts()).toEqual([]);
    expect(locked.messages.receiptForBooking).toMatch(/^Beleg zu Bankbuchung speichern ist nicht möglich, solange März 2026 abgeschlossen ist\./);

    const stored = receipt({ id: "receipt-old", grossAmount: 119, attachmentFingerprint: "fp-abendrot.pdf", fileName: "alt.pdf" });
    const duplicate = setup({ document: monthDocument({ bookings: [debit()], receipts: [stored] }) });
    await duplicate.operations.readReceiptForBooking(pdf("abendrot.pdf"), "booking-1");
    const message = "Beleg nicht gespeichert: Bereits vorhanden (alt.pdf). Grund: identische Originaldatei.";
    expect(duplicate.receipts()).toEqual([stored]);
    expect(duplicate.messages.receiptForBooking).toBe(message);
    expect(duplicate.state.get().assign.warnings).toEqual([message]);
  });

  it("without a file refills the form from the booking", async () => {
    const { operations, messages, state } = setup();
    await operations.readReceiptForBooking(null, "booking-1");
    expect(state.get().assign.form).toEqual(receiptFormFromBooking(debit(), []));
    expect(messages.receiptForBooking).toBe("Noch kein Beleg ausgelesen.");
  });

  it("keeps a change made while the file was read", async () => {
    const { operations, receipts, workArea, extract } = setup();
    extract.mockImplementation(async () => {
      workArea.change((data) => ({ ...data, receipts: [receipt({ id: "receipt-typed", grossAmount: 5 }), ...data.receipts] }));
      return cleanReading;
    });
    await operations.readReceiptForBooking(pdf("abendrot.pdf"), "booking-1");
    expect(receipts().map((stored) => stored.id)).toEqual([`receipt-${NOW.getTime()}`, "receipt-typed"]);
  });
});

describe("attachProofFile", () => {
  it.each([
    [false, "receipt-file-quittung.jpg", 'Nachweis "quittung.jpg" wurde gespeichert. Werte bitte manuell prüfen und zuordnen.'],
    [true, "", "Nachweis konnte nicht gespeichert werden. Bitte Datei erneut auswählen oder ohne Datei zuordnen."],
  ])("stores the file without reading it (store fails: %s)", async (storeFails, attachmentId, message) => {
    const { operations, messages, state, extract } = setup({ storeFails });
    await operations.attachProofFile(new File(["x"], "quittung.jpg", { type: "image/jpeg" }));
    expect(state.get().assign.form).toMatchObject({ fileName: "quittung.jpg", attachmentId });
    expect(messages.receiptForBooking).toBe(message);
    expect(extract).not.toHaveBeenCalled();
  });
});

describe("readReceiptIntoEditor", () => {
  it("fills the editor form and stores nothing", async () => {
    const { operations, messages, state, receipts, extract } = setup();
    extract.mockResolvedValue(
      reading({ supplier: "Stadtwerke Nord", invoiceDate: "2026-03-02", invoiceNumber: "SW-9", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19 }, [], "lokaler OCR"),
    );
    await operations.readReceiptIntoEditor(pdf("strom.pdf"));
    expect(state.get().editor).toMatchObject({
      busy: false,
      warnings: [],
      form: {
        supplier: "Stadtwerke Nord",
        date: "2026-03-02",
        invoiceNumber: "SW-9",
        gross: "119,00",
        net: "100,00",
        vat: "19,00",
        vatRate: "19",
        fileName: "strom.pdf",
        attachmentId: "receipt-file-strom.pdf",
        attachmentFingerprint: "fp-strom.pdf",
        status: "checked",
      },
    });
    expect(messages.receipts).toBe("Per lokaler OCR vorbefüllt. Bitte prüfen.");
    expect(receipts()).toEqual([]);
  });

  it("stores the placeholder when the file cannot be read, closes the editor and clears the search", async () => {
    const { operations, messages, state, receipts, extract, filters } = setup();
    state.set((current) => ({ ...current, editor: { ...current.editor, open: true } }));
    extract.mockRejectedValue(new Error("kaputt"));
    await operations.readReceiptIntoEditor(pdf("scan.pdf"));
    expect(receipts()).toEqual([expect.objectContaining({ supplier: "Nicht ausgelesen", source: "upload", attachmentId: "receipt-file-scan.pdf", status: "new" })]);
    const message = 'Beleg "scan.pdf" wurde als offener Teilbeleg gespeichert. Werte bitte unter Bearbeiten ergänzen.';
    expect([messages.receipts, messages.receiptMatching]).toEqual([message, message]);
    expect(state.get().editor).toMatchObject({ open: false, busy: false, warnings: ["Nicht lesbar", "Teilbeleg angelegt"], form: { fileName: "" } });
    expect(filters().search).toBe("");
  });

  it("opens a stored placeholder in the editor with its unread values empty and the warnings, a read receipt with its values", async () => {
    const { operations, state, receipts, extract } = setup();
    extract.mockRejectedValue(new Error("kaputt"));
    await operations.readReceiptIntoEditor(pdf("foto.jpg"));
    const [placeholder] = receipts();
    operations.openReceiptEditor(placeholder.id);
    expect(state.get().editor).toMatchObject({
      open: true,
      editingId: placeholder.id,
      warnings: ["Nicht lesbar", "Werte bitte manuell prüfen"],
      form: { supplier: "", date: "", gross: "", net: "", vat: "", fileName: "foto.jpg", attachmentId: "receipt-file-foto.jpg" },
    });

    const read = receipt({ id: "receipt-read", supplier: "Baumarkt Nord", invoiceDate: "2026-03-04", grossAmount: 11.9 });
    const second = setup({ document: monthDocument({ receipts: [read] }) });
    second.operations.openReceiptEditor("receipt-read");
    expect(second.state.get().editor).toMatchObject({ warnings: [], form: { supplier: "Baumarkt Nord", date: "2026-03-04", gross: "11,90" } });
  });

  it("stores no second placeholder of the same file", async () => {
    const stored = receipt({ id: "receipt-old", grossAmount: 0, attachmentFingerprint: "fp-scan.pdf", fileName: "scan.pdf" });
    const { operations, messages, receipts, extract, state } = setup({ document: monthDocument({ receipts: [stored] }) });
    extract.mockRejectedValue(new Error("kaputt"));
    await operations.readReceiptIntoEditor(pdf("scan.pdf"));
    expect(receipts()).toEqual([stored]);
    expect(messages.receipts).toMatch(/^Beleg nicht gespeichert: Bereits vorhanden/);
    expect(state.get().editor.warnings).toEqual([messages.receipts]);
  });

  it("refuses in the view of all businesses", async () => {
    const { operations, messages, extract } = setup({ document: twoBusinessesDocument() });
    await operations.readReceiptIntoEditor(pdf("x.pdf"));
    expect(extract).not.toHaveBeenCalled();
    expect(messages.receipts).toBe('Beleg erfassen ist in "Alle Betriebe zusammen" nicht möglich. Bitte oben einen einzelnen Betrieb auswählen.');
  });
});

describe("importEInvoice", () => {
  const xml = (name = "rechnung.xml") => new File(["<Bestellung/>"], name, { type: "application/xml" });
  const invoice = (fields: Partial<ReceivedEInvoice>): ReceivedEInvoice => ({
    format: "xrechnung-ubl",
    currency: "EUR",
    lineCount: 1,
    issues: [],
    sellerName: "Werkzeug Nord GmbH",
    invoiceNumber: "RE-77",
    invoiceDate: "2026-03-05",
    ...fields,
  });

  it("keeps a PDF e-invoice as an open receipt", async () => {
    const { operations, messages, state, receipts, filters } = setup();
    await operations.importEInvoice(pdf("zugferd.pdf"));
    expect(receipts()).toEqual([expect.objectContaining({ supplier: "Nicht ausgelesen", fileName: "zugferd.pdf", status: "new" })]);
    const message = "PDF-E-Rechnung wurde gespeichert. Eingebettete XML bitte aktuell separat hochladen oder den Beleg manuell prüfen.";
    expect([messages.receipts, messages.receiptMatching]).toEqual([message, message]);
    expect(state.get().editor).toMatchObject({ busy: false, warnings: ["PDF-E-Rechnung gespeichert", "XML noch nicht automatisch aus PDF getrennt"] });
    expect(filters()).toMatchObject({ search: "", state: "open" });
  });

  it("keeps an XML the reader does not know as an open receipt with the reader's issues", async () => {
    const { operations, messages, state, receipts, filters } = setup();
    await operations.importEInvoice(xml());
    expect(receipts()).toEqual([expect.objectContaining({ supplier: "Nicht ausgelesen", fileName: "rechnung.xml", attachmentId: "receipt-file-rechnung.xml" })]);
    expect(messages.receiptMatching).toBe("E-Rechnung konnte nicht sicher gelesen werden. Datei wurde als offener Beleg gespeichert.");
    expect(state.get().editor.warnings).toEqual(["Keine UBL-XRechnung oder UBL-Gutschrift erkannt."]);
    expect(filters().state).toBe("open");
  });

  it.each([
    ["net 100 and VAT 19", {}, { netAmount: 100, vatAmount: 19 }, { grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19, status: "checked" }],
    ["net 100 and VAT 12", {}, { netAmount: 100, vatAmount: 12 }, { grossAmount: 112, vatRate: "mixed", status: "checked" }],
    ["the Austrian 20 %", { country: "AT" }, { netAmount: 100, vatAmount: 20 }, { grossAmount: 120, vatRate: 20, status: "checked" }],
    ["the payable amount without VAT", {}, { grossAmount: 50 }, { grossAmount: 50, netAmount: 50, vatAmount: 0, vatRate: 0, status: "checked" }],
    [
      "an error issue",
      {},
      { grossAmount: 119, netAmount: 100, vatAmount: 19, issues: [{ severity: "error" as const, field: "X", message: "Fehler X" }] },
      { status: "new" },
    ],
    ["nothing to pay", {}, {}, { grossAmount: 0, status: "new" }],
    [
      "a credit note, as a lower expense",
      {},
      { format: "xrechnung-credit-note-ubl" as const, grossAmount: 119, netAmount: 100, vatAmount: 19 },
      { grossAmount: -119, netAmount: -100, vatAmount: -19, vatRate: 19, status: "checked" },
    ],
    [
      "an amount due after a prepayment",
      {},
      { grossAmount: 804.86, payableAmount: -225.14, netAmount: 676.35, vatAmount: 128.51 },
      { grossAmount: 804.86, netAmount: 676.35, vatRate: 19, status: "new" },
    ],
    ["amounts in Norwegian kroner", {}, { currency: "NOK", grossAmount: 1190, netAmount: 1000, vatAmount: 190 }, { grossAmount: 1190, status: "new" }],
    ["the own business's VAT id as the seller's", { vatId: "DE123456789" }, { sellerTaxIds: ["de 123 456 789"], grossAmount: 119, netAmount: 100, vatAmount: 19 }, { status: "new" }],
  ])("turns an XML invoice with %s into a receipt", async (_case, profile, figures, expected) => {
    const { operations, messages, receipts, filters } = setup({
      document: monthDocument({ profile: profile as Partial<AppData["company"]> }),
      services: { readEInvoice: () => invoice(figures) },
    });
    await operations.importEInvoice(xml());
    expect(receipts()).toEqual([
      expect.objectContaining({ supplier: "Werkzeug Nord GmbH", invoiceNumber: "RE-77", invoiceDate: "2026-03-05", source: "extracted", inbox: true, ...expected }),
    ]);
    expect(receipts()[0].id).toMatch(/^receipt-einvoice-\d+-[0-9a-z]{6}$/);
    expect(receipts()[0]).not.toHaveProperty("vatSplit");
    expect(messages.receiptMatching).toMatch(/^E-Rechnung "rechnung\.xml" wurde als Beleg angelegt\./);
    expect(filters().state).toBe("all");
  });

  it("reads an XRechnung written by the invoicing module: two rates give a checked mixed receipt, the same file again is a duplicate", async () => {
    const written = writeXRechnungInvoice(
      invoiceDocument([item(1, 156.01, 7, "Bücher"), item(1, 48.5, 19, "Zubehör")], { invoiceNumber: "RE-2026-014", invoiceDate: "2026-03-05" }),
      customer(),
      sender(),
    );
    expect(written.ok).toBe(true);
    const file = () => new File([written.xml], "xrechnung-re-2026-014.xml", { type: "application/xml" });
    const { operations, messages, receipts } = setup({ document: monthDocument() });
    await operations.importEInvoice(file());
    expect(receipts()).toEqual([
      expect.objectContaining({
        supplier: "Werkstatt Sonnenschein GmbH",
        invoiceNumber: "RE-2026-014",
        invoiceDate: "2026-03-05",
        netAmount: 204.51,
        vatAmount: 20.14,
        grossAmount: 224.65,
        vatRate: "mixed",
        status: "checked",
      }),
    ]);
    await operations.importEInvoice(file());
    expect(receipts()).toHaveLength(1);
    expect(messages.receipts).toMatch(/^Beleg nicht gespeichert: Bereits vorhanden/);
  });

  it("keeps an invoice of the own business new with a warning saying so", async () => {
    const { operations, receipts, state, messages } = setup({
      document: monthDocument({ profile: { name: "Werkzeug  Nord GmbH" } as Partial<AppData["company"]> }),
      services: { readEInvoice: () => invoice({ grossAmount: 119, netAmount: 100, vatAmount: 19, sellerName: "werkzeug nord gmbh" }) },
    });
    await operations.importEInvoice(xml());
    expect(receipts()[0]).toMatchObject({ grossAmount: 119, status: "new" });
    const warning = "Eigene Rechnung? Der Verkäufer dieser E-Rechnung ist das eigene Unternehmen. Sie zählt erst nach Prüfung als Eingangsrechnung mit Vorsteuer.";
    expect(state.get().editor.warnings).toEqual([warning]);
    expect(messages.receipts).toBe(`E-Rechnung "rechnung.xml" wurde als Beleg angelegt. Bitte prüfen: ${warning}`);
  });

  it("keeps the XML of a hybrid invoice (CII syntax) as an open receipt instead of a receipt of nothing", async () => {
    const cii = buildFacturXXml(invoiceDocument([item(1, 100, 19)], { invoiceNumber: "RE-2026-020" }), customer(), sender());
    const { operations, receipts, state } = setup({ document: monthDocument() });
    await operations.importEInvoice(new File([cii], "factur-x.xml", { type: "application/xml" }));
    expect(receipts()).toEqual([expect.objectContaining({ supplier: "Nicht ausgelesen", fileName: "factur-x.xml", status: "new" })]);
    expect(receipts()[0]).not.toHaveProperty("invoiceNumber");
    expect(state.get().editor.warnings).toEqual(["Keine UBL-XRechnung oder UBL-Gutschrift erkannt."]);
  });

  it("refuses an XML file over the size limit before storing or reading it", async () => {
    const readEInvoice = vi.fn();
    const { operations, messages, receipts } = setup({ document: monthDocument(), services: { readEInvoice } });
    await operations.importEInvoice(new File([new Uint8Array(MAX_EINVOICE_BYTES + 1)], "riesig.xml", { type: "application/xml" }));
    expect(readEInvoice).not.toHaveBeenCalled();
    expect(receipts()).toEqual([]);
    expect(messages.receipts).toBe(EINVOICE_TOO_LARGE_MESSAGE);
  });

  it("shows a failure's message, or its own when the failure carries none", async () => {
    const failing = setup({ services: { readEInvoice: () => { throw new Error("XML ist defekt."); } } });
    await failing.operations.importEInvoice(xml());
    expect(failing.messages.receipts).toBe("XML ist defekt.");
    const silent = setup({ services: { readEInvoice: () => { throw "refused"; } } });
    await silent.operations.importEInvoice(xml());
    expect([silent.messages.receipts, silent.state.get().editor.warnings]).toEqual(["E-Rechnung konnte nicht gelesen werden.", ["E-Rechnung konnte nicht gelesen werden."]]);
    expect(silent.state.get().editor.busy).toBe(false);
  });
});

describe("uploadReceipts", () => {
  it("says so and starts nothing while an upload runs", async () => {
    jobSlot("receiptUpload").set({ id: "receipt-inbox-upload-1", status: "running", acceptedAt: NOW.toISOString(), step: "Datei 2 von 5: b.pdf wird gelesen..." });
    const start = vi.fn(async () => {});
    const { operations, messages, state } = setup({ services: { startReceiptUpload: start } });
    await operations.uploadReceipts([pdf("a.pdf")]);
    expect(start).not.toHaveBeenCalled();
    expect(messages.receiptMatching).toBe("Es läuft bereits ein Beleg-Upload. Du kannst währenddessen weiterarbeiten.");
    expect(state.get().area).toEqual({ busy: true, step: "Datei 2 von 5: b.pdf wird gelesen..." });
  });

  it("stores every file under the account's key, and a change the user makes meanwhile survives", async () => {
    const ask = vi.fn(() => false);
    const { operations, messages, state, receipts, extract, workArea, context } = setup({ services: { askBulkProviderConsent: ask } });
    const stop = operations.followReceiptUploadJob();
    // The stored document follows the job's writes, as the work area does in the event's handler.
    const reload = () => workArea.reload();
    window.addEventListener("tolmek-receipt-inbox-upload-data-changed", reload);
    extract.mockImplementation(async (file: File) => {
      if (file.name === "b.pdf") workArea.change((data) => ({ ...data, receipts: [receipt({ id: "receipt-typed", grossAmount: 9 }), ...data.receipts] }));
      if (file.name === "c.pdf") throw new Error("Belegauslesung unplausibel: Brutto ist nicht positiv");
      return reading({ supplier: `Lieferant ${file.name}`, grossAmount: 11.9, vatRate: 19 });
    });
    const upload = operations.uploadReceipts([pdf("a.pdf"), pdf("b.pdf"), pdf("c.pdf")]);
    expect(messages.receiptMatching).toBe("3 Beleg(e) werden gelesen und im Monatsordner gespeichert.");
    expect(context.clearMatchCandidates).toHaveBeenCalled();
    await upload;
    window.removeEventListener("tolmek-receipt-inbox-upload-data-changed", reload);
    stop();
    expect(ask).toHaveBeenCalledWith(3);
    expect(extract.mock.calls.map(([, useProvider]) => useProvider)).toEqual([false, false, false]);
    expect(receipts().map((stored) => [stored.supplier, stored.status, stored.netAmount])).toEqual([
      ["Nicht ausgelesen", "new", 0],
      ["Lieferant b.pdf", "new", 10],
      ["", "checked", 0],
      ["Lieferant a.pdf", "new", 10],
    ]);
    expect(getReceiptUploadJob()).toMatchObject({ status: "done", savedCount: 3 });
    expect(state.get().area).toEqual({ busy: false, step: "" });
  });
});

describe("the receipt inbox", () => {
  const entry = (name: string): ReceiptInboxEntry => ({
    fileName: name,
    mimeType: "application/pdf",
    size: name.length + 5,
    modifiedAt: "1773532800000",
    absolutePath: `/daten/Eingang/${name}`,
    fingerprint: `fp-${name}`,
  });

  function inboxStorage(waiting: ReceiptInboxEntry[], failMoveOf?: string) {
    const calls: string[] = [];
    const storage: Partial<StorageService> = {
      listReceiptInboxFiles: vi.fn(async () => [...waiting]),
      readReceiptInboxFile: async (item) => {
        calls.push(`read ${item.fileName}`);
        return new File([`%PDF ${item.fileName}`], item.fileName, { type: item.mimeType, lastModified: Number(item.modifiedAt) });
      },
      claimReceiptInboxFile: async (item) => {
        calls.push(`claim ${item.fileName}`);
        return attachment(new File([""], item.fileName), `receipt-file-${item.fileName}`);
      },
      moveFileToReceiptFolder: async (fileId, destination) => {
        calls.push(`move ${fileId} ${destination}`);
        if (fileId.endsWith(failMoveOf ?? "-")) throw "Datei konnte nicht verschoben werden";
        const name = fileId.replace("receipt-file-", "");
        waiting.splice(waiting.findIndex((item) => item.fileName === name), 1);
        return attachment(new File([""], name));
      },
      openReceiptInboxFolder: vi.fn(async () => "/daten/Eingang"),
    };
    return { storage, calls };
  }

  it("is only for the desktop window", async () => {
    const { operations, messages, state } = setup();
    state.set((current) => ({ ...current, inbox: { ...current.inbox, entries: [entry("a.pdf")] } }));
    await operations.checkReceiptInbox({ quiet: true });
    expect(state.get().inbox.entries).toEqual([]);
    expect(messages.inbox).toBe("Eingangsordner noch nicht geprüft.");
    await operations.checkReceiptInbox();
    expect(messages.inbox).toBe("Der Beleg-Eingangsordner ist nur in der Desktop-App verfügbar.");
  });

  it("lists, reads, claims and moves each file, and checks again after the job", async () => {
    const waiting = [entry("a.pdf"), entry("b.pdf")];
    const { storage, calls } = inboxStorage(waiting);
    const stored = receipt({ id: "receipt-old", grossAmount: 5, attachmentFingerprint: "fp-old" });
    const { operations, messages, state, receipts, extract, workArea } = setup({
      document: monthDocument({ receipts: [stored] }),
      services: { isDesktop: () => true },
      storage,
    });
    await operations.checkReceiptInbox();
    expect(storage.listReceiptInboxFiles).toHaveBeenCalledWith(
      { businessId: expect.any(String), businessName: "Mein Betrieb", year: 2026, month: 3, monthLabel: "März" },
      ["fp-old"],
    );
    expect(messages.inbox).toBe("2 neue Datei(en) im Eingangsordner für März 2026 · Mein Betrieb gefunden.");
    extract.mockImplementation(async (file: File) => {
      if (file.name === "b.pdf") throw new Error("kaputt");
      return cleanReading;
    });
    await operations.readReceiptInbox();
    expect(calls).toEqual([
      "read a.pdf",
      "read b.pdf",
      "claim a.pdf",
      "move receipt-file-a.pdf processed",
      "claim b.pdf",
      "move receipt-file-b.pdf error",
    ]);
    workArea.reload();
    expect(receipts().map((item) => [item.fileName, item.attachmentId])).toEqual([
      ["b.pdf", "receipt-file-b.pdf"],
      ["a.pdf", "receipt-file-a.pdf"],
      [undefined, undefined],
    ]);
    expect(messages.inbox).toBe("Keine neuen Dateien im Eingangsordner für März 2026 · Mein Betrieb.");
    expect(state.get().inbox).toEqual({ entries: [], busy: false });
  });

  it("reads in only the files that the host could read; an unreadable one stays listed", async () => {
    const unreadable = { ...entry("verweis.pdf"), fingerprint: "", warning: "Beleg-Datei konnte nicht gelesen werden: Permission denied" };
    const waiting = [entry("a.pdf"), unreadable];
    const { storage, calls } = inboxStorage(waiting);
    const { operations, state } = setup({ services: { isDesktop: () => true }, storage });
    await operations.checkReceiptInbox({ quiet: true });
    await operations.readReceiptInbox();
    expect(calls).toEqual(["read a.pdf", "claim a.pdf", "move receipt-file-a.pdf processed"]);
    expect(state.get().inbox.entries).toEqual([unreadable]);
  });

  it("ends the job when a move fails; the file stays listed", async () => {
    const waiting = [entry("a.pdf"), entry("b.pdf"), entry("c.pdf")];
    const { storage, calls } = inboxStorage(waiting, "b.pdf");
    const { operations, messages, state } = setup({ services: { isDesktop: () => true }, storage });
    await operations.checkReceiptInbox({ quiet: true });
    await operations.readReceiptInbox();
    expect(calls.filter((call) => !call.startsWith("read"))).toEqual(["claim a.pdf", "move receipt-file-a.pdf processed", "claim b.pdf", "move receipt-file-b.pdf processed"]);
    expect(getReceiptUploadJob()).toMatchObject({ status: "failed", message: "Belege konnten nicht vollständig hochgeladen werden." });
    expect(state.get().inbox.entries.map((item) => item.fileName)).toEqual(["b.pdf", "c.pdf"]);
    expect(messages.inbox).toBe("2 neue Datei(en) im Eingangsordner für März 2026 · Mein Betrieb gefunden.");
  });

  it("does nothing but say so while another upload runs, and says when the files cannot be read", async () => {
    const { storage } = inboxStorage([entry("a.pdf"), entry("b.pdf"), entry("c.pdf")]);
    const start = vi.fn(async () => {});
    const busy = setup({ services: { isDesktop: () => true, startReceiptUpload: start }, storage });
    await busy.operations.checkReceiptInbox();
    jobSlot("receiptUpload").set({ id: "receipt-inbox-upload-1", status: "running", acceptedAt: NOW.toISOString() });
    await busy.operations.readReceiptInbox();
    expect(start).not.toHaveBeenCalled();
    expect(busy.messages.receiptMatching).toBe("Es läuft bereits ein Beleg-Upload. Du kannst währenddessen weiterarbeiten.");
    clearReceiptUploadJob();

    storage.readReceiptInboxFile = () => Promise.reject("Datei fehlt");
    await busy.operations.readReceiptInbox();
    expect(start).not.toHaveBeenCalled();
    expect(busy.messages.receiptMatching).toBe("Belege aus dem Eingangsordner konnten nicht vorbereitet werden.");
    expect(busy.state.get().area).toEqual({ busy: false, step: "" });
  });

  it("opens the folder and checks quietly; a failed listing empties the list", async () => {
    const { storage } = inboxStorage([entry("a.pdf")]);
    const { operations, messages, state } = setup({ services: { isDesktop: () => true }, storage });
    await operations.openReceiptInbox();
    expect(messages.inbox).toBe("1 neue Datei(en) im Eingangsordner für März 2026 · Mein Betrieb gefunden.");
    storage.listReceiptInboxFiles = () => Promise.reject("kaputt");
    storage.openReceiptInboxFolder = async () => "";
    await operations.openReceiptInbox();
    expect(messages.inbox).toBe("Beleg-Eingangsordner konnte nicht geprüft werden.");
    expect(state.get().inbox.entries).toEqual([]);
  });

  it("reads the waiting files with at most four in flight, in their order", async () => {
    let inFlight = 0;
    let peak = 0;
    const entries = Array.from({ length: 10 }, (_, index) => entry(`${index}.pdf`));
    const files = await readInboxFiles(
      {
        readReceiptInboxFile: async (item) => {
          inFlight += 1;
          peak = Math.max(peak, inFlight);
          await new Promise((done) => setTimeout(done, 1 + (Number(item.fileName[0]) % 3)));
          inFlight -= 1;
          return new File([], item.fileName);
        },
      },
      entries,
    );
    expect(peak).toBe(4);
    expect(files.map((file) => file.name)).toEqual(entries.map((item) => item.fileName));
  });
});

describe("the editor and the receipt-assign form in the frame", () => {
  const stored = receipt({
    id: "receipt-7",
    grossAmount: 22.6,
    netAmount: 20,
    vatAmount: 2.6,
    vatRate: "mixed",
    vatSplit: { gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 },
    supplier: "Markt",
    note: "Quelle: Kassenbon. Mit Pfand",
  });

  it("opens a receipt another page asked for and removes the request; an unknown id stays", () => {
    const { operations, messages, state, windowStore } = setup({ document: monthDocument({ receipts: [stored] }) });
    windowStore.setItem("tolmek:pending-receipt-edit-id", "receipt-unbekannt");
    operations.openPendingReceiptEdit();
    expect(state.get().editor.open).toBe(false);
    expect(windowStore.getItem("tolmek:pending-receipt-edit-id")).toBe("receipt-unbekannt");

    windowStore.setItem("tolmek:pending-receipt-edit-id", "receipt-7");
    operations.openPendingReceiptEdit();
    expect(windowStore.getItem("tolmek:pending-receipt-edit-id")).toBeNull();
    expect(state.get().editor).toMatchObject({
      open: true,
      editingId: "receipt-7",
      form: { gross: "22,60", gross7: "10,70", gross19: "11,90", gross0: "", vatRate: "mixed", note: "Mit Pfand" },
    });
    expect(messages.receipts).toBe("Beleg geladen. Werte korrigieren und danach speichern.");

    operations.closeReceiptEditor();
    expect(state.get().editor).toMatchObject({ open: false, editingId: "", form: { supplier: "", vatRate: "19", category: "Sonstiges", status: "checked" } });
    expect(messages.receipts).toBe("");
  });

  it("closes the receipt-assign form when its booking is deleted with the month's bookings", () => {
    const { operations, messages, state } = setup();
    state.set((current) => ({ ...current, assign: { ...current.assign, form: receiptFormFromBooking(debit(), []) } }));
    operations.closeAssignFormForDeletedBookings(["booking-2"]);
    expect(state.get().assign.form.bankTransactionId).toBe("booking-1");
    operations.closeAssignFormForDeletedBookings(["booking-1", "booking-2"]);
    expect(state.get().assign.form.bankTransactionId).toBe("");
    expect(messages.receiptForBooking).toBe("Alle Bankbuchungen des Monats wurden gelöscht.");
  });

  it("fills the receipt-assign form from a booking with its open rest", () => {
    const partly = receipt({ id: "receipt-1", grossAmount: 50, bankTransactionId: "booking-1" });
    expect(receiptFormFromBooking(debit({ reference: "RE-9", partner: "" }), [partly])).toMatchObject({
      bankTransactionId: "booking-1",
      supplier: "Kartenzahlung",
      invoiceDate: "2026-03-12",
      invoiceNumber: "RE-9",
      gross: "69,00",
      vatRate: "19",
      status: "checked",
      net: "",
    });
  });
});

describe("a receipt saved for a booking from the receipt-assign drawer", () => {
  const hundred = (fields: Partial<BankTransaction> = {}) => debit({ amount: -100, bookingText: "Lastschrift Papier", ...fields });
  const withFile = (gross: string, receipts = [] as ReturnType<typeof receipt>[]) => ({
    ...receiptFormFromBooking(hundred(), receipts),
    gross,
    supplier: "Papier AG",
    invoiceNumber: "",
    fileName: "papier.pdf",
    attachmentId: "file-1",
  });

  it("keeps the booking open for a rest and records the receipt in the audit trail", () => {
    const sixty = receipt({ id: "r-60", grossAmount: 60, bankAllocations: [{ id: "a", bankTransactionId: "booking-1", amount: 60, createdAt: NOW.toISOString() }] });
    const { operations, messages, state, workArea } = setup({ document: monthDocument({ bookings: [hundred()], receipts: [sixty] }) });
    expect(operations.saveReceiptForBooking(hundred(), withFile("35", [sixty]), [])).toBe(true);
    expect(messages.receiptForBooking).toBe(euro("Beleg gespeichert. Rest 5,00 €."));
    expect(state.get().assign.form).toMatchObject({ bankTransactionId: "booking-1", gross: "5,00", fileName: "" });
    expect(workArea.getSnapshot().data.auditLog[0]).toEqual(
      expect.objectContaining({
        entityType: "receipt",
        entityId: `receipt-${NOW.getTime()}`,
        entityLabel: "Papier AG",
        periodId: "2026-03",
        action: "created",
        reason: "Beleg zu Bankbuchung gespeichert",
        changes: [{ field: "bankTransactionId", label: "Bankbuchung", before: "-", after: "Lastschrift Papier" }],
      }),
    );
  });

  it("saves 120 on a booking of 100 with the whole allocation, leaving the booking with a difference of 20", () => {
    const { operations, workArea, receipts } = setup({ document: monthDocument({ bookings: [hundred()] }) });
    expect(operations.saveReceiptForBooking(hundred(), withFile("120"), [])).toBe(true);
    expect(receipts()[0].bankAllocations?.[0].amount).toBe(120);
    expect(workArea.getSnapshot().data.bankTransactions[0]).toMatchObject({ status: "receipt_missing" });
    expect(workArea.getSnapshot().data.bankTransactions[0].reviewNote).toContain(euro("Rest/Differenz -20,00 €."));
  });
});

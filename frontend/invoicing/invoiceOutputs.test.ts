// The invoice outputs and the finalisation, the credit notes and the cancellations, run against
// fake downloads: what is stored, which audit entries appear and what the user is told.

import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveTextDownload } from "../data/invoicingDownloads";
import { installHostStub, removeHostStub } from "../data/test-support/hostStub";
import { COLOR_PROFILE_ASSET, setDocumentAssetReader } from "./documentAssets";
import { confirmCreditNoteCancellation, confirmInvoiceCancellation, saveCancellationPdf, saveCreditNoteCancellationPdf } from "./cancellations";
import {
  creditNoteChanges,
  creditNoteInvoice,
  creditNoteNumberFor,
  deleteCreditNoteDraft,
  newCreditNote,
  prepareCreditNoteMail,
  saveCreditNoteForm,
  saveCreditNotePdf,
  saveCreditNoteXml,
} from "./creditNotes";
import { confirmFinalization, eInvoiceIssueMessage, runInvoiceOutput, type InvoiceOutputAction } from "./invoiceOutputs";
import { searchInvoices } from "./invoiceList";
import { deleteDraftInvoice } from "./invoicingRules";
import { customer, invoice, item, sender } from "./test-support/eInvoiceFixtures";
import { harness } from "./test-support/fakeChannels";
import { usePackageAssets } from "./test-support/packageAssets";
import { emptyInvoicingData, type CreditNote, type Invoice, type InvoicingData } from "../data/invoicingTypes";

const readableFails = vi.hoisted(() => ({ on: false }));
vi.mock("./documentPdf", async (original) => {
  const module = await original<typeof import("./documentPdf")>();
  return {
    ...module,
    renderInvoicePdf: (...args: Parameters<typeof module.renderInvoicePdf>) =>
      readableFails.on ? Promise.resolve(new Uint8Array()) : module.renderInvoicePdf(...args),
  };
});

const may = { id: "2026-05", year: 2026, month: 5, label: "Mai 2026" } as never;

function draft(overrides: Partial<Invoice> = {}): Invoice {
  return invoice([item(1, 100, 19)], { id: "rv-inv-draft", invoiceNumber: "ENT-2026-123456", draftNumber: undefined, status: "draft", ...overrides });
}

function dataWith(invoices: Invoice[], creditNotes: CreditNote[] = []): InvoicingData {
  return { ...emptyInvoicingData(), customers: [customer()], invoices, creditNotes };
}

beforeEach(() => {
  readableFails.on = false;
  usePackageAssets();
});
afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});
afterAll(() => setDocumentAssetReader());

describe("eInvoiceIssueMessage", () => {
  it("names the errors, or says only warnings remain", () => {
    expect(eInvoiceIssueMessage([{ severity: "warning", field: "BuyerReference", message: "Leitweg-ID fehlt." }])).toBe(
      "E-Rechnung wurde erstellt, bitte Hinweise prüfen.",
    );
    expect(
      eInvoiceIssueMessage([
        { severity: "error", field: "IBAN", message: "IBAN fehlt." },
        { severity: "warning", field: "BuyerReference", message: "Leitweg-ID fehlt." },
        { severity: "error", field: "Kunde", message: "Kunde ist nicht vorhanden." },
      ]),
    ).toBe(
      "E-Rechnung noch nicht bereit: IBAN fehlt. Kunde ist nicht vorhanden. Bitte unter Konto > Hauptbetrieb bearbeiten Kontakt-E-Mail, Telefon und IBAN speichern.",
    );
  });
});

describe("finalisation", { timeout: 30000 }, () => {
  const successes: Array<[InvoiceOutputAction, string, string]> = [
    ["pdf", "e-rechnung-RE-2026-001.pdf", "Rechnung RE-2026-001 wurde finalisiert, gespeichert und gesperrt."],
    ["xml", "xrechnung-RE-2026-001.xml", "Rechnung RE-2026-001 wurde finalisiert und als XML gespeichert."],
    ["email", "e-rechnung-RE-2026-001.pdf", "Rechnung RE-2026-001 wurde finalisiert und gesperrt. E-Mail wird geöffnet; die gespeicherte E-Rechnung bitte anhängen."],
  ];

  it.each(successes)("%s: stores the final copy once with its entry and says so", async (action, fileName, notice) => {
    const run = harness(dataWith([draft()]), sender());
    const result = await confirmFinalization({ invoiceId: "rv-inv-draft", action }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    expect(result.outcome).toBe("closed");
    expect(run.channels.files.map((file) => file.name)).toEqual([fileName]);
    expect(run.writes()).toBe(1);
    const stored = run.data().invoices[0];
    expect(stored).toMatchObject({ invoiceNumber: "RE-2026-001", draftNumber: "ENT-2026-123456", status: "finalized" });
    expect(run.data().auditLog.map((entry) => [entry.action, entry.reason])).toEqual([["finalized", "Erste endgültige Ausgabe"]]);
    expect(run.notices.at(-1)).toBe(notice);
  });

  const failures: Array<[string, InvoiceOutputAction, (run: ReturnType<typeof harness>) => void, string]> = [
    ["validation errors (XML)", "xml", () => {}, "E-Rechnung noch nicht bereit: "],
    ["validation errors (PDF)", "pdf", () => {}, "E-Rechnung-PDF konnte nicht erzeugt werden. Bitte Daten prüfen und erneut versuchen."],
    ["a readable PDF that fails", "pdf", () => void (readableFails.on = true), "E-Rechnung-PDF konnte nicht erzeugt werden. Bitte Daten prüfen und erneut versuchen."],
    ["a missing colour profile", "email", () => usePackageAssets([COLOR_PROFILE_ASSET]), "ZUGFeRD/Factur-X-E-Rechnung konnte nicht gültig erzeugt werden. Bitte erneut versuchen."],
    ["a refused save", "xml", (run) => void (run.channels.saves = false), "XML konnte nicht gespeichert werden. Bitte erneut versuchen."],
  ];

  it.each(failures)("%s leaves the draft, adds no entry and keeps the dialog open", async (label, action, arrange, notice) => {
    const withoutIban = label.startsWith("validation");
    const run = harness(dataWith([draft()]), sender(withoutIban ? { iban: "" } : {}));
    arrange(run);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const result = await confirmFinalization({ invoiceId: "rv-inv-draft", action }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    expect(result.outcome).toBe("open");
    expect(run.notices.at(-1)!.startsWith(notice), run.notices.join("\n")).toBe(true);
    expect(run.writes()).toBe(0);
    expect(run.data().invoices[0]).toMatchObject({ invoiceNumber: "ENT-2026-123456", status: "draft" });
    expect(run.data().auditLog).toEqual([]);
    expect(run.channels.mails).toEqual([]);
  });

  it("a Downloads command the host refuses fails the XML: the draft stays a draft and the credit note unissued", async () => {
    const stub = installHostStub({
      write_download_text_file: () => {
        throw "Datei konnte nicht gespeichert werden: Keine Berechtigung";
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const issued = invoice([item(1, 100, 19)], { id: "rv-inv-1", invoiceNumber: "RE-2026-004" });
    const note: CreditNote = {
      id: "rv-credit-1",
      invoiceId: issued.id,
      creditNoteNumber: "GS-RE-2026-004",
      issueDate: "2026-05-31",
      draft: { gross: "119,00", vatRate: "19", reason: "Rabatt" },
      sent: false,
      status: "draft",
    };
    const run = harness(dataWith([draft(), issued], [note]), sender());
    run.channels.saveText = saveTextDownload;
    const result = await confirmFinalization({ invoiceId: "rv-inv-draft", action: "xml" }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    expect(result.outcome).toBe("open");
    expect(await saveCreditNoteXml(note, run.context)).toBe(false);
    expect(stub.calls.map((call) => [call.command, call.args.fileName])).toEqual([
      ["write_download_text_file", "xrechnung-RE-2026-005.xml"],
      ["write_download_text_file", "xgutschrift-GS-RE-2026-004.xml"],
    ]);
    expect(run.notices).toEqual(["XML konnte nicht gespeichert werden. Bitte erneut versuchen.", "XML konnte nicht gespeichert werden. Bitte erneut versuchen."]);
    expect(run.writes()).toBe(0);
    expect(run.data().invoices[0]).toMatchObject({ invoiceNumber: "ENT-2026-123456", status: "draft" });
    expect(run.data().creditNotes[0].status).toBe("draft");
  });

  it("numbers a credit note made on the draft after the issued invoice, in its data and its files", async () => {
    const note: CreditNote = {
      id: "rv-credit-1",
      invoiceId: "rv-inv-draft",
      creditNoteNumber: "GS-ENT-2026-123456",
      issueDate: "2026-05-31",
      draft: { gross: "119,00", vatRate: "19", reason: "Rabatt" },
      sent: false,
      status: "draft",
    };
    const run = harness(dataWith([draft()], [note]), sender());
    await confirmFinalization({ invoiceId: "rv-inv-draft", action: "pdf" }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    expect(run.data().creditNotes[0].creditNoteNumber).toBe("GS-RE-2026-001");
    expect(run.data().auditLog.map((entry) => [entry.action, entry.documentNumber, entry.reason])).toEqual([
      ["credit_note_updated", "GS-RE-2026-001", "Nummer folgt der ausgestellten Rechnung"],
      ["finalized", "RE-2026-001", "Erste endgültige Ausgabe"],
    ]);
    expect(await saveCreditNoteXml(run.data().creditNotes[0], run.context)).toBe(true);
    expect(await saveCreditNotePdf(run.data().creditNotes[0], run.context)).toBe(true);
    const [, xml, pdf] = run.channels.files;
    expect([xml.name, pdf.name]).toEqual(["xgutschrift-GS-RE-2026-001.xml", "e-gutschrift-GS-RE-2026-001.pdf"]);
    expect(String(xml.content)).toContain("<cbc:ID>GS-RE-2026-001</cbc:ID>");

    // Stored before the number followed the invoice: the output renumbers the draft first.
    const stale = harness(dataWith([{ ...run.data().invoices[0] }], [{ ...note }]), sender());
    expect(await saveCreditNoteXml(stale.data().creditNotes[0], stale.context)).toBe(true);
    expect(stale.channels.files.map((file) => file.name)).toEqual(["xgutschrift-GS-RE-2026-001.xml"]);
    expect(stale.data().creditNotes[0]).toMatchObject({ creditNoteNumber: "GS-RE-2026-001", status: "finalized" });
  });

  it("ignores a second confirm while the first runs, and reports a vanished draft", async () => {
    const run = harness(dataWith([draft()]), sender());
    const busy = { current: false };
    const env = { context: run.context, readData: run.data, setData: run.context.setData };
    const first = confirmFinalization({ invoiceId: "rv-inv-draft", action: "xml" }, busy, env);
    expect(await confirmFinalization({ invoiceId: "rv-inv-draft", action: "xml" }, busy, env)).toEqual({ outcome: "ignored" });
    await first;
    expect(run.channels.files).toHaveLength(1);
    expect(run.data().invoices[0].invoiceNumber).toBe("RE-2026-001");

    const gone = await confirmFinalization({ invoiceId: "rv-inv-missing", action: "pdf" }, busy, env);
    expect(gone.outcome).toBe("closed");
    expect(run.notices.at(-1)).toBe("Rechnungsentwurf wurde nicht gefunden.");
  });

  it("counts on from the year's issued invoices, and a failed store replaces the success notice", async () => {
    const issued = invoice([item(1, 50, 19)], { id: "rv-inv-old", invoiceNumber: "RE-2026-001" });
    const run = harness(dataWith([draft(), issued]), sender());
    await confirmFinalization({ invoiceId: "rv-inv-draft", action: "xml" }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    expect(run.data().invoices[0].invoiceNumber).toBe("RE-2026-002");

    const failing = harness(dataWith([draft()]), sender(), { storeFails: true });
    const result = await confirmFinalization({ invoiceId: "rv-inv-draft", action: "xml" }, { current: false }, {
      context: failing.context,
      readData: failing.data,
      setData: failing.context.setData,
    });
    expect(result.outcome).toBe("open");
    expect(failing.notices.at(-1)).toMatch(/^Änderung nicht gespeichert/);
  });
});

describe("outputs of an issued invoice", { timeout: 30000 }, () => {
  it("the e-mail saves the PDF and opens one draft after 450 ms with the subject and the hint lines", async () => {
    const run = harness(dataWith([invoice([item(1, 100, 19)])]), sender());
    expect(await runInvoiceOutput("email", run.data().invoices[0], run.data(), run.context)).toBe(true);
    expect(run.channels.delays).toEqual([450]);
    expect(run.channels.mails).toHaveLength(1);
    const mail = run.channels.mails[0];
    expect(mail.recipient).toBe("einkauf@kiel.example");
    expect(mail.subject).toBe("E-Rechnung RE-2026-001");
    expect(mail.body.split("\n").slice(-5)).toEqual([
      "",
      "WICHTIG VOR DEM SENDEN:",
      "Die E-Rechnung-PDF wurde gerade heruntergeladen: e-rechnung-RE-2026-001.pdf",
      "Bitte diese Datei aus dem Downloads-Ordner als Anhang in diese E-Mail einfügen.",
      "Diese Hinweiszeilen bitte vor dem Versand aus der E-Mail entfernen.",
    ]);
    expect(run.notices.at(-1)).toBe("E-Rechnung-PDF e-rechnung-RE-2026-001.pdf wurde gespeichert. E-Mail wird geöffnet, Datei bitte anhängen.");
    expect(run.data().auditLog).toEqual([]);
  });

  it("a mail draft that cannot be opened replaces the notice, for an invoice and for a credit note", async () => {
    const issued = invoice([item(1, 100, 19)], { id: "rv-inv-1", invoiceNumber: "RE-2026-001" });
    const note: CreditNote = {
      id: "rv-credit-1",
      invoiceId: issued.id,
      creditNoteNumber: "GS-RE-2026-001",
      issueDate: "2026-05-31",
      draft: { gross: "119,00", vatRate: "19", reason: "Rabatt" },
      sent: false,
      status: "draft",
    };
    const run = harness(dataWith([issued], [note]), sender());
    run.channels.mailOpens = false;
    expect(await runInvoiceOutput("email", issued, run.data(), run.context)).toBe(true);
    await vi.waitFor(() =>
      expect(run.notices.at(-1)).toBe(
        "E-Rechnung-PDF e-rechnung-RE-2026-001.pdf wurde gespeichert. E-Mail-Entwurf konnte nicht geöffnet werden, Datei bitte selbst per E-Mail senden.",
      ),
    );
    expect(await prepareCreditNoteMail(note, run.context)).toBe(true);
    await vi.waitFor(() =>
      expect(run.notices.at(-1)).toBe(
        "E-Gutschrift GS-RE-2026-001 wurde als versendet markiert. E-Mail-Entwurf konnte nicht geöffnet werden, Datei bitte selbst per E-Mail senden.",
      ),
    );
    expect(run.channels.mails).toHaveLength(2);
  });

  it("without its customer every output names the missing customer and writes nothing", async () => {
    const orphan = draft({ customerId: "rv-cust-deleted" });
    const run = harness(dataWith([orphan]), sender());
    for (const action of ["xml", "pdf", "email"] as const) {
      await confirmFinalization({ invoiceId: orphan.id, action }, { current: false }, { context: run.context, readData: run.data, setData: run.context.setData });
    }
    expect(run.notices.some((notice) => notice.includes("Kunde ist nicht vorhanden."))).toBe(true);
    expect(run.channels.files).toEqual([]);
    expect(run.data().invoices[0].status).toBe("draft");
  });
});

describe("search", () => {
  it("finds the gross total however it is typed and needs every word", () => {
    const big = invoice([item(1, 1234.56, 0)], { id: "rv-inv-big" });
    const small = invoice([item(1, 10, 19)], { id: "rv-inv-small", invoiceNumber: "RE-2026-002" });
    const found = (text: string) => searchInvoices([big, small], [customer()], text).map((entry) => entry.id);
    expect(found("1234,56")).toEqual(["rv-inv-big"]);
    expect(found("1234.56")).toEqual(["rv-inv-big"]);
    expect(found("1.234,56")).toEqual(["rv-inv-big"]);
    expect(found("kiel 002")).toEqual(["rv-inv-small"]);
    expect(found("kiel hamburg")).toEqual([]);
    expect(found("  ")).toEqual(["rv-inv-big", "rv-inv-small"]);
  });
});

describe("credit notes", { timeout: 30000 }, () => {
  const issued = invoice([item(1, 100, 19)], { id: "rv-inv-1", invoiceNumber: "RE-2026-004" });
  const note = (overrides: Partial<CreditNote> = {}): CreditNote => ({
    id: "rv-credit-1",
    invoiceId: issued.id,
    creditNoteNumber: "GS-RE-2026-004",
    issueDate: "2026-05-31",
    draft: { gross: "119,00", vatRate: "19", reason: "Rabatt" },
    sent: false,
    status: "draft",
    ...overrides,
  });

  it("numbers never repeat, also after a draft was deleted", () => {
    const numbers = (notes: CreditNote[]) => creditNoteNumberFor(issued, notes);
    expect(numbers([])).toBe("GS-RE-2026-004");
    const first = note();
    const second = note({ id: "rv-credit-2", creditNoteNumber: "GS-RE-2026-004-2", status: "cancelled" });
    expect(numbers([first])).toBe("GS-RE-2026-004-2");
    expect(numbers([first, second])).toBe("GS-RE-2026-004-3");
    // The first draft deleted: counting the rest would give "-2" again, which the cancelled one carries.
    expect(numbers([second])).toBe("GS-RE-2026-004");
    expect(numbers([second, note({ id: "rv-credit-3" })])).toBe("GS-RE-2026-004-3");
    // Picked again for its own invoice, a credit note keeps its number.
    expect(creditNoteNumberFor(issued, [first, second], first.id)).toBe("GS-RE-2026-004");
    expect(creditNoteNumberFor({ id: "rv-inv-9", invoiceNumber: "" }, [])).toBe("GS-rv-inv-9");
  });

  it.each([
    ["119,00", "19", 19, 100, "119,00 € at 19 %"],
    ["50", "0", 0, 50, "rate 0"],
    ["107,00", "", 7, 100, "an empty rate takes the first item's"],
    ["10,05", "19", 19, 8.45, "net first: 10,05 € gives 8,45 net"],
    ["kaputt", "19", 19, 100, "an unreadable gross takes the invoice's"],
  ])("creditNoteInvoice %s / %s %%", (gross, vatRate, rate, net) => {
    const source = invoice([item(1, 100, Number(vatRate === "" ? 7 : 19)), item(2, 5, 19)], { id: "rv-inv-1", invoiceNumber: "RE-2026-004", note: "intern" });
    const total = gross === "kaputt" ? { ...source, items: [item(1, 100, 19)] } : source;
    const document = creditNoteInvoice(note({ draft: { gross, vatRate, reason: " " } }), total);
    expect(document.note).toBe("");
    expect(document.items).toEqual([
      { id: "credit-note-item-rv-inv-1", description: "Gutschrift zur Rechnung RE-2026-004", quantity: 1, vatRate: rate, unitPrice: net },
    ]);
  });

  it("a gross of 10,05 € at 19 % is written as 10,06 € because the net comes first", async () => {
    const run = harness(dataWith([issued], [note({ draft: { gross: "10,05", vatRate: "19", reason: "Porto" } })]), sender());
    await saveCreditNoteXml(run.data().creditNotes[0], run.context);
    expect(run.channels.files[0].content as string).toContain('<cbc:PayableAmount currencyID="EUR">10.06</cbc:PayableAmount>');
  });

  it("creditNoteChanges lists the differing fields in order, and a save without change writes no entry", () => {
    const before = note();
    const after = note({ draft: { gross: "100,00", vatRate: "7", reason: "Rabatt" }, issueDate: undefined });
    expect(creditNoteChanges(before, after)).toEqual([
      { field: "issueDate", label: "Gutschriftdatum", before: "2026-05-31", after: "-" },
      { field: "gross", label: "Bruttobetrag", before: "119,00", after: "100,00" },
      { field: "vatRate", label: "Steuersatz", before: "19 %", after: "7 %" },
    ]);
    const created = saveCreditNoteForm(dataWith([issued]), before, may, new Date("2026-05-31T08:00:00Z"));
    expect(created.notice).toBe("E-Gutschrift GS-RE-2026-004 gespeichert.");
    expect(created.data.auditLog.map((entry) => entry.action)).toEqual(["credit_note_created"]);
    const unchanged = saveCreditNoteForm(created.data, before, may, new Date("2026-05-31T09:00:00Z"));
    expect(unchanged.data.auditLog).toHaveLength(1);
    const changed = saveCreditNoteForm(created.data, { ...before, draft: { ...before.draft, gross: "50,00" } }, may, new Date("2026-05-31T09:00:00Z"));
    expect(changed.data.auditLog.map((entry) => entry.action)).toEqual(["credit_note_updated", "credit_note_created"]);
    expect(saveCreditNoteForm(created.data, { ...before, invoiceId: "rv-inv-gone" }, may)).toMatchObject({
      close: false,
      notice: "Bitte eine vorhandene Rechnung für die Gutschrift auswählen.",
    });
  });

  it("a new credit note takes the month's last day, the invoice's gross, first rate and a -2 for the second", () => {
    const data = dataWith([issued], [note()]);
    expect(newCreditNote(issued, data, may, new Date("2026-05-10T00:00:00Z"))).toMatchObject({
      creditNoteNumber: "GS-RE-2026-004-2",
      issueDate: "2026-05-31",
      draft: { gross: "119,00", vatRate: "19", reason: "Gutschrift zur Rechnung RE-2026-004" },
      status: "draft",
    });
  });

  it("the first written file issues a draft once; a refused save leaves it a draft", async () => {
    const run = harness(dataWith([issued], [note()]), sender());
    run.channels.saves = false;
    await saveCreditNoteXml(run.data().creditNotes[0], run.context);
    expect(run.notices.at(-1)).toBe("XML konnte nicht gespeichert werden. Bitte erneut versuchen.");
    expect(run.data().creditNotes[0].status).toBe("draft");
    run.channels.saves = true;
    await saveCreditNoteXml(run.data().creditNotes[0], run.context);
    await saveCreditNotePdf(run.data().creditNotes[0], run.context);
    expect(run.notices.slice(-2)).toEqual([
      "XML xgutschrift-GS-RE-2026-004.xml wurde gespeichert.",
      "E-Gutschrift-PDF e-gutschrift-GS-RE-2026-004.pdf wurde gespeichert.",
    ]);
    expect(run.data().creditNotes[0].status).toBe("finalized");
    expect(run.data().auditLog.map((entry) => entry.action)).toEqual(["credit_note_finalized"]);
    expect(deleteCreditNoteDraft(run.data(), "rv-credit-1").notice).toBe("E-Gutschrift GS-RE-2026-004 ist bereits ausgestellt und kann nur storniert werden.");
  });

  it("the e-mail of a draft marks it sent directly and opens the mail with the hint lines", async () => {
    const run = harness(dataWith([issued], [note()]), sender());
    expect(await prepareCreditNoteMail(run.data().creditNotes[0], run.context)).toBe(true);
    expect(run.data().creditNotes[0]).toMatchObject({ status: "sent", sent: true });
    expect(run.data().auditLog.map((entry) => entry.action)).toEqual(["credit_note_sent"]);
    expect(run.channels.mails[0].subject).toBe("E-Gutschrift GS-RE-2026-004");
    expect(run.channels.mails[0].body.split("\n")).toEqual([
      "Guten Tag Stadtverwaltung Kiel,",
      "",
      "anbei erhalten Sie unsere E-Gutschrift GS-RE-2026-004.",
      "",
      "WICHTIG VOR DEM SENDEN:",
      "Die E-Gutschrift-PDF wurde gerade heruntergeladen: e-gutschrift-GS-RE-2026-004.pdf",
      "Bitte diese Datei aus dem Downloads-Ordner als Anhang in diese E-Mail einfügen.",
      "Diese Hinweiszeilen bitte vor dem Versand aus der E-Mail entfernen.",
      "",
      "Viele Grüße",
      "Erika Sonnenschein",
    ]);
  });

  it("a credit note of a draft invoice or of a missing one writes nothing and stays a draft", async () => {
    const pending = draft({ id: "rv-inv-1" });
    for (const invoices of [[pending], []]) {
      const run = harness(dataWith(invoices, [note()]), sender());
      await saveCreditNotePdf(run.data().creditNotes[0], run.context);
      await saveCreditNoteXml(run.data().creditNotes[0], run.context);
      await prepareCreditNoteMail(run.data().creditNotes[0], run.context);
      expect(new Set(run.notices)).toEqual(
        new Set([
          invoices.length
            ? "Die Rechnung zu dieser E-Gutschrift ist noch ein Entwurf. Bitte zuerst die Rechnung endgültig ausgeben."
            : "Ausgangsrechnung zur Gutschrift wurde nicht gefunden.",
        ]),
      );
      expect(run.channels.files).toEqual([]);
      expect(run.data().creditNotes[0].status).toBe("draft");
    }
  });

  it("deleting a draft invoice takes its credit notes, and the next number is still new", () => {
    const data = dataWith([draft({ id: "rv-inv-1" })], [note()]);
    expect(deleteDraftInvoice(data, "rv-inv-1").creditNotes).toEqual([]);
    const deleted = deleteCreditNoteDraft(dataWith([issued], [note()]), "rv-credit-1", new Date("2026-05-31T08:00:00Z"));
    expect(deleted.notice).toBe("E-Gutschrift GS-RE-2026-004 wurde gelöscht.");
    expect(deleted.data.auditLog[0]).toMatchObject({
      action: "credit_note_deleted",
      reason: "E-Gutschrift gelöscht",
      changes: [{ label: "Dokument", before: "Vorhanden", after: "Gelöscht" }],
    });
  });
});

describe("cancellations", { timeout: 30000 }, () => {
  const now = new Date("2026-05-31T12:00:00Z");

  it.each([
    ["RE-2026-007", "ST-2026-007"],
    ["re-2026-007", "ST-2026-007"],
    ["2026-12", "ST-2026-12"],
  ])("cancelling %s gives %s with its entry", (number, cancellationNumber) => {
    const data = dataWith([invoice([item(1, 1000, 19)], { invoiceNumber: number })]);
    const result = confirmInvoiceCancellation(data, { invoiceId: "rv-inv-1780000000000", cancellationDate: "2026-05-31", reason: "  Auftrag aufgehoben " }, now);
    expect(result.notice).toBe(`Rechnung ${number} wurde mit ${cancellationNumber} storniert.`);
    expect(result.data!.invoices[0]).toMatchObject({ status: "cancelled", cancellationNumber, cancellationReason: "Auftrag aufgehoben" });
    expect(result.data!.auditLog[0].action).toBe("cancelled");
  });

  it("refuses a blank reason, a draft and a credit note that is not issued", () => {
    const data = dataWith([draft()], [{ id: "rv-credit-1", invoiceId: "rv-inv-draft", creditNoteNumber: "GS-X", draft: { gross: "1", vatRate: "19", reason: "" }, sent: false, status: "draft" }]);
    expect(confirmInvoiceCancellation(data, { invoiceId: "rv-inv-draft", cancellationDate: "2026-05-31", reason: "   " })).toEqual({
      notice: "Bitte einen Stornogrund angeben.",
      close: false,
    });
    expect(confirmInvoiceCancellation(data, { invoiceId: "rv-inv-draft", cancellationDate: "2026-05-31", reason: "x" })).toEqual({
      notice: "Rechnung konnte nicht storniert werden.",
      close: true,
    });
    expect(confirmCreditNoteCancellation(data, { creditNoteId: "rv-credit-1", cancellationDate: "2026-05-31", reason: "x" })).toEqual({
      notice: "E-Gutschrift konnte nicht storniert werden.",
      close: true,
    });
  });

  it("a credit note GS-RE-2026-007 becomes ST-GS-RE-2026-007 with its entry", () => {
    const issuedNote: CreditNote = {
      id: "rv-credit-7",
      invoiceId: "rv-inv-1780000000000",
      creditNoteNumber: "GS-RE-2026-007",
      draft: { gross: "119,00", vatRate: "19", reason: "Rabatt" },
      sent: true,
      status: "sent",
      finalizedAt: "2026-05-30T10:00:00Z",
    };
    const result = confirmCreditNoteCancellation(dataWith([invoice([item(1, 100, 19)])], [issuedNote]), {
      creditNoteId: "rv-credit-7",
      cancellationDate: "2026-05-31",
      reason: " Irrtum ",
    }, now);
    expect(result.notice).toBe("E-Gutschrift wurde mit ST-GS-RE-2026-007 storniert.");
    expect(result.data!.auditLog[0]).toMatchObject({
      action: "credit_note_cancelled",
      reason: "Irrtum",
      changes: [
        { label: "Status", before: "Versendet", after: "Storniert" },
        { label: "Stornonummer", before: "-", after: "ST-GS-RE-2026-007" },
      ],
    });
  });

  it("cancellation documents are written again under the same name and change no data", async () => {
    const cancelled = invoice([item(1, 1000, 19)], {
      invoiceNumber: "RE-2026-007",
      status: "cancelled",
      cancellationNumber: "ST-2026-007",
      cancellationDate: "2026-05-31",
      cancellationReason: "Auftrag aufgehoben",
    });
    const run = harness(dataWith([cancelled]), sender());
    await saveCancellationPdf(cancelled, run.context);
    await saveCancellationPdf(cancelled, run.context);
    expect(run.channels.files.map((file) => file.name)).toEqual(["e-stornorechnung-ST-2026-007.pdf", "e-stornorechnung-ST-2026-007.pdf"]);
    expect(run.notices.at(-1)).toBe("E-Stornorechnung e-stornorechnung-ST-2026-007.pdf wurde gespeichert.");
    expect(run.writes()).toBe(0);

    const incomplete: CreditNote = { id: "rv-credit-8", invoiceId: cancelled.id, creditNoteNumber: "GS-RE-2026-007", draft: { gross: "1", vatRate: "19", reason: "" }, sent: false, status: "cancelled" };
    await saveCreditNoteCancellationPdf(incomplete, run.context);
    expect(run.notices.at(-1)).toBe("Stornodaten der E-Gutschrift sind unvollständig.");
  });
});

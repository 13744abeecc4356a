// Every file the invoice outputs write (XRechnung invoices and credit notes, Factur-X invoices,
// e-credit notes, e-cancellation invoices and e-cancellations of credit notes) goes through the
// offline validator kit in one call and must come back valid.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setDocumentAssetReader } from "./documentAssets";
import { confirmCreditNoteCancellation, confirmInvoiceCancellation, saveCancellationPdf, saveCreditNoteCancellationPdf } from "./cancellations";
import { saveCreditNotePdf, saveCreditNoteXml } from "./creditNotes";
import { confirmFinalization, runInvoiceOutput } from "./invoiceOutputs";
import { customer, invoice, item, sender } from "./test-support/eInvoiceFixtures";
import { harness, type SavedFile } from "./test-support/fakeChannels";
import { validateFacturXFiles, type FacturXKitReport } from "./test-support/facturXKit";
import { usePackageAssets } from "./test-support/packageAssets";
import { emptyInvoicingData, type CreditNote, type Invoice, type InvoicingData } from "../data/invoicingTypes";

const drafts: Invoice[] = [
  invoice([item(1, 100, 19)], { id: "rv-inv-a", invoiceNumber: "ENT-2026-000001", status: "draft", draftNumber: undefined }),
  // Quarter hours and a price entered gross, as the editor stores it.
  invoice([item(2.25, 95, 19), item(3, 11.9 / 1.19, 19), item(1, 30, 7)], { id: "rv-inv-b", invoiceNumber: "ENT-2026-000002", status: "draft", draftNumber: undefined }),
];

function creditNote(id: string, invoiceId: string, number: string, gross: string, vatRate: string): CreditNote {
  return { id, invoiceId, creditNoteNumber: number, issueDate: "2026-05-31", draft: { gross, vatRate, reason: "Teilrückerstattung" }, sent: false, status: "draft" };
}

describe("files of the invoice outputs in the validator kit", () => {
  const files: SavedFile[] = [];
  let report: FacturXKitReport;

  beforeAll(async () => {
    usePackageAssets();
    const data: InvoicingData = { ...emptyInvoicingData(), customers: [customer()], invoices: drafts };
    const run = harness(data, sender());
    const env = { context: run.context, readData: run.data, setData: run.context.setData };
    await confirmFinalization({ invoiceId: "rv-inv-a", action: "xml" }, { current: false }, env);
    await confirmFinalization({ invoiceId: "rv-inv-b", action: "pdf" }, { current: false }, env);
    for (const issued of run.data().invoices) {
      await runInvoiceOutput("pdf", issued, run.data(), run.context);
      await runInvoiceOutput("xml", issued, run.data(), run.context);
    }
    run.context.setData((current) => ({
      ...current,
      creditNotes: [
        creditNote("rv-credit-1", "rv-inv-a", "GS-RE-2026-001", "10,05", "19"),
        creditNote("rv-credit-2", "rv-inv-b", "GS-RE-2026-002", "50,00", "0"),
        creditNote("rv-credit-3", "rv-inv-b", "GS-RE-2026-002-2", "", ""),
      ],
    }));
    for (const note of run.data().creditNotes) {
      await saveCreditNoteXml(note, run.context);
      await saveCreditNotePdf(run.data().creditNotes.find((entry) => entry.id === note.id)!, run.context);
    }
    const now = new Date("2026-05-31T12:00:00Z");
    run.context.setData((current) => confirmInvoiceCancellation(current, { invoiceId: "rv-inv-a", cancellationDate: "2026-05-31", reason: "Auftrag aufgehoben" }, now).data!);
    run.context.setData((current) => confirmCreditNoteCancellation(current, { creditNoteId: "rv-credit-2", cancellationDate: "2026-05-31", reason: "Irrtum" }, now).data!);
    await saveCancellationPdf(run.data().invoices.find((entry) => entry.id === "rv-inv-a")!, run.context);
    await saveCreditNoteCancellationPdf(run.data().creditNotes.find((entry) => entry.id === "rv-credit-2")!, run.context);
    files.push(...run.channels.files);
    report = validateFacturXFiles(files.map((file, index) => ({ name: `${String(index).padStart(2, "0")}-${file.name}`, content: file.content })));
  }, 300000);

  afterAll(() => setDocumentAssetReader());

  it("writes each kind and finds every file valid", () => {
    const kinds = new Set(files.map((file) => file.name.replace(/-(re|gs|st)-.*$/i, "")));
    expect([...kinds].sort()).toEqual(["e-gutschrift", "e-rechnung", "e-storno-gutschrift", "e-stornorechnung", "xgutschrift", "xrechnung"]);
    expect(files).toHaveLength(2 + 4 + 6 + 2);
    expect(report.checked, report.output).toBe(files.length);
    expect(report.failures).toEqual([]);
    expect(report.status, report.output).toBe(0);
  });
});

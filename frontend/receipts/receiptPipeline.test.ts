import { describe, expect, it, vi } from "vitest";
import type { Receipt } from "../data/types";
import { askBulkProviderConsent, askReceiptProviderConsent, isReceiptProviderFile, type ConsentEnvironment } from "./consent";
import {
  checkReceiptPlausibility,
  collectReceiptFingerprints,
  extractReceipt,
  prepareReceiptPdf,
  receiptFromExtraction,
  receiptWarningLabels,
  requestReceiptAnalysis,
  splitGross,
  splitNet,
  splitVat,
  unreadableReceipt,
  vatSplitFromGross,
  type PipelineServices,
  type ReceiptExtractionResult,
} from "./receiptPipeline";

const MARCH = { id: "2026-03", year: 2026, month: 3 };
const NOW = new Date("2026-03-15T10:00:00.000Z");
const HINT =
  "Tischlerei Abendrot GmbH\nRechnung Nr. 2026-0815\nDatum 14.03.2026\nNetto 100,00 EUR\nMwSt 19 % 19,00 EUR\nGesamtbetrag 119,00 EUR";

const pdf = (name = "rechnung.pdf") => new File(["%PDF-1.7"], name, { type: "application/pdf", lastModified: 1773532800000 });
const photo = (name = "kassenbon.jpg") => new File(["jpeg"], name, { type: "image/jpeg" });

function services(overrides: Partial<PipelineServices> & { answer?: unknown; status?: number } = {}): PipelineServices & {
  sent: FormData[];
} {
  const sent: FormData[] = [];
  const { answer, status, ...rest } = overrides;
  return {
    sent,
    isDesktop: () => false,
    hasEndpoint: () => false,
    requestReceiptExtraction: async (form) => {
      sent.push(form);
      return new Response(JSON.stringify(answer ?? { ok: false }), { status: status ?? 200 });
    },
    extractFileText: async () => ({ text: HINT, warnings: [] }),
    canDraw: () => true,
    readFirstPdfPage: async () => ({ pageCount: 1, text: "", width: 595 }),
    renderFirstPdfPage: async () => new Blob(["jpeg"], { type: "image/jpeg" }),
    ...rest,
  };
}

describe("consent to send a receipt to the provider", () => {
  const environment = (isDesktop: boolean, hasEndpoint: boolean, answer = true) => {
    const confirm = vi.fn(() => answer);
    return { environment: { isDesktop: () => isDesktop, hasEndpoint: () => hasEndpoint, confirm } satisfies ConsentEnvironment, confirm };
  };

  it.each([
    ["beleg.pdf", "", true],
    ["scan", "application/pdf", true],
    ["foto", "image/png", true],
    ["IMG_1234.HEIC", "", true],
    ["bon.webp", "", true],
    ["export.csv", "text/csv", false],
    ["rechnung.xml", "application/xml", false],
  ])("%s (%s) is a provider file: %s", (name, type, expected) => {
    expect(isReceiptProviderFile({ name, type })).toBe(expected);
  });

  it("in the desktop window takes receipts and invoices without asking when an endpoint is set, and sends nothing without one", () => {
    const withEndpoint = environment(true, true);
    expect(askReceiptProviderConsent("Beleg", pdf(), withEndpoint.environment)).toBe(true);
    expect(askReceiptProviderConsent("Rechnung", photo(), withEndpoint.environment)).toBe(true);
    expect(askBulkProviderConsent(3, withEndpoint.environment)).toBe(true);
    expect(withEndpoint.confirm).not.toHaveBeenCalled();

    const without = environment(true, false);
    expect(askReceiptProviderConsent("Beleg", pdf(), without.environment)).toBe(false);
    expect(askReceiptProviderConsent("Kontoauszug", pdf(), without.environment)).toBe(false);
    expect(askBulkProviderConsent(3, without.environment)).toBe(false);
    expect(without.confirm).not.toHaveBeenCalled();
  });

  it("asks in the browser with the file's name, and never for a file the provider cannot read", () => {
    const browser = environment(false, false, false);
    expect(askReceiptProviderConsent("Beleg", pdf("März.pdf"), browser.environment)).toBe(false);
    expect(browser.confirm).toHaveBeenLastCalledWith(
      'Beleg "März.pdf" extern analysieren?\n\n' +
        "Die Datei wird zur Erkennung an den konfigurierten Anbieter gesendet, aktuell OpenAI/Azure wenn eingerichtet. Bitte keine Datei hochladen, wenn du damit nicht einverstanden bist.\n\n" +
        "OK = extern analysieren, Abbrechen = nur lokale Text-/OCR-Auslese versuchen.",
    );
    expect(askBulkProviderConsent(4, browser.environment)).toBe(false);
    expect(browser.confirm).toHaveBeenLastCalledWith(
      "4 Rechnung(en) analysieren?\n\nPDFs und Fotos können per OpenAI/Azure ausgelesen werden, wenn eingerichtet. OK = externe Analyse nutzen, Abbrechen = nur lokale Text-/OCR-Auslese versuchen.",
    );
    browser.confirm.mockClear();
    expect(askReceiptProviderConsent("Beleg", new File(["a;b"], "liste.csv", { type: "text/csv" }), browser.environment)).toBe(false);
    expect(askReceiptProviderConsent("Kontoauszug", pdf(), environment(true, true, true).environment)).toBe(true);
    expect(browser.confirm).not.toHaveBeenCalled();
  });
});

describe("prepareReceiptPdf", () => {
  it.each([
    ["40 characters: the PDF with its text as hint", "x".repeat(40), "rechnung.pdf", "x".repeat(40)],
    ["39 characters: a JPEG of page 1 with its OCR text", "x".repeat(39), "rechnung-seite-1.jpg", HINT],
  ])("%s", async (_case, text, fileName, hint) => {
    const render = vi.fn(async () => new Blob(["jpeg"], { type: "image/jpeg" }));
    const prepared = await prepareReceiptPdf(pdf(), services({ readFirstPdfPage: async () => ({ pageCount: 1, text, width: 1000 }), renderFirstPdfPage: render }));
    expect(prepared.file.name).toBe(fileName);
    expect(prepared.textHint).toBe(hint);
    expect(prepared.warnings).toEqual([]);
    if (fileName.endsWith(".jpg")) {
      expect(prepared.file.type).toBe("image/jpeg");
      expect(prepared.file.lastModified).toBe(1773532800000);
      expect(render).toHaveBeenCalledWith(expect.any(Uint8Array), 2.2);
    }
  });

  it("joins the text items' white space before counting, and names an image of '.PDF' alone 'beleg'", async () => {
    const spaced = await prepareReceiptPdf(pdf(), services({ readFirstPdfPage: async () => ({ pageCount: 1, text: ` ${"ab  ".repeat(13)}\n`, width: 595 }) }));
    expect(spaced.file.name).toBe("rechnung-seite-1.jpg");
    const bare = await prepareReceiptPdf(pdf(".PDF"), services());
    expect(bare.file.name).toBe("beleg-seite-1.jpg");
  });

  it("keeps the reading warnings when the page image gives no text, and one warning when reading fails", async () => {
    const empty = await prepareReceiptPdf(pdf(), services({ extractFileText: async () => ({ text: "", warnings: ["Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."] }) }));
    expect(empty).toMatchObject({ textHint: "", warnings: ["Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."] });
    const failed = await prepareReceiptPdf(pdf(), services({ extractFileText: () => Promise.reject(new Error("kaputt")) }));
    expect(failed).toMatchObject({ textHint: "", warnings: ["Lokale OCR konnte den Beleghinweis nicht lesen."] });
  });

  it.each([
    ["two pages", services({ readFirstPdfPage: async () => ({ pageCount: 2, text: "", width: 595 }) })],
    ["a render failure", services({ renderFirstPdfPage: () => Promise.reject(new Error("Beleg-PDF konnte nicht in ein Bild umgewandelt werden.")) })],
    ["an unreadable PDF", services({ readFirstPdfPage: () => Promise.reject(new Error("Invalid PDF structure")) })],
    ["no drawing surface", services({ canDraw: () => false })],
  ])("sends the original without hint or warning after %s", async (_case, fake) => {
    const file = pdf();
    expect(await prepareReceiptPdf(file, fake)).toEqual({ file, textHint: "", warnings: [] });
  });

  it("sends a photo as it is", async () => {
    const file = photo();
    expect(await prepareReceiptPdf(file, services())).toEqual({ file, textHint: "", warnings: [] });
  });
});

describe("requestReceiptAnalysis", () => {
  const answer = (extraction: Record<string, unknown>, provider = "openai") => ({ ok: true, provider, extraction });
  const hinted = { readFirstPdfPage: async () => ({ pageCount: 1, text: HINT, width: 595 }) };

  it("sends the prepared file and its hint, and labels the provider", async () => {
    const fake = services({ ...hinted, answer: answer({ supplier: "Abendrot", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19 }, "azure-document-intelligence") });
    const result = await requestReceiptAnalysis(pdf(), fake);
    expect(fake.sent[0].get("textHint")).toBe(HINT.replace(/\s+/g, " "));
    expect((fake.sent[0].get("file") as File).name).toBe("rechnung.pdf");
    expect(result?.provider).toBe("Azure Document Intelligence");
    const other = await requestReceiptAnalysis(pdf(), services({ answer: answer({ supplier: "X" }, "irgendwer") }));
    expect(other?.provider).toBe("externer Beleganalyse");
  });

  it.each([
    [
      "a form code with a supplier in the hint is replaced",
      { supplier: "ABC-1234", grossAmount: 119 },
      "Tischlerei Abendrot GmbH",
      ["Lieferant wurde aus lokaler OCR korrigiert, weil die KI nur einen Formularcode erkannt hat."],
    ],
    ["a missing supplier is filled from the hint", { grossAmount: 119 }, "Tischlerei Abendrot GmbH", ["Lieferant wurde aus lokaler OCR ergänzt."]],
    ["a given supplier stays", { supplier: "Abendrot", grossAmount: 119 }, "Abendrot", []],
  ])("%s", async (_case, extraction, supplier, warnings) => {
    const result = await requestReceiptAnalysis(pdf(), services({ answer: answer(extraction) }));
    expect(result?.extracted.supplier).toBe(supplier);
    expect(result?.warnings).toEqual(warnings);
  });

  it("clears a form code when the hint names no supplier", async () => {
    const result = await requestReceiptAnalysis(photo(), services({ answer: answer({ supplier: "ABC-1234", grossAmount: 5 }) }));
    expect(result?.extracted.supplier).toBe("");
    expect(result?.warnings).toEqual(["KI lieferte nur einen Formularcode statt Lieferant; Feld wurde geleert."]);
  });

  it("takes missing and null amounts, rate, number, date and raw text from the hint, and keeps what the answer has", async () => {
    const result = await requestReceiptAnalysis(
      pdf(),
      services({ answer: answer({ supplier: "Abendrot", grossAmount: null, netAmount: 90, vatAmount: null, vatRate: null, warnings: ["Datum unsicher"] }) }),
    );
    expect(result?.extracted).toMatchObject({
      supplier: "Abendrot",
      grossAmount: 119,
      netAmount: 90,
      vatAmount: 19,
      vatRate: 19,
      invoiceNumber: "2026-0815",
      invoiceDate: "2026-03-14",
      rawText: HINT,
    });
    expect(result?.warnings).toEqual(["Datum unsicher"]);
  });

  it.each([
    ["an HTTP error", { status: 502, answer: { ok: true, extraction: {} } }],
    ["ok false", { answer: { ok: false, message: "kaputt" } }],
    ["no extraction", { answer: { ok: true } }],
    ["a body that is no JSON", { requestReceiptExtraction: async () => new Response("<html>", { status: 200 }) }],
    ["a failed request", { requestReceiptExtraction: () => Promise.reject(new Error("offline")) }],
  ])("gives nothing for %s", async (_case, overrides) => {
    expect(await requestReceiptAnalysis(photo(), services(overrides as Parameters<typeof services>[0]))).toBeUndefined();
  });
});

describe("checkReceiptPlausibility", () => {
  const clean = { supplier: "Abendrot", grossAmount: 119, netAmount: 100, vatAmount: 19, vatRate: 19 as const };
  const check = (extracted: ReceiptExtractionResult["extracted"], provider = "OpenAI", warnings: string[] = [], file = photo()) =>
    () => checkReceiptPlausibility(file, { extracted, warnings, provider });

  it("passes a clean reading unchanged", () => {
    const result = { extracted: clean, warnings: [], provider: "OpenAI" };
    expect(checkReceiptPlausibility(photo(), result)).toBe(result);
  });

  it.each([
    ["Lieferant ist OCR-Artefakt", { ...clean, supplier: " ABC-1234 " }],
    ["Brutto ist nicht positiv", { supplier: "Abendrot", grossAmount: 0 }],
    ["USt ist negativ", { supplier: "Abendrot", vatAmount: -0.03 }],
    ["USt ist größer als der plausible Anteil vom Brutto", { supplier: "Abendrot", grossAmount: 100, vatAmount: 35.01 }],
    ["0%-Beleg enthält USt-Betrag", { supplier: "Abendrot", vatRate: 0, vatAmount: 0.03 }],
    ["Netto ist größer als Brutto", { supplier: "Abendrot", grossAmount: 100, netAmount: 100.03 }],
    ["Netto plus USt passt nicht zum Brutto", { supplier: "Abendrot", grossAmount: 100, netAmount: 90, vatAmount: 4.9 }],
  ])("fails alone with %s", (problem, extracted) => {
    expect(check(extracted)).toThrow(`Belegauslesung unplausibel: ${problem}`);
  });

  it("lets a mixed rate pass the net checks, and tolerates cents", () => {
    expect(check({ supplier: "A", grossAmount: 100, netAmount: 130, vatAmount: 20, vatRate: "mixed" })).not.toThrow();
    expect(check({ supplier: "A", grossAmount: 100, netAmount: 100.02, vatAmount: -0.02, vatRate: 0 })).not.toThrow();
    expect(check({ supplier: "A", grossAmount: 100, netAmount: 90, vatAmount: 7.5 })).not.toThrow();
  });

  it("names checks 4 and 7 for 119 / 100 / 50", () => {
    expect(check({ supplier: "Abendrot", grossAmount: 119, netAmount: 100, vatAmount: 50, vatRate: 19 })).toThrow(
      "Belegauslesung unplausibel: USt ist größer als der plausible Anteil vom Brutto, Netto plus USt passt nicht zum Brutto",
    );
  });

  it.each([
    ["any warning", clean, ["Datum unsicher"]],
    ["no supplier", { ...clean, supplier: "" }, []],
    ["no gross", { supplier: "Abendrot" }, []],
  ])("keeps an unsure local reading of a photo out of the books: %s", (_case, extracted, warnings) => {
    expect(check(extracted, "lokaler OCR", warnings)).toThrow("lokale OCR ist für automatische Belegdaten zu unsicher");
    expect(check(extracted, "lokaler OCR", warnings, new File(["x"], "bon.txt", { type: "text/plain" }))).not.toThrow(/unsicher/);
  });
});

describe("extractReceipt", () => {
  it("takes the provider's answer through the checks", async () => {
    const fake = services({ answer: { ok: true, provider: "openai", extraction: { supplier: "Abendrot", grossAmount: 119, netAmount: 100, vatAmount: 50 } } });
    await expect(extractReceipt(photo(), true, fake)).rejects.toThrow("Belegauslesung unplausibel: USt ist größer");
  });

  it("in the desktop window with an endpoint that gave no answer fails with the desktop message, a text file is read locally", async () => {
    const desktop = services({ isDesktop: () => true, hasEndpoint: () => true, status: 500 });
    await expect(extractReceipt(pdf(), true, desktop)).rejects.toThrow(
      "KI-Belegauslesung ist in der Desktop-App nicht erreichbar. Originaldatei wurde gespeichert; Werte bitte prüfen.",
    );
    const text = await extractReceipt(new File([HINT], "beleg.txt", { type: "text/plain" }), true, desktop);
    expect(text).toMatchObject({ provider: "lokaler OCR", extracted: { supplier: "Tischlerei Abendrot GmbH", grossAmount: 119 } });
  });

  it("in the desktop window without an endpoint reads a PDF locally and sends nothing", async () => {
    const desktop = services({ isDesktop: () => true, hasEndpoint: () => false });
    const result = await extractReceipt(pdf(), false, desktop);
    expect(result).toMatchObject({ provider: "lokaler OCR", warnings: [], extracted: { supplier: "Tischlerei Abendrot GmbH", vatRate: 19 } });
    expect(desktop.sent).toEqual([]);
  });

  it("never takes the user's own business, named as the recipient, for the seller", async () => {
    const text = "Werkstatt Ost GmbH\nPapierhaus Lindner e.K.\nRechnungsdatum 03.12.2026\nSumme 119,00\nMwSt 19 % 19,00";
    const fake = services({ isDesktop: () => true, hasEndpoint: () => false, extractFileText: async () => ({ text, warnings: [] }) });
    const result = await extractReceipt(pdf(), false, fake, { ownNames: ["Werkstatt Ost"] });
    expect(result.extracted).toMatchObject({ supplier: "Papierhaus Lindner e.K.", grossAmount: 119, vatAmount: 19, vatRate: 19 });
    expect((await extractReceipt(pdf(), false, fake)).extracted.supplier).toBe("Werkstatt Ost GmbH");
  });

  it("keeps a receipt at a rate the business does not book open", async () => {
    const text = "Baumarkt Alpenland GmbH\nRechnungsdatum 11.06.2026\nSumme 120,00\ninkl. 20% MwSt 20,00";
    const fake = services({ isDesktop: () => true, hasEndpoint: () => false, extractFileText: async () => ({ text, warnings: [] }) });
    await expect(extractReceipt(pdf(), false, fake, { receiptRates: [19, 7, 0] })).rejects.toThrow("lokale OCR ist für automatische Belegdaten zu unsicher");
    const austrian = await extractReceipt(pdf(), false, fake, { receiptRates: [20, 13, 10, 0] });
    expect(austrian.extracted).toMatchObject({ grossAmount: 120, netAmount: 100, vatAmount: 20, vatRate: 20 });
  });

  it("puts the reading warnings before the parser's and fails an unsure photo", async () => {
    const fake = services({ extractFileText: async () => ({ text: "Bäckerei Sonnenkorn\nSumme 7,90", warnings: ["Browser-OCR hat im Foto keinen Text erkannt."] }) });
    await expect(extractReceipt(photo(), false, fake)).rejects.toThrow("Belegauslesung unplausibel: lokale OCR ist für automatische Belegdaten zu unsicher");
  });
});

describe("building receipts", () => {
  const file = { name: "Rechnung März.final.pdf" };

  it("derives net and VAT from the rate, and falls back to the file name and the month's last day", () => {
    const receipt = receiptFromExtraction(file, "receipt-file-1", "fp-1", { grossAmount: 119 }, MARCH, NOW);
    expect(receipt).toMatchObject({
      periodId: "2026-03",
      inbox: true,
      fileName: "Rechnung März.final.pdf",
      attachmentId: "receipt-file-1",
      attachmentFingerprint: "fp-1",
      supplier: "Rechnung März.final",
      invoiceDate: "2026-03-31",
      grossAmount: 119,
      netAmount: 119,
      vatAmount: 0,
      vatRate: 0,
      status: "new",
      source: "extracted",
      note: "",
      category: "Sonstiges",
    });
    expect(receipt.id).toMatch(new RegExp(`^receipt-${NOW.getTime()}-[0-9a-z]{6}$`));
    expect(receipt).not.toHaveProperty("invoiceNumber");
    const at19 = receiptFromExtraction(file, "", "", { supplier: " Abendrot ", grossAmount: 119, vatRate: 19, invoiceNumber: "R-1" }, MARCH, NOW);
    expect(at19).toMatchObject({ supplier: "Abendrot", netAmount: 100, vatAmount: 19, invoiceNumber: "R-1" });
    expect(at19).not.toHaveProperty("attachmentId");
  });

  it.each([
    ["with a split", { gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 }, { grossAmount: 22.6, netAmount: 20, vatAmount: 2.6 }],
    ["with an empty split", { gross7: 0, net7: 0, vat7: 0, gross19: 0, net19: 0, vat19: 0 }, { grossAmount: 50, netAmount: 45, vatAmount: 5 }],
    ["without split", undefined, { grossAmount: 50, netAmount: 45, vatAmount: 5 }],
  ])("keeps a mixed reading %s", (_case, vatSplit, amounts) => {
    const receipt = receiptFromExtraction(file, "", "", { supplier: "Markt", vatRate: "mixed", grossAmount: 50, netAmount: 45, vatAmount: 5, vatSplit }, MARCH, NOW);
    expect(receipt).toMatchObject({ vatRate: "mixed", ...amounts });
    expect(receipt.vatSplit).toEqual(vatSplit);
  });

  it("builds the placeholder of an unreadable file", () => {
    expect(unreadableReceipt({ name: "scan.heic" }, "receipt-file-2", "", MARCH, NOW)).toMatchObject({
      source: "upload",
      supplier: "Nicht ausgelesen",
      invoiceDate: "2026-03-31",
      grossAmount: 0,
      netAmount: 0,
      vatAmount: 0,
      vatRate: 0,
      category: "Sonstiges",
      status: "new",
      inbox: true,
      attachmentId: "receipt-file-2",
    });
  });

  it("splits 10,70 at 7 % and 11,90 at 19 %", () => {
    const split = vatSplitFromGross("10,70", "11,90");
    expect(split).toEqual({ gross0: 0, net0: 0, vat0: 0, gross7: 10.7, net7: 10, vat7: 0.7, gross19: 11.9, net19: 10, vat19: 1.9 });
    expect([splitGross(split), splitNet(split), splitVat(split)]).toEqual([22.6, 20, 2.6]);
    expect(splitNet({ gross0: 5, gross7: 0, net7: 0, vat7: 0, gross19: 0, net19: 0, vat19: 0 })).toBe(5);
  });
});

describe("receiptWarningLabels", () => {
  it.each([
    ["Steuerschuldnerschaft des Leistungsempfängers", "Reverse-Charge prüfen"],
    ["Umsatzsteuer 0 % ausgewiesen", "0 % USt prüfen"],
    ["USt 0,00 € auf der Rechnung", "0 % USt prüfen"],
    ["Abweichung 10,00 €", "Abweichung 10,00 €"],
    ["Bankbetrag 1.230,00 weicht ab", "Bankbetrag 1.230,00 weicht ab"],
    ["Gemischter Beleg mit 7 % und 19 % erkannt.", "Steuer prüfen"],
    ["Lieferant konnte nicht sicher erkannt werden.", "Lieferant fehlt"],
    ["Rechnungsdatum konnte nicht sicher erkannt werden.", "Datum fehlt"],
    ["Bruttobetrag konnte nicht sicher erkannt werden.", "Brutto fehlt"],
    ["Steuersatz konnte nicht sicher erkannt werden.", "Steuersatz fehlt"],
    ["Belegauslesung unplausibel: USt ist negativ", "Rechnung prüfen"],
    ["Nicht lesbar", "Nicht lesbar"],
    ["Datei konnte nicht geöffnet werden", "Nicht lesbar"],
    ["Analyse prüfen", "Analyse prüfen"],
    ["Ein sehr langer Hinweis ohne ein Schlüsselwort darin", "Ein sehr langer Hinweis ohne ein..."],
    ["Kurzer Hinweis", "Kurzer Hinweis"],
  ])("%s → %s", (warning, label) => {
    expect(receiptWarningLabels([warning])).toEqual([label]);
  });

  it("gives each label once in order of appearance and drops empty warnings", () => {
    expect(receiptWarningLabels(["Datum unsicher", "", "Lieferant fehlt", "Rechnungsdatum fehlt"])).toEqual(["Datum fehlt", "Lieferant fehlt"]);
  });
});

describe("collectReceiptFingerprints", () => {
  it("takes each receipt's fingerprint, else its stored file's, once and in order", () => {
    const receipt = (id: string, fields: Partial<Receipt>) => ({ id, ...fields }) as Receipt;
    const files = new Map([
      ["file-b", { fingerprint: "fp-b" }],
      ["file-c", {}],
    ]);
    const receipts = [
      receipt("1", { attachmentFingerprint: "fp-a" }),
      receipt("2", { attachmentId: "file-b" }),
      receipt("3", { attachmentId: "file-c" }),
      receipt("4", { attachmentId: "file-missing" }),
      receipt("5", { attachmentFingerprint: "fp-a" }),
      receipt("6", {}),
    ];
    expect(collectReceiptFingerprints(receipts, files)).toEqual(["fp-a", "fp-b"]);
  });
});

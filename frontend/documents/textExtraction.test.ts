import { zlibSync } from "fflate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callHostCommand, isDesktopApp } from "../data/hostBridge";
import { recognizeImageText } from "./ocrEngine";
import { readPdfTextItems, renderPdfPages, type PageImage } from "./pdfRenderer";
import { extractFileText } from "./textExtraction";
import { handWrittenPdf, noisyScanPng, scanLikePdf, streamObject } from "../receipts/test-support/pdfFixtures";

vi.mock("../data/hostBridge", () => ({ isDesktopApp: vi.fn(), callHostCommand: vi.fn() }));
vi.mock("./pdfRenderer", () => ({ readPdfTextItems: vi.fn(), renderPdfPages: vi.fn() }));
vi.mock("./ocrEngine", () => ({ recognizeImageText: vi.fn() }));

const NO_PDF_TEXT = "Aus dem PDF konnte kein Text gelesen werden. Wahrscheinlich ist es ein Scan ohne Textschicht.";
const OCR_NOT_STARTED =
  "Foto-OCR konnte nicht gestartet werden. Bitte Internetverbindung für OCR-Sprachdaten prüfen oder Belegdaten manuell erfassen.";

const encode = (text: string) => new TextEncoder().encode(text);
const pdfFile = (bytes: Uint8Array) => ({ bytes, type: "application/pdf", name: "beleg.pdf" });

/** A text PDF whose content stream the stream scan reads (the renderer is stubbed in these tests). */
const streamTextPdf = handWrittenPdf([
  "<< /Type /Catalog >>",
  streamObject("/Filter /FlateDecode", zlibSync(encode("BT (Werkstatt Ilmtal) Tj ET BT (Summe 99,00) Tj ET"))),
]);

beforeEach(() => {
  vi.mocked(isDesktopApp).mockReturnValue(false);
  vi.mocked(readPdfTextItems).mockRejectedValue(new Error("renderer not available"));
  vi.mocked(recognizeImageText).mockResolvedValue("");
});

afterEach(() => {
  vi.resetAllMocks();
  vi.unstubAllGlobals();
});

describe("classification", () => {
  it.each([
    ["text media type", { type: "text/plain", name: "notiz" }, "text"],
    ["CSV name in capitals, empty media type", { type: "", name: "UMSAETZE.CSV" }, "text"],
    ["TXT name", { type: "application/octet-stream", name: "kasse.txt" }, "text"],
    ["PDF media type", { type: "application/pdf", name: "scan" }, "pdf"],
    ["PDF name", { type: "", name: "Rechnung.PDF" }, "pdf"],
    ["image media type", { type: "image/jpeg", name: "foto.jpg" }, "image"],
    ["word-processor file", { type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document", name: "brief.docx" }, "none"],
  ])("%s", async (_name, file, road) => {
    vi.mocked(recognizeImageText).mockResolvedValue("Foto Text");
    const result = await extractFileText({ ...file, bytes: road === "pdf" ? streamTextPdf : encode("Datum;Betrag") });
    const expected = {
      text: { text: "Datum;Betrag", warnings: [] },
      pdf: { text: "Werkstatt Ilmtal\nSumme 99,00", warnings: [] },
      image: { text: "Foto Text", warnings: [] },
      none: { text: "", warnings: ["Dateityp wird noch nicht unterstützt. Bitte CSV, TXT, textbasiertes PDF oder ein Foto verwenden."] },
    }[road];
    expect(result).toEqual(expected);
  });

  it("reads text files as they are: UTF-8 when valid, else Windows-1252", async () => {
    const utf8 = await extractFileText({ bytes: encode("Bäckerei;4,20 €\r\n"), type: "text/csv", name: "a.csv" });
    expect(utf8.text).toBe("Bäckerei;4,20 €\r\n");
    const windows1252 = Uint8Array.from([0x42, 0xe4, 0x63, 0x6b, 0x65, 0x72, 0x3b, 0x80, 0x3b, 0x9a]);
    const legacy = await extractFileText({ bytes: windows1252, type: "", name: "export.csv" });
    expect(legacy).toEqual({ text: "Bäcker;€;š", warnings: [] });
  });

  it("reads UTF-16 by its byte order mark or, without one, by the zero byte beside each letter", async () => {
    const text = "Buchungsdatum;Empfänger;Betrag\r\n03.02.2024;REWE MARKT;-1.234,50\r\n";
    const littleEndian = Uint8Array.from([...text].flatMap((char) => [char.charCodeAt(0) & 0xff, char.charCodeAt(0) >> 8]));
    const bigEndian = littleEndian.map((_, index) => littleEndian[index ^ 1]);
    for (const bytes of [littleEndian, Uint8Array.from([0xff, 0xfe, ...littleEndian]), bigEndian, Uint8Array.from([0xfe, 0xff, ...bigEndian])]) {
      expect((await extractFileText({ bytes, type: "text/csv", name: "umsaetze.csv" })).text).toBe(text);
    }
  });
});

describe("PDF road", () => {
  it("takes the renderer's text with page markers and skips empty pages", async () => {
    vi.mocked(readPdfTextItems).mockResolvedValue([
      [{ str: "Rechnung", transform: [1, 0, 0, 1, 50, 700] }, { str: "Total 5,00", transform: [1, 0, 0, 1, 50, 680] }],
      [{ str: "  ", transform: [1, 0, 0, 1, 50, 700] }],
      [{ str: "Danke", transform: [1, 0, 0, 1, 50, 700] }],
    ]);
    expect(await extractFileText(pdfFile(streamTextPdf))).toEqual({
      text: "--- Seite 1 ---\nRechnung\nTotal 5,00\n--- Seite 3 ---\nDanke",
      warnings: [],
    });
  });

  it("in the desktop window takes the host's text, normalised and without page markers", async () => {
    vi.mocked(isDesktopApp).mockReturnValue(true);
    vi.mocked(callHostCommand).mockResolvedValue({ text: "Hotel Seeblick\r\n\n\n\nSumme   238,00", warnings: [] });
    expect(await extractFileText(pdfFile(streamTextPdf))).toEqual({ text: "Hotel Seeblick\n\nSumme 238,00", warnings: [] });
    expect(callHostCommand).toHaveBeenCalledWith("extract_pdf_text", { bytes: streamTextPdf });
    expect(readPdfTextItems).not.toHaveBeenCalled();
  });

  it("keeps the warnings of an empty desktop reply and goes on with the next reader", async () => {
    vi.mocked(isDesktopApp).mockReturnValue(true);
    vi.mocked(callHostCommand).mockResolvedValue({ text: "", warnings: ["PDF enthaelt keine lesbare Textschicht."] });
    expect(await extractFileText(pdfFile(streamTextPdf))).toEqual({
      text: "Werkstatt Ilmtal\nSumme 99,00",
      warnings: ["PDF enthaelt keine lesbare Textschicht."],
    });
  });

  it("warns when the desktop command is refused and goes on with the next reader", async () => {
    vi.mocked(isDesktopApp).mockReturnValue(true);
    vi.mocked(callHostCommand).mockRejectedValue("PDF-Text konnte lokal nicht gelesen werden: kaputt");
    expect(await extractFileText(pdfFile(streamTextPdf))).toEqual({
      text: "Werkstatt Ilmtal\nSumme 99,00",
      warnings: ["Die PDF-Textauslesung der Desktop-App konnte nicht gestartet werden."],
    });
  });

  it("without recognition leaves a scan empty, the scan warning last", async () => {
    vi.mocked(isDesktopApp).mockReturnValue(true);
    vi.mocked(callHostCommand).mockResolvedValue({ text: "", warnings: ["PDF enthaelt keine lesbare Textschicht."] });
    const scan = await scanLikePdf([noisyScanPng(200, 280, 3)]);
    expect(await extractFileText(pdfFile(scan), { ocrScannedPdf: false })).toEqual({
      text: "",
      warnings: ["PDF enthaelt keine lesbare Textschicht.", NO_PDF_TEXT],
    });
    expect(renderPdfPages).not.toHaveBeenCalled();
  });

  it("outside a page there is no drawing surface for recognition", async () => {
    const scan = await scanLikePdf([noisyScanPng(200, 280, 5)]);
    expect(await extractFileText(pdfFile(scan))).toEqual({
      text: "",
      warnings: [NO_PDF_TEXT, "PDF-zu-Bild-Rendering ist nur im Browser verfügbar."],
    });
  });
});

describe("scanned-page recognition", () => {
  const png = new Blob([new Uint8Array([1])], { type: "image/png" });

  /** Renders as the renderer would: pages 1 to the limit, in order, the given page without a context. */
  function renderPages(pageCount: number, noContextPage?: number) {
    vi.mocked(renderPdfPages).mockImplementation(async (_bytes, count, scale, take) => {
      expect(scale).toBe(2);
      for (let page = 1; page <= Math.min(count, pageCount); page += 1) {
        const image: PageImage = page === noContextPage ? { kind: "no-context" } : { kind: "image", png };
        await take(page, image);
      }
    });
  }

  beforeEach(() => vi.stubGlobal("document", {}));

  it("reads pages 1 to 3 of five, prefixing each page's warnings with its number", async () => {
    renderPages(5);
    const names: string[] = [];
    vi.mocked(recognizeImageText).mockImplementation(async (image) => {
      names.push((image as File).name);
      return { 1: "Seite   eins", 2: "", 3: "Seite drei" }[names.length] ?? "zu weit";
    });
    const scan = await scanLikePdf([noisyScanPng(100, 140, 1)]);
    expect(await extractFileText(pdfFile(scan))).toEqual({
      text: "Seite eins\nSeite drei",
      warnings: [NO_PDF_TEXT, "Seite 2: Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."],
    });
    expect(names).toEqual(["pdf-page-1.png", "pdf-page-2.png", "pdf-page-3.png"]);
  });

  it("skips a page without a drawing context and warns when nothing was recognised", async () => {
    renderPages(2, 1);
    vi.mocked(recognizeImageText).mockRejectedValue(new Error("engine"));
    const scan = await scanLikePdf([noisyScanPng(100, 140, 2)]);
    expect(await extractFileText(pdfFile(scan))).toEqual({
      text: "",
      warnings: [
        NO_PDF_TEXT,
        "PDF-Seite 1 konnte nicht gerendert werden.",
        `Seite 2: ${OCR_NOT_STARTED}`,
        "OCR konnte aus dem gescannten PDF keinen verwertbaren Text lesen.",
      ],
    });
  });

  it("drops the road's warnings when the renderer fails on the way", async () => {
    vi.mocked(renderPdfPages).mockImplementation(async (_bytes, _count, _scale, take) => {
      await take(1, { kind: "no-context" });
      throw new Error("page image could not be encoded");
    });
    const scan = await scanLikePdf([noisyScanPng(100, 140, 4)]);
    expect(await extractFileText(pdfFile(scan))).toEqual({
      text: "",
      warnings: [NO_PDF_TEXT, "Gescannter PDF-Kontoauszug konnte nicht per OCR gelesen werden."],
    });
  });
});

describe("image road", () => {
  const photo = { bytes: new Uint8Array([0xff, 0xd8]), type: "image/jpeg", name: "kassenbon.jpg" };

  function stubTextDetector(detect: () => Promise<{ rawValue?: string }[]>) {
    vi.stubGlobal(
      "TextDetector",
      class {
        detect = detect;
      },
    );
    vi.stubGlobal("createImageBitmap", async () => ({ close() {} }));
  }

  it.each([
    ["recognised text, normalised", "  Kiosk\tAm Markt\n\n\n\nSumme 3,10 ", { text: "Kiosk Am Markt\n\nSumme 3,10", warnings: [] }],
    ["no text", "  \n ", { text: "", warnings: ["Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."] }],
    ["an engine that cannot start", new Error("wasm"), { text: "", warnings: [OCR_NOT_STARTED] }],
  ])("without a built-in detector: %s", async (_name, outcome, expected) => {
    if (outcome instanceof Error) vi.mocked(recognizeImageText).mockRejectedValue(outcome);
    else vi.mocked(recognizeImageText).mockResolvedValue(outcome);
    expect(await extractFileText(photo)).toEqual(expected);
  });

  it("takes the built-in detector's text without asking the engine", async () => {
    stubTextDetector(async () => [{ rawValue: "Tankstelle  Nord" }, { rawValue: "Summe 60,00" }]);
    expect(await extractFileText(photo)).toEqual({ text: "Tankstelle Nord\nSumme 60,00", warnings: [] });
    expect(recognizeImageText).not.toHaveBeenCalled();
  });

  it("keeps the detector's warning before the engine's result", async () => {
    stubTextDetector(async () => []);
    vi.mocked(recognizeImageText).mockResolvedValue("Summe 1,00");
    expect(await extractFileText(photo)).toEqual({ text: "Summe 1,00", warnings: ["Browser-OCR hat im Foto keinen Text erkannt."] });

    stubTextDetector(() => Promise.reject(new Error("not supported")));
    vi.mocked(recognizeImageText).mockResolvedValue("");
    expect(await extractFileText(photo)).toEqual({
      text: "",
      warnings: ["Browser-OCR konnte das Foto nicht lesen.", "Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt."],
    });
  });
});

// Turns a picked file (receipt, bank statement, invoicing document) into plain text with warnings,
// without any outside service. PDF files pass up to four readers in a fixed order and the first
// that gives text ends the road; images go to character recognition. Nothing is ever thrown: each
// reader catches its own failure, and at worst the result is an empty text with its warnings.

import { callHostCommand, isDesktopApp } from "../data/hostBridge";
import { recognizeImageText } from "./ocrEngine";
import { readPdfTextItems, renderPdfPages } from "./pdfRenderer";
import { scanPdfStreams } from "./pdfStreamScan";
import { assemblePageLines } from "./pdfTextLines";
import { normalizeExtractedText } from "./textNormalization";

export interface ExtractedText {
  text: string;
  warnings: string[];
}

export interface ExtractOptions {
  /** Whether a PDF without any readable text goes on to recognition of its pages (default true). */
  ocrScannedPdf?: boolean;
}

/** A file as the readers take it: its content, media type and name. */
export interface ExtractableFile {
  bytes: Uint8Array;
  type: string;
  name: string;
}

const UNSUPPORTED_TYPE = "Dateityp wird noch nicht unterstützt. Bitte CSV, TXT, textbasiertes PDF oder ein Foto verwenden.";
const DESKTOP_PDF_TEXT_FAILED = "Die PDF-Textauslesung der Desktop-App konnte nicht gestartet werden.";
const NO_PDF_TEXT = "Aus dem PDF konnte kein Text gelesen werden. Wahrscheinlich ist es ein Scan ohne Textschicht.";
const TEXT_DETECTOR_EMPTY = "Browser-OCR hat im Foto keinen Text erkannt.";
const TEXT_DETECTOR_FAILED = "Browser-OCR konnte das Foto nicht lesen.";
const OCR_EMPTY = "Tesseract-OCR hat im Foto keinen verwertbaren Text erkannt.";
const OCR_NOT_STARTED =
  "Foto-OCR konnte nicht gestartet werden. Bitte Internetverbindung für OCR-Sprachdaten prüfen oder Belegdaten manuell erfassen.";
const NO_DRAWING_SURFACE = "PDF-zu-Bild-Rendering ist nur im Browser verfügbar.";
const SCAN_OCR_EMPTY = "OCR konnte aus dem gescannten PDF keinen verwertbaren Text lesen.";
const SCAN_OCR_FAILED = "Gescannter PDF-Kontoauszug konnte nicht per OCR gelesen werden.";

/** Pages of a scanned PDF that go to recognition, and the scale they are drawn at. */
const SCANNED_PAGE_LIMIT = 3;
const SCANNED_PAGE_SCALE = 2;

export async function extractFileText(file: ExtractableFile, options: ExtractOptions = {}): Promise<ExtractedText> {
  const type = (file.type ?? "").toLowerCase();
  const name = (file.name ?? "").toLowerCase();
  if (type.startsWith("text/") || name.endsWith(".csv") || name.endsWith(".txt")) {
    return { text: decodeText(file.bytes), warnings: [] };
  }
  if (type === "application/pdf" || name.endsWith(".pdf")) {
    return readPdf(file.bytes, options.ocrScannedPdf ?? true);
  }
  // The page cannot decode these photos; the engine would never get an image to read.
  if (/^image\/hei[cf]/.test(type) || /\.hei[cf]$/.test(name)) {
    return { text: "", warnings: [OCR_NOT_STARTED] };
  }
  if (type.startsWith("image/")) {
    return readImage(new Blob([file.bytes as BlobPart], { type: file.type }));
  }
  return { text: "", warnings: [UNSUPPORTED_TYPE] };
}

/**
 * UTF-8 when the bytes are valid UTF-8, else Windows-1252: German bank and shop exports are often
 * written in the latter, and reading them as UTF-8 would turn every umlaut into a replacement mark.
 * Some banks export UTF-16, with or without a byte order mark; it is told by the mark or by the
 * zero byte beside every Latin letter.
 */
export function decodeText(bytes: Uint8Array): string {
  const wide = utf16Order(bytes);
  if (wide) return new TextDecoder(wide).decode(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return decodeWindows1252(bytes);
  }
}

/** How many leading bytes are looked at to tell UTF-16 without a byte order mark. */
const UTF16_SAMPLE_BYTES = 512;

/** The byte order of a UTF-16 text, or undefined for any other encoding. */
function utf16Order(bytes: Uint8Array): "utf-16le" | "utf-16be" | undefined {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return "utf-16le";
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return "utf-16be";
  // Without a mark: a text of Latin letters has a zero byte in every pair, on the same side, which
  // no UTF-8 or Windows-1252 text has.
  const pairs = Math.min(bytes.length, UTF16_SAMPLE_BYTES) >> 1;
  if (pairs < 2) return undefined;
  let zeroSecond = 0;
  let zeroFirst = 0;
  for (let pair = 0; pair < pairs; pair += 1) {
    const [first, second] = [bytes[2 * pair], bytes[2 * pair + 1]];
    if (second === 0 && first !== 0) zeroSecond += 1;
    else if (first === 0 && second !== 0) zeroFirst += 1;
  }
  if (zeroSecond * 10 >= pairs * 9) return "utf-16le";
  if (zeroFirst * 10 >= pairs * 9) return "utf-16be";
  return undefined;
}

// Bytes 0x80 to 0x9F of Windows-1252 (the rest equals Latin-1). Written out because some script
// engines decode the "windows-1252" label as Latin-1 and would turn "€" into a control character.
const WINDOWS_1252_HIGH =
  "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
  "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";

function decodeWindows1252(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += byte >= 0x80 && byte < 0xa0 ? WINDOWS_1252_HIGH[byte - 0x80] : String.fromCharCode(byte);
  return text;
}

async function readPdf(bytes: Uint8Array, ocrScannedPdf: boolean): Promise<ExtractedText> {
  const warnings: string[] = [];

  const desktop = await readDesktopPdfText(bytes);
  warnings.push(...desktop.warnings);
  if (desktop.text) return { text: desktop.text, warnings };

  const rendered = await readRendererText(bytes);
  if (rendered) return { text: rendered, warnings };

  const scanned = scanPdfStreams(bytes);
  warnings.push(...scanned.warnings);
  if (scanned.text) return { text: scanned.text, warnings };

  warnings.push(NO_PDF_TEXT);
  if (!ocrScannedPdf) return { text: "", warnings };
  const recognised = await recognizeScannedPdf(bytes);
  return { text: recognised.text, warnings: [...warnings, ...recognised.warnings] };
}

async function readDesktopPdfText(bytes: Uint8Array): Promise<ExtractedText> {
  if (!isDesktopApp()) return { text: "", warnings: [] };
  try {
    // The bridge hands a byte array to the host as the list of byte values the command reads.
    const reply = await callHostCommand<{ text?: unknown; warnings?: unknown }>("extract_pdf_text", { bytes });
    const text = typeof reply?.text === "string" ? normalizeExtractedText(reply.text) : "";
    const warnings = Array.isArray(reply?.warnings) ? reply.warnings.filter((w): w is string => typeof w === "string") : [];
    return { text, warnings };
  } catch {
    return { text: "", warnings: [DESKTOP_PDF_TEXT_FAILED] };
  }
}

/** The renderer's text layer, each page's block opened by its marker line; empty on any failure. */
export async function readRendererText(bytes: Uint8Array): Promise<string> {
  try {
    const pages = await readPdfTextItems(bytes);
    const blocks: string[] = [];
    pages.forEach((items, index) => {
      const text = assemblePageLines(items).join("\n");
      if (text.trim()) blocks.push(`--- Seite ${index + 1} ---\n${text}`);
    });
    return normalizeExtractedText(blocks.join("\n"));
  } catch {
    return "";
  }
}

async function recognizeScannedPdf(bytes: Uint8Array): Promise<ExtractedText> {
  if (typeof document === "undefined") return { text: "", warnings: [NO_DRAWING_SURFACE] };
  const texts: string[] = [];
  const warnings: string[] = [];
  try {
    await renderPdfPages(bytes, SCANNED_PAGE_LIMIT, SCANNED_PAGE_SCALE, async (pageNumber, image) => {
      if (image.kind === "no-context") {
        warnings.push(`PDF-Seite ${pageNumber} konnte nicht gerendert werden.`);
        return;
      }
      const page = await readImage(new File([image.png], `pdf-page-${pageNumber}.png`, { type: "image/png" }));
      if (page.text) texts.push(page.text);
      warnings.push(...page.warnings.map((warning) => `Seite ${pageNumber}: ${warning}`));
    });
  } catch {
    return { text: "", warnings: [SCAN_OCR_FAILED] };
  }
  const text = normalizeExtractedText(texts.join("\n"));
  if (!text) warnings.push(SCAN_OCR_EMPTY);
  return { text, warnings };
}

interface DetectedText {
  rawValue?: string;
}

interface PlatformTextDetector {
  detect(image: ImageBitmapSource): Promise<DetectedText[]>;
}

type TextDetectorConstructor = new () => PlatformTextDetector;

/** The platform's built-in text detector, where the page has one and can decode images for it. */
function platformTextDetector(): TextDetectorConstructor | null {
  const detector = (globalThis as { TextDetector?: TextDetectorConstructor }).TextDetector;
  return typeof detector === "function" && typeof createImageBitmap === "function" ? detector : null;
}

async function readImage(image: Blob): Promise<ExtractedText> {
  const warnings: string[] = [];
  const Detector = platformTextDetector();
  if (Detector) {
    try {
      const bitmap = await createImageBitmap(image);
      try {
        const found = await new Detector().detect(bitmap);
        const text = normalizeExtractedText(found.map((entry) => entry.rawValue ?? "").join("\n"));
        if (text) return { text, warnings: [] };
        warnings.push(TEXT_DETECTOR_EMPTY);
      } finally {
        bitmap.close();
      }
    } catch {
      warnings.push(TEXT_DETECTOR_FAILED);
    }
  }
  try {
    const text = normalizeExtractedText(await recognizeImageText(image));
    return text ? { text, warnings } : { text: "", warnings: [...warnings, OCR_EMPTY] };
  } catch {
    return { text: "", warnings: [...warnings, OCR_NOT_STARTED] };
  }
}

// Turns one receipt file into proposed receipt values: the provider first (its answer completed
// from the page text the local readers find), else the file's own text through the receipt
// parser; either way the values are checked for plausibility before anyone stores them. Also the
// rules every receipt road shares: building a receipt from the values or as an unreadable
// placeholder, the mixed-rate split, the short labels of warnings and the fingerprints of the
// stored receipts.

import { randomBase36 } from "../data/ids";
import { isDesktopApp } from "../data/hostBridge";
import { lastDayOfMonth } from "../data/periods";
import { hasProvider, requestReceiptExtraction } from "../data/providerClient";
import type { LocalAttachment } from "../data/storedFiles";
import { isRecord, type Receipt, type ReceiptVatRate, type ReceiptVatSplit } from "../data/types";
import { categorizeTransaction } from "../rules/categories";
import { parseGermanNumber, round2 } from "../data/money";
import { netFromGross, vatFromGross } from "../data/vatLines";
import { isReceiptProviderFile } from "./consent";
import { withPdfDocument } from "../documents/pdfRenderer";
import { parseReceiptText } from "./receiptParser";
import { isPlaceholderSupplier } from "./supplierNames";
import { UNREAD_SUPPLIER } from "./receiptWork";
import { extractFileText, type ExtractableFile, type ExtractedText } from "../documents/textExtraction";

export { cleanNote } from "../data/cleanNote";

/** The values read from a receipt. Every field may be missing. */
export interface ExtractedReceiptValues {
  supplier?: string;
  invoiceNumber?: string;
  invoiceDate?: string;
  grossAmount?: number;
  netAmount?: number;
  vatAmount?: number;
  vatRate?: ReceiptVatRate;
  vatSplit?: ReceiptVatSplit;
  rawText?: string;
  warnings?: string[];
}

export interface ReceiptExtractionResult {
  extracted: ExtractedReceiptValues;
  /** Every warning of the road, in order. */
  warnings: string[];
  /** "lokaler OCR", "OpenAI", "Azure Document Intelligence" or "externer Beleganalyse". */
  provider: string;
}

export interface PreparedReceiptFile {
  file: File;
  textHint: string;
  warnings: string[];
}

/** Page 1 of a PDF as the preparation reads it. */
export interface FirstPdfPage {
  pageCount: number;
  /** Page 1's text items joined by blanks; empty when they could not be read. */
  text: string;
  /** Page 1's width at scale 1. */
  width: number;
}

/** What the pipeline needs from outside; the page uses the real services, tests hand in stand-ins. */
export interface PipelineServices {
  isDesktop(): boolean;
  hasEndpoint(): boolean;
  requestReceiptExtraction(form: FormData): Promise<Response>;
  extractFileText(file: ExtractableFile): Promise<ExtractedText>;
  /** A drawing surface exists for rendering PDF pages. */
  canDraw(): boolean;
  readFirstPdfPage(bytes: Uint8Array): Promise<FirstPdfPage>;
  /** Page 1 drawn on white at the scale, as a JPEG image of quality 0.9. */
  renderFirstPdfPage(bytes: Uint8Array, scale: number): Promise<Blob>;
}

export const LOCAL_PROVIDER_LABEL = "lokaler OCR";

export const DESKTOP_PROVIDER_UNREACHABLE =
  "KI-Belegauslesung ist in der Desktop-App nicht erreichbar. Originaldatei wurde gespeichert; Werte bitte prüfen.";

const RENDER_FAILED = "Beleg-PDF konnte nicht in ein Bild umgewandelt werden.";
const HINT_OCR_FAILED = "Lokale OCR konnte den Beleghinweis nicht lesen.";
const HINT_TEXT_MINIMUM = 40;

async function readFirstPdfPage(bytes: Uint8Array): Promise<FirstPdfPage> {
  return withPdfDocument(bytes, async (document) => {
    const pageCount = document.numPages;
    const page = await document.getPage(1);
    try {
      const width = page.getViewport({ scale: 1 }).width;
      let text = "";
      try {
        const content = await page.getTextContent();
        text = content.items.map((item) => ("str" in item ? item.str : "")).join(" ");
      } catch {
        text = "";
      }
      return { pageCount, text, width };
    } finally {
      page.cleanup();
    }
  });
}

async function renderFirstPdfPage(bytes: Uint8Array, scale: number): Promise<Blob> {
  return withPdfDocument(bytes, async (document) => {
    const page = await document.getPage(1);
    const viewport = page.getViewport({ scale });
    const canvas = window.document.createElement("canvas");
    canvas.width = Math.ceil(viewport.width);
    canvas.height = Math.ceil(viewport.height);
    try {
      const context = canvas.getContext("2d");
      if (!context) throw new Error(RENDER_FAILED);
      context.fillStyle = "#ffffff";
      context.fillRect(0, 0, canvas.width, canvas.height);
      await page.render({ canvas, canvasContext: context, viewport }).promise;
      const jpeg = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/jpeg", 0.9));
      if (!jpeg) throw new Error(RENDER_FAILED);
      return jpeg;
    } finally {
      page.cleanup();
      canvas.width = 0;
      canvas.height = 0;
    }
  });
}

export const browserPipelineServices: PipelineServices = {
  isDesktop: isDesktopApp,
  hasEndpoint: hasProvider,
  requestReceiptExtraction,
  extractFileText: (file) => extractFileText(file),
  canDraw: () => typeof document !== "undefined" && typeof document.createElement === "function",
  readFirstPdfPage,
  renderFirstPdfPage,
};

async function extractableOf(file: File): Promise<ExtractableFile> {
  return { bytes: new Uint8Array(await file.arrayBuffer()), type: file.type, name: file.name };
}

function isPdfFile(file: { name: string; type: string }): boolean {
  return file.type === "application/pdf" || file.name.toLowerCase().endsWith(".pdf");
}

/**
 * The file to send to the provider: a one-page PDF with a text layer as it is, with that text as
 * a hint; a one-page scan as a JPEG of its page with the local OCR text as hint; anything else as
 * it is.
 */
export async function prepareReceiptPdf(file: File, services: PipelineServices = browserPipelineServices): Promise<PreparedReceiptFile> {
  const original: PreparedReceiptFile = { file, textHint: "", warnings: [] };
  if (!isPdfFile(file) || !services.canDraw()) return original;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const first = await services.readFirstPdfPage(bytes);
    if (first.pageCount !== 1) return original;
    const text = first.text.replace(/\s+/g, " ").trim();
    if (text.length >= HINT_TEXT_MINIMUM) return { file, textHint: text, warnings: [] };

    const scale = Math.min(2.6, Math.max(1.4, 2200 / first.width));
    const jpeg = await services.renderFirstPdfPage(bytes, scale);
    const baseName = file.name.replace(/\.pdf$/i, "") || "beleg";
    const image = new File([jpeg], `${baseName}-seite-1.jpg`, { type: "image/jpeg", lastModified: file.lastModified });
    try {
      const read = await services.extractFileText(await extractableOf(image));
      return { file: image, textHint: read.text, warnings: read.text ? [] : read.warnings };
    } catch {
      return { file: image, textHint: "", warnings: [HINT_OCR_FAILED] };
    }
  } catch {
    return original;
  }
}

/** A number of an answer, or nothing for a missing, null or non-numeric value. */
function numberOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function textOf(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function rateOf(value: unknown): ReceiptVatRate | undefined {
  if (value === "mixed") return "mixed";
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string" && value.trim() !== "" && Number.isFinite(Number(value))) return Number(value);
  return undefined;
}

function splitOf(value: unknown): ReceiptVatSplit | undefined {
  if (!isRecord(value)) return undefined;
  const part = (name: string) => numberOf(value[name]) ?? 0;
  const optional = (name: string) => numberOf(value[name]);
  const split: ReceiptVatSplit = {
    gross7: part("gross7"),
    net7: part("net7"),
    vat7: part("vat7"),
    gross19: part("gross19"),
    net19: part("net19"),
    vat19: part("vat19"),
  };
  for (const name of ["gross0", "net0", "vat0"] as const) {
    const amount = optional(name);
    if (amount !== undefined) split[name] = amount;
  }
  return split;
}

/** The provider's values; an explicit null counts as a missing value. */
function valuesOfAnswer(extraction: Record<string, unknown>): ExtractedReceiptValues {
  const values: ExtractedReceiptValues = {
    supplier: textOf(extraction.supplier),
    invoiceNumber: textOf(extraction.invoiceNumber),
    invoiceDate: textOf(extraction.invoiceDate),
    grossAmount: numberOf(extraction.grossAmount),
    netAmount: numberOf(extraction.netAmount),
    vatAmount: numberOf(extraction.vatAmount),
    vatRate: rateOf(extraction.vatRate),
    vatSplit: splitOf(extraction.vatSplit),
    rawText: textOf(extraction.rawText),
    warnings: Array.isArray(extraction.warnings) ? extraction.warnings.filter((w): w is string => typeof w === "string") : [],
  };
  return Object.fromEntries(Object.entries(values).filter(([, value]) => value !== undefined)) as ExtractedReceiptValues;
}

const PROVIDER_LABELS: Record<string, string> = {
  openai: "OpenAI",
  "azure-document-intelligence": "Azure Document Intelligence",
};

/** The provider's reading of the file, completed from the local text; nothing when there is no usable answer. */
export async function requestReceiptAnalysis(
  file: File,
  services: PipelineServices = browserPipelineServices,
  ownNames: readonly string[] = [],
): Promise<ReceiptExtractionResult | undefined> {
  try {
    const prepared = await prepareReceiptPdf(file, services);
    const form = new FormData();
    form.append("file", prepared.file, prepared.file.name);
    if (prepared.textHint) form.append("textHint", prepared.textHint);
    const response = await services.requestReceiptExtraction(form);
    if (response.status < 200 || response.status > 299) return undefined;
    const answer: unknown = await response.json();
    if (!isRecord(answer) || answer.ok !== true || !isRecord(answer.extraction)) return undefined;

    const values = completeFromHint(valuesOfAnswer(answer.extraction), prepared.textHint, ownNames);
    const provider = PROVIDER_LABELS[String(answer.provider)] ?? "externer Beleganalyse";
    return { extracted: values, warnings: [...prepared.warnings, ...(values.warnings ?? [])], provider };
  } catch {
    return undefined;
  }
}

/** Fills what the provider left out from the parser's reading of the hint, and replaces a form code given as supplier. */
function completeFromHint(values: ExtractedReceiptValues, hint: string, ownNames: readonly string[]): ExtractedReceiptValues {
  const local = hint.trim() ? parseReceiptText(hint, { ownNames }) : undefined;
  const completed: ExtractedReceiptValues = { ...values, warnings: [...(values.warnings ?? [])] };
  const warnings = completed.warnings as string[];
  if (isPlaceholderSupplier(values.supplier)) {
    if (local?.supplier) {
      completed.supplier = local.supplier;
      warnings.push("Lieferant wurde aus lokaler OCR korrigiert, weil die KI nur einen Formularcode erkannt hat.");
    } else {
      completed.supplier = "";
      warnings.push("KI lieferte nur einen Formularcode statt Lieferant; Feld wurde geleert.");
    }
  } else if (!values.supplier && local?.supplier) {
    completed.supplier = local.supplier;
    warnings.push("Lieferant wurde aus lokaler OCR ergänzt.");
  }
  if (!completed.invoiceNumber && local?.invoiceNumber) completed.invoiceNumber = local.invoiceNumber;
  if (!completed.invoiceDate && local?.invoiceDate) completed.invoiceDate = local.invoiceDate;
  if (completed.grossAmount === undefined && local?.grossAmount !== undefined) completed.grossAmount = local.grossAmount;
  if (completed.netAmount === undefined && local?.netAmount !== undefined) completed.netAmount = local.netAmount;
  if (completed.vatAmount === undefined && local?.vatAmount !== undefined) completed.vatAmount = local.vatAmount;
  if (completed.vatRate === undefined && local?.vatRate !== undefined) completed.vatRate = local.vatRate;
  if (!completed.rawText) completed.rawText = hint;
  return completed;
}

/** Reasons a reading is not taken as it is, in the order they are listed. */
export function plausibilityProblems(file: { name: string; type: string }, result: ReceiptExtractionResult): string[] {
  const { extracted } = result;
  const gross = numberOf(extracted.grossAmount);
  const net = numberOf(extracted.netAmount);
  const vat = numberOf(extracted.vatAmount);
  const rate = extracted.vatRate;
  const problems: string[] = [];
  const add = (problem: string) => {
    if (!problems.includes(problem)) problems.push(problem);
  };
  const supplier = (extracted.supplier ?? "").trim();
  if (isPlaceholderSupplier(supplier)) add("Lieferant ist OCR-Artefakt");
  if (gross !== undefined && gross <= 0) add("Brutto ist nicht positiv");
  if (vat !== undefined && vat < -0.02) add("USt ist negativ");
  if (gross !== undefined && vat !== undefined && vat > 0.35 * Math.abs(gross)) add("USt ist größer als der plausible Anteil vom Brutto");
  if (rate === 0 && vat !== undefined && Math.abs(vat) > 0.02) add("0%-Beleg enthält USt-Betrag");
  if (rate !== "mixed" && gross !== undefined && net !== undefined && net > gross + 0.02) add("Netto ist größer als Brutto");
  if (
    rate !== "mixed" &&
    gross !== undefined &&
    net !== undefined &&
    vat !== undefined &&
    Math.abs(round2(net + vat) - gross) > Math.max(0.05, 0.03 * Math.abs(gross))
  ) {
    add("Netto plus USt passt nicht zum Brutto");
  }
  const unsure = !supplier || gross === undefined || result.warnings.length > 0 || problems.length > 0;
  if (result.provider === LOCAL_PROVIDER_LABEL && isReceiptProviderFile(file) && unsure) {
    add("lokale OCR ist für automatische Belegdaten zu unsicher");
  }
  return problems;
}

/** The result unchanged, or a failure naming every check it failed. */
export function checkReceiptPlausibility(file: { name: string; type: string }, result: ReceiptExtractionResult): ReceiptExtractionResult {
  const problems = plausibilityProblems(file, result);
  if (problems.length > 0) throw new Error(`Belegauslesung unplausibel: ${problems.join(", ")}`);
  return result;
}

/**
 * The values of one receipt file. Fails with the desktop message when a configured endpoint gave
 * no usable answer for a PDF or photo, or with the plausibility message. `business` names the
 * user's own business (never a received document's seller) and the rates it books.
 */
export async function extractReceipt(
  file: File,
  useProvider = true,
  services: PipelineServices = browserPipelineServices,
  business: ReceivingBusiness = {},
): Promise<ReceiptExtractionResult> {
  const ownNames = business.ownNames ?? [];
  if (useProvider) {
    const answer = await requestReceiptAnalysis(file, services, ownNames);
    if (answer) return checkReceiptPlausibility(file, answer);
  }
  // Without an endpoint nothing was asked, and the file's own text is read as in the browser.
  if (services.isDesktop() && services.hasEndpoint() && isReceiptProviderFile(file)) throw new Error(DESKTOP_PROVIDER_UNREACHABLE);
  const read = await services.extractFileText(await extractableOf(file));
  // The user's own business stands on received documents as their recipient, never as the seller.
  const parsed = parseReceiptText(read.text, { ownNames });
  const { warnings: readWarnings, ...values } = parsed;
  // A rate the business does not book (an Austrian 20 % on a German firm's receipt) is no input
  // tax of its own: the receipt stays open for the user.
  const foreignRate = typeof values.vatRate === "number" && business.receiptRates && !business.receiptRates.includes(values.vatRate);
  const parserWarnings = foreignRate ? [...readWarnings, `Steuersatz ${values.vatRate} % gehört nicht zu den Steuersätzen dieses Betriebs. Bitte prüfen.`] : readWarnings;
  return checkReceiptPlausibility(file, {
    extracted: { ...values, warnings: parserWarnings },
    warnings: [...read.warnings, ...parserWarnings],
    provider: LOCAL_PROVIDER_LABEL,
  });
}

// ---------------------------------------------------------------------------------------------
// Building receipts

/** The business a receipt is read for: its names on documents and the VAT rates it books. */
export interface ReceivingBusiness {
  /** The business's own names, never the seller of a received document. */
  ownNames?: readonly string[];
  /** The receipt VAT rates of the business's country. */
  receiptRates?: readonly number[];
}

/** The month a receipt road started in. */
export interface ReceiptPeriod {
  id: string;
  year: number;
  month: number;
}

export function newReceiptId(now: Date, prefix = "receipt"): string {
  return `${prefix}-${now.getTime()}-${randomBase36(6)}`;
}

/** The file name without its last extension. */
export function fileBaseName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function receiptBase(file: { name: string }, attachmentId: string, fingerprint: string, period: ReceiptPeriod, now: Date) {
  return {
    id: newReceiptId(now),
    periodId: period.id,
    inbox: true,
    fileName: file.name,
    ...(attachmentId ? { attachmentId } : {}),
    ...(fingerprint ? { attachmentFingerprint: fingerprint } : {}),
    status: "new",
    note: "",
  };
}

/** The stored receipt of a reading: amounts derived from the rate where the reading left them out. */
export function receiptFromExtraction(
  file: { name: string },
  attachmentId: string,
  fingerprint: string,
  values: ExtractedReceiptValues,
  period: ReceiptPeriod,
  now: Date = new Date(),
): Receipt {
  const rate: ReceiptVatRate = values.vatRate ?? 0;
  const split = rate === "mixed" ? values.vatSplit : undefined;
  let gross: number;
  let net: number;
  let vat: number;
  if (split) {
    const splitTotal = splitGross(split);
    const useSplit = splitTotal > 0;
    gross = useSplit ? splitTotal : round2(values.grossAmount ?? 0);
    net = useSplit ? splitNet(split) : round2(values.netAmount ?? 0);
    vat = useSplit ? splitVat(split) : round2(values.vatAmount ?? 0);
  } else {
    const derivationRate = rate === "mixed" ? 0 : rate;
    gross = round2(values.grossAmount ?? 0);
    net = round2(values.netAmount ?? netFromGross(gross, derivationRate));
    vat = round2(values.vatAmount ?? vatFromGross(gross, derivationRate));
  }
  const supplier = values.supplier?.trim() || fileBaseName(file.name);
  return {
    ...receiptBase(file, attachmentId, fingerprint, period, now),
    supplier,
    invoiceDate: values.invoiceDate || lastDayOfMonth(period.year, period.month),
    ...(values.invoiceNumber ? { invoiceNumber: values.invoiceNumber } : {}),
    grossAmount: gross,
    netAmount: net,
    vatAmount: vat,
    vatRate: rate,
    ...(split ? { vatSplit: split } : {}),
    source: "extracted",
    category: categorizeTransaction({ bookingText: supplier, amount: -gross }),
  };
}

/** The placeholder that keeps a file that could not be read in the month's receipts. */
export function unreadableReceipt(
  file: { name: string },
  attachmentId: string,
  fingerprint: string,
  period: ReceiptPeriod,
  now: Date = new Date(),
): Receipt {
  return {
    ...receiptBase(file, attachmentId, fingerprint, period, now),
    source: "upload",
    supplier: UNREAD_SUPPLIER,
    invoiceDate: lastDayOfMonth(period.year, period.month),
    grossAmount: 0,
    netAmount: 0,
    vatAmount: 0,
    vatRate: 0,
    category: "Sonstiges",
  };
}

/** The stored file's id and fingerprint, empty when none. */
export function attachmentFields(stored: LocalAttachment | null | undefined): { attachmentId: string; fingerprint: string } {
  return { attachmentId: stored?.id ?? "", fingerprint: stored?.fingerprint ?? "" };
}

// ---------------------------------------------------------------------------------------------
// The mixed-rate split

/** The split of the gross parts entered for 7 %, 19 % and 0 %. */
export function vatSplitFromGross(gross7: string | number, gross19: string | number, gross0: string | number = 0): ReceiptVatSplit {
  const part7 = round2(parseGermanNumber(gross7) ?? 0);
  const part19 = round2(parseGermanNumber(gross19) ?? 0);
  const part0 = round2(parseGermanNumber(gross0) ?? 0);
  const net7 = netFromGross(part7, 7);
  const net19 = netFromGross(part19, 19);
  return {
    gross0: part0,
    net0: part0,
    vat0: 0,
    gross7: part7,
    net7,
    vat7: round2(part7 - net7),
    gross19: part19,
    net19,
    vat19: round2(part19 - net19),
  };
}

const part = (value: number | undefined) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function splitGross(split: ReceiptVatSplit): number {
  return round2(part(split.gross0) + part(split.gross7) + part(split.gross19));
}

export function splitNet(split: ReceiptVatSplit): number {
  const net0 = split.net0 ?? split.gross0 ?? 0;
  return round2(part(net0) + part(split.net7) + part(split.net19));
}

export function splitVat(split: ReceiptVatSplit): number {
  return round2(part(split.vat0) + part(split.vat7) + part(split.vat19));
}

// ---------------------------------------------------------------------------------------------
// Short labels of warnings

// "0,00" as an amount of its own: "Abweichung 10,00 €" is no zero amount.
const ZERO_AMOUNT = /(?<![\d.,])0,00/;

const LABEL_RULES: ReadonlyArray<[(text: string) => boolean, string | null]> = [
  [(text) => ["reverse", "umkehr", "steuerschuld"].some((word) => text.includes(word)), "Reverse-Charge prüfen"],
  [(text) => text.includes("mehrwertsteuer 0") || text.includes("umsatzsteuer 0") || ZERO_AMOUNT.test(text), "0 % USt prüfen"],
  [(text) => ["gemischt", "7/19", "split"].some((word) => text.includes(word)), "Steuer prüfen"],
  [(text) => text.includes("lieferant"), "Lieferant fehlt"],
  [(text) => text.includes("datum"), "Datum fehlt"],
  [(text) => text.includes("brutto"), "Brutto fehlt"],
  [(text) => text.includes("steuersatz"), "Steuersatz fehlt"],
  [(text) => text.includes("abweichung") || text.includes("bankbetrag"), null],
  [(text) => text.includes("unplausibel") || text.includes("netto"), "Rechnung prüfen"],
  [(text) => text.includes("nicht lesbar") || text.includes("konnte nicht"), "Nicht lesbar"],
  [(text) => text.includes("analyse"), "Analyse prüfen"],
];

function warningLabel(warning: string): string {
  const text = warning.toLowerCase();
  for (const [test, label] of LABEL_RULES) {
    if (test(text)) return label ?? warning;
  }
  return warning.length > 36 ? `${warning.slice(0, 33).trim()}...` : warning;
}

/** The short labels of the warnings, each once, in the order they first appear. */
export function receiptWarningLabels(warnings: readonly string[]): string[] {
  const labels: string[] = [];
  for (const warning of warnings) {
    if (!warning) continue;
    const label = warningLabel(warning);
    if (!labels.includes(label)) labels.push(label);
  }
  return labels;
}

// ---------------------------------------------------------------------------------------------

/** The fingerprints of the stored receipts' files, each once, in receipt order. */
export function collectReceiptFingerprints(
  receipts: readonly Receipt[],
  files: ReadonlyMap<string, Pick<LocalAttachment, "fingerprint">>,
): string[] {
  const seen = new Set<string>();
  for (const receipt of receipts) {
    const fingerprint = receipt.attachmentFingerprint || (receipt.attachmentId ? files.get(receipt.attachmentId)?.fingerprint : undefined);
    if (fingerprint) seen.add(fingerprint);
  }
  return [...seen];
}

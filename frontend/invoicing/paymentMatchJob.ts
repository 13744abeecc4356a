// The payment matching as a background job: the statement is read (a CSV or text file here, a PDF
// or photo through its own text and the provider), its incoming payments are matched with the open
// invoices, and the proposals are stored for the business the job was started for, also when the
// user has chosen another business meanwhile. One job at a time; the shell's banner shows it.

import { jobSlot, type BackgroundJobStatus } from "../data/backgroundJobs";
import { browserStorage, type KeyValueStore } from "../data/browserStorage";
import { requestStatementExtraction } from "../data/providerClient";
import { fileBytes } from "../data/storedFiles";
import { isRecord } from "../data/types";
import { decodeText, extractFileText, type ExtractableFile, type ExtractedText } from "../documents/textExtraction";
import { matchIncomingCsvPayments, matchIncomingPaymentRows, matchIncomingPayments, type PaymentMatch } from "./paymentMatching";
import { activeInvoicingBusinessId, savePaymentMatches } from "./paymentMatchStore";
import type { Customer, Invoice } from "../data/invoicingTypes";

export interface PaymentMatchSettings {
  /** The invoices to match; the job keeps those open at `today`. */
  invoices: readonly Invoice[];
  customers: readonly Customer[];
  /** The point in time for the open state. */
  today: Date;
  /** Where the proposals are stored; the browser storage by default. */
  store?: KeyValueStore;
  /** The business the result belongs to; the active one at the start by default. */
  businessId?: string;
  /** Reads a file's own text; the text extraction without recognition of scanned pages by default. */
  extractText?(file: ExtractableFile): Promise<ExtractedText>;
  now?(): Date;
}

const JOB_PREFIX = "payment-match";
/** How long one provider request may take before the next way of reading is tried. */
export const STATEMENT_REQUEST_LIMIT_MS = 180000;

const UNREADABLE_STATEMENT = "Kontoauszug konnte nicht gelesen werden.";
const NO_BOOKINGS = "Keine Buchungen erkannt. Bitte Kontoauszug prüfen oder CSV verwenden.";
const TEXT_NOT_A_STATEMENT = "PDF-Text konnte nicht als Kontoauszug gelesen werden.";
const FILE_NOT_A_STATEMENT = "PDF-Kontoauszug konnte nicht gelesen werden.";
const NOT_STORED = "Gefundene Zahlungseingänge konnten nicht gespeichert werden.";
const TOO_SLOW = "Zahlungsabgleich dauert zu lange. Bitte Datei erneut prüfen oder CSV verwenden.";
// What the provider answers when it has no statement reader: not worth telling the user.
const NO_STATEMENT_READER = "Kein externer Kontoauszug-Provider";

const slot = () => jobSlot("paymentMatch");

/** A matching is accepted or running. */
export function isPaymentMatchRunning(): boolean {
  const status = slot().get()?.status;
  return status === "accepted" || status === "running";
}

/** A PDF or an image: read through the provider. */
export function isProviderFile(file: { name: string; type: string }): boolean {
  const type = (file.type ?? "").toLowerCase();
  if (type === "application/pdf" || type.startsWith("image/")) return true;
  return /\.(pdf|jpe?g|png|webp)$/i.test(file.name ?? "");
}

/** A CSV export: read by its columns. */
export function isCsvFile(file: { name: string; type: string }): boolean {
  const type = (file.type ?? "").toLowerCase();
  return type === "text/csv" || type === "application/vnd.ms-excel" || /\.csv$/i.test(file.name ?? "");
}

/** The message a failure carries; a refused native command rejects with a plain text, which counts as none. */
function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "";
}

/** Runs the request, and gives up with the too-slow message once the limit has passed. */
async function withinLimit<T>(run: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(TOO_SLOW));
    }, STATEMENT_REQUEST_LIMIT_MS);
  });
  try {
    return await Promise.race([run(controller.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}

/** The rows (`transactions`) of the provider's statement answer; fails with its message or the fallback. */
async function requestStatementRows(form: FormData, fallback: string): Promise<unknown[]> {
  return withinLimit(async (signal) => {
    const response = await requestStatementExtraction(form, signal, STATEMENT_REQUEST_LIMIT_MS);
    let answer: unknown;
    try {
      answer = await response.json();
    } catch {
      answer = undefined;
    }
    const body = isRecord(answer) ? answer : {};
    if (!response.ok || body.ok !== true || !isRecord(body.extraction)) {
      throw new Error(typeof body.message === "string" && body.message.trim() ? body.message : fallback);
    }
    return Array.isArray(body.extraction.transactions) ? body.extraction.transactions : [];
  });
}

function requestStatementFromText(text: string, sourceName: string): Promise<unknown[]> {
  const form = new FormData();
  form.append("text", text);
  form.append("sourceName", sourceName);
  return requestStatementRows(form, TEXT_NOT_A_STATEMENT);
}

function requestStatementFromFile(file: File): Promise<unknown[]> {
  const form = new FormData();
  form.append("file", file);
  return requestStatementRows(form, FILE_NOT_A_STATEMENT);
}

interface MatchInput {
  invoices: readonly Invoice[];
  customers: readonly Customer[];
  today: Date;
}

/** Reads the statement and matches it; fails with the first message worth telling. */
async function readStatementForMatching(
  file: File,
  input: MatchInput,
  extractText: (file: ExtractableFile) => Promise<ExtractedText>,
): Promise<PaymentMatch[]> {
  const { invoices, customers, today } = input;
  if (!isProviderFile(file)) {
    const text = decodeText(await fileBytes(file));
    return isCsvFile(file)
      ? matchIncomingCsvPayments(text, invoices, customers, today)
      : matchIncomingPayments(text, invoices, customers, today);
  }

  const errors: string[] = [];
  const collect = (error: unknown) => {
    const message = messageOf(error) || UNREADABLE_STATEMENT;
    if (!message.includes(NO_STATEMENT_READER)) errors.push(message);
  };

  let text = "";
  try {
    const bytes = await fileBytes(file);
    text = (await extractText({ bytes, type: file.type, name: file.name })).text.trim();
  } catch (error) {
    collect(error);
  }

  if (text) {
    try {
      const rows = await requestStatementFromText(text, file.name);
      if (rows.length > 0) return matchIncomingPaymentRows(rows, invoices, customers, today);
    } catch (error) {
      collect(error);
    }
    const matches = matchIncomingPayments(text, invoices, customers, today);
    if (matches.length > 0) return matches;
  }

  try {
    const rows = await requestStatementFromFile(file);
    if (rows.length > 0) return matchIncomingPaymentRows(rows, invoices, customers, today);
  } catch (error) {
    collect(error);
  }

  // A statement whose text was read but in which nothing matched is a result, not a failure.
  if (text) return [];
  throw new Error(errors[0] ?? NO_BOOKINGS);
}

/**
 * Starts the matching of the statement and ends when the job has ended. Nothing happens while
 * another matching is accepted or running.
 */
export async function startPaymentMatch(file: File, settings: PaymentMatchSettings): Promise<void> {
  if (isPaymentMatchRunning()) return;
  const now = settings.now ?? (() => new Date());
  const store = settings.store ?? browserStorage;
  const businessId = settings.businessId ?? activeInvoicingBusinessId(store);
  const extractText = settings.extractText ?? ((source: ExtractableFile) => extractFileText(source, { ocrScannedPdf: false }));

  const started = now();
  const id = `${JOB_PREFIX}-${started.getTime()}`;
  slot().set({
    id,
    status: "accepted",
    acceptedAt: started.toISOString(),
    fileName: file.name,
    message: `Datei "${file.name}" wurde angenommen. Du kannst währenddessen weiterarbeiten.`,
    step: "Zahlungseingänge werden vorbereitet.",
  });
  // Updates reach the slot only while it holds this job; a dismissed job still stores its result.
  const update = (fields: Partial<BackgroundJobStatus>) => slot().update(id, fields);
  update({
    status: "running",
    message: "Zahlungseingänge werden überprüft. Du kannst Kunden, Rechnungen oder andere Seiten öffnen.",
    step: isProviderFile(file) ? "Kontoauszug wird per KI gelesen." : "Kontoauszug wird lokal gelesen.",
  });

  let matches: PaymentMatch[];
  try {
    matches = await readStatementForMatching(file, settings, extractText);
    try {
      savePaymentMatches(store, matches, businessId);
    } catch {
      // The platform's own text of a failed write is not for the user.
      throw new Error(NOT_STORED);
    }
  } catch (error) {
    try {
      savePaymentMatches(store, [], businessId);
    } catch {
      // The old proposals may stay; the failure below is what the user needs to know.
    }
    update({
      status: "failed",
      finishedAt: now().toISOString(),
      message: messageOf(error) || UNREADABLE_STATEMENT,
      step: "Zahlungsabgleich abgebrochen.",
    });
    return;
  }

  const count = matches.length;
  update({
    status: "done",
    finishedAt: now().toISOString(),
    matchCount: count,
    highMatchCount: matches.filter((match) => match.confidence === "high").length,
    message: count > 0 ? `${count} mögliche Zahlungseingänge gefunden.` : "Keine passenden Zahlungseingänge gefunden. Bitte Kontoauszug oder offene Rechnungen prüfen.",
    step: count > 0 ? "Abgleich abgeschlossen." : "Keine Treffer gefunden.",
  });
}

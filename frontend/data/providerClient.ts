// Sends a document to the extraction provider and gives its answer as a `Response`, the same way
// in both settings: inside the desktop window through the host's relay command to the configured
// endpoint, outside it as a form post to the page's own server. Every failure is an answer with a
// status and a JSON body; the client never throws, and the bearer token never appears in an answer
// or a log.

import { base64ToBytes, bytesToBase64 } from "./base64";
import { browserStorage } from "./browserStorage";
import { callHostCommand, isDesktopApp } from "./hostBridge";
import { DESKTOP_PROVIDER_TOKEN_KEY, DESKTOP_PROVIDER_URL_KEY } from "./storageKeys";
import { fileBytes } from "./storedFiles";
import { isRecord } from "./types";

export type ProviderFeature = "receiptExtraction" | "statementExtraction" | "customerExtraction" | "officeInvoiceExtraction";

const FEATURES: Record<ProviderFeature, { route: string; label: string }> = {
  receiptExtraction: { route: "/api/receipts/extract", label: "Belegauslesung" },
  statementExtraction: { route: "/api/statements/extract", label: "Kontoauszug-Auslesung" },
  customerExtraction: { route: "/api/rechnungsvardon/customers/extract", label: "Kundenauslesung" },
  officeInvoiceExtraction: { route: "/api/rechnungsvardon/invoices/extract", label: "Rechnungsauslesung" },
};

/** No hosted endpoint is built in: without the setting nothing leaves the computer. */
const DEFAULT_PROVIDER_URL: string | null = null;

const DEFAULT_STATEMENT_TIMEOUT_MS = 180000;

export interface ProviderFile {
  field: string;
  fileName: string;
  mimeType: string;
  size: number;
  base64: string;
}

/** A provider request's form in JSON form. */
export interface ProviderPayload {
  fields: Record<string, string | string[]>;
  files: ProviderFile[];
}

interface RelayReply {
  ok?: unknown;
  status?: unknown;
  payload?: unknown;
  message?: unknown;
}

function providerUrl(): string | null {
  return browserStorage.getItem(DESKTOP_PROVIDER_URL_KEY)?.trim() || DEFAULT_PROVIDER_URL;
}

function providerToken(): string | null {
  return browserStorage.getItem(DESKTOP_PROVIDER_TOKEN_KEY)?.trim() || null;
}

/** An endpoint exists (the setting, or a default). */
export function hasProvider(): boolean {
  return providerUrl() !== null;
}

/** Inside the desktop window without any endpoint. */
export function isProviderMissing(): boolean {
  return isDesktopApp() && !hasProvider();
}

/** The form's entries in order: files become `ProviderFile`s, a name given twice maps to a list of its texts. */
export async function toProviderPayload(form: FormData): Promise<ProviderPayload> {
  const fields: Record<string, string | string[]> = {};
  const files: ProviderFile[] = [];
  for (const [name, value] of form.entries()) {
    if (typeof value !== "string") {
      const bytes = await fileBytes(value);
      files.push({
        field: name,
        fileName: value.name,
        mimeType: value.type || "application/octet-stream",
        size: bytes.length,
        base64: bytesToBase64(bytes),
      });
      continue;
    }
    const earlier = Object.hasOwn(fields, name) ? fields[name] : undefined;
    fields[name] = earlier === undefined ? value : Array.isArray(earlier) ? [...earlier, value] : [earlier, value];
  }
  return { fields, files };
}

// Statuses whose answer has no body by definition.
const NO_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/**
 * An answer with any status a relay may report. A browser answer refuses a body for 204, 205 and
 * 304 and any status outside 200–599; the caller still gets the status it was given (and, for
 * the bodiless ones, no body) rather than an error of its own making.
 */
function answerWithStatus(status: number, body: BodyInit | null, headers: HeadersInit): Response {
  const constructible = Number.isInteger(status) && status >= 200 && status <= 599;
  const response = new Response(NO_BODY_STATUSES.has(status) ? null : body, { status: constructible ? status : 200, headers });
  if (!constructible) {
    Object.defineProperties(response, {
      status: { value: status },
      ok: { value: status >= 200 && status <= 299 },
      statusText: { value: "" },
    });
  }
  return response;
}

function jsonAnswer(status: number, body: unknown): Response {
  return answerWithStatus(status, JSON.stringify(body), { "Content-Type": "application/json" });
}

function textOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A text from the host without the token, should the token ever appear in it. */
function withoutToken(text: string, token: string | null): string {
  return token ? text.split(token).join("***") : text;
}

function textField(record: Record<string, unknown>, ...names: string[]): string | undefined {
  for (const name of names) {
    if (typeof record[name] === "string") return record[name];
  }
  return undefined;
}

/** The relay's reply as the answer an HTTP exchange would give; throws when it cannot be one. */
function answerFromRelay(reply: RelayReply): Response {
  const ok = reply.ok === true;
  const status = typeof reply.status === "number" ? reply.status : ok ? 200 : 502;
  const body =
    reply.payload === undefined || reply.payload === null
      ? { ok, message: typeof reply.message === "string" ? reply.message : "Desktop-Provider hat keine Daten geliefert." }
      : reply.payload;
  const base64 = isRecord(body) ? textField(body, "binaryBase64", "base64") : undefined;
  if (!isRecord(body) || base64 === undefined) return jsonAnswer(status, body);

  const bytes = base64ToBytes(base64);
  const headers = new Headers({
    "Content-Type": textField(body, "contentType", "mimeType") || "application/octet-stream",
    "Content-Length": String(bytes.length),
  });
  const fileName = textField(body, "fileName");
  if (fileName) headers.set("Content-Disposition", `attachment; filename="${fileName.replace(/"/g, "")}"`);
  return answerWithStatus(status, bytes, headers);
}

async function requestThroughRelay(
  feature: ProviderFeature,
  form: FormData,
  timeoutMs: number | undefined,
): Promise<Response> {
  const { label } = FEATURES[feature];
  const endpointUrl = providerUrl();
  if (!endpointUrl) {
    return jsonAnswer(501, {
      ok: false,
      message: `${label} ist in der Desktop-App noch nicht mit einem TOLMEK-Provider verbunden. Bitte Provider-URL konfigurieren.`,
    });
  }
  const bearerToken = providerToken();
  let reply: unknown;
  try {
    const payload = await toProviderPayload(form);
    reply = await callHostCommand("post_desktop_provider_request", {
      request: {
        endpointUrl,
        bearerToken,
        ...(timeoutMs === undefined ? {} : { timeoutMs }),
        payload: { feature, payload },
      },
    });
  } catch (error) {
    return jsonAnswer(502, {
      ok: false,
      message: `${label} konnte den Desktop-Provider nicht erreichen.`,
      detail: withoutToken(textOf(error), bearerToken),
    });
  }
  try {
    return answerFromRelay(isRecord(reply) ? reply : {});
  } catch (error) {
    return jsonAnswer(502, {
      ok: false,
      message: `${label}: Die Antwort des Desktop-Providers konnte nicht gelesen werden.`,
      detail: withoutToken(textOf(error), bearerToken),
    });
  }
}

function abortedAnswer(): Response {
  return jsonAnswer(499, { ok: false, message: "Anfrage wurde abgebrochen." });
}

async function postToPageServer(feature: ProviderFeature, form: FormData, signal?: AbortSignal): Promise<Response> {
  const { route, label } = FEATURES[feature];
  try {
    return await fetch(route, { method: "POST", body: form, ...(signal ? { signal } : {}) });
  } catch (error) {
    if (signal?.aborted) return abortedAnswer();
    return jsonAnswer(502, { ok: false, message: `${label} konnte nicht erreicht werden.`, detail: textOf(error) });
  }
}

function request(feature: ProviderFeature, form: FormData, timeoutMs?: number, signal?: AbortSignal): Promise<Response> {
  if (!isDesktopApp()) return postToPageServer(feature, form, signal);
  if (signal?.aborted) return Promise.resolve(abortedAnswer());
  return requestThroughRelay(feature, form, timeoutMs);
}

export function requestReceiptExtraction(form: FormData): Promise<Response> {
  return request("receiptExtraction", form);
}

export function requestCustomerExtraction(form: FormData): Promise<Response> {
  return request("customerExtraction", form);
}

export function requestOfficeInvoiceExtraction(form: FormData): Promise<Response> {
  return request("officeInvoiceExtraction", form);
}

/** The time-out (default 180000 ms) is also the relay's; the abort signal is honoured only before sending. */
export function requestStatementExtraction(
  form: FormData,
  signal?: AbortSignal,
  timeoutMs: number = DEFAULT_STATEMENT_TIMEOUT_MS,
): Promise<Response> {
  return request("statementExtraction", form, timeoutMs, signal);
}

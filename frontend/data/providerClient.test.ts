import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  hasProvider,
  isProviderMissing,
  requestCustomerExtraction,
  requestOfficeInvoiceExtraction,
  requestReceiptExtraction,
  requestStatementExtraction,
  toProviderPayload,
} from "./providerClient";
import { installHostStub, removeHostStub, type HostStub } from "./test-support/hostStub";
import { seedBrowserStorage } from "./test-support/memoryStore";
import { browserStorage } from "./browserStorage";

const ENDPOINT = "https://provider.example/api/tolmek-provider";

function receiptForm(): FormData {
  const form = new FormData();
  form.append("note", "erste");
  form.append("file", new File([new Uint8Array([0, 1, 2, 250])], "Beleg.pdf", { type: "application/pdf" }));
  form.append("note", "zweite");
  return form;
}

function relay(reply: unknown | (() => unknown)): HostStub {
  return installHostStub({ post_desktop_provider_request: () => (typeof reply === "function" ? reply() : reply) });
}

async function answerOf(response: Response) {
  return { status: response.status, body: await response.json() };
}

beforeEach(() => {
  seedBrowserStorage({ "tolmek.desktopProviderUrl": ` ${ENDPOINT} ` });
});

afterEach(() => {
  removeHostStub();
  vi.unstubAllGlobals();
});

describe("form conversion", () => {
  it("keeps the fields in form order, a repeated name as a list, and each file as base64", async () => {
    const form = receiptForm();
    form.append("note", "dritte");
    form.append("scan", new File(["ab"], "seite.bin"));
    expect(await toProviderPayload(form)).toEqual({
      fields: { note: ["erste", "zweite", "dritte"] },
      files: [
        { field: "file", fileName: "Beleg.pdf", mimeType: "application/pdf", size: 4, base64: "AAEC+g==" },
        { field: "scan", fileName: "seite.bin", mimeType: "application/octet-stream", size: 2, base64: "YWI=" },
      ],
    });
  });
});

describe("provider client in the desktop window", () => {
  it("sends the request record through the relay, with the time-out only for statements", async () => {
    browserStorage.setItem("tolmek.desktopProviderToken", "  token-123  ");
    const stub = relay({ ok: true, status: 200, payload: { ok: true, extraction: { supplier: "Bäckerei" } }, message: null });

    const receipt = await requestReceiptExtraction(receiptForm());
    expect(await answerOf(receipt)).toEqual({ status: 200, body: { ok: true, extraction: { supplier: "Bäckerei" } } });
    await requestStatementExtraction(receiptForm());
    await requestStatementExtraction(receiptForm(), undefined, 120000);

    const requests = stub.calls.map((call) => call.args.request as Record<string, unknown>);
    expect(requests[0]).toEqual({
      endpointUrl: ENDPOINT,
      bearerToken: "token-123",
      payload: {
        feature: "receiptExtraction",
        payload: {
          fields: { note: ["erste", "zweite"] },
          files: [{ field: "file", fileName: "Beleg.pdf", mimeType: "application/pdf", size: 4, base64: "AAEC+g==" }],
        },
      },
    });
    expect([requests[1].timeoutMs, requests[2].timeoutMs]).toEqual([180000, 120000]);
    expect((requests[1].payload as { feature: string }).feature).toBe("statementExtraction");
  });

  it("sends no token when the setting holds only blanks", async () => {
    browserStorage.setItem("tolmek.desktopProviderToken", "   ");
    const stub = relay({ ok: true, status: 200, payload: {} });
    await requestCustomerExtraction(new FormData());
    expect((stub.argsOf("post_desktop_provider_request").request as { bearerToken: unknown }).bearerToken).toBeNull();
  });

  it.each([
    [requestReceiptExtraction, "Belegauslesung"],
    [requestStatementExtraction, "Kontoauszug-Auslesung"],
    [requestCustomerExtraction, "Kundenauslesung"],
    [requestOfficeInvoiceExtraction, "Rechnungsauslesung"],
  ])("answers 501 without an endpoint and sends nothing (%#)", async (send, label) => {
    browserStorage.setItem("tolmek.desktopProviderUrl", "   ");
    const stub = relay({ ok: true });
    expect(hasProvider()).toBe(false);
    expect(isProviderMissing()).toBe(true);
    expect(await answerOf(await send(receiptForm()))).toEqual({
      status: 501,
      body: {
        ok: false,
        message: `${label} ist in der Desktop-App noch nicht mit einem TOLMEK-Provider verbunden. Bitte Provider-URL konfigurieren.`,
      },
    });
    expect(stub.calls).toEqual([]);
  });

  it("answers 499 for a statement request aborted before sending", async () => {
    const stub = relay({ ok: true });
    const controller = new AbortController();
    controller.abort();
    expect(await answerOf(await requestStatementExtraction(receiptForm(), controller.signal, 240000))).toEqual({
      status: 499,
      body: { ok: false, message: "Anfrage wurde abgebrochen." },
    });
    expect(stub.calls).toEqual([]);
  });

  it("answers 502 with the host's text as detail when the relay fails, never with the token", async () => {
    browserStorage.setItem("tolmek.desktopProviderToken", "token-123");
    relay(() => {
      throw "Provider konnte nicht erreicht werden: Authorization Bearer token-123 abgelehnt";
    });
    expect(await answerOf(await requestOfficeInvoiceExtraction(receiptForm()))).toEqual({
      status: 502,
      body: {
        ok: false,
        message: "Rechnungsauslesung konnte den Desktop-Provider nicht erreichen.",
        detail: "Provider konnte nicht erreicht werden: Authorization Bearer *** abgelehnt",
      },
    });
  });

  it.each([
    ["a provider body with its status", { ok: false, status: 422, payload: { ok: false, message: "Unlesbar" } }, 422, { ok: false, message: "Unlesbar" }],
    ["ok without status", { ok: true, payload: { ok: true } }, 200, { ok: true }],
    ["a failure without status", { ok: false, payload: { ok: false } }, 502, { ok: false }],
    ["no payload", { ok: false, status: 503, payload: null, message: "Provider antwortete mit Status 503." }, 503, { ok: false, message: "Provider antwortete mit Status 503." }],
    ["neither payload nor message", { ok: true, status: 200, payload: null, message: null }, 200, { ok: true, message: "Desktop-Provider hat keine Daten geliefert." }],
    ["a list as payload", { ok: true, status: 200, payload: [1, 2] }, 200, [1, 2]],
  ])("passes %s on", async (_name, reply, status, body) => {
    relay(reply);
    expect(await answerOf(await requestReceiptExtraction(receiptForm()))).toEqual({ status, body });
  });

  it.each([
    [
      { binaryBase64: "JVBERg==", base64: "eHg=", contentType: "application/pdf", mimeType: "text/plain", fileName: 'Teil "1".pdf' },
      [37, 80, 68, 70],
      "application/pdf",
      'attachment; filename="Teil 1.pdf"',
    ],
    [{ base64: "eHg=", mimeType: "text/plain" }, [120, 120], "text/plain", null],
    [{ base64: "" }, [], "application/octet-stream", null],
  ])("turns a file answer into its bytes (%#)", async (payload, bytes, type, disposition) => {
    relay({ ok: true, status: 200, payload });
    const response = await requestStatementExtraction(receiptForm());
    expect(response.status).toBe(200);
    expect(response.headers.get("Content-Type")).toBe(type);
    expect(response.headers.get("Content-Length")).toBe(String(bytes.length));
    expect(response.headers.get("Content-Disposition")).toBe(disposition);
    expect([...new Uint8Array(await response.arrayBuffer())]).toEqual(bytes);
  });

  it.each([
    ["base64 that is none", { ok: true, status: 200, payload: { base64: "%%%" } }],
    ["a file name no header can carry", { ok: true, status: 200, payload: { base64: "eHg=", fileName: "Beleg €.pdf" } }],
  ])("answers 502 for %s", async (_name, reply) => {
    relay(reply);
    const { status, body } = await answerOf(await requestReceiptExtraction(receiptForm()));
    expect(status).toBe(502);
    expect(body).toMatchObject({ ok: false, message: "Belegauslesung: Die Antwort des Desktop-Providers konnte nicht gelesen werden." });
  });
});

describe("relay statuses a browser answer cannot carry", () => {
  it.each([
    [204, { ok: true, status: 204, payload: null }, ""],
    [205, { ok: true, status: 205 }, ""],
    [304, { ok: false, status: 304, payload: null }, ""],
    [103, { ok: false, status: 103, payload: null }, ""],
    [199, { ok: false, status: 199, payload: { ok: false } }, '{"ok":false}'],
    [600, { ok: false, status: 600, payload: { ok: false, message: "Fremd" } }, '{"ok":false,"message":"Fremd"}'],
    [0, { ok: false, status: 0, payload: null }, '{"ok":false,"message":"Desktop-Provider hat keine Daten geliefert."}'],
  ])("passes status %s on with its body", async (status, reply, text) => {
    relay(reply);
    const response = await requestReceiptExtraction(receiptForm());
    expect(response.status).toBe(status);
    expect(response.ok).toBe(status >= 200 && status <= 299);
    expect(await response.text()).toBe(text);
  });
});

describe("provider client outside the desktop window", () => {
  it("posts the form to the page's own route and gives the server's answer unchanged", async () => {
    const answer = new Response('{"ok":true}', { status: 201 });
    const fetchStub = vi.fn(async () => answer);
    vi.stubGlobal("fetch", fetchStub);
    const form = receiptForm();
    expect(await requestReceiptExtraction(form)).toBe(answer);
    expect(fetchStub).toHaveBeenCalledWith("/api/receipts/extract", { method: "POST", body: form });
    expect(isProviderMissing()).toBe(false);

    const signal = new AbortController().signal;
    await requestStatementExtraction(form, signal);
    expect(fetchStub).toHaveBeenLastCalledWith("/api/statements/extract", { method: "POST", body: form, signal });
  });

  it("answers instead of throwing when the post fails or is aborted", async () => {
    const controller = new AbortController();
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Failed to fetch");
    });
    expect(await answerOf(await requestCustomerExtraction(new FormData()))).toEqual({
      status: 502,
      body: { ok: false, message: "Kundenauslesung konnte nicht erreicht werden.", detail: "Failed to fetch" },
    });
    controller.abort();
    expect((await requestStatementExtraction(new FormData(), controller.signal)).status).toBe(499);
  });
});

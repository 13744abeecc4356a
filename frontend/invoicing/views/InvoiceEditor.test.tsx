// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { browserStorage, resetBrowserStorage } from "../../data/browserStorage";
import { installDialogMethods, pressEscapeIn } from "../../books/test-support/dialogs";
import { customer, item } from "../test-support/documentFixtures";
import type { Customer, Invoice } from "../../data/invoicingTypes";
import { InvoiceEditor } from "./InvoiceEditor";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
installDialogMethods();

const draft: Invoice = {
  id: "rv-inv-1",
  customerId: "",
  invoiceNumber: "ENT-2026-000001",
  draftNumber: "ENT-2026-000001",
  invoiceDate: "2026-03-31",
  serviceDate: "2026-03-31",
  paymentTermsDays: 14,
  status: "draft",
  note: "",
  items: [item("Dienstleistung", 1, 450, 19, "a")],
};

let root: Root | null = null;
let container: HTMLElement;
let latest: Invoice;
let saved: Array<Customer | undefined>;
let closed: number;

function Harness({ start, customers, mode }: { start: Invoice; customers: Customer[]; mode: "new" | "edit" }) {
  const [invoice, setInvoice] = useState(start);
  return (
    <InvoiceEditor
      invoice={invoice}
      customers={customers}
      mode={mode}
      onChange={(next) => {
        latest = next;
        setInvoice(next);
      }}
      onClose={() => (closed += 1)}
      onPreview={() => undefined}
      onSave={(newCustomer) => saved.push(newCustomer)}
    />
  );
}

function open(customers: Customer[] = [customer], mode: "new" | "edit" = "new", start: Invoice = draft) {
  latest = start;
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root!.render(<Harness start={start} customers={customers} mode={mode} />));
}

function field<T extends HTMLElement = HTMLInputElement>(label: string, scope: ParentNode = container): T {
  const labels = [...scope.querySelectorAll("label.rv-field")].filter((candidate) => candidate.querySelector(".rv-field-label")?.textContent === label);
  if (labels.length !== 1) throw new Error(`${labels.length} fields labelled ${label}`);
  return labels[0].querySelector("input, select, textarea") as T;
}

function type(element: HTMLInputElement | HTMLSelectElement, value: string) {
  const prototype = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

function button(name: string, scope: ParentNode = container): HTMLButtonElement {
  const found = [...scope.querySelectorAll("button")].filter((candidate) => candidate.textContent === name || candidate.getAttribute("aria-label") === name);
  if (found.length !== 1) throw new Error(`${found.length} buttons named ${name}`);
  return found[0];
}

const click = (element: HTMLElement) => act(() => element.click());
const statusText = () => container.querySelector(".rv-status")?.textContent ?? "";
const statusKind = () => container.querySelector(".rv-status")?.className ?? "";
const firstItem = () => container.querySelector<HTMLElement>('[aria-label="Position 1"]')!;

beforeEach(() => {
  saved = [];
  closed = 0;
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  delete (window as { __TOLMEK__?: unknown }).__TOLMEK__;
  resetBrowserStorage();
});

function installHost(relay: (args: Record<string, unknown>) => unknown) {
  (window as { __TOLMEK__?: unknown }).__TOLMEK__ = {
    invoke: (command: string, args: Record<string, unknown>) =>
      command === "post_desktop_provider_request" ? Promise.resolve(relay(args)) : Promise.reject("unbekannt"),
  };
}

async function readFile(name = "auftrag.pdf") {
  const input = container.querySelector<HTMLInputElement>('input[type="file"]')!;
  const file = new File(["%PDF-1.4"], name, { type: "application/pdf" });
  // jsdom's files have no arrayBuffer; the provider payload reads the bytes with it.
  Object.defineProperty(file, "arrayBuffer", { value: async () => new TextEncoder().encode("%PDF-1.4").buffer });
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  await act(async () => {
    input.dispatchEvent(new Event("change", { bubbles: true }));
  });
  // The reading runs over several promise turns.
  await act(async () => {
    await new Promise((done) => setTimeout(done, 20));
  });
}

describe("invoice editor", () => {
  it("edits prices net and gross, shows the totals and saves only a complete draft", () => {
    open();
    // The picker is open in a new draft; choosing takes the customer and its payment term.
    click(button("Müller & Söhne (Nord) KG" + "Jana Müller" + "einkauf@mueller-soehne.de" + "20457 Hamburg"));
    expect(latest.customerId).toBe(customer.id);

    type(field<HTMLSelectElement>("Preisart", firstItem()), "gross");
    expect(field("Einzelpreis brutto", firstItem()).value).toBe("535,50");
    type(field("Einzelpreis brutto", firstItem()), "119,00");
    expect(latest.items[0].unitPrice).toBe(100);
    type(field("USt", firstItem()), "7");
    expect(latest.items[0].unitPrice).toBeCloseTo(111.215, 3);
    expect(field("Einzelpreis brutto", firstItem()).value).toBe("119,00");
    expect([...container.querySelectorAll(".rv-total-value")].map((value) => value.textContent)).toEqual(["111,21\u00a0€", "7,79\u00a0€", "119,00\u00a0€"]);

    type(field("Zahlungsziel"), "");
    click(button("Rechnung speichern"));
    expect(statusText()).toBe("Bitte Pflichtfelder prüfen: Zahlungsziel.");
    expect(saved).toEqual([]);

    type(field("Zahlungsziel"), "30");
    click(button("Position hinzufügen"));
    type(field("Menge", container.querySelector<HTMLElement>('[aria-label="Position 2"]')!), "0");
    click(button("Rechnung speichern"));
    expect(statusText()).toBe("Bitte Pflichtfelder prüfen: Positionsdaten.");

    click(container.querySelectorAll<HTMLButtonElement>('[aria-label="Position löschen"]')[1]);
    expect(container.querySelectorAll('[aria-label="Position löschen"]')).toHaveLength(0);
    click(button("Rechnung speichern"));
    expect(saved).toEqual([undefined]);
  });

  it("asks only for the quick customer's name, then hands the new customer over", () => {
    open([]);
    click(button("+ Kunde direkt erstellen"));
    expect(container.textContent).toContain("Kunde wird mit dieser Rechnung neu angelegt");
    click(button("Kunde und Rechnung speichern"));
    expect(statusText()).toBe("Bitte für den neuen Kunden mindestens Firma oder Name eintragen.");
    type(field("Firma / Name"), "Neukunde AG");
    type(field("PLZ"), "80331");
    expect(field("Ort").value).toBe("München");
    type(field("Zahlungsziel Kunde"), "21");
    expect(latest.paymentTermsDays).toBe(21);
    click(button("Kunde und Rechnung speichern"));
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ companyName: "Neukunde AG", city: "München", paymentTermsDays: 21 });
    expect(latest.customerId).toBe("");
  });

  it("greys the reading box in the desktop window without a provider", () => {
    installHost(() => ({}));
    open();
    const reading = container.querySelector<HTMLElement>('[aria-label="Rechnung per KI vorbereiten"]')!;
    expect(reading.textContent).toContain("Die Rechnung kann manuell angelegt werden.");
    expect(button("Auslesung nicht verbunden").disabled).toBe(true);
    expect(reading.querySelector('input[type="file"]')).toBeNull();
  });

  it("has no reading box when editing, and closes on Escape without saving", () => {
    open([customer], "edit", { ...draft, customerId: customer.id });
    expect(container.querySelector('[aria-label="Rechnung per KI vorbereiten"]')).toBeNull();
    expect(container.textContent).toContain("ausgewählt");
    act(() => pressEscapeIn(container.querySelector("dialog")!));
    expect([closed, saved.length]).toEqual([1, 0]);
  });

  it("closes on a click beside it, but not when a text selection ends there", () => {
    open();
    const dialog = container.querySelector("dialog")!;
    const press = (target: Element) => target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    act(() => {
      press(field("Interne Notiz optional"));
      dialog.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    expect(closed).toBe(0);
    act(() => {
      press(dialog);
      dialog.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    expect(closed).toBe(1);
  });

  it("fills a new draft from a read document and marks an unknown customer in the error colour", async () => {
    browserStorage.setItem("tolmek.desktopProviderUrl", "https://provider.example/api");
    const requests: unknown[] = [];
    installHost((args) => {
      requests.push(args);
      return {
        ok: true,
        status: 200,
        payload: {
          ok: true,
          extraction: {
            customerName: "Neukunde AG",
            customerPostalCode: "10115",
            invoiceDate: "2026-03-12",
            items: [
              { id: "1", description: "Catering", quantity: 2, unitPrice: 80, vatRate: 7 },
              { id: "1", description: "Kaputt", quantity: "viel", unitPrice: 1, vatRate: 19 },
            ],
            warnings: [],
          },
        },
      };
    });
    open([customer]);
    click(button("Müller & Söhne (Nord) KG" + "Jana Müller" + "einkauf@mueller-soehne.de" + "20457 Hamburg"));
    await readFile();
    expect(requests).toHaveLength(1);
    expect(statusText()).toBe("Rechnung vorbefüllt. Bitte Kunde, Positionen und Steuer kurz prüfen.");
    expect(statusKind()).toContain("rv-status-error");
    expect(field("Firma / Name").value).toBe("Neukunde AG");
    expect(field("Ort").value).toBe("Berlin");
    expect(latest).toMatchObject({ customerId: customer.id, invoiceDate: "2026-03-12", serviceDate: "2026-03-12" });
    expect(latest.items.map((line) => [line.description, line.quantity, line.unitPrice, line.vatRate])).toEqual([["Catering", 2, 80, 7]]);
    expect(latest.items[0].id).toMatch(/^rv-item-/);
  });

  it("leaves the draft as it was when the provider fails", async () => {
    browserStorage.setItem("tolmek.desktopProviderUrl", "https://provider.example/api");
    installHost(() => ({ ok: false, status: 500, payload: { ok: false, message: "upstream timeout" } }));
    open();
    const before = latest;
    await readFile("foto.jpg");
    expect(statusText()).toBe("Rechnung konnte nicht gelesen werden. Bitte manuell eintragen.");
    expect(latest).toBe(before);
  });
});

vi.setConfig({ testTimeout: 10000 });

// Which receipt files may go to the extraction provider, and when the user is asked first. Inside
// the desktop window a configured endpoint counts as the user's standing consent for receipts and
// invoices; without one nothing can be sent there, so nobody is asked. In the browser the user is
// asked every time.

import { isDesktopApp } from "../data/hostBridge";
import { hasProvider } from "../data/providerClient";

export interface ConsentEnvironment {
  isDesktop(): boolean;
  /** An endpoint is configured. */
  hasEndpoint(): boolean;
  /** A blocking yes/no question; true for OK. */
  confirm(text: string): boolean;
}

export const browserConsentEnvironment: ConsentEnvironment = {
  isDesktop: isDesktopApp,
  hasEndpoint: hasProvider,
  confirm: (text) => (typeof window !== "undefined" && typeof window.confirm === "function" ? window.confirm(text) : false),
};

const PROVIDER_FILE_ENDINGS = [".pdf", ".png", ".jpg", ".jpeg", ".webp", ".heic", ".heif"];

/** PDFs and images: the files the provider can read. */
export function isReceiptProviderFile(file: { name: string; type: string }): boolean {
  const type = (file.type ?? "").toLowerCase();
  if (type === "application/pdf" || type.startsWith("image/")) return true;
  const name = (file.name ?? "").toLowerCase();
  return PROVIDER_FILE_ENDINGS.some((ending) => name.endsWith(ending));
}

/** Whether this one file may go to the provider; "Beleg" and "Rechnung" are taken without asking in the desktop window. */
export function askReceiptProviderConsent(
  kind: string,
  file: { name: string; type: string },
  environment: ConsentEnvironment = browserConsentEnvironment,
): boolean {
  if (!isReceiptProviderFile(file)) return false;
  if (environment.isDesktop()) {
    if (!environment.hasEndpoint()) return false;
    if (kind === "Beleg" || kind === "Rechnung") return true;
  }
  return environment.confirm(
    `${kind} "${file.name}" extern analysieren?\n\n` +
      "Die Datei wird zur Erkennung an den konfigurierten Anbieter gesendet, aktuell OpenAI/Azure wenn eingerichtet. " +
      "Bitte keine Datei hochladen, wenn du damit nicht einverstanden bist.\n\n" +
      "OK = extern analysieren, Abbrechen = nur lokale Text-/OCR-Auslese versuchen.",
  );
}

/** Whether a batch of `count` files may go to the provider. */
export function askBulkProviderConsent(count: number, environment: ConsentEnvironment = browserConsentEnvironment): boolean {
  if (environment.isDesktop()) return environment.hasEndpoint();
  return environment.confirm(
    `${count} Rechnung(en) analysieren?\n\n` +
      "PDFs und Fotos können per OpenAI/Azure ausgelesen werden, wenn eingerichtet. " +
      "OK = externe Analyse nutzen, Abbrechen = nur lokale Text-/OCR-Auslese versuchen.",
  );
}

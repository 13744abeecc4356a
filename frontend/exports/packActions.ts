// The two actions of the export view that build the print pack: save and open it, or save it and
// prepare the mail to the tax advisor. Both report through the work area's status line and a
// progress line; a failure ends the action with its message, and the data is never changed.

import { openMailDraft, saveBinaryDownload } from "../data/workAreaDownloads";
import type { PrintPackProgress } from "./printPack";
import type { TaxAdvisorMail } from "./taxAdvisorMail";

export interface PackActionContext {
  /** Whether any booking in view has a stored statement file. */
  hasStatements: boolean;
  fileName: string;
  build(onProgress: (progress: PrintPackProgress) => void): Promise<Uint8Array>;
  setStatus(text: string): void;
  /** The progress line under the status line; empty hides it. */
  setProgress(text: string): void;
}

export interface PackActionDependencies {
  saveBinary: typeof saveBinaryDownload;
  /** Opens the mail draft; false when it was not opened. */
  openMail: (recipient: string, subject: string, body: string) => Promise<boolean>;
}

const DEFAULT_DEPENDENCIES: PackActionDependencies = { saveBinary: saveBinaryDownload, openMail: openMailDraft };

export function progressText({ inserted, total }: PrintPackProgress): string {
  return `Dokument ${inserted} von ${total} eingefügt.`;
}

function failureMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "Unbekannter Fehler";
}

async function buildAndSave(context: PackActionContext, open: boolean, dependencies: PackActionDependencies): Promise<string | undefined> {
  try {
    const bytes = await context.build((progress) => context.setProgress(progressText(progress)));
    return await dependencies.saveBinary(context.fileName, bytes, "application/pdf", open ? { open: true } : {});
  } finally {
    context.setProgress("");
  }
}

/** "Druckmappe PDF". */
export async function savePrintPack(context: PackActionContext, dependencies: PackActionDependencies = DEFAULT_DEPENDENCIES): Promise<void> {
  if (!context.hasStatements) {
    context.setStatus("Keine hochgeladenen Kontoauszugsseiten in der Druckmappe vorhanden. Bitte zuerst einen Kontoauszug hochladen und importieren.");
    return;
  }
  context.setStatus(
    "PDF-Druckmappe wird erzeugt: Kontoauszugsseiten, zugeordnete Belege und manuelle Bar-/Kreditkartenbelege werden zusammengeführt...",
  );
  try {
    const path = await buildAndSave(context, true, dependencies);
    context.setStatus(
      path
        ? `PDF-Druckmappe gespeichert und geöffnet: ${path}`
        : `PDF-Druckmappe wurde erstellt: ${context.fileName}. Falls kein Speicherdialog erscheint, bitte im Downloads-Ordner prüfen.`,
    );
  } catch (error) {
    context.setStatus(`PDF-Druckmappe konnte nicht erstellt werden: ${failureMessage(error)}`);
  }
}

/** "An Steuerberater senden". */
export async function prepareTaxAdvisorMail(
  context: PackActionContext,
  mail: TaxAdvisorMail,
  dependencies: PackActionDependencies = DEFAULT_DEPENDENCIES,
): Promise<void> {
  if (!context.hasStatements) {
    context.setStatus("Steuerberater-E-Mail nicht vorbereitet: Bitte zuerst mindestens einen Kontoauszug importieren.");
    return;
  }
  context.setStatus("Druckmappe für den Steuerberater wird erzeugt und die E-Mail vorbereitet...");
  try {
    const path = await buildAndSave(context, false, dependencies);
    if (!(await dependencies.openMail(mail.recipient, mail.subject, mail.body))) {
      const saved = path ? `Die Druckmappe wurde gespeichert: ${path}` : `Die Druckmappe wurde erstellt: ${context.fileName}`;
      context.setStatus(`Steuerberater-E-Mail konnte nicht vorbereitet werden: E-Mail-Entwurf konnte nicht geöffnet werden. ${saved}.`);
      return;
    }
    context.setStatus(
      path
        ? `Druckmappe für den Steuerberater gespeichert: ${path}. Bitte diese PDF an die geöffnete E-Mail anhängen.`
        : `Druckmappe für den Steuerberater erstellt: ${context.fileName}. Bitte diese PDF aus dem Downloads-Ordner an die E-Mail anhängen.`,
    );
  } catch (error) {
    context.setStatus(`Steuerberater-E-Mail konnte nicht vorbereitet werden: ${failureMessage(error)}`);
  }
}

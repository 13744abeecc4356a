import { describe, expect, it, vi } from "vitest";
import { mailtoAddress } from "../data/desktopCommands";
import type { CompanyProfile } from "../data/types";
import { prepareTaxAdvisorMail, savePrintPack, type PackActionContext, type PackActionDependencies } from "./packActions";
import { salutationLine, taxAdvisorMail, type TaxAdvisor } from "./taxAdvisorMail";

const advisor = (fields: Partial<TaxAdvisor>): TaxAdvisor => ({
  taxAdvisorEmail: "",
  taxAdvisorSalutation: "",
  taxAdvisorContactLastName: "",
  taxAdvisorContactName: "",
  ...fields,
});

describe("salutationLine", () => {
  it.each([
    [{ taxAdvisorSalutation: "female", taxAdvisorContactName: "Dr. Anna Maria Kessler" }, "Sehr geehrte Frau Kessler,"],
    [{ taxAdvisorSalutation: "male", taxAdvisorContactLastName: " Brandt ", taxAdvisorContactName: "Jonas Weber" }, "Sehr geehrter Herr Brandt,"],
    [{ taxAdvisorSalutation: "neutral", taxAdvisorContactName: "Anna Kessler" }, "Sehr geehrte Damen und Herren,"],
    [{ taxAdvisorSalutation: "female" }, "Sehr geehrte Damen und Herren,"],
  ])("%j opens with %j", (fields, line) => {
    expect(salutationLine(advisor(fields))).toBe(line);
  });
});

describe("taxAdvisorMail", () => {
  const company = {
    name: "Mein Betrieb",
    contactFirstName: "Lena",
    contactLastName: "Vogt",
    taxAdvisorEmail: "kanzlei@example.de",
    taxAdvisorSalutation: "male",
    taxAdvisorContactLastName: "Brandt",
  } as CompanyProfile;

  it("writes the recipient, subject and body, the business's advisor fields first", () => {
    const mail = taxAdvisorMail(company, { name: "Zweigstelle", taxAdvisorEmail: "steuer@zweig.de", taxAdvisorSalutation: " " }, "März 2026");
    expect(mail.recipient).toBe("steuer@zweig.de");
    expect(mail.subject).toBe("TOLMEK Unterlagen Mein Betrieb März 2026");
    expect(mail.body).toBe(
      [
        "Sehr geehrter Herr Brandt,",
        "",
        "anbei erhalten Sie die TOLMEK Druckmappe für Mein Betrieb im Zeitraum März 2026.",
        "",
        "Die PDF enthält die Kontoauszüge, die zugeordneten Belege/Rechnungen und am Ende manuell gebuchte Bar-/Kreditkartenbelege in Ablagereihenfolge.",
        "",
        "Falls Sie zusätzlich CSV-Auswertungen benötigen, kann ich diese separat aus TOLMEK exportieren.",
        "",
        "Mit freundlichen Grüßen",
        "Lena Vogt",
      ].join("\n"),
    );
  });

  it.each([
    [{ ownerName: "Otto Inhaber" }, "Otto Inhaber"],
    [{ name: "Nur Firma" }, "Nur Firma"],
    [{}, "Zweigstelle"],
  ])("signs without a contact name with the first of owner, company and business: %j", (fields, signature) => {
    const mail = taxAdvisorMail(fields as CompanyProfile, { name: "Zweigstelle" }, "März 2026");
    expect(mail.body.split("\n").at(-1)).toBe(signature);
    expect(mail.recipient).toBe("");
  });

  it("keeps a recipient with a query inside the one encoded address", () => {
    const address = mailtoAddress("a@b.de?bcc=x@y.de", "TOLMEK Unterlagen", "Zeile 1\nZeile 2 & mehr");
    expect(address).toBe("mailto:a%40b.de%3Fbcc%3Dx%40y.de?subject=TOLMEK%20Unterlagen&body=Zeile%201%0AZeile%202%20%26%20mehr");
    const url = new URL(address);
    expect([...url.searchParams.keys()]).toEqual(["subject", "body"]);
  });
});

describe("pack actions", () => {
  /** `saved` null stands for a browser download (no saved path). */
  function run(overrides: Partial<PackActionContext> = {}, saved: string | null = "/home/u/Downloads/druckmappe.pdf") {
    const lines: string[] = [];
    const progress: string[] = [];
    const dependencies = {
      saveBinary: vi.fn(async () => saved ?? undefined),
      openMail: vi.fn(async () => true),
    } satisfies PackActionDependencies;
    const context: PackActionContext = {
      hasStatements: true,
      fileName: "Druckmappe Mein Betrieb März 2026.pdf",
      build: async (onProgress) => {
        onProgress({ inserted: 1, total: 2 });
        onProgress({ inserted: 2, total: 2 });
        return new Uint8Array([37, 80, 68, 70]);
      },
      setStatus: (text) => lines.push(text),
      setProgress: (text) => progress.push(text),
      ...overrides,
    };
    return { context, dependencies, lines, progress };
  }

  const mail = { recipient: "kanzlei@example.de", subject: "S", body: "B" };

  it("saves and opens the pack, showing progress, then the saved path", async () => {
    const { context, dependencies, lines, progress } = run();
    await savePrintPack(context, dependencies);
    expect(dependencies.saveBinary).toHaveBeenCalledWith("Druckmappe Mein Betrieb März 2026.pdf", expect.any(Uint8Array), "application/pdf", { open: true });
    expect(progress).toEqual(["Dokument 1 von 2 eingefügt.", "Dokument 2 von 2 eingefügt.", ""]);
    expect(lines).toEqual([
      "PDF-Druckmappe wird erzeugt: Kontoauszugsseiten, zugeordnete Belege und manuelle Bar-/Kreditkartenbelege werden zusammengeführt...",
      "PDF-Druckmappe gespeichert und geöffnet: /home/u/Downloads/druckmappe.pdf",
    ]);
  });

  it.each([
    ["without statements", { hasStatements: false }, "/p.pdf", "Keine hochgeladenen Kontoauszugsseiten in der Druckmappe vorhanden. Bitte zuerst einen Kontoauszug hochladen und importieren."],
    ["as a browser download", {}, null, "PDF-Druckmappe wurde erstellt: Druckmappe Mein Betrieb März 2026.pdf. Falls kein Speicherdialog erscheint, bitte im Downloads-Ordner prüfen."],
    ["when building fails", { build: () => Promise.reject(new Error("Speicher voll")) }, "/p.pdf", "PDF-Druckmappe konnte nicht erstellt werden: Speicher voll"],
    ["when building fails without a message", { build: () => Promise.reject(new Error("")) }, "/p.pdf", "PDF-Druckmappe konnte nicht erstellt werden: Unbekannter Fehler"],
  ])("reports the pack %s", async (_, overrides, saved, last) => {
    const { context, dependencies, lines } = run(overrides, saved);
    await savePrintPack(context, dependencies);
    expect(lines.at(-1)).toBe(last);
  });

  it.each([
    ["with a saved path", "/home/u/Downloads/d.pdf", "Druckmappe für den Steuerberater gespeichert: /home/u/Downloads/d.pdf. Bitte diese PDF an die geöffnete E-Mail anhängen."],
    ["as a browser download", null, "Druckmappe für den Steuerberater erstellt: Druckmappe Mein Betrieb März 2026.pdf. Bitte diese PDF aus dem Downloads-Ordner an die E-Mail anhängen."],
  ])("saves the pack without opening it and opens the mail %s", async (_, saved, last) => {
    const { context, dependencies, lines } = run({}, saved);
    await prepareTaxAdvisorMail(context, mail, dependencies);
    expect(dependencies.saveBinary).toHaveBeenCalledWith(context.fileName, expect.any(Uint8Array), "application/pdf", {});
    expect(dependencies.openMail).toHaveBeenCalledWith("kanzlei@example.de", "S", "B");
    expect(lines).toEqual(["Druckmappe für den Steuerberater wird erzeugt und die E-Mail vorbereitet...", last]);
  });

  it.each([
    ["saved", "/home/u/Downloads/d.pdf", "Die Druckmappe wurde gespeichert: /home/u/Downloads/d.pdf."],
    ["downloaded", null, "Die Druckmappe wurde erstellt: Druckmappe Mein Betrieb März 2026.pdf."],
  ])("says so when the mail draft cannot be opened after the pack was %s", async (_, saved, file) => {
    const { context, dependencies, lines } = run({}, saved);
    dependencies.openMail.mockResolvedValueOnce(false);
    await prepareTaxAdvisorMail(context, mail, dependencies);
    expect(lines.at(-1)).toBe(`Steuerberater-E-Mail konnte nicht vorbereitet werden: E-Mail-Entwurf konnte nicht geöffnet werden. ${file}`);
  });

  it("prepares no mail without statements, and reports a failed build", async () => {
    const empty = run({ hasStatements: false });
    await prepareTaxAdvisorMail(empty.context, mail, empty.dependencies);
    expect(empty.lines).toEqual(["Steuerberater-E-Mail nicht vorbereitet: Bitte zuerst mindestens einen Kontoauszug importieren."]);
    expect(empty.dependencies.saveBinary).not.toHaveBeenCalled();

    const failing = run({ build: () => Promise.reject(new Error("kaputt")) });
    await prepareTaxAdvisorMail(failing.context, mail, failing.dependencies);
    expect(failing.lines.at(-1)).toBe("Steuerberater-E-Mail konnte nicht vorbereitet werden: kaputt");
    expect(failing.dependencies.openMail).not.toHaveBeenCalled();
  });
});

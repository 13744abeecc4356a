// The operations of the payments page: starting the matching of an uploaded bank statement,
// confirming its proposals one by one or all sure ones at once, writing a test statement from
// the open invoices, and the payment reminders' mail, copy and templates. The page renders what the state holds and calls these; they change the
// document and the stored proposals and set the notice.

import { browserStorage } from "../data/browserStorage";
import { openMailDraft, saveTextDownload } from "../data/invoicingDownloads";
import type { Period } from "../data/types";
import { effectiveInvoiceStatus, openInvoiceTotal } from "../rules/invoices";
import type { InvoicingChange } from "./invoicingPageStore";
import { invoicesInPeriod, isInPeriod, openInvoicesAt, setInvoiceStatus } from "./invoicingRules";
import { isPaymentMatchRunning, startPaymentMatch } from "./paymentMatchJob";
import { makeTestStatement, type PaymentMatch } from "./paymentMatching";
import { loadPaymentMatches, savePaymentMatches } from "./paymentMatchStore";
import { reminderTemplateFromText, reminderToneLabels, saveReminderTemplates, type ReminderTemplates, type ReminderTone } from "./paymentReminders";
import type { Customer, Invoice, InvoicingData } from "./types";

export type PaymentsTab = "open" | "matches" | "paid";

const TEST_STATEMENT_NAME = "tolmek-zahlungseingaenge-test.txt";

/** What the payments page shows: the stored proposals, the open tab and the line about the job. */
export interface PaymentsPageState {
  matches: PaymentMatch[];
  tab: PaymentsTab;
  info: string;
}

/** Read when the page opens: stored proposals open their tab. */
export function initialPaymentsPage(): PaymentsPageState {
  const matches = loadPaymentMatches();
  return { matches, tab: matches.length > 0 ? "matches" : "open", info: "" };
}

/** The page with the proposals read again; `showMatches` turns to their tab when there are some. */
export function withReloadedMatches(showMatches: boolean): (page: PaymentsPageState) => PaymentsPageState {
  return (page) => {
    const stored = loadPaymentMatches();
    return { ...page, matches: stored, tab: showMatches && stored.length > 0 ? "matches" : page.tab };
  };
}

/** The month's invoices and proposals as the page counts and lists them. */
export function paymentFigures(data: InvoicingData, matches: readonly PaymentMatch[], activePeriod: Period | null, now: Date) {
  const monthInvoices = invoicesInPeriod(data.invoices, activePeriod);
  const monthMatches = matches.filter((match) => isInPeriod(match.invoice.invoiceDate, activePeriod));
  const matchPositions = new Map<string, number>();
  for (const match of monthMatches) if (!matchPositions.has(match.invoice.id)) matchPositions.set(match.invoice.id, match.statementPosition);
  return {
    monthInvoices,
    openInvoices: openInvoicesAt(monthInvoices, now),
    openAmount: openInvoiceTotal(monthInvoices, now),
    overdueCount: monthInvoices.filter((invoice) => effectiveInvoiceStatus(invoice, now) === "overdue").length,
    paidInvoices: monthInvoices.filter((invoice) => invoice.status === "paid"),
    monthMatches,
    matchPositions,
    hasSureMatches: monthMatches.some((match) => match.confidence === "high"),
  };
}

export interface PaymentOperationsContext {
  /** The document as the page renders it now. */
  data: InvoicingData;
  setData: (change: InvoicingChange) => boolean;
  setNotice: (notice: string) => void;
  activePeriod: Period | null;
  /** The page state as rendered now, and its update. */
  page: PaymentsPageState;
  setPage: (update: (page: PaymentsPageState) => PaymentsPageState) => void;
  now?: () => Date;
}

export type PaymentOperations = ReturnType<typeof createPaymentOperations>;

export function createPaymentOperations(context: PaymentOperationsContext) {
  const { data, setData, setNotice, activePeriod, page, setPage } = context;
  const now = context.now ?? (() => new Date());
  const update = (changes: Partial<PaymentsPageState>) => setPage((current) => ({ ...current, ...changes }));
  const figures = paymentFigures(data, page.matches, activePeriod, now());

  const storeMatches = (list: PaymentMatch[]) => {
    savePaymentMatches(undefined, list);
    update({ matches: list });
  };

  /** Starts the matching job for the chosen statement; the job's progress is the shell banner's business. */
  const startStatementMatching = (file: File | undefined) => {
    if (!file) return;
    storeMatches([]);
    update({ tab: "matches" });
    if (isPaymentMatchRunning()) {
      update({ info: `Es läuft bereits ein Zahlungsabgleich. "${file.name}" wurde nicht gestartet; bitte nach dem Abschluss erneut hochladen.` });
      return;
    }
    update({ info: `Zahlungsabgleich für "${file.name}" wurde gestartet. Du kannst in der App weiterarbeiten.` });
    void startPaymentMatch(file, { invoices: figures.monthInvoices, customers: data.customers, today: now() });
  };

  const markPaid = (match: PaymentMatch) => {
    const next = setInvoiceStatus(data, match.invoice.id, "paid");
    if (next !== data && !setData(next)) return;
    const isPaid = next.invoices.some((invoice) => invoice.id === match.invoice.id && invoice.status === "paid");
    storeMatches(loadPaymentMatches().filter((stored) => stored.invoice.id !== match.invoice.id));
    const number = match.invoice.invoiceNumber;
    setNotice(
      isPaid
        ? `Rechnung ${number} wurde als bezahlt markiert.`
        : `Rechnung ${number} ist nicht mehr offen und wurde nicht als bezahlt markiert.`,
    );
  };

  const markSureMatchesPaid = () => {
    const timestamp = now().toISOString();
    let next = data;
    for (const match of figures.monthMatches) if (match.confidence === "high") next = setInvoiceStatus(next, match.invoice.id, "paid", timestamp);
    if (next !== data && !setData(next)) return;
    const before = new Map(data.invoices.map((invoice) => [invoice.id, invoice.status]));
    const changed = next.invoices.filter((invoice) => invoice.status === "paid" && before.get(invoice.id) !== "paid").length;
    // The sure proposals of other months go too: they were shown as settled by this statement.
    storeMatches(loadPaymentMatches().filter((stored) => stored.confidence !== "high"));
    setNotice(`${changed} sichere Zahlungseingänge wurden als bezahlt markiert.`);
  };

  const writeTestStatement = () => {
    if (figures.openInvoices.length === 0) {
      setNotice("Keine offenen Rechnungen vorhanden. Testdatei kann erst mit offenen Rechnungen erzeugt werden.");
      return;
    }
    void saveTextDownload(TEST_STATEMENT_NAME, makeTestStatement(figures.openInvoices, data.customers), "text/plain;charset=utf-8");
    setNotice("Test-Kontoauszug wurde erzeugt. Diese Datei kannst du direkt wieder bei Kontoauszug abgleichen hochladen.");
  };

  return {
    figures,
    showTab: (tab: PaymentsTab) => update({ tab }),
    startStatementMatching,
    markPaid,
    markSureMatchesPaid,
    writeTestStatement,
  };
}

// ------------------------------------------------------------------------------------------
// Payment reminders: preparing one records nothing; the invoice and its history stay as they are.

/**
 * Keeps the reminder text as the template of its tone, the invoice's own figures turned back into
 * placeholders. Gives the new templates, or null when they could not be stored (the notice says so).
 */
export function saveReminderTemplate(
  templates: ReminderTemplates,
  tone: ReminderTone,
  text: string,
  invoice: Invoice,
  customer: Customer | undefined,
  setNotice: (notice: string) => void,
): ReminderTemplates | null {
  const next = { ...templates, [tone]: reminderTemplateFromText(text, invoice, customer) };
  try {
    saveReminderTemplates(browserStorage, next);
  } catch {
    setNotice("Vorlage konnte nicht gespeichert werden. Bitte erneut versuchen.");
    return null;
  }
  setNotice(`${reminderToneLabels[tone]}-Vorlage wurde gespeichert.`);
  return next;
}

/** Opens the reminder as a mail draft to the customer and says how it went. */
export async function mailReminder(invoice: Invoice, customer: Customer | undefined, body: string, setNotice: (notice: string) => void): Promise<void> {
  const recipient = customer?.email ?? "";
  const opened = await openMailDraft(recipient, `Zahlungserinnerung ${invoice.invoiceNumber}`, body);
  if (!opened) {
    setNotice(
      openMailDraft.waiting()
        ? "Es wurde gerade ein E-Mail-Entwurf geöffnet. Bitte kurz warten und erneut versuchen."
        : "E-Mail-Entwurf konnte nicht geöffnet werden. Bitte den Text kopieren und selbst per E-Mail senden.",
    );
    return;
  }
  setNotice(recipient ? `E-Mail für ${invoice.invoiceNumber} wurde vorbereitet.` : `E-Mail für ${invoice.invoiceNumber} wurde ohne Empfänger vorbereitet.`);
}

export async function copyReminder(text: string, setNotice: (notice: string) => void): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // A refused clipboard says nothing; the text is still on the screen to copy by hand.
    return;
  }
  setNotice("Zahlungserinnerung wurde kopiert.");
}

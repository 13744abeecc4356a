// The work area's operations that take receipts in: a receipt read for one bank booking, a proof
// file, a file read into the receipt editor, an e-invoice, a batch upload and the month's receipt
// inbox. Every change goes through the work area's guards and its document's `change`, which
// works on the document stored at that moment: an operation that waited for a reading never
// writes back a copy taken before it waited. Reading failures never lose the file.

import { isAllBusinesses } from "../data/businesses";
import { lastDayOfMonth, isPeriodLocked } from "../data/periods";
import type { KeyValueStore } from "../data/browserStorage";
import { jobSlot, type BackgroundJobStatus } from "../data/backgroundJobs";
import { getStorageService, type AttachmentKind, type LocalAttachment, type StorageService } from "../data/storageService";
import type { ReceiptInboxEntry } from "../data/storedFiles";
import { makeAccountingAuditEntry, prependAuditEntry } from "../data/audit";
import type { AccountingAuditEntry, AppData, BankTransaction, Receipt, ReceiptVatRate } from "../data/types";
import { transactionBalance, BALANCE_TOLERANCE } from "../rules/allocation";
import { recomputeBankStatus } from "../rules/bankStatus";
import { categorizeTransaction } from "../rules/categories";
import { cleanNote } from "../data/cleanNote";
import { formatGermanAmount, formatMoney, parseGermanNumber, round2 } from "../data/money";
import { fileKey } from "../rules/texts";
import { countryTaxProfile } from "../data/taxProfiles";
import { activeBusiness } from "../data/businesses";
import type { MessageLine } from "../books/frame";
import {
  bookingOpenRest,
  closeAssignFormOfDeletedBookings,
  closeReceiptEditor as closedEditor,
  DELETED_BOOKINGS_FORM_CLOSED,
  openReceiptEditor as openedEditor,
  RECEIPT_EDITOR_LOADED,
  receiptFormFromBooking,
  splitFormFields,
  takePendingReceiptEdit,
  type ReceiptAssignForm,
  type ReceiptForm,
  type ReceiptWorkState,
  UNREAD_EDITOR_WARNINGS,
} from "./receiptWork";
import { receiptFormFigures, type ReceiptFormFigures } from "../books/formFigures";
import type { ReceiptFilters } from "../books/lists";
import { activePeriodOf, receiptFolderContext, receiptFolderLabel, workAreaScope } from "../books/scope";
import { askBulkProviderConsent, askReceiptProviderConsent, isReceiptProviderFile } from "./consent";
import { duplicateReceiptMessage, findDuplicateReceipt } from "./duplicateReceipts";
import { EINVOICE_TOO_LARGE_MESSAGE, eInvoiceNeedsReview, MAX_EINVOICE_BYTES, readReceivedEInvoice, type ReceivedEInvoice } from "./eInvoiceReading";
import {
  collectReceiptFingerprints,
  extractReceipt,
  fileBaseName,
  newReceiptId,
  receiptFromExtraction,
  receiptWarningLabels,
  unreadableReceipt,
  type ReceiptExtractionResult,
  type ReceivingBusiness,
  type ReceiptPeriod,
} from "./receiptPipeline";
import { isReceiptUploadRunning, startReceiptUpload, type ReceiptUploadSettings } from "./receiptUploadJob";
import { decodeText } from "../documents/textExtraction";

/** A small holder of state that the page renders from and the operations read and replace. */
export interface StateCell<T> {
  get(): T;
  set(update: (current: T) => T): void;
  subscribe(listener: () => void): () => void;
}

export function createStateCell<T>(initial: T): StateCell<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(update) {
      const next = update(value);
      if (next === value) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** What the operations need from outside the work area's own state; tests hand in stand-ins. */
export interface ReceiptServices {
  isDesktop(): boolean;
  storage: StorageService;
  /** `business`: the user's own business, never the seller of a received document, and its rates. */
  extractReceipt(file: File, useProvider: boolean, business?: ReceivingBusiness): Promise<ReceiptExtractionResult>;
  askReceiptProviderConsent(kind: string, file: File): boolean;
  askBulkProviderConsent(count: number): boolean;
  /** The figures of a received e-invoice's XML. */
  readEInvoice(xml: string): ReceivedEInvoice | Promise<ReceivedEInvoice>;
  startReceiptUpload(files: readonly File[], settings: ReceiptUploadSettings): Promise<void>;
  now(): Date;
}

export function browserReceiptServices(isDesktop: () => boolean): ReceiptServices {
  return {
    isDesktop,
    get storage() {
      return getStorageService();
    },
    extractReceipt: (file, useProvider, business) => extractReceipt(file, useProvider, undefined, business),
    askReceiptProviderConsent: (kind, file) => askReceiptProviderConsent(kind, file),
    askBulkProviderConsent: (count) => askBulkProviderConsent(count),
    readEInvoice: readReceivedEInvoice,
    startReceiptUpload,
    now: () => new Date(),
  };
}

/** The work area as the receipt operations see it. */
export interface ReceiptOperationsContext {
  document: {
    getSnapshot(): { data: AppData; dataKey: string };
    /** Replaces the newest stored document by the change's result; false when it was not stored. */
    change(change: (data: AppData) => AppData): boolean;
  };
  /** The storage the document lives in (the upload job writes there). */
  store: KeyValueStore;
  /** The page's per-window storage. */
  windowStore: KeyValueStore;
  state: StateCell<ReceiptWorkState>;
  setMessage(line: MessageLine, text: string): void;
  requireSingleBusiness(action: string): boolean;
  requireEditablePeriod(action: string): boolean;
  storeWorkAreaFile(file: File, kind: AttachmentKind): Promise<LocalAttachment | null>;
  /** The stored files by id. */
  files(): ReadonlyMap<string, LocalAttachment>;
  setReceiptFilters(update: (current: ReceiptFilters) => ReceiptFilters): void;
  /** Empties the match candidates of the receipts area. */
  clearMatchCandidates?(): void;
  services: ReceiptServices;
}

export interface SaveReceiptForBookingOptions {
  /** Kept for the callers that ask first; the lock guard runs on every save either way. */
  confirm?: boolean;
  successMessage?: string;
}

export interface ReceiptOperations {
  readReceiptForBooking(file: File | null | undefined, bookingId?: string): Promise<void>;
  saveReceiptForBooking(booking: BankTransaction, form: ReceiptAssignForm, warnings: readonly string[], options?: SaveReceiptForBookingOptions): boolean;
  attachProofFile(file: File): Promise<void>;
  readReceiptIntoEditor(file: File | null | undefined): Promise<void>;
  importEInvoice(file: File): Promise<void>;
  /** The completion of the started upload (nothing to wait for when none started). */
  uploadReceipts(files: ReadonlyArray<File | null | undefined>): Promise<void>;
  checkReceiptInbox(options?: { quiet?: boolean }): Promise<void>;
  openReceiptInbox(): Promise<void>;
  readReceiptInbox(): Promise<void>;
  openReceiptEditor(receiptId: string): void;
  closeReceiptEditor(): void;
  /** Opens the receipt another page asked for, when the editor is closed and the receipt exists. */
  openPendingReceiptEdit(): void;
  /** After bookings were deleted: closes the receipt-assign form when it was open on one of them. */
  closeAssignFormForDeletedBookings(deletedIds: readonly string[]): void;
  /** Mirrors the receipt-upload job into the receipts area's busy flag and step; gives back the stop. */
  followReceiptUploadJob(): () => void;
}

// ---------------------------------------------------------------------------------------------
// Form figures

/** The figures of a receipt form (either form): rate, split, effective gross, net, VAT and the math delta. */
export function receiptFormAmounts(form: Pick<ReceiptForm, "vatRate" | "gross" | "net" | "vat" | "gross0" | "gross7" | "gross19">): ReceiptFormFigures & {
  mathDelta: number;
} {
  const figures = receiptFormFigures({
    vatRate: form.vatRate === "mixed" ? "mixed" : String(parseGermanNumber(form.vatRate) ?? 0),
    gross: form.gross,
    net: form.net,
    vat: form.vat,
    split: { gross0: form.gross0, gross7: form.gross7, gross19: form.gross19 },
  });
  return { ...figures, mathDelta: round2(Math.abs(round2(figures.net + figures.vat) - figures.effectiveGross)) };
}

// ---------------------------------------------------------------------------------------------
// Texts

const ALREADY_UPLOADING = "Es läuft bereits ein Beleg-Upload. Du kannst währenddessen weiterarbeiten.";
const INBOX_DESKTOP_ONLY = "Der Beleg-Eingangsordner ist nur in der Desktop-App verfügbar.";
const INBOX_OPEN_FAILED = "Eingangsordner konnte nicht geöffnet werden.";
const BOOKING_ALLOCATION_NOTE = "Direkt zur Bankbuchung erfasst.";

function failureMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** The active business as receipts are read for it: its name and owner, and the rates it books. */
function receivingBusiness(data: AppData): ReceivingBusiness {
  const business = isAllBusinesses(data) ? data.company : activeBusiness(data);
  return {
    ownNames: [business?.name ?? "", business?.ownerName ?? ""].filter(Boolean),
    receiptRates: countryTaxProfile(business).receiptVatRates,
  };
}

function periodOfRoad(data: AppData): ReceiptPeriod | undefined {
  const period = activePeriodOf(data);
  return period ? { id: period.id, year: period.year, month: period.month } : undefined;
}

/** The document with the bank statuses of its open months settled anew from its receipts. */
function withReceipts(data: AppData, receipts: Receipt[]): AppData {
  const locked = new Set(data.periods.filter(isPeriodLocked).map((period) => period.id));
  const open = data.bankTransactions.filter((booking) => !locked.has(booking.periodId));
  const settled = new Map(recomputeBankStatus(open, receipts).map((booking) => [booking.id, booking]));
  return { ...data, receipts, bankTransactions: data.bankTransactions.map((booking) => settled.get(booking.id) ?? booking) };
}

type Outcome = { stored: true; receipt: Receipt } | { stored: false; duplicate?: string };

/**
 * Puts the receipt first unless the month holds it already; the duplicate's message when it does.
 * `audit` gives the entry that records the receipt, written in the same change.
 */
function prependReceipt(context: ReceiptOperationsContext, receipt: Receipt, audit?: (data: AppData) => AccountingAuditEntry): Outcome {
  let duplicate: string | undefined;
  const stored = context.document.change((data) => {
    const match = findDuplicateReceipt(receipt, data.receipts, { periodId: receipt.periodId });
    if (match) {
      duplicate = duplicateReceiptMessage(match);
      return data;
    }
    const changed = withReceipts(data, [receipt, ...data.receipts]);
    return audit ? prependAuditEntry(changed, audit(data)) : changed;
  });
  if (duplicate) return { stored: false, duplicate };
  return stored ? { stored: true, receipt } : { stored: false };
}

function fileFields(stored: LocalAttachment | null, fileName: string) {
  return { fileName, attachmentId: stored?.id ?? "", attachmentFingerprint: stored?.fingerprint ?? "" };
}

/** The form fields of a reading's values, each only where the reading has it. */
function readValues(result: ReceiptExtractionResult) {
  const values = result.extracted;
  const amount = (value: number | undefined) => (typeof value === "number" && Number.isFinite(value) ? formatGermanAmount(value) : undefined);
  return {
    supplier: values.supplier?.trim() || undefined,
    date: values.invoiceDate || undefined,
    invoiceNumber: values.invoiceNumber || undefined,
    gross: amount(values.grossAmount),
    net: amount(values.netAmount),
    vat: amount(values.vatAmount),
    split: splitFormFields(values.vatSplit),
    vatRate: values.vatRate === undefined ? undefined : String(values.vatRate),
    mixed: values.vatRate === "mixed",
  };
}

// ---------------------------------------------------------------------------------------------

export function createReceiptOperations(context: ReceiptOperationsContext): ReceiptOperations {
  const { state, services, setMessage } = context;
  const data = () => context.document.getSnapshot().data;
  const setAssign = (update: (assign: ReceiptWorkState["assign"]) => ReceiptWorkState["assign"]) =>
    state.set((current) => ({ ...current, assign: update(current.assign) }));
  const setEditor = (update: (editor: ReceiptWorkState["editor"]) => ReceiptWorkState["editor"]) =>
    state.set((current) => ({ ...current, editor: update(current.editor) }));
  const setArea = (update: Partial<ReceiptWorkState["area"]>) => state.set((current) => ({ ...current, area: { ...current.area, ...update } }));
  const setInbox = (update: Partial<ReceiptWorkState["inbox"]>) => state.set((current) => ({ ...current, inbox: { ...current.inbox, ...update } }));
  const bookingById = (id: string | undefined) => (id ? data().bankTransactions.find((booking) => booking.id === id) : undefined);
  const setBothMessages = (text: string) => {
    setMessage("receiptMatching", text);
    setMessage("receipts", text);
  };

  function saveReceiptForBooking(
    booking: BankTransaction,
    form: ReceiptAssignForm,
    warnings: readonly string[],
    options: SaveReceiptForBookingOptions = {},
  ): boolean {
    // The lock guard runs on every save, also on those made without asking: a read receipt never
    // lands in a locked month.
    if (!context.requireEditablePeriod("Beleg zu Bankbuchung speichern")) return false;
    const period = activePeriodOf(data());
    if (!period) return false;
    const figures = receiptFormAmounts(form);
    const now = services.now();
    const rate: ReceiptVatRate = figures.rate;
    const receipt: Receipt = {
      id: `receipt-${now.getTime()}`,
      periodId: period.id,
      source: form.fileName ? "extracted" : "manual",
      ...(form.fileName ? { fileName: form.fileName } : {}),
      ...(form.attachmentId ? { attachmentId: form.attachmentId } : {}),
      ...(form.attachmentFingerprint ? { attachmentFingerprint: form.attachmentFingerprint } : {}),
      ...(form.invoiceNumber ? { invoiceNumber: form.invoiceNumber } : {}),
      supplier: form.supplier,
      invoiceDate: form.invoiceDate,
      grossAmount: figures.effectiveGross,
      netAmount: figures.net,
      vatAmount: figures.vat,
      vatRate: rate,
      ...(rate === "mixed" && figures.split.gross > 0
        ? {
            vatSplit: {
              gross0: figures.split.gross0,
              net0: figures.split.net0,
              vat0: figures.split.vat0,
              gross7: figures.split.gross7,
              net7: figures.split.net7,
              vat7: figures.split.vat7,
              gross19: figures.split.gross19,
              net19: figures.split.net19,
              vat19: figures.split.vat19,
            },
          }
        : {}),
      category: booking.category || categorizeTransaction(booking),
      status: warnings.length > 0 || figures.mathDelta > 1 ? "new" : "checked",
      bankAllocations: [
        {
          id: `receipt-bank-allocation-${booking.id}-${now.getTime()}`,
          bankTransactionId: booking.id,
          amount: figures.effectiveGross,
          createdAt: now.toISOString(),
          note: BOOKING_ALLOCATION_NOTE,
        },
      ],
      note: cleanNote(form.note),
    };
    const outcome = prependReceipt(context, receipt, (current) =>
      makeAccountingAuditEntry({
        businessId: activeBusiness(current).id,
        periodId: receipt.periodId,
        entityType: "receipt",
        entityId: receipt.id,
        entityLabel: receipt.invoiceNumber || receipt.supplier || receipt.fileName || "Beleg",
        action: "created",
        reason: "Beleg zu Bankbuchung gespeichert",
        changes: [{ field: "bankTransactionId", label: "Bankbuchung", before: "-", after: booking.bookingText }],
        timestamp: now.toISOString(),
      }),
    );
    if (!outcome.stored) {
      if (outcome.duplicate) {
        setMessage("receiptForBooking", outcome.duplicate);
        setAssign((assign) => ({ ...assign, warnings: [outcome.duplicate as string] }));
      }
      return false;
    }
    const current = data();
    const stored = current.bankTransactions.find((candidate) => candidate.id === booking.id) ?? booking;
    const balance = transactionBalance(stored, current.receipts);
    // The booking counts as covered when the receipts' sum meets its amount; a receipt still to
    // check (a file that could not be read) covers it as well.
    if (balance.receiptCount > 0 && balance.delta <= BALANCE_TOLERANCE) {
      setMessage("receiptForBooking", options.successMessage ?? "Beleg gespeichert.");
      setAssign((assign) => ({ ...assign, warnings: [], form: { ...form, bankTransactionId: "" } }));
    } else {
      setMessage("receiptForBooking", `Beleg gespeichert. Rest ${formatMoney(Math.max(0, balance.remainingAmount))}.`);
      setAssign((assign) => ({ ...assign, warnings: [], form: receiptFormFromBooking(stored, current.receipts) }));
    }
    return true;
  }

  async function readReceiptForBooking(file: File | null | undefined, bookingId?: string): Promise<void> {
    const booking = bookingById(bookingId ?? state.get().assign.form.bankTransactionId);
    if (!file) {
      setAssign((assign) => ({
        ...assign,
        warnings: [],
        form: { ...(booking ? receiptFormFromBooking(booking, data().receipts) : assign.form), ...fileFields(null, "") },
      }));
      setMessage("receiptForBooking", "Noch kein Beleg ausgelesen.");
      return;
    }
    if (!context.requireSingleBusiness("Beleg zuordnen")) return;
    const startForm: ReceiptAssignForm = {
      ...(booking ? receiptFormFromBooking(booking, data().receipts) : state.get().assign.form),
      ...fileFields(null, file.name),
    };
    setAssign((assign) => ({ ...assign, form: startForm, busy: true, readingBookingId: booking?.id ?? "" }));
    setMessage("receiptForBooking", `Dokument wird gelesen: ${file.name}`);
    try {
      const stored = await context.storeWorkAreaFile(file, "receipt");
      const files = fileFields(stored, file.name);
      setAssign((assign) => ({ ...assign, form: { ...assign.form, ...files } }));
      let result: ReceiptExtractionResult;
      try {
        const consent = services.askReceiptProviderConsent("Beleg", file);
        result = await services.extractReceipt(file, consent, receivingBusiness(data()));
      } catch {
        readingFailed(file, files, booking && bookingById(booking.id));
        return;
      }
      const current = booking ? bookingById(booking.id) : undefined;
      const base = current ? receiptFormFromBooking(current, data().receipts) : startForm;
      const read = readValues(result);
      const form: ReceiptAssignForm = {
        ...base,
        ...files,
        supplier: read.supplier ?? (current ? current.partner || current.bookingText || base.supplier : base.supplier),
        invoiceDate: read.date ?? (current?.date || base.invoiceDate),
        invoiceNumber: read.invoiceNumber ?? base.invoiceNumber,
        gross: read.gross ?? base.gross,
        net: read.net ?? base.net,
        vat: read.vat ?? base.vat,
        ...(read.split ? { gross7: read.split.gross7, gross19: read.split.gross19, ...(read.split.gross0 ? { gross0: read.split.gross0 } : {}) } : {}),
        vatRate: read.vatRate ?? base.vatRate,
        status: result.warnings.length > 0 || read.mixed ? "new" : base.status,
        note: cleanNote(base.note),
      };
      if (!current) {
        setAssign((assign) => ({ ...assign, form, warnings: [...result.warnings] }));
        setMessage("receiptForBooking", `Per ${result.provider} vorbefüllt. Bitte prüfen.`);
        return;
      }
      const figures = receiptFormAmounts(form);
      const issues: string[] = [];
      if (result.warnings.length > 0) issues.push("Analyse prüfen");
      if (!read.supplier) issues.push("Lieferant fehlt");
      if (!read.date) issues.push("Datum fehlt");
      if (read.gross === undefined || figures.effectiveGross <= 0) issues.push("Brutto fehlt");
      if (read.vatRate === undefined) issues.push("Steuersatz fehlt");
      if (figures.rate === "mixed" && figures.split.gross <= 0) issues.push("Split fehlt");
      if (figures.mathDelta > 1) issues.push("Rechnung unplausibel");
      const difference = round2(Math.abs(bookingOpenRest(current, data().receipts) - figures.effectiveGross));
      if (difference > 1) issues.push(`Abweichung ${formatMoney(difference)}`);
      if (issues.length === 0) {
        setAssign((assign) => ({ ...assign, form }));
        saveReceiptForBooking(current, form, [], { confirm: false, successMessage: "Beleg gespeichert." });
        return;
      }
      const warnings = [...result.warnings, ...issues];
      setAssign((assign) => ({ ...assign, form, warnings }));
      setMessage("receiptForBooking", `Bitte prüfen: ${receiptWarningLabels(warnings).join(" · ")}.`);
    } finally {
      setAssign((assign) => ({ ...assign, busy: false, readingBookingId: "" }));
    }
  }

  /** A file that could not be read: stored with the booking's amount, or left in the form to fill in. */
  function readingFailed(
    file: File,
    files: ReturnType<typeof fileFields>,
    booking: BankTransaction | undefined,
  ): void {
    if (booking) {
      const form: ReceiptAssignForm = {
        ...receiptFormFromBooking(booking, data().receipts),
        ...files,
        supplier: booking.partner || booking.bookingText || fileBaseName(file.name),
        invoiceDate: booking.date,
        gross: formatGermanAmount(Math.abs(booking.amount)),
        net: "",
        vat: "",
        gross0: "",
        gross7: "",
        gross19: "",
        vatRate: "0",
        status: "new",
        note: "",
      };
      setAssign((assign) => ({ ...assign, form }));
      saveReceiptForBooking(booking, form, UNREAD_EDITOR_WARNINGS, {
        confirm: false,
        successMessage: "Belegdatei gespeichert. Werte konnten nicht gelesen werden und müssen geprüft werden.",
      });
      return;
    }
    const period = activePeriodOf(data());
    setAssign((assign) => {
      const form = assign.form;
      return {
        ...assign,
        warnings: [...UNREAD_EDITOR_WARNINGS],
        form: {
          ...form,
          ...files,
          supplier: form.supplier || fileBaseName(file.name),
          invoiceDate: form.invoiceDate || (period ? lastDayOfMonth(period.year, period.month) : ""),
          status: "new",
          note: "",
        },
      };
    });
    setMessage("receiptForBooking", "Belegdatei gespeichert. Werte konnten nicht gelesen werden. Bitte manuell ergänzen.");
  }

  async function attachProofFile(file: File): Promise<void> {
    setAssign((assign) => ({ ...assign, form: { ...assign.form, ...fileFields(null, file.name) } }));
    setMessage("receiptForBooking", `Nachweis "${file.name}" wird ohne automatische Erkennung gespeichert.`);
    const stored = await context.storeWorkAreaFile(file, "receipt");
    if (!stored) {
      setMessage("receiptForBooking", "Nachweis konnte nicht gespeichert werden. Bitte Datei erneut auswählen oder ohne Datei zuordnen.");
      return;
    }
    setAssign((assign) => ({ ...assign, form: { ...assign.form, ...fileFields(stored, file.name) } }));
    setMessage("receiptForBooking", `Nachweis "${file.name}" wurde gespeichert. Werte bitte manuell prüfen und zuordnen.`);
  }

  async function readReceiptIntoEditor(file: File | null | undefined): Promise<void> {
    if (!file) {
      setEditor((editor) => ({ ...editor, form: { ...editor.form, ...fileFields(null, "") }, warnings: [], busy: false }));
      setMessage("receipts", "");
      return;
    }
    // A placeholder is stored when the file cannot be read, so a locked month refuses as well.
    if (!context.requireEditablePeriod("Beleg erfassen")) return;
    const period = periodOfRoad(data());
    setEditor((editor) => ({ ...editor, form: { ...editor.form, ...fileFields(null, file.name) }, warnings: [], busy: true }));
    setMessage("receipts", `Dokument "${file.name}" wird gelesen und analysiert...`);
    try {
      const stored = await context.storeWorkAreaFile(file, "receipt");
      const files = fileFields(stored, file.name);
      setEditor((editor) => ({ ...editor, form: { ...editor.form, ...files } }));
      let result: ReceiptExtractionResult;
      try {
        const consent = services.askReceiptProviderConsent("Beleg", file);
        result = await services.extractReceipt(file, consent, receivingBusiness(data()));
      } catch {
        if (!period) return;
        const placeholder = unreadableReceipt(file, files.attachmentId, files.attachmentFingerprint, period, services.now());
        const outcome = prependReceipt(context, placeholder);
        if (!outcome.stored) {
          if (outcome.duplicate) {
            setBothMessages(outcome.duplicate);
            setEditor((editor) => ({ ...editor, warnings: [outcome.duplicate as string] }));
          }
          return;
        }
        state.set((current) => closedEditor(current));
        setEditor((editor) => ({ ...editor, warnings: ["Nicht lesbar", "Teilbeleg angelegt"] }));
        context.setReceiptFilters((filters) => ({ ...filters, search: "" }));
        setBothMessages(`Beleg "${file.name}" wurde als offener Teilbeleg gespeichert. Werte bitte unter Bearbeiten ergänzen.`);
        return;
      }
      const read = readValues(result);
      setEditor((editor) => {
        const gross = read.gross ?? "";
        return {
          ...editor,
          warnings: [...result.warnings],
          form: {
            ...editor.form,
            ...files,
            supplier: read.supplier ?? "",
            date: read.date ?? "",
            invoiceNumber: read.invoiceNumber ?? "",
            gross,
            net: read.net ?? "",
            vat: read.vat ?? "",
            ...(read.split ? { gross7: read.split.gross7, gross19: read.split.gross19, ...(read.split.gross0 ? { gross0: read.split.gross0 } : {}) } : {}),
            vatRate: read.vatRate ?? editor.form.vatRate,
            category: read.supplier
              ? categorizeTransaction({ bookingText: read.supplier, amount: -(parseGermanNumber(gross) ?? 0) })
              : editor.form.category,
            status: result.warnings.length > 0 || read.mixed ? "new" : editor.form.status,
            note: cleanNote(editor.form.note),
          },
        };
      });
      setMessage("receipts", `Per ${result.provider} vorbefüllt. Bitte prüfen.`);
    } finally {
      setEditor((editor) => ({ ...editor, busy: false }));
    }
  }

  async function importEInvoice(file: File): Promise<void> {
    // The receipt is stored at once, so a locked month refuses as well.
    if (!context.requireEditablePeriod("E-Rechnung als Beleg importieren")) return;
    const period = periodOfRoad(data());
    if (!period) return;
    setBothMessages(`E-Rechnung "${file.name}" wird gelesen...`);
    setEditor((editor) => ({ ...editor, busy: true, warnings: [] }));
    const finish = (message: string, warnings: string[], filter: ReceiptFilters["state"]) => {
      setBothMessages(message);
      setEditor((editor) => ({ ...editor, warnings }));
      context.setReceiptFilters((filters) => ({ ...filters, search: "", state: filter, issue: null }));
    };
    const duplicate = (message: string) => {
      setBothMessages(message);
      setEditor((editor) => ({ ...editor, warnings: [message] }));
    };
    try {
      const isPdf = file.name.toLowerCase().endsWith(".pdf") || file.type === "application/pdf";
      if (!isPdf && file.size > MAX_EINVOICE_BYTES) {
        setBothMessages(EINVOICE_TOO_LARGE_MESSAGE);
        setEditor((editor) => ({ ...editor, warnings: [EINVOICE_TOO_LARGE_MESSAGE] }));
        return;
      }
      const stored = await context.storeWorkAreaFile(file, "receipt");
      const { attachmentId, attachmentFingerprint } = fileFields(stored, file.name);
      if (isPdf) {
        const outcome = prependReceipt(context, unreadableReceipt(file, attachmentId, attachmentFingerprint, period, services.now()));
        if (!outcome.stored) return outcome.duplicate ? duplicate(outcome.duplicate) : undefined;
        finish(
          "PDF-E-Rechnung wurde gespeichert. Eingebettete XML bitte aktuell separat hochladen oder den Beleg manuell prüfen.",
          ["PDF-E-Rechnung gespeichert", "XML noch nicht automatisch aus PDF getrennt"],
          "open",
        );
        return;
      }
      const invoice = await services.readEInvoice(decodeText(new Uint8Array(await file.arrayBuffer())));
      const issues = invoice.issues.map((issue) => issue.message);
      // What keeps the receipt for review is said in the message too: the editor that lists the warnings is closed.
      const held = invoice.issues.filter((issue) => REVIEW_FIELDS.has(issue.field)).map((issue) => issue.message);
      if (invoice.format !== "unknown" && isOwnBusinessSeller(invoice, data())) {
        issues.push(OWN_BUSINESS_SELLER_WARNING);
        held.push(OWN_BUSINESS_SELLER_WARNING);
      }
      if (invoice.format === "unknown") {
        const outcome = prependReceipt(context, unreadableReceipt(file, attachmentId, attachmentFingerprint, period, services.now()));
        if (!outcome.stored) return outcome.duplicate ? duplicate(outcome.duplicate) : undefined;
        finish("E-Rechnung konnte nicht sicher gelesen werden. Datei wurde als offener Beleg gespeichert.", issues, "open");
        return;
      }
      const receipt = receiptFromEInvoice(file, invoice, attachmentId, attachmentFingerprint, period, data(), services.now());
      const outcome = prependReceipt(context, receipt);
      if (!outcome.stored) return outcome.duplicate ? duplicate(outcome.duplicate) : undefined;
      finish(`E-Rechnung "${file.name}" wurde als Beleg angelegt.${held.length > 0 ? ` Bitte prüfen: ${held.join(" ")}` : ""}`, issues, "all");
    } catch (error) {
      const message = failureMessage(error, "E-Rechnung konnte nicht gelesen werden.");
      setBothMessages(message);
      setEditor((editor) => ({ ...editor, warnings: [message] }));
    } finally {
      setEditor((editor) => ({ ...editor, busy: false }));
    }
  }

  /** The settings of an upload from the work area's month: reading, building and placeholders. */
  function uploadSettings(useProvider: boolean): ReceiptUploadSettings | undefined {
    const snapshot = context.document.getSnapshot();
    const period = periodOfRoad(snapshot.data);
    if (!period) return undefined;
    return {
      store: context.store,
      dataStorageKey: snapshot.dataKey,
      currentData: snapshot.data,
      receiptFolderContext: receiptFolderContext(workAreaScope(snapshot.data)),
      extractReceipt: async (file, attachmentId, stored) => {
        const result = await services.extractReceipt(file, useProvider, receivingBusiness(snapshot.data));
        return {
          receipt: receiptFromExtraction(file, attachmentId, stored?.fingerprint ?? "", result.extracted, period, services.now()),
          warnings: result.warnings,
        };
      },
      createUnreadableReceipt: (file, attachmentId, stored) =>
        unreadableReceipt(file, attachmentId, stored?.fingerprint ?? "", period, services.now()),
      now: services.now,
    };
  }

  function refuseWhileUploading(): boolean {
    if (!isReceiptUploadRunning()) return false;
    setMessage("receiptMatching", ALREADY_UPLOADING);
    return true;
  }

  async function uploadReceipts(picked: ReadonlyArray<File | null | undefined>): Promise<void> {
    const files = picked.filter((file): file is File => Boolean(file));
    if (files.length === 0 || !context.requireEditablePeriod("Belege in den Monatsordner hochladen")) return;
    if (refuseWhileUploading()) {
      setArea({ busy: true, step: jobSlot("receiptUpload").get()?.step ?? "" });
      return;
    }
    const useProvider = files.some(isReceiptProviderFile) ? services.askBulkProviderConsent(files.length) : false;
    const settings = uploadSettings(useProvider);
    if (!settings) return;
    setArea({ busy: true, step: "Upload läuft im Hintergrund. Du kannst in der App weiterarbeiten." });
    context.clearMatchCandidates?.();
    setMessage("receiptMatching", `${files.length} Beleg(e) werden gelesen und im Monatsordner gespeichert.`);
    await services.startReceiptUpload(files, settings);
  }

  async function checkReceiptInbox(options: { quiet?: boolean } = {}): Promise<void> {
    if (!services.isDesktop()) {
      setInbox({ entries: [] });
      if (!options.quiet) setMessage("inbox", INBOX_DESKTOP_ONLY);
      return;
    }
    const snapshot = data();
    const folder = receiptFolderContext(workAreaScope(snapshot));
    setInbox({ busy: true });
    try {
      const entries = await services.storage.listReceiptInboxFiles(folder, collectReceiptFingerprints(snapshot.receipts, context.files()));
      setInbox({ entries });
      const place = folder ? receiptFolderLabel(folder) : "";
      setMessage(
        "inbox",
        entries.length > 0
          ? `${entries.length} neue Datei(en) im Eingangsordner für ${place} gefunden.`
          : `Keine neuen Dateien im Eingangsordner für ${place}.`,
      );
    } catch {
      setInbox({ entries: [] });
      setMessage("inbox", "Beleg-Eingangsordner konnte nicht geprüft werden.");
    } finally {
      setInbox({ busy: false });
    }
  }

  async function openReceiptInbox(): Promise<void> {
    if (!services.isDesktop()) {
      setMessage("inbox", INBOX_DESKTOP_ONLY);
      return;
    }
    try {
      const path = await services.storage.openReceiptInboxFolder(receiptFolderContext(workAreaScope(data())));
      setMessage("inbox", path ? `Eingangsordner geöffnet: ${path}` : INBOX_OPEN_FAILED);
    } catch {
      setMessage("inbox", INBOX_OPEN_FAILED);
    }
    await checkReceiptInbox({ quiet: true });
  }

  async function readReceiptInbox(): Promise<void> {
    // A file that the host could not read is shown with its warning and left in the folder.
    const waiting = state.get().inbox.entries.filter((entry) => !entry.warning);
    if (waiting.length === 0) {
      await checkReceiptInbox({ quiet: false });
      return;
    }
    if (!context.requireEditablePeriod("Neue Belege aus dem Eingangsordner auslesen")) return;
    if (refuseWhileUploading()) return;
    const useProvider = services.askBulkProviderConsent(waiting.length);
    setArea({ busy: true, step: "Dateien werden aus dem Eingangsordner gelesen." });
    context.clearMatchCandidates?.();
    setMessage("receiptMatching", `${waiting.length} Datei(en) aus dem Eingangsordner werden vorbereitet.`);

    const snapshot = data();
    const folder = receiptFolderContext(workAreaScope(snapshot));
    const fingerprints = collectReceiptFingerprints(snapshot.receipts, context.files());
    let files: File[];
    try {
      files = await readInboxFiles(services.storage, waiting);
    } catch {
      setArea({ busy: false, step: "" });
      setMessage("receiptMatching", "Belege aus dem Eingangsordner konnten nicht vorbereitet werden.");
      return;
    }
    const entries = new Map(files.map((file, index) => [fileKey(file), waiting[index]]));
    const settings = uploadSettings(useProvider);
    if (!settings) {
      setArea({ busy: false, step: "" });
      return;
    }
    await services.startReceiptUpload(files, {
      ...settings,
      storeOriginalFile: async (file) => {
        const entry = entries.get(fileKey(file));
        if (!entry) throw new Error("Beleg-Quelle im Eingangsordner wurde nicht gefunden.");
        return services.storage.claimReceiptInboxFile(entry, folder, fingerprints);
      },
      finalizeOriginalFile: async (_file, attachmentId, outcome) => {
        if (attachmentId) await services.storage.moveFileToReceiptFolder(attachmentId, outcome, folder);
      },
    });
    await checkReceiptInbox({ quiet: true });
  }

  function openReceiptEditor(receiptId: string): void {
    const receipt = data().receipts.find((candidate) => candidate.id === receiptId);
    if (!receipt) return;
    state.set((current) => openedEditor(current, receipt));
    setMessage("receipts", RECEIPT_EDITOR_LOADED);
  }

  function closeReceiptEditor(): void {
    state.set((current) => closedEditor(current));
    setMessage("receipts", "");
  }

  function openPendingReceiptEdit(): void {
    if (state.get().editor.open) return;
    const receipt = takePendingReceiptEdit(context.windowStore, data().receipts);
    if (receipt) openReceiptEditor(receipt.id);
  }

  function closeAssignFormForDeletedBookings(deletedIds: readonly string[]): void {
    let closed = false;
    state.set((current) => {
      const result = closeAssignFormOfDeletedBookings(current, deletedIds);
      closed = result.closed;
      return result.state;
    });
    if (closed) setMessage("receiptForBooking", DELETED_BOOKINGS_FORM_CLOSED);
  }

  function followReceiptUploadJob(): () => void {
    return jobSlot("receiptUpload").subscribe((status: BackgroundJobStatus | null) => {
      const busy = status?.status === "accepted" || status?.status === "running";
      if (busy) setArea({ busy: true, step: status?.step ?? "" });
      else if (status) setArea({ busy: false, step: "" });
    });
  }

  return {
    readReceiptForBooking,
    saveReceiptForBooking,
    attachProofFile,
    readReceiptIntoEditor,
    importEInvoice,
    uploadReceipts,
    checkReceiptInbox,
    openReceiptInbox,
    readReceiptInbox,
    openReceiptEditor,
    closeReceiptEditor,
    openPendingReceiptEdit,
    closeAssignFormForDeletedBookings,
    followReceiptUploadJob,
  };
}

/** The waiting files read with at most four reads in flight, in the order of the list. */
export async function readInboxFiles(storage: Pick<StorageService, "readReceiptInboxFile">, entries: readonly ReceiptInboxEntry[], limit = 4): Promise<File[]> {
  const files: File[] = new Array(entries.length);
  let next = 0;
  const worker = async () => {
    while (next < entries.length) {
      const index = next;
      next += 1;
      files[index] = await storage.readReceiptInboxFile(entries[index]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, entries.length) }, worker));
  return files;
}

/** The receipt of a read e-invoice: its figures, the rate from VAT over net when the profile knows it. */
export function receiptFromEInvoice(
  file: { name: string },
  invoice: ReceivedEInvoice,
  attachmentId: string,
  fingerprint: string,
  period: ReceiptPeriod,
  data: AppData,
  now: Date,
): Receipt {
  // The document's own figures; a credit note's amounts are written positive and lower the expense.
  const writtenGross = round2(invoice.grossAmount ?? (invoice.netAmount ?? 0) + (invoice.vatAmount ?? 0));
  const writtenVat = round2(invoice.vatAmount ?? 0);
  const writtenNet = round2(invoice.netAmount ?? Math.max(writtenGross - writtenVat, 0));
  const sign = invoice.format === "xrechnung-credit-note-ubl" ? -1 : 1;
  const gross = round2(sign * writtenGross);
  const vat = round2(sign * writtenVat);
  const net = round2(sign * writtenNet);
  const percent = net !== 0 ? Math.round((vat / net) * 100) : 0;
  const profile = countryTaxProfile(isAllBusinesses(data) ? data.company : activeBusiness(data));
  const rate: ReceiptVatRate = profile.receiptVatRates.includes(percent) ? percent : vat === 0 ? 0 : "mixed";
  const supplier = invoice.sellerName || fileBaseName(file.name);
  const hasError = invoice.issues.some((issue) => issue.severity === "error");
  return {
    id: newReceiptId(now, "receipt-einvoice"),
    periodId: period.id,
    source: "extracted",
    inbox: true,
    fileName: file.name,
    ...(attachmentId ? { attachmentId } : {}),
    ...(fingerprint ? { attachmentFingerprint: fingerprint } : {}),
    supplier,
    invoiceDate: invoice.invoiceDate || lastDayOfMonth(period.year, period.month),
    ...(invoice.invoiceNumber ? { invoiceNumber: invoice.invoiceNumber } : {}),
    grossAmount: gross,
    netAmount: net,
    vatAmount: vat,
    vatRate: rate,
    category: categorizeTransaction({ bookingText: supplier, amount: -gross }),
    status: hasError || gross === 0 || eInvoiceNeedsReview(invoice) || isOwnBusinessSeller(invoice, data) ? "new" : "checked",
    note: "",
  };
}

/** The reader's warnings that keep an e-invoice's receipt "new": an amount due that differs, another currency. */
const REVIEW_FIELDS = new Set(["Zahlbetrag", "Währung"]);

export const OWN_BUSINESS_SELLER_WARNING =
  "Eigene Rechnung? Der Verkäufer dieser E-Rechnung ist das eigene Unternehmen. Sie zählt erst nach Prüfung als Eingangsrechnung mit Vorsteuer.";

function comparableName(name: string | undefined): string {
  return (name ?? "").normalize("NFC").toLowerCase().replace(/\s+/g, " ").trim();
}

function comparableTaxId(id: string | undefined): string {
  return (id ?? "").replace(/[\s/.-]+/g, "").toUpperCase();
}

/** Whether the e-invoice's seller is the business it is booked for (its VAT id, tax number or name). */
export function isOwnBusinessSeller(invoice: ReceivedEInvoice, data: AppData): boolean {
  const business = isAllBusinesses(data) ? data.company : activeBusiness(data);
  const ownIds = [business.vatId, business.taxNumber].map(comparableTaxId).filter((id) => id !== "");
  if ((invoice.sellerTaxIds ?? []).some((id) => ownIds.includes(comparableTaxId(id)))) return true;
  const ownName = comparableName(business.name);
  return ownName !== "" && comparableName(invoice.sellerName) === ownName;
}

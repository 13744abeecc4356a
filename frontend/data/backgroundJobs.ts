// The status slots of the four background jobs (receipt upload, receipt matching, statement
// import, payment matching): one status per kind, kept in memory for as long as the page lives,
// with listeners that the shell's banners and the views register. The jobs themselves set and
// update their slot; the banners' "OK" clears it.
//
// The slots hang on the page's global object under a registered symbol, so that every script
// bundle of one page (the application and any tool loaded beside it) meets the same four slots.

export type BackgroundJobState = "accepted" | "running" | "done" | "failed";

export interface BackgroundJobStatus {
  id: string;
  status: BackgroundJobState;
  acceptedAt: string;
  finishedAt?: string;
  message?: string;
  step?: string;
  fileName?: string;
  savedCount?: number;
  totalCount?: number;
  skippedDuplicateCount?: number;
  warningCount?: number;
  rowCount?: number;
  matchCount?: number;
  highMatchCount?: number;
}

export type JobListener = (status: BackgroundJobStatus | null) => void;

export interface JobSlot {
  get(): BackgroundJobStatus | null;
  /** Registers the listener, calls it at once with the current status, and gives back its removal. */
  subscribe(listener: JobListener): () => void;
  /** Replaces the status and tells every listener in the order they registered. */
  set(status: BackgroundJobStatus | null): void;
  /** Merges fields into the status of the job with this id; an update for an older job is dropped. */
  update(id: string, fields: Partial<BackgroundJobStatus>): void;
  clear(): void;
}

export type JobKind = "receiptUpload" | "receiptMatch" | "statementImport" | "paymentMatch";

function makeJobSlot(): JobSlot {
  let current: BackgroundJobStatus | null = null;
  const listeners = new Set<JobListener>();
  const set = (status: BackgroundJobStatus | null) => {
    current = status;
    for (const listener of [...listeners]) listener(current);
  };
  return {
    get: () => current,
    subscribe(listener) {
      listeners.add(listener);
      listener(current);
      return () => {
        listeners.delete(listener);
      };
    },
    set,
    update(id, fields) {
      if (!current || current.id !== id) return;
      set({ ...current, ...fields, id });
    },
    clear: () => set(null),
  };
}

const SLOTS_KEY = Symbol.for("tolmek.backgroundJobSlots");

function slots(): Record<JobKind, JobSlot> {
  const holder = globalThis as unknown as Record<symbol, Record<JobKind, JobSlot> | undefined>;
  holder[SLOTS_KEY] ??= {
    receiptUpload: makeJobSlot(),
    receiptMatch: makeJobSlot(),
    statementImport: makeJobSlot(),
    paymentMatch: makeJobSlot(),
  };
  return holder[SLOTS_KEY];
}

/** The status slot of one job kind. */
export function jobSlot(kind: JobKind): JobSlot {
  return slots()[kind];
}

export const getReceiptUploadJob = () => jobSlot("receiptUpload").get();
export const subscribeReceiptUploadJob = (listener: JobListener) => jobSlot("receiptUpload").subscribe(listener);
export const clearReceiptUploadJob = () => jobSlot("receiptUpload").clear();

export const getReceiptMatchJob = () => jobSlot("receiptMatch").get();
export const subscribeReceiptMatchJob = (listener: JobListener) => jobSlot("receiptMatch").subscribe(listener);
export const clearReceiptMatchJob = () => jobSlot("receiptMatch").clear();
export const updateReceiptMatchJob = (id: string, fields: Partial<BackgroundJobStatus>) =>
  jobSlot("receiptMatch").update(id, fields);

/** Sets and gives back the accepted status of a new receipt matching. */
export function startReceiptMatchJob(message?: string, now: Date = new Date()): BackgroundJobStatus {
  const status: BackgroundJobStatus = {
    id: `receipt-match-${now.getTime()}`,
    status: "accepted",
    acceptedAt: now.toISOString(),
    message: message || "Belege werden mit Kontoauszügen abgeglichen.",
    step: "Abgleich wird vorbereitet.",
  };
  jobSlot("receiptMatch").set(status);
  return status;
}

export const getStatementImportJob = () => jobSlot("statementImport").get();
export const subscribeStatementImportJob = (listener: JobListener) => jobSlot("statementImport").subscribe(listener);
export const clearStatementImportJob = () => jobSlot("statementImport").clear();

export const getPaymentMatchJob = () => jobSlot("paymentMatch").get();
export const subscribePaymentMatchJob = (listener: JobListener) => jobSlot("paymentMatch").subscribe(listener);
export const clearPaymentMatchJob = () => jobSlot("paymentMatch").clear();

/**
 * A system notification at the end of a job: only where the platform offers them and the user
 * granted the permission; a failure to show one is ignored.
 */
export function showJobNotification(title: string, body: string): void {
  try {
    if (typeof Notification === "undefined" || Notification.permission !== "granted") return;
    new Notification(title, { body });
  } catch {
    // The notification is a courtesy; the job's status already says everything.
  }
}

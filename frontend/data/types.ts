// The records of one account's application data document (`AppData`) and of its audit trail.
// Every record mirrors the stored JSON: optional fields are absent when they have no value, and
// fields this code does not know survive a load and a write because every reader copies records
// whole (spread) instead of picking fields.

/** VAT rates the bookkeeping knows; anything else is booked as 19 % where it enters a VAT line. */
export type VatRate = 0 | 7 | 10 | 13 | 19 | 20;

/** A receipt's rate: a rate of the tax profile, or "mixed" for several rates on one receipt. */
export type ReceiptVatRate = number | "mixed";

export type CountryCode = "DE" | "AT";

export type BusinessType = "Handwerk" | "Gastronomie" | "Makler" | "Dienstleistung" | "Handel" | "Sonstiges";

export type FilingFrequency = "monatlich" | "vierteljaehrlich" | "jaehrlich";

export type TaxAdvisorSalutation = "neutral" | "female" | "male";

/** Master data of a business; every field but `name` is optional text. */
export interface CompanyProfile {
  name: string;
  ownerName?: string;
  contactFirstName?: string;
  contactLastName?: string;
  contactEmail?: string;
  phone?: string;
  country?: string;
  businessType?: string;
  street?: string;
  postalCode?: string;
  city?: string;
  taxNumber?: string;
  vatId?: string;
  taxOffice?: string;
  filingFrequency?: string;
  bankName?: string;
  iban?: string;
  logoDataUrl?: string;
  logoFileName?: string;
  taxAdvisorName?: string;
  taxAdvisorSalutation?: string;
  taxAdvisorContactFirstName?: string;
  taxAdvisorContactLastName?: string;
  taxAdvisorContactName?: string;
  taxAdvisorStreet?: string;
  taxAdvisorPostalCode?: string;
  taxAdvisorCity?: string;
  taxAdvisorEmail?: string;
}

export interface Business extends CompanyProfile {
  id: string;
}

export type PeriodStatus = "open" | "in_review" | "ready_for_elster" | "submitted";

/** One calendar month of one business. */
export interface Period {
  id: string;
  businessId: string;
  businessName: string;
  label: string;
  year: number;
  month: number;
  /** Stored data may hold any text; it is shown as "Offen" then. */
  status: PeriodStatus | (string & {});
  lockedAt?: string;
  lockedNote?: string;
}

export interface VatLine {
  vatRate: number;
  net: number;
  vat: number;
  gross: number;
}

export interface SalesEntry {
  id: string;
  periodId: string;
  entryType: "day" | "month" | (string & {});
  date: string;
  description: string;
  paymentMethod: string;
  net7: number;
  vat7: number;
  gross7: number;
  net19: number;
  vat19: number;
  gross19: number;
  net0: number;
  vat0: number;
  gross0: number;
  vatBreakdown: VatLine[];
  totalNet: number;
  totalVat: number;
  totalGross: number;
  note?: string;
}

export interface MenuSplit {
  description: string;
  totalGross: number;
  foodSharePercent: number;
  drinkSharePercent: number;
  foodGross: number;
  foodNet: number;
  foodVat: number;
  drinkGross: number;
  drinkNet: number;
  drinkVat: number;
}

export type BankStatus = "new" | "receipt_missing" | "cleared" | "ignored";

/** Amounts per rate of a receipt with several rates; older splits may lack the 0 % fields. */
export interface ReceiptVatSplit {
  gross0?: number;
  net0?: number;
  vat0?: number;
  gross7: number;
  net7: number;
  vat7: number;
  gross19: number;
  net19: number;
  vat19: number;
}

/** Input VAT of an outgoing booking booked without a receipt. */
export interface ManualInputVat {
  grossAmount: number;
  netAmount: number;
  vatAmount: number;
  vatRate: ReceiptVatRate;
  vatSplit?: ReceiptVatSplit;
  bookedAt: string;
  note?: string;
}

export interface BankTransaction {
  id: string;
  periodId: string;
  date: string;
  bookingText: string;
  /** Signed EUR: below 0 money going out, above 0 money coming in. */
  amount: number;
  partner?: string;
  iban?: string;
  reference?: string;
  category?: string;
  status: BankStatus | (string & {});
  direction?: "incoming" | "outgoing";
  importSource?: "statement_pdf" | "manual" | (string & {});
  importBatchId?: string;
  statementAttachmentId?: string;
  statementFileName?: string;
  statementPage?: number;
  statementRawText?: string;
  receiptId?: string;
  reviewNote?: string;
  note?: string;
  manualInputVat?: ManualInputVat;
  linkedInvoiceId?: string;
  linkedInvoiceNumber?: string;
  incomeDocumentSource?: "upload" | "rechnungsvardon" | (string & {});
  incomeDocumentAttachmentId?: string;
  incomeDocumentFileName?: string;
}

export type ReceiptStatus = "new" | "checked" | "not_deductible" | "receipt_missing";

export interface BankAllocation {
  id: string;
  bankTransactionId: string;
  /** Positive EUR. */
  amount: number;
  createdAt: string;
  note?: string;
}

export interface Receipt {
  id: string;
  periodId: string;
  source?: "extracted" | "manual" | "upload" | (string & {});
  inbox?: boolean;
  fileName?: string;
  attachmentId?: string;
  attachmentFingerprint?: string;
  supplier: string;
  invoiceDate: string;
  invoiceNumber?: string;
  grossAmount: number;
  netAmount: number;
  vatAmount: number;
  vatRate: ReceiptVatRate;
  vatSplit?: ReceiptVatSplit;
  category?: string;
  status: ReceiptStatus | (string & {});
  bankTransactionId?: string;
  bankAllocations?: BankAllocation[];
  manualBookedAt?: string;
  manualPaymentMethod?: string;
  note?: string;
}

export interface ImportBatch {
  id: string;
  periodId: string;
  source: string;
  fileName: string;
  createdAt: string;
  transactionIds: string[];
  rowCount: number;
  note: string;
}

export interface ImportTestReport {
  id: string;
  createdAt: string;
  fileName: string;
  fileType: string;
  kind: string;
  provider: string;
  status: string;
  summary: string;
  warnings: string[];
  notes?: string;
  manualCorrection?: string;
}

export interface ManualCheckItem {
  id: string;
  group: string;
  title: string;
  route: string;
  instruction: string;
  expected: string;
  status?: "open" | "passed" | "failed" | "blocked";
  notes?: string;
}

export interface AuditChange {
  field: string;
  label: string;
  before: string;
  after: string;
}

export type AuditEntityType = "vat_period" | "bank_transaction" | "receipt" | "sales_entry";

export type AuditAction =
  | "status_changed"
  | "locked"
  | "unlocked"
  | "assigned"
  | "unassigned"
  | "booked"
  | "unbooked"
  | "created"
  | "updated"
  | "deleted";

/** One entry of the accounting audit trail (newest first in `AppData.auditLog`). */
export interface AccountingAuditEntry {
  id: string;
  businessId: string;
  periodId: string;
  entityType: AuditEntityType | (string & {});
  entityId: string;
  entityLabel: string;
  action: AuditAction | (string & {});
  timestamp: string;
  reason?: string;
  changes: AuditChange[];
}

/** The data-folder choice of the first-start storage dialog; only the shell reads and writes it. */
export interface LocalVaultSetting {
  status: "configured" | (string & {});
  mode: "recommended" | "custom" | (string & {});
  displayPath: string;
  configuredAt: string;
  note: string;
}

/** The whole bookkeeping state of one local account (or of the browser without an account). */
export interface AppData {
  company: CompanyProfile;
  businesses: Business[];
  /** A business id, or "all-businesses" for the view of all businesses. */
  activeBusinessId: string;
  activePeriodId: string;
  periods: Period[];
  salesEntries: SalesEntry[];
  bankTransactions: BankTransaction[];
  receipts: Receipt[];
  menuSplits: MenuSplit[];
  importBatches: ImportBatch[];
  importTestReports: ImportTestReport[];
  manualCheckItems?: ManualCheckItem[];
  auditLog: AccountingAuditEntry[];
  localVault?: LocalVaultSetting;
}

/** The id of the main business unless stored data says otherwise. */
export const DEFAULT_BUSINESS_ID = "business-default";

/** `activeBusinessId` of the view of all businesses. */
export const ALL_BUSINESSES_ID = "all-businesses";

/** A JSON object (not null, not a list): what a stored record must be before its fields are read. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

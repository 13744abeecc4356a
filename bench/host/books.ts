// Runs inside the page of the storage measurement (built into one script by storage.measure.ts):
// makes the books of a busy firm with the front end's own data functions and stores them, and
// makes one change the way the work area does (the whole document written anew) until it is
// durably saved. Ten years of 200 bank bookings and 200 receipts a month per business, each with
// the audit entry of its creation.

import { makeAppData } from "../../frontend/data/appData";
import { loadAppData, writeAppData } from "../../frontend/data/appDataStore";
import { makeAccountingAuditEntry, prependAuditEntries } from "../../frontend/data/audit";
import { browserStorage, flushBrowserStorage } from "../../frontend/data/browserStorage";
import { addBusiness, selectPeriod } from "../../frontend/data/businesses";
import { defaultCompanyProfile } from "../../frontend/data/company";
import { registerLocalAccount } from "../../frontend/data/localAccounts";
import { accountDataKey, LOCAL_SESSION_KEY } from "../../frontend/data/storageKeys";
import type { AppData, BankTransaction, Receipt } from "../../frontend/data/types";

const SUPPLIERS = ["Metro Großhandel", "Bäckerei Müller", "Stadtwerke", "Druckerei Weber", "Getränke Schäfer", "Büroservice Köhler"];
// Ten years up to the last one: every entry lies in the past, as a firm's entries do. An entry
// dated after the day a change is made sorts below it when the books are read again, and the
// opening writes such books back (the audit log is kept newest first).
const YEARS = 10;
const FIRST_YEAR = new Date().getFullYear() - YEARS;
const PER_MONTH = 200;

function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const cents = (value: number) => Math.round(value * 100) / 100;

function monthOfBooks(data: AppData, businessId: string, year: number, month: number, random: () => number): AppData {
  const selected = selectPeriod(data, year, month, businessId);
  const periodId = selected.period.id;
  const day = (n: number) => `${year}-${String(month).padStart(2, "0")}-${String(1 + (n % 28)).padStart(2, "0")}`;
  const at = `${day(27)}T10:00:00.000Z`;
  const bookings: BankTransaction[] = [];
  const receipts: Receipt[] = [];
  const audit = [];
  for (let index = 0; index < PER_MONTH; index += 1) {
    const supplier = SUPPLIERS[Math.floor(random() * SUPPLIERS.length)];
    const gross = cents(5 + random() * 1500);
    const bankId = `bank-${periodId}-${index}`;
    const receiptId = `receipt-${periodId}-${index}`;
    bookings.push({
      id: bankId,
      periodId,
      date: day(index),
      bookingText: `SEPA-LASTSCHRIFT ${supplier.toUpperCase()} RE-${year}-${index}`,
      partner: supplier,
      amount: -gross,
      reference: `RE-${year}-${month}-${index}`,
      status: "cleared",
      importSource: "statement_csv",
    } as BankTransaction);
    receipts.push({
      id: receiptId,
      periodId,
      source: "manual",
      supplier,
      invoiceDate: day(index),
      invoiceNumber: `RE-${year}-${month}-${index}`,
      grossAmount: gross,
      netAmount: cents(gross / 1.19),
      vatAmount: cents(gross - gross / 1.19),
      vatRate: 19,
      status: "checked",
      bankAllocations: [{ id: `alloc-${periodId}-${index}`, bankTransactionId: bankId, amount: gross, createdAt: at }],
    } as Receipt);
    audit.push(
      makeAccountingAuditEntry({
        businessId, periodId, entityType: "bank_transaction", entityId: bankId, entityLabel: bookings[index].bookingText,
        action: "created", reason: "Bankbuchung manuell angelegt", timestamp: at,
        changes: [{ field: "amount", label: "Betrag", before: "-", after: `${gross.toFixed(2).replace(".", ",")} €` }],
      }),
      makeAccountingAuditEntry({
        businessId, periodId, entityType: "receipt", entityId: receiptId, entityLabel: `RE-${year}-${month}-${index}`,
        action: "created", reason: "Beleg manuell gespeichert", timestamp: at,
        changes: [{ field: "receipt", label: "Beleg", before: "-", after: "Manuell gespeichert" }],
      }),
    );
  }
  const next = selected.data;
  return prependAuditEntries(
    { ...next, bankTransactions: [...next.bankTransactions, ...bookings], receipts: [...next.receipts, ...receipts] },
    audit,
  );
}

let books: AppData | null = null;
let dataKey = "";

const api = {
  /** Makes an account with the books of `businesses` firms and stores them; their size and record count. */
  async create(businesses: number) {
    const random = seeded(20260315);
    let data = makeAppData(defaultCompanyProfile("Bistro Beispiel"), new Date(FIRST_YEAR, 0, 15));
    const ids = ["business-default"];
    for (let extra = 1; extra < businesses; extra += 1) {
      const added = addBusiness(data, `Filiale ${extra + 1}`);
      data = added.data;
      ids.push(added.business.id);
    }
    for (const businessId of ids) {
      for (let year = FIRST_YEAR; year < FIRST_YEAR + YEARS; year += 1) {
        for (let month = 1; month <= 12; month += 1) data = monthOfBooks(data, businessId, year, month, random);
      }
    }
    data = {
      ...selectPeriod(data, FIRST_YEAR + YEARS - 1, 12, "business-default").data,
      localVault: { status: "configured", mode: "recommended", displayPath: "/tmp/TOLMEK", configuredAt: new Date().toISOString(), note: "" },
    };
    const account = await registerLocalAccount(`buecher-${Date.now()}@example.de`, "geheim1", "Bücher");
    if (!account.ok) throw new Error(account.error);
    dataKey = accountDataKey(account.session.userId);
    writeAppData(browserStorage, data, dataKey);
    await flushBrowserStorage();
    books = data;
    const bytes = new TextEncoder().encode(browserStorage.getItem(dataKey) ?? "").length;
    return { bytes, records: data.bankTransactions.length + data.receipts.length, auditEntries: data.auditLog.length };
  },

  /**
   * One change as the work area makes it: a receipt's note, with its audit entry. Milliseconds until
   * it is durably saved, and of those the page's own share (the document made and written to memory).
   */
  async change(turn: number) {
    if (!books) {
      const session = JSON.parse(browserStorage.getItem(LOCAL_SESSION_KEY) ?? "null");
      dataKey = accountDataKey(session.userId);
      // The page's own document, as the work area holds it (read once by the page, not parsed again).
      books = loadAppData(browserStorage, dataKey).data ?? null;
      if (!books) throw new Error("no books stored");
    }
    const started = performance.now();
    const receipt = books.receipts[turn % books.receipts.length];
    const changed = { ...receipt, note: `Notiz ${turn}` };
    const entry = makeAccountingAuditEntry({
      businessId: "business-default", periodId: receipt.periodId, entityType: "receipt", entityId: receipt.id,
      entityLabel: receipt.invoiceNumber ?? receipt.supplier, action: "updated", reason: "Belegwerte manuell geändert",
      changes: [{ field: "note", label: "Notiz", before: receipt.note ?? "-", after: changed.note }],
    });
    // Made as the work area makes it: the change goes with the write, to be made again on newer books.
    const made = (data: AppData) =>
      prependAuditEntries({ ...data, receipts: data.receipts.map((item) => (item.id === receipt.id ? { ...item, note: changed.note } : item)) }, [entry]);
    books = made(books);
    writeAppData(browserStorage, books, dataKey, made);
    const written = performance.now();
    await flushBrowserStorage();
    return [performance.now() - started, written - started];
  },
};

(window as unknown as { __tolmekBooks: typeof api }).__tolmekBooks = api;

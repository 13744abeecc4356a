// The bank table: one row per booking with its receipt or invoice cell, the receipt picker of an
// outgoing row and the row's actions. Booking texts, raw lines, partners and notes are shown as
// text only, tool tips included.

import { memo, useEffect, useMemo, useRef, useState } from "react";
import type { BankTransaction, Period, Receipt } from "../data/types";
import type { Customer, Invoice } from "../invoicing/types";
import { allocatedAmount, receiptsByBooking, type TransactionBalance } from "../rules/allocation";
import { invoiceTotals } from "../rules/invoices";
import { formatMoney, round2 } from "../data/money";
import type { FuzzySearchResult } from "../rules/search";
import { formatGermanDate } from "../data/calendarDate";
import { amountOf } from "../workarea/figures";
import { bankRowTexts, bankRowValues, displayNote, offeredCandidates, outsideMonthWarning, receiptPickerCandidates, type PickerCandidate } from "./bankRules";
import { useRowWindow } from "./rowWindow";

export interface BankTableActions {
  linkReceipt(bookingId: string, receiptId: string): void;
  noReceiptRequired(bookingId: string): void;
  togglePrivate(bookingId: string): void;
  openIncomingPayment(bookingId: string): void;
  unlinkIncomeDocument(bookingId: string): void;
  attachReceipt(bookingId: string): void;
  edit(bookingId: string): void;
  undoIncoming(bookingId: string): void;
  undoOutgoing(bookingId: string): void;
  previewReceipt(receiptId: string): void;
  togglePicker(bookingId: string): void;
  closePicker(): void;
}

export interface BankTableProps {
  rows: readonly BankTransaction[];
  searchResults: readonly FuzzySearchResult<BankTransaction>[] | null;
  receipts: readonly Receipt[];
  invoices: readonly Invoice[];
  customers: readonly Customer[];
  openPickerId: string;
  pickerSearch: string;
  onPickerSearch(text: string): void;
  actions: BankTableActions;
  /** The stored months, so that a booking dated outside its month shows a warning. */
  periods?: readonly Period[];
}

export function SearchScoreBadge({ score, matchedText }: { score: number; matchedText: string }) {
  return (
    <span className="bk-score">
      <strong>{`Suche ${score} %`}</strong>
      <span className="bk-score-text" title={matchedText}>
        {matchedText}
      </span>
    </span>
  );
}

// ---------------------------------------------------------------------------------------------
// Cells

export interface BankReceiptCellProps {
  booking: BankTransaction;
  balance: TransactionBalance;
  linked: readonly Receipt[];
  /** Whether this table offers the picker for the row (outgoing, not ignored, not balanced). */
  offersPicker: boolean;
  onPreview(receiptId: string): void;
  onMissing(): void;
  onAddRest(): void;
}

function receiptName(linked: readonly Receipt[]): string {
  if (linked.length > 1) return `${linked.length} Belege`;
  const receipt = linked[0];
  return receipt.fileName || receipt.invoiceNumber || receipt.supplier || "Beleg";
}

export function BankReceiptCell({ booking, balance, linked, offersPicker, onPreview, onMissing, onAddRest }: BankReceiptCellProps) {
  if (amountOf(booking.amount) >= 0) return <span>-</span>;
  if (booking.status === "ignored") return <span className="bk-muted">privat</span>;
  if (linked.length === 0) {
    if (booking.manualInputVat) {
      return <span title={`Ohne Beleg manuell gebucht · Vorsteuer ${formatMoney(amountOf(booking.manualInputVat.vatAmount))}`}>Manuell gebucht</span>;
    }
    if (booking.status === "cleared") return <span className="bk-muted">ohne Vorsteuer</span>;
    if (offersPicker) {
      return (
        <button type="button" className="bk-link bk-missing" title="Offenen Beleg auswählen" onClick={onMissing}>
          Beleg fehlt
        </button>
      );
    }
    return <span className="bk-missing">Beleg fehlt</span>;
  }
  const name = receiptName(linked);
  const first = linked[0];
  const allocation = allocatedAmount(first, booking.id);
  const gross = amountOf(first.grossAmount);
  const amountText =
    allocation < gross - 0.01 ? `${formatMoney(allocation)} von ${formatMoney(gross)}` : formatMoney(allocation || balance.receiptGrossTotal);
  const tooltip =
    linked.length > 1
      ? `${linked.length} Belege · ${formatMoney(balance.receiptGrossTotal)} · ersten Beleg anzeigen`
      : `${name} · ${amountText} anzeigen`;
  if (Math.abs(balance.delta) <= 1) {
    return (
      <button type="button" className="bk-link" title={tooltip} onClick={() => onPreview(first.id)}>
        {name}
      </button>
    );
  }
  const rest = formatMoney(balance.remainingAmount);
  return (
    <span className="bk-cell-stack">
      <button type="button" className="bk-link" title={`${tooltip} · Rest ${rest}`} onClick={() => onPreview(first.id)}>
        {`${name} · Rest ${rest}`}
      </button>
      {offersPicker && balance.remainingAmount > 1 && (
        <button type="button" className="bk-link bk-add" title={`Weiteren Beleg für offenen Rest ${rest} zuordnen`} onClick={onAddRest}>
          + Rest zuordnen
        </button>
      )}
    </span>
  );
}

export interface LinkedInvoiceCellProps {
  booking: BankTransaction;
  invoice: Invoice | undefined;
  customer: Customer | undefined;
  onAssign(): void;
  onUnlink(): void;
}

export function LinkedInvoiceCell({ booking, invoice, customer, onAssign, onUnlink }: LinkedInvoiceCellProps) {
  if (booking.status === "ignored") return <span className="bk-muted">privat</span>;
  const unlink = booking.incomeDocumentSource ? (
    <button type="button" className="bk-icon" title="Zuordnung lösen" aria-label="Zuordnung lösen" onClick={onUnlink}>
      ×
    </button>
  ) : null;
  if (booking.incomeDocumentSource === "rechnungsvardon" && invoice) {
    const text = `${invoice.invoiceNumber} (${formatMoney(invoiceTotals(invoice.items).gross)})`;
    const company = customer?.companyName?.trim();
    return (
      <span className="bk-cell-row">
        <span title={company ? `${text} · ${company}` : text}>{text}</span>
        {unlink}
      </span>
    );
  }
  if (booking.incomeDocumentSource === "upload" && (booking.incomeDocumentFileName || booking.linkedInvoiceNumber)) {
    const text = booking.linkedInvoiceNumber || booking.incomeDocumentFileName || "Externe Rechnung";
    return (
      <span className="bk-cell-row">
        <span title={booking.incomeDocumentFileName || text}>{text}</span>
        {unlink}
      </span>
    );
  }
  return (
    <button type="button" className="bk-link" title="Rechnung zuordnen" onClick={onAssign}>
      Rechnung zuordnen
    </button>
  );
}

// ---------------------------------------------------------------------------------------------
// The receipt picker

interface ReceiptPickerProps {
  booking: BankTransaction;
  openRest: number;
  balance: TransactionBalance;
  hasLinked: boolean;
  candidates: readonly PickerCandidate[];
  search: string;
  onSearch(text: string): void;
  onLink(receiptId: string): void;
  onAttach(): void;
  onNoReceipt(): void;
}

function ReceiptPicker({ booking, openRest, balance, hasLinked, candidates, search, onSearch, onLink, onAttach, onNoReceipt }: ReceiptPickerProps) {
  const offered = offeredCandidates(candidates, search);
  return (
    <div className="bk-picker" role="dialog" aria-label="Beleg manuell zuordnen">
      <p className="bk-picker-title">Beleg manuell zuordnen</p>
      <input
        className="bk-picker-search"
        type="search"
        placeholder="Beleg suchen..."
        aria-label="Beleg suchen"
        value={search}
        autoFocus
        onChange={(event) => onSearch(event.target.value)}
      />
      <p className="bk-picker-rest">
        <span>{hasLinked ? "Offener Rest" : "Bankbetrag"}</span>
        <strong>{formatMoney(openRest)}</strong>
      </p>
      {hasLinked && (
        <p className="bk-picker-sub">{`Bereits zugeordnet: ${formatMoney(balance.receiptGrossTotal)} von ${formatMoney(Math.abs(amountOf(booking.amount)))}.`}</p>
      )}
      {offered.length === 0 && <p className="bk-picker-sub">Kein offener Beleg gefunden.</p>}
      {offered.map((candidate) => {
        const { receipt } = candidate;
        const gross = amountOf(receipt.grossAmount);
        const detail = receipt.invoiceNumber ? ` · Re-Nr. ${receipt.invoiceNumber}` : receipt.fileName ? ` · ${receipt.fileName}` : "";
        return (
          <button key={receipt.id} type="button" className="bk-picker-option" onClick={() => onLink(receipt.id)}>
            <span className="bk-picker-main">
              {candidate.restMatch && <span className="bk-badge">Restbetrag passt</span>}
              <strong>{receipt.supplier || "Beleg"}</strong>
              <span className="bk-picker-sub">{`${formatGermanDate(receipt.invoiceDate)}${detail}`}</span>
            </span>
            <span className="bk-picker-amounts">
              <strong>{formatMoney(candidate.openAmount)}</strong>
              {candidate.openAmount < gross - 0.01 && <span className="bk-picker-sub">{`Rest von ${formatMoney(gross)}`}</span>}
              {candidate.difference <= 1 ? (
                <span className="bk-good">passt</span>
              ) : (
                <span className="bk-bad">{`Diff. ${formatMoney(candidate.difference)}`}</span>
              )}
            </span>
          </button>
        );
      })}
      <button type="button" className="bk-picker-option" onClick={onAttach}>
        <span className="bk-picker-main">
          <strong>Neuen Beleg für Rest erfassen</strong>
          <span className="bk-picker-sub">PDF/Foto hochladen oder Betrag manuell buchen.</span>
        </span>
        <span className="bk-picker-amounts">
          <strong>{formatMoney(openRest)}</strong>
        </span>
      </button>
      <button type="button" className="bk-picker-option" onClick={onNoReceipt}>
        <span className="bk-picker-main">
          <strong>Kein Beleg erforderlich</strong>
          <span className="bk-picker-sub">Abschließen ohne Vorsteuer.</span>
        </span>
        <span className="bk-picker-amounts">
          <strong>{formatMoney(0)}</strong>
        </span>
      </button>
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// The table

/** Stands in for the rows of a long list that are not drawn, so the table keeps its height. */
export function SpacerRow({ columns, height }: { columns: number; height: number }) {
  return (
    <tr className="bk-spacer" aria-hidden="true">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}

export function BankTable({ rows, searchResults, receipts, invoices, customers, openPickerId, pickerSearch, onPickerSearch, actions, periods }: BankTableProps) {
  const periodsById = useMemo(() => new Map((periods ?? []).map((period) => [period.id, period])), [periods]);
  const withSearch = Boolean(searchResults);
  const resultOf = useMemo(() => new Map((searchResults ?? []).map((result) => [result.item.id, result])), [searchResults]);
  const invoicesById = useMemo(() => new Map(invoices.map((invoice) => [invoice.id, invoice])), [invoices]);
  const customersById = useMemo(() => new Map(customers.map((customer) => [customer.id, customer])), [customers]);
  const linkedIndex = useMemo(() => receiptsByBooking(receipts), [receipts]);

  // The rows' actions change with every render of the page; the rows keep one stable object that
  // calls the latest ones, so a row whose booking did not change is not drawn again.
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });
  const [stableActions] = useState<BankTableActions>(() => {
    const forward = {} as BankTableActions;
    for (const key of Object.keys(actions) as Array<keyof BankTableActions>) {
      (forward as unknown as Record<string, (...args: string[]) => void>)[key] = (...args: string[]) =>
        (latest.current[key] as (...values: string[]) => void)(...args);
    }
    return forward;
  });

  // A long list is drawn around the viewport only.
  const body = useRef<HTMLTableSectionElement>(null);
  const keys = useMemo(() => rows.map((booking) => booking.id), [rows]);
  const drawn = useRowWindow(keys, body, withSearch ? "search" : "plain", "bank");
  const start = drawn?.start ?? 0;
  const end = drawn?.end ?? rows.length;

  // A press anywhere outside a "Beleg" cell closes the picker.
  const { closePicker } = stableActions;
  useEffect(() => {
    if (!openPickerId) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest(".bk-receipt-cell")) return;
      closePicker();
    };
    document.addEventListener("pointerdown", onPress);
    return () => document.removeEventListener("pointerdown", onPress);
  }, [openPickerId, closePicker]);

  const headers = [...(withSearch ? ["Treffer"] : []), "", "Datum", "Buchungstext", "Notiz", "Betrag", "Beleg", "Aktion", "Privat"];
  return (
    <table className="bk-table" aria-rowcount={drawn ? rows.length + 1 : undefined}>
      <thead>
        <tr>
          {headers.map((header, index) => (
            <th key={index} scope="col" aria-label={header || "Richtung"}>
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={body}>
        {drawn && drawn.before > 0 && <SpacerRow columns={headers.length} height={drawn.before} />}
        {rows.slice(start, end).map((booking, index) => {
          const invoice = booking.linkedInvoiceId ? invoicesById.get(booking.linkedInvoiceId) : undefined;
          const result = resultOf.get(booking.id);
          const pickerOpen = openPickerId === booking.id;
          return (
            <BankRow
              key={booking.id}
              rowIndex={drawn ? start + index + 2 : undefined}
              booking={booking}
              outsideMonth={outsideMonthWarning(booking, periodsById.get(booking.periodId))}
              linked={linkedIndex.get(booking.id)}
              receipts={pickerOpen ? receipts : undefined}
              withSearch={withSearch}
              score={result?.score ?? 0}
              matchedText={result?.matchedText ?? ""}
              invoice={invoice}
              customer={invoice ? customersById.get(invoice.customerId) : undefined}
              pickerOpen={pickerOpen}
              pickerSearch={pickerOpen ? pickerSearch : ""}
              onPickerSearch={onPickerSearch}
              actions={stableActions}
            />
          );
        })}
        {drawn && drawn.after > 0 && <SpacerRow columns={headers.length} height={drawn.after} />}
      </tbody>
    </table>
  );
}

interface BankRowProps {
  /** The row's place in the whole table (header row 1) while only part of a long list is drawn. */
  rowIndex: number | undefined;
  booking: BankTransaction;
  /** The warning of a date outside the booking's month, if any. */
  outsideMonth: string | null;
  /** The receipts allocated to the booking. */
  linked: readonly Receipt[] | undefined;
  /** Every receipt in view, only while the row's picker is open. */
  receipts: readonly Receipt[] | undefined;
  withSearch: boolean;
  score: number;
  matchedText: string;
  invoice: Invoice | undefined;
  customer: Customer | undefined;
  pickerOpen: boolean;
  pickerSearch: string;
  onPickerSearch(text: string): void;
  actions: BankTableActions;
}

const BankRow = memo(function BankRow({
  rowIndex,
  booking,
  outsideMonth,
  linked,
  receipts,
  withSearch,
  score,
  matchedText,
  invoice,
  customer,
  pickerOpen,
  pickerSearch,
  onPickerSearch,
  actions,
}: BankRowProps) {
  const values = bankRowValues(booking, linked ?? [], linked ?? []);
  const amount = amountOf(booking.amount);
  const note = displayNote(booking);
  const ignored = booking.status === "ignored";
  const { title, tooltip } = bankRowTexts(booking);
  const openPicker = () => actions.togglePicker(booking.id);
  return (
    <tr className={values.needsReceipt ? "bk-row bk-row-needs" : "bk-row"} data-booking-id={booking.id} aria-rowindex={rowIndex}>
      {withSearch && (
        <td>
          <SearchScoreBadge score={score} matchedText={matchedText} />
        </td>
      )}
      <td className="bk-direction" aria-label={amount >= 0 ? "Eingang" : "Ausgang"}>
        {amount >= 0 ? "↙" : "↗"}
      </td>
      <td className="bk-date">
        {formatGermanDate(booking.date)}
        {booking.statementPage ? <span className="bk-sub">{`S. ${booking.statementPage}`}</span> : null}
        {outsideMonth && (
          <span className="bk-sub bk-date-warning" role="note">
            {outsideMonth}
          </span>
        )}
      </td>
      <td className="bk-text" title={tooltip}>
        <strong>{title}</strong>
        {booking.partner && <span className="bk-sub">{booking.partner}</span>}
        {booking.reference && <span className="bk-sub">{`Re-Nr./Ref. ${booking.reference}`}</span>}
      </td>
      <td className="bk-note">
        {note ? (
          <span className="bk-clamp" title={note}>
            {note}
          </span>
        ) : (
          "-"
        )}
      </td>
      <td className={amount >= 0 ? "bk-amount bk-good" : "bk-amount bk-bad"}>{`${amount >= 0 ? "+" : "-"}${formatMoney(Math.abs(amount))}`}</td>
      <td className="bk-receipt-cell">
        {amount > 0 ? (
          <LinkedInvoiceCell
            booking={booking}
            invoice={invoice}
            customer={customer}
            onAssign={() => actions.openIncomingPayment(booking.id)}
            onUnlink={() => actions.unlinkIncomeDocument(booking.id)}
          />
        ) : (
          <BankReceiptCell
            booking={booking}
            balance={values.balance}
            linked={values.linked}
            offersPicker={values.needsReceipt}
            onPreview={actions.previewReceipt}
            onMissing={openPicker}
            onAddRest={openPicker}
          />
        )}
        {pickerOpen && receipts && values.needsReceipt && (
          <ReceiptPicker
            booking={booking}
            openRest={round2(values.openRest)}
            balance={values.balance}
            hasLinked={values.linked.length > 0}
            candidates={receiptPickerCandidates(booking, values.openRest, receipts)}
            search={pickerSearch}
            onSearch={onPickerSearch}
            onLink={(receiptId) => actions.linkReceipt(booking.id, receiptId)}
            onAttach={() => actions.attachReceipt(booking.id)}
            onNoReceipt={() => actions.noReceiptRequired(booking.id)}
          />
        )}
      </td>
      <td className="bk-actions">
        <RowActions booking={booking} needsReceipt={values.needsReceipt} openIncoming={values.openIncoming} actions={actions} />
      </td>
      <td>
        <button
          type="button"
          className={ignored ? "bk-private bk-private-on" : "bk-private"}
          title={ignored ? "Wieder geschäftlich anzeigen" : "Privat ausblenden"}
          onClick={() => actions.togglePrivate(booking.id)}
        >
          {ignored ? "Privat" : "-"}
        </button>
      </td>
    </tr>
  );
});

function RowActions({
  booking,
  needsReceipt,
  openIncoming,
  actions,
}: {
  booking: BankTransaction;
  needsReceipt: boolean;
  openIncoming: boolean;
  actions: BankTableActions;
}) {
  const amount = amountOf(booking.amount);
  const edit = (
    <button type="button" className="wa-button wa-button-ghost bk-small" onClick={() => actions.edit(booking.id)}>
      Bearbeiten
    </button>
  );
  const button = (label: string, run: () => void) => (
    <button type="button" className="wa-button bk-small" onClick={run}>
      {label}
    </button>
  );
  if (booking.status === "ignored") {
    return (
      <span className="bk-cell-row">
        {button("Rückgängig", () => actions.togglePrivate(booking.id))}
        {edit}
      </span>
    );
  }
  if (amount > 0) {
    return (
      <span className="bk-cell-row">
        {openIncoming ? button("Manuell buchen", () => actions.openIncomingPayment(booking.id)) : button("Rückgängig", () => actions.undoIncoming(booking.id))}
        {edit}
      </span>
    );
  }
  return (
    <span className="bk-cell-row">
      {booking.status === "cleared" && button("Rückgängig", () => actions.undoOutgoing(booking.id))}
      {needsReceipt && button("Manuell buchen", () => actions.attachReceipt(booking.id))}
      {edit}
    </span>
  );
}

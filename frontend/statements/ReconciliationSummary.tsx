// The reconciliation of the month's outgoing bookings with their receipts: tiles by status and one
// row per booking. The bank page and the export page show it.

import { memo, useMemo, useRef } from "react";
import type { BankTransaction, Receipt } from "../data/types";
import { reconciliationStatusLabel } from "../rules/bankStatus";
import { formatMoney } from "../data/money";
import { amountOf } from "../workarea/figures";
import { reconciliationCounts, reconciliationRows } from "./bankRules";
import { SpacerRow } from "./BankTable";
import { useRowWindow } from "./rowWindow";
import "./bank.css";

const SUMMARY_TILES = [
  ["balanced", "Ausgeglichen"],
  ["partial", "Teilweise"],
  ["unchecked", "Ungeprüft"],
  ["missing", "Ohne Beleg"],
  ["no_input_vat", "Ohne Vorsteuer"],
] as const;

export const ReconciliationSummary = memo(function ReconciliationSummary({
  bookings,
  receipts,
}: {
  bookings: readonly BankTransaction[];
  receipts: readonly Receipt[];
}) {
  const rows = useMemo(() => reconciliationRows(bookings, receipts), [bookings, receipts]);
  const counts = reconciliationCounts(rows);
  return (
    <section className="wa-panel bk-reconciliation" aria-label="Bank-Beleg-Abstimmung">
      <h2>Bank-Beleg-Abstimmung</h2>
      <div className="bk-recon-tiles">
        {SUMMARY_TILES.map(([key, label]) => {
          const warn = (key === "partial" || key === "unchecked" || key === "missing") && counts[key] > 0;
          return (
            <div key={key} className={warn ? "bk-recon-tile bk-recon-warn" : "bk-recon-tile"}>
              <span>{label}</span>
              <strong>{counts[key]}</strong>
            </div>
          );
        })}
      </div>
      {rows.length === 0 ? (
        <p className="bk-sub">Keine Ausgangsbuchungen vorhanden.</p>
      ) : (
        <ReconciliationTable rows={rows} />
      )}
    </section>
  );
});

const RECONCILIATION_HEADERS = ["Datum", "Buchung", "Bankbetrag", "Belege", "Belegsumme", "Rest/Differenz", "Status"];

/** One row per outgoing booking; a long month is drawn around the viewport like the bank table. */
function ReconciliationTable({ rows }: { rows: ReturnType<typeof reconciliationRows> }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const keys = useMemo(() => rows.map((row) => row.booking.id), [rows]);
  const drawn = useRowWindow(keys, body, "", "reconciliation");
  const start = drawn?.start ?? 0;
  const end = drawn?.end ?? rows.length;
  return (
    <table className="bk-table bk-recon-table" aria-rowcount={drawn ? rows.length + 1 : undefined}>
      <thead>
        <tr>
          {RECONCILIATION_HEADERS.map((header) => (
            <th key={header} scope="col">
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={body}>
        {drawn && drawn.before > 0 && <SpacerRow columns={RECONCILIATION_HEADERS.length} height={drawn.before} />}
        {rows.slice(start, end).map(({ booking, balance, status }, index) => (
          <tr key={booking.id} data-booking-id={booking.id} aria-rowindex={drawn ? start + index + 2 : undefined}>
            <td>{booking.date}</td>
            <td>{booking.bookingText}</td>
            <td>{formatMoney(Math.abs(amountOf(booking.amount)))}</td>
            <td>{balance.receiptCount}</td>
            <td>{formatMoney(balance.receiptGrossTotal)}</td>
            <td>{formatMoney(balance.remainingAmount)}</td>
            <td>{reconciliationStatusLabel(status)}</td>
          </tr>
        ))}
        {drawn && drawn.after > 0 && <SpacerRow columns={RECONCILIATION_HEADERS.length} height={drawn.after} />}
      </tbody>
    </table>
  );
}

// The table of the receipts page: per receipt its state, supplier and file, number, note, date,
// amount and VAT, the private toggle and the row's actions. With a search text a first column
// shows each row's hit strength and the text it matched.

import type { Period, Receipt } from "../data/types";
import type { FuzzySearchResult } from "../rules/search";
import { TableHead } from "../books/widgets/basics";
import { receiptRowCells, type VatCell } from "./receiptFigures";

export const RECEIPT_TABLE_HEADERS = ["Status", "Beleg", "Rechnungsnr.", "Notiz", "Typ", "Datum", "Betrag", "USt", "Privat", "Aktion"] as const;

export interface ReceiptsTableProps {
  rows: readonly Receipt[];
  /** The search hits in the order of `rows`; null without a search text. */
  hits: readonly FuzzySearchResult<Receipt>[] | null;
  periods: readonly Pick<Period, "id" | "year" | "month">[];
  onTogglePrivate(id: string): void;
  onBook(id: string): void;
  onPreview(id: string): void;
  onEdit(id: string): void;
  onDelete(id: string): void;
}

export function ReceiptVatCell({ cell }: { cell: VatCell }) {
  return (
    <div className="rc-vat" title={cell.tooltip}>
      <strong>{cell.main}</strong>
      {cell.detail && <span className="rc-sub">{cell.detail}</span>}
      {cell.lines?.map((line) => (
        <span key={line} className="rc-sub">
          {line}
        </span>
      ))}
    </div>
  );
}

export function ReceiptsTable({ rows, hits, periods, onTogglePrivate, onBook, onPreview, onEdit, onDelete }: ReceiptsTableProps) {
  const headers = hits ? ["Treffer", ...RECEIPT_TABLE_HEADERS] : [...RECEIPT_TABLE_HEADERS];
  const amountColumn = headers.indexOf("Betrag");
  return (
    <div className="wa-panel wa-table-scroll rc-table" data-contextual-tour="receipts-table">
      <table className="wa-table" aria-label="Belege des Monats">
        <TableHead headers={headers} numeric={(index) => index === amountColumn} />
        <tbody>
          {rows.map((receipt, index) => {
            const cells = receiptRowCells(receipt, periods);
            const hit = hits?.[index];
            return (
              <tr key={receipt.id} className={cells.isPrivate ? "rc-private" : undefined}>
                {hit && (
                  <td className="rc-hit">
                    <strong>{`Suche ${hit.score} %`}</strong>
                    <span className="rc-sub">{hit.matchedText}</span>
                  </td>
                )}
                <td>
                  <span className={`rc-state rc-state-${cells.state === "Offen" ? "open" : "done"}`}>{cells.state}</span>
                </td>
                <td>
                  <div className="rc-receipt">
                    <span className={cells.hasFile ? "rc-file-mark has-file" : "rc-file-mark"} aria-hidden="true" />
                    <div>
                      <strong>{cells.title}</strong>
                      <span className="rc-sub">{cells.detail}</span>
                    </div>
                  </div>
                </td>
                <td className="rc-number">{cells.invoiceNumber}</td>
                <td className="rc-note">{cells.note}</td>
                <td>Ausgabe</td>
                <td>
                  {cells.date.date}
                  {cells.date.otherMonth && <span className="rc-sub">{cells.date.otherMonth}</span>}
                </td>
                <td className="wa-num">{cells.gross}</td>
                <td>
                  <ReceiptVatCell cell={cells.vat} />
                </td>
                <td>
                  <button
                    type="button"
                    className={cells.isPrivate ? "rc-toggle is-on" : "rc-toggle"}
                    title={cells.isPrivate ? "Wieder geschäftlich markieren" : "Als privat ausblenden"}
                    onClick={() => onTogglePrivate(receipt.id)}
                  >
                    {cells.isPrivate ? "Privat" : "-"}
                  </button>
                </td>
                <td className="wa-row-actions">
                  <div className="wa-row-actions-grid">
                    <button type="button" className="wa-button wa-button-ghost" title={cells.bookingTitle} disabled={!cells.bookable} onClick={() => onBook(receipt.id)}>
                      B
                    </button>
                    <button type="button" className="wa-button wa-button-ghost" title="Beleg ansehen" aria-label="Beleg ansehen" disabled={!cells.hasFile} onClick={() => onPreview(receipt.id)}>
                      <span aria-hidden="true">👁</span>
                    </button>
                    <button type="button" className="wa-button wa-button-ghost rc-action-wide" onClick={() => onEdit(receipt.id)}>
                      Bearbeiten
                    </button>
                    <button type="button" className="wa-button wa-button-ghost rc-action-wide" onClick={() => onDelete(receipt.id)}>
                      Löschen
                    </button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

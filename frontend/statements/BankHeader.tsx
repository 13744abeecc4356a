// The top of the bank page: the header with its three actions and the month's tiles.

import { useMemo, useRef } from "react";
import { formatMoney } from "../data/money";
import { KpiTile } from "../workarea/widgets/kpi";
import { useWorkArea } from "../workarea/WorkAreaContext";
import { bankListOf } from "../workarea/lists";
import { bankTileFigures } from "./bankRules";
import { Spinner } from "./StatementImportCard";

interface BankHeaderProps {
  matching: boolean;
  matchDisabled: boolean;
  busy: boolean;
  onMatch(): void;
  onStatementFile(file: File | null): void;
}

export function BankHeader({ matching, matchDisabled, busy, onMatch, onStatementFile }: BankHeaderProps) {
  const area = useWorkArea();
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <section className="wa-panel bk-header" data-contextual-tour="statements-header">
      <div>
        <p className="wa-eyebrow">Bankbewegungen</p>
        <h1>Kontoauszüge</h1>
        <p className="bk-sub">Kontoauszüge hochladen, Eingänge und Ausgänge getrennt prüfen und fehlende Belege direkt zuordnen.</p>
      </div>
      <div className="wa-actions">
        <button type="button" className="wa-button wa-button-ghost" title="Kontoauszug-Tour starten" onClick={() => area.startContextualTour("statements")}>
          Hilfe
        </button>
        <button type="button" className="wa-button wa-button-ghost" data-contextual-tour="statements-match" disabled={matchDisabled} onClick={onMatch}>
          {matching ? (
            <>
              <Spinner />
              Belege werden zugeordnet...
            </>
          ) : (
            "Belege zuordnen"
          )}
        </button>
        <button
          type="button"
          className="wa-button wa-button-dark"
          data-contextual-tour="statements-import"
          disabled={busy}
          onClick={() => fileInput.current?.click()}
        >
          {busy ? (
            <>
              <Spinner />
              Kontoauszug wird gelesen...
            </>
          ) : (
            "Kontoauszug importieren"
          )}
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept=".csv,.txt,.pdf,image/*"
          aria-label="Kontoauszug wählen"
          disabled={busy}
          onChange={(event) => {
            const file = event.target.files?.[0] ?? null;
            event.target.value = "";
            onStatementFile(file);
          }}
        />
      </div>
    </section>
  );
}

/** The sums of the month's booked and ignored bookings in each direction. */
export function BankTiles() {
  const { figures } = useWorkArea();
  const { bookings } = figures.scope;
  const tiles = useMemo(() => bankTileFigures(bookings, (booking) => bankListOf(booking, figures.balances)), [bookings, figures.balances]);
  return (
    <div className="wa-kpi-grid bk-tiles" data-contextual-tour="statements-summary">
      <KpiTile label="Eingang gebucht" value={formatMoney(tiles.incomingDone.sum)} tone="basil" help={`${tiles.incomingDone.count} gebuchte Eingangsbuchung(en) im aktuellen Monat.`} />
      <KpiTile
        label="Eingang ignoriert"
        value={formatMoney(tiles.incomingIgnored.sum)}
        help={`${tiles.incomingIgnored.count} ignorierte Eingangsbuchung(en), z. B. wenn Umsatz separat über Kasse oder Monatsumsatz erfasst wird.`}
      />
      <KpiTile
        label="Ausgang gebucht"
        value={formatMoney(tiles.outgoingDone.sum)}
        tone="tomato"
        help={`${tiles.outgoingDone.count} gebuchte Ausgangsbuchung(en) mit Beleg, ohne Vorsteuer oder bewusst abgeschlossen.`}
      />
      <KpiTile label="Ausgang ignoriert" value={formatMoney(tiles.outgoingIgnored.sum)} help={`${tiles.outgoingIgnored.count} private oder ignorierte Ausgangsbuchung(en).`} />
    </div>
  );
}

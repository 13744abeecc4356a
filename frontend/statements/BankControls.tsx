// The bank page's controls: the direction switch, the actions on all bookings of the month, the
// search and the status tabs.

import type { BankStatusTab } from "../workarea/lists";
import { useWorkArea } from "../workarea/WorkAreaContext";

export const TABS: ReadonlyArray<{ key: BankStatusTab; label: string }> = [
  { key: "all", label: "Alle" },
  { key: "open", label: "Offen" },
  { key: "done", label: "Gebucht" },
  { key: "ignored", label: "Ignoriert" },
];

export function BankControls({ manualOpen, onToggleManual }: { manualOpen: boolean; onToggleManual(): void }) {
  const area = useWorkArea();
  const { bankFilters, setBankFilters } = area;
  const bank = area.lists.bank;
  const direction = bankFilters.direction;
  const counts = bank.counts[direction];
  const incomingCounts = bank.counts.incoming;
  return (
    <section className="wa-panel bk-controls" data-contextual-tour="statements-controls">
      <div className="bk-control-row">
        <div className="bk-switch" role="group" aria-label="Richtung">
          {(["outgoing", "incoming"] as const).map((key) => (
            <button
              key={key}
              type="button"
              aria-pressed={direction === key}
              className={direction === key ? "bk-switch-on" : ""}
              onClick={() => setBankFilters((current) => ({ ...current, direction: key, issue: null }))}
            >
              {`${key === "outgoing" ? "Ausgang" : "Eingang"} ${bank.counts[key].all}`}
            </button>
          ))}
        </div>
        <button type="button" className="wa-button wa-button-ghost" aria-pressed={manualOpen} onClick={onToggleManual}>
          Manuelle Buchung
        </button>
        {direction === "incoming" && (
          <button
            type="button"
            className="wa-button wa-button-ghost"
            disabled={incomingCounts.open === 0 && incomingCounts.done === 0}
            onClick={area.openIgnoreIncoming}
          >
            Alle Buchungen ignorieren
          </button>
        )}
        <button type="button" className="wa-button wa-button-ghost" disabled={area.figures.scope.bookings.length === 0} onClick={area.openDeleteAll}>
          Alle Buchungen löschen
        </button>
        <input
          className="bk-search"
          type="search"
          placeholder="Transaktionen suchen..."
          aria-label="Transaktionen suchen"
          value={bankFilters.search}
          onChange={(event) => setBankFilters((current) => ({ ...current, search: event.target.value }))}
        />
      </div>
      <div className="bk-tabs" role="tablist" aria-label="Status">
        {TABS.map((tab) => (
          <button
            key={tab.key}
            type="button"
            role="tab"
            aria-selected={bankFilters.status === tab.key}
            className={bankFilters.status === tab.key ? "bk-tab bk-tab-on" : "bk-tab"}
            onClick={() => setBankFilters((current) => ({ ...current, status: tab.key, issue: null }))}
          >
            {`${tab.label} ${counts[tab.key]}`}
          </button>
        ))}
      </div>
    </section>
  );
}

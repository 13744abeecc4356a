// The header's business selector: the active business (or all businesses together) of the account.

import { useCallback, useRef, useState } from "react";
import { ALL_BUSINESSES_ID } from "../data/types";
import { businessPickerValue, joinedDetails, type BusinessState } from "./selection";
import { useOutsidePress } from "./useOutsidePress";

export function BusinessPicker({ state, onPick }: { state: BusinessState; onPick: (businessId: string) => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(root, open, close);
  const value = businessPickerValue(state);
  const entries = [
    ...(state.businesses.length > 1 ? [{ id: ALL_BUSINESSES_ID, name: "Alle Betriebe zusammen", line: "" }] : []),
    ...state.businesses.map((business) => ({
      id: business.id,
      name: business.name,
      line: joinedDetails([business.businessType, business.city], "Betriebsdaten"),
    })),
  ];
  const pick = (id: string) => {
    setOpen(false);
    onPick(id);
  };
  return (
    <div className="picker" ref={root} data-tour="business">
      <button type="button" className="picker-button" title={value} aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="picker-caption">Betrieb</span>
        <span className="picker-value">{value}</span>
      </button>
      {open && (
        <div className="picker-panel business-panel" role="dialog" aria-label="Betrieb wählen">
          <p className="picker-panel-title">Betrieb wählen</p>
          <p className="picker-panel-line">Neue Betriebe legst du im Konto unter Zusatzbetriebe an.</p>
          <ul className="business-list">
            {entries.map((entry) => {
              const active = entry.id === state.activeBusinessId;
              return (
                <li key={entry.id}>
                  <button
                    type="button"
                    className={active ? "business-entry active" : "business-entry"}
                    aria-pressed={active}
                    onClick={() => pick(entry.id)}
                  >
                    <span className="business-entry-name">{entry.name}</span>
                    {entry.line && <span className="business-entry-line">{entry.line}</span>}
                    {active && <span className="check" aria-hidden="true">✓</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </div>
  );
}

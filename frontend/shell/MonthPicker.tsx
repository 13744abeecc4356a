// The header's month selector: arrows a month back and forward, a panel of the twelve months and
// one of the years 2000 to 2999.

import { useCallback, useRef, useState } from "react";
import { germanMonthName } from "../data/periods";
import { stepMonth, type MonthChoice } from "./selection";
import { useOutsidePress } from "./useOutsidePress";

const FIRST_YEAR = 2000;
const LAST_YEAR = 2999;
const YEARS = Array.from({ length: LAST_YEAR - FIRST_YEAR + 1 }, (_, index) => FIRST_YEAR + index);
const MONTHS = Array.from({ length: 12 }, (_, index) => index + 1);

/** Scrolls the year list so that the chosen year stands in its middle (the page itself does not move). */
function centreChosenYear(grid: HTMLDivElement | null): void {
  const chosen = grid?.querySelector<HTMLElement>(".active");
  if (grid && chosen) grid.scrollTop = chosen.offsetTop - grid.offsetTop - grid.clientHeight / 2;
}

export function MonthPicker({ selected, onChange }: { selected: MonthChoice; onChange: (choice: MonthChoice) => void }) {
  const [panel, setPanel] = useState<"month" | "year" | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setPanel(null), []);
  useOutsidePress(root, panel !== null, close);
  const toggle = (which: "month" | "year") => setPanel(panel === which ? null : which);
  const choose = (choice: MonthChoice) => {
    setPanel(null);
    onChange(choice);
  };
  return (
    <div className="picker month-picker" ref={root} data-tour="period">
      <button type="button" className="month-arrow" title="Vorheriger Monat" aria-label="Vorheriger Monat" onClick={() => choose(stepMonth(selected, -1))}>
        ‹
      </button>
      <button type="button" className="month-name" aria-expanded={panel === "month"} onClick={() => toggle("month")}>
        {germanMonthName(selected.month)}
      </button>
      <button type="button" className="month-year" aria-expanded={panel === "year"} onClick={() => toggle("year")}>
        {selected.year}
      </button>
      <button type="button" className="month-arrow" title="Nächster Monat" aria-label="Nächster Monat" onClick={() => choose(stepMonth(selected, 1))}>
        ›
      </button>
      {panel === "month" && (
        <div className="picker-panel month-panel" role="dialog" aria-label="Monat wählen">
          <p className="picker-panel-title">
            Monat wählen <span className="picker-panel-year">{selected.year}</span>
          </p>
          <div className="month-grid">
            {MONTHS.map((month) => (
              <button
                key={month}
                type="button"
                className={month === selected.month ? "grid-choice active" : "grid-choice"}
                aria-pressed={month === selected.month}
                onClick={() => choose({ year: selected.year, month })}
              >
                {germanMonthName(month)}
              </button>
            ))}
          </div>
        </div>
      )}
      {panel === "year" && (
        <div className="picker-panel year-panel" role="dialog" aria-label="Jahr wählen">
          <p className="picker-panel-title">Jahr wählen</p>
          <p className="picker-panel-line">2000 bis 2999</p>
          <div className="year-grid" ref={centreChosenYear}>
            {YEARS.map((year) => (
              <button
                key={year}
                type="button"
                className={year === selected.year ? "grid-choice active" : "grid-choice"}
                aria-pressed={year === selected.year}
                onClick={() => choose({ year, month: selected.month })}
              >
                {year}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

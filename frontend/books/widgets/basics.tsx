// The small display pieces every view of the work area shares: titled panels, the page header,
// help tips, small stats, plain tables, clamped texts and the form fields.

import type { ReactNode } from "react";

export type Tone = "ink" | "basil" | "tomato";

export interface PanelProps {
  title: string;
  eyebrow?: string;
  children: ReactNode;
  className?: string;
  id?: string;
  /** The contextual tours' mark of the panel. */
  tourMark?: string;
}

export function Panel({ title, eyebrow, children, className, id, tourMark }: PanelProps) {
  return (
    <section id={id} data-contextual-tour={tourMark} className={`wa-panel${className ? ` ${className}` : ""}`} aria-label={title}>
      <header className="wa-panel-head">
        {eyebrow && <p className="wa-eyebrow">{eyebrow}</p>}
        <h2>{title}</h2>
      </header>
      {children}
    </section>
  );
}

export function PageHeader({ title, description }: { title: string; description: string }) {
  return (
    <header className="wa-page-header">
      <p className="wa-eyebrow">TOLMEK</p>
      <h1>{title}</h1>
      {description && <p className="wa-page-description">{description}</p>}
    </header>
  );
}

/** An info mark that shows its text on hover or focus; the text is also its accessible name. */
export function HelpTip({ text }: { text: string }) {
  return (
    <span className="wa-help-tip" tabIndex={0} role="img" aria-label={text}>
      <span aria-hidden="true">i</span>
      <span className="wa-help-tip-text" aria-hidden="true">
        {text}
      </span>
    </span>
  );
}

export function SmallStat({ label, value, tone = "ink" }: { label: string; value: string; tone?: Tone }) {
  return (
    <div className={`wa-small-stat wa-tone-${tone}`}>
      <span className="wa-small-stat-label">{label}</span>
      <strong className="wa-small-stat-value">{value}</strong>
    </div>
  );
}

/** Column headers; those of the columns `numeric` names are right-aligned like their amounts. */
export function TableHead({ headers, numeric }: { headers: readonly string[]; numeric?: (index: number) => boolean }) {
  return (
    <thead>
      <tr>
        {headers.map((header, index) => (
          <th key={header} scope="col" className={numeric?.(index) ? "wa-num" : undefined}>
            {header}
          </th>
        ))}
      </tr>
    </thead>
  );
}

export function SimpleTable({ headers, rows, caption }: { headers: readonly string[]; rows: readonly (readonly string[])[]; caption?: string }) {
  return (
    <table className="wa-table">
      {caption && <caption>{caption}</caption>}
      <TableHead headers={headers} />
      <tbody>
        {rows.map((row, rowIndex) => (
          <tr key={rowIndex}>
            {row.map((cell, cellIndex) => (
              <td key={cellIndex}>{cell}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** A text cut to a number of lines, the whole text as tooltip. */
export function ClampedText({ text, lines = 3 }: { text: string; lines?: number }) {
  return (
    <span className="wa-clamped" title={text} style={{ WebkitLineClamp: lines }}>
      {text}
    </span>
  );
}

/** A labelled form control, with the field's message under it when there is one. */
function Field({ label, children, error }: { label: string; children: ReactNode; error?: string }) {
  return (
    <label className="wa-field">
      <span className="wa-field-label">{label}</span>
      {children}
      {error && (
        <span className="wa-field-error" role="alert">
          {error}
        </span>
      )}
    </label>
  );
}

/** What every field takes: its label, its text and what to do with a new text. */
interface FieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
}

export function TextField({ label, value, onChange, type = "text", error }: FieldProps & { type?: string; error?: string }) {
  return (
    <Field label={label} error={error}>
      <input type={type} value={value} aria-invalid={error ? true : undefined} onChange={(event) => onChange(event.target.value)} />
    </Field>
  );
}

export type SelectOption = string | { value: string; label: string };

export function SelectField({ label, value, options, onChange }: FieldProps & { options: readonly SelectOption[] }) {
  return (
    <Field label={label}>
      <select value={value} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => {
          const { value: optionValue, label: optionLabel } = typeof option === "string" ? { value: option, label: option } : option;
          return (
            <option key={optionValue} value={optionValue}>
              {optionLabel}
            </option>
          );
        })}
      </select>
    </Field>
  );
}

export interface VatRateButtonsProps extends FieldProps {
  options: readonly (number | string)[];
  /** Without "Mix": the sales form books one rate per entry. */
  mixed?: boolean;
  /** Round buttons, each named by `buttonName` of its rate. */
  round?: boolean;
  buttonName?: (rate: string) => string;
  tourMark?: string;
}

/** A row of rate buttons followed by "Mix" (unless left out); the chosen one is pressed. */
export function VatRateButtons({ label, value, options, onChange, mixed = true, round = false, buttonName, tourMark }: VatRateButtonsProps) {
  const choices = [...options.map(String), ...(mixed ? ["mixed"] : [])];
  const buttonClass = round ? "wa-rate-button wa-rate-button-round" : "wa-rate-button";
  return (
    <div className="wa-field" role="group" aria-label={label} data-contextual-tour={tourMark}>
      <span className="wa-field-label">{label}</span>
      <div className="wa-rate-buttons">
        {choices.map((choice) => (
          <button
            key={choice}
            type="button"
            className={choice === value ? `${buttonClass} is-active` : buttonClass}
            aria-pressed={choice === value}
            aria-label={buttonName && choice !== "mixed" ? buttonName(choice) : undefined}
            onClick={() => onChange(choice)}
          >
            {choice === "mixed" ? "Mix" : `${choice} %`}
          </button>
        ))}
      </div>
    </div>
  );
}

/** Stands in for the rows of a long list that are not drawn, so the table keeps its height. */
export function SpacerRow({ columns, height }: { columns: number; height: number }) {
  return (
    <tr className="bk-spacer" aria-hidden="true">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}

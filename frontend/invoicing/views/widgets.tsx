// The display pieces all invoicing views share: key-figure tiles, titled panels, the labelled
// form fields, the figures of the editors' totals bar, the invoice status badge and the modal
// frame of the invoicing dialogs (Escape and a click beside the dialog close it).

import { useId, type ReactNode } from "react";
import { ModalDialog } from "../../books/widgets/ModalDialog";
import { invoiceStatusLabel } from "../invoicingData";

export type TileTone = "basil" | "risk" | "muted" | "default";

export function Tile({ label, value, help, tone = "default" }: { label: string; value: string; help: string; tone?: TileTone }) {
  return (
    <div className={`rv-tile rv-tone-${tone}`}>
      <div className="rv-tile-head">
        <span className="rv-tile-label">{label}</span>
        <span className="rv-info" tabIndex={0} role="img" aria-label={help}>
          <span aria-hidden="true">i</span>
          <span className="rv-info-text" aria-hidden="true">
            {help}
          </span>
        </span>
      </div>
      <strong className="rv-tile-value">{value}</strong>
    </div>
  );
}

/** A list's search field; while it holds a text, `found` says how many entries it finds. */
export function ListSearch({
  id,
  label,
  value,
  placeholder,
  onChange,
  found,
}: {
  id?: string;
  label: string;
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
  found: ReactNode;
}) {
  return (
    <>
      <label className="rv-field rv-search">
        <span className="rv-field-label">{label}</span>
        <input id={id} type="search" value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />
      </label>
      {value.trim() && <p className="rv-count">{found}</p>}
    </>
  );
}

export function InvoicingPanel({ title, children, className }: { title: string; children: ReactNode; className?: string }) {
  return (
    <section className={`rv-panel${className ? ` ${className}` : ""}`} aria-label={title}>
      <h2 className="rv-panel-title">{title}</h2>
      {children}
    </section>
  );
}

interface FieldBase {
  label: string;
  disabled?: boolean;
  readOnly?: boolean;
  placeholder?: string;
}

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="rv-field">
      <span className="rv-field-label">{label}</span>
      {children}
    </label>
  );
}

export function TextInput({ label, value, onChange, disabled, readOnly, placeholder, type = "text" }: FieldBase & {
  value: string;
  onChange?: (value: string) => void;
  type?: string;
}) {
  return (
    <Labelled label={label}>
      <input
        type={type}
        value={value}
        disabled={disabled}
        readOnly={readOnly}
        placeholder={placeholder}
        onChange={(event) => onChange?.(event.target.value)}
      />
    </Labelled>
  );
}

export function DateInput({ label, value, onChange }: FieldBase & { value: string; onChange: (value: string) => void }) {
  return <TextInput label={label} type="date" value={value} onChange={onChange} />;
}

/** A number field: its value is the input's number, an empty input gives 0. */
export function NumberInput({ label, value, onChange, suffix, step }: FieldBase & {
  value: number;
  onChange: (value: number) => void;
  suffix?: string;
  step?: string;
}) {
  return (
    <Labelled label={label}>
      <span className="rv-suffixed">
        <input
          type="number"
          step={step ?? "any"}
          value={Number.isFinite(value) ? String(value) : ""}
          onChange={(event) => onChange(event.target.value === "" ? 0 : Number(event.target.value))}
        />
        {suffix && <span className="rv-suffix">{suffix}</span>}
      </span>
    </Labelled>
  );
}

/** A decimal text field: the text stays as typed. */
export function DecimalInput({ label, value, onChange, suffix }: FieldBase & { value: string; onChange: (value: string) => void; suffix: string }) {
  return (
    <Labelled label={label}>
      <span className="rv-suffixed">
        <input type="text" inputMode="decimal" value={value} onChange={(event) => onChange(event.target.value)} />
        <span className="rv-suffix">{suffix}</span>
      </span>
    </Labelled>
  );
}

export function TotalsFigure({ label, value }: { label: string; value: string }) {
  return (
    <div className="rv-total">
      <span className="rv-total-label">{label}</span>
      <strong className="rv-total-value">{value}</strong>
    </div>
  );
}

export function StatusBadge({ status }: { status: string }) {
  return <span className={`rv-badge rv-status-${status}`}>{invoiceStatusLabel(status)}</span>;
}

export interface InvoicingDialogProps {
  label: string;
  onClose?: () => void;
  /** False keeps the dialog open on a click beside it (while work runs). */
  closeOnOutsideClick?: boolean;
  wide?: boolean;
  className?: string;
  children: ReactNode;
}

/** The frame of every invoicing dialog. */
export function InvoicingDialog({ label, onClose, closeOnOutsideClick = true, wide, className, children }: InvoicingDialogProps) {
  const close = () => onClose?.();
  return (
    <ModalDialog
      className={`rv-dialog${wide ? " rv-dialog-wide" : ""}${className ? ` ${className}` : ""}`}
      label={label}
      onCancel={close}
      onOutsideClick={closeOnOutsideClick ? close : undefined}
    >
      <div className="rv-dialog-body">{children}</div>
    </ModalDialog>
  );
}

/** The eyebrow, title and close button at the top of a dialog. */
export function DialogHead({ eyebrow, title, text, onClose, closeLabel = "Dialog schließen" }: {
  eyebrow: string;
  title: string;
  text?: string;
  onClose?: () => void;
  closeLabel?: string;
}) {
  const id = useId();
  return (
    <header className="rv-dialog-head" id={id}>
      <div>
        <p className="rv-eyebrow">{eyebrow}</p>
        <h2>{title}</h2>
        {text && <p className="rv-muted">{text}</p>}
      </div>
      {onClose && (
        <button type="button" className="rv-close" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
          ×
        </button>
      )}
    </header>
  );
}

// The small line icons of the invoice and credit-note rows, drawn as SVG so that they look the
// same on every system (no emoji font needed). They are decoration: the buttons carry the names.

const PATHS: Record<string, string> = {
  pencil: "M4 20h4L19 9l-4-4L4 16v4zM14 6l4 4",
  lock: "M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3",
  printer: "M7 9V4h10v5M7 17H4v-8h16v8h-3M7 14h10v6H7z",
  eye: "M2 12s3.6-6 10-6 10 6 10 6-3.6 6-10 6S2 12 2 12zM12 9.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z",
  bin: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6",
  history: "M3 12a9 9 0 1 0 3-6.7M3 4v4h4M12 7v5l3 2",
  cancel: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM5.6 5.6l12.8 12.8",
};

export type RowIconName = keyof typeof PATHS;

export function RowIcon({ name }: { name: RowIconName }) {
  return (
    <svg className="rv-row-icon" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false">
      <path d={PATHS[name]} fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function IconButton({ glyph, title, label = title, onClick, disabled, danger }: {
  glyph: RowIconName;
  title: string;
  /** What a screen reader says; the title where none is given. */
  label?: string;
  onClick?: () => void;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <button type="button" className={`rv-icon-button${danger ? " rv-danger" : ""}`} title={title} aria-label={label} disabled={disabled} onClick={onClick}>
      <RowIcon name={glyph} />
    </button>
  );
}

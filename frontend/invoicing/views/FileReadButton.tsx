// The file button of the reading boxes: PDF files and images; the picker is emptied after each
// choice, so the same file can be chosen again.

import { useRef } from "react";

export function FileReadButton({ label, disabled, onFile }: { label: string; disabled?: boolean; onFile: (file: File) => void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className="rv-button rv-button-ghost" disabled={disabled} onClick={() => input.current?.click()}>
        {label}
      </button>
      {!disabled && (
        <input
          ref={input}
          type="file"
          hidden
          aria-label={label}
          accept="application/pdf,image/*"
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = "";
            if (file) onFile(file);
          }}
        />
      )}
    </>
  );
}

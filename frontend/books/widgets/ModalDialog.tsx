// A modal dialog on the browser's own <dialog> element: opened with showModal, so the page behind
// it is inert and the focus moves into it; Escape asks the owner to close it, and the element
// that had the focus before it opened gets it back when it goes.

import { useEffect, useRef, type MouseEvent, type ReactNode, type SyntheticEvent } from "react";

export interface ModalDialogProps {
  className: string;
  /** The id of the dialog's heading, or the label itself. */
  labelledBy?: string;
  label?: string;
  /** Escape: the owner closes the dialog. Without it the dialog stays until its owner removes it. */
  onCancel?: () => void;
  /** A click beside the dialog (on its backdrop); without it such a click does nothing. */
  onOutsideClick?: () => void;
  children: ReactNode;
}

export function ModalDialog({ className, labelledBy, label, onCancel, onOutsideClick, children }: ModalDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    return () => {
      if (dialog.open) dialog.close();
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  // The browser closes a dialog on Escape by itself; the owner's state decides instead, so a
  // dialog that must stay (a required choice) is shown again rather than left closed.
  const cancel = (event: SyntheticEvent<HTMLDialogElement>) => {
    event.preventDefault();
    onCancel?.();
  };
  const closed = () => {
    const dialog = ref.current;
    if (dialog?.isConnected && !dialog.open) dialog.showModal();
  };

  // A click on the backdrop reaches the <dialog> element itself; the dialog's content lies in a
  // child, so only the backdrop (and the dialog's own padding) counts as beside it. The press must
  // start there too: selecting text in a field and letting go over the backdrop also ends in a
  // click on the <dialog>, and must not close a form with its input.
  const pressedBeside = useRef(false);
  const press = (event: MouseEvent<HTMLDialogElement>) => {
    pressedBeside.current = event.target === event.currentTarget;
  };
  const outside = (event: MouseEvent<HTMLDialogElement>) => {
    const beside = pressedBeside.current && event.target === event.currentTarget;
    pressedBeside.current = false;
    if (beside) onOutsideClick?.();
  };

  return (
    <dialog
      ref={ref}
      className={className}
      aria-labelledby={labelledBy}
      aria-label={label}
      onCancel={cancel}
      onClose={closed}
      onMouseDown={onOutsideClick ? press : undefined}
      onClick={onOutsideClick ? outside : undefined}
    >
      {children}
    </dialog>
  );
}

// jsdom has the <dialog> element but not its showModal and close: these do what the page relies
// on (the open state and the close event), without the top layer a browser adds.

export function installDialogMethods(): void {
  if (typeof HTMLDialogElement === "undefined" || typeof HTMLDialogElement.prototype.showModal === "function") return;
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
    const focusable = this.querySelector<HTMLElement>("[autofocus], button, input, select, textarea, a[href]");
    focusable?.focus();
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.hasAttribute("open")) return;
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
}

/** What a browser does on Escape in a modal dialog: a cancelable "cancel", then closing unless refused. */
export function pressEscapeIn(dialog: HTMLDialogElement): void {
  const cancel = new Event("cancel", { cancelable: true });
  if (dialog.dispatchEvent(cancel)) dialog.close();
}

// Where the step panel and the highlight frame go, and which element a step points at. Pure
// functions of the target's box and the view's size, so the placement rules are tested without a
// browser; `findTourTarget` is the one place that looks into the page.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface ViewSize {
  width: number;
  height: number;
}

/** The panel's place: `top` when it sits at a target, `bottom` when no target was measured. */
export interface PanelPlacement {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
}

const EDGE = 16;
const GAP = 14;
const FRAME = 6;

export function panelPlacement(target: Box | null, view: ViewSize, panelWidth: number, panelHeight: number): PanelPlacement {
  const width = Math.min(panelWidth, view.width - 2 * EDGE);
  if (!target) return { left: EDGE, bottom: EDGE, width };
  // Moved right to the edge distance first, then left so that it ends before the right edge; in a
  // view narrower than the panel plus both edges the width rule already keeps both.
  const left = Math.max(EDGE, Math.min(target.left, view.width - EDGE - width));
  const bottom = target.top + target.height;
  const top = bottom + panelHeight + EDGE <= view.height ? bottom + GAP : Math.max(EDGE, target.top - panelHeight - GAP);
  return { left, top, width };
}

/** The undimmed frame around the target: 6 px beyond it, never closer than 6 px to the top or left edge. */
export function highlightFrame(target: Box): Box {
  const left = Math.max(FRAME, target.left - FRAME);
  const top = Math.max(FRAME, target.top - FRAME);
  const right = target.left + target.width + FRAME;
  const bottom = target.top + target.height + FRAME;
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

function isShown(element: Element): boolean {
  const box = element.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return false;
  const style = element.ownerDocument.defaultView?.getComputedStyle(element);
  return !style || (style.display !== "none" && style.visibility !== "hidden");
}

/**
 * The first element in page order that carries `mark` on `attribute` and is visible (the
 * navigation exists twice, as column and as strip, and only one of them is shown).
 */
export function findTourTarget(root: ParentNode, attribute: string, mark: string): Element | null {
  for (const element of root.querySelectorAll(`[${attribute}]`)) {
    if (element.getAttribute(attribute) === mark && isShown(element)) return element;
  }
  return null;
}

export function boxOf(element: Element): Box {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
}

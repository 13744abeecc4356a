// The guided tours as the frame shows them: the setup tour on every framed page, and the contextual
// tour of the work page being shown. Each waits for its moment (500 ms, or 550 ms after a check),
// invites once per account, walks its steps in a panel beside the highlighted element and stores
// only its decision. Every timer and listener belongs to the tour that set it and ends with it.

import { useCallback, useEffect, useId, useRef, useState } from "react";
import { browserStorage } from "../../data/browserStorage";
import { CONTEXTUAL_TOUR_EVENT, SETUP_TOUR_STATUS_EVENT, START_SETUP_TOUR_EVENT } from "../tourEvents";
import { boxOf, findTourTarget, highlightFrame, panelPlacement, type Box, type ViewSize } from "./tourLayout";
import {
  contextualTourKey,
  IDLE,
  nextPhase,
  setupTourKey,
  shouldInviteContextual,
  shouldInviteSetup,
  storeTourDecision,
  type TourAction,
  type TourDecision,
  type TourPhase,
} from "./tourState";
import { CONTEXTUAL_TOURS, CONTEXTUAL_TOUR_PAGES, isTourArea, SETUP_TOUR, type TourArea, type TourDefinition } from "./tourSteps";
import "./tours.css";

const SETUP_INVITE_DELAY = 500;
const CONTEXTUAL_INVITE_DELAY = 550;
const MEASURE_DELAY = 220;

type Layer = "setup" | "contextual";

/** Both tours for the signed-in account on `address`; the frame shows this only while no first-start dialog is open. */
export function GuidedTours({ accountId, address }: { accountId: string; address: string }) {
  const area = CONTEXTUAL_TOUR_PAGES[address];
  return (
    <>
      <SetupTour key={accountId} accountId={accountId} />
      {area && <ContextualTour key={`${accountId}:${area}`} accountId={accountId} area={area} />}
    </>
  );
}

/** A tour's phase with the pending invitation it may have set; `start` drops that invitation. */
function useTourPhase(stepCount: number) {
  const [phase, setPhase] = useState<TourPhase>(IDLE);
  const pendingInvitation = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const act = useCallback((action: TourAction) => setPhase((current) => nextPhase(current, action, stepCount)), [stepCount]);
  const cancelInvitation = useCallback(() => {
    clearTimeout(pendingInvitation.current);
    pendingInvitation.current = undefined;
  }, []);
  const inviteLater = useCallback(
    (delay: number) => {
      cancelInvitation();
      pendingInvitation.current = setTimeout(() => {
        pendingInvitation.current = undefined;
        act({ type: "invite" });
      }, delay);
    },
    [act, cancelInvitation],
  );
  const start = useCallback(() => {
    cancelInvitation();
    act({ type: "start" });
  }, [act, cancelInvitation]);
  useEffect(() => cancelInvitation, [cancelInvitation]);
  return { phase, act, start, inviteLater, cancelInvitation };
}

function SetupTour({ accountId }: { accountId: string }) {
  const { phase, act, start, inviteLater } = useTourPhase(SETUP_TOUR.steps.length);

  useEffect(() => {
    if (shouldInviteSetup(browserStorage, accountId)) inviteLater(SETUP_INVITE_DELAY);
  }, [accountId, inviteLater]);

  useEffect(() => {
    window.addEventListener(START_SETUP_TOUR_EVENT, start);
    return () => window.removeEventListener(START_SETUP_TOUR_EVENT, start);
  }, [start]);

  const decide = useCallback(
    (status: TourDecision) => {
      storeTourDecision(browserStorage, setupTourKey(accountId), status);
      window.dispatchEvent(new CustomEvent(SETUP_TOUR_STATUS_EVENT, { detail: { status } }));
      act({ type: "end" });
    },
    [accountId, act],
  );

  return <TourView definition={SETUP_TOUR} phase={phase} layer="setup" onAct={act} onDecide={decide} />;
}

function ContextualTour({ accountId, area }: { accountId: string; area: TourArea }) {
  const definition = CONTEXTUAL_TOURS[area];
  const { phase, act, start, inviteLater, cancelInvitation } = useTourPhase(definition.steps.length);

  useEffect(() => {
    const check = () => {
      cancelInvitation();
      if (shouldInviteContextual(browserStorage, accountId, area)) inviteLater(CONTEXTUAL_INVITE_DELAY);
    };
    const startOwn = (event: Event) => {
      const detail = (event as CustomEvent<{ area?: unknown } | null>).detail;
      if (isTourArea(detail?.area) && detail.area === area) start();
    };
    check();
    window.addEventListener(SETUP_TOUR_STATUS_EVENT, check);
    window.addEventListener(CONTEXTUAL_TOUR_EVENT, startOwn);
    return () => {
      window.removeEventListener(SETUP_TOUR_STATUS_EVENT, check);
      window.removeEventListener(CONTEXTUAL_TOUR_EVENT, startOwn);
    };
  }, [accountId, area, cancelInvitation, inviteLater, start]);

  const decide = useCallback(
    (status: TourDecision) => {
      storeTourDecision(browserStorage, contextualTourKey(accountId, area), status);
      act({ type: "end" });
    },
    [accountId, area, act],
  );

  return <TourView definition={definition} phase={phase} layer="contextual" onAct={act} onDecide={decide} />;
}

interface TourViewProps {
  definition: TourDefinition;
  phase: TourPhase;
  layer: Layer;
  onAct: (action: TourAction) => void;
  onDecide: (status: TourDecision) => void;
}

function TourView({ definition, phase, layer, onAct, onDecide }: TourViewProps) {
  if (phase.kind === "invite") {
    return <TourInvitation definition={definition} onStart={() => onAct({ type: "start" })} onDismiss={() => onDecide("dismissed")} />;
  }
  if (phase.kind === "tour") {
    // Keyed by step: a new step starts unmeasured, with the whole page dimmed until its target is found.
    return <TourPanel key={phase.step} definition={definition} step={phase.step} layer={layer} onAct={onAct} onDecide={onDecide} />;
  }
  return null;
}

function TourInvitation({ definition, onStart, onDismiss }: { definition: TourDefinition; onStart: () => void; onDismiss: () => void }) {
  const dialog = useRef<HTMLDialogElement>(null);
  const titleId = useId();

  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    // A modal dialog takes the focus and hands it back when it closes.
    if (typeof element.showModal === "function" && !element.open) element.showModal();
    else element.setAttribute("open", "");
    return () => {
      if (typeof element.close === "function" && element.open) element.close();
    };
  }, []);

  return (
    <dialog
      ref={dialog}
      className="modal tour-invitation"
      aria-labelledby={titleId}
      onCancel={(event) => {
        event.preventDefault();
        onDismiss();
      }}
    >
      <button type="button" className="modal-close" aria-label={definition.closeInvitation} onClick={onDismiss}>
        ×
      </button>
      <p className="eyebrow">{definition.eyebrow}</p>
      <h2 id={titleId}>{definition.title}</h2>
      <p className="modal-text">{definition.text}</p>
      <div className="button-row end">
        <button type="button" className="button secondary" onClick={onDismiss}>
          Später
        </button>
        <button type="button" className="button primary" onClick={onStart}>
          {definition.startLabel}
        </button>
      </div>
    </dialog>
  );
}

function viewSize(): ViewSize {
  return { width: window.innerWidth, height: window.innerHeight };
}

/** Finds the step's target, scrolls it into view and keeps its box measured while the step is shown. */
function useMeasuredTarget(attribute: string, mark: string): { box: Box | null; view: ViewSize } {
  const [measured, setMeasured] = useState<{ box: Box | null; view: ViewSize }>(() => ({ box: null, view: viewSize() }));

  useEffect(() => {
    let target = findTourTarget(document, attribute, mark);
    target?.scrollIntoView?.({ behavior: "smooth", block: "center" });
    let measuring = false;
    const measure = () => {
      target ??= findTourTarget(document, attribute, mark);
      setMeasured({ box: measuring && target ? boxOf(target) : null, view: viewSize() });
    };
    const timer = setTimeout(() => {
      measuring = true;
      measure();
    }, MEASURE_DELAY);
    window.addEventListener("resize", measure);
    // Capturing: a scroll anywhere in the page moves the target, not only the window's.
    window.addEventListener("scroll", measure, true);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [attribute, mark]);

  return measured;
}

interface TourPanelProps {
  definition: TourDefinition;
  step: number;
  layer: Layer;
  onAct: (action: TourAction) => void;
  onDecide: (status: TourDecision) => void;
}

function TourPanel({ definition, step, layer, onAct, onDecide }: TourPanelProps) {
  const current = definition.steps[step];
  const { box, view } = useMeasuredTarget(definition.attribute, current.mark);
  const placement = panelPlacement(box, view, definition.panelWidth, definition.panelHeight);
  const frame = box ? highlightFrame(box) : null;
  const last = step === definition.steps.length - 1;

  return (
    <div className={`tour-layer tour-layer-${layer}`}>
      {frame ? <div className="tour-frame" style={frame} aria-hidden="true" /> : <div className="tour-dim" aria-hidden="true" />}
      <section className="tour-panel" role="region" aria-label={definition.panelLabel} style={placement}>
        <div className="tour-panel-head">
          <span className="tour-step-count">{`Schritt ${step + 1} von ${definition.steps.length}`}</span>
          <button type="button" className="modal-close" aria-label={definition.closePanel} onClick={() => onDecide("completed")}>
            ×
          </button>
        </div>
        <h2>{current.title}</h2>
        <p>{current.text}</p>
        <div className="button-row end">
          <button type="button" className="button secondary" disabled={step === 0} onClick={() => onAct({ type: "back" })}>
            Zurück
          </button>
          {last ? (
            <button type="button" className="button primary" onClick={() => onDecide("completed")}>
              Fertig
            </button>
          ) : (
            <button type="button" className="button primary" onClick={() => onAct({ type: "next" })}>
              Weiter
            </button>
          )}
        </div>
      </section>
    </div>
  );
}

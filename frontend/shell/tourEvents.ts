// The window events of the guided tours.

/** Starts the setup tour at its first step (sent by the account page's "Einführung starten"). */
export const START_SETUP_TOUR_EVENT = "tolmek:start-setup-tour";

/** Starts the contextual tour of `detail.area` at its first step (the work pages' "Hilfe"). */
export const CONTEXTUAL_TOUR_EVENT = "tolmek:start-contextual-tour";

/** Sent with `detail.status` once the setup tour has stored its decision. */
export const SETUP_TOUR_STATUS_EVENT = "tolmek:setup-tour-status";

// The window events that start a guided tour.

/** Starts the setup tour at its first step (sent by the account page's "Einführung starten"). */
export const START_SETUP_TOUR_EVENT = "tolmek:start-setup-tour";

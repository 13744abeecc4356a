// The life of one tour: idle, the invitation, or the step panel at a step; and the decisions it
// stores per account. Only the presence of a decision matters; its content is never read back.

import type { KeyValueStore } from "../../data/browserStorage";
import type { TourArea } from "./tourSteps";

export type TourPhase = { kind: "idle" } | { kind: "invite" } | { kind: "tour"; step: number };

export type TourAction =
  | { type: "invite" }
  | { type: "start" }
  | { type: "next" }
  | { type: "back" }
  | { type: "end" };

export const IDLE: TourPhase = { kind: "idle" };

/** The next phase of a tour of `stepCount` steps; "start" opens step 1 from any phase. */
export function nextPhase(phase: TourPhase, action: TourAction, stepCount: number): TourPhase {
  switch (action.type) {
    case "invite":
      return phase.kind === "idle" ? { kind: "invite" } : phase;
    case "start":
      return { kind: "tour", step: 0 };
    case "next":
      return phase.kind === "tour" && phase.step < stepCount - 1 ? { kind: "tour", step: phase.step + 1 } : phase;
    case "back":
      return phase.kind === "tour" && phase.step > 0 ? { kind: "tour", step: phase.step - 1 } : phase;
    case "end":
      return IDLE;
  }
}

export type TourDecision = "dismissed" | "completed";

/** What a decision is stored as. */
export interface TourStatus {
  status: TourDecision;
  updatedAt: string;
}

export function setupTourKey(accountId: string): string {
  return `tolmek-setup-tour-v1:${accountId}`;
}

export function contextualTourKey(accountId: string, area: TourArea): string {
  return `tolmek-contextual-tour-v1:${accountId}:${area}`;
}

/** Whether the setup tour is to be offered: no decision stored, or storage that cannot be read. */
export function shouldInviteSetup(storage: KeyValueStore, accountId: string): boolean {
  try {
    return storage.getItem(setupTourKey(accountId)) === null;
  } catch {
    return true;
  }
}

/** Whether a contextual tour is to be offered: its own decision absent, the setup tour's present. */
export function shouldInviteContextual(storage: KeyValueStore, accountId: string, area: TourArea): boolean {
  try {
    return storage.getItem(contextualTourKey(accountId, area)) === null && storage.getItem(setupTourKey(accountId)) !== null;
  } catch {
    return false;
  }
}

/** Stores a decision under `key`; a failed write is ignored, so the tour is offered again next time. */
export function storeTourDecision(storage: KeyValueStore, key: string, status: TourDecision, now: Date = new Date()): void {
  const value: TourStatus = { status, updatedAt: now.toISOString() };
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // Nothing to tell the user: the tour simply comes again.
  }
}

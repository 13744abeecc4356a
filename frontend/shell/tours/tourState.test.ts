import { describe, expect, it } from "vitest";
import type { KeyValueStore } from "../../data/browserStorage";
import {
  contextualTourKey,
  IDLE,
  nextPhase,
  setupTourKey,
  shouldInviteContextual,
  shouldInviteSetup,
  storeTourDecision,
  type TourAction,
  type TourPhase,
} from "./tourState";

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { values: Map<string, string> } {
  const values = new Map(Object.entries(initial));
  return {
    values,
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
    keys: () => [...values.keys()],
  };
}

const failing: KeyValueStore = {
  getItem: () => {
    throw new Error("nicht lesbar");
  },
  setItem: () => {
    throw new Error("voll");
  },
  removeItem: () => undefined,
  keys: () => [],
};

describe("tour phases", () => {
  const tour = (step: number): TourPhase => ({ kind: "tour", step });
  it.each<[string, TourPhase, TourAction, TourPhase]>([
    ["idle → invite", IDLE, { type: "invite" }, { kind: "invite" }],
    ["invite → tour at step 1", { kind: "invite" }, { type: "start" }, tour(0)],
    ["a start event opens step 1 from idle", IDLE, { type: "start" }, tour(0)],
    ["a start event opens step 1 again from a later step", tour(5), { type: "start" }, tour(0)],
    ["a late invitation never interrupts a running tour", tour(3), { type: "invite" }, tour(3)],
    ["Weiter moves one step", tour(0), { type: "next" }, tour(1)],
    ["Weiter on the last step stays (Fertig is shown there)", tour(8), { type: "next" }, tour(8)],
    ["Zurück moves one step back", tour(4), { type: "back" }, tour(3)],
    ["Zurück on step 1 does nothing", tour(0), { type: "back" }, tour(0)],
    ["Später, close and Fertig end in idle", tour(8), { type: "end" }, IDLE],
    ["invite → idle", { kind: "invite" }, { type: "end" }, IDLE],
  ])("%s", (_case, phase, action, expected) => {
    expect(nextPhase(phase, action, 9)).toEqual(expected);
  });
});

describe("stored decisions", () => {
  it("keys hold the account id (and the area)", () => {
    expect(setupTourKey("u1")).toBe("tolmek-setup-tour-v1:u1");
    expect(contextualTourKey("u1", "receipts")).toBe("tolmek-contextual-tour-v1:u1:receipts");
  });

  it("offers the setup tour until a decision is stored, and when storage cannot be read", () => {
    const store = memoryStore();
    expect(shouldInviteSetup(store, "u1")).toBe(true);
    storeTourDecision(store, setupTourKey("u1"), "dismissed", new Date("2026-12-17T08:30:00.123Z"));
    expect(store.values.get("tolmek-setup-tour-v1:u1")).toBe('{"status":"dismissed","updatedAt":"2026-12-17T08:30:00.123Z"}');
    expect(shouldInviteSetup(store, "u1")).toBe(false);
    expect(shouldInviteSetup(store, "u2")).toBe(true);
    expect(shouldInviteSetup(failing, "u1")).toBe(true);
  });

  it("offers a contextual tour only after the setup tour was decided, once per area; unreadable storage offers nothing", () => {
    const store = memoryStore();
    expect(shouldInviteContextual(store, "u1", "sales")).toBe(false);
    // Only presence counts: a value that is no JSON is a decision too.
    store.setItem(setupTourKey("u1"), "kaputt");
    expect(shouldInviteContextual(store, "u1", "sales")).toBe(true);
    storeTourDecision(store, contextualTourKey("u1", "statements"), "dismissed");
    expect(shouldInviteContextual(store, "u1", "statements")).toBe(false);
    expect(shouldInviteContextual(store, "u1", "sales")).toBe(true);
    expect(shouldInviteContextual(failing, "u1", "sales")).toBe(false);
  });

  it("ignores a failed write", () => {
    expect(() => storeTourDecision(failing, setupTourKey("u1"), "completed")).not.toThrow();
  });
});

// The one place that holds the program's stored values: the persistent store of text values by
// text keys that every page reads and writes synchronously, and the page's per-window storage.
//
// The persistent values live in memory, loaded in full before the page mounts (the storage
// bootstrap opens the store), and every change is handed to a persistence: the snapshot file in
// the desktop window, the page's browser database elsewhere. A change counts as saved only once
// its persist step has completed. Until then it is held, retried in order after a failure, and
// the store's status tells the page (which shows a message while persisting fails). No value has a
// size limit but the disk's.
//
// Other windows of the same origin get each change over a broadcast channel and take it into
// their own memory; the last writer wins per key. Sending a value copies all of it (the books are
// tens of megabytes), so a window sends only while it knows another one listens: each window says
// "hello" when it opens the channel (before it loads the values), the others answer "here", and a
// window that goes away says "bye". A window that hears "hello" sends the newcomer, at once, every
// key it changed since shortly before the newcomer began to load or has not persisted yet, so that
// nothing written meanwhile is missed; the newcomer holds what it hears until its values are
// loaded and then takes it over them.

/** A store of text values by text keys; the program's stored values, or a stand-in in tests. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  /** Every key the store holds, in the store's order. */
  keys(): string[];
}

/** A change of the stored values, seen after it happened. */
export type BrowserStorageChange = { kind: "write" | "remove"; key: string } | { kind: "clear" };

/** Changes to persist: a key's new value, or null when it was removed. */
export type StorageChanges = ReadonlyMap<string, string | null>;

/** Where the values are kept durably. */
export interface StoragePersistence {
  /**
   * Makes `changes` durable, resolving only once they are; `values` is the whole current set (a
   * persistence that writes everything at once takes it from there). A rejection leaves the
   * changes pending: they are offered again, together with later ones, by the next attempt.
   */
  persist(changes: StorageChanges, values: ReadonlyMap<string, string>): Promise<void>;
}

export interface StorageStatus {
  /** Keys changed since the last completed persist step. */
  pending: number;
  /** The last persist step failed; cleared by the next one that succeeds. */
  failed: boolean;
  /** Whether a persistence is attached (false before the bootstrap, and where none could be opened). */
  persisted: boolean;
}

/** First wait after a failed persist step; it doubles with every further failure up to the maximum. */
const RETRY_FIRST_MS = 1000;
const RETRY_MAX_MS = 8000;
const CHANNEL_NAME = "tolmek-storage";
/**
 * A newcomer is sent the keys changed since this long before its "hello": the windows' clocks are
 * the same, but a step that completed just before the newcomer read the values may not be in what
 * it read.
 */
const NEWCOMER_MARGIN_MS = 2000;

type ChangeMessage = { key: string; value: string | null };
type PresenceMessage =
  | { presence: "hello"; window: string; since: number }
  | { presence: "here" | "bye"; window: string };
type ChannelMessage = ChangeMessage | PresenceMessage;

interface StoreState {
  values: Map<string, string>;
  pending: Map<string, string | null>;
  persistence: StoragePersistence | null;
  saving: boolean;
  scheduled: boolean;
  failed: boolean;
  retryDelay: number;
  retryTimer: ReturnType<typeof setTimeout> | undefined;
  /** Waiters of `flushBrowserStorage`. */
  idleWaiters: Array<() => void>;
  listeners: Set<(change: BrowserStorageChange) => void>;
  statusListeners: Set<(status: StorageStatus) => void>;
  channel: BroadcastChannel | null;
  /** Changes still to send to the other windows, the last per key. */
  outgoing: Map<string, string | null>;
  tellScheduled: boolean;
  /** This window's name on the channel. */
  windowId: string;
  /** The other windows known to listen. */
  peers: Set<string>;
  /** Keys changed here (or persisted here) with the time of the latest of both, for newcomers. */
  touched: Map<string, number>;
  /** Keys of the persist step under way. */
  inFlight: ReadonlySet<string>;
  /** Changes of other windows heard before the values were loaded, the last per key. */
  heard: Map<string, string | null>;
  /** Stops listening for the page going away. */
  stopLeaving: () => void;
}

// One state per page, even when a second bundle (a test's harness script) imports this module:
// both must see the same values.
const STATE_SLOT = Symbol.for("tolmek.browserStorage");

function makeState(): StoreState {
  return {
    values: new Map(),
    pending: new Map(),
    persistence: null,
    saving: false,
    scheduled: false,
    failed: false,
    retryDelay: RETRY_FIRST_MS,
    retryTimer: undefined,
    idleWaiters: [],
    listeners: new Set(),
    statusListeners: new Set(),
    channel: null,
    outgoing: new Map(),
    tellScheduled: false,
    windowId: `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`,
    peers: new Set(),
    touched: new Map(),
    inFlight: new Set(),
    heard: new Map(),
    stopLeaving: () => {},
  };
}

function state(): StoreState {
  const slot = globalThis as unknown as Record<symbol, StoreState | undefined>;
  return (slot[STATE_SLOT] ??= makeState());
}

function currentStatus(store: StoreState): StorageStatus {
  return { pending: store.pending.size, failed: store.failed, persisted: store.persistence !== null };
}

function reportStatus(store: StoreState): void {
  const status = currentStatus(store);
  for (const listener of [...store.statusListeners]) listener(status);
  if (status.pending === 0 && !store.saving) {
    const waiters = store.idleWaiters.splice(0);
    for (const done of waiters) done();
  }
}

function announce(store: StoreState, change: BrowserStorageChange): void {
  for (const listener of [...store.listeners]) listener(change);
}

function schedulePersist(store: StoreState): void {
  if (!store.persistence || store.saving || store.scheduled) return;
  store.scheduled = true;
  // Writes made in one turn of the event loop go out as one step.
  queueMicrotask(() => {
    store.scheduled = false;
    void runPersist(store);
  });
}

async function runPersist(store: StoreState): Promise<void> {
  const persistence = store.persistence;
  if (!persistence || store.saving) return;
  clearTimeout(store.retryTimer);
  store.retryTimer = undefined;
  store.saving = true;
  while (store.pending.size > 0 && store.persistence === persistence) {
    const changes = store.pending;
    store.pending = new Map();
    store.inFlight = new Set(changes.keys());
    try {
      await persistence.persist(changes, store.values);
      store.failed = false;
      store.retryDelay = RETRY_FIRST_MS;
      const now = Date.now();
      for (const key of changes.keys()) store.touched.set(key, now);
    } catch (error) {
      // Held again in front of anything written meanwhile, which is newer and stays as it is.
      const held = new Map(changes);
      for (const [key, value] of store.pending) {
        held.delete(key);
        held.set(key, value);
      }
      store.pending = held;
      store.failed = true;
      console.error("Änderungen konnten nicht dauerhaft gespeichert werden.", error);
      store.retryTimer = setTimeout(() => void runPersist(store), store.retryDelay);
      store.retryDelay = Math.min(store.retryDelay * 2, RETRY_MAX_MS);
      break;
    } finally {
      store.inFlight = new Set();
    }
  }
  store.saving = false;
  reportStatus(store);
  if (!store.failed && store.pending.size > 0) schedulePersist(store);
}

function post(store: StoreState, message: ChannelMessage): void {
  try {
    store.channel?.postMessage(message);
  } catch {
    // Other windows then see the change after their next start.
  }
}

function tellOtherWindows(store: StoreState): void {
  const outgoing = store.outgoing;
  store.outgoing = new Map();
  // Nobody listens (the last other window went away meanwhile): a window that comes later reads
  // the persisted values and hears what is not persisted yet.
  if (store.peers.size === 0) return;
  for (const [key, value] of outgoing) post(store, { key, value });
}

/** Sends `outgoing` from a task of its own, unless that is under way already. */
function scheduleTelling(store: StoreState): void {
  if (store.outgoing.size === 0) return;
  if (!store.tellScheduled) {
    store.tellScheduled = true;
    setTimeout(() => {
      store.tellScheduled = false;
      tellOtherWindows(store);
    }, 0);
  }
}

function change(store: StoreState, key: string, value: string | null, fromOtherWindow: boolean): void {
  // A newcomer is sent values that the windows present may hold already: nothing changes then.
  if (fromOtherWindow && value !== null && store.values.get(key) === value) return;
  if (value === null) {
    if (!store.values.has(key)) return;
    store.values.delete(key);
  } else if (!fromOtherWindow && store.values.get(key) === value) {
    // The same text again (a page writing back what it loaded): nothing to persist or to send.
    announce(store, { kind: "write", key });
    return;
  } else {
    store.values.set(key, value);
  }
  if (fromOtherWindow) {
    // The other window persists its own change, which is newer than anything held here for the key.
    store.pending.delete(key);
    store.outgoing.delete(key);
  } else {
    store.pending.delete(key);
    store.pending.set(key, value);
    store.touched.set(key, Date.now());
    // Sent from a task of its own, after this turn's persist step has been handed on: copying a
    // large value to the other windows then overlaps with the host's work instead of delaying it.
    if (store.channel && store.peers.size > 0) {
      store.outgoing.set(key, value);
      scheduleTelling(store);
    }
    schedulePersist(store);
  }
  announce(store, { kind: value === null ? "remove" : "write", key });
  reportStatus(store);
}

/** The program's stored values. Writes never wait: they are persisted in the background, in order. */
export const browserStorage: KeyValueStore = {
  getItem: (key) => state().values.get(String(key)) ?? null,
  setItem: (key, value) => change(state(), String(key), String(value), false),
  removeItem: (key) => change(state(), String(key), null, false),
  keys: () => [...state().values.keys()],
};

function sessionStorageOver(name: string): KeyValueStore {
  // The storage is looked up on each call: it is absent outside a page, and access can throw
  // where the page may not use it.
  const available = (): Storage | undefined => {
    try {
      return globalThis.sessionStorage;
    } catch {
      return undefined;
    }
  };
  return {
    getItem: (key) => available()?.getItem(key) ?? null,
    setItem: (key, value) => {
      const storage = available();
      if (!storage) throw new Error(`${name} ist nicht verfügbar.`);
      storage.setItem(key, value);
    },
    removeItem: (key) => available()?.removeItem(key),
    keys: () => {
      const storage = available();
      if (!storage) return [];
      const keys: string[] = [];
      for (let index = 0; index < storage.length; index += 1) {
        const key = storage.key(index);
        if (key !== null) keys.push(key);
      }
      return keys;
    },
  };
}

/** The page's per-window storage (one key: the receipt to open after navigating). It is not persisted. */
export const windowStorage: KeyValueStore = sessionStorageOver("Fensterspeicher");

/** Calls `listener` after every change of the stored values, those from other windows included. */
export function observeBrowserStorage(listener: (change: BrowserStorageChange) => void): () => void {
  const store = state();
  store.listeners.add(listener);
  return () => void store.listeners.delete(listener);
}

/** Removes every stored value (each removal is persisted as any other). */
export function clearBrowserStorage(): void {
  const store = state();
  for (const key of [...store.values.keys()]) change(store, key, null, false);
  announce(store, { kind: "clear" });
}

export function storageStatus(): StorageStatus {
  return currentStatus(state());
}

/** Calls `listener` with the status after every change of it. */
export function observeStorageStatus(listener: (status: StorageStatus) => void): () => void {
  const store = state();
  store.statusListeners.add(listener);
  return () => void store.statusListeners.delete(listener);
}

/**
 * Starts the next persist step at once (also while waiting to retry) and resolves once nothing is
 * pending any more. Without a persistence it resolves at once.
 */
export function flushBrowserStorage(): Promise<void> {
  const store = state();
  if (!store.persistence || (store.pending.size === 0 && !store.saving)) return Promise.resolve();
  const idle = new Promise<void>((done) => store.idleWaiters.push(done));
  if (!store.saving) void runPersist(store);
  return idle;
}

/**
 * Takes the loaded values as the store's content and persists every later change through
 * `persistence`. `unsaved` are loaded keys that the persistence does not hold yet: they are
 * persisted first. What other windows changed while the values were loading is taken over the
 * loaded values (they persist it themselves), and changes made here before (in memory only) over
 * both.
 */
export function attachStoragePersistence(
  loaded: ReadonlyMap<string, string>,
  persistence: StoragePersistence,
  unsaved: Iterable<string> = [],
): void {
  const store = state();
  const earlier = store.pending;
  store.values = new Map(loaded);
  store.pending = new Map();
  for (const key of unsaved) {
    if (store.values.has(key) && !store.heard.has(key)) store.pending.set(key, store.values.get(key)!);
  }
  for (const [key, value] of store.heard) {
    if (value === null) store.values.delete(key);
    else store.values.set(key, value);
  }
  store.heard = new Map();
  for (const [key, value] of earlier) {
    if (value === null) store.values.delete(key);
    else store.values.set(key, value);
    store.pending.delete(key);
    store.pending.set(key, value);
  }
  store.persistence = persistence;
  store.failed = false;
  store.retryDelay = RETRY_FIRST_MS;
  openStorageChannel();
  reportStatus(store);
  schedulePersist(store);
}

function isChangeMessage(message: unknown): message is ChangeMessage {
  const candidate = message as Partial<ChangeMessage> | null;
  return (
    typeof candidate === "object" && candidate !== null && typeof candidate.key === "string" &&
    (candidate.value === null || typeof candidate.value === "string")
  );
}

function isPresenceMessage(message: unknown): message is PresenceMessage {
  const candidate = message as Partial<PresenceMessage> | null;
  return typeof candidate === "object" && candidate !== null && typeof candidate.window === "string" &&
    (candidate.presence === "hello" || candidate.presence === "here" || candidate.presence === "bye");
}

function hearPresence(store: StoreState, message: PresenceMessage): void {
  if (message.window === store.windowId) return;
  if (message.presence === "bye") {
    store.peers.delete(message.window);
    return;
  }
  store.peers.add(message.window);
  if (message.presence !== "hello") return;
  post(store, { presence: "here", window: store.windowId });
  // Everything the newcomer may not have read: changed or persisted since shortly before it
  // began to load, or not persisted yet.
  const since = (Number.isFinite(message.since) ? message.since : 0) - NEWCOMER_MARGIN_MS;
  const keys = new Set([...store.inFlight, ...store.pending.keys()]);
  for (const [key, at] of store.touched) if (at >= since) keys.add(key);
  for (const key of keys) store.outgoing.set(key, store.values.get(key) ?? null);
  scheduleTelling(store);
}

/**
 * Opens the channel to the other windows and says "hello" to them; what they send is held until
 * the values are loaded. The storage bootstrap calls it before loading, so that no change made
 * meanwhile is missed; attaching the persistence opens it otherwise.
 */
export function openStorageChannel(): void {
  const store = state();
  if (store.channel || typeof BroadcastChannel === "undefined") return;
  let channel: BroadcastChannel;
  try {
    channel = new BroadcastChannel(CHANNEL_NAME);
  } catch {
    return;
  }
  store.channel = channel;
  channel.onmessage = (event: MessageEvent<unknown>) => {
    const message = event.data;
    if (isPresenceMessage(message)) hearPresence(store, message);
    else if (!isChangeMessage(message)) return;
    else if (store.persistence) change(store, message.key, message.value, true);
    else {
      store.heard.delete(message.key);
      store.heard.set(message.key, message.value);
    }
  };
  post(store, { presence: "hello", window: store.windowId, since: Date.now() });
  if (typeof window === "undefined" || typeof window.addEventListener !== "function") return;
  const leave = (event: PageTransitionEvent) => {
    tellOtherWindows(store);
    store.peers.clear();
    post(store, { presence: "bye", window: store.windowId });
    // A page kept for going back listens to nothing while it waits (a message would make the
    // browser discard it in the middle of the next page's start).
    if (event.persisted) {
      channel.close();
      if (store.channel === channel) store.channel = null;
    }
  };
  const comeBack = (event: PageTransitionEvent) => {
    // Its values may be old by now: once its own changes are kept, it starts anew from the kept values.
    if (event.persisted) void flushBrowserStorage().then(() => location.reload());
  };
  window.addEventListener("pagehide", leave);
  window.addEventListener("pageshow", comeBack);
  store.stopLeaving = () => {
    window.removeEventListener("pagehide", leave);
    window.removeEventListener("pageshow", comeBack);
  };
}

/**
 * Detaches the persistence and forgets every value, pending ones included: the page starts from
 * an empty, unpersisted store. For tests and for a page that goes away.
 */
export function resetBrowserStorage(): void {
  const store = state();
  clearTimeout(store.retryTimer);
  store.stopLeaving();
  store.channel?.close();
  const listeners = store.listeners;
  const statusListeners = store.statusListeners;
  Object.assign(store, makeState(), { listeners, statusListeners });
}

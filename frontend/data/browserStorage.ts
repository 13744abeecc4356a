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
// their own memory; the last writer wins per key.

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

type ChannelMessage = { key: string; value: string | null };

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
    try {
      await persistence.persist(changes, store.values);
      store.failed = false;
      store.retryDelay = RETRY_FIRST_MS;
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
    }
  }
  store.saving = false;
  reportStatus(store);
  if (!store.failed && store.pending.size > 0) schedulePersist(store);
}

function tellOtherWindows(store: StoreState): void {
  const outgoing = store.outgoing;
  store.outgoing = new Map();
  for (const [key, value] of outgoing) {
    try {
      store.channel?.postMessage({ key, value } satisfies ChannelMessage);
    } catch {
      // Other windows then see the change after their next start.
    }
  }
}

function change(store: StoreState, key: string, value: string | null, fromOtherWindow: boolean): void {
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
    // Sent from a task of its own, after this turn's persist step has been handed on: copying a
    // large value to the other windows then overlaps with the host's work instead of delaying it.
    if (store.channel) {
      if (store.outgoing.size === 0) setTimeout(() => tellOtherWindows(store), 0);
      store.outgoing.set(key, value);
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
 * persisted first. Changes made before (in memory only) are kept over the loaded values.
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
    if (store.values.has(key)) store.pending.set(key, store.values.get(key)!);
  }
  for (const [key, value] of earlier) {
    if (value === null) store.values.delete(key);
    else store.values.set(key, value);
    store.pending.delete(key);
    store.pending.set(key, value);
  }
  store.persistence = persistence;
  store.failed = false;
  store.retryDelay = RETRY_FIRST_MS;
  openChannel(store);
  reportStatus(store);
  schedulePersist(store);
}

function openChannel(store: StoreState): void {
  if (store.channel || typeof BroadcastChannel === "undefined") return;
  try {
    store.channel = new BroadcastChannel(CHANNEL_NAME);
  } catch {
    return;
  }
  store.channel.onmessage = (event: MessageEvent<ChannelMessage>) => {
    const message = event.data;
    if (!message || typeof message.key !== "string") return;
    if (message.value !== null && typeof message.value !== "string") return;
    change(store, message.key, message.value, true);
  };
}

/**
 * Detaches the persistence and forgets every value, pending ones included: the page starts from
 * an empty, unpersisted store. For tests and for a page that goes away.
 */
export function resetBrowserStorage(): void {
  const store = state();
  clearTimeout(store.retryTimer);
  store.channel?.close();
  const listeners = store.listeners;
  const statusListeners = store.statusListeners;
  Object.assign(store, makeState(), { listeners, statusListeners });
}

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
// Several pages (tabs of one browser, or separate browsers on one host) keep the same values, so
// a page's change is held as an update that can be made again: besides each key's value, the store
// keeps the value last known to be kept (its base) and the own updates made since. Whenever a
// newer kept value reaches the page (another window's step, or a persistence that finds its base
// outdated and hands over the newer values), the updates are made again on top of it, and the
// result is what the page holds and persists. So a change is never saved over a value the page
// has not seen. Persist steps of the pages of one origin run one at a time (a lock of the origin).
//
// Other windows of the same origin get each kept change over a broadcast channel and take it in.
// Sending a value copies all of it (the books are tens of megabytes), so a window sends only while
// it knows another one listens: each window says "hello" when it opens the channel (before it
// loads the values), the others answer "here", and a window that goes away says "bye". A window
// that hears "hello" sends the newcomer, at once, every key it kept since shortly before the
// newcomer began to load, so that nothing kept meanwhile is missed; the newcomer holds what it
// hears until its values are loaded and then takes it over them. Values not kept yet are never
// sent: only the window that made a change saves it.

/**
 * A stored text made only when it is read, and anew each time: the books, which are kept as their
 * document and saved from bytes, are not held a second time as one text beside them. Told by its
 * slot, not a class: a second bundle in the page (a test's harness script) makes them too. Written
 * as JSON (where one is handed on in a command's arguments), it is its text.
 */
export interface LazyText {
  lazyText(): string;
}

/** A value as the store holds it: its text, or the means to make it. */
export type StoredValue = string | LazyText;

export function isLazyText(value: unknown): value is LazyText {
  return typeof value === "object" && value !== null && typeof (value as Partial<LazyText>).lazyText === "function";
}

/** The text of a stored value. */
export function storedText(value: StoredValue): string;
export function storedText(value: StoredValue | null): string | null;
export function storedText(value: StoredValue | null): string | null {
  return value === null || typeof value === "string" ? value : value.lazyText();
}

/** A store of text values by text keys; the program's stored values, or a stand-in in tests. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  /**
   * Writes `value`; `update`, when given, is the change that made it from the current value, for a
   * store that makes it again on a newer value from another window (StoredUpdate).
   */
  setItem(key: string, value: string, update?: StoredUpdate): void;
  removeItem(key: string): void;
  /** Every key the store holds, in the store's order. */
  keys(): string[];
  /**
   * A number that changes whenever the key's value changes: a reader that remembers what it read
   * knows by it that the value is still the same without comparing a text as large as the books
   * (a comparison makes the script engine copy a text joined from parts into one piece).
   */
  revision?(key: string): number;
  /**
   * Writes a value whose text is made only when it is read (see LazyText), for a store that holds
   * such values; `update` as for `setItem`.
   */
  setLazyItem?(key: string, value: LazyText, update?: StoredUpdate): void;
  /** The value as the store holds it, its text not made; for a store that holds lazy texts. */
  storedValue?(key: string): StoredValue | null;
}

/**
 * A change that can be made again: from the key's value (null when absent) to its new value (null
 * removes it). It is made again on a newer kept value whenever one reaches the page before the
 * change is kept; it may throw when it no longer fits, and the change is then given up.
 */
export type StoredUpdate = (current: string | null) => string | null;

/** A change as the store holds it: an update, or the value written itself (which may be made only when read). */
type HeldUpdate = (current: string | null) => StoredValue | null;

/**
 * What a persistence throws when the kept values changed since the page's base: the newer kept
 * value of each key concerned (null when the key is gone). The store makes its own updates again
 * on them and persists the result.
 */
export class StaleStorageError extends Error {
  constructor(readonly newer: ReadonlyMap<string, StoredValue | null>) {
    super("Der gespeicherte Stand wurde inzwischen von einem anderen Fenster geändert.");
    this.name = "StaleStorageError";
  }
}

/**
 * The newer values a StaleStorageError hands over. Told by its name and values, not its class: a
 * second bundle in the page (a test's harness script) has a class of its own.
 */
function newerValuesOf(error: unknown): ReadonlyMap<string, StoredValue | null> | null {
  if (!(error instanceof Error) || error.name !== "StaleStorageError") return null;
  const newer = (error as { newer?: unknown }).newer;
  return newer instanceof Map ? (newer as ReadonlyMap<string, StoredValue | null>) : null;
}

/** A change of the stored values, seen after it happened. */
export type BrowserStorageChange = { kind: "write" | "remove"; key: string } | { kind: "clear" };

/** Changes to persist: a key's new value, or null when it was removed. */
export type StorageChanges = ReadonlyMap<string, StoredValue | null>;

/** Where the values are kept durably. */
export interface StoragePersistence {
  /**
   * Makes `changes` durable, resolving only once they are; `values` is the whole current set (a
   * persistence that writes everything at once takes it from there), `kept` the values as last
   * known to be kept, on which the changes were made (without it nothing is checked). A
   * StaleStorageError hands over newer kept values; any other rejection leaves the changes pending:
   * they are offered again, together with later ones, by the next attempt.
   */
  persist(changes: StorageChanges, values: ReadonlyMap<string, StoredValue>, kept?: ReadonlyMap<string, StoredValue>): Promise<void>;
  /** The version of the kept values that the page's base is, for a persistence that counts them. */
  readonly version?: string;
  /** Another window kept a step from version `base` to `version`: the page's base follows when it was `base`. */
  followVersion?(base: string, version: string): void;
}

export interface StorageStatus {
  /** Keys changed since the last completed persist step. */
  pending: number;
  /** The last persist step failed; cleared by the next one that succeeds. */
  failed: boolean;
  /** Whether a persistence is attached (false before the bootstrap, and where none could be opened). */
  persisted: boolean;
  /** Own changes given up since the page opened, because they no longer fitted a newer kept value. */
  lost: number;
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
/**
 * A step whose base is found outdated is made again on the newer values at once, this often in a
 * row (each time another page kept a step first; twenty browsers saving at once need nineteen).
 */
const STALE_RETRIES = 40;
/** The lock that makes the persist steps of all pages of the origin run one at a time. */
const PERSIST_LOCK = "tolmek-storage-persist";

/**
 * Kept values, all of one step (or all a newcomer is sent), so that they are taken in together;
 * `version` is the version of the kept values they belong to (for a persistence that counts them),
 * `base` the version the step that kept them started from.
 */
type KeptMessage = { kept: Array<[string, string | null]>; base?: string; version?: string };
type PresenceMessage =
  | { presence: "hello"; window: string; since: number }
  | { presence: "here" | "bye"; window: string };
type ChannelMessage = KeptMessage | PresenceMessage;

interface StoreState {
  values: Map<string, StoredValue>;
  /** How often each key's value changed (see KeyValueStore.revision). */
  revisions: Map<string, number>;
  /** The value of each key as last known to be kept: the base of the own updates. */
  kept: Map<string, StoredValue>;
  /** The own updates of each key made on `kept` and not known to be kept yet, in order. */
  updates: Map<string, HeldUpdate[]>;
  /** Own changes given up (see StorageStatus). */
  lost: number;
  pending: Map<string, StoredValue | null>;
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
  /** Kept values still to send to a newcomer, the last per key. */
  outgoing: Map<string, StoredValue | null>;
  tellScheduled: boolean;
  /** This window's name on the channel. */
  windowId: string;
  /** The other windows known to listen. */
  peers: Set<string>;
  /** Keys kept by this window with the time they were, for newcomers. */
  touched: Map<string, number>;
  /** Keys of the persist step under way. */
  inFlight: ReadonlySet<string>;
  /** Kept values of other windows heard before the values were loaded, in order. */
  heard: KeptMessage[];
  /** Stops listening for the page going away. */
  stopLeaving: () => void;
}

// One state per page, even when a second bundle (a test's harness script) imports this module:
// both must see the same values.
const STATE_SLOT = Symbol.for("tolmek.browserStorage");

function makeState(): StoreState {
  return {
    values: new Map(),
    revisions: new Map(),
    kept: new Map(),
    updates: new Map(),
    lost: 0,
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
    heard: [],
    stopLeaving: () => {},
  };
}

function state(): StoreState {
  const slot = globalThis as unknown as Record<symbol, StoreState | undefined>;
  return (slot[STATE_SLOT] ??= makeState());
}

function currentStatus(store: StoreState): StorageStatus {
  return { pending: store.pending.size, failed: store.failed, persisted: store.persistence !== null, lost: store.lost };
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

/** Runs `work` holding the lock of the origin's persist steps, where the browser has such locks. */
function underPersistLock(work: () => Promise<void>): Promise<void> {
  let locks: LockManager | undefined;
  try {
    locks = typeof navigator === "undefined" ? undefined : navigator.locks;
  } catch {
    locks = undefined;
  }
  if (!locks || typeof locks.request !== "function") return work();
  return locks.request(PERSIST_LOCK, work);
}

const LOST_LOG = "Eine Änderung passte nicht mehr zum neueren gespeicherten Stand und wurde verworfen.";

/**
 * Takes `base` as the key's newer kept value and makes the own updates not kept yet again on it;
 * the result is the key's value, to be persisted while updates are left. An update that throws is
 * given up and counted.
 */
function rebase(store: StoreState, key: string, base: StoredValue | null): void {
  if (base === null) store.kept.delete(key);
  else store.kept.set(key, base);
  let value = base;
  const left: HeldUpdate[] = [];
  for (const update of store.updates.get(key) ?? []) {
    try {
      value = update(storedText(value));
      left.push(update);
    } catch (error) {
      store.lost += 1;
      console.error(LOST_LOG, error);
    }
  }
  store.pending.delete(key);
  // Updates that come to the kept value itself have nothing left to save.
  if (left.length > 0 && value !== base) {
    store.updates.set(key, left);
    store.pending.set(key, value);
  } else {
    store.updates.delete(key);
  }
  if (value === (store.values.get(key) ?? null)) return;
  if (value === null) store.values.delete(key);
  else store.values.set(key, value);
  bumpRevision(store, key);
  announce(store, { kind: value === null ? "remove" : "write", key });
}

/** After a step was kept: its values are the new base, its updates are done, the other windows are told. */
function keptStep(
  store: StoreState,
  changes: StorageChanges,
  made: ReadonlyMap<string, readonly HeldUpdate[]>,
  base: string | undefined,
  version: string | undefined,
): void {
  const now = Date.now();
  for (const [key, value] of changes) {
    if (value === null) store.kept.delete(key);
    else store.kept.set(key, value);
    const done = new Set(made.get(key));
    const left = (store.updates.get(key) ?? []).filter((update) => !done.has(update));
    if (left.length > 0) store.updates.set(key, left);
    else store.updates.delete(key);
    store.touched.set(key, now);
  }
  // Nobody listens: a window that comes later reads the kept values. Only texts cross to another window.
  if (store.channel && store.peers.size > 0) {
    const kept = [...changes].map(([key, value]): [string, string | null] => [key, storedText(value)]);
    post(store, { kept, ...(base !== undefined && version !== undefined ? { base, version } : {}) });
  }
}

async function persistSteps(store: StoreState, persistence: StoragePersistence): Promise<void> {
  let stale = 0;
  while (store.pending.size > 0 && store.persistence === persistence) {
    const changes = store.pending;
    store.pending = new Map();
    store.inFlight = new Set(changes.keys());
    const made = new Map([...changes.keys()].map((key) => [key, [...(store.updates.get(key) ?? [])]] as const));
    const base = persistence.version;
    try {
      await persistence.persist(changes, store.values, store.kept);
      store.failed = false;
      store.retryDelay = RETRY_FIRST_MS;
      stale = 0;
      keptStep(store, changes, made, base, persistence.version);
    } catch (error) {
      // Held again in front of anything written meanwhile, which is newer and stays as it is.
      const held = new Map(changes);
      for (const [key, value] of store.pending) {
        held.delete(key);
        held.set(key, value);
      }
      store.pending = held;
      store.inFlight = new Set();
      // Another window kept its changes first: the own ones are made again on top of them (also
      // when the step is not tried again at once: the persistence's base is the newer one now).
      const newer = newerValuesOf(error);
      if (newer) for (const [key, value] of newer) rebase(store, key, value);
      if (newer && stale < STALE_RETRIES) {
        stale += 1;
        continue;
      }
      store.failed = true;
      console.error("Änderungen konnten nicht dauerhaft gespeichert werden.", error);
      store.retryTimer = setTimeout(() => void runPersist(store), store.retryDelay);
      store.retryDelay = Math.min(store.retryDelay * 2, RETRY_MAX_MS);
      break;
    } finally {
      store.inFlight = new Set();
    }
  }
}

async function runPersist(store: StoreState): Promise<void> {
  const persistence = store.persistence;
  if (!persistence || store.saving) return;
  clearTimeout(store.retryTimer);
  store.retryTimer = undefined;
  store.saving = true;
  try {
    await underPersistLock(() => persistSteps(store, persistence));
  } catch (error) {
    // The lock itself failed (the page is going away): the changes stay pending.
    console.error("Änderungen konnten nicht dauerhaft gespeichert werden.", error);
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
  // the kept values.
  if (store.peers.size === 0 || outgoing.size === 0) return;
  const version = store.persistence?.version;
  const kept = [...outgoing].map(([key, value]): [string, string | null] => [key, storedText(value)]);
  post(store, { kept, ...(version !== undefined ? { version } : {}) });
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

/** Whether version `a` is older than `b` (both counted as the persistence counts them: decimal numbers). */
function isOlderVersion(a: string, b: string): boolean {
  const older = Number(a);
  const newer = Number(b);
  return a !== "" && b !== "" && Number.isFinite(older) && Number.isFinite(newer) && older < newer;
}

/** Values another window kept: the base of their keys from now on. */
function hearKept(store: StoreState, message: KeptMessage): void {
  const persistence = store.persistence;
  const mine = persistence?.version;
  // Delivered late: this window has a newer version of the kept values already.
  if (message.version !== undefined && mine !== undefined && isOlderVersion(message.version, mine)) return;
  // All values of the step are taken in at once, before anything else runs: a step of this window
  // that starts from the followed version has every one of them.
  if (message.base !== undefined && message.version !== undefined) persistence?.followVersion?.(message.base, message.version);
  let changed = false;
  for (const [key, value] of message.kept) {
    // A key of the step under way: that step's persistence checks its base against what is kept,
    // which is this value or a newer one.
    if (store.inFlight.has(key)) continue;
    const had = store.values.get(key) ?? null;
    rebase(store, key, value);
    changed ||= (store.values.get(key) ?? null) !== had || store.pending.has(key);
  }
  if (changed) reportStatus(store);
}

// One count for the page, going on across resets, so that a revision never comes again.
const revisionCount = globalThis as unknown as Record<symbol, number | undefined>;
const REVISION_SLOT = Symbol.for("tolmek.browserStorage.revision");

function bumpRevision(store: StoreState, key: string): void {
  const next = (revisionCount[REVISION_SLOT] ?? 0) + 1;
  revisionCount[REVISION_SLOT] = next;
  store.revisions.set(key, next);
}

/** Texts up to this length are compared with the value they replace; longer ones count as changed. */
const COMPARED_UP_TO = 1 << 20;

function change(store: StoreState, key: string, value: StoredValue | null, update?: StoredUpdate): void {
  const before = store.values.get(key);
  if (value === null) {
    if (before === undefined) return;
    store.values.delete(key);
  } else if (
    typeof before === "string" && typeof value === "string" &&
    before.length === value.length && value.length <= COMPARED_UP_TO && before === value
  ) {
    // The same text again (a page writing back what it loaded): nothing to persist or to send.
    announce(store, { kind: "write", key });
    return;
  } else {
    store.values.set(key, value);
  }
  bumpRevision(store, key);
  const updates = store.updates.get(key) ?? [];
  updates.push(update ?? (() => value));
  store.updates.set(key, updates);
  store.pending.delete(key);
  store.pending.set(key, value);
  schedulePersist(store);
  announce(store, { kind: value === null ? "remove" : "write", key });
  reportStatus(store);
}

/**
 * The program's stored values. Writes never wait: they are persisted in the background, in order.
 * One object per page, as the state is: readers that remember what they read by the store (the
 * books, see appDataStore) meet the same store in every bundle.
 */
export const browserStorage: KeyValueStore = ((globalThis as unknown as Record<symbol, KeyValueStore | undefined>)[
  Symbol.for("tolmek.browserStorage.store")
] ??= {
  getItem: (key) => storedText(state().values.get(String(key)) ?? null),
  setItem: (key, value, update) => change(state(), String(key), String(value), update),
  setLazyItem: (key, value, update) => change(state(), String(key), value, update),
  storedValue: (key) => state().values.get(String(key)) ?? null,
  removeItem: (key) => change(state(), String(key), null),
  keys: () => [...state().values.keys()],
  revision: (key) => state().revisions.get(String(key)) ?? 0,
});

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
  for (const key of [...store.values.keys()]) change(store, key, null);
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
 * persisted first. What other windows kept while the values were loading is taken over the loaded
 * values, and changes made here before (in memory only) are made again on top of both. Gives the
 * revision each loaded value got: where a key still has it, the store holds the loaded value.
 */
export function attachStoragePersistence(
  loaded: ReadonlyMap<string, StoredValue>,
  persistence: StoragePersistence,
  unsaved: Iterable<string> = [],
): ReadonlyMap<string, number> {
  const store = state();
  const earlier = store.updates;
  store.values = new Map(loaded);
  for (const key of loaded.keys()) bumpRevision(store, key);
  const loadedRevisions = new Map(store.revisions);
  store.kept = new Map(loaded);
  store.updates = new Map();
  store.pending = new Map();
  store.persistence = persistence;
  for (const key of unsaved) {
    const value = loaded.get(key);
    if (value === undefined) continue;
    // Taken over where nothing is kept under the key: a value another window kept meanwhile wins.
    store.kept.delete(key);
    store.updates.set(key, [(current) => current ?? value]);
    store.pending.set(key, value);
  }
  const heard = store.heard;
  store.heard = [];
  for (const message of heard) hearKept(store, message);
  for (const [key, updates] of earlier) {
    store.updates.set(key, [...(store.updates.get(key) ?? []), ...updates]);
    rebase(store, key, store.kept.get(key) ?? null);
  }
  store.failed = false;
  store.retryDelay = RETRY_FIRST_MS;
  openStorageChannel();
  reportStatus(store);
  schedulePersist(store);
  return loadedRevisions;
}

function isKeptMessage(message: unknown): message is KeptMessage {
  const candidate = message as Partial<KeptMessage> | null;
  const optionalText = (value: unknown) => value === undefined || typeof value === "string";
  return (
    typeof candidate === "object" && candidate !== null && Array.isArray(candidate.kept) &&
    candidate.kept.every(
      (entry: unknown) => Array.isArray(entry) && typeof entry[0] === "string" && (entry[1] === null || typeof entry[1] === "string"),
    ) &&
    optionalText(candidate.base) && optionalText(candidate.version)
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
  // Everything kept here that the newcomer may not have read: kept since shortly before it began
  // to load. Values not kept yet are not sent: they are this window's to save.
  const since = (Number.isFinite(message.since) ? message.since : 0) - NEWCOMER_MARGIN_MS;
  for (const [key, at] of store.touched) if (at >= since) store.outgoing.set(key, store.kept.get(key) ?? null);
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
    else if (!isKeptMessage(message)) return;
    else if (store.persistence) hearKept(store, message);
    else store.heard.push(message);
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

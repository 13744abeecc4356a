// The document the work area holds in memory, and the only road by which it changes. Every change
// is written to browser storage at once, inside the change, and starts from what storage holds at
// that moment: when a background job, the shell or another page wrote the document since this
// page last read or wrote it, the change is made on that newer document. The change itself goes
// with the write: should another window keep newer books before it is kept, the storage makes it
// again on those. So a job's write and a user's change never overwrite each other. A write that fails (a full storage) changes nothing
// and leaves a German message instead.

import { makeFreshAppData } from "../data/appData";
import { changeThatMayComeToNothing, loadAppData, storedVersionOf, writeAppData, writeLoadedAppDataInTurns } from "../data/appDataStore";
import type { KeyValueStore } from "../data/browserStorage";
import { hasReadRunsToNote, noteReadRunsInTurns } from "../data/jsonText";
import { afterNextFrame } from "../data/pageTurn";
import { APP_DATA_KEY } from "../data/storageKeys";
import type { AppData, CompanyProfile } from "../data/types";
import { automaticCheckPass } from "./frame";

export const SAVE_FAILED_MESSAGE =
  "Änderung nicht gespeichert: Der Browser-Speicher ist voll oder nicht erreichbar. Die Daten bleiben auf dem letzten gespeicherten Stand.";

export interface WorkAreaDocument {
  data: AppData;
  dataKey: string;
  /** Saving starts only after loading finished. */
  loaded: boolean;
  /** The last failure to read or write the document, for the page's notice line; empty when none. */
  problem: string;
}

type Listener = () => void;

export class WorkAreaStore {
  private state: WorkAreaDocument;
  /**
   * What the store held under the key when this page last read or wrote it (see `storedVersionOf`);
   * another answer means someone else wrote.
   */
  private knownVersion: number | string | null = null;
  private readonly listeners = new Set<Listener>();

  constructor(
    private readonly store: KeyValueStore,
    now: Date = new Date(),
  ) {
    this.state = { data: makeFreshAppData(now), dataKey: APP_DATA_KEY, loaded: false, problem: "" };
  }

  getSnapshot = (): WorkAreaDocument => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(next: Partial<WorkAreaDocument>): void {
    this.state = { ...this.state, ...next };
    for (const listener of this.listeners) listener();
  }

  /**
   * Loads the document under the key (the load repairs, then the check pass) and writes it back:
   * a fresh document, at once, when nothing or nothing readable was stored. Stored books are shown
   * at once as read; the check pass and the write-back follow right after the page has drawn them
   * (the write-back of big books a part at a time), and whatever reaches the store before that
   * (a change, a reload, another load) has them made first.
   */
  load(dataKey: string, now: Date = new Date()): void {
    this.settleLoad();
    const { data, error } = loadAppData(this.store, dataKey);
    this.state = { ...this.state, dataKey, loaded: true, problem: error ?? "" };
    this.knownVersion = null;
    if (!data) {
      const fresh = makeFreshAppData(now);
      // Made again on newer books of another window as the load made it: fresh books where there are none.
      if (!this.write(fresh, changeThatMayComeToNothing((books) => books))) this.publish({ data: fresh });
      return;
    }
    this.knownVersion = storedVersionOf(this.store, dataKey);
    this.publish({ data });
    const pending = { data };
    this.pendingLoad = pending;
    setTimeout(() => void this.finishLoadInTurns(pending), 0);
  }

  /** The check pass made again on newer books of another window, as the load made it. */
  private static readonly checkPassAgain = changeThatMayComeToNothing((books: AppData) => automaticCheckPass(books));

  /** The books as loaded, while their check pass and write-back are still to come. */
  private pendingLoad: { data: AppData } | null = null;

  /** The check pass and the write-back of the books loaded, made at once. */
  private settleLoad(): void {
    const pending = this.pendingLoad;
    if (!pending) return;
    this.pendingLoad = null;
    this.writeLoaded(pending.data, automaticCheckPass(pending.data));
  }

  /** Writes the books as loaded, after their check pass (`checked`). */
  private writeLoaded(data: AppData, checked: AppData): void {
    if (storedVersionOf(this.store, this.state.dataKey) !== this.knownVersion) {
      // Someone else wrote newer books since they were loaded (with the load repairs made, as
      // every writer reads them): the check pass is made on those, as a change.
      this.applyChange(WorkAreaStore.checkPassAgain);
      return;
    }
    if (!this.write(checked, WorkAreaStore.checkPassAgain)) this.publish({ data });
  }

  /** The check pass and the write-back after the page has drawn the books; stops where `settleLoad` took over. */
  private async finishLoadInTurns(pending: { data: AppData }): Promise<void> {
    if (this.pendingLoad !== pending) return;
    if (hasReadRunsToNote()) {
      // The records of big books just read are frozen a slice at a time once they are on screen:
      // the write-back takes their kept texts.
      await afterNextFrame();
      await noteReadRunsInTurns();
      if (this.pendingLoad !== pending) return;
    }
    const checked = automaticCheckPass(pending.data);
    if (checked !== pending.data) {
      // The pass changed receipts: a change like any other, written at once.
      this.pendingLoad = null;
      this.writeLoaded(pending.data, checked);
      return;
    }
    let written: boolean;
    try {
      written = await writeLoadedAppDataInTurns(this.store, pending.data, this.state.dataKey, WorkAreaStore.checkPassAgain);
    } catch {
      if (this.pendingLoad !== pending) return;
      this.pendingLoad = null;
      this.publish({ problem: SAVE_FAILED_MESSAGE });
      return;
    }
    if (this.pendingLoad !== pending) return;
    this.pendingLoad = null;
    if (written) this.knownVersion = storedVersionOf(this.store, this.state.dataKey);
    // Someone else wrote newer books meanwhile: the check pass is made on those.
    else this.applyChange(WorkAreaStore.checkPassAgain);
  }

  /** Reads the document again (after a background job announced new data). False when nothing readable is stored. */
  reload(): boolean {
    if (!this.state.loaded) return false;
    this.settleLoad();
    const version = storedVersionOf(this.store, this.state.dataKey);
    const { data } = loadAppData(this.store, this.state.dataKey);
    if (!data) return false;
    this.knownVersion = version;
    this.publish({ data });
    return true;
  }

  /**
   * Replaces the document by `change` of the newest stored one and writes it at once. Gives false
   * when the page has not loaded yet or the write failed; a change that returns its input writes
   * nothing.
   */
  change(change: (data: AppData) => AppData): boolean {
    if (!this.state.loaded) return false;
    this.settleLoad();
    return this.applyChange(change);
  }

  private applyChange(change: (data: AppData) => AppData): boolean {
    const base = this.newest();
    const next = change(base);
    if (next === base) {
      if (base !== this.state.data) this.publish({ data: base });
      return true;
    }
    return this.write(next, change);
  }

  /** The stored document when someone else wrote it since this page's last read or write, else the one in memory. */
  private newest(): AppData {
    const version = storedVersionOf(this.store, this.state.dataKey);
    if (version === null || version === this.knownVersion) return this.state.data;
    const { data } = loadAppData(this.store, this.state.dataKey);
    this.knownVersion = data ? version : null;
    return data ?? this.state.data;
  }

  /** Writes `next`; `change`, the change that made it, is made again on newer books of another window. */
  private write(next: AppData, change?: (data: AppData) => AppData): boolean {
    try {
      writeAppData(this.store, next, this.state.dataKey, change);
    } catch {
      this.publish({ problem: SAVE_FAILED_MESSAGE });
      return false;
    }
    this.knownVersion = storedVersionOf(this.store, this.state.dataKey);
    this.publish({ data: next, problem: this.state.problem === SAVE_FAILED_MESSAGE ? "" : this.state.problem });
    return true;
  }

  /** Clears the notice of a read or write failure. */
  dismissProblem(): void {
    if (this.state.problem) this.publish({ problem: "" });
  }
}

/**
 * The logos of `migrated` applied to `current`: each profile of `current` whose logo address
 * `migrated` replaced gets the new address, so that a migration that ran while the document
 * changed keeps those changes.
 */
export function applyMigratedLogos(current: AppData, original: AppData, migrated: AppData): AppData {
  const replaced = new Map<string, string>();
  const note = (before: CompanyProfile | undefined, after: CompanyProfile | undefined) => {
    if (before?.logoDataUrl && after?.logoDataUrl && before.logoDataUrl !== after.logoDataUrl) {
      replaced.set(before.logoDataUrl, after.logoDataUrl);
    }
  };
  note(original.company, migrated.company);
  original.businesses.forEach((business, index) => note(business, migrated.businesses[index]));
  if (replaced.size === 0) return current;
  let changed = false;
  const swap = <T extends CompanyProfile>(profile: T): T => {
    const address = profile.logoDataUrl ? replaced.get(profile.logoDataUrl) : undefined;
    if (!address) return profile;
    changed = true;
    return { ...profile, logoDataUrl: address };
  };
  const company = swap(current.company);
  const businesses = current.businesses.map(swap);
  return changed ? { ...current, company, businesses } : current;
}

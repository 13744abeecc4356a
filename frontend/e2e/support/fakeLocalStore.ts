// Command handlers for the fake host that keep what the native host keeps: the snapshot file of
// the mirrored keys (in the same place under the test's HOME, with its backup copy) and stored
// files of the data folder. They follow the commands' promises closely enough for page tests; the
// native host's own tests cover the rest.
import { copyFileSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { FakeHandler } from "./fakeHost";

type Values = Record<string, string>;

interface Snapshot {
  version: number;
  installationId: string;
  updatedAt: string;
  values: Values;
}

/** Where the host keeps the snapshot file for a HOME. */
export function snapshotPath(home: string): string {
  return join(home, ".local", "share", "TOLMEK", "desktop-storage-v1.json");
}

/** The values of the snapshot file, or null when there is none. */
export function snapshotValues(home: string): Values | null {
  const file = snapshotPath(home);
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as Snapshot).values : null;
}

/** Written as the host writes it: a temporary file renamed over the old one, which becomes the backup copy. */
function writeSnapshot(file: string, snapshot: Snapshot): void {
  const base = file.slice(0, -".json".length);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(`${base}.json.tmp`, JSON.stringify(snapshot));
  if (existsSync(file)) copyFileSync(file, `${base}.json.backup`);
  renameSync(`${base}.json.tmp`, file);
}

export function fakeLocalStore(home: string): Record<string, FakeHandler> {
  const file = snapshotPath(home);
  const vaultRoot = join(home, ".local", "share", "fake-vault", "TOLMEK");
  return {
    load_desktop_storage_snapshot: (args) => {
      const existing = existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as Snapshot) : null;
      const snapshot: Snapshot = existing ?? { version: 1, installationId: "fake", updatedAt: String(Date.now()), values: {} };
      let added = false;
      for (const [key, value] of Object.entries((args.legacyValues ?? {}) as Values)) {
        if (key in snapshot.values) continue;
        snapshot.values[key] = value;
        added = true;
      }
      if (added || !existing) writeSnapshot(file, snapshot);
      return snapshot;
    },
    save_desktop_storage_snapshot: (args) => {
      const snapshot: Snapshot = { version: 1, installationId: "fake", updatedAt: String(Date.now()), values: args.values as Values };
      writeSnapshot(file, snapshot);
      return snapshot;
    },
    save_local_vault_file: (args) => {
      const name = `${String(args.id)}-${String(args.fileName).toLowerCase().replace(/[^a-z0-9._-]/g, "-")}`;
      const bytes = Buffer.from(args.bytes as number[]);
      mkdirSync(join(vaultRoot, "office"), { recursive: true });
      writeFileSync(join(vaultRoot, "office", name), bytes);
      return {
        id: args.id,
        kind: args.kind,
        file_name: args.fileName,
        mime_type: args.mimeType,
        size: bytes.length,
        created_at: args.createdAt,
        rel_path: `office/${name}`,
        absolute_path: join(vaultRoot, "office", name),
        fingerprint: null,
      };
    },
  };
}

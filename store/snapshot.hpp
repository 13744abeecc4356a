// The local store: the front end's mirrored storage keys in one snapshot file per user, beside
// it a backup copy and the temporary file of the write. A write never leaves a moment without a
// good main file: the new text is flushed to the temporary file, the backup is made from the
// main file without removing it, and the temporary file then replaces the main file in one
// rename. So a crash at any moment leaves the old or the new snapshot readable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/outcome.hpp"
#include "common/command.hpp"

namespace tolmek {

struct DesktopStorageSnapshot {
  uint8_t version = 1;
  std::string installation_id;  // installationId
  std::string updated_at;       // updatedAt: milliseconds since 1970 as decimal text
  TextMap values;
};

// The compact JSON text of the snapshot file and of both commands' replies.
std::string write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot);
// The same text in pieces of a mebibyte, so that a large snapshot reaches its file without being
// held twice in memory.
void write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot, const TextSink& sink);
// The text of a snapshot whose values are given as their JSON text already, in the form that the
// writer makes (is_compact_text_map); `snapshot.values` is not looked at.
std::string write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot, std::string_view values_json);

// That text as three pieces, the values' text left where it is: `head`, then the values, then
// `tail`. A large snapshot's values go from the call that sent them to the file and into the
// reply without a copy.
struct SnapshotTextAround {
  std::string head;  // {"version":1,...,"values":
  std::string tail;  // }
};
SnapshotTextAround storage_snapshot_json_around(const DesktopStorageSnapshot& snapshot);

// Whether a read keeps the values or only checks them (a save replaces them anyway).
enum class SnapshotValues { keep, check_only };

// Reads the snapshot file's bytes (object or array form); the message only chooses between the
// main file and the backup.
Outcome<DesktopStorageSnapshot> parse_storage_snapshot(std::string_view bytes,
                                                       SnapshotValues values = SnapshotValues::keep);

// <roaming data folder>/TOLMEK/desktop-storage-v1.json
Outcome<std::filesystem::path> snapshot_path(const AppHandle& app);
std::filesystem::path snapshot_backup_path(const std::filesystem::path& main);  // ...json.backup
std::filesystem::path snapshot_temp_path(const std::filesystem::path& main);    // ...json.tmp

struct SnapshotRead {
  std::optional<DesktopStorageSnapshot> snapshot;  // none: there is no main file
  bool from_backup = false;  // the main file is damaged and the backup gave the snapshot
};
Outcome<SnapshotRead> read_snapshot_file(const std::filesystem::path& main,
                                         SnapshotValues values = SnapshotValues::keep);

// The file operations of a write, so that a test can make each of them fail in turn.
struct SnapshotFileOps {
  // Creates the folder and its missing ancestors with mode 0700; an existing folder is fine.
  std::function<std::error_code(const std::filesystem::path& folder)> create_folder;
  // Creates or empties the file with mode 0600, writes all pieces that `text` gives and flushes
  // them to the disk.
  std::function<std::error_code(const std::filesystem::path& file, const TextSource& text)> write_file;
  std::function<bool(const std::filesystem::path& file)> exists;
  std::function<std::error_code(const std::filesystem::path& file)> remove_file;
  // Makes `backup` hold what `main` holds while `main` stays: a hard link, else a flushed copy.
  std::function<std::error_code(const std::filesystem::path& main, const std::filesystem::path& backup)> keep_backup;
  // Replaces `to` by `from` in one step.
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename_file;
};
const SnapshotFileOps& system_snapshot_file_ops();

// Writes the snapshot as it is given. `main_damaged`: the read that came before took the
// snapshot from the backup, so the backup is the only good copy and stays untouched.
Outcome<Nothing> write_snapshot_file(const std::filesystem::path& main, const DesktopStorageSnapshot& snapshot,
                                     bool main_damaged, const SnapshotFileOps& ops = system_snapshot_file_ops());
// The same with the snapshot's JSON text made already (write_storage_snapshot_json).
Outcome<Nothing> write_snapshot_text(const std::filesystem::path& main, std::string_view text, bool main_damaged,
                                     const SnapshotFileOps& ops = system_snapshot_file_ops());
// The same with the text given as pieces, written one after the other.
Outcome<Nothing> write_snapshot_text(const std::filesystem::path& main, std::initializer_list<std::string_view> pieces,
                                     bool main_damaged, const SnapshotFileOps& ops = system_snapshot_file_ops());

// The two halves of a write, for a caller that does something between them: the folder and the
// new text flushed to the temporary file; then the backup and the rename.
Outcome<Nothing> prepare_snapshot_temp(const std::filesystem::path& main, const TextSource& text,
                                       const SnapshotFileOps& ops = system_snapshot_file_ops());
Outcome<Nothing> replace_snapshot_by_temp(const std::filesystem::path& main, bool main_damaged,
                                          const SnapshotFileOps& ops = system_snapshot_file_ops());

// "tolmek-{milliseconds}-{process id}"
std::string new_installation_id();

// The time of a write after a snapshot written at `stored`: now, but always later than `stored`
// when that is a number, so that two writes in one millisecond still bear different times.
std::string next_updated_at(std::string_view stored);

// The answer to a save whose `base` (the `updatedAt` of the snapshot the page's values were made
// from) is not the stored snapshot's: another window saved in between, and the page has to take
// that snapshot in before it saves again.
inline constexpr std::string_view kSnapshotChangedMessage =
    "Der TOLMEK-Datenstand wurde inzwischen in einem anderen Fenster gespeichert.";

// The load as the router runs it, giving its reply's JSON text. When the main file is in the
// writer's own form and holds every key sent already, that text is the file's own, taken as it
// is: nothing is parsed into a map, written anew or written to the disk.
Outcome<std::string> load_desktop_storage_snapshot_json(const AppHandle& app, const TextMap& legacy_values);

// The two commands' bodies. A save with a `base` is refused (kSnapshotChangedMessage) when a
// stored snapshot bears another `updatedAt`; nothing is written then.
Outcome<DesktopStorageSnapshot> load_desktop_storage_snapshot(const AppHandle& app, const TextMap& legacy_values);
Outcome<DesktopStorageSnapshot> save_desktop_storage_snapshot(const AppHandle& app, TextMap values,
                                                              const std::optional<std::string>& base = std::nullopt);
// The save as the router runs it: the snapshot is made into its JSON text once, and that same
// text is written to the file and given back as the reply.
Outcome<std::string> save_desktop_storage_snapshot_json(const AppHandle& app, TextMap values,
                                                        const std::optional<std::string>& base = std::nullopt);
// The same with the values as the page sent them, when that is the writer's own form
// (is_compact_text_map): they go into the file as they are, without a map in between and without
// a copy; the snapshot's text is the head and tail given back with `values_json` between them.
Outcome<SnapshotTextAround> save_desktop_storage_snapshot_json(const AppHandle& app, std::string_view values_json,
                                                               const std::optional<std::string>& base = std::nullopt);

// Bytes of the stored main file that a save takes over as they are: `length` bytes from `from` in
// the file, put into the values' text as sent at `at` (a position in that text). A page that keeps
// its books as they were last saved sends only what changed since, and where the rest stands.
struct StoredRange {
  size_t at = 0;
  size_t from = 0;
  size_t length = 0;
};

// The answer to a save whose ranges cannot be taken from the stored file: there is no main file,
// it is damaged or not in the writer's own form, a range does not fit it, or what the ranges
// compose is not what a page could have sent (a range that is no run of a list's items, a value a
// range went into that is no longer a JSON text). Nothing is written; the page then sends its
// values whole.
inline constexpr std::string_view kStoredRangesRefusedMessage =
    "Der gespeicherte TOLMEK-Datenstand kann nicht fortgeschrieben werden.";

// The save of values sent with gaps (the values' text as sent, in the writer's own form) and the
// ranges of the stored main file that fill them, made from the snapshot of `base`: a save from an
// older snapshot is refused as any other (kSnapshotChangedMessage). The file written is the one a
// save of the whole values writes. Gives the snapshot's text around its values; `values_at` is
// where the values begin in the file written.
struct SnapshotSavedAround {
  SnapshotTextAround around;
  size_t values_at = 0;
};
Outcome<SnapshotSavedAround> save_desktop_storage_snapshot_ranges(const AppHandle& app, std::string_view sent_values,
                                                                  const std::vector<StoredRange>& ranges,
                                                                  const std::string& base);

}  // namespace tolmek

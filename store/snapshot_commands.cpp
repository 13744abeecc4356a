// The two snapshot commands: load (merge the front end's legacy values into the stored snapshot,
// writing only when something was added or there is no main file) and save (replace the values
// whole, keeping the installation id).
#include <unistd.h>

#include "common/text.hpp"
#include "common/time.hpp"
#include "store/snapshot.hpp"

namespace tolmek {

std::string new_installation_id() {
  return "tolmek-" + millis_text(current_millis()) + "-" + std::to_string(::getpid());
}

Outcome<DesktopStorageSnapshot> load_desktop_storage_snapshot(const AppHandle& app, const TextMap& legacy_values) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  auto read = read_snapshot_file(*path);
  if (!read) return read.failure();

  DesktopStorageSnapshot snapshot;
  if (read->snapshot) {
    snapshot = std::move(*read->snapshot);
  } else {
    snapshot.version = 1;
    snapshot.installation_id = new_installation_id();
    snapshot.updated_at = millis_text(current_millis());
  }

  bool added = false;
  for (const auto& [key, value] : legacy_values) added |= snapshot.values.try_emplace(key, value).second;

  if (added || !system_snapshot_file_ops().exists(*path)) {
    snapshot.updated_at = millis_text(current_millis());
    auto written = write_snapshot_file(*path, snapshot, read->from_backup);
    if (!written) return written.failure();
  }
  return snapshot;
}

namespace {

// What a save writes: the new values with the stored installation id; `main_damaged` as the read
// before it found the main file.
struct SnapshotToSave {
  std::filesystem::path path;
  DesktopStorageSnapshot snapshot;
  bool main_damaged = false;
};

Outcome<SnapshotToSave> snapshot_to_save(const AppHandle& app, TextMap values = {}) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  // The stored values are checked (a damaged file must be told from a good one) but not kept.
  auto read = read_snapshot_file(*path, SnapshotValues::check_only);
  if (!read) return read.failure();

  SnapshotToSave save{*path, {}, read->from_backup};
  save.snapshot.version = 1;
  if (read->snapshot && !is_blank(read->snapshot->installation_id)) {
    save.snapshot.installation_id = std::move(read->snapshot->installation_id);
  } else {
    save.snapshot.installation_id = new_installation_id();
  }
  save.snapshot.updated_at = millis_text(current_millis());
  save.snapshot.values = std::move(values);
  return save;
}

}  // namespace

Outcome<DesktopStorageSnapshot> save_desktop_storage_snapshot(const AppHandle& app, TextMap values) {
  auto save = snapshot_to_save(app, std::move(values));
  if (!save) return save.failure();
  auto written = write_snapshot_file(save->path, save->snapshot, save->main_damaged);
  if (!written) return written.failure();
  return std::move(save->snapshot);
}

Outcome<SnapshotTextAround> save_desktop_storage_snapshot_json(const AppHandle& app, std::string_view values_json) {
  auto save = snapshot_to_save(app);
  if (!save) return save.failure();
  SnapshotTextAround around = storage_snapshot_json_around(save->snapshot);
  auto written = write_snapshot_text(save->path, {around.head, values_json, around.tail}, save->main_damaged);
  if (!written) return written.failure();
  return around;
}

Outcome<std::string> save_desktop_storage_snapshot_json(const AppHandle& app, TextMap values) {
  auto save = snapshot_to_save(app, std::move(values));
  if (!save) return save.failure();
  std::string text = write_storage_snapshot_json(save->snapshot);
  save->snapshot.values.clear();  // the text holds them now; a large snapshot is not kept twice
  auto written = write_snapshot_text(save->path, text, save->main_damaged);
  if (!written) return written.failure();
  return text;
}

}  // namespace tolmek

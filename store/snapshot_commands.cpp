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

Outcome<DesktopStorageSnapshot> save_desktop_storage_snapshot(const AppHandle& app, TextMap values) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  auto read = read_snapshot_file(*path);
  if (!read) return read.failure();

  DesktopStorageSnapshot snapshot;
  snapshot.version = 1;
  if (read->snapshot && !is_blank(read->snapshot->installation_id)) {
    snapshot.installation_id = std::move(read->snapshot->installation_id);
  } else {
    snapshot.installation_id = new_installation_id();
  }
  snapshot.updated_at = millis_text(current_millis());
  snapshot.values = std::move(values);

  auto written = write_snapshot_file(*path, snapshot, read->from_backup);
  if (!written) return written.failure();
  return snapshot;
}

}  // namespace tolmek

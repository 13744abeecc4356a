// The two snapshot commands: load (merge the front end's legacy values into the stored snapshot,
// writing only when something was added or there is no main file) and save (replace the values
// whole, keeping the installation id).
#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <optional>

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

namespace {

// The installation id at the start of the main file when it begins as the writer writes it (an id
// without escapes), read from its first bytes only; nothing otherwise.
std::optional<std::string> installation_id_at_start(const std::filesystem::path& main) {
  constexpr std::string_view kStart = R"({"version":1,"installationId":")";
  const int file = ::open(main.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char start[512];
  const ssize_t got = ::pread(file, start, sizeof start, 0);
  ::close(file);
  if (got <= 0) return std::nullopt;
  const std::string_view text(start, static_cast<size_t>(got));
  if (!text.starts_with(kStart)) return std::nullopt;
  const size_t end = text.find('"', kStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view id = text.substr(kStart.size(), end - kStart.size());
  if (id.find('\\') != std::string_view::npos || is_blank(id) || has_control_character(id)) return std::nullopt;
  return std::string(id);
}

}  // namespace

Outcome<SnapshotTextAround> save_desktop_storage_snapshot_json(const AppHandle& app, std::string_view values_json) {
  // Checking the stored snapshot means reading it whole, which for a large one costs about as much
  // as writing the new one. So when the main file begins as the writer writes it, its id is taken
  // from there and the new text is written and flushed while another thread checks the stored
  // snapshot. Only when that check finds what the start promised (a good main file with that id)
  // do the backup and the rename follow; otherwise the save starts over as below and writes what it
  // would have written without the guess.
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  if (std::optional<std::string> id = installation_id_at_start(*path)) {
    std::future<Outcome<SnapshotRead>> check =
        std::async(std::launch::async, [main = *path] { return read_snapshot_file(main, SnapshotValues::check_only); });
    DesktopStorageSnapshot snapshot;
    snapshot.installation_id = *id;
    snapshot.updated_at = millis_text(current_millis());
    SnapshotTextAround around = storage_snapshot_json_around(snapshot);
    auto prepared = prepare_snapshot_temp(*path, [&](const TextSink& sink) {
      sink(around.head);
      sink(values_json);
      sink(around.tail);
    });
    const Outcome<SnapshotRead> read = check.get();
    if (read && read->snapshot && !read->from_backup && read->snapshot->installation_id == *id) {
      if (!prepared) return prepared.failure();
      auto replaced = replace_snapshot_by_temp(*path, false);
      if (!replaced) return replaced.failure();
      return around;
    }
    // What was written on the guess goes again; the save below writes it anew or (both files
    // damaged) refuses and leaves everything as it found it.
    if (prepared) system_snapshot_file_ops().remove_file(snapshot_temp_path(*path));
  }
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

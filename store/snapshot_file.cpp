// Reading and writing the snapshot file and its backup. Files are created with mode 0600 and
// folders with 0700 whatever the umask: the snapshot holds the provider token and all books.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/file_io.hpp"
#include "common/json_writer.hpp"
#include "common/large_buffer.hpp"
#include "store/snapshot.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSnapshotFields[] = {"version", "installationId", "updatedAt", "values"};

std::error_code create_private_folder(const fs::path& folder) {
  fs::path current;
  for (const fs::path& part : folder) {
    current /= part;
    struct stat info {};
    if (::stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
      continue;
    }
    if (::mkdir(current.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // made by someone else just now
      return last_system_error();
    }
    if (::chmod(current.c_str(), 0700) != 0) return last_system_error();  // the umask may have taken bits
  }
  return {};
}

std::error_code write_private_file(const fs::path& file, const TextSource& text) {
  return write_file_flushed(file, FileAccess::owner_only, text);
}

bool path_exists(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0;
}

// The old backup is as large as the books: its blocks are freed after the save has answered.
std::error_code remove_path(const fs::path& file) { return remove_file_freeing_later(file); }

std::error_code link_or_copy(const fs::path& main, const fs::path& backup) {
  if (::link(main.c_str(), backup.c_str()) == 0) {
    ::chmod(backup.c_str(), 0600);
    return {};
  }
  // No hard links here (or a backup that could not be removed): a flushed copy will do, since
  // the main file stays in place while it is made.
  FileBytes bytes;
  if (auto error = bytes.read(main)) return error;
  return write_private_file(backup, [&](const TextSink& sink) { sink(bytes.view()); });
}

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_system_error();
}

fs::path with_extension(const fs::path& main, std::string_view extension) {
  fs::path path = main;
  path.replace_extension(extension);
  return path;
}

}  // namespace

namespace {

// The snapshot's text, piece by piece; the values from the map, or `values_json` as it is.
void write_snapshot_json(const DesktopStorageSnapshot& snapshot, const std::string_view* values_json,
                         const TextSink& sink) {
  // One buffer, passed on whenever a mebibyte is in it; texts are escaped straight into it in
  // slices, each cut between two characters. Pieces of that size reach the disk as fast as one
  // write of the whole text; much smaller ones make the write and the flush after it slower.
  constexpr size_t kPiece = 1 << 20;
  constexpr size_t kSlice = 8 << 10;
  constexpr size_t kCapacity = kPiece + escape_room(kSlice);
  const std::unique_ptr<char[]> buffer(new char[kCapacity]);
  size_t used = 0;
  // Passes the buffer on when `room` more bytes would not fit, or when a piece is full.
  const auto pass_on = [&](size_t room) {
    if (used + room > kCapacity || used >= kPiece) {
      sink(std::string_view(buffer.get(), used));
      used = 0;
    }
  };
  const auto plain = [&](std::string_view text) {
    pass_on(text.size());
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
  };
  const auto string = [&](std::string_view text) {
    plain("\"");
    while (!text.empty()) {
      const size_t cut = cut_between_characters(text, kSlice);
      pass_on(escape_room(cut));
      used = static_cast<size_t>(escape_json_content(buffer.get() + used, text.substr(0, cut)) - buffer.get());
      text.remove_prefix(cut);
    }
    plain("\"");
  };
  plain("{\"version\":");
  plain(std::to_string(snapshot.version));
  plain(",\"installationId\":");
  string(snapshot.installation_id);
  plain(",\"updatedAt\":");
  string(snapshot.updated_at);
  plain(",\"values\":");
  if (values_json) {
    // Passed on as it is, after what the buffer holds.
    sink(std::string_view(buffer.get(), used));
    used = 0;
    sink(*values_json);
    plain("}");
  } else {
    plain("{");
    bool first = true;
    for (const auto& [key, value] : snapshot.values) {
      if (!first) plain(",");
      first = false;
      string(key);
      plain(":");
      string(value);
    }
    plain("}}");
  }
  sink(std::string_view(buffer.get(), used));
}

// The text in one string with room to spare for the reply's envelope around it: a large snapshot's
// text is made without a reallocation, and the envelope needs none either.
std::string snapshot_text(const DesktopStorageSnapshot& snapshot, const std::string_view* values_json) {
  size_t size = 64 + json_string_size(snapshot.installation_id) + json_string_size(snapshot.updated_at);
  if (values_json) {
    size += values_json->size();
  } else {
    for (const auto& [key, value] : snapshot.values) size += json_string_size(key) + json_string_size(value) + 2;
  }
  std::string text;
  reserve_large(text, size + 32);
  write_snapshot_json(snapshot, values_json, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace

void write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot, const TextSink& sink) {
  write_snapshot_json(snapshot, nullptr, sink);
}

std::string write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot) {
  return snapshot_text(snapshot, nullptr);
}

std::string write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot, std::string_view values_json) {
  return snapshot_text(snapshot, &values_json);
}

SnapshotTextAround storage_snapshot_json_around(const DesktopStorageSnapshot& snapshot) {
  // The writer's own text with no values between: the pieces before and after them.
  // The values' place is told by where its piece points.
  static constexpr char kValuesPlace[] = "";
  const std::string_view values_place(kValuesPlace, 0);
  SnapshotTextAround around;
  bool values_passed = false;
  write_snapshot_json(snapshot, &values_place, [&](std::string_view piece) {
    if (piece.data() == kValuesPlace) {
      values_passed = true;
      return;
    }
    (values_passed ? around.tail : around.head) += piece;
  });
  return around;
}

Outcome<DesktopStorageSnapshot> parse_storage_snapshot(std::string_view bytes, SnapshotValues values) {
  return read_json_document<DesktopStorageSnapshot>(bytes, [values](JsonReader& reader) {
    DesktopStorageSnapshot snapshot;
    read_record(reader, {"DesktopStorageSnapshot", kSnapshotFields}, [&](size_t field, JsonReader& r) {
      switch (field) {
        case 0: snapshot.version = static_cast<uint8_t>(r.read_unsigned(255, "u8")); break;
        case 1: snapshot.installation_id = r.read_string(); break;
        case 2: snapshot.updated_at = r.read_string(); break;
        case 3:
          if (values == SnapshotValues::keep) r.read_text_map(snapshot.values);
          // Values as the writer wrote them (as they stand in every file it made) pass in one
          // fast scan; any other form is checked member by member.
          else if (!r.read_compact_text_map()) r.skip_text_map();
          break;
      }
    });
    return snapshot;
  });
}

Outcome<fs::path> snapshot_path(const AppHandle& app) {
  if (app.roaming_data_dir.empty())
    return Failure{"Lokaler TOLMEK-Speicherort konnte nicht ermittelt werden: unknown path"};
  return app.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
}

fs::path snapshot_backup_path(const fs::path& main) { return with_extension(main, ".json.backup"); }
fs::path snapshot_temp_path(const fs::path& main) { return with_extension(main, ".json.tmp"); }

Outcome<SnapshotRead> read_snapshot_file(const fs::path& main, SnapshotValues values) {
  if (!path_exists(main)) return SnapshotRead{};
  for (const bool from_backup : {false, true}) {
    FileBytes bytes;
    if (bytes.read(from_backup ? snapshot_backup_path(main) : main)) continue;
    auto parsed = parse_storage_snapshot(bytes.view(), values);
    if (parsed) return SnapshotRead{std::move(parsed).value(), from_backup};
  }
  return Failure{"Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt."};
}

const SnapshotFileOps& system_snapshot_file_ops() {
  static const SnapshotFileOps ops{create_private_folder, write_private_file, path_exists, remove_path,
                                   link_or_copy, rename_path};
  return ops;
}

namespace {

Outcome<Nothing> write_snapshot(const fs::path& main, const TextSource& text, bool main_damaged,
                                const SnapshotFileOps& ops) {
  auto prepared = prepare_snapshot_temp(main, text, ops);
  if (!prepared) return prepared.failure();
  return replace_snapshot_by_temp(main, main_damaged, ops);
}

}  // namespace

Outcome<Nothing> prepare_snapshot_temp(const fs::path& main, const TextSource& text, const SnapshotFileOps& ops) {
  const fs::path folder = main.parent_path();
  if (folder.empty() || !main.has_filename()) return Failure{"Nativer TOLMEK-Speicherort ist ungültig."};
  if (auto error = ops.create_folder(folder))
    return Failure{"Nativer TOLMEK-Speicherort konnte nicht angelegt werden: " + error.message()};

  const fs::path temp = snapshot_temp_path(main);
  if (auto error = ops.write_file(temp, text)) {
    // A part of the text is of no use to anyone; the write is reported as failed and left no trace.
    ops.remove_file(temp);
    return Failure{"Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: " + error.message()};
  }
  return Nothing{};
}

Outcome<Nothing> replace_snapshot_by_temp(const fs::path& main, bool main_damaged, const SnapshotFileOps& ops) {
  const fs::path temp = snapshot_temp_path(main);
  // A good main file becomes the backup, but stays where it is until the rename below replaces
  // it, so there is never a moment without a main file. A damaged main file is simply replaced:
  // then the backup is the only good copy and is left alone.
  if (ops.exists(main) && !main_damaged) {
    const fs::path backup = snapshot_backup_path(main);
    ops.remove_file(backup);  // also fails when there is none; the next step tells
    if (auto error = ops.keep_backup(main, backup)) {
      ops.remove_file(temp);
      return Failure{"Nativer TOLMEK-Datenstand konnte nicht gesichert werden: " + error.message()};
    }
  }
  // A failed save is sent again by the page, so the new text it left in the temporary file is
  // removed with the failure (the main file and the backup are as they were).
  if (auto error = ops.rename_file(temp, main)) {
    ops.remove_file(temp);
    return Failure{"Nativer TOLMEK-Datenstand konnte nicht gespeichert werden: " + error.message()};
  }
  return Nothing{};
}

Outcome<Nothing> write_snapshot_file(const fs::path& main, const DesktopStorageSnapshot& snapshot,
                                     bool main_damaged, const SnapshotFileOps& ops) {
  return write_snapshot(
      main, [&](const TextSink& sink) { write_storage_snapshot_json(snapshot, sink); }, main_damaged, ops);
}

Outcome<Nothing> write_snapshot_text(const fs::path& main, std::string_view text, bool main_damaged,
                                     const SnapshotFileOps& ops) {
  return write_snapshot(main, [&](const TextSink& sink) { sink(text); }, main_damaged, ops);
}

Outcome<Nothing> write_snapshot_text(const fs::path& main, std::initializer_list<std::string_view> pieces,
                                     bool main_damaged, const SnapshotFileOps& ops) {
  return write_snapshot(
      main,
      [&](const TextSink& sink) {
        for (const std::string_view piece : pieces) sink(piece);
      },
      main_damaged, ops);
}

}  // namespace tolmek

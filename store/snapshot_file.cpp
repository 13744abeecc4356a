// Reading and writing the snapshot file and its backup. Files are created with mode 0600 and
// folders with 0700 whatever the umask: the snapshot holds the provider token and all books.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/json_writer.hpp"
#include "store/snapshot.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSnapshotFields[] = {"version", "installationId", "updatedAt", "values"};

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Closes the descriptor on every road out.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  std::error_code close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? std::error_code() : last_error();
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

std::error_code read_whole_file(const fs::path& file, std::string& out) {
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return last_error();
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return last_error();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  // Read straight into the text; a file that grows meanwhile is read to its end.
  size_t filled = 0;
  out.resize(static_cast<size_t>(info.st_size) + 1);
  while (true) {
    if (filled == out.size()) out.resize(out.size() * 2);
    const ssize_t got = ::read(in.fd, out.data() + filled, out.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  out.resize(filled);
  return {};
}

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
      return last_error();
    }
    if (::chmod(current.c_str(), 0700) != 0) return last_error();  // the umask may have taken bits
  }
  return {};
}

std::error_code write_private_file(const fs::path& file, std::string_view bytes) {
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0) return last_error();
  // An existing file keeps its mode through O_TRUNC, and the umask may take bits of a new one.
  if (::fchmod(out.fd, 0600) != 0) return last_error();
  if (auto error = write_all(out.fd, bytes)) return error;
  if (::fsync(out.fd) != 0) return last_error();
  return out.close();
}

bool path_exists(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0;
}

std::error_code remove_path(const fs::path& file) {
  return ::unlink(file.c_str()) == 0 ? std::error_code() : last_error();
}

std::error_code link_or_copy(const fs::path& main, const fs::path& backup) {
  if (::link(main.c_str(), backup.c_str()) == 0) {
    ::chmod(backup.c_str(), 0600);
    return {};
  }
  // No hard links here (or a backup that could not be removed): a flushed copy will do, since
  // the main file stays in place while it is made.
  std::string bytes;
  if (auto error = read_whole_file(main, bytes)) return error;
  return write_private_file(backup, bytes);
}

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
}

void sync_path(const fs::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

fs::path with_extension(const fs::path& main, std::string_view extension) {
  fs::path path = main;
  path.replace_extension(extension);
  return path;
}

}  // namespace

std::string write_storage_snapshot_json(const DesktopStorageSnapshot& snapshot) {
  // The exact size first: the text of a large snapshot is then made without a reallocation.
  size_t size = 64 + json_string_size(snapshot.installation_id) + json_string_size(snapshot.updated_at);
  for (const auto& [key, value] : snapshot.values) size += json_string_size(key) + json_string_size(value) + 2;
  JsonWriter out(JsonStyle::compact);
  out.reserve(size);
  out.begin_object();
  out.key("version").number(snapshot.version);
  out.key("installationId").string(snapshot.installation_id);
  out.key("updatedAt").string(snapshot.updated_at);
  out.key("values").begin_object();
  for (const auto& [key, value] : snapshot.values) out.key(key).string(value);
  out.end_object();
  out.end_object();
  return out.take();
}

Outcome<DesktopStorageSnapshot> parse_storage_snapshot(std::string_view bytes) {
  return read_json_document<DesktopStorageSnapshot>(bytes, [](JsonReader& reader) {
    DesktopStorageSnapshot snapshot;
    read_record(reader, {"DesktopStorageSnapshot", kSnapshotFields}, [&](size_t field, JsonReader& r) {
      switch (field) {
        case 0: snapshot.version = static_cast<uint8_t>(r.read_unsigned(255, "u8")); break;
        case 1: snapshot.installation_id = r.read_string(); break;
        case 2: snapshot.updated_at = r.read_string(); break;
        case 3: r.read_text_map(snapshot.values); break;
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

Outcome<SnapshotRead> read_snapshot_file(const fs::path& main) {
  if (!path_exists(main)) return SnapshotRead{};
  std::string bytes;
  if (!read_whole_file(main, bytes)) {
    auto parsed = parse_storage_snapshot(bytes);
    if (parsed) return SnapshotRead{std::move(parsed).value(), false};
  }
  if (!read_whole_file(snapshot_backup_path(main), bytes)) {
    auto parsed = parse_storage_snapshot(bytes);
    if (parsed) return SnapshotRead{std::move(parsed).value(), true};
  }
  return Failure{"Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt."};
}

const SnapshotFileOps& system_snapshot_file_ops() {
  static const SnapshotFileOps ops{create_private_folder, write_private_file, path_exists, remove_path,
                                   link_or_copy, rename_path, sync_path};
  return ops;
}

Outcome<Nothing> write_snapshot_file(const fs::path& main, const DesktopStorageSnapshot& snapshot,
                                     bool main_damaged, const SnapshotFileOps& ops) {
  const fs::path folder = main.parent_path();
  if (folder.empty() || !main.has_filename()) return Failure{"Nativer TOLMEK-Speicherort ist ungültig."};
  if (auto error = ops.create_folder(folder))
    return Failure{"Nativer TOLMEK-Speicherort konnte nicht angelegt werden: " + error.message()};

  const std::string text = write_storage_snapshot_json(snapshot);
  const fs::path temp = snapshot_temp_path(main);
  if (auto error = ops.write_file(temp, text))
    return Failure{"Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: " + error.message()};

  // A good main file becomes the backup, but stays where it is until the rename below replaces
  // it, so there is never a moment without a main file. A damaged main file is simply replaced:
  // then the backup is the only good copy and is left alone.
  if (ops.exists(main) && !main_damaged) {
    const fs::path backup = snapshot_backup_path(main);
    ops.remove_file(backup);  // also fails when there is none; the next step tells
    if (auto error = ops.keep_backup(main, backup))
      return Failure{"Nativer TOLMEK-Datenstand konnte nicht gesichert werden: " + error.message()};
  }
  if (auto error = ops.rename_file(temp, main))
    return Failure{"Nativer TOLMEK-Datenstand konnte nicht gespeichert werden: " + error.message()};
  ops.sync_folder(folder);
  return Nothing{};
}

}  // namespace tolmek

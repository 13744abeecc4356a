// Per-user folders through GLib, opening through GIO's default-application launch, whole-file
// writes through a temporary file and a rename.
#include "host/platform/desktop.hpp"

#include <sys/stat.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tolmek::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> launch_default(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return std::nullopt;
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

std::string system_error_text(int code) { return std::system_category().message(code); }

// Writes all of `bytes` to `fd` and flushes them to the disk; 0 or the errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

fs::path home_folder() { return fs::path(g_get_home_dir()); }

std::optional<std::string> open_uri_with_system(std::string_view uri) {
  return launch_default(std::string(uri).c_str());
}

std::optional<std::string> open_path_with_system(std::string_view path) {
  GFile* file = g_file_new_for_path(std::string(path).c_str());
  char* uri = g_file_get_uri(file);
  std::optional<std::string> error = launch_default(uri);
  g_free(uri);
  g_object_unref(file);
  return error;
}

WrittenFile write_file_replacing(const fs::path& folder, std::string_view name, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return {std::nullopt, "Could not create " + folder.string() + ": " + error.message()};

  fs::path target = folder / fs::path(name);
  std::string temporary = (folder / ("." + std::string(name) + ".XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return {std::nullopt, "Could not write " + target.string() + ": " + system_error_text(errno)};
  // mkstemp makes the file private; a download gets the usual rights under the user's umask.
  mode_t mask = ::umask(0);
  ::umask(mask);
  int failure = ::fchmod(fd, 0666 & ~mask) == 0 ? write_all(fd, bytes) : errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return {std::nullopt, "Could not write " + target.string() + ": " + system_error_text(failure)};
  }
  return {target, {}};
}

}  // namespace tolmek::platform

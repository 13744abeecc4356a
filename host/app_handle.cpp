// Where this user's folders are on Linux, from the environment alone: the XDG base directories
// and the XDG download folder, read from user-dirs.dirs without starting `xdg-user-dir`.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/app_identity.hpp"
#include "host/router.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path; relative values are ignored, as the XDG
// base directory rules say.
fs::path absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset, an empty and a relative value all give an empty path, and the callers read that as
  // "not set" and move on to their default.
  if (!value || !*value || value[0] != '/') return {};
  return value;
}

// HOME wins when it is absolute, otherwise the user's entry in the password database is asked. An
// empty path means neither gave an absolute folder.
fs::path home_folder() {
  if (fs::path home = absolute_from_environment("HOME"); !home.empty()) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry and then leaves `found` null, so both are
  // checked. `pw_dir` points into `buffer`, so the path must be built before this function
  // returns.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// XDG_DOWNLOAD_DIR="$HOME/Downloads" or ="/absolute/path", as xdg-user-dirs writes it.
fs::path download_folder_from_user_dirs(const fs::path& config, const fs::path& home) {
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  fs::path found;
  // A file that cannot be opened gives no lines and so an empty result. The loop does not stop at
  // a match: the last usable assignment wins.
  while (std::getline(in, line)) {
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line[pos] == '#') continue;
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
    if (line.compare(pos, kKey.size(), kKey) != 0) continue;
    pos = line.find_first_not_of(" \t", pos + kKey.size());
    // The comparison above checks only a prefix, so a longer name such as XDG_DOWNLOAD_DIR_2 is
    // turned away here, where `_` stands instead of `=`.
    if (pos == std::string::npos || line[pos] != '=') continue;
    pos = line.find_first_not_of(" \t", pos + 1);
    if (pos == std::string::npos || line[pos] != '"') continue;
    ++pos;
    std::string value;
    bool closed = false;
    for (; pos < line.size(); ++pos) {
      // A backslash makes the next character literal, so `\"` adds a quote instead of ending the
      // value.
      if (line[pos] == '\\' && pos + 1 < line.size()) {
        value += line[++pos];
      } else if (line[pos] == '"') {
        closed = true;
        break;
      } else {
        value += line[pos];
      }
    }
    if (!closed) continue;
    // With home /home/a, `$HOME/Files` becomes /home/a/Files. `$HOMES/x` has no slash at index 5
    // and is not absolute either, so it leaves `found` as it was.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      found = home.string() + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    }
  }
  return found;
}

}  // namespace

AppHandle app_handle_from_environment() {
  AppHandle app;
  const fs::path home = home_folder();

  app.roaming_data_dir = absolute_from_environment("XDG_DATA_HOME");
  if (app.roaming_data_dir.empty() && !home.empty()) app.roaming_data_dir = home / ".local" / "share";
  if (!app.roaming_data_dir.empty()) app.app_data_dir = app.roaming_data_dir / kAppIdentifier;

  fs::path config = absolute_from_environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home / ".config";
  if (!config.empty()) app.downloads_dir = download_folder_from_user_dirs(config, home);
  // This default also covers a missing file or entry. Without a home folder, whatever has no
  // absolute path of its own stays empty.
  if (app.downloads_dir.empty() && !home.empty()) app.downloads_dir = home / "Downloads";
  return app;
}

}  // namespace tolmek
